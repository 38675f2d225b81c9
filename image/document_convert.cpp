/*
 * Turns a document archive into one buffer of 24-bit pixels and saves that as a picture file.
 * Without annotations, ReadPackedBgr streams the planes straight into the buffer, bottom row
 * first; with a painter, the whole CPlanarImage is loaded, rendered top row first and painted
 * over. The topDown flag carries the row order to WriteConvertedPicture, and a missing buffer
 * carries a failed read. ConversionWriters runs the writing step on threads; its queue, results
 * and counters are guarded by m_lock, and its waits share one condition variable.
 */
#include "image/document_convert.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "image/image_files.h"
#include "image/planar_image.h"
#include "image/render.h"
#include "image/scratch.h"
#include "pellcam/camera.h"
#include "platform/system/archive.h"

namespace kp {

namespace {

const char* const kExtensions[] = {".bmp", ".jpg", ".tif", ".raw"};

// The document's image part read straight into the picture the saver codes
// (blue, green, red, rows bottom first, as ToPackedBgrDib lays it out; a
// grey image as three equal bytes), a band of rows at a time: the image
// itself (its colour planes and both masks) is never held. Null for what
// CPlanarImage::Serialize refuses; throws as the archive does.
std::unique_ptr<CScratch> ReadPackedBgr(CArchive& ar, int& width, int& height) {
  std::int32_t w = 0, h = 0, channels = 0;
  double xInterval = 0, yInterval = 0, magnification = 0;
  ar >> w >> h >> channels >> xInterval >> yInterval >> magnification;
  if (!AcceptableFileImageSize(w, h) || (channels != 1 && channels != 3)) return nullptr;
  const std::uint64_t bytes = CPlanarImage::BufferBytes(w, h, channels);
  // Compares the size the header claims with what the archive still holds before allocating, so a
  // short file with a large claimed size is refused here.
  if (bytes == 0 || bytes > ar.Remaining()) return nullptr;
  const std::size_t stride = static_cast<std::size_t>(w);
  auto pixels = std::make_unique<CScratch>(stride * static_cast<std::size_t>(h) * 3);
  auto* bgr = pixels->As<std::uint8_t>();
  // A band is about 256 KB of one plane: a width of 1000 gives 262 rows. A row wider than that
  // still gets a band of one.
  const int band = std::max(1, static_cast<int>((std::size_t{1} << 18) / stride));
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(std::min(band, h)));
  for (int p = 0; p < channels; ++p) {
    // Plane 0 is red (byte 2 of a pixel), plane 2 blue (byte 0).
    const int first = channels == 3 ? 2 - p : 0, last = channels == 3 ? 2 - p : 2;
    for (int r0 = 0; r0 < h; r0 += band) {
      const int n = std::min(band, h - r0);
      ar.Read(rows.data(), stride * static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* src = rows.data() + stride * static_cast<std::size_t>(i);
        // Flips the rows: with h = 100, file row 0 lands in output row 99. The planes arrive one
        // after another, so each pass fills its own byte of the pixels.
        std::uint8_t* out = bgr + static_cast<std::size_t>(h - 1 - (r0 + i)) * stride * 3;
        for (int k = first; k <= last; ++k)
          for (std::size_t x = 0; x < stride; ++x) out[3 * x + static_cast<std::size_t>(k)] = src[x];
      }
    }
  }
  width = w;
  height = h;
  return pixels;
}

}  // namespace

// These are defaulted here because the header only declares CScratch, and unique_ptr needs the
// complete type to delete it.
ConvertedPicture::ConvertedPicture() = default;
ConvertedPicture::~ConvertedPicture() = default;
ConvertedPicture::ConvertedPicture(ConvertedPicture&&) noexcept = default;
ConvertedPicture& ConvertedPicture::operator=(ConvertedPicture&&) noexcept = default;

