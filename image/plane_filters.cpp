// Float plane filters: the two edge-renormalised separable filters, mirror
// padding, pyramid steps and derivatives.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <opencv2/imgproc.hpp>

#include "image/planes.h"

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
void GaussianRow(const float* src, int count, const GaussianKernel& kernel, float* dst) {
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

// Ring of row-filtered lines: row r lives in slot r % size. Holding 2h + 1
// rows is enough for a column window of half-width h, so the separable
// filters need no full-size temporary plane.
class RowRing {
 public:
  RowRing(int rows, int cols) : m_rows(rows), m_cols(cols), m_data(static_cast<std::size_t>(rows) * cols) {}
  float* Row(int r) { return m_data.data() + static_cast<std::size_t>(r % m_rows) * m_cols; }

 private:
  int m_rows;
  int m_cols;
  std::vector<float> m_data;
};

// Gaussian down the columns: output row i adds the row-filtered rows
// i - n .. i + n, one weight at a time over the whole row.
template <typename RowFilter>
void GaussianColumns(int rows, int cols, const GaussianKernel& kernel, RowFilter rowFilter, cv::Mat& out) {
  const int n = kernel.n;
  const int last = rows - 1;
  const float* w = kernel.weights.data();
  RowRing ring(2 * n + 1, cols);
  int filtered = 0;
  for (int i = 0; i < rows; ++i) {
    for (const int need = std::min(last, i + n); filtered <= need; ++filtered) rowFilter(filtered, ring.Row(filtered));
    float* d = out.ptr<float>(i);
    const int lo = std::max(0, n - i);
    const int hi = std::min(2 * n, n + last - i);
    std::fill(d, d + cols, 0.0f);
    for (int k = lo; k <= hi; ++k) {
      const float wk = w[k];
      const float* s = ring.Row(i - n + k);
      for (int c = 0; c < cols; ++c) d[c] += wk * s[c];
    }
    if (lo > 0 || hi < 2 * n) {
      const float div = GaussianDivisor(kernel, i, rows, lo, hi);
      for (int c = 0; c < cols; ++c) d[c] /= div;
    }
  }
}

// Moving average down the columns, with one running sum per column.
template <typename RowFilter>
void MovingAverageColumns(int rows, int cols, int h, RowFilter rowFilter, cv::Mat& out) {
  RowRing ring(2 * h + 1, cols);
  std::vector<double> sum(cols, 0.0);
  for (int j = 0; j < h; ++j) {
    float* s = ring.Row(j);
    rowFilter(j, s);
    for (int c = 0; c < cols; ++c) sum[c] += s[c];
  }
  for (int i = 0; i < rows; ++i) {
    if (i + h < rows) {
      float* s = ring.Row(i + h);
      rowFilter(i + h, s);
      for (int c = 0; c < cols; ++c) sum[c] += s[c];
    }
    const double count = std::min(rows - 1, i + h) - std::max(0, i - h) + 1;
    float* d = out.ptr<float>(i);
    for (int c = 0; c < cols; ++c) d[c] = static_cast<float>(sum[c] / count);
    if (i - h >= 0) {
      const float* s = ring.Row(i - h);
      for (int c = 0; c < cols; ++c) sum[c] -= s[c];
    }
  }
}

bool FilterApplies(int a, int b, int width, int height) {
  // 64-bit so that a huge half-width cannot overflow.
  return a >= 1 && b >= 1 && 2LL * a + 1 < width && 2LL * b + 1 < height;
}

}  // namespace

CFloatPlane CFloatPlane::BoxBlur(int a, int b) const {
  const int w = GetWidth(), h = GetHeight();
  if (!FilterApplies(a, b, w, h)) return *this;
  CFloatPlane out(w, h, Uninitialised{});
  MovingAverageColumns(
      h, w, b, [&](int r, float* dst) { MovingAverageLine(m_mat.ptr<float>(r), 1, w, a, dst, 1); }, out.m_mat);
  return out;
}

CFloatPlane CFloatPlane::GaussianBlur(int a, int b, int sigmaX, int sigmaY) const {
  const int w = GetWidth(), h = GetHeight();
  if (!FilterApplies(a, b, w, h) || sigmaX < 1 || sigmaY < 1) return *this;
  const GaussianKernel kx(a, sigmaX);
  const GaussianKernel ky(b, sigmaY);
  CFloatPlane out(w, h, Uninitialised{});
  GaussianColumns(
      h, w, ky, [&](int r, float* dst) { GaussianRow(m_mat.ptr<float>(r), w, kx, dst); }, out.m_mat);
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
