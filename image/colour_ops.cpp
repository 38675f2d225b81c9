// Colour and tone operations. The point operations on colour images run as one
// fused HSV pass (MapRgbThroughHsv) with tables for the planes they change,
// which gives what the HSV working image would give without its buffer.
#include "image/target_clones.h"
#include "image/colour_ops.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <opencv2/core.hpp>

#include "image/hsv.h"
#include "image/parallel.h"

namespace kp {

namespace {

// Equalisation table from a 256-level histogram. False (table untouched) when
// no level or only one level is present: there is nothing to spread.
bool MakeEqualizeTable(const std::uint64_t* hist, std::uint8_t* table) {
  std::uint64_t c[256];
  std::uint64_t sum = 0;
  for (int v = 0; v < 256; ++v) c[v] = sum += hist[v];
  int lo = 0;
  while (lo < 256 && c[lo] == 0) ++lo;
  if (lo == 256) return false;
  const std::uint64_t base = c[lo];
  for (int v = lo; v < 256; ++v) c[v] -= base;
  if (c[255] == 0) return false;
  MakeIdentityLut(table);
  // 64-bit: (255 - lo) * c[v] overflows 32 bits from about 8.4 million pixels.
  for (int v = lo; v < 256; ++v)
    table[v] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(255 - lo) * c[v] / c[255] + lo);
  return true;
}

// 256-level histogram of level(i) for i < n, counted in parallel chunks.
template <typename Level>
void Histogram(std::size_t n, std::uint64_t* hist, Level level) {
  std::fill(hist, hist + 256, 0);
  std::mutex merge;
  ParallelForEven(n, kPixelsPerPiece, [&](std::size_t begin, std::size_t end) {
    std::uint64_t local[256] = {};
    for (std::size_t i = begin; i < end; ++i) ++local[level(i)];
    const std::lock_guard<std::mutex> lock(merge);
    for (int v = 0; v < 256; ++v) hist[v] += local[v];
  });
}

void PlaneHistogram(const std::uint8_t* p, std::size_t n, std::uint64_t* hist) {
  Histogram(n, hist, [p](std::size_t i) { return p[i]; });
}

// Histogram of the HSV value max(R, G, B) of planar RGB.
void ValueHistogram(const std::uint8_t* rgb, std::size_t n, std::uint64_t* hist) {
  const std::uint8_t* r = rgb;
  const std::uint8_t* g = rgb + n;
  const std::uint8_t* b = rgb + 2 * n;
  Histogram(n, hist, [=](std::size_t i) { return std::max(r[i], std::max(g[i], b[i])); });
}

void MapPlane(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, const std::uint8_t* table) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = table[src[i]];
}

// Grey plane through table, or the colour image's HSV value through table.
void MapValue(const CPlanarImage& src, CPlanarImage& dst, const std::uint8_t* table) {
  const std::size_t n = src.GetPlaneSize();
  if (src.IsColor())
    MapRgbThroughHsv(src.GetData(), dst.GetData(), n, table, nullptr, nullptr);
  else
    MapPlane(src.GetPlane(0), dst.GetPlane(0), n, table);
}

void OffsetTable(int offset, std::uint8_t* table) {
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<std::uint8_t>(std::clamp<long long>(static_cast<long long>(i) + offset, 0, 255));
}

