/*
 * Shapes the channels of interleaved blue, green, red pixels through 256-entry tables, and stores
 * the two-point curve that one kind of table is built from. Table builders compute in doubles and
 * truncate to bytes; ApplyToChannel then runs a table over one channel, and the stretch and
 * inversion reuse it. Rendering and counting only read the composed pixels.
 */
#include "image/compose/colour_composition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/system/atomic_file.h"

namespace kp {

namespace {

// Clamping comes first because converting an out-of-range double to a byte is undefined; the
// fraction is dropped, so 31.875 gives 31.
std::uint8_t Trunc255(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

bool ToneCurve::Usable() const {
  const float v[] = {x1, y1, x2, y2};
  for (float f : v) {
    if (!(f >= 0.0f && f <= 1.0f)) return false;  // also NaN
  }
  // Strict, so the middle segment of CurveTable never divides by zero.
  return x1 < x2;
}

ToneTable LogTable() {
  ToneTable t{};
  for (int i = 0; i < 256; ++i) t[i] = Trunc255(255.0 * std::log(i + 1.0) / std::log(256.0));
  return t;
}

ToneTable ExpTable() {
  ToneTable t{};
  const double e = std::exp(1.0);
  for (int i = 0; i < 256; ++i) t[i] = Trunc255(255.0 * (std::exp(i / 255.0) - 1.0) / (e - 1.0));
  return t;
}

ToneTable CurveTable(const ToneCurve& curve) {
  ToneCurve c = curve.Usable() ? curve : ToneCurve{};
  const double x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
  ToneTable t{};
  // Set directly so that the loop can stop at 254: with x2 = 1, k2 is 255 and the last branch,
  // which would divide by 1 - x2 = 0, is not reached. Likewise x1 = 0 gives k1 = 0 and skips the
  // first branch.
  t[255] = 255;
  const int k1 = static_cast<int>(x1 * 255.0), k2 = static_cast<int>(x2 * 255.0);
  for (int i = 0; i < 255; ++i) {
    double v;
    if (i < k1) {
      v = i * y1 / (x1 * 255.0) * 255.0;
    } else if (i < k2) {
      // For points (0.25, 0.5) and (0.75, 0.75), k1 is 63 and k2 is 191; i = 127 gives 127.5 + 32
      // = 159.5, stored as 159.
      v = (y1 + (y2 - y1) * (i - k1) / ((x2 - x1) * 255.0)) * 255.0;
    } else {
      v = (y2 + (1.0 - y2) * (i - k2) / ((1.0 - x2) * 255.0)) * 255.0;
    }
    t[i] = Trunc255(v);
  }
  return t;
}

void ApplyToChannel(std::vector<std::uint8_t>& pixels, int channel, const ToneTable& table) {
  if (channel < 0 || channel > 2) return;
  for (std::size_t i = static_cast<std::size_t>(2 - channel); i < pixels.size(); i += 3) pixels[i] = table[pixels[i]];
}

void SpanChannel(std::vector<std::uint8_t>& pixels, int channel) {
  if (channel < 0 || channel > 2 || pixels.size() < 3) return;
  int lo = 255, hi = 0;
  for (std::size_t i = static_cast<std::size_t>(2 - channel); i < pixels.size(); i += 3) {
    lo = std::min<int>(lo, pixels[i]);
    hi = std::max<int>(hi, pixels[i]);
  }
  // Equal bounds would make the divisor below zero.
  if (lo >= hi) return;
  ToneTable t{};
  // With lo = 50 and hi = 200, v = 125 gives 75 / 150 x 255 = 127.5, stored as 127.
  for (int v = 0; v < 256; ++v) t[v] = Trunc255(static_cast<double>(v - lo) / (hi - lo) * 255.0);
  ApplyToChannel(pixels, channel, t);
}

void InvertChannel(std::vector<std::uint8_t>& pixels, int channel) {
  ToneTable t{};
  for (int v = 0; v < 256; ++v) t[v] = static_cast<std::uint8_t>(255 - v);
  ApplyToChannel(pixels, channel, t);
}

// A non-null plane must hold at least one byte for each pixel; its length is not checked here.
void FillChannel(std::vector<std::uint8_t>& pixels, int channel, const std::uint8_t* plane, std::uint8_t value) {
  if (channel < 0 || channel > 2) return;
  const std::size_t n = pixels.size() / 3;
  for (std::size_t i = 0; i < n; ++i) pixels[i * 3 + (2 - channel)] = plane ? plane[i] : value;
}

// display must not be the same vector as composed: mode 2 zeroes the pixel before it reads s[b].
void RenderComposition(const std::vector<std::uint8_t>& composed, int mode, int channel,
                       std::vector<std::uint8_t>& display) {
  display.resize(composed.size());
  const std::size_t n = composed.size() / 3;
  // An out-of-range channel is clamped here, whereas the channel editing functions ignore it.
  const int b = 2 - std::clamp(channel, 0, 2);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* s = &composed[i * 3];
    std::uint8_t* d = &display[i * 3];
    if (mode == 1) {
      d[0] = d[1] = d[2] = s[b];
    } else if (mode == 2) {
      d[0] = d[1] = d[2] = 0;
      d[b] = s[b];
    } else {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

std::array<std::array<std::uint32_t, 256>, 3> CountComposition(const std::vector<std::uint8_t>& composed, int width,
                                                               int height) {
  std::array<std::array<std::uint32_t, 256>, 3> counts{};
  if (width <= 0 || height <= 0) return counts;
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  // A buffer too short for the stated size yields all-zero counts instead of a read past its end.
  if (composed.size() < row * static_cast<std::size_t>(height)) return counts;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* p = composed.data() + row * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x, p += 3) {
      ++counts[0][p[2]];
      ++counts[1][p[1]];
      ++counts[2][p[0]];
    }
  }
  return counts;
}

bool ReadCurveFile(const std::string& path, ToneCurve& curve) {
  // Reset first, so each failing return leaves the identity curve.
  curve = ToneCurve{};
  std::ifstream in(path, std::ios::binary);
  float v[4];
  if (!in || !in.read(reinterpret_cast<char*>(v), sizeof v)) return false;
  const ToneCurve read{v[0], v[1], v[2], v[3]};
  if (!read.Usable()) return false;
  curve = read;
  return true;
}

bool WriteCurveFile(const std::string& path, const ToneCurve& curve) {
  const float v[4] = {curve.x1, curve.y1, curve.x2, curve.y2};
  // The explicit length matters: the bytes of 0.0f are zeros, which would end a C string early.
  return kp::sys::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(v), sizeof v));
}

}  // namespace kp
