/*
 * Feeds the live window from the camera and turns what it shows into still documents. A live
 * thread reads frames under the camera lock, expands them into a spare picture and swaps that into
 * the shared frame under the document lock, where the user-interface thread draws it. A full still
 * runs on a second thread that fills a shared job; its result comes back as a posted message and
 * is completed on the user-interface thread. The camera lock comes before the document lock
 * wherever both are held. Start begins the reading, and Close ends the stills first, then the live
 * thread.
 */
#include "workspace/doc/live_view.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMdiArea>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "image/field_list.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "measure/render/draw_painter.h"
#include "pellcam/pellcam.h"
#include "platform/system/profile.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/workspace_host.h"
#include "workspace/model/data_paths.h"
#include "workspace/model/settings.h"

namespace kp {

namespace {

using Clock = std::chrono::steady_clock;

// Steady clock, so setting the system time cannot distort the measured frame rate.
std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// Called with the camera lock released, so that a thread waiting for the camera gets a turn before
// the next frame is read.
void Yield() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Above zero it replaces the computed still deadline.
int g_stillDeadlineForTest = 0;

// Rows top-down to bottom-up (or back), in place.
void ReverseRows(std::uint8_t* data, int rowBytes, int rows) {
  std::vector<std::uint8_t> tmp(static_cast<size_t>(rowBytes));
  // Swaps rows from both ends toward the middle: of 5 rows, 0 and 4 then 1 and 3 change places and
  // row 2 stays. With 0 or 1 rows nothing moves.
  for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    std::uint8_t* a = data + static_cast<size_t>(top) * rowBytes;
    std::uint8_t* b = data + static_cast<size_t>(bottom) * rowBytes;
    std::memcpy(tmp.data(), a, static_cast<size_t>(rowBytes));
    std::memcpy(a, b, static_cast<size_t>(rowBytes));
    std::memcpy(b, tmp.data(), static_cast<size_t>(rowBytes));
  }
}

}  // namespace

// Keeps the picture's buffer while size and format stay the same, so a steady stream allocates
// nothing. `bgr` must hold width x height x 3 bytes without row padding.
void ExpandBgrFrame(const std::uint8_t* bgr, int width, int height, QImage& picture) {
  if (picture.width() != width || picture.height() != height || picture.format() != QImage::Format_RGB32) {
    picture = QImage(width, height, QImage::Format_RGB32);
  }
  if (width <= 0 || height <= 0) return;
  // Blue, green, red, then an opaque fourth byte: Format_RGB32 in memory.
  const cv::Mat source(height, width, CV_8UC3, const_cast<std::uint8_t*>(bgr));
  // The image's own row length is passed because its rows need not be packed like the source's.
  // bits() detaches a shared image first, so a copy held elsewhere keeps its pixels.
  cv::Mat target(height, width, CV_8UC4, picture.bits(), static_cast<size_t>(picture.bytesPerLine()));
  cv::cvtColor(source, target, cv::COLOR_BGR2BGRA);
}

// True once per 30 frames, with the time those 30 took; otherwise *elapsedMs is left alone. The
// first call only sets the start. With calls 33 ms apart, the 31st finds the counter at 30,
// reports 990 ms, and starts the next group at that same moment, so no interval is lost between
// groups.
bool FrameRateCounter::Count(std::uint64_t nowMs, unsigned* elapsedMs) {
  bool full = false;
  if (m_counter == 30) {
    *elapsedMs = static_cast<unsigned>(nowMs - m_start);
    full = true;
    m_counter = 0;
    m_start = nowMs;
  }
  if (m_counter == 0) m_start = nowMs;
  ++m_counter;
  return full;
}

// Both limits must lie in 0..1 and be more than 0.05 apart: 0.10 and 0.80 pass, 0.40 and 0.43 do
// not. The distance keeps a nearly flat picture from being stretched into noise. A NaN fails the
// comparisons and is refused too.
bool StretchBounds(float low, float high) {
  return low >= 0.0f && low <= 1.0f && high >= 0.0f && high <= 1.0f && high - low > 0.05f;
}

// Reads the options but starts nothing: the thread waits for Start. Without a frame host there is
// no main frame, which is why the posts below test m_mainFrame.
CLiveSession::CLiveSession(CKp9View& view, CWorkspaceHost& host) : m_view(view), m_host(host) {
  if (CFrameHost* frame = host.FrameHost()) m_mainFrame = frame->HostWindow();
  kp::sys::Profile& profile = kp::sys::AppProfile();
  m_stillMeasure = profile.GetProfileInt("OPERATION", "STILL_MEASURE", 1) != 0;
  m_maskRoi = profile.GetProfileInt("MASK", "ROI", 0) != 0;
  const unsigned ref = static_cast<unsigned>(profile.GetProfileInt("MASK", "COLOR", 0));
  m_maskColour = ColorFromRef(static_cast<COLORREF>(ref));
}

// Close does its work once, so an earlier explicit call is fine. The view declares its session
// last, so it is destroyed first and Close can still read the view's zoom and scroll position.
CLiveSession::~CLiveSession() { Close(); }

