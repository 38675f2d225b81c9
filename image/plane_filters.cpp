// Float plane filters: the two edge-renormalised separable filters, mirror
// padding, pyramid steps and derivatives.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include <immintrin.h>

#include <opencv2/imgproc.hpp>

#include "image/target_clones.h"
#include "image/hsv.h"
#include "image/parallel.h"
#include "image/planes.h"
#include "image/scratch.h"

namespace kp {

// ---------------------------------------------------------------- kernels and lines

GaussianKernel::GaussianKernel(int halfWidth, double sigma) : n(std::max(0, halfWidth)) {
  std::vector<double> w(2 * static_cast<std::size_t>(n) + 1);
  for (int k = 0; k < n; ++k) {
    const double d = n - k;
    w[k] = std::exp(-d * d / (2.0 * sigma * sigma));
    w[2 * n - k] = w[k];
  }
  w[n] = 1.0;
  double sum = 0.0;
  for (double v : w) sum += v;
  weights.resize(w.size());
  for (std::size_t k = 0; k < w.size(); ++k) weights[k] = static_cast<float>(w[k] / sum);
  // Mirror exactly in float so both edges see the same weights.
  for (int k = 0; k < n; ++k) weights[2 * n - k] = weights[k];

  edgeSums.resize(n);
  double acc = 0.0;
  for (int k = 0; k < n; ++k) acc += weights[k];
  for (int j = 0; j < n; ++j) {
    acc += weights[n + j];
    edgeSums[j] = static_cast<float>(acc);
  }
}

void MovingAverageLine(const float* src, std::ptrdiff_t stride, int count, int h, float* dst,
                       std::ptrdiff_t dstStride) {
  if (count <= 0) return;
  h = std::max(0, h);
  double sum = 0.0;
  for (int j = 0; j < std::min(h, count); ++j) sum += src[j * stride];
  for (int i = 0; i < count; ++i) {
    if (i + h < count) sum += src[(i + h) * stride];
    const int lo = std::max(0, i - h);
    const int hi = std::min(count - 1, i + h);
    dst[i * dstStride] = static_cast<float>(sum / (hi - lo + 1));
    if (i - h >= 0) sum -= src[(i - h) * stride];
  }
}

namespace {

// float(s / n) is float(s * (1 / n)) unless s * (1 / n), which lies within
// a few double ulps of s / n, sits by a float rounding midpoint (where the
// two can round apart) or outside the normal float range: then the division
// is needed.
__attribute__((always_inline)) inline bool NeedsDivision(double q) {
  std::uint64_t u;
  std::memcpy(&u, &q, sizeof u);
  const std::uint64_t low = u & 0x1FFFFFFFu;  // the bits a float drops
  const std::uint64_t exponent = (u >> 52) & 0x7FFu;
  return (low - (0x10000000u - 64u) < 128u) | ((exponent - 897u > 253u) & ((u << 1) != 0));
}

__attribute__((always_inline)) inline float Quotient(double s, double n, double inv) {
  const double q = s * inv;
  return __builtin_expect(NeedsDivision(q), 0) ? static_cast<float>(s / n) : static_cast<float>(q);
}

const bool kFusedMultiplyAdd = __builtin_cpu_supports("fma");

// d[i] = float(value(i) / n) for i < count. With fused multiply-add: s * (1 /
// n) corrected once by its fused residual, the correctly rounded s / n
// (Markstein: 1 / n rounded to nearest, the first product within an ulp).
// Else multiplying where that gives the same float and dividing the few
// others afterwards.
template <typename Value>
__attribute__((always_inline)) inline void Quotients(int count, double n, Value value, float* d) {
  constexpr int kChunk = 256;
  const double inv = 1.0 / n;
  if (kFusedMultiplyAdd) {
    for (int i = 0; i < count; ++i) {
      const double v = value(i);
      const double q = v * inv;
      d[i] = static_cast<float>(__builtin_fma(__builtin_fma(-q, n, v), inv, q));
    }
    return;
  }
  for (int i0 = 0; i0 < count; i0 += kChunk) {
    const int m = std::min(kChunk, count - i0);
    std::uint8_t flag[kChunk];
    std::uint8_t any = 0;
    for (int i = 0; i < m; ++i) {
      const double q = value(i0 + i) * inv;
      d[i0 + i] = static_cast<float>(q);
      const std::uint8_t f = NeedsDivision(q);
      flag[i] = f;
      any |= f;
    }
    if (any) {
      for (int i = 0; i < m; ++i)
        if (flag[i]) d[i0 + i] = static_cast<float>(value(i0 + i) / n);
    }
  }
}

// Moving average along four rows of count samples (2h + 1 < count): each
// row adds and subtracts in MovingAverageLine's order; four rows at a time
// keep four sums in flight.
KP_CLONES("avx2", "default") void MovingAverageRows4(const float* const* x, float* const* y,
                                                                          int count, int h) {
  double sum[4];
  for (int k = 0; k < 4; ++k) {
    sum[k] = 0.0;
    for (int j = 0; j < h; ++j) sum[k] += x[k][j];
  }
  for (int i = 0; i < h; ++i) {
    const double n = i + h + 1;
    for (int k = 0; k < 4; ++k) {
      sum[k] += x[k][i + h];
      y[k][i] = static_cast<float>(sum[k] / n);
    }
  }
  const double full = 2 * h + 1, inv = 1.0 / full;
  for (int i = h; i < count - h; ++i) {
    for (int k = 0; k < 4; ++k) {
      sum[k] += x[k][i + h];
      y[k][i] = Quotient(sum[k], full, inv);
      sum[k] -= x[k][i - h];
    }
  }
  for (int i = count - h; i < count; ++i) {
    const double n = count - i + h;
    for (int k = 0; k < 4; ++k) {
      y[k][i] = static_cast<float>(sum[k] / n);
      sum[k] -= x[k][i - h];
    }
  }
}

// Eight rows of MovingAverageRows4 in the lanes of two vectors of sums (two
// chains in flight): columns go four at a time through 4 x 4 transposes, and
// every lane adds, divides and subtracts in MovingAverageLine's order. The
// quotient is s * (1 / n) corrected once by its fused residual, which gives
// the correctly rounded s / n (Markstein: 1 / n rounded to nearest, the first
// product within an ulp).
__attribute__((target("avx2,fma"), always_inline)) inline __m128 RoundedQuotient(__m256d s, __m256d n, __m256d inv) {
  const __m256d q = _mm256_mul_pd(s, inv);
  return _mm256_cvtpd_ps(_mm256_fmadd_pd(_mm256_fnmadd_pd(q, n, s), inv, q));
}

__attribute__((target("avx2,fma"))) void MovingAverageRows8Fma(const float* const* x, float* const* y, int count,
                                                                int h) {
  double sum[8];
  for (int k = 0; k < 8; ++k) {
    sum[k] = 0.0;
    for (int j = 0; j < h; ++j) sum[k] += x[k][j];
  }
  for (int i = 0; i < h; ++i) {
    const double n = i + h + 1;
    for (int k = 0; k < 8; ++k) {
      sum[k] += x[k][i + h];
      y[k][i] = static_cast<float>(sum[k] / n);
    }
  }
  const double full = 2 * h + 1;
  const __m256d n4 = _mm256_set1_pd(full), inv4 = _mm256_set1_pd(1.0 / full);
  __m256d s0 = _mm256_loadu_pd(sum), s1 = _mm256_loadu_pd(sum + 4);
  int i = h;
  for (; i + 4 <= count - h; i += 4) {
    __m128 a0 = _mm_loadu_ps(x[0] + i + h), a1 = _mm_loadu_ps(x[1] + i + h), a2 = _mm_loadu_ps(x[2] + i + h),
           a3 = _mm_loadu_ps(x[3] + i + h);
    __m128 c0 = _mm_loadu_ps(x[4] + i + h), c1 = _mm_loadu_ps(x[5] + i + h), c2 = _mm_loadu_ps(x[6] + i + h),
           c3 = _mm_loadu_ps(x[7] + i + h);
    __m128 b0 = _mm_loadu_ps(x[0] + i - h), b1 = _mm_loadu_ps(x[1] + i - h), b2 = _mm_loadu_ps(x[2] + i - h),
           b3 = _mm_loadu_ps(x[3] + i - h);
    __m128 d0 = _mm_loadu_ps(x[4] + i - h), d1 = _mm_loadu_ps(x[5] + i - h), d2 = _mm_loadu_ps(x[6] + i - h),
           d3 = _mm_loadu_ps(x[7] + i - h);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _MM_TRANSPOSE4_PS(d0, d1, d2, d3);
    // Column j: rows 0-3 in s0, rows 4-7 in s1.
#define KP_COLUMN(a, b, c, d, o, p)                 \
  s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(a));       \
  s1 = _mm256_add_pd(s1, _mm256_cvtps_pd(c));       \
  const __m128 o = RoundedQuotient(s0, n4, inv4), p = RoundedQuotient(s1, n4, inv4);  \
  s0 = _mm256_sub_pd(s0, _mm256_cvtps_pd(b));       \
  s1 = _mm256_sub_pd(s1, _mm256_cvtps_pd(d));
    KP_COLUMN(a0, b0, c0, d0, o0, p0)
    KP_COLUMN(a1, b1, c1, d1, o1, p1)
    KP_COLUMN(a2, b2, c2, d2, o2, p2)
    KP_COLUMN(a3, b3, c3, d3, o3, p3)
#undef KP_COLUMN
    __m128 r0 = o0, r1 = o1, r2 = o2, r3 = o3, t0 = p0, t1 = p1, t2 = p2, t3 = p3;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    _mm_storeu_ps(y[0] + i, r0);
    _mm_storeu_ps(y[1] + i, r1);
    _mm_storeu_ps(y[2] + i, r2);
    _mm_storeu_ps(y[3] + i, r3);
    _mm_storeu_ps(y[4] + i, t0);
    _mm_storeu_ps(y[5] + i, t1);
    _mm_storeu_ps(y[6] + i, t2);
    _mm_storeu_ps(y[7] + i, t3);
  }
  _mm256_storeu_pd(sum, s0);
  _mm256_storeu_pd(sum + 4, s1);
  for (; i < count - h; ++i) {
    for (int k = 0; k < 8; ++k) {
      sum[k] += x[k][i + h];
      y[k][i] = static_cast<float>(sum[k] / full);
      sum[k] -= x[k][i - h];
    }
  }
  for (; i < count; ++i) {
    const double n = count - i + h;
    for (int k = 0; k < 8; ++k) {
      y[k][i] = static_cast<float>(sum[k] / n);
      sum[k] -= x[k][i - h];
    }
  }
}

// Divisor of output i of a line of `count` samples.
inline float GaussianDivisor(const GaussianKernel& k, int i, int count, int lo, int hi) {
  const int n = k.n;
  const int last = count - 1;
  if (lo > 0 && hi < 2 * n) {
    // Clipped at both ends (a line shorter than the kernel): the weights met.
    double s = 0.0;
    for (int j = lo; j <= hi; ++j) s += k.weights[j];
    return static_cast<float>(s);
  }
  if (lo > 0) return k.edgeSums[i];
  if (hi < 2 * n) return k.edgeSums[last - i];
  return 1.0f;
}

}  // namespace