// The grey value of mode 0 (maximum), 1 (mean) or 2 (luminance) of n pixels,
// written to all three planes. The divisions vectorise: for x <= 765,
// x * 43691 >> 17 = x / 3 (the rounded-up reciprocal's excess adds less than
// 1 / 3). For the luminance x <= 255 000 000 < 2^28 stays in 32 bits: a
// float estimate of x / 1 000 000 is off by at most one either way, which
// the remainder corrects.
// The luminance weights in millionths sum to exactly one million, so a grey
// pixel keeps its value; in doubles some greys (19, 31, ...) would lose a
// level to rounding.
KP_CLONES("arch=x86-64-v4", "avx2", "default") void GreyRun(
    int mode, const std::uint8_t* __restrict r, const std::uint8_t* __restrict g, const std::uint8_t* __restrict b,
    std::size_t n, std::uint8_t* __restrict d0, std::uint8_t* __restrict d1, std::uint8_t* __restrict d2) {
  // Written to the three planes as computed: reading the first plane back
  // for copies would cost another pass over memory.
  const auto put = [=](std::size_t i, std::uint8_t v) { d0[i] = v, d1[i] = v, d2[i] = v; };
  if (mode == 0) {
    for (std::size_t i = 0; i < n; ++i) put(i, std::max(r[i], std::max(g[i], b[i])));
  } else if (mode == 1) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t sum = std::uint32_t{r[i]} + g[i] + b[i];
      put(i, static_cast<std::uint8_t>(sum * 43691u >> 17));
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t weighted =
          212671 * std::int32_t{r[i]} + 715160 * std::int32_t{g[i]} + 72169 * std::int32_t{b[i]};
      std::int32_t q = static_cast<std::int32_t>(static_cast<float>(weighted) * 1e-6f);
      const std::int32_t rest = weighted - q * 1000000;
      q += (rest >= 1000000 ? 1 : 0) - (rest < 0 ? 1 : 0);
      put(i, static_cast<std::uint8_t>(q));
    }
  }
}

KP_CLONES("arch=x86-64-v4", "avx2", "default") void Invert(const std::uint8_t* s, std::uint8_t* d,
                                                                                std::size_t n) {
  // Four blocks loaded before any is stored: measured a little faster than
  // the plain loop, which stores each block right before the next load.
  using Block = std::uint8_t __attribute__((vector_size(32), aligned(1)));
  std::size_t i = 0;
  for (; i + 128 <= n; i += 128) {
    Block a, b, c, e;
    std::memcpy(&a, s + i, 32);
    std::memcpy(&b, s + i + 32, 32);
    std::memcpy(&c, s + i + 64, 32);
    std::memcpy(&e, s + i + 96, 32);
    a = ~a;
    b = ~b;
    c = ~c;
    e = ~e;
    std::memcpy(d + i, &a, 32);
    std::memcpy(d + i + 32, &b, 32);
    std::memcpy(d + i + 64, &c, 32);
    std::memcpy(d + i + 96, &e, 32);
  }
  for (; i < n; ++i) d[i] = static_cast<std::uint8_t>(255 - s[i]);
}

}  // namespace

// ---------------------------------------------------------------- byte plane operations

void CBytePlane::Equalize() {
  std::uint64_t hist[256];
  PlaneHistogram(GetBytes(), static_cast<std::size_t>(GetWidth()) * GetHeight(), hist);
  std::uint8_t table[256];
  if (MakeEqualizeTable(hist, table)) ApplyTable(table);
}

void CBytePlane::MaxContrast() {
  CFloatPlane f = ToFloat();
  f.NormalizeRange();
  FromFloat(f);
}

// ---------------------------------------------------------------- planar image operations

bool SameImageFormat(const CPlanarImage& src, const CPlanarImage& dst) {
  return src.GetData() && dst.GetData() && src.GetWidth() == dst.GetWidth() && src.GetHeight() == dst.GetHeight() &&
         src.GetChannels() == dst.GetChannels() && (src.GetChannels() == 1 || src.GetChannels() == 3);
}

void ApplyToValuePlane(const CPlanarImage& src, CPlanarImage& dst, const std::function<void(CBytePlane&)>& op) {
  if (!SameImageFormat(src, dst)) return;
  const int w = src.GetWidth(), h = src.GetHeight();
  if (src.IsColor()) {
    // Only the value plane is kept; hue and saturation are taken from src
    // again on the way back, as the HSV copy would hold them.
    CBytePlane v(w, h);
    ValuePlane(src.GetData(), src.GetPlaneSize(), v.GetBytes());
    op(v);
    ReplaceValue(src.GetData(), v.GetBytes(), dst.GetData(), src.GetPlaneSize());
  } else {
    CBytePlane p(w, h, src.GetPlane(0));
    op(p);
    p.CopyTo(dst.GetPlane(0));
  }
}

