// Enhancement and correction filters: the float-plane algorithms, their byte
// plane wrappers and the planar-image operations.
#include "image/target_clones.h"
#include "image/filters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "image/colour_ops.h"
#include "image/hsv.h"
#include "image/parallel.h"
#include "image/scratch.h"

namespace kp {

namespace {

constexpr float kTiny = 0.00002f;

std::size_t Count(const CFloatPlane& p) { return static_cast<std::size_t>(p.GetWidth()) * p.GetHeight(); }

bool IsEmpty(const CFloatPlane& p) { return p.GetWidth() == 0 || p.GetHeight() == 0; }

constexpr std::size_t kRun = 4096;  // floats per block of the fused passes

// Smallest and largest of the n values that fill(begin, end, out) writes in
// blocks, in parallel pieces.
template <typename Fill>
void MinMaxOf(std::size_t n, Fill fill, float& min, float& max) {
  std::mutex merge;
  float first;
  fill(0, 1, &first);
  min = max = first;
  ParallelForEven(n, kPixelsPerPiece, [&](std::size_t begin, std::size_t end) {
    float block[kRun];
    float mn = first, mx = first;
    for (std::size_t i = begin; i < end; i += kRun) {
      const std::size_t m = std::min(kRun, end - i);
      fill(i, i + m, block);
      MinMaxRun(block, m, mn, mx);
    }
    const std::lock_guard<std::mutex> hold(merge);
    min = mn < min ? mn : min;
    max = mx > max ? mx : max;
  });
}

// The terms of the unsharp mask for pixels begin .. end - 1 (see Unsharp on
// float planes, whose arithmetic this repeats operation for operation).
struct UnsharpTerms {
  const std::uint8_t* value;
  const float* low;
  float latitude, boost, combine, lowMax;
  bool scaled;
};

KP_CLONES("avx2", "default") void UnsharpDetail(const UnsharpTerms& t, std::size_t begin,
                                                                     std::size_t end, float* out) {
  const std::uint8_t* const value = t.value + begin;
  const float* const low = t.low + begin;
  const std::size_t n = end - begin;
  if (t.scaled) {
    for (std::size_t i = 0; i < n; ++i) {
      const float b = low[i];
      const float m = 1.0f - t.combine * (1.0f - b / t.lowMax);
      out[i] = t.latitude * b + t.boost * (static_cast<float>(value[i]) / 255.0f - b) * m;
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const float b = low[i];
      out[i] = t.latitude * b + t.boost * (static_cast<float>(value[i]) / 255.0f - b) * b;
    }
  }
}

// d = (d - min) / range.
KP_CLONES("avx2", "default") void Stretch(float* d, std::size_t n, float min, float range) {
  for (std::size_t i = 0; i < n; ++i) d[i] = (d[i] - min) / range;
}

// Laplacian pyramid of a plane whose sides divide by 2^levels: bands[0] the
// finest detail, bands[levels - 1] the coarsest, rest the low-pass remainder.
struct LaplacianPyramid {
  std::vector<CFloatPlane> bands;
  CFloatPlane rest;
};

LaplacianPyramid BuildPyramid(CFloatPlane level, int levels) {
  LaplacianPyramid p;
  p.bands.reserve(static_cast<std::size_t>(levels));
  for (int k = 0; k < levels; ++k) {
    CFloatPlane down = level.PyrDown();
    level.Sub(down.PyrUp());
    p.bands.push_back(std::move(level));
    level = std::move(down);
  }
  p.rest = std::move(level);
  return p;
}

// Rebuilds from the coarsest level: each level is expanded and added to the
// next finer band.
CFloatPlane Collapse(LaplacianPyramid& p) {
  CFloatPlane x = std::move(p.rest);
  for (int k = static_cast<int>(p.bands.size()) - 1; k >= 0; --k) {
    CFloatPlane up = x.PyrUp();
    up.Add(p.bands[static_cast<std::size_t>(k)]);
    x = std::move(up);
  }
  return x;
}

// Median of the 3 x 3 neighbourhood with edges replicated (what
// cv::medianBlur gives for an aperture of 3), by sorted columns: each column
// of three is sorted into low, middle and high, and the median of the nine is
// the median of (the largest low, the median middle, the smallest high) of
// three neighbouring columns. The columns are sorted again for each output
// (loads from the cache cost less than storing the sorted rows and reading
// them back); plain byte loops the compiler turns into vector minimum and
// maximum. Row r of the w x h plane src goes to out (not in src).
inline std::uint8_t Median3(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

struct SortedColumn {
  std::uint8_t lo, mid, hi;
};

inline SortedColumn SortColumn(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const std::uint8_t mn = std::min(a, b), mx = std::max(a, b);
  return {std::min(mn, c), std::max(mn, std::min(mx, c)), std::max(mx, c)};
}

inline std::uint8_t MedianOfColumns(SortedColumn l, SortedColumn m, SortedColumn r) {
  const std::uint8_t largestLow = std::max(std::max(l.lo, m.lo), r.lo);
  const std::uint8_t smallestHigh = std::min(std::min(l.hi, m.hi), r.hi);
  return Median3(largestLow, Median3(l.mid, m.mid, r.mid), smallestHigh);
}

KP_CLONES("arch=x86-64-v4", "avx2", "default") void Median3x3Row(const std::uint8_t* src, int w,
                                                                                      int h, int r,
                                                                                      std::uint8_t* __restrict out) {
  const std::uint8_t* __restrict up = src + static_cast<std::size_t>(std::max(r - 1, 0)) * w;
  const std::uint8_t* __restrict row = src + static_cast<std::size_t>(r) * w;
  const std::uint8_t* __restrict down = src + static_cast<std::size_t>(std::min(r + 1, h - 1)) * w;
  const auto column = [&](int x) { return SortColumn(up[x], row[x], down[x]); };
  // Blocks of 64 outputs, the last one moved back to end at the edge (its
  // overlap is written twice, alike): a loop of fixed length is all vector
  // code, where a remainder would take up to 63 single bytes a row.
  constexpr int kBlock = 64;
  if (w - 2 >= kBlock) {
    for (int x0 = 1; x0 < w - 1; x0 += kBlock) {
      const int b = std::min(x0, w - 1 - kBlock);
      for (int k = 0; k < kBlock; ++k)
        out[b + k] = MedianOfColumns(column(b + k - 1), column(b + k), column(b + k + 1));
    }
  } else {
    for (int x = 1; x < w - 1; ++x) out[x] = MedianOfColumns(column(x - 1), column(x), column(x + 1));
  }
  // The edge columns repeat.
  for (const int x : {0, w - 1})
    out[x] = MedianOfColumns(column(std::max(x - 1, 0)), column(x), column(std::min(x + 1, w - 1)));
}

// d = m where s and m differ by more than t, else s; all in bytes so that the
// loop vectorises.
KP_CLONES("arch=x86-64-v4", "avx2", "default") void ReplaceOutliers(
    const std::uint8_t* __restrict s, const std::uint8_t* __restrict m, std::uint8_t* __restrict d, int n,
    std::uint8_t t) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t p = s[i], q = m[i];
    const std::uint8_t diff = static_cast<std::uint8_t>(p > q ? p - q : q - p);
    d[i] = diff > t ? q : p;
  }
}

// fn(src plane, dst plane, row, scratch) for every row of every colour plane.
// Bands of rows of all planes are one piece of work for the thread pool, so
// that its threads meet once, not once a plane; each piece has its own
// scratch of scratchSize items.
template <typename T, typename Fn>
void ForEachPlaneRow(const CPlanarImage& src, CPlanarImage& dst, std::size_t scratchSize, Fn fn) {
  const int h = src.GetHeight();
  constexpr int kBand = 64;
  const std::size_t bands = static_cast<std::size_t>((h + kBand - 1) / kBand);
  ParallelFor(bands * src.GetChannels(), 1, [&](std::size_t begin, std::size_t end) {
    std::vector<T> scratch(scratchSize);
    for (std::size_t k = begin; k < end; ++k) {
      const int c = static_cast<int>(k / bands);
      const int r0 = static_cast<int>(k % bands) * kBand, r1 = std::min(h, r0 + kBand);
      for (int r = r0; r < r1; ++r) fn(src.GetPlane(c), dst.GetPlane(c), r, scratch.data());
    }
  });
}

// The 3 x 3 median of every colour plane of src into dst (not src), or with
// a threshold of 0 .. 254 only the pixels further than it from their median
// (Remove Bad Pixels).
constexpr int kNoThreshold = -1;

void Median3x3Planes(const CPlanarImage& src, CPlanarImage& dst, int threshold) {
  const int w = src.GetWidth(), h = src.GetHeight();
  const std::size_t scratch = threshold == kNoThreshold ? 0 : static_cast<std::size_t>(w);
  ForEachPlaneRow<std::uint8_t>(
      src, dst, scratch, [&](const std::uint8_t* s, std::uint8_t* d, int r, std::uint8_t* median) {
        std::uint8_t* const row = d + static_cast<std::size_t>(r) * w;
        if (threshold == kNoThreshold) {
          Median3x3Row(s, w, h, r, row);
        } else {
          Median3x3Row(s, w, h, r, median);
          ReplaceOutliers(s + static_cast<std::size_t>(r) * w, median, row, w, static_cast<std::uint8_t>(threshold));
        }
      });
}

// One row of the 3 x 3 Gaussian of sigma 0 ([1 2 1] across and down, over
// 16, nearest integer with halves up: the fixed-point result OpenCV gives for
// bytes, where every weight is exact) with the edge rows and columns
// repeated. sums holds w + 2 columns.
KP_CLONES("avx2", "default") void Gaussian3x3Row(const std::uint8_t* s, int w, int h, int r,
                                                                      std::uint16_t* sums, std::uint8_t* out) {
  const std::uint8_t* a = s + static_cast<std::size_t>(r > 0 ? r - 1 : 0) * w;
  const std::uint8_t* b = s + static_cast<std::size_t>(r) * w;
  const std::uint8_t* c = s + static_cast<std::size_t>(r + 1 < h ? r + 1 : r) * w;
  std::uint16_t* v = sums + 1;
  for (int x = 0; x < w; ++x) v[x] = static_cast<std::uint16_t>(a[x] + 2 * b[x] + c[x]);
  sums[0] = v[0];
  v[w] = v[w - 1];
  for (int x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>((sums[x] + 2 * sums[x + 1] + sums[x + 2] + 8) >> 4);
}

// The 3 x 3 Gaussian of every colour plane of src into dst (not src).
void Gaussian3x3Planes(const CPlanarImage& src, CPlanarImage& dst) {
  const int w = src.GetWidth(), h = src.GetHeight();
  ForEachPlaneRow<std::uint16_t>(src, dst, static_cast<std::size_t>(w) + 2,
                                 [&](const std::uint8_t* s, std::uint8_t* d, int r, std::uint16_t* sums) {
                                   Gaussian3x3Row(s, w, h, r, sums, d + static_cast<std::size_t>(r) * w);
                                 });
}

// The median filter of aperture 2a + 1 into d (same size as s, not s).
void MedianFilter(const cv::Mat& s, cv::Mat& d, int a) { cv::medianBlur(s, d, 2 * a + 1); }

// Per colour plane: the same 8-bit operation from src's plane into dst's.
// With planesInParallel the planes run side by side on the thread pool (for
// OpenCV filters that do not spread one plane over the pool themselves).
template <typename Op>
void ForEachColourPlane(const CPlanarImage& src, CPlanarImage& dst, Op op, bool planesInParallel = false) {
  if (!SameImageFormat(src, dst)) return;
  const int w = src.GetWidth(), h = src.GetHeight();
  const auto one = [&](int c) {
    // OpenCV takes a non-const header; src is only read.
    const cv::Mat s(h, w, CV_8UC1, const_cast<std::uint8_t*>(src.GetPlane(c)));
    cv::Mat d(h, w, CV_8UC1, dst.GetPlane(c));
    try {
      op(s, d);
    } catch (const cv::Exception&) {
      // Carry on: the plane keeps what the library left.
    }
  };
  if (planesInParallel) {
    ParallelFor(static_cast<std::size_t>(src.GetChannels()), 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t c = begin; c < end; ++c) one(static_cast<int>(c));
    });
  } else {
    for (int c = 0; c < src.GetChannels(); ++c) one(c);
  }
}

}  // namespace