void GaussianLine(const float* src, std::ptrdiff_t stride, int count, const GaussianKernel& kernel, float* dst,
                  std::ptrdiff_t dstStride) {
  const int n = kernel.n;
  const int last = count - 1;
  const float* w = kernel.weights.data();
  for (int i = 0; i < count; ++i) {
    const int lo = std::max(0, n - i);
    const int hi = std::min(2 * n, n + last - i);
    float acc = 0.0f;
    for (int k = lo; k <= hi; ++k) acc += w[k] * src[(i - n + k) * stride];
    if (lo > 0 || hi < 2 * n) acc /= GaussianDivisor(kernel, i, count, lo, hi);
    dst[i * dstStride] = acc;
  }
}

namespace {

// Gaussian of one contiguous row whose length exceeds 2n: the middle outputs
// are accumulated one weight at a time over the whole run, which vectorises
// and adds in the same order as GaussianLine.
KP_CLONES("avx2", "default") void GaussianRow(const float* src, int count,
                                                                   const GaussianKernel& kernel, float* dst) {
  const int n = kernel.n;
  const float* w = kernel.weights.data();
  const int midEnd = count - n;  // outputs n .. count - n - 1
  float* out = dst + n;
  const int m = midEnd - n;
  std::fill(out, out + m, 0.0f);
  for (int k = 0; k <= 2 * n; ++k) {
    const float wk = w[k];
    const float* s = src + k;  // sample (i - n + k) for output i = n + j
    for (int j = 0; j < m; ++j) out[j] += wk * s[j];
  }
  // Edges as GaussianLine does them.
  const int last = count - 1;
  for (int i = 0; i < n; ++i) {
    for (int side = 0; side < 2; ++side) {
      const int o = side == 0 ? i : last - i;
      const int lo = std::max(0, n - o);
      const int hi = std::min(2 * n, n + last - o);
      float acc = 0.0f;
      for (int k = lo; k <= hi; ++k) acc += w[k] * src[o - n + k];
      dst[o] = acc / GaussianDivisor(kernel, o, count, lo, hi);
    }
  }
}

// Output row i of the Gaussian down the columns: the row-filtered rows
// i - n .. i + n (rows of `cols` floats, `rows` of them) added one weight at
// a time over the whole row, divided by the edge sum near the top and bottom.
KP_CLONES("avx2", "default") void GaussianColumnRow(const float* tmp, int rows, int cols,
                                                                         const GaussianKernel& kernel, int i,
                                                                         float* d) {
  const int n = kernel.n;
  const int last = rows - 1;
  const float* w = kernel.weights.data();
  const int lo = std::max(0, n - i);
  const int hi = std::min(2 * n, n + last - i);
  std::fill(d, d + cols, 0.0f);
  for (int k = lo; k <= hi; ++k) {
    const float wk = w[k];
    const float* s = tmp + static_cast<std::size_t>(i - n + k) * cols;
    for (int c = 0; c < cols; ++c) d[c] += wk * s[c];
  }
  if (lo > 0 || hi < 2 * n) {
    const float div = GaussianDivisor(kernel, i, rows, lo, hi);
    for (int c = 0; c < cols; ++c) d[c] /= div;
  }
}

// Output rows i0 .. i1 - 1 of the moving average down columns c0 .. c1 - 1:
// the row results of row r sit in ring slot r % ringRows (rows x cols in
// all), one double running sum per column (sum, from column c0) added and
// subtracted in the order of a single top-to-bottom pass, so any input gives
// the sequential filter's result. The sums start at i0 == 0 and carry over.
KP_CLONES("arch=x86-64-v3", "avx2", "default") void MovingAverageColumns(const float* ring, int ringRows, int rows,
                                                                            int cols, int h, int c0, int c1, int i0,
                                                                            int i1, double* sum, float* out) {
  const int w = c1 - c0;
  const auto at = [&](int r) { return ring + static_cast<std::size_t>(r % ringRows) * cols + c0; };
  if (i0 == 0) {
    std::fill(sum, sum + w, 0.0);
    for (int j = 0; j < std::min(h, rows); ++j) {
      const float* s = at(j);
      for (int c = 0; c < w; ++c) sum[c] += s[c];
    }
  }
  for (int i = i0; i < i1; ++i) {
    if (i + h < rows) {
      const float* s = at(i + h);
      for (int c = 0; c < w; ++c) sum[c] += s[c];
    }
    const double count = std::min(rows - 1, i + h) - std::max(0, i - h) + 1;
    Quotients(w, count, [&](int c) { return sum[c]; }, out + static_cast<std::size_t>(i) * cols + c0);
    if (i - h >= 0) {
      const float* s = at(i - h);
      for (int c = 0; c < w; ++c) sum[c] -= s[c];
    }
  }
}

// ---- moving average of bytes / 255
//
// Every sample is a float k / 255, a multiple of 2^-31 below 1, so the row
// sums of the sequential filter are exact in doubles, and so are its column
// sums of the row results for half-widths up to kExactHalfWidth (the smallest
// row result is about 2^-8 / (2a + 1), so all of them are multiples of
// 2^-(31 + log2(2a + 1)) and a column sum needs at most 53 bits). Exact sums
// do not depend on the order of the additions: the rows are summed through
// integer prefix sums and the columns band by band, and the divisions are the
// sequential filter's own.
constexpr int kExactHalfWidth = 512;
constexpr int kBandRows = 128;

// byte k -> fl(k / 255) * 2^31, an integer.
struct ScaledByteTable {
  std::int64_t v[256];
  ScaledByteTable() {
    for (int i = 0; i < 256; ++i) v[i] = static_cast<std::int64_t>(std::ldexp(static_cast<float>(i) / 255.0f, 31));
  }
};
const ScaledByteTable kScaledByte;

// A whole number 0 <= x < 2^52 as a double (exact), in a form that vectorises.
__attribute__((always_inline)) inline double WholeToDouble(std::int64_t x) {
  const std::uint64_t u = static_cast<std::uint64_t>(x) | 0x4330000000000000u;
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d - 0x1p52;
}

// Outputs i0 .. i1 - 1 of the row average: window sums from the prefix sums
// (prefix[j] = 2^31 * sum of the first j samples, below 2^52), divided by the
// window's sample count; scaling by 2^-31 after the division instead of
// before changes no bit.
KP_CLONES("arch=x86-64-v3", "avx2", "default") void RowAverageFromPrefix(const std::int64_t* prefix, int count, int a,
                                                                            int i0, int i1, float* out) {
  const int mid0 = std::max(i0, a), mid1 = std::min(i1, count - a);
  const auto edge = [&](int i) {
    const int lo = std::max(0, i - a), hi = std::min(count - 1, i + a);
    out[i] = static_cast<float>(static_cast<double>(prefix[hi + 1] - prefix[lo]) / (hi - lo + 1) * 0x1p-31);
  };
  for (int i = i0; i < std::min(i1, mid0); ++i) edge(i);
  const double n = 2 * a + 1;
  // (d / n) * 2^-31 is (d * 2^-31) / n: the scaling is exact.
  if (mid1 > mid0)
    Quotients(
        mid1 - mid0, n,
        [&](int k) { return WholeToDouble(prefix[mid0 + k + a + 1] - prefix[mid0 + k - a]) * 0x1p-31; },
              out + mid0);
  for (int i = std::max(mid1, i0); i < i1; ++i) edge(i);
}

// Column averages of output rows r0 .. r1 - 1 from the row results of rows
// lo .. hi - 1 held in band (row r at band + (r - lo) * cols).
KP_CLONES("arch=x86-64-v3", "avx2", "default") void ColumnAverageBand(const float* band, int lo, int rows, int cols,
                                                                         int b, int r0, int r1, double* sum,
                                                                         float* out) {
  const auto row = [&](int r) { return band + static_cast<std::size_t>(r - lo) * cols; };
  std::fill(sum, sum + cols, 0.0);
  for (int r = std::max(0, r0 - b); r <= std::min(rows - 1, r0 + b); ++r) {
    const float* s = row(r);
    for (int c = 0; c < cols; ++c) sum[c] += s[c];
  }
  for (int i = r0; i < r1; ++i) {
    if (i > r0) {
      if (i + b < rows) {
        const float* s = row(i + b);
        for (int c = 0; c < cols; ++c) sum[c] += s[c];
      }
      if (i - b - 1 >= 0) {
        const float* s = row(i - b - 1);
        for (int c = 0; c < cols; ++c) sum[c] -= s[c];
      }
    }
    const double n = std::min(rows - 1, i + b) - std::max(0, i - b) + 1;
    float* d = out + static_cast<std::size_t>(i) * cols;
    Quotients(cols, n, [&](int c) { return sum[c]; }, d);
  }
}

bool FilterApplies(int a, int b, int width, int height) {
  // 64-bit so that a huge half-width cannot overflow.
  return a >= 1 && b >= 1 && 2LL * a + 1 < width && 2LL * b + 1 < height;
}

}  // namespace

