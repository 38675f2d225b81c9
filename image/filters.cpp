// Enhancement and correction filters: the float-plane algorithms, their byte
// plane wrappers and the planar-image operations.
#include "image/filters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <emmintrin.h>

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

constexpr std::size_t kPixelsPerPiece = 64 * 1024;
constexpr std::size_t kRun = 4096;  // floats per block of the fused passes

// Smallest and largest of p[0 .. n - 1] folded into min and max, compared as
// CFloatPlane::MinMax compares (minps and maxps keep the running value on
// NaN as its comparisons do).
void MinMaxRun(const float* p, std::size_t n, float& min, float& max) {
  __m128 mn = _mm_set1_ps(min), mx = _mm_set1_ps(max);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(p + i);
    mn = _mm_min_ps(v, mn);
    mx = _mm_max_ps(v, mx);
  }
  float lanes[8];
  _mm_storeu_ps(lanes, mn);
  _mm_storeu_ps(lanes + 4, mx);
  for (int k = 0; k < 4; ++k) {
    min = lanes[k] < min ? lanes[k] : min;
    max = lanes[4 + k] > max ? lanes[4 + k] : max;
  }
  for (; i < n; ++i) {
    min = p[i] < min ? p[i] : min;
    max = p[i] > max ? p[i] : max;
  }
}

// Smallest and largest of the n values that fill(begin, end, out) writes in
// blocks, in parallel pieces.
template <typename Fill>
void MinMaxOf(std::size_t n, Fill fill, float& min, float& max) {
  std::mutex merge;
  float first;
  fill(0, 1, &first);
  min = max = first;
  ParallelFor(n, kPixelsPerPiece, [&](std::size_t begin, std::size_t end) {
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

__attribute__((target_clones("avx2", "default"))) void UnsharpDetail(const UnsharpTerms& t, std::size_t begin,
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
__attribute__((target_clones("avx2", "default"))) void Stretch(float* d, std::size_t n, float min, float range) {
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

// Per colour plane: the same 8-bit operation from src's plane into dst's.
template <typename Op>
void ForEachColourPlane(const CPlanarImage& src, CPlanarImage& dst, Op op) {
  if (!SameImageFormat(src, dst)) return;
  const int w = src.GetWidth(), h = src.GetHeight();
  for (int c = 0; c < src.GetChannels(); ++c) {
    // OpenCV takes a non-const header; src is only read.
    const cv::Mat s(h, w, CV_8UC1, const_cast<std::uint8_t*>(src.GetPlane(c)));
    cv::Mat d(h, w, CV_8UC1, dst.GetPlane(c));
    try {
      op(s, d);
    } catch (const cv::Exception&) {
      // Carry on: the plane keeps what the library left.
    }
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
  CScratch valueBuffer(n);
  CScratch lowBuffer(n * sizeof(float));
  std::uint8_t* const value = valueBuffer.As<std::uint8_t>();
  const float* const low = lowBuffer.As<float>();
  if (src.IsColor())
    ValuePlane(src.GetData(), n, value);
  else
    std::memcpy(value, src.GetPlane(0), n);
  MovingAverageBytes(value, w, h, radius, radius, lowBuffer.As<float>());
  float lowMin, lowMax;
  MinMaxOf(
      n, [low](std::size_t begin, std::size_t end, float* out) { std::memcpy(out, low + begin, (end - begin) * 4); },
      lowMin, lowMax);
  const UnsharpTerms terms{value, low, latitude, boost, combine, lowMax, lowMax > kTiny};
  float detailMin, detailMax;
  MinMaxOf(
      n, [&](std::size_t begin, std::size_t end, float* out) { UnsharpDetail(terms, begin, end, out); }, detailMin,
      detailMax);
  const float range = detailMax - detailMin;
  const bool stretch = range >= 0.00002f;  // else the stretched plane is all 0
  ParallelFor(n, kPixelsPerPiece, [&](std::size_t begin, std::size_t end) {
    float block[kRun];
    for (std::size_t i = begin; i < end; i += kRun) {
      const std::size_t m = std::min(kRun, end - i);
      if (stretch) {
        UnsharpDetail(terms, i, i + m, block);
        Stretch(block, m, detailMin, range);
        FloatsToBytes(block, m, value + i);
      } else {
        std::memset(value + i, 0, m);
      }
    }
  });
  if (src.IsColor())
    ReplaceValue(src.GetData(), value, dst.GetData(), n);
  else
    std::memcpy(dst.GetPlane(0), value, n);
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
  const cv::Size window(2 * a + 1, 2 * b + 1);
  ForEachColourPlane(src, dst, [&](const cv::Mat& s, cv::Mat& d) {
    switch (kind) {
      case 0:
        cv::blur(s, d, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
        break;
      case 1:
        cv::GaussianBlur(s, d, window, 0.0, 0.0, cv::BORDER_REPLICATE);
        break;
      default:
        cv::medianBlur(s, d, 2 * a + 1);
        break;
    }
  });
}

void RemoveBadPixels(const CPlanarImage& src, CPlanarImage& dst, int a, int threshold) {
  if (a < 0) return;
  ForEachColourPlane(src, dst, [&](const cv::Mat& s, cv::Mat& d) {
    cv::Mat median;
    cv::medianBlur(s, median, 2 * a + 1);
    const std::size_t n = s.total();
    const std::uint8_t* ps = s.data;
    const std::uint8_t* pm = median.data;
    std::uint8_t* pd = d.data;
    if (threshold < 0) {  // every difference exceeds it
      std::memcpy(pd, pm, n);
      return;
    }
    if (threshold >= 255) {  // none can
      std::memcpy(pd, ps, n);
      return;
    }
    // All in bytes so the loop vectorises.
    const std::uint8_t t = static_cast<std::uint8_t>(threshold);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t p = ps[i], m = pm[i];
      const std::uint8_t diff = static_cast<std::uint8_t>(p > m ? p - m : m - p);
      pd[i] = diff > t ? m : p;
    }
  });
}

}  // namespace kp