// ---------------------------------------------------------------- float planes

void CFloatPlane::SplitMagnitude(float minMagnitude) {
  float* d = GetData();
  const std::size_t pairs = Count(*this) / 2;
  for (std::size_t i = 0; i < pairs; ++i) {
    const float re = d[2 * i], im = d[2 * i + 1];
    const float m = std::sqrt(re * re + im * im);
    if (m >= minMagnitude && m > 0.0f) {
      d[2 * i] = re / m;
      d[2 * i + 1] = im / m;
    } else {
      d[2 * i] = d[2 * i + 1] = 0.0f;
    }
  }
}

void CFloatPlane::PowerCompress(float exponent) {
  float mn, mx;
  MinMax(mn, mx);
  const float g = std::max(std::fabs(mn), std::fabs(mx));
  if (g < kTiny) {
    Fill(0.0f);
    return;
  }
  float* d = GetData();
  const std::size_t n = Count(*this);
  for (std::size_t i = 0; i < n; ++i) {
    const float v = d[i];
    const float r = g * std::pow(std::fabs(v) / g, exponent);
    d[i] = v > 0.0f ? r : v < 0.0f ? -r : 0.0f;
  }
}

void EdgeEnhance(CFloatPlane& plane, float weight) {
  CFloatPlane lap = plane.Laplacian();
  CFloatPlane w = plane.GradientMagnitude().BoxBlur(2, 2);
  w.NormalizeRange();
  w.AddScalar(1.0f);
  lap.Mul(w);
  lap.MulScalar(weight);
  plane.Sub(lap);
}

