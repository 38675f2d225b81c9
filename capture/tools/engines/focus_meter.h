#pragma once
// The focus meter's measure and its raw stream callback, apart from its window: a sum of squared
// second differences between same-colour neighbours (two samples apart) of every raw frame, scaled
// to the bar's 0..4096 range by the display range.
#include <atomic>
#include <cstdint>
#include <functional>

#include "capture/tools/engines/engine_sdk.h"
#include "capture/tools/engines/frame_engine.h"

namespace kp::capture {

// Sample layouts: 0 the byte; 1 the second byte of each 16-bit sample; 2 the first byte; 3 the byte
// (unknown format).
int32_t FocusBytesPerSample(int32_t layout);
// Mean of r x r over the inner samples, r = 4 P(x,y) - P(x-2,y) - P(x+2,y) - P(x,y-2) - P(x,y+2);
// 0 for frames of 4 rows or columns or fewer (no inner sample).
double FocusMean(const uint8_t* data, int32_t width, int32_t height, int32_t layout);
// The bar value of a mean: 4095 above the range, else trunc(mean x 4096 / range).
int32_t FocusBarValue(double mean, int32_t displayRange);

class CFocusMeter : public IFrameEngine {
 public:
  // width and height: the raw frame size in samples; layout as above. sdk borrowed (null: real).
  CFocusMeter(KORCAM_HANDLE camera, int32_t width, int32_t height, int32_t layout, EngineSdk* sdk = nullptr);
  ~CFocusMeter() override;

  // Registers the raw stream callback (re-reading the frame size first, so the meter follows
  // resolution changes). 1 registered or already registered, 0 refused or no camera.
  int32_t AddCallback();
  // 1 removed or none registered, 0 the SDK refused (the id is kept).
  int32_t RemoveCallback();
  // Pause non-zero removes the callback, 0 adds it.
  int32_t Pause(int32_t pause) override { return pause ? RemoveCallback() : AddCallback(); }
  bool IsBusy() const override { return m_busy.load() != 0; }

  // The frame callback's work: 0 for a frame of another size (ignored), else 1 after posting.
  int32_t OnFrame(const uint8_t* data, uint32_t bytes);

  void SetLayout(int32_t layout) { m_layout = layout; }
  int32_t Layout() const { return m_layout.load(); }
  void SetDisplayRange(int32_t range) { m_range = range; }
  int32_t DisplayRange() const { return m_range.load(); }
  int32_t CallbackId() const { return m_callbackId; }
  int32_t Width() const { return m_width.load(); }
  int32_t Height() const { return m_height.load(); }
  // Called on the delivery thread with each value; posts it to the window. Set before AddCallback.
  std::function<void(int32_t value)> post;

 private:
  static int32_t Trampoline(void* context, uint8_t* frame, uint32_t bytes);
  EngineSdk* m_sdk;
  KORCAM_HANDLE m_camera;
  int32_t m_callbackId = -1;
  std::atomic<int32_t> m_width, m_height, m_layout;
  std::atomic<int32_t> m_range{1600};
  std::atomic<int> m_busy{0};
};

}  // namespace kp::capture