std::string ConvertedPath(const std::string& source, int format) {
  // An unknown format falls back to ".bmp". Only the last extension is replaced, so "a.b.kpf" with
  // format 1 gives "a.b.jpg".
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
    CArchive ar(source, CArchive::load);
    if (!ar.IsOpen()) return picture;
    if (!annotate || !painter) {
      int w = 0, h = 0;
      picture.pixels = ReadPackedBgr(ar, w, h);
      if (picture.pixels) {
        picture.width = w;
        picture.height = h;
      }
      return picture;
    }
    CPlanarImage image;
    // Must come before the painter, which goes on reading the same archive where the image part
    // ends.
    if (!image.Serialize(ar) || !image.GetData()) return picture;
    const int w = image.GetWidth(), h = image.GetHeight();
    // The one picture the saver codes from: rendered once, painted over in
    // place, its rows handed over in the order they lie.
    auto pixels = std::make_unique<CScratch>(static_cast<std::size_t>(w) * h * 3);
    auto* bgr = pixels->As<std::uint8_t>();
    bool painted = false;
    {
      int rw = 0, rh = 0;
      RenderDisplay(image, bgr, 0, 0, rw, rh);
      // A throwing painter counts as unreadable lists; without this inner try the outer one would
      // discard the whole picture.
      try {
        painted = painter(ar, bgr, w, h);
      } catch (...) {
      }
      // Lists that cannot be read: the image alone.
      if (!painted && listsUnreadable) *listsUnreadable = true;
    }
    // The painter may have drawn something before it failed, so the buffer is filled again from
    // the image, this time bottom row first.
    if (!painted) {
      pellcam::BITMAPINFOHEADER header;
      ToPackedBgrDib(image, header, bgr);
    }
    picture.width = w;
    picture.height = h;
    picture.topDown = painted;
    picture.pixels = std::move(pixels);
  } catch (...) {
    // Missing pixels are the failure mark that WriteConvertedPicture reports as kUnreadable.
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
  // Success is judged by the temporary file's existence, so a leftover from an earlier run must go
  // first.
  std::filesystem::remove(temp, ec);
  // A negative height hands the rows over top first.
  pellcam::SaveKorvaneBitmap(24, picture.width, picture.topDown ? -picture.height : picture.height,
                             picture.pixels->As<std::uint8_t>(), temp.string().c_str());
  // ec is tested last because file_size reports an error through it and returns a nonzero value.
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

ConversionWriters::ConversionWriters(int writers) { m_writers = static_cast<std::size_t>(std::max(1, writers)); }

ConversionWriters::~ConversionWriters() {
  // Finish drains the queue before m_stop is set. The joins run without the lock, which the
  // threads need to wake and leave.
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
  // The difference counts pictures queued or being written; with one writer, a second Add waits
  // until the first picture is done.
  m_changed.wait(hold, [this] { return m_added - m_done < m_writers; });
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
  // Restarting the indices is possible because no writer holds one once all pictures are done.
  m_added = m_done = 0;
  return results;
}

void ConversionWriters::Work() {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    m_changed.wait(hold, [this] { return m_stop || !m_waiting.empty(); });
    // Testing the queue rather than m_stop lets waiting pictures be written before the thread
    // ends.
    if (m_waiting.empty()) return;
    auto [index, picture] = std::move(m_waiting.front());
    m_waiting.pop_front();
    hold.unlock();
    m_changed.notify_all();
    // Stays in place if the write throws; an exception leaving the thread would end the program.
    ConvertResult result = ConvertResult::kWriteFailed;
    try {
      result = WriteConvertedPicture(picture);
    } catch (...) {
    }
    // Freed before m_done rises, since that lets Add take in the next picture.
    picture.pixels.reset();
    hold.lock();
    m_results[index] = result;
    ++m_done;
    // Add, Finish and idle writers wait here for different conditions, so waking just one could
    // wake the wrong one.
    m_changed.notify_all();
  }
}

}  // namespace kp
