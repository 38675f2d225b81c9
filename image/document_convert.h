#pragma once
// Converting a document file (".kpf") into a plain picture file beside it:
// the document's image rendered as a fixed 24-bit picture, optionally with
// its marks and annotations drawn in, written through the camera library's
// bitmap saver in the format the new extension names.
//
// The picture is first written under a temporary name in the target's
// folder (keeping the extension, which chooses the format) and renamed over
// the target only when the saver produced a file, so a failed write is seen
// and leaves any older file alone.
//
// A conversion is two steps: reading and rendering (which a batch runs in
// its order, since a file whose lists cannot be read changes the rest of the
// run) and writing (coding the picture, any thread). Any thread; one file
// per call.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CArchive;

namespace kp {

class CScratch;

// Target formats in the order of the dialog's radio buttons.
enum ConvertFormat { kConvertBmp = 0, kConvertJpg = 1, kConvertTif = 2, kConvertRaw = 3 };

// The source path without its extension plus ".bmp", ".jpg", ".tif" or ".raw".
std::string ConvertedPath(const std::string& source, int format);

// Draws the document's marks and annotations, read from `ar` (positioned
// after the image part), over width x height pixels of blue, green, red,
// rows top-down. False when the lists cannot be read.
using AnnotationPainter = std::function<bool(CArchive& ar, std::uint8_t* bgr, int width, int height)>;

enum class ConvertResult { kConverted, kUnreadable, kWriteFailed };

// A document's rendered picture on its way to the saver: width x height
// pixels of blue, green, red, rows top first when topDown, else bottom
// first. No pixels: the document could not be read.
struct ConvertedPicture {
  std::string source;
  int format = kConvertBmp;
  int width = 0;
  int height = 0;
  bool topDown = false;
  std::unique_ptr<CScratch> pixels;

  ConvertedPicture();
  ~ConvertedPicture();
  ConvertedPicture(ConvertedPicture&&) noexcept;
  ConvertedPicture& operator=(ConvertedPicture&&) noexcept;
};

// The first step: reads the document and renders its picture, with the marks
// and annotations drawn in when `annotate` and a painter are given; when they
// cannot be read the picture is rendered without them and `listsUnreadable`
// (when given) is set, so that a batch leaves them out for the rest of its
// run.
ConvertedPicture RenderConvertedPicture(const std::string& source, int format, bool annotate,
                                        const AnnotationPainter& painter, bool* listsUnreadable = nullptr);
// The second step: writes the picture beside its document (kUnreadable for
// a picture without pixels).
ConvertResult WriteConvertedPicture(const ConvertedPicture& picture);

// Both steps on the calling thread.
ConvertResult ConvertDocumentFile(const std::string& source, int format, bool annotate,
                                  const AnnotationPainter& painter, bool* listsUnreadable = nullptr);

// Writes pictures on threads of its own while the caller renders the next
// ones: Add waits until a writer is free for the picture, so besides the one
// the caller renders at most `writers` pictures are held. Results come back
// in the order of Add. Add and Finish from one thread.
class ConversionWriters {
 public:
  // One writer by default: coding one picture beside reading the next keeps
  // two pictures in memory, as few as a conversion can overlap with.
  explicit ConversionWriters(int writers = 1);
  // Waits for the pictures in hand.
  ~ConversionWriters();
  ConversionWriters(const ConversionWriters&) = delete;
  ConversionWriters& operator=(const ConversionWriters&) = delete;

  void Add(ConvertedPicture picture);
  // Waits until every picture added is written; their results in the order
  // added, which then start again empty.
  std::vector<ConvertResult> Finish();

 private:
  void Work();

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::pair<std::size_t, ConvertedPicture>> m_waiting;
  std::vector<ConvertResult> m_results;
  std::size_t m_added = 0;
  std::size_t m_done = 0;
  std::size_t m_writers = 1;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};

}  // namespace kp
