/*
 * Turns each preview frame into its own histogram picture: sampled pixel values are counted,
 * scaled to a size-independent height, smoothed against the previous frame and painted over the
 * last buffer rows. The base engine delivers frames to Process, which hands them with the current
 * format to the band's pixel routine. The smoothed heights persist from one frame to the next, so
 * the drawing depends on earlier frames as well.
 */
#include "capture/tools/engines/histogram_overlay.h"

#include <algorithm>
#include <cstdlib>

namespace kp::capture {

void HistogramBand::Apply(uint8_t* frame, uint32_t bytes, int32_t width, int32_t height, int32_t bpp) {
  if (!frame || width <= 0 || height <= 0) return;
  if (bpp != 1 && bpp != 3 && bpp != 4) return;
  const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (static_cast<uint64_t>(bytes) < n * static_cast<uint64_t>(bpp)) return;
  const size_t stride = static_cast<size_t>(width) * bpp;

  int32_t count[256] = {};
  for (int32_t y = 0; y < height; y += 4) {
    const uint8_t* row = frame + stride * y;
    for (int32_t x = 0; x < width; x += 4) {
      const uint8_t* p = row + static_cast<size_t>(x) * bpp;
      // Green counts twice; the largest sum, 4 x 255 = 1020, shifts down to 255, so the index
      // stays inside the table.
      const int v = bpp == 1 ? p[0] : (p[0] + 2 * p[1] + p[2]) >> 2;
      ++count[v];
    }
  }

  // One pixel in 16 is sampled, so dividing by n / 76800 brings the total to about 4800 for any
  // size: 1280 x 960 gives 76800 samples and scale 16.
  const float scale = static_cast<float>(static_cast<uint32_t>(n)) / 76800.0f;
  for (int i = 0; i < 256; ++i) {
    const int32_t f = static_cast<int32_t>(static_cast<float>(count[i]) / scale);
    int32_t& s = smoothed[i];
    const int32_t d = std::abs(f - s);
    if (d > 12) s = (s + 3 * f) / 4;
    // d still holds the distance from the old height, so low counts are pulled down twice: s = 40,
    // f = 8 goes to 16, then to 10.
    if (f < 12 && d > 3) s = (3 * f + s) / 4;
    if (f == 0) s = 0;
  }

  // The band: the last min(100, height) buffer rows, the first min(256, width) pixels of each.
  const int32_t cols = std::min(256, width);
  const int32_t rows = std::min(100, height);
  // Background 0 gives divisor 3 (darkest), 128 gives 2 and 255 gives 1 (unchanged); values within
  // 0 to 255 keep it from reaching zero.
  const int divB = 3 - (2 * backgroundB) / 255;
  const int divG = 3 - (2 * backgroundG) / 255;
  const int divR = 3 - (2 * backgroundR) / 255;
  for (int32_t k = 0; k < rows; ++k) {
    const int32_t y = height - 1 - k;  // buffer row; k = 0 is the band's lower edge
    uint8_t* row = frame + stride * y;
    if (bpp == 1) {
      const int32_t level = 100 - k;
      for (int32_t i = 0; i < cols; ++i) row[i] = static_cast<uint8_t>(level < smoothed[i] ? monoBar : monoBackground);
    } else {
      const int32_t level = 99 - k;
      for (int32_t i = 0; i < cols; ++i) {
        uint8_t* p = row + static_cast<size_t>(i) * bpp;
        if (level < smoothed[i]) {
          p[0] = static_cast<uint8_t>((p[0] + barB) / 2);
          p[1] = static_cast<uint8_t>((p[1] + barG) / 2);
          p[2] = static_cast<uint8_t>((p[2] + barR) / 2);
        } else {
          p[0] = static_cast<uint8_t>(p[0] / divB);
          p[1] = static_cast<uint8_t>(p[1] / divG);
          p[2] = static_cast<uint8_t>(p[2] / divR);
        }
      }
    }
  }
}

CHistogramOverlay::CHistogramOverlay(KORCAM_HANDLE camera, EngineSdk* sdk, EngineEnv env)
    : CProcessedFrameEngine(camera, sdk, std::move(env)) {}

CHistogramOverlay::~CHistogramOverlay() {
  // Stopping belongs here, while Process and the band still exist; the base destructor stops
  // nothing.
  if (m_callbackId != -1) Stop();
}

void CHistogramOverlay::SetColours(int32_t bgR, int32_t bgG, int32_t bgB, int32_t barR, int32_t barG, int32_t barB) {
  m_band.backgroundR = bgR;
  m_band.backgroundG = bgG;
  m_band.backgroundB = bgB;
  m_band.barR = barR;
  m_band.barG = barG;
  m_band.barB = barB;
}

void CHistogramOverlay::SetMonoColours(int32_t background, int32_t bar) {
  m_band.monoBackground = background;
  m_band.monoBar = bar;
}

void CHistogramOverlay::Process(uint8_t* frame, uint32_t bytes) {
  m_band.Apply(frame, bytes, FrameWidth(), FrameHeight(), m_bytesPerPixel);
}

}  // namespace kp::capture