namespace {

// The banded moving average of bytes / 255 over rows that row(r, scratch)
// gives (a pointer to w bytes; scratch holds w bytes it may fill); keep(r,
// bytes) sees each row once, from the band that owns it.
template <typename Row, typename Keep>
float MovingAverageRows(int w, int h, int a, int b, float* out, Row row, Keep keep) {
  // Bands of about kBandRows rows, as many as a whole number of rounds of the
  // pool's threads (the sums are exact, so the split changes no result).
  const int threads = std::max(1, cv::getNumThreads());
  int bands = (h + kBandRows - 1) / kBandRows;
  bands = (bands + threads - 1) / threads * threads;
  const int bandRows = (h + bands - 1) / bands;
  bands = (h + bandRows - 1) / bandRows;
  std::mutex merge;
  float largest = 0.0f;  // means are never negative
  ParallelFor(static_cast<std::size_t>(bands), 1, [&](std::size_t begin, std::size_t end) {
    std::vector<std::int64_t> prefix(static_cast<std::size_t>(w) + 1);
    std::vector<double> sum(static_cast<std::size_t>(w));
    std::vector<float> band(static_cast<std::size_t>(bandRows + 2 * b) * w);
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(w));
    for (std::size_t k = begin; k < end; ++k) {
      const int r0 = static_cast<int>(k) * bandRows, r1 = std::min(h, r0 + bandRows);
      const int lo = std::max(0, r0 - b), hi = std::min(h, r1 + b);
      for (int r = lo; r < hi; ++r) {
        const std::uint8_t* s = row(r, scratch.data());
        if (r >= r0 && r < r1) keep(r, s);
        // An integer running sum (one-cycle chain); the window sums are
        // converted to doubles, exactly, where they are divided.
        std::int64_t acc = 0;
        prefix[0] = 0;
        for (int j = 0; j < w; ++j) prefix[j + 1] = acc += kScaledByte.v[s[j]];
        RowAverageFromPrefix(prefix.data(), w, a, 0, w, band.data() + static_cast<std::size_t>(r - lo) * w);
      }
      ColumnAverageBand(band.data(), lo, h, w, b, r0, r1, sum.data(), out);
      // The band's means are still in the cache.
      float mn = 0.0f, mx = 0.0f;
      MinMaxRun(out + static_cast<std::size_t>(r0) * w, static_cast<std::size_t>(r1 - r0) * w, mn, mx);
      const std::lock_guard<std::mutex> hold(merge);
      largest = mx > largest ? mx : largest;
    }
  });
  return largest;
}

}  // namespace

