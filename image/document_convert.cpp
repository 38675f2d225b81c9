#include "image/document_convert.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "image/planar_image.h"
#include "image/render.h"
#include "pellcam/camera.h"
#include "platform/system/archive.h"

namespace kp {

namespace {

const char* const kExtensions[] = {".bmp", ".jpg", ".tif", ".raw"};

}  // namespace

std::string ConvertedPath(const std::string& source, int format) {
  if (format < 0 || format > 3) format = 0;
  std::filesystem::path p(source);
  p.replace_extension(kExtensions[format]);
  return p.string();
}

ConvertResult ConvertDocumentFile(const std::string& source, int format, bool annotate,
                                  const AnnotationPainter& painter, bool* listsUnreadable) {
  if (listsUnreadable) *listsUnreadable = false;
  CPlanarImage image;
  std::vector<std::uint8_t> topDown;
  try {
    CArchive ar(source, CArchive::load);
    if (!ar.IsOpen() || !image.Serialize(ar) || !image.GetData()) return ConvertResult::kUnreadable;
    const int w = image.GetWidth(), h = image.GetHeight();
    if (annotate && painter) {
      topDown.resize(static_cast<std::size_t>(w) * h * 3);
      int rw = 0, rh = 0;
      RenderDisplay(image, topDown.data(), 0, 0, rw, rh);
      bool read = false;
      try {
        read = painter(ar, topDown.data(), w, h);
      } catch (...) {
      }
      if (!read) {
        topDown.clear();  // lists that cannot be read: the image alone
        if (listsUnreadable) *listsUnreadable = true;
      }
    }
  } catch (...) {
    return ConvertResult::kUnreadable;
  }
  const int w = image.GetWidth(), h = image.GetHeight();
  // A fixed 24-bit picture, rows bottom first, as the saver takes it.
  std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(w) * h * 3);
  if (!topDown.empty()) {
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    for (int r = 0; r < h; ++r) {
      std::copy_n(&topDown[static_cast<std::size_t>(h - 1 - r) * row], row,
                  &bottomUp[static_cast<std::size_t>(r) * row]);
    }
  } else {
    pellcam::BITMAPINFOHEADER header;
    ToPackedBgrDib(image, header, bottomUp.data());
  }

  const std::filesystem::path target = ConvertedPath(source, format);
  std::filesystem::path temp = target;
  temp.replace_filename(target.stem().string() + ".converting" + target.extension().string());
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  pellcam::SaveKorvaneBitmap(24, w, h, bottomUp.data(), temp.string().c_str());
  if (!std::filesystem::exists(temp, ec) || std::filesystem::file_size(temp, ec) == 0 || ec) {
    std::filesystem::remove(temp, ec);
    return ConvertResult::kWriteFailed;
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return ConvertResult::kWriteFailed;
  }
  return ConvertResult::kConverted;
}

}  // namespace kp
