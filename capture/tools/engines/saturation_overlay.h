#pragma once
// The saturation overlay: counts the preview pixels whose bytes all lie in a band (by default 239 to
// 255) and, when asked, repaints them along a colour ramp; the count goes out through
// EventPixelCount on the delivery thread after each frame.
#include <cstdint>
#include <functional>

#include "capture/tools/engines/processed_engine.h"

namespace kp::capture {

// Values per pixel byte; the default ramp paints red on the blue-first frames.
struct SaturationSettings {
  int32_t rampStart[3] = {50, 50, 255};
  int32_t rampEnd[3] = {0, 0, 255};
  int32_t bandLow[3] = {239, 239, 239};
  int32_t bandHigh[3] = {255, 255, 255};
  int32_t monoRamp[2] = {0, 0};
  int32_t monoBand[2] = {239, 255};
};

// Counts (and with recolour repaints) the band's pixels of a frame of pixelCount pixels of bpp
// bytes; pixels beyond `bytes` are not touched. A band whose limits are equal gives its pixels the
// ramp's end value (the value at the high limit). Other bpp: nothing counts. Returns the count.
int32_t SaturationApply(const SaturationSettings& s, bool recolour, uint8_t* frame, uint32_t bytes, int64_t pixelCount,
                        int32_t bpp);

class CSaturationOverlay : public CProcessedFrameEngine {
 public:
  explicit CSaturationOverlay(KORCAM_HANDLE camera, EngineSdk* sdk = nullptr, EngineEnv env = DefaultEngineEnv());
  ~CSaturationOverlay() override;

  int32_t SetColourRamp(int32_t s0, int32_t s1, int32_t s2, int32_t e0, int32_t e1, int32_t e2);
  int32_t GetColourRamp(int32_t* s0, int32_t* s1, int32_t* s2, int32_t* e0, int32_t* e1, int32_t* e2) const;
  int32_t SetColourBand(int32_t l0, int32_t l1, int32_t l2, int32_t h0, int32_t h1, int32_t h2);
  int32_t GetColourBand(int32_t* l0, int32_t* l1, int32_t* l2, int32_t* h0, int32_t* h1, int32_t* h2) const;
  int32_t SetMonoRamp(int32_t start, int32_t end);
  int32_t GetMonoRamp(int32_t* start, int32_t* end) const;
  int32_t SetMonoBand(int32_t low, int32_t high);
  int32_t GetMonoBand(int32_t* low, int32_t* high) const;
  const SaturationSettings& Settings() const { return m_settings; }

  // Read and written by the dialogs; read by the delivery thread.
  std::atomic<int> recolour{1};
  std::atomic<int> reportCount{1};
  // Raised on the delivery thread after each frame while reportCount is on. Set before Start.
  std::function<void(int32_t count)> EventPixelCount;

 protected:
  void Process(uint8_t* frame, uint32_t bytes) override;
  void AfterFrame() override;

 private:
  SaturationSettings m_settings;  // changed by the user-interface thread between frames
  int32_t m_count = 0;            // delivery thread only
};

}  // namespace kp::capture