float MovingAverageBytes(const std::uint8_t* bytes, int w, int h, int a, int b, float* out) {
  if (a > kExactHalfWidth || b > kExactHalfWidth) {
    const CFloatPlane blurred = CBytePlane(w, h, bytes).ToFloat().BoxBlur(a, b);
    std::memcpy(out, blurred.GetData(), static_cast<std::size_t>(w) * h * sizeof(float));
    float mn, mx;
    blurred.MinMax(mn, mx);
    return mx;
  }
  return MovingAverageRows(
      w, h, a, b, out, [&](int r, std::uint8_t*) { return bytes + static_cast<std::size_t>(r) * w; },
      [](int, const std::uint8_t*) {});
}

float MovingAverageOfValue(const std::uint8_t* rgb, int w, int h, int a, int b, std::uint8_t* value, float* out) {
  const std::size_t n = static_cast<std::size_t>(w) * h;
  if (a > kExactHalfWidth || b > kExactHalfWidth) {
    ValuePlane(rgb, n, value);
    return MovingAverageBytes(value, w, h, a, b, out);
  }
  return MovingAverageRows(
      w, h, a, b, out,
      [&](int r, std::uint8_t* scratch) {
        const std::size_t at = static_cast<std::size_t>(r) * w;
        const std::uint8_t* red = rgb + at;
        const std::uint8_t* green = rgb + n + at;
        const std::uint8_t* blue = rgb + 2 * n + at;
        for (int j = 0; j < w; ++j) scratch[j] = std::max(red[j], std::max(green[j], blue[j]));
        return static_cast<const std::uint8_t*>(scratch);
      },
      [&](int r, const std::uint8_t* s) { std::memcpy(value + static_cast<std::size_t>(r) * w, s, w); });
}