// The annotation file is chosen by the camera's name. Without a name m_tagsPath is not set here,
// and SaveTags writes nothing while it is empty.
void CLiveSession::LoadTags() {
  CKp9Doc* doc = m_view.GetKp9Doc();
  const std::string camera = m_host.CameraName();
  if (!doc || camera.empty()) return;
  m_tagsPath = CDrawObjList::TagsFilePath(GetDataFolder(), camera);
  CDrawObjList::FileResult result;
  {
    // The lock covers the loading alone. Held through the message box below, it would stop the
    // live thread at its next frame swap.
    const auto lock = m_view.LockLiveDocument();
    result = doc->Annotations().LoadFile(m_tagsPath);
  }
  if (result == CDrawObjList::FileResult::kFailed) {
    Message(QStringLiteral("The annotation objects of the live window could not be read whole from\n%1")
                .arg(QString::fromStdString(m_tagsPath.string())));
  }
}

void CLiveSession::SaveTags() {
  CKp9Doc* doc = m_view.GetKp9Doc();
  if (!doc || m_tagsPath.empty()) return;
  CDrawObjList::FileResult result;
  {
    // Released before the message box, as in LoadTags.
    const auto lock = m_view.LockLiveDocument();
    result = doc->Annotations().SaveFile(m_tagsPath, true);
  }
  if (result == CDrawObjList::FileResult::kFailed) {
    Message(QStringLiteral("The annotation objects of the live window could not be written to\n%1")
                .arg(QString::fromStdString(m_tagsPath.string())));
  }
}

void CLiveSession::Start() {
  // A thread that has ended by itself stays joinable until Close joins it, so a live view that
  // failed is not started again in this session.
  if (m_liveThread.joinable() || !m_host.Camera()) return;
  // Must be set before the thread exists, or the loop could see false and end at once.
  m_running.store(true);
  m_liveThread = std::thread([this] { LiveLoop(); });
}

// ---- live thread ----

void CLiveSession::LiveLoop() {
  pellcam::CPellixVision* camera = m_host.Camera();
  std::recursive_mutex* cameraLock = m_host.CameraLock();
  std::recursive_mutex* documentLock = m_host.DocumentLock();
  FrameRateCounter rate;
  while (m_running.load() && camera) {
    // Parks here with neither the camera nor the document lock held, so once m_parked is reported
    // this thread leaves the camera alone until Resume.
    if (m_paused.load()) {
      std::unique_lock<std::mutex> hold(m_pauseLock);
      m_parked = true;
      m_pauseSignal.notify_all();
      // Waiting on m_running as well lets Close wake a paused thread, which then leaves through
      // the loop condition.
      m_pauseSignal.wait(hold, [this] { return !m_paused.load() || !m_running.load(); });
      m_parked = false;
      continue;
    }
    // Frozen: the camera is still called, but m_frame and the frame count stay as they are, so the
    // last picture remains on screen. With STILL_MEASURE off, freezing does not take this branch.
    if (m_frozen.load() && m_stillMeasure) {
      {
        // Stays an empty lock when the host has no mutex; the other optional locks follow the same
        // pattern.
        std::unique_lock<std::recursive_mutex> lock;
        if (cameraLock) lock = std::unique_lock<std::recursive_mutex>(*cameraLock);
        m_lastFrame.store(camera->Preview(0, 1, 0) ? 1 : 0);
      }
      Yield();
      if (m_lastFrame.load() == 0) break;
      continue;
    }
    unsigned elapsed = 0;
    // The 30 sent along is the frame count inside FrameRateCounter; the two must change together.
    // 990 ms for 30 frames means about 30.3 a second.
    if (rate.Count(NowMs(), &elapsed) && m_mainFrame) {
      kp::ui::PostMessage(m_mainFrame, kMsgFrameRate, elapsed, 30);
    }
    const int counter = rate.Counter();
    // The periodic work is spread over different frames: remainder 0 of 6 asks for the histogram,
    // 2 checks the exposure limit, 4 posts the status. Automatic stretching needs fresh histogram
    // data and asks for it on each frame.
    const bool histogram = m_stretch.load() || counter % 6 == 0;
    int ok = 0;
    {
      std::unique_lock<std::recursive_mutex> lock;
      if (cameraLock) lock = std::unique_lock<std::recursive_mutex>(*cameraLock);
      ok = camera->Preview(histogram ? 1 : 0, 0, 0);
      if (ok) {
        // Where this frame was grabbed; the region may have changed since.
        const pellcam::FrameGeometry g = camera->display_geometry;
        // At least 1, because the decimation serves as a scale factor later.
        const int dec = std::max(1, g.decimation);
        const int w = g.width, h = g.height;
        // Negative sizes count as 0. A frame that is empty or larger than the display buffer is
        // not shown, but the loop goes on.
        const size_t bytes = static_cast<size_t>(std::max(w, 0)) * std::max(h, 0) * 3;
        if (bytes > 0 && bytes <= camera->display_buffer.size()) {
          // Expanded outside the document lock; only the swap is under it.
          ExpandBgrFrame(camera->display_buffer.data(), w, h, m_spare);
          // Taken while the camera lock is held. Code that holds the document lock must therefore
          // not wait for the camera lock, or the two threads could block each other.
          std::unique_lock<std::recursive_mutex> doc;
          if (documentLock) doc = std::unique_lock<std::recursive_mutex>(*documentLock);
          // The former picture becomes the spare that the next frame is expanded into, so two
          // buffers alternate and the document lock is held just for the exchange.
          m_frame.picture.swap(m_spare);
          m_frame.width = w;
          m_frame.height = h;
          m_frame.sensor_rect = QRect(g.x, g.y, g.region_width, g.region_height);
          m_frame.decimation = dec;
          // One more than the count, which is raised further down; PaintFrame uses the number to
          // tell a new frame from a repaint.
          m_frame.number = m_frameCount.load() + 1;
        }
      }
    }
    Yield();
    // Close reads this to tell a camera that failed from a window that was merely closed.
    m_lastFrame.store(ok ? 1 : 0);
    if (!ok) {
      if (m_mainFrame) kp::ui::PostMessage(m_mainFrame, kMsgCameraStatus, 0, 0);
      break;
    }
    m_frameCount.fetch_add(1);
    if (counter % 6 == 2) PostExposureLimit(*camera);
    if (counter % 6 == 4 && m_mainFrame) kp::ui::PostMessage(m_mainFrame, kMsgCameraStatus, 4, 0);
    if (histogram) PostHistogramReady();
    if (m_stretch.load()) AutoStretchLut();
    RequestRepaint();
  }
  // Set under the pause lock so that a Pause already waiting cannot miss it; otherwise a loop
  // ended by a camera failure would leave Pause waiting forever.
  std::lock_guard<std::mutex> hold(m_pauseLock);
  m_ended = true;
  m_pauseSignal.notify_all();
}