void FlatField(CFloatPlane& plane, int radius) {
  const int half = radius + radius / 2;
  CFloatPlane shading = plane.GaussianBlur(half, half, radius, radius);
  float mn, mx;
  shading.MinMax(mn, mx);
  shading.SubScalar(mn);
  plane.Sub(shading);
  plane.NormalizeRange();
}

void Unsharp(CFloatPlane& plane, float latitude, float boost, float combine, int radius) {
  const CFloatPlane low = plane.BoxBlur(radius, radius);
  float mn, mx;
  low.MinMax(mn, mx);
  // One pass over the pixels (no detail or gain planes): with B the mean,
  // latitude B + boost (I - B) M, M = 1 - combine (1 - B / max B), or M = B
  // when the mean is black.
  const bool scaled = mx > kTiny;
  const float* b = low.GetData();
  float* d = plane.GetData();
  const std::size_t n = Count(plane);
  for (std::size_t i = 0; i < n; ++i) {
    const float m = scaled ? 1.0f - combine * (1.0f - b[i] / mx) : b[i];
    d[i] = latitude * b[i] + boost * (d[i] - b[i]) * m;
  }
  plane.NormalizeRange();
}

void Darkfield(CFloatPlane& plane, int levels) {
  if (levels < 1 || IsEmpty(plane)) return;
  LaplacianPyramid p = BuildPyramid(plane.MirrorPad(levels), levels);
  p.rest.Fill(0.0f);
  CFloatPlane detail = Collapse(p);
  detail.NormalizeMax();
  plane.CopyTopLeftFrom(detail);
  float* d = plane.GetData();
  const std::size_t n = Count(plane);
  for (std::size_t i = 0; i < n; ++i) d[i] = std::sqrt(d[i]);
}

