#include "image/document_convert.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "image/planar_image.h"
#include "image/render.h"
#include "image/scratch.h"
#include "pellcam/camera.h"
#include "platform/system/archive.h"

namespace kp {

namespace {

const char* const kExtensions[] = {".bmp", ".jpg", ".tif", ".raw"};

}  // namespace

ConvertedPicture::ConvertedPicture() = default;
ConvertedPicture::~ConvertedPicture() = default;
ConvertedPicture::ConvertedPicture(ConvertedPicture&&) noexcept = default;
ConvertedPicture& ConvertedPicture::operator=(ConvertedPicture&&) noexcept = default;

std::string ConvertedPath(const std::string& source, int format) {
  if (format < 0 || format > 3) format = 0;
  std::filesystem::path p(source);
  p.replace_extension(kExtensions[format]);
  return p.string();
}

ConvertedPicture RenderConvertedPicture(const std::string& source, int format, bool annotate,
                                        const AnnotationPainter& painter, bool* listsUnreadable) {
  if (listsUnreadable) *listsUnreadable = false;
  ConvertedPicture picture;
  picture.source = source;
  picture.format = format;
  try {
    CPlanarImage image;
    CArchive ar(source, CArchive::load);
    if (!ar.IsOpen() || !image.Serialize(ar) || !image.GetData()) return picture;
    const int w = image.GetWidth(), h = image.GetHeight();
    // The one picture the saver codes from: rendered once, painted over in
    // place, its rows handed over in the order they lie.
    auto pixels = std::make_unique<CScratch>(static_cast<std::size_t>(w) * h * 3);
    auto* bgr = pixels->As<std::uint8_t>();
    bool painted = false;
    if (annotate && painter) {
      int rw = 0, rh = 0;
      RenderDisplay(image, bgr, 0, 0, rw, rh);
      try {
        painted = painter(ar, bgr, w, h);
      } catch (...) {
      }
      // Lists that cannot be read: the image alone.
      if (!painted && listsUnreadable) *listsUnreadable = true;
    }
    if (!painted) {
      pellcam::BITMAPINFOHEADER header;
      ToPackedBgrDib(image, header, bgr);
    }
    picture.width = w;
    picture.height = h;
    picture.topDown = painted;
    picture.pixels = std::move(pixels);
  } catch (...) {
    picture.pixels.reset();
  }
  return picture;
}

ConvertResult WriteConvertedPicture(const ConvertedPicture& picture) {
  if (!picture.pixels) return ConvertResult::kUnreadable;
  const std::filesystem::path target = ConvertedPath(picture.source, picture.format);
  std::filesystem::path temp = target;
  temp.replace_filename(target.stem().string() + ".converting" + target.extension().string());
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  // A negative height hands the rows over top first.
  pellcam::SaveKorvaneBitmap(24, picture.width, picture.topDown ? -picture.height : picture.height,
                             picture.pixels->As<std::uint8_t>(), temp.string().c_str());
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

ConvertResult ConvertDocumentFile(const std::string& source, int format, bool annotate,
                                  const AnnotationPainter& painter, bool* listsUnreadable) {
  return WriteConvertedPicture(RenderConvertedPicture(source, format, annotate, painter, listsUnreadable));
}

// ------------------------------------------------------------ writers

ConversionWriters::ConversionWriters(int writers) {
  if (writers <= 0) writers = cv::getNumThreads();
  m_writers = static_cast<std::size_t>(std::max(1, writers));
}

ConversionWriters::~ConversionWriters() {
  Finish();
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  for (std::thread& t : m_threads) t.join();
}

void ConversionWriters::Add(ConvertedPicture picture) {
  std::unique_lock<std::mutex> hold(m_lock);
  m_changed.wait(hold, [this] { return m_waiting.empty(); });
  m_waiting.emplace_back(m_added++, std::move(picture));
  m_results.resize(m_added, ConvertResult::kUnreadable);
  // Writers start as the pictures come, up to the number asked for.
  if (m_threads.size() < m_writers && m_threads.size() < m_added - m_done) m_threads.emplace_back([this] { Work(); });
  hold.unlock();
  m_changed.notify_all();
}

std::vector<ConvertResult> ConversionWriters::Finish() {
  std::unique_lock<std::mutex> hold(m_lock);
  m_changed.wait(hold, [this] { return m_done == m_added; });
  std::vector<ConvertResult> results = std::move(m_results);
  m_results.clear();
  m_added = m_done = 0;
  return results;
}

void ConversionWriters::Work() {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    m_changed.wait(hold, [this] { return m_stop || !m_waiting.empty(); });
    if (m_waiting.empty()) return;
    auto [index, picture] = std::move(m_waiting.front());
    m_waiting.pop_front();
    hold.unlock();
    m_changed.notify_all();
    ConvertResult result = ConvertResult::kWriteFailed;
    try {
      result = WriteConvertedPicture(picture);
    } catch (...) {
    }
    picture.pixels.reset();
    hold.lock();
    m_results[index] = result;
    ++m_done;
    m_changed.notify_all();
  }
}

}  // namespace kp
