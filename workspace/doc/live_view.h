#pragma once
// The camera side of the live window: the live-preview thread that pulls the
// camera's display frames and hands them to the view, the still-capture
// thread, and the documents and files made from a capture.
//
// Threads and locks
// - The live thread reads a display frame with CPellixVision::Preview under
//   the application's camera lock, copies it into `frame` under the document
//   lock and asks the user-interface thread to repaint (at most one request
//   outstanding, so a slow screen drops frames instead of queueing them).
// - The still thread calls the camera library's still functions without the
//   camera lock (the library locks itself) and writes only its job's
//   buffers; it ends by posting the grabbed message to the main frame.
// - Everything else runs on the user-interface thread.
// - `frame` (pixels, size and placement) is guarded by the document lock;
//   the view reads it only while DrawView holds that lock.
//
// Frames are kept as 32-bit pixels, top row first, whatever the screen's
// depth; stills as packed 24-bit blue, green, red rows.
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class QObject;
class QPainter;
class QProgressBar;
class QTimer;

namespace pellcam {
class CPellixVision;
}

namespace kp {

class CKp9Doc;
class CKp9View;
class CWorkspaceHost;
struct CaptureOptions;

// Posted to the main frame (numbers as the main frame's handlers expect).
inline constexpr unsigned kMsgCameraStatus = 0x0400 + 203;  // kind, value
inline constexpr unsigned kMsgStillGrabbed = 0x0400 + 211;  // width, height
inline constexpr unsigned kMsgFrameRate = 0x0400 + 212;     // elapsed ms, frames

// The camera frame shown in the live window.
struct LiveFrame {
  // width x height, 32 bits a pixel (Format_RGB32), top row first: drawn
  // without conversion, at the speed of a copy.
  QImage picture;
  int width = 0;  // delivered pixels (after decimation)
  int height = 0;
  QRect sensor_rect;  // the part of the sensor the frame covers, sensor pixels
  int decimation = 1;
  std::uint64_t number = 0;  // frames taken since the window opened
};

// What a still capture asks of the camera and what it gives back.
struct StillJob {
  int shots = 1;
  int factor = 1;
  bool sixteen_bit = false;
  bool snapshot = false;
  bool alternate = false;
  float exposure = 0.0f;  // ms, used with `alternate`
  float gain = 0.0f;
  std::vector<std::uint8_t> rgb24;
  std::vector<std::uint8_t> rgb48;
  int width = 0;  // output size, 0 when the still failed
  int height = 0;
  std::atomic<bool> done{false};
  // The user interface gave up on it: the thread reports to nobody.
  std::atomic<bool> abandoned{false};
  std::mutex mutex;
  std::condition_variable finished;
};

// Fills `picture` (made Format_RGB32 of width x height when it is not) from
// packed 24-bit blue, green, red rows.
void ExpandBgrFrame(const std::uint8_t* bgr, int width, int height, QImage& picture);

// Draws `frame` over the sensor rectangle of a view whose image origin is at
// `origin` (client pixels) with `inverseZoom` image pixels per screen pixel;
// around a frame smaller than the sensor, the background picture or, with
// `mask` or no background, `maskColour`. Returns the client rectangle it
// covered (empty when it drew nothing).
QRect DrawLiveFrame(QPainter& painter, const LiveFrame& frame, QPoint origin, double inverseZoom, QSize sensor,
                    const QImage& background, bool mask, const QColor& maskColour);

// Fills `client` but `covered` with `colour`: the part of a window a picture
// leaves bare, so no pixel is written twice.
void FillAround(QPainter& painter, const QRect& client, const QRect& covered, const QColor& colour);

// The frames-per-second count of the live thread: every 30 frames the time
// they took.
class FrameRateCounter {
 public:
  // Counts a frame at `nowMs`; true with the milliseconds of the last 30
  // frames when a full count was reached before this one.
  bool Count(std::uint64_t nowMs, unsigned* elapsedMs);
  int Counter() const { return m_counter; }

 private:
  int m_counter = 0;
  std::uint64_t m_start = 0;
};

// The auto-stretch of the display curve from a histogram's counts: the
// bounds where 0.4 % of the pixels are cut at each end; false when they are
// out of range or closer than 0.05 (the curve is then left alone).
bool StretchBounds(float low, float high);

class CLiveSession {
 public:
  CLiveSession(CKp9View& view, CWorkspaceHost& host);
  ~CLiveSession();
  CLiveSession(const CLiveSession&) = delete;
  CLiveSession& operator=(const CLiveSession&) = delete;

  // Appends the objects kept in the camera's tags file to the live
  // document; a file that cannot be read is reported.
  void LoadTags();
  // Starts the live thread (the window has been placed).
  void Start();
  // The live window closes: waits for a still, stops recording, stops the
  // live thread, stores the zoom and the tags. Safe to call twice.
  void Close();
  bool Running() const { return m_running.load(); }
  // The multispectral wizard takes the camera (outlet mode, where no live
  // frame comes): the live thread stops reading frames and waits, holding
  // no lock, until Resume. Pause returns once the thread waits (or has
  // ended); the window keeps showing the last frame.
  void Pause();
  void Resume();
  bool Paused() const { return m_paused.load(); }