void RevealTexture(CFloatPlane& plane) {
  if (IsEmpty(plane)) return;
  CFloatPlane spectrum = plane.ForwardFft();
  const float dc = spectrum.GetData()[0];
  if (!(dc >= 1.0f)) return;
  spectrum.SplitMagnitude(0.0001f * dc);
  spectrum.InverseFftInto(plane);
  plane.NormalizeRange();
}

void Deblur(CFloatPlane& plane, int levels, float coarseGain, float fineGain, float exponent) {
  if (levels < 1 || IsEmpty(plane)) return;
  LaplacianPyramid p = BuildPyramid(plane.MirrorPad(levels), levels);
  p.rest.MulScalar(coarseGain);
  for (int k = 0; k < levels; ++k) {
    const double t = static_cast<double>(k) / levels;
    const double gain = std::pow(coarseGain, t) * std::pow(fineGain, 1.0 - t);
    CFloatPlane& band = p.bands[static_cast<std::size_t>(k)];
    band.MulScalar(static_cast<float>(gain));
    band.PowerCompress(exponent);
  }
  plane.CopyTopLeftFrom(Collapse(p));
}

// ---------------------------------------------------------------- byte planes

void CBytePlane::EdgeEnhance(float weight) {
  CFloatPlane f = ToFloat();
  kp::EdgeEnhance(f, weight);
  FromFloat(f);
}

