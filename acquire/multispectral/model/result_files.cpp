#include "acquire/multispectral/model/result_files.h"

#include <FreeImage.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "acquire/channels/channel.h"
#include "acquire/multispectral/model/capture_set.h"
#include "image/image_files.h"
#include "image/planar_image.h"
#include "platform/system/archive.h"

namespace kp {

namespace fs = std::filesystem;

std::string ChannelImageFileName(const std::string& folder, const std::string& title, const std::string& extension,
                                 int slot, bool hidden, const std::string& name) {
  std::string path = folder + title + "[" + std::to_string(slot) + "]";
  if (hidden) path += "-[X]";
  const std::string component = ChannelFileComponent(name);
  if (!component.empty()) path += "-" + component;
  return path + "." + extension;
}

namespace {

// Writes through `writer` into a fresh temporary name beside `path` (same
// extension, so the same file type) and renames it into place: the writer
// reports nothing, so only a file that appeared counts as written.
bool WriteBitmapFile(const BitmapWriter& writer, int bpp, int w, int h, std::uint8_t* data, const std::string& path) {
  const fs::path target(path);
  fs::path temp = target;
  temp.replace_filename(".~" + target.stem().string() + ".part" + target.extension().string());
  std::error_code ec;
  fs::remove(temp, ec);
  writer(bpp, w, h, data, temp.string().c_str());
  if (!fs::is_regular_file(temp, ec) || fs::file_size(temp, ec) == 0) {
    fs::remove(temp, ec);
    return false;
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

template <class T>
bool WriteSlotBitmap(CMultispectralCapture& set, const T* slot, int bpp, const BitmapWriter& writer,
                     const std::string& path) {
  const int w = set.Width(), h = set.Height();
  const std::size_t row = static_cast<std::size_t>(w) * 3 * sizeof(T);
  std::vector<std::uint8_t> flipped;
  try {
    flipped.resize(row * static_cast<std::size_t>(h));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(slot);
  for (int y = 0; y < h; ++y)
    std::copy_n(bytes + row * static_cast<std::size_t>(h - 1 - y), row, flipped.data() + row * static_cast<std::size_t>(y));
  return WriteBitmapFile(writer, bpp, w, h, flipped.data(), path);
}

bool WriteKpf(CMultispectralCapture& set, int j, const std::string& path) {
  auto image = set.MakeImage(j);
  if (!image) return false;
  CArchive ar(fs::path(path), CArchive::store);
  if (!ar.IsOpen()) return false;
  if (!image->Serialize(ar)) {
    ar.Abort();
    return false;
  }
  return ar.Close();
}

}  // namespace

std::vector<std::string> SaveResultImages(CMultispectralCapture& set, const SaveRequest& r, const BitmapWriter& writer) {
  std::vector<std::string> failed;
  const int n = set.GetChannelCount();
  const bool kpf = r.extension == "kpf";
  const auto write = [&](int j, const std::string& path) {
    bool ok = false;
    if (kpf)
      ok = WriteKpf(set, j, path);
    else if (r.sixteenBit)
      ok = WriteSlotBitmap(set, set.GetPlane16(j), 48, writer, path);
    else
      ok = WriteSlotBitmap(set, set.GetPlane8(j), 24, writer, path);
    if (!ok) failed.push_back(path);
  };
  write(n, r.folder + r.title + "." + r.extension);
  if (!r.compositeOnly) {
    for (int j = 0; j < n; ++j) {
      if (!set.captured[static_cast<size_t>(j)]) continue;
      write(j, ChannelImageFileName(r.folder, r.title, r.extension, kpf ? j + 1 : j,
                                    set.hide_channel[static_cast<size_t>(j)] != 0, set.GetName(j)));
    }
  }
  if (failed.empty()) set.saved = 1;
  return failed;
}

namespace {

void FillPage(const CPlanarImage& image, int w, int h, std::uint8_t* page8, std::uint16_t* page16) {
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const bool colour = image.GetChannels() == 3;
  const std::uint8_t* red = image.GetPlane(0);
  const std::uint8_t* green = colour ? image.GetPlane(1) : red;
  const std::uint8_t* blue = colour ? image.GetPlane(2) : red;
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint8_t v[3] = {blue[p], green[p], red[p]};
    for (int k = 0; k < 3; ++k) {
      page8[p * 3 + static_cast<size_t>(k)] = v[k];
      page16[p * 3 + static_cast<size_t>(k)] = static_cast<std::uint16_t>(v[k] << 8);
    }
  }
}

std::string LowerExtension(const std::string& path) {
  std::string e = fs::path(path).extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

struct DibDeleter {
  void operator()(FIBITMAP* dib) const {
    if (dib) FreeImage_Unload(dib);
  }
};
using Dib = std::unique_ptr<FIBITMAP, DibDeleter>;

// The picture's size from its header first; its pixels only when it is the
// page's size. Any bit depth the library converts to 24 bits is taken. The
// shared library initialises its plugins when it loads and the image readers
// count their own initialisations on top, so none is made here.
PageFileResult ReadBitmapPage(const std::string& path, int w, int h, std::uint8_t* page8, std::uint16_t* page16) {
  SilenceTiffMessages();
  // Only the page's own formats: the GIF reader decodes the whole picture
  // even for a header-only load (gigabytes for a few hundred bytes), and the
  // ICO reader overflows its buffers on damaged files.
  const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
  if (fif != FIF_BMP && fif != FIF_JPEG && fif != FIF_TIFF && fif != FIF_PNG) return PageFileResult::Unreadable;
  {
    const Dib header(FreeImage_Load(fif, path.c_str(), FIF_LOAD_NOPIXELS));
    if (!header) return PageFileResult::Unreadable;
    if (static_cast<int>(FreeImage_GetWidth(header.get())) != w ||
        static_cast<int>(FreeImage_GetHeight(header.get())) != h)
      return PageFileResult::WrongSize;
  }
  Dib dib(FreeImage_Load(fif, path.c_str(), fif == FIF_JPEG ? JPEG_ACCURATE : 0));
  if (!dib || static_cast<int>(FreeImage_GetWidth(dib.get())) != w ||
      static_cast<int>(FreeImage_GetHeight(dib.get())) != h)
    return PageFileResult::Unreadable;
  if (FreeImage_GetImageType(dib.get()) != FIT_BITMAP || FreeImage_GetBPP(dib.get()) != 24) {
    Dib rgb(FreeImage_GetImageType(dib.get()) == FIT_BITMAP ? FreeImage_ConvertTo24Bits(dib.get()) : nullptr);
    if (!rgb) {
      Dib standard(FreeImage_ConvertToStandardType(dib.get(), TRUE));
      if (standard) rgb.reset(FreeImage_ConvertTo24Bits(standard.get()));
    }
    if (!rgb) return PageFileResult::Unreadable;
    dib = std::move(rgb);
  }
  // FreeImage keeps the bottom row first.
  for (int y = 0; y < h; ++y) {
    const BYTE* line = FreeImage_GetScanLine(dib.get(), h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const std::size_t p = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
      const std::uint8_t v[3] = {line[x * 3 + FI_RGBA_BLUE], line[x * 3 + FI_RGBA_GREEN], line[x * 3 + FI_RGBA_RED]};
      for (int k = 0; k < 3; ++k) {
        page8[p + static_cast<size_t>(k)] = v[k];
        page16[p + static_cast<size_t>(k)] = static_cast<std::uint16_t>(v[k] << 8);
      }
    }
  }
  return PageFileResult::Loaded;
}

}  // namespace

PageFileResult ReadPageFile(const std::string& path, int w, int h, std::uint8_t* page8, std::uint16_t* page16) {
  CPlanarImage image;
  if (LowerExtension(path) == ".kpf") {
    // The image part's header first: a picture of another size or a grey one
    // is refused before its pixels are read.
    {
      CArchive header(fs::path(path), CArchive::load);
      if (!header.IsOpen()) return PageFileResult::Unreadable;
      std::int32_t fw = 0, fh = 0, channels = 0;
      try {
        header >> fw >> fh >> channels;
      } catch (const CArchiveException&) {
        return PageFileResult::Unreadable;
      }
      if (fw != w || fh != h || channels != 3) return PageFileResult::WrongSize;
    }
    CArchive ar(fs::path(path), CArchive::load);
    if (!ar.IsOpen() || !image.Serialize(ar)) return PageFileResult::Unreadable;
    if (image.GetWidth() != w || image.GetHeight() != h || image.GetChannels() != 3) return PageFileResult::WrongSize;
    FillPage(image, w, h, page8, page16);
    return PageFileResult::Loaded;
  }
  return ReadBitmapPage(path, w, h, page8, page16);
}

}  // namespace kp