  // ---- display (user-interface thread, document lock held) ----
  const LiveFrame& Frame() const { return m_frame; }
  // Draws the frame (and the background or mask around a region) with the
  // painter set to client pixels; origin and inverse zoom as the view's.
  // Returns the client rectangle covered (empty: none).
  QRect PaintFrame(QPainter& painter, QPoint origin, double inverseZoom, QSize sensor);
  // The live thread freezes while a measuring tool is selected and
  // OPERATION/STILL_MEASURE is on; the view says so as it draws.
  void SetFrozen(bool frozen) { m_frozen.store(frozen); }
  // Frames the live thread has handed over since the window opened.
  std::uint64_t FrameCount() const { return m_frameCount.load(); }
  // Of those, the frames painted (each counted once, however often it was
  // painted): the rate the window shows.
  std::uint64_t FramesShown() const { return m_framesShown.load(); }

  // ---- display curve ----
  bool StretchHistogram() const { return m_stretch.load(); }
  void SetStretchHistogram(bool on) { m_stretch.store(on); }

  // ---- region ----
  // Copies the current frame as the background shown around a smaller region.
  void KeepBackground();

  // ---- still capture ----
  // Starts a capture as the options say; `path` empty: no file. False when
  // a still already runs or the camera is gone.
  bool StartStillCapture(const QString& path);
  // The frame on screen as a new document (FULL_FIELD off).
  void CaptureShownFrame(const QString& path);
  // The frame on screen, read again from the camera under the camera lock:
  // packed 24-bit blue, green, red rows, top row first, at the current
  // decimation; `dx`, `dy` place it on the sensor. False (and a message)
  // when the camera delivers nothing; false quietly without a camera or
  // while paused (no frame would come: the read would wait for ever).
  struct DisplayFrame {
    std::vector<std::uint8_t> bgr;
    int width = 0, height = 0, decimation = 1, dx = 0, dy = 0;
  };
  bool GrabDisplayFrame(DisplayFrame& out);
  bool StillRunning() const { return m_job != nullptr; }
  // The still thread posted its result (user-interface thread).
  void CompleteStillCapture(int width, int height);
  // The longest the user-interface waits for a still before it gives up.
  static int StillDeadlineMs(const StillJob& job);
  // Tests: a shorter deadline (0 restores the computed one).
  static void SetStillDeadlineForTest(int ms);

  // ---- recording ----
  void SetRecordingTimer(bool on);

 private:
  void LiveLoop();
  void PostExposureLimit(pellcam::CPellixVision& camera);
  void AutoStretchLut();
  void RequestRepaint();
  // The camera refilled the live histogram: the histogram bar repaints
  // from it (at most one notice outstanding).
  void PostHistogramReady();
  // Writes the live document's objects, tags left out, to the tags file.
  void SaveTags();
  void StillCaptureThread(std::shared_ptr<StillJob> job, pellcam::CPellixVision* camera, QObject* mainFrame);
  void OnStillDeadline();
  void EndStillCapture();
  // Makes the document of a frame: sampling interval x multiplier / divisor;
  // the live document's marks and objects moved by the offset.
  // Made by the document template, not yet shown; null without one.
  CKp9Doc* NewFrameDocument(int width, int height, int divisor, int multiplier, int dx, int dy,
                            const std::uint8_t* bgr);
  // Writes the capture's file and opens, stores or drops the document.
  // `flat` is the picture flattened with the live marks and objects, of the
  // document's size.
  void FinishCaptureDocument(CKp9Doc* doc, const QImage& flat, std::vector<std::uint8_t>* rgb48);
  bool WriteCaptureFile(CKp9Doc& doc, const QString& path, const QImage& flat, std::vector<std::uint8_t>* rgb48);
  void OpenCaptureWindow(CKp9Doc* doc, int width, int height);
  void Message(const QString& text);

  CKp9View& m_view;
  CWorkspaceHost& m_host;
  QObject* m_mainFrame = nullptr;  // posted messages go here

  std::thread m_liveThread;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_frozen{false};
  // Pause: m_paused is written under m_pauseLock; m_parked and m_ended say
  // the live thread waits or has left its loop.
  std::atomic<bool> m_paused{false};
  std::mutex m_pauseLock;
  std::condition_variable m_pauseSignal;
  bool m_parked = false;
  bool m_ended = false;
  std::atomic<bool> m_stretch{false};
  std::atomic<bool> m_repaintPending{false};
  std::atomic<bool> m_histogramPending{false};
  std::atomic<std::uint64_t> m_frameCount{0};
  std::atomic<std::uint64_t> m_framesShown{0};
  std::uint64_t m_lastPainted = 0;  // document lock
  // -1 no frame yet, 1 the last Preview delivered, 0 it failed
  std::atomic<int> m_lastFrame{-1};
  bool m_limitShown = false;  // live thread only
  bool m_stillMeasure = true;
  bool m_closed = false;
  // Named at open: the camera (and its name) may be gone by the close.
  std::filesystem::path m_tagsPath;

  LiveFrame m_frame;    // document lock
  QImage m_spare;       // live thread: the next picture, swapped in under the document lock
  QImage m_background;  // full-sensor picture kept by Crop
  bool m_maskRoi = false;
  QColor m_maskColour = Qt::black;

  // still capture (user-interface thread)
  std::shared_ptr<StillJob> m_job;
  std::thread m_stillThread;
  // Stills given up on, with their jobs; joined at close once they end.
  std::vector<std::pair<std::thread, std::shared_ptr<StillJob>>> m_abandoned;
  QString m_capturePath;
  QPointer<QProgressBar> m_progress;
  QTimer* m_progressTimer = nullptr;
  QTimer* m_deadlineTimer = nullptr;
  QTimer* m_flashTimer = nullptr;
  bool m_flashOn = false;
};

}  // namespace kp
