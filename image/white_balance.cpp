/*
 * Rescales the three colour planes in place, each through its own 256-entry table, with gains
 * taken from one reference pixel before any plane changes.
 */
#include "image/white_balance.h"

#include <algorithm>
#include <cstdint>

namespace kp {

namespace {

// Byte v -> clamp(trunc(v * gain), 0, 255) for all 256 values.
void GainTable(double gain, std::uint8_t* table) {
  for (int v = 0; v < 256; ++v) {
    const double scaled = v * gain;
    // The range is tested before the cast, as converting an out-of-range double to a byte is
    // undefined; NaN fails both tests and gives 0.
    table[v] = scaled >= 255.0 ? 255 : scaled > 0.0 ? static_cast<std::uint8_t>(scaled) : 0;
  }
}

}  // namespace

void WhiteBalanceAt(CPlanarImage& target, int x, int y, double percent, double* gainRed, double* gainGreen,
                    double* gainBlue) {
  if (!target.IsColor() || target.GetData() == nullptr || x < 0 || y < 0 || x >= target.GetWidth() ||
      y >= target.GetHeight())
    return;
  const std::size_t at = static_cast<std::size_t>(y) * target.GetWidth() + x;
  const int r = target.GetPlane(0)[at];
  const int g = target.GetPlane(1)[at];
  const int b = target.GetPlane(2)[at];
  if (r == 0 || g == 0 || b == 0) return;

  const double t = std::max({r, g, b}) * percent * 0.01;
  double gains[3] = {t / r, t / g, t / b};
  // Pixel (200, 100, 50) at 100 percent has gains 1, 2, 4; incoming gains 3, 2, 2 then raise red
  // to 1.5.
  if (gainRed != nullptr && gainGreen != nullptr && gainBlue != nullptr && *gainGreen != 0.0) {
    gains[0] *= *gainRed / *gainGreen;
    gains[2] *= *gainBlue / *gainGreen;
  }

  const std::size_t n = target.GetPlaneSize();
  std::uint8_t table[256];
  for (int c = 0; c < 3; ++c) {
    GainTable(gains[c], table);
    std::uint8_t* plane = target.GetPlane(c);
    for (std::size_t i = 0; i < n; ++i) plane[i] = table[plane[i]];
  }

  // Variables passed again to a later call bring these gains in as its ratios.
  if (gainRed != nullptr) *gainRed = gains[0];
  if (gainGreen != nullptr) *gainGreen = gains[1];
  if (gainBlue != nullptr) *gainBlue = gains[2];
}

}  // namespace kp