void CBytePlane::FlatField(int radius) {
  CFloatPlane f = ToFloat();
  kp::FlatField(f, radius);
  FromFloat(f);
}

void CBytePlane::Unsharp(float latitude, float boost, float combine, int radius) {
  CFloatPlane f = ToFloat();
  kp::Unsharp(f, latitude, boost, combine, radius);
  FromFloat(f);
}

void CBytePlane::Darkfield(int levels) {
  if (levels < 1) return;
  CFloatPlane f = ToFloat();
  kp::Darkfield(f, levels);
  FromFloat(f);
}

void CBytePlane::RevealTexture() {
  CFloatPlane f = ToFloat();
  kp::RevealTexture(f);
  FromFloat(f);
}

void CBytePlane::Deblur(int levels, float coarseGain, float fineGain, float exponent) {
  if (levels < 1) return;
  CFloatPlane f = ToFloat();
  kp::Deblur(f, levels, coarseGain, fineGain, exponent);
  FromFloat(f);
}

// ---------------------------------------------------------------- planar images

void EdgeEnhance(const CPlanarImage& src, CPlanarImage& dst, float weight) {
  ApplyToValuePlane(src, dst, [weight](CBytePlane& p) { p.EdgeEnhance(weight); });
}

void FlatField(const CPlanarImage& src, CPlanarImage& dst, int radius) {
  ApplyToValuePlane(src, dst, [radius](CBytePlane& p) { p.FlatField(radius); });
}

void Unsharp(const CPlanarImage& src, CPlanarImage& dst, float latitude, float boost, float combine, int radius) {
  if (!SameImageFormat(src, dst)) return;
  const int w = src.GetWidth(), h = src.GetHeight();
  if (radius < 1 || 2LL * radius + 1 >= w || 2LL * radius + 1 >= h) {
    ApplyToValuePlane(src, dst, [=](CBytePlane& p) { p.Unsharp(latitude, boost, combine, radius); });
    return;
  }
  // The float-plane filter, fused: the value plane and the mean are the
  // only working planes (taken from the scratch pool), the detail is
  // computed twice (for its range, then for the bytes) instead of stored,
  // and hue and saturation come from src again on the way back.
  const std::size_t n = src.GetPlaneSize();
  CScratch valueBuffer(src.IsColor() ? n : 1);
  CScratch lowBuffer(n * sizeof(float));
  // Each pass reads a pixel's value before the last one writes that pixel,
  // so a grey src (which may be dst) serves as its own value plane.
  const std::uint8_t* const value = src.IsColor() ? valueBuffer.As<std::uint8_t>() : src.GetPlane(0);
  const float* const low = lowBuffer.As<float>();
  const float lowMax = src.IsColor() ? MovingAverageOfValue(src.GetData(), w, h, radius, radius,
                                                            valueBuffer.As<std::uint8_t>(), lowBuffer.As<float>())
                                     : MovingAverageBytes(value, w, h, radius, radius, lowBuffer.As<float>());
  const UnsharpTerms terms{value, low, latitude, boost, combine, lowMax, lowMax > kTiny};
  float detailMin, detailMax;
  MinMaxOf(
      n, [&](std::size_t begin, std::size_t end, float* out) { UnsharpDetail(terms, begin, end, out); }, detailMin,
      detailMax);
  const float range = detailMax - detailMin;
  const bool stretch = range >= 0.00002f;  // else the stretched plane is all 0
  // The new values go straight back into the picture, block by block.
  const bool colour = src.IsColor();
  const std::uint8_t* const in = src.GetData();
  std::uint8_t* const out = dst.GetData();
  ParallelForEven(n, kPixelsPerPiece, [&](std::size_t begin, std::size_t end) {
    float block[kRun];
    std::uint8_t v[kRun], hue[kRun], sat[kRun], old[kRun];
    for (std::size_t i = begin; i < end; i += kRun) {
      const std::size_t m = std::min(kRun, end - i);
      if (stretch) {
        UnsharpDetail(terms, i, i + m, block);
        Stretch(block, m, detailMin, range);
        FloatsToBytes(block, m, v);
      } else {
        std::memset(v, 0, m);
      }
      if (colour) {
        RgbToHsvRun(in + i, in + n + i, in + 2 * n + i, hue, sat, old, m);
        HsvToRgbRun(hue, sat, v, out + i, out + n + i, out + 2 * n + i, m);
      } else {
        std::memcpy(out + i, v, m);
      }
    }
  });
}

