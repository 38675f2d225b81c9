/*
 * Stateless arithmetic: each result depends on the arguments alone. Conversions to integers
 * truncate toward zero, so a slider position turned back into a value can differ slightly from the
 * start value.
 */
#include "capture/model/white_balance.h"

#include <algorithm>
#include <cmath>

namespace kp::capture {

TargetRatios ComputeTargetRatios(int32_t red, int32_t green, int32_t blue) {
  if (green == 0) return {255.0f, 255.0f};
  return {static_cast<float>(red) / static_cast<float>(green), static_cast<float>(blue) / static_cast<float>(green)};
}

SpotWindow ComputeSpotWindow(int32_t clientX, int32_t clientY, int32_t scrollX, int32_t scrollY, float zoom,
                             bool halvedHeight, int32_t frameWidth, int32_t frameHeight) {
  const float z = zoom > 0 ? zoom : 1.0f;
  int32_t px = static_cast<int32_t>((clientX + scrollX) / z);
  int32_t py = static_cast<int32_t>((clientY + scrollY) / z);
  if (halvedHeight) py /= 2;
  // Even coordinates keep the window's corner on a green 1 position of the mosaic: point 203
  // becomes 202 and left becomes 194.
  px -= px & 1;
  py -= py & 1;
  SpotWindow w;
  w.left = std::max(px - 8, 0);
  w.top = std::max(py - 8, 0);
  w.width = frameWidth - w.left < 16 ? frameWidth - w.left : 16;
  w.height = frameHeight - w.top < 16 ? frameHeight - w.top : 16;
  return w;
}

MosaicMeans ComputeMosaicMeans(const uint8_t* frame, int32_t width, int32_t height) {
  // 64-bit sums, since 255 per sample would overflow 32 bits after about 16.8 million samples.
  uint64_t sums[2][2] = {{0, 0}, {0, 0}};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) sums[y & 1][x & 1] += frame[static_cast<int64_t>(y) * width + x];
  const float q = static_cast<float>((static_cast<int64_t>(width) * height) / 4);
  MosaicMeans m;
  // Fewer than 4 pixels give q = 0; the zero means are returned before the divisions.
  if (q <= 0) return m;
  m.green1 = sums[0][0] / q;
  m.red = sums[0][1] / q;
  m.blue = sums[1][0] / q;
  m.green2 = sums[1][1] / q;
  return m;
}

float FrameMeansGain(float overallMean, float currentGain, float channelMean, float min, float max) {
  const float g = overallMean * currentGain / channelMean;
  // Tested before the clamp, which would let a NaN through.
  if (std::isnan(g)) return currentGain;
  if (min <= max) return std::clamp(g, min, max);
  return std::isfinite(g) ? g : currentGain;
}

int32_t ContrastToPosition(float c, bool roundHalf) {
  const float half = roundHalf ? 0.5f : 0.0f;
  // 1.5 gives 12, or 13 with roundHalf; from 5 upward the position stays at 100.
  if (c > 1) return static_cast<int32_t>(std::min((c - 1) * 25 + half, 100.0f));
  return static_cast<int32_t>(std::max((c - 1) * 100 + half, -100.0f));
}

float ContrastFromPosition(int32_t p) { return p < 0 ? p / 100.0f + 1.0f : p / 25.0f + 1.0f; }
int32_t GammaToPosition(float g) { return static_cast<int32_t>(g * 25); }
float GammaFromPosition(int32_t p) { return p / 25.0f; }

}  // namespace kp::capture
