#pragma once
// The live histogram drawn into the preview frames: a 256 x 100 band at the top-left of the shown
// picture (the last 100 buffer rows, frames being bottom row first), bars growing upwards, smoothed
// so that small changes do not flicker.
#include <cstdint>

#include "capture/tools/engines/processed_engine.h"

namespace kp::capture {

// The histogram's state and pixel work, apart from the SDK.
struct HistogramBand {
  int32_t smoothed[256] = {};
  int32_t backgroundR = 0, backgroundG = 0, backgroundB = 0;  // colour background divisor values
  int32_t barR = 255, barG = 255, barB = 255;
  int32_t monoBackground = 0, monoBar = 255;

  // Counts every 4th pixel of every 4th row, smooths into `smoothed` and draws the band into the
  // frame: width x height pixels of bpp (1, 3 or 4) bytes, blue green red. The band is clipped to
  // the frame; a frame shorter than width x height x bpp bytes, an empty frame or another bpp is
  // left alone.
  void Apply(uint8_t* frame, uint32_t bytes, int32_t width, int32_t height, int32_t bpp);
};

class CHistogramOverlay : public CProcessedFrameEngine {
 public:
  explicit CHistogramOverlay(KORCAM_HANDLE camera, EngineSdk* sdk = nullptr, EngineEnv env = DefaultEngineEnv());
  // Stops the engine when a callback is registered.
  ~CHistogramOverlay() override;
  void SetColours(int32_t bgR, int32_t bgG, int32_t bgB, int32_t barR, int32_t barG, int32_t barB);
  void SetMonoColours(int32_t background, int32_t bar);
  const HistogramBand& Band() const { return m_band; }

 protected:
  void Process(uint8_t* frame, uint32_t bytes) override;

 private:
  HistogramBand m_band;
};

}  // namespace kp::capture
