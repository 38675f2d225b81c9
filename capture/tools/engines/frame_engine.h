#pragma once
// What the main dialog needs of a frame engine to keep it in step with stream changes: pause and
// resume, and the busy flag its SDK callback sets while it works on a frame.
#include <cstdint>

namespace kp::capture {

class IFrameEngine {
 public:
  virtual ~IFrameEngine() = default;
  // pause non-zero pauses, 0 resumes; 1 on success.
  virtual int32_t Pause(int32_t pause) = 0;
  // Written by the SDK's delivery thread; safe to read from any thread.
  virtual bool IsBusy() const = 0;
};

// The engines the main dialog pauses and resumes; null slots are skipped. Not owned here.
struct FrameEngineSlots {
  IFrameEngine* saturation = nullptr;
  IFrameEngine* bitmapOverlay = nullptr;
  IFrameEngine* flatField = nullptr;
  IFrameEngine* histogram = nullptr;
  IFrameEngine* focusMeter = nullptr;
};

}  // namespace kp::capture