// Blocks until the live thread is parked or has ended. Do not call it with the camera or document
// lock held: the thread may need either to finish its frame and would never park. If the thread is
// not started yet, the flag remains and it parks on its first round.
void CLiveSession::Pause() {
  std::unique_lock<std::mutex> hold(m_pauseLock);
  m_paused.store(true);
  if (!m_liveThread.joinable()) return;
  // The frame being read comes within a frame time: the camera is not yet
  // taken.
  m_pauseSignal.wait(hold, [this] { return m_parked || m_ended; });
}

void CLiveSession::Resume() {
  {
    // Changed under the lock, so the parked thread cannot test the flag and then sleep through the
    // signal.
    std::lock_guard<std::mutex> hold(m_pauseLock);
    m_paused.store(false);
  }
  m_pauseSignal.notify_all();
}

// Reports changes of the auto-exposure limit: 2 when it is first hit, 1 when it clears, 0 when
// nothing changed. Hits found on the first and second check but not on the third give 2, 0, 1.
// Runs on the live thread.
void CLiveSession::PostExposureLimit(pellcam::CPellixVision& camera) {
  if (!std::atomic_ref<int>(camera.parameters.auto_exposure).load(std::memory_order_relaxed)) return;
  int state = 0;
  // Reading also clears the flag, so a hit is counted in one check and the next check needs a new
  // one.
  if (camera.ae_limit_hit.exchange(0) != 0) {
    if (!m_limitShown) {
      m_limitShown = true;
      state = 2;
    }
  } else if (m_limitShown) {
    m_limitShown = false;
    state = 1;
  }
  if (m_mainFrame) kp::ui::PostMessage(m_mainFrame, kMsgCameraStatus, 1, state);
}

// Sets the same curve for all three channels from the histogram's limits. Limits that
// StretchBounds refuses leave the previous table in force.
void CLiveSession::AutoStretchLut() {
  float lo = 0, hi = 0;
  m_host.Histogram(0).Stretch(0.004f, &lo, &hi);
  Yield();
  if (!StretchBounds(lo, hi)) return;
  pellcam::CLiveLut& lut = m_host.LiveLut();
  {
    // Held for the whole change, so code that takes the same lock sees the three channels change
    // together.
    std::lock_guard<std::recursive_mutex> lock(lut.lock);
    int inv = 0;
    float y1 = 0.004f, y2 = 0.996f;
    lut.Set(&inv, &lo, &y1, &hi, &y2, &inv, &lo, &y1, &hi, &y2, &inv, &lo, &y1, &hi, &y2);
  }
  Yield();
}

// Called from the live thread, which must not touch widgets, so the redraw is queued to the view's
// thread. While one request is pending, further frames add none, and a slow window skips frames
// instead of piling up events.
void CLiveSession::RequestRepaint() {
  if (m_repaintPending.exchange(true)) return;
  QMetaObject::invokeMethod(
      &m_view,
      [this] {
        // Cleared before the redraw: a frame that arrives while the view paints then queues
        // another one instead of being lost.
        m_repaintPending.store(false);
        m_view.Redraw();
      },
      Qt::QueuedConnection);
}

// Merged in the same way as RequestRepaint, so at most one histogram update is waiting.
void CLiveSession::PostHistogramReady() {
  if (m_histogramPending.exchange(true)) return;
  QMetaObject::invokeMethod(
      &m_view,
      [this] {
        m_histogramPending.store(false);
        // The bar shows the live picture only while this window is the active one.
        CFrameHost* frame = m_host.FrameHost();
        // Tested on delivery, since the active window may have changed after the request was
        // queued.
        if (frame && m_view.m_active) frame->HistogramReady(0);
      },
      Qt::QueuedConnection);
}

