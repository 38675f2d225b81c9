// Image files written by the SDK: BMP, JPEG and TIFF through FreeImage, raw files as the bytes given. Every
// file is written under a temporary name beside the target and renamed over it.

#include <FreeImage.h>
#include <fcntl.h>
#include <unistd.h>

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

// The pixels as a FreeImage bitmap (whose scan line 0 is the bottom row, as in the data).
FIBITMAP* make_bitmap(int32_t w, int32_t h, int32_t format, const uint8_t* data) {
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
    BYTE* dst = FreeImage_GetScanLine(dib, y);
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

Status write_raw(const std::string& path, const uint8_t* data, size_t bytes) {
  TempFile temp(path);
  if (!temp.ok()) return KORCAM_ERR_FILE;
  std::FILE* f = std::fopen(temp.name().c_str(), "wb");
  if (!f) return KORCAM_ERR_FILE;
  const bool written = std::fwrite(data, 1, bytes, f) == bytes;
  if (std::fclose(f) != 0 || !written) return KORCAM_ERR_FILE;
  return temp.commit(path) ? KORCAM_ERR_NONE : KORCAM_ERR_FILE;
}

Status save(int32_t width, int32_t height, int32_t format, const void* data, const char* path, int jpeg_quality) {
  if (!data || !path || width < 1 || height < 1) return KORCAM_ERR_INVALID_ARGUMENT;
  const int bpp = bytes_per_pixel(format);
  if (bpp == 0) return KORCAM_ERR_INVALID_ARGUMENT;
  const std::string target(path);
  const FileType type = type_of(target);
  if (!holds(type, format)) return KORCAM_ERR_NOT_SUPPORTED;
  const auto* pixels = static_cast<const uint8_t*>(data);
  if (type == FileType::Raw)
    return write_raw(target, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * bpp);

  Bitmap bitmap;
  bitmap.dib = make_bitmap(width, height, format, pixels);
  if (!bitmap.dib) return KORCAM_ERR_FILE;
  FREE_IMAGE_FORMAT fif = FIF_BMP;
  int flags = BMP_DEFAULT;
  if (type == FileType::Jpeg) {
    fif = FIF_JPEG;
    flags = std::clamp(jpeg_quality, 1, 100);
    if (format == KORCAM_PIXEL_RGB32) {
      FIBITMAP* rgb = FreeImage_ConvertTo24Bits(bitmap.dib);
      if (!rgb) return KORCAM_ERR_FILE;
      FreeImage_Unload(bitmap.dib);
      bitmap.dib = rgb;
    }
  } else if (type == FileType::Tiff) {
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