CFloatPlane CFloatPlane::BoxBlur(int a, int b) const {
  const int w = GetWidth(), h = GetHeight();
  if (!FilterApplies(a, b, w, h)) return *this;
  CFloatPlane out(w, h, Uninitialised{});
  // The row results flow through a ring of rows and the column sums follow
  // them down a chunk of rows at a time, so both passes work on rows still in
  // the cache. Rows are independent, and so are columns: each keeps its
  // sequential order.
  constexpr int kChunkRows = 64;
  const int ringRows = static_cast<int>(std::min<long long>(h, kChunkRows + 2LL * b + 1));
  CScratch ringBuffer(static_cast<std::size_t>(ringRows) * w * sizeof(float));
  float* const ring = ringBuffer.As<float>();
  const auto slot = [&](int r) { return ring + static_cast<std::size_t>(r % ringRows) * w; };
  std::vector<double> sum(static_cast<std::size_t>(w));
  const int threads = std::max(1, cv::getNumThreads());
  const int stripe = threads == 1 ? w : std::max(256, (w / threads + 63) / 64 * 64);
  const int stripes = (w + stripe - 1) / stripe;
  const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  int filtered = 0;  // rows whose row results are in the ring
  for (int i0 = 0; i0 < h; i0 += kChunkRows) {
    const int i1 = std::min(h, i0 + kChunkRows);
    const int need = static_cast<int>(std::min<long long>(h, static_cast<long long>(i1) + b));
    const int first = filtered;
    const int group = wide ? 8 : 4;
    const int groups = (need - first + group - 1) / group;
    ParallelFor(static_cast<std::size_t>(groups), wide ? 1 : 2, [&](std::size_t begin, std::size_t end) {
      for (std::size_t g = begin; g < end; ++g) {
        const int r = first + group * static_cast<int>(g);
        if (r + group <= need) {
          const float* x[8];
          float* y[8];
          for (int k = 0; k < group; ++k) {
            x[k] = m_mat.ptr<float>(r + k);
            y[k] = slot(r + k);
          }
          if (wide)
            MovingAverageRows8Fma(x, y, w, a);
          else
            MovingAverageRows4(x, y, w, a);
        } else {
          for (int k = r; k < need; ++k) MovingAverageLine(m_mat.ptr<float>(k), 1, w, a, slot(k), 1);
        }
      }
    });
    filtered = need;
    ParallelFor(static_cast<std::size_t>(stripes), 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t s = begin; s < end; ++s) {
        const int c0 = static_cast<int>(s) * stripe;
        MovingAverageColumns(ring, ringRows, h, w, b, c0, std::min(w, c0 + stripe), i0, i1, sum.data() + c0,
                             out.GetData());
      }
    });
  }
  return out;
}