// ---- display ----

QRect DrawLiveFrame(QPainter& p, const LiveFrame& frame, QPoint origin, double inverseZoom, QSize sensor,
                    const QImage& background, bool mask, const QColor& maskColour) {
  // Returns the client rectangle it covered, which tells the caller what is left to fill; an empty
  // result means nothing was drawn.
  if (frame.width <= 0 || frame.height <= 0 || inverseZoom <= 0) return QRect();
  auto toClient = [&](const QRect& r) {
    // Position and size are each cut to whole pixels. At inverse zoom 2, a region at (101, 50) of
    // 301 x 200 lands at origin + (50, 25) with 150 x 100.
    return QRect(origin + QPoint(int(r.left() / inverseZoom), int(r.top() / inverseZoom)),
                 QSize(int(r.width() / inverseZoom), int(r.height() / inverseZoom)));
  };
  const QRect whole(QPoint(0, 0), sensor);
  const QRect shown = toClient(frame.sensor_rect);
  // A frame of the full sensor hides everything around it, so no background is painted.
  if (frame.sensor_rect == whole) {
    p.drawImage(shown, frame.picture);
    return shown;
  }
  // Around a cropped frame lies the mask colour or the last kept background; without a background
  // the colour is used even with the mask off.
  if (mask || background.isNull()) {
    p.fillRect(toClient(whole), maskColour);
  } else {
    p.drawImage(toClient(whole), background);
  }
  p.drawImage(shown, frame.picture);
  return toClient(whole) | shown;
}

// Paints just the part of the client the picture leaves free, so no pixel of the picture is
// painted over.
void FillAround(QPainter& p, const QRect& client, const QRect& covered, const QColor& colour) {
  const QRect inner = covered & client;
  if (inner.isEmpty()) {
    p.fillRect(client, colour);
    return;
  }
  // Bands above and below the picture, then its left and right sides.
  if (inner.top() > client.top())
    p.fillRect(QRect(client.left(), client.top(), client.width(), inner.top() - client.top()), colour);
  // QRect's bottom is inclusive, hence the + 1 in the start and none in the height: client rows
  // 0..99 with the picture on 10..89 leave a band from row 90, 99 - 89 = 10 rows high.
  if (inner.bottom() < client.bottom())
    p.fillRect(QRect(client.left(), inner.bottom() + 1, client.width(), client.bottom() - inner.bottom()), colour);
  // The side bands span the picture's rows alone, because the bands above and below already fill
  // the corners.
  if (inner.left() > client.left())
    p.fillRect(QRect(client.left(), inner.top(), inner.left() - client.left(), inner.height()), colour);
  if (inner.right() < client.right())
    p.fillRect(QRect(inner.right() + 1, inner.top(), client.right() - inner.right(), inner.height()), colour);
}

// Reads m_frame without locking; the caller must hold the document lock. Painting the same frame
// again, after a scroll for instance, does not raise m_framesShown.
QRect CLiveSession::PaintFrame(QPainter& p, QPoint origin, double inverseZoom, QSize sensor) {
  const QRect covered = DrawLiveFrame(p, m_frame, origin, inverseZoom, sensor, m_background, m_maskRoi, m_maskColour);
  if (!covered.isEmpty() && m_frame.number != m_lastPainted) {
    m_lastPainted = m_frame.number;
    m_framesShown.fetch_add(1);
  }
  return covered;
}

void CLiveSession::KeepBackground() {
  std::unique_lock<std::recursive_mutex> lock;
  if (std::recursive_mutex* m = m_host.DocumentLock()) lock = std::unique_lock<std::recursive_mutex>(*m);
  // A decimated frame lacks the sensor's full detail, so the earlier background is kept.
  if (m_frame.width <= 0 || m_frame.decimation != 1) return;
  // A deep copy, because the live thread gets this picture's buffer back as its spare and writes
  // into it.
  m_background = m_frame.picture.copy();
}

// ---- close ----