void AdjustHsi(const CPlanarImage& src, CPlanarImage& dst, int intensity, int saturation, int hue) {
  if (!SameImageFormat(src, dst)) return;
  std::uint8_t vt[256], st[256], ht[256];
  OffsetTable(intensity, vt);
  if (!src.IsColor()) {
    if (intensity != 0) MapPlane(src.GetPlane(0), dst.GetPlane(0), src.GetPlaneSize(), vt);
    return;
  }
  OffsetTable(saturation, st);
  const int shift = ((hue % 256) + 256) % 256;  // hue wraps
  for (int i = 0; i < 256; ++i) ht[i] = static_cast<std::uint8_t>((i + shift) & 255);
  MapRgbThroughHsv(src.GetData(), dst.GetData(), src.GetPlaneSize(), intensity != 0 ? vt : nullptr,
                   saturation != 0 ? st : nullptr, hue != 0 ? ht : nullptr);
}

void ApplyGammaLut(const CPlanarImage& src, CPlanarImage& dst, const std::uint8_t* table) {
  if (!table || !SameImageFormat(src, dst)) return;
  MapValue(src, dst, table);
}

void MaxContrast(const CPlanarImage& src, CPlanarImage& dst) {
  ApplyToValuePlane(src, dst, [](CBytePlane& p) { p.MaxContrast(); });
}

void Equalize(const CPlanarImage& src, CPlanarImage& dst) {
  if (!SameImageFormat(src, dst)) return;
  const std::size_t n = src.GetPlaneSize();
  std::uint64_t hist[256];
  if (src.IsColor())
    ValueHistogram(src.GetData(), n, hist);
  else
    PlaneHistogram(src.GetPlane(0), n, hist);
  std::uint8_t table[256];
  if (MakeEqualizeTable(hist, table)) MapValue(src, dst, table);
}

void Negative(const CPlanarImage& src, CPlanarImage& dst) {
  if (!SameImageFormat(src, dst)) return;
  const std::size_t n = src.GetPlaneSize() * src.GetChannels();
  const std::uint8_t* s = src.GetData();
  std::uint8_t* d = dst.GetData();
  ParallelForEven(n, kPixelsPerPiece,
                  [=](std::size_t begin, std::size_t end) { Invert(s + begin, d + begin, end - begin); });
}

void Monochrome(const CPlanarImage& src, CPlanarImage& dst, int mode) {
  if (!SameImageFormat(src, dst) || !src.IsColor() || mode < 0 || mode > 2) return;
  const std::size_t n = src.GetPlaneSize();
  const std::uint8_t* r = src.GetPlane(0);
  const std::uint8_t* g = src.GetPlane(1);
  const std::uint8_t* b = src.GetPlane(2);
  std::uint8_t* d0 = dst.GetPlane(0);
  std::uint8_t* d1 = dst.GetPlane(1);
  std::uint8_t* d2 = dst.GetPlane(2);
  ParallelForEven(n, kPixelsPerPiece, [=](std::size_t begin, std::size_t end) {
    GreyRun(mode, r + begin, g + begin, b + begin, end - begin, d0 + begin, d1 + begin, d2 + begin);
  });
}

void Sketch(const CPlanarImage& src, CPlanarImage& dst, int aperture, double exponent) {
  if (!SameImageFormat(src, dst) || aperture < 1 || aperture > 7 || !(exponent >= 0.1 && exponent <= 10.0)) return;
  const int k = 2 * ((aperture - 1) / 2) + 1;
  for (int c = 0; c < src.GetChannels(); ++c) {
    const CFloatPlane p = src.ToFloatPlane(c);
    CFloatPlane m = p.SobelX(k);
    const CFloatPlane gy = p.SobelY(k);
    float* md = m.GetData();
    const float* yd = gy.GetData();
    const std::size_t n = src.GetPlaneSize();
    for (std::size_t i = 0; i < n; ++i) md[i] = std::sqrt(md[i] * md[i] + yd[i] * yd[i]);
    m.NormalizeRange();
    m.Pow(static_cast<float>(exponent));
    m.SubFromScalar(1.0f);
    dst.FromFloatPlane(c, m);
  }
}

}  // namespace kp