CFloatPlane CFloatPlane::GaussianBlur(int a, int b, int sigmaX, int sigmaY) const {
  const int w = GetWidth(), h = GetHeight();
  if (!FilterApplies(a, b, w, h) || sigmaX < 1 || sigmaY < 1) return *this;
  const GaussianKernel kx(a, sigmaX);
  const GaussianKernel ky(b, sigmaY);
  CFloatPlane out(w, h, Uninitialised{});
  CScratch tmp(static_cast<std::size_t>(w) * h * sizeof(float));
  float* t = tmp.As<float>();
  ParallelFor(static_cast<std::size_t>(h), 16, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r)
      GaussianRow(m_mat.ptr<float>(static_cast<int>(r)), w, kx, t + r * static_cast<std::size_t>(w));
  });
  ParallelFor(static_cast<std::size_t>(h), 16, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r)
      GaussianColumnRow(t, h, w, ky, static_cast<int>(r), out.m_mat.ptr<float>(static_cast<int>(r)));
  });
  return out;
}

// ---------------------------------------------------------------- mirror padding

namespace {

// Index into a line of n samples for position i of its symmetric extension
// (period 2n: the line, then the line reversed, and so on).
inline int Mirror(long long i, long long n) {
  const long long k = i % (2 * n);
  return static_cast<int>(k < n ? k : 2 * n - 1 - k);
}

// Index map of the padded side: 2 * side positions, the first `side` the
// extension of the n samples and the rest that block mirrored.
std::vector<int> PadMap(int n, long long side) {
  std::vector<int> map(static_cast<std::size_t>(2 * side));
  for (long long i = 0; i < 2 * side; ++i) {
    const long long j = i < side ? i : 2 * side - 1 - i;
    map[static_cast<std::size_t>(i)] = Mirror(j, n);
  }
  return map;
}

}  // namespace

