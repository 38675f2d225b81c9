#pragma once
// The long exposure of still capture: triggered fast frames, one after another, counted down in a
// wait dialog, each frame announced by the SDK's still callback. No Qt: the dialog is reached through
// ILongExposureUi, and Cancel through CancelSignal.
//
// Threads: CaptureLongExposure blocks its caller (a worker thread while the user-interface thread
// shows the dialog); the still callback runs on the SDK's delivery thread and only counts a frame;
// Cancel may be signalled from any thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

// A manual-reset event: once set it stays set.
class CancelSignal {
 public:
  void Set();
  bool IsSet() const;

 private:
  mutable std::mutex m_mutex;
  bool m_set = false;  // guarded by m_mutex
};

class ILongExposureUi {
 public:
  virtual ~ILongExposureUi() = default;
  // The countdown text; may be called on the capturing thread.
  virtual void SetText(const std::string& text) = 0;
};

struct LongExposureResult {
  bool ok = false;
  int32_t error = 0;  // KORCAM_ERR_*: the failed call's error, KORCAM_ERR_CANCELLED, KORCAM_ERR_TIMEOUT
};

struct LongExposureLimits {
  // A frame that has not arrived this long after it was due ends the capture with a time-out, so a
  // camera that stops answering cannot hold the console for ever.
  uint32_t frameGraceMs = 5000;
  uint32_t pollMs = 1000;  // countdown refresh
};

// Takes count frames of the snapshot's format into buffer, one after another (frame bytes from the
// snapshot's format). The snapshot's fast-frame flag is set here.
LongExposureResult CaptureLongExposure(KORCAM_HANDLE camera, KORCAM_SNAPSHOT snapshot, uint32_t count, uint8_t* buffer,
                                       ILongExposureUi* ui, CancelSignal* cancel,
                                       const LongExposureLimits& limits = {});

// The countdown text: "%d frame captured, %.1f seconds before\nthe next frame is captured".
std::string LongExposureText(uint32_t frames, uint32_t remainingMs);

}  // namespace kp::capture