void Darkfield(const CPlanarImage& src, CPlanarImage& dst, int levels) {
  if (levels < 1) return;
  ApplyToValuePlane(src, dst, [levels](CBytePlane& p) { p.Darkfield(levels); });
}

void RevealTexture(const CPlanarImage& src, CPlanarImage& dst) {
  ApplyToValuePlane(src, dst, [](CBytePlane& p) { p.RevealTexture(); });
}

void Deblur(const CPlanarImage& src, CPlanarImage& dst, int levels, float coarseGain, float fineGain, float exponent) {
  if (levels < 1) return;
  ApplyToValuePlane(src, dst, [=](CBytePlane& p) { p.Deblur(levels, coarseGain, fineGain, exponent); });
}

void Denoise(const CPlanarImage& src, CPlanarImage& dst, int a, int b, int kind) {
  if (a < 0 || b < 0 || kind < 0 || kind > 2) return;
  if (kind == 2 && a == 1 && SameImageFormat(src, dst) && &src != &dst) {
    Median3x3Planes(src, dst, kNoThreshold);
    return;
  }
  if (kind == 1 && a == 1 && b == 1 && SameImageFormat(src, dst) && &src != &dst) {
    Gaussian3x3Planes(src, dst);
    return;
  }
  const cv::Size window(2 * a + 1, 2 * b + 1);
  ForEachColourPlane(
      src, dst,
      [&](const cv::Mat& s, cv::Mat& d) {
        switch (kind) {
          case 0:
            cv::blur(s, d, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
            break;
          case 1:
            cv::GaussianBlur(s, d, window, 0.0, 0.0, cv::BORDER_REPLICATE);
            break;
          default:
            MedianFilter(s, d, a);
            break;
        }
      },
      kind == 2);
}

void RemoveBadPixels(const CPlanarImage& src, CPlanarImage& dst, int a, int threshold) {
  if (a < 0) return;
  if (a == 1 && threshold >= 0 && threshold < 255 && SameImageFormat(src, dst) && &src != &dst) {
    Median3x3Planes(src, dst, threshold);
    return;
  }
  ForEachColourPlane(
      src, dst,
      [&](const cv::Mat& s, cv::Mat& d) {
        const std::size_t n = s.total();
        if (threshold >= 255) {  // no difference can exceed it
          std::memcpy(d.data, s.data, n);
          return;
        }
        CScratch medianBuffer(n);
        cv::Mat median(s.rows, s.cols, CV_8UC1, medianBuffer.Data());
        MedianFilter(s, median, a);
        if (threshold < 0)  // every difference exceeds it
          std::memcpy(d.data, median.data, n);
        else
          ReplaceOutliers(s.data, median.data, d.data, static_cast<int>(n), static_cast<std::uint8_t>(threshold));
      },
      true);
}

}  // namespace kp
