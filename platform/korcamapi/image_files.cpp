// Image files written by the SDK: BMP and TIFF through FreeImage, JPEG through libjpeg straight from the
// caller's rows, raw files as the bytes given. Every file is written under a temporary name beside the
// target and renamed over it.

#include <FreeImage.h>
#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
// jpeglib.h needs the stdio declarations first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/korcamapi/api_support.h"

using namespace korcam;
using namespace korcam::api;

namespace {

constexpr int kDefaultJpegQuality = 95;  // property 256's default

enum class FileType { Bmp, Jpeg, Tiff, Raw, Other };

FileType type_of(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return FileType::Other;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "bmp") return FileType::Bmp;
  if (ext == "jpg") return FileType::Jpeg;
  if (ext == "tif") return FileType::Tiff;
  if (ext == "raw") return FileType::Raw;
  return FileType::Other;
}

int bytes_per_pixel(int32_t format) {
  switch (format) {
    case KORCAM_PIXEL_GREY8:
      return 1;
    case KORCAM_PIXEL_GREY16:
      return 2;
    case KORCAM_PIXEL_RGB24:
      return 3;
    case KORCAM_PIXEL_RGB32:
      return 4;
    case KORCAM_PIXEL_RGB48:
      return 6;
    default:
      return 0;
  }
}

bool holds(FileType type, int32_t format) {
  switch (type) {
    case FileType::Bmp:
    case FileType::Jpeg:
      return format == KORCAM_PIXEL_GREY8 || format == KORCAM_PIXEL_RGB24 || format == KORCAM_PIXEL_RGB32;
    case FileType::Tiff:
    case FileType::Raw:
      return true;
    default:
      return false;
  }
}

// A temporary file beside path, created empty with the permissions a new file gets; removed again unless
// renamed over the target.
class TempFile {
 public:
  explicit TempFile(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16 && name_.empty(); ++attempt) {
      std::string name = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        close(fd);
        name_ = std::move(name);
      } else if (errno != EEXIST) {
        break;
      }
    }
  }
  ~TempFile() {
    if (!name_.empty()) unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  bool commit(const std::string& path) {
    if (std::rename(name_.c_str(), path.c_str()) != 0) return false;
    name_.clear();
    return true;
  }

 private:
  std::string name_;
};

struct Bitmap {
  FIBITMAP* dib = nullptr;
  ~Bitmap() {
    if (dib) FreeImage_Unload(dib);
  }
};

// The pixels as a FreeImage bitmap (whose scan line 0 is the bottom row, the data's first row unless
// top_down).
FIBITMAP* make_bitmap(int32_t w, int32_t h, int32_t format, const uint8_t* data, bool top_down) {
  FIBITMAP* dib = nullptr;
  switch (format) {
    case KORCAM_PIXEL_GREY8:
      dib = FreeImage_Allocate(w, h, 8);
      break;
    case KORCAM_PIXEL_GREY16:
      dib = FreeImage_AllocateT(FIT_UINT16, w, h, 16);
      break;
    case KORCAM_PIXEL_RGB24:
      dib = FreeImage_Allocate(w, h, 24);
      break;
    case KORCAM_PIXEL_RGB32:
      dib = FreeImage_Allocate(w, h, 32);
      break;
    case KORCAM_PIXEL_RGB48:
      dib = FreeImage_AllocateT(FIT_RGB16, w, h, 48);
      break;
    default:
      return nullptr;
  }
  if (!dib) return nullptr;
  if (format == KORCAM_PIXEL_GREY8) {
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (int i = 0; i < 256; ++i) {
      palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
      palette[i].rgbReserved = 0;
    }
  }
  const size_t row_bytes = static_cast<size_t>(w) * bytes_per_pixel(format);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = data + static_cast<size_t>(y) * row_bytes;
    BYTE* dst = FreeImage_GetScanLine(dib, top_down ? h - 1 - y : y);
    if (format == KORCAM_PIXEL_RGB48) {
      // The SDK's order is blue, green, red; FreeImage's 16-bit pixels are red, green, blue.
      const auto* s = reinterpret_cast<const uint16_t*>(src);
      auto* d = reinterpret_cast<FIRGB16*>(dst);
      for (int32_t x = 0; x < w; ++x) {
        d[x].blue = s[3 * x];
        d[x].green = s[3 * x + 1];
        d[x].red = s[3 * x + 2];
      }
    } else {
      std::memcpy(dst, src, row_bytes);
    }
  }
  return dib;
}

// Rows written bottom first whatever order they came in, so a file never depends on it.
Status write_raw(const std::string& path, const uint8_t* data, size_t row_bytes, int32_t rows, bool top_down) {
  TempFile temp(path);
  if (!temp.ok()) return KORCAM_ERR_FILE;
  std::FILE* f = std::fopen(temp.name().c_str(), "wb");
  if (!f) return KORCAM_ERR_FILE;
  bool written = true;
  if (!top_down) {
    const size_t bytes = row_bytes * static_cast<size_t>(rows);
    written = std::fwrite(data, 1, bytes, f) == bytes;
  } else {
    for (int32_t y = rows - 1; y >= 0 && written; --y)
      written = std::fwrite(data + row_bytes * static_cast<size_t>(y), 1, row_bytes, f) == row_bytes;
  }
  if (std::fclose(f) != 0 || !written) return KORCAM_ERR_FILE;
  return temp.commit(path) ? KORCAM_ERR_NONE : KORCAM_ERR_FILE;
}

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