void CLiveSession::Close() {
  // Set before any work, so a nested or second call returns at once and StartStillCapture refuses
  // new stills from here on.
  if (m_closed) return;
  m_closed = true;
  // The wizard holds the camera in outlet mode: it ends first, so the
  // camera streams again for the threads that are joined below.
  m_host.EndMultispectralCapture();
  // A still in flight ends first, each wait bounded by the camera's own
  // still time-out; a thread that still does not end is let go (its job's
  // buffers are shared with it and it reports to nobody).
  if (m_stillThread.joinable()) m_abandoned.emplace_back(std::move(m_stillThread), m_job);
  // With no current job, a completion message still in the queue finds nothing to do.
  m_job.reset();
  for (auto& abandoned : m_abandoned) {
    std::thread& thread = abandoned.first;
    const auto& job = abandoned.second;  // not a binding: the wait below captures it
    if (job) {
      std::unique_lock<std::mutex> lock(job->mutex);
      // The full deadline counts from here, not from the start of the still; a job already done
      // returns immediately.
      job->finished.wait_for(lock, std::chrono::milliseconds(StillDeadlineMs(*job)), [&] { return job->done.load(); });
      job->abandoned.store(true);
    }
    if (!thread.joinable()) continue;
    // Joining a thread still inside the camera call would block the user interface without limit.
    // One whose job is done has only its last steps left, so joining it is short.
    if (job && !job->done.load()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
  m_abandoned.clear();
  if (m_progress) delete m_progress.data();
  SetRecordingTimer(false);
  {
    // Changed under the pause lock for the same reason as in Resume: a parked thread must not miss
    // the signal.
    std::lock_guard<std::mutex> hold(m_pauseLock);
    m_running.store(false);
  }
  m_pauseSignal.notify_all();
  // Joined before the host hears that the window closed, because the loop keeps using the camera
  // until it ends.
  if (m_liveThread.joinable()) m_liveThread.join();
  SaveTags();
  // Only a frame that failed means the camera is gone; a window closed
  // before its first frame leaves a healthy camera connected.
  m_host.LiveWindowClosed(m_lastFrame.load() == 0);
  if (CCameraPanelsSink* panels = m_host.CameraPanels()) panels->UpdatePreviewButton();
  kp::sys::Profile& profile = kp::sys::AppProfile();
  // Keeps the live window's zoom and scroll position in the profile.
  profile.WriteProfileInt("ZOOM_LIVE", "RUN", 1);
  profile.WriteProfileInt("ZOOM_LIVE", "ZOOM_LEVEL", m_view.Zoom());
  profile.WriteProfileInt("ZOOM_LIVE", "X", m_view.ScrollPosition().x());
  profile.WriteProfileInt("ZOOM_LIVE", "Y", m_view.ScrollPosition().y());
}

// ---- still capture ----

int CLiveSession::StillDeadlineMs(const StillJob& job) {
  if (g_stillDeadlineForTest > 0) return g_stillDeadlineForTest;
  // Every shot may take its exposure plus the camera's 3 s still time-out;
  // pixel-shift scans take up to 8 sub-frames each.
  const double perShot = std::max(0.0f, job.exposure) + 3000.0;
  // With a 200 ms exposure, 4 shots and factor 1 this gives 10000 + 3200 x 4 = 22800 ms; with
  // factor 2 it is 10000 + 3200 x 4 x 8 = 112400 ms. The result is capped at ten minutes.
  return static_cast<int>(std::min(600000.0, 10000.0 + perShot * job.shots * (job.factor > 1 ? 8 : 1)));
}

// Zero or less brings the computed deadline back.
void CLiveSession::SetStillDeadlineForTest(int ms) { g_stillDeadlineForTest = ms; }

// Copies the options into the job, so changing them during the still has no effect on it. False
// when a still is running, there is no camera, or the session is closed.
bool CLiveSession::StartStillCapture(const QString& path) {
  pellcam::CPellixVision* camera = m_host.Camera();
  if (m_job || !camera || m_closed) return false;
  const CaptureOptions& o = m_host.Settings().capture_options;
  auto job = std::make_shared<StillJob>();
  // Levels 0..3 mean 1, 2, 4 or 8 shots; the factor on the next line runs from 1 to 4. Stored
  // values outside the range are clamped.
  job->shots = 1 << std::clamp(o.average_level, 0, 3);
  job->factor = std::clamp(o.resample_level, 0, 3) + 1;
  job->sixteen_bit = o.bit16 != 0;
  job->snapshot = o.snapshot != 0;
  job->alternate = o.alternate != 0;
  job->exposure = std::atomic_ref<float>(camera->parameters.exposure).load(std::memory_order_relaxed);
  job->gain = camera->parameters.gain;
  const size_t pixels = static_cast<size_t>(camera->sensor_width) * camera->sensor_height;
  // A pixel-shift camera enlarges both sides by the factor: 2048 x 1536 at factor 2 needs 3145728
  // x 3 x 4 = 37748736 bytes. Other cameras never exceed the sensor size.
  const size_t scale = camera->shift_kind != 0 ? static_cast<size_t>(job->factor) * job->factor : 1;
  job->rgb24.assign(pixels * 3 * scale, 0);
  if (job->sixteen_bit) job->rgb48.assign(pixels * 6, 0);
  m_capturePath = path;
  m_job = job;

  QWidget* client = &m_view;
  m_progress = new QProgressBar(client);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setGeometry(client->rect());
  m_progress->show();
  // Both timers are children of the bar, so deleting the bar also stops them.
  m_progressTimer = new QTimer(m_progress);
  QObject::connect(m_progressTimer, &QTimer::timeout, m_progress, [bar = m_progress] {
    // The bar counts seconds up to its maximum; it does not measure the camera's progress.
    if (bar) bar->setValue(std::min(bar->maximum(), bar->value() + 1));
  });
  m_progressTimer->start(1000);
  m_deadlineTimer = new QTimer(m_progress);
  m_deadlineTimer->setSingleShot(true);
  QObject::connect(m_deadlineTimer, &QTimer::timeout, m_progress, [this] { OnStillDeadline(); });
  m_deadlineTimer->start(StillDeadlineMs(*job));
  if (CCameraPanelsSink* panels = m_host.CameraPanels()) panels->SetPanelsEnabled(false);
  m_view.Redraw();

  // The thread gets its own reference to the job, so the buffers outlive m_job when the still is
  // given up.
  m_stillThread = std::thread([this, job, camera, frame = m_mainFrame] { StillCaptureThread(job, camera, frame); });
  return true;
}

void CLiveSession::StillCaptureThread(std::shared_ptr<StillJob> job, pellcam::CPellixVision* camera, QObject* frame) {
  int w = 0, h = 0;
  // Local copies, because the camera takes pointers; with `alternate` off it gets null instead.
  float exposure = job->exposure, gain = job->gain;
  const int ok =
      camera->Capture(&w, &h, job->shots, job->factor, job->alternate ? &exposure : nullptr,
                      job->alternate ? &gain : nullptr, job->rgb24.data(),
                      job->sixteen_bit ? job->rgb48.data() : nullptr, job->snapshot ? 1 : 0, job->sixteen_bit ? 1 : 0);
  // A size of 0 x 0 is how a failed capture is reported.
  job->width = ok ? w : 0;
  job->height = ok ? h : 0;
  {
    // Set under the mutex so that Close, waiting on the same condition, cannot miss it.
    std::lock_guard<std::mutex> lock(job->mutex);
    job->done.store(true);
  }
  job->finished.notify_all();
  // Given up in the meantime: the user interface has moved on, so nothing is posted.
  if (job->abandoned.load()) return;
  // The message carries just the size; the pixels stay in the job. Both branches hand completion
  // to the user-interface thread.
  if (frame) {
    kp::ui::PostMessage(frame, kMsgStillGrabbed, static_cast<kp::ui::WPARAM>(job->width), job->height);
  } else {
    // No main frame (a bare view): the view completes it itself.
    QMetaObject::invokeMethod(
        &m_view, [this, job] { CompleteStillCapture(job->width, job->height); }, Qt::QueuedConnection);
  }
}

void CLiveSession::OnStillDeadline() {
  // If the job is done, its completion message is on the way and the still is kept.
  if (!m_job || m_job->done.load()) return;
  // The camera stopped answering: the capture is given up and the live view
  // returns; the thread is joined once the camera lets it go.
  m_job->abandoned.store(true);
  // Thread and job are kept together so Close can wait for them; clearing m_job lets a new still
  // start.
  m_abandoned.emplace_back(std::move(m_stillThread), m_job);
  m_job.reset();
  EndStillCapture();
  Message(QStringLiteral("The camera did not deliver the still picture. The capture was abandoned."));
}

// Returns the window to live display after a still, whether it succeeded or not. Deleting the bar
// destroys its timers, hence the cleared pointers.
void CLiveSession::EndStillCapture() {
  if (m_progress) delete m_progress.data();
  m_progressTimer = nullptr;
  m_deadlineTimer = nullptr;
  if (CCameraPanelsSink* panels = m_host.CameraPanels()) panels->SetPanelsEnabled(true);
  m_view.Redraw();
}

void CLiveSession::CompleteStillCapture(int width, int height) {
  std::shared_ptr<StillJob> job = m_job;
  if (!job || !job->done.load()) return;  // a late message of an abandoned still
  if (m_stillThread.joinable()) m_stillThread.join();
  // Cleared before the documents and message boxes below; the local reference keeps the pixel
  // buffers alive until this method returns.
  m_job.reset();
  pellcam::CPellixVision* camera = m_host.Camera();
  // A width that differs from the job's belongs to another still's message and is treated as a
  // failure.
  if (width <= 0 || height <= 0 || job->width != width || !camera) {
    EndStillCapture();
    Message(QStringLiteral("The camera did not deliver the still picture."));
    return;
  }
  const int f = job->factor;
  const bool shift = camera->shift_kind != 0;
  // A pixel-shift picture is f times larger than the live one, the others f times smaller. At f =
  // 2 a mark at x = 100 moves to 200 or to 50.
  CKp9Doc* doc = NewFrameDocument(width, height, shift ? f : 1, shift ? 1 : f, 0, 0, job->rgb24.data());
  EndStillCapture();
  if (!doc) return;
  const CaptureOptions& o = m_host.Settings().capture_options;
  // `to` selects the target: 0 the file, 1 the field list, 2 both. An empty path means no file.
  const bool file = (o.to == 0 || o.to == 2) && !m_capturePath.isEmpty();
  // A pixel-shift still at a resampled size is written as the camera made it.
  QImage flat;
  if (file && shift && o.resample_level != 0) {
    // The QImage merely wraps the job's buffer, so copy() is needed to own the pixels.
    flat = QImage(job->rgb24.data(), width, height, width * 3, QImage::Format_BGR888).copy();
  } else if (file) {
    flat = m_view.FlattenCapture(width, height, job->rgb24.data());
  }
  FinishCaptureDocument(doc, flat, job->sixteen_bit ? &job->rgb48 : nullptr);
}

// Reads one frame now and copies it out, because the live thread's next read overwrites the
// camera's display buffer. Refused while paused, when something else holds the camera.
bool CLiveSession::GrabDisplayFrame(DisplayFrame& out) {
  pellcam::CPellixVision* camera = m_host.Camera();
  if (!camera || m_paused.load()) return false;
  {
    std::unique_lock<std::recursive_mutex> lock;
    if (std::recursive_mutex* m = m_host.CameraLock()) lock = std::unique_lock<std::recursive_mutex>(*m);
    if (!camera->Preview(0, 0, 1)) {
      // Let go before the message box, or the live thread would wait for the camera as long as the
      // box is open.
      lock = {};
      Message(QStringLiteral("The camera did not deliver the still picture."));
      return false;
    }
    const pellcam::FrameGeometry& g = camera->display_geometry;
    out.decimation = std::max(1, g.decimation);
    out.width = g.width;
    out.height = g.height;
    out.dx = g.x;
    out.dy = g.y;
    const size_t bytes = static_cast<size_t>(out.width) * out.height * 3;
    if (bytes > camera->display_buffer.size() || bytes == 0) return false;
    out.bgr.assign(camera->display_buffer.begin(), camera->display_buffer.begin() + bytes);
  }
  Yield();
  return true;
}

// Captures the frame on screen without a thread or job: it reads, builds the document and finishes
// within this call.
void CLiveSession::CaptureShownFrame(const QString& path) {
  if (!m_host.Camera() || m_job) return;
  DisplayFrame grab;
  if (!GrabDisplayFrame(grab)) return;
  m_capturePath = path;
  CKp9Doc* doc = NewFrameDocument(grab.width, grab.height, 1, grab.decimation, grab.dx, grab.dy, grab.bgr.data());
  if (!doc) return;
  // Uses the same pixels, scale and offset as the document, so the drawn-in marks match its own.
  const QImage flat =
      m_view.FlattenFrame(grab.width, grab.height, 1, grab.decimation, grab.dx, grab.dy, grab.bgr.data());
  FinishCaptureDocument(doc, flat, nullptr);
}

// Builds an unshown document from packed pixels and carries over the live document's marks,
// records and annotations. Null without a template or when it makes another kind of document;
// callers then stop.
CKp9Doc* CLiveSession::NewFrameDocument(int width, int height, int divisor, int multiplier, int dx, int dy,
                                        const std::uint8_t* bgr) {
  const CalibrationBlock& cal = m_host.Calibration();
  // A larger picture has smaller pixels: an interval of 0.5 becomes 0.25 with divisor 2 and 1.0
  // with multiplier 2.
  const double interval = cal.sampling_interval * multiplier / std::max(1, divisor);
  auto image = std::make_unique<CPlanarImage>();
  image->Create(width, height, 3, bgr, interval, interval, cal.magnification);
  CMultiDocTemplate* tmpl = m_host.DocTemplate();
  auto* doc = tmpl ? dynamic_cast<CKp9Doc*>(tmpl->CreateNewDocument()) : nullptr;
  if (!doc) return nullptr;
  doc->SetImageHistory(std::make_unique<CImageHistory>(LoadStepCount(), std::move(image)));
  // The live document is titled with the camera's name.
  const QString camera = m_view.GetDocument() ? m_view.GetDocument()->GetTitle() : QString();
  // The time in seconds sets captures of one camera apart, as in "name-1700000000".
  doc->SetTitle(QStringLiteral("%1-%2").arg(camera).arg(static_cast<unsigned>(QDateTime::currentSecsSinceEpoch())));
  if (CKp9Doc* live = m_view.GetKp9Doc()) {
    // Held while the live document's lists are read, so they cannot change midway.
    const auto lock = m_view.LockLiveDocument();
    for (const auto& mark : live->Marks().Marks()) {
      // A mark that yields no clone is left out.
      if (auto clone = mark->CloneScaled(divisor, multiplier, dx, dy)) doc->Marks().Append(std::move(clone));
    }
    for (const MEASUREITEMINFO& record : live->Records().Records()) doc->Records().Append(record);
    // The vertical offset has the opposite sign from the marks'.
    live->Annotations().CloneAllTo(doc->Annotations(), divisor, multiplier, dx, -dy);
  }
  return doc;
}

// Delivers the document to its targets, then either shows it or removes it; the caller must not
// use it afterwards. The field list is served first, while the image still belongs to a live
// document.
void CLiveSession::FinishCaptureDocument(CKp9Doc* doc, const QImage& flat, std::vector<std::uint8_t>* rgb48) {
  const CaptureOptions& o = m_host.Settings().capture_options;
  const CPlanarImage& image = *doc->GetImageHistory()->GetCurrent();
  const int width = image.GetWidth(), height = image.GetHeight();
  if (o.to == 1 || o.to == 2) {
    if (CFieldList* fields = m_host.FieldList()) fields->AddImage(image);
  }
  if ((o.to == 0 || o.to == 2) && !m_capturePath.isEmpty()) {
    // Written before the window opens, so the path and title are already set when it appears.
    WriteCaptureFile(*doc, m_capturePath, flat, rgb48);
  }
  if (o.preview != 0) {
    OpenCaptureWindow(doc, width, height);
  } else if (CMultiDocTemplate* tmpl = m_host.DocTemplate()) {
    tmpl->RemoveDocument(doc);
  }
}

bool CLiveSession::WriteCaptureFile(CKp9Doc& doc, const QString& path, const QImage& flat,
                                    std::vector<std::uint8_t>* rgb48) {
  bool written = false;
  // The program's own format stores the document itself; other extensions store the flattened
  // picture.
  if (QFileInfo(path).suffix().toLower() == QStringLiteral("kpf")) {
    written = doc.WriteFile(path);
  } else if (!flat.isNull()) {
    // Always 24 bits a pixel, so the rows line up with the camera's buffers whatever the screen.
    const int width = flat.width(), height = flat.height();
    const QImage bgr = flat.convertToFormat(QImage::Format_BGR888);
    std::vector<std::uint8_t> packed(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row) {
      // Copied row by row because QImage pads rows to 4 bytes: a width of 101 takes 303 bytes
      // within a 304-byte row.
      std::memcpy(packed.data() + static_cast<size_t>(row) * width * 3, bgr.constScanLine(row),
                  static_cast<size_t>(width) * 3);
    }
    ReverseRows(packed.data(), width * 3, height);
    const std::string file = path.toStdString();
    // Needs 6 bytes for each pixel of the flattened picture; with fewer, the 24-bit picture is
    // written instead.
    if (rgb48 && rgb48->size() >= static_cast<size_t>(width) * height * 6) {
      std::vector<std::uint8_t>& deep = *rgb48;
      // Turned over like the 24-bit rows, so that one index means the same sample in both. This
      // changes the caller's buffer.
      ReverseRows(deep.data(), width * 6, height);
      // The flattened value becomes the high byte; the camera's low byte stays.
      auto* samples = reinterpret_cast<std::uint16_t*>(deep.data());
      const size_t count = static_cast<size_t>(width) * height * 3;
      for (size_t i = 0; i < count; ++i) {
        // A flattened 0x80 over a camera sample 0x12A5 gives 0x80A5.
        samples[i] = static_cast<std::uint16_t>((packed[i] << 8) | (samples[i] & 0xFF));
      }
      pellcam::SaveKorvaneBitmap(48, width, height, deep.data(), file.c_str());
    } else if (pellcam::CPellixVision* camera = m_host.Camera()) {
      camera->SaveKorvaneBitmap(24, width, height, packed.data(), file.c_str());
    } else {
      pellcam::SaveKorvaneBitmap(24, width, height, packed.data(), file.c_str());
    }
    written = QFileInfo(path).isFile() && QFileInfo(path).size() > 0;
  }
  if (!written) {
    Message(QStringLiteral("The still picture could not be written to\n%1").arg(path));
    return false;
  }
  // The document now stands for the file, so it counts as unmodified. After a failure its path,
  // title and flag are left as they were.
  doc.SetPathName(path);
  doc.SetTitle(path);
  doc.SetModifiedFlag(false);
  return true;
}

void CLiveSession::OpenCaptureWindow(CKp9Doc* doc, int width, int height) {
  CMultiDocTemplate* tmpl = m_host.DocTemplate();
  if (!tmpl) return;
  // Set before the frame is created, so that the size is in place when the window is made.
  m_host.SetNewWindowSize(QSize(width, height));
  // Without a window nothing would show or close the document, so it is removed.
  if (!tmpl->CreateAndShowFrame(doc)) {
    tmpl->RemoveDocument(doc);
    return;
  }
  // Puts the live window in front again when the option is set; by default the new window stays in
  // front.
  if (kp::sys::AppProfile().GetProfileInt("OPERATION", "LIVE_PREVIEW_ON_TOP", 0) != 0) {
    if (CChildFrame* frame = m_view.GetParentFrame()) {
      if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
    }
  }
}

// The box runs its own event loop, so queued calls can arrive while it is open. Call it with no
// lock held and the session's state already settled.
void CLiveSession::Message(const QString& text) {
  kp::ui::MessageBox(&m_view, text, QString(), kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
}

// ---- recording ----

void CLiveSession::SetRecordingTimer(bool on) {
  // Does nothing harmful when recording never started; Close relies on this.
  if (!on) {
    if (m_flashTimer) m_flashTimer->stop();
    m_flashOn = false;
    return;
  }
  // Made once and reused; the view owns it.
  if (!m_flashTimer) {
    m_flashTimer = new QTimer(&m_view);
    QObject::connect(m_flashTimer, &QTimer::timeout, &m_view, [this] {
      m_flashOn = !m_flashOn;
      if (CChildFrame* frame = m_view.GetParentFrame()) {
        QString title = frame->windowTitle();
        // The dot and its space are two characters. Removing them first keeps marks from piling
        // up, and the title comes back bare on alternate ticks.
        if (title.startsWith(QStringLiteral("\u25CF "))) title.remove(0, 2);
        frame->setWindowTitle(m_flashOn && m_host.IsRecording() ? QStringLiteral("\u25CF ") + title : title);
      }
      if (CCameraPanelsSink* panels = m_host.CameraPanels()) panels->OnSecondTick();
    });
  }
  m_flashTimer->start(1000);
}

}  // namespace kp