CFloatPlane CFloatPlane::MirrorPad(int levels) const {
  const int w = GetWidth(), h = GetHeight();
  if (w == 0 || h == 0) return CFloatPlane();
  levels = std::max(0, levels);
  if (levels > 30) throw std::bad_alloc();
  const long long s = 1LL << levels;
  const long long W = std::max(s, (w + s - 1) / s * s);
  const long long H = std::max(s, (h + s - 1) / s * s);
  if (2 * W > INT32_MAX || 2 * H > INT32_MAX) throw std::bad_alloc();

  // A plane smaller than W x H is extended by repeated mirroring (the twice-size
  // plane alone does not reach W x H when a side is below half a block).
  const std::vector<int> cols = PadMap(w, W);
  const std::vector<int> rows = PadMap(h, H);
  CFloatPlane out(static_cast<int>(2 * W), static_cast<int>(2 * H), Uninitialised{});
  const int outW = out.GetWidth();
  for (int r = 0; r < out.GetHeight(); ++r) {
    const float* s = m_mat.ptr<float>(rows[r]);
    float* d = out.m_mat.ptr<float>(r);
    for (int c = 0; c < outW; ++c) d[c] = s[cols[c]];
  }
  return out;
}

// ---------------------------------------------------------------- pyramids and derivatives