[[noreturn]] void jpeg_failed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->back, 1); }
void jpeg_quiet(j_common_ptr) {}

// Coded with libjpeg (the coder FreeImage and OpenCV use) reading the caller's rows in place, as blue, green,
// red (, unused) or grey, top row first. The settings are those FreeImage's encoder takes for a new bitmap
// (the library's defaults: baseline, 4:2:0, JFIF at 72 dots per inch, no other marker), so a file has the
// bytes FreeImage wrote for the same pixels.
bool encode_jpeg(std::FILE* out, int32_t w, int32_t h, int32_t format, const uint8_t* data, bool top_down,
                 int quality) {
  jpeg_compress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpeg_failed;
  failure.manager.output_message = jpeg_quiet;
  if (setjmp(failure.back)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = bytes_per_pixel(format);
  info.in_color_space = format == KORCAM_PIXEL_GREY8   ? JCS_GRAYSCALE
                        : format == KORCAM_PIXEL_RGB32 ? JCS_EXT_BGRX
                                                       : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  info.density_unit = 1;
  info.X_density = 72;
  info.Y_density = 72;
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t row_bytes = static_cast<size_t>(w) * info.input_components;
  while (info.next_scanline < info.image_height) {
    const int32_t line = static_cast<int32_t>(info.next_scanline);
    JSAMPROW row = const_cast<JSAMPROW>(data + row_bytes * static_cast<size_t>(top_down ? line : h - 1 - line));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

Status write_jpeg(const std::string& path, int32_t w, int32_t h, int32_t format, const uint8_t* data, bool top_down,
                  int quality) {
  TempFile temp(path);
  if (!temp.ok()) return KORCAM_ERR_FILE;
  std::FILE* f = std::fopen(temp.name().c_str(), "wb");
  if (!f) return KORCAM_ERR_FILE;
  // The coder hands over 4 KB at a time: collect a megabyte per write.
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  const bool coded = encode_jpeg(f, w, h, format, data, top_down, quality);
  if (std::fclose(f) != 0 || !coded) return KORCAM_ERR_FILE;
  return temp.commit(path) ? KORCAM_ERR_NONE : KORCAM_ERR_FILE;
}

Status save(int32_t width, int32_t height, int32_t format, const void* data, const char* path, int jpeg_quality) {
  // A negative height gives the rows top first, as a top-down DIB does.
  const bool top_down = height < 0;
  if (top_down) height = height == INT32_MIN ? 0 : -height;
  if (!data || !path || width < 1 || height < 1) return KORCAM_ERR_INVALID_ARGUMENT;
  const int bpp = bytes_per_pixel(format);
  if (bpp == 0) return KORCAM_ERR_INVALID_ARGUMENT;
  const std::string target(path);
  const FileType type = type_of(target);
  if (!holds(type, format)) return KORCAM_ERR_NOT_SUPPORTED;
  const auto* pixels = static_cast<const uint8_t*>(data);
  if (type == FileType::Raw) return write_raw(target, pixels, static_cast<size_t>(width) * bpp, height, top_down);
  if (type == FileType::Jpeg)
    return write_jpeg(target, width, height, format, pixels, top_down, std::clamp(jpeg_quality, 1, 100));

  Bitmap bitmap;
  bitmap.dib = make_bitmap(width, height, format, pixels, top_down);
  if (!bitmap.dib) return KORCAM_ERR_FILE;
  FREE_IMAGE_FORMAT fif = FIF_BMP;
  int flags = BMP_DEFAULT;
  if (type == FileType::Tiff) {
    fif = FIF_TIFF;
    flags = TIFF_DEFAULT;
  }
  TempFile temp(target);
  if (!temp.ok()) return KORCAM_ERR_FILE;
  if (!FreeImage_Save(fif, bitmap.dib, temp.name().c_str(), flags)) return KORCAM_ERR_FILE;
  return temp.commit(target) ? KORCAM_ERR_NONE : KORCAM_ERR_FILE;
}

}  // namespace

extern "C" {

int32_t korcam_save_image_file(int32_t width, int32_t height, int32_t pixel_format, const void* data,
                               const char* path) {
  return finish(save(width, height, pixel_format, data, path, kDefaultJpegQuality));
}

int32_t korcam_save_camera_image(KORCAM_HANDLE camera, int32_t width, int32_t height, int32_t pixel_format,
                                 const void* data, const char* path) {
  auto d = camera_of(camera);
  if (!d) return 0;
  float quality = kDefaultJpegQuality;
  if (Status s = d->get_property(KORCAM_PROP_JPEG_QUALITY, &quality, nullptr)) return finish(s);
  return finish(save(width, height, pixel_format, data, path, static_cast<int>(quality + 0.5f)));
}

}  // extern "C"
