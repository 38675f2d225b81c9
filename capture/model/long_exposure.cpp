/*
 * Takes a series of long-exposure frames, one trigger at a time, with a countdown and
 * cancellation. The still callback counts announced frames under a mutex; CaptureLongExposure
 * waits for that count, reads the frame into the next slot of the buffer and only then triggers
 * another. The callback is registered before the fast-frame session begins and removed after it
 * ends, because its context is a counter on the stack. The caller is blocked until the series
 * completes, fails or is cancelled.
 */
#include "capture/model/long_exposure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "capture/model/still_rules.h"

namespace kp::capture {

namespace {

using Clock = std::chrono::steady_clock;

// Frames announced by the still callback and not yet read.
struct FrameCounter {
  std::mutex mutex;
  std::condition_variable cv;
  uint32_t ready = 0;  // guarded by mutex
};

// Counting, rather than setting a flag, keeps a second announcement from being lost before the
// first is read. Notifying after the lock is released lets the woken waiter take the mutex at
// once.
int32_t OnLongExposureFrame(void* context, uint8_t*, uint32_t) {
  auto* c = static_cast<FrameCounter*>(context);
  {
    std::lock_guard lock(c->mutex);
    ++c->ready;
  }
  c->cv.notify_all();
  return 1;
}

uint32_t ElapsedMs(Clock::time_point since) {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

// Wakes nobody: the capture loop notices the flag when its current 20 ms wait slice ends.
void CancelSignal::Set() {
  std::lock_guard lock(m_mutex);
  m_set = true;
}

bool CancelSignal::IsSet() const {
  std::lock_guard lock(m_mutex);
  return m_set;
}

std::string LongExposureText(uint32_t frames, uint32_t remainingMs) {
  char text[128];
  std::snprintf(text, sizeof text, "%u frame captured, %.1f seconds before\nthe next frame is captured", frames,
                remainingMs / 1000.0);
  return text;
}

LongExposureResult CaptureLongExposure(KORCAM_HANDLE camera, KORCAM_SNAPSHOT snapshot, uint32_t count, uint8_t* buffer,
                                       ILongExposureUi* ui, CancelSignal* cancel, const LongExposureLimits& limits) {
  LongExposureResult result;
  int32_t model = 0;
  if (!korcam_camera_id(camera, &model)) model = 0;
  FrameCounter counter;
  const int32_t callback = korcam_add_still_callback(camera, &OnLongExposureFrame, &counter);
  if (callback < 0) {
    result.error = korcam_last_error();
    return result;
  }
  const KORCAM_FRAME_FORMAT& f = snapshot.format;
  // A subsample of 0 counts as 1. For example, 2048 x 1536 at subsample 2 in 16-bit grey gives
  // 1024 * 768 * 2 = 1572864 bytes. The caller's buffer must hold count times this.
  const int64_t frameBytes = static_cast<int64_t>(f.width / std::max<int>(f.subsample_x, 1)) *
                             (f.height / std::max<int>(f.subsample_y, 1)) *
                             (f.pixel_format == KORCAM_PIXEL_GREY16 ? 2 : 1);
  const uint32_t interval = LongExposureIntervalMs(model, snapshot.exposure_ms, snapshot.delay_ms, frameBytes);
  snapshot.fast_frame = 1;
  bool begun = false;
  auto fail = [&](int32_t error) {
    result.ok = false;
    result.error = error;
  };
  if (!korcam_fast_frames_begin(camera, &snapshot)) {
    fail(korcam_last_error());
  } else {
    begun = true;
    Clock::time_point trigger = Clock::now();
    if (!korcam_fast_frame_trigger(camera)) fail(korcam_last_error());
    uint32_t i = 0;
    while (begun && result.error == 0 && i < count) {
      const uint32_t elapsed = ElapsedMs(trigger);
      // The comparison prevents unsigned wrap-around: once the interval has passed, the countdown
      // stays at 0 during the grace time.
      if (ui) ui->SetText(LongExposureText(i, elapsed <= interval ? interval - elapsed : 0));
      if (cancel && cancel->IsSet()) {
        fail(KORCAM_ERR_CANCELLED);
        break;
      }
      // Measured from the latest trigger, so the limit applies to each frame and not to the whole
      // series.
      if (elapsed > interval + limits.frameGraceMs) {
        fail(KORCAM_ERR_TIMEOUT);
        break;
      }
      bool frame = false;
      {
        std::unique_lock lock(counter.mutex);
        // Short slices so that Cancel is seen at once; the countdown is refreshed every pollMs.
        const auto until = Clock::now() + std::chrono::milliseconds(limits.pollMs);
        while (!counter.ready && Clock::now() < until && !(cancel && cancel->IsSet()))
          counter.cv.wait_for(lock, std::chrono::milliseconds(20));
        if (counter.ready) {
          --counter.ready;
          frame = true;
        }
      }
      // Nothing arrived in this poll; going round again refreshes the countdown and repeats the
      // cancel and time-out checks.
      if (!frame) continue;
      if (!korcam_fast_frame_read(camera, buffer + static_cast<int64_t>(i) * frameBytes)) {
        fail(korcam_last_error());
        break;
      }
      ++i;
      // Leaving before the trigger below avoids starting an exposure nobody would read.
      if (i == count) {
        result.ok = true;
        break;
      }
      trigger = Clock::now();
      if (!korcam_fast_frame_trigger(camera)) fail(korcam_last_error());
    }
  }
  if (begun) korcam_fast_frames_end(camera);
  korcam_remove_still_callback(camera, callback);
  return result;
}

}  // namespace kp::capture