CFloatPlane CFloatPlane::PyrDown() const {
  const int w = GetWidth() / 2, h = GetHeight() / 2;
  CFloatPlane out(w, h);
  if (w == 0 || h == 0) return out;
  try {
    cv::pyrDown(m_mat, out.m_mat, cv::Size(w, h));
  } catch (const cv::Exception&) {
    out.Fill(0.0f);
  }
  return out;
}

CFloatPlane CFloatPlane::PyrUp() const {
  CFloatPlane out(2 * GetWidth(), 2 * GetHeight());
  PyrUpInto(out);
  return out;
}

void CFloatPlane::PyrUpInto(CFloatPlane& target) const {
  const int w = 2 * GetWidth(), h = 2 * GetHeight();
  if (target.GetWidth() != w || target.GetHeight() != h || w == 0 || h == 0 || &target == this) return;
  try {
    cv::Mat result(h, w, CV_32FC1);
    cv::pyrUp(m_mat, result, cv::Size(w, h));
    result.copyTo(target.m_mat);
  } catch (const cv::Exception&) {
  }
}

namespace {

CFloatPlane Derivative(const cv::Mat& src, int dx, int dy, int aperture) {
  CFloatPlane out(src.cols, src.rows);
  if (src.empty()) return out;
  try {
    cv::Mat result(src.rows, src.cols, CV_32FC1);
    // The derivative filters this was tuned on replicated the edge pixel.
    cv::Sobel(src, result, CV_32F, dx, dy, aperture, 1.0, 0.0, cv::BORDER_REPLICATE);
    result.copyTo(out.GetMat());
  } catch (const cv::Exception&) {
  }
  return out;
}

}  // namespace

CFloatPlane CFloatPlane::SobelX(int aperture) const { return Derivative(m_mat, 1, 0, aperture); }

CFloatPlane CFloatPlane::SobelY(int aperture) const { return Derivative(m_mat, 0, 1, aperture); }

CFloatPlane CFloatPlane::Laplacian() const {
  CFloatPlane out(GetWidth(), GetHeight());
  if (m_mat.empty()) return out;
  try {
    cv::Mat result(m_mat.rows, m_mat.cols, CV_32FC1);
    cv::Laplacian(m_mat, result, CV_32F, 1, 1.0, 0.0, cv::BORDER_REPLICATE);
    result.copyTo(out.m_mat);
  } catch (const cv::Exception&) {
  }
  return out;
}

CFloatPlane CFloatPlane::GradientMagnitude() const {
  CFloatPlane gx = SobelX(3);
  const CFloatPlane gy = SobelY(3);
  float* d = gx.GetData();
  const float* y = gy.GetData();
  const std::size_t n = static_cast<std::size_t>(gx.GetWidth()) * gx.GetHeight();
  for (std::size_t i = 0; i < n; ++i) d[i] = std::sqrt(d[i] * d[i] + y[i] * y[i]);
  gx.NormalizeMax();
  return gx;
}

}  // namespace kp
