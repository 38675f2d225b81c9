/*
 * Applies a channel's black and white levels to its pixels, and finds or moves those levels.
 * MapCapture16 turns a slot's bounds and switches into a 65536-entry table and looks samples up in
 * it to fill the slot's 16-bit plane. Automatic levels and dragging only return values on the
 * 16-bit scale, so the plane changes once the caller stores them and maps the capture again.
 */
#include "acquire/multispectral/model/levels.h"

#include <algorithm>
#include <vector>

#include "acquire/multispectral/model/capture_set.h"

namespace kp {

void BuildLevelTable16(std::uint16_t* t, int L, int U, bool stretch, bool subtractBlack) {
  for (int v = 0; v < 65536; ++v) {
    int out = v;
    if (stretch) {
      // Testing U first makes U <= L a threshold and keeps the divisor above zero, as the last
      // branch needs L <= v < U. With L = 1000 and U = 5000, v = 3000 gives 2000 x 65535 / 4000 =
      // 32767.
      if (v >= U)
        out = 65535;
      else if (v < L)
        out = 0;
      else
        out = static_cast<int>(static_cast<long long>(v - L) * 65535 / (U - L));
    } else if (subtractBlack) {
      out = std::max(v - L, 0);
    }
    t[v] = static_cast<std::uint16_t>(std::clamp(out, 0, 65535));
  }
}

void MapCapture16(CMultispectralCapture& set, int j, const std::uint16_t* src) {
  std::uint16_t* dst = set.GetPlane16(j);
  // The composite has a plane at j = n, so the null test alone would let it through.
  if (!dst || !src || j >= set.GetChannelCount()) return;
  const auto s = static_cast<size_t>(j);
  const std::size_t n = static_cast<size_t>(set.Width()) * static_cast<size_t>(set.Height());
  const int* lower = set.LowerBounds(j);
  const int* upper = set.UpperBounds(j);
  const bool stretch = set.adjust_white[s] != 0, black = set.adjust_black[s] != 0;
  std::vector<std::uint16_t> table(65536);
  if (set.IsWideField(j)) {
    for (int k = 0; k < 3; ++k) {
      BuildLevelTable16(table.data(), lower[k], upper[k], stretch, black);
      for (std::size_t p = 0; p < n; ++p) dst[p * 3 + k] = table[src[p * 3 + k]];
    }
    return;
  }
  const int c = std::clamp(set.input_channel[s], 0, 2);
  BuildLevelTable16(table.data(), lower[c], upper[c], stretch, black);
  const uint32_t colour = set.display_colors[s];
  // Bits 16 to 23 hold blue, matching the blue-first samples. A level of 32767 under a colour byte
  // of 128 gives 16447.
  const double tint[3] = {((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0};
  for (std::size_t p = 0; p < n; ++p) {
    const double v = table[src[p * 3 + c]];
    for (int k = 0; k < 3; ++k) dst[p * 3 + k] = static_cast<std::uint16_t>(v * tint[k]);
  }
}

namespace {

template <class T>
std::pair<int, int> AutoLevels(const T* pixels, std::size_t count, int component, int bins) {
  std::vector<std::uint64_t> h(static_cast<size_t>(bins), 0);
  const int c = std::clamp(component, 0, 2);
  for (std::size_t p = 0; p < count; ++p) ++h[pixels[p * 3 + c]];
  // 16384 pixels leave out 65 at each end; 200 pixels give 0.8, truncated to 0, and keep the full
  // range.
  const auto d = static_cast<std::uint64_t>(static_cast<double>(count) * 0.004);
  int black = 0, white = bins - 1;
  if (d > 0) {
    std::uint64_t run = 0;
    for (int v = 0; v < bins; ++v) {
      run += h[static_cast<size_t>(v)];
      if (run >= d) {
        black = v;
        break;
      }
    }
    run = 0;
    for (int v = bins - 1; v >= 0; --v) {
      run += h[static_cast<size_t>(v)];
      if (run >= d) {
        white = v;
        break;
      }
    }
  }
  return {black, white};
}

}  // namespace

std::pair<int, int> AutoLevels8(const std::uint8_t* pixels, std::size_t count, int component) {
  auto [b, a] = AutoLevels(pixels, count, component, 256);
  return {b * 256, a * 256};
}

std::pair<int, int> AutoLevels16(const std::uint16_t* pixels, std::size_t count, int component) {
  return AutoLevels(pixels, count, component, 65536);
}

void ComputeDensityCurves(const std::uint8_t* pixels, std::size_t count, DensityCurves& curves) {
  std::array<std::array<std::uint64_t, 128>, 3> bins{};
  for (std::size_t p = 0; p < count; ++p)
    for (int k = 0; k < 3; ++k) ++bins[static_cast<size_t>(k)][pixels[p * 3 + static_cast<size_t>(k)] / 2];
  for (size_t k = 0; k < 3; ++k)
    for (size_t b = 0; b < 128; ++b) {
      // 820 of 16384 pixels scale to 64, so y is 64; a tenth of the pixels or more reaches the top
      // at 0.
      const std::uint64_t scaled = count ? bins[k][b] * 1280 / count : 0;
      curves[k][b] = 128 - static_cast<int>(std::min<std::uint64_t>(scaled, 128));
    }
}

int DragBlackLevel(int lower, int upper, int dx) {
  const int v = std::clamp((lower >> 9) + dx, 0, std::max(upper >> 9, 0));
  return v * 512;
}

int DragWhiteLevel(int lower, int upper, int dx) {
  // std::clamp needs low <= high, hence the cap at 127.
  const int lo = std::min(lower >> 9, 127);
  const int v = std::clamp((upper >> 9) + dx, lo, 127);
  return v * 512;
}

}  // namespace kp
