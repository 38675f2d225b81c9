// Byte and float planes: construction, element operations, morphology and
// contours. The separable filters, pyramids and derivatives live in
// plane_filters.cpp, the Fourier transform in fft.cpp.
#include "image/planes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include <opencv2/imgproc.hpp>

#include "image/scratch.h"

namespace kp {

namespace {

// The cast widens before the multiplication, so the count of a very large plane does not overflow
// int. It counts elements, not bytes; the float code multiplies by sizeof(float) itself.
std::size_t Total(const cv::Mat& m) { return static_cast<std::size_t>(m.rows) * m.cols; }

bool SameSize(const cv::Mat& a, const cv::Mat& b) { return a.rows == b.rows && a.cols == b.cols; }

// Builds the kernel for Erode and Dilate. An empty matrix is a valid answer here, because OpenCV
// reads it as its default kernel.
cv::Mat StructuringElement(int size, int shape) {
  int cvShape;
  switch (shape) {
    case kElementRect:
      cvShape = cv::MORPH_RECT;
      break;
    case kElementEllipse:
      cvShape = cv::MORPH_ELLIPSE;
      break;
    case kElementCross:
      cvShape = cv::MORPH_CROSS;
      break;
    default:
      return cv::Mat();  // the library's default 3 x 3 rectangle
  }
  if (size < 1) return cv::Mat();
  return cv::getStructuringElement(cvShape, cv::Size(size, size), cv::Point(size / 2, size / 2));
}

// Plane memory from the scratch pool: planes as large as the image come and
// go with every operation, and a block the process has touched before costs
// no page faults. The block's size rides in the allocation record.
class ScratchMatAllocator : public cv::MatAllocator {
 public:
  // Works from the innermost dimension outwards, so each step is the byte size of everything
  // inside it. For 3 rows x 5 columns of floats, step[1] = 4, step[0] = 20 and the total is 60
  // bytes.
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag,
                         cv::UMatUsageFlags) const override {
    std::size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
      if (step) {
        // A row step supplied by the caller counts only together with the caller's own memory,
        // which may have padded rows. Memory taken from the pool is packed tightly.
        if (data && step[i] != cv::Mat::AUTO_STEP)
          total = step[i];
        else
          step[i] = total;
      }
      total *= static_cast<std::size_t>(sizes[i]);
    }
    auto* u = new cv::UMatData(this);
    u->size = total;
    if (data) {
      u->data = u->origdata = static_cast<uchar*>(data);
      // This flag tells deallocate that the memory belongs to the caller and must not go to the
      // pool.
      u->flags |= cv::UMatData::USER_ALLOCATED;
    } else {
      std::size_t block = 0;
      try {
        u->data = u->origdata = static_cast<uchar*>(TakeScratch(total, block));
      } catch (...) {
        // Nobody else holds the record yet, so it would leak if the pool failed to deliver.
        delete u;
        throw;
      }
      // The number itself is stored in the pointer field and is never dereferenced; deallocate
      // casts it back for GiveScratch.
      u->userdata = reinterpret_cast<void*>(block);
    }
    return u;
  }
  bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }
  void deallocate(cv::UMatData* u) const override {
    if (!u) return;
    // The block goes back before the record is deleted, since its address and size are read from
    // that record.
    if (!(u->flags & cv::UMatData::USER_ALLOCATED))
      GiveScratch(u->origdata, reinterpret_cast<std::size_t>(u->userdata));
    delete u;
  }
};

cv::MatAllocator* ScratchAllocator() {
  // A function-local static is initialised once even when several threads arrive together.
  static cv::MatAllocator* allocator = new ScratchMatAllocator;  // outlives every plane
  return allocator;
}

// The allocator has to be set before create, which is the call that takes the memory. The pixels
// are not cleared, so the caller must write each of them before reading.
cv::Mat PooledMat(int rows, int cols, int type) {
  cv::Mat m;
  m.allocator = ScratchAllocator();
  m.create(rows, cols, type);
  return m;
}

// Assigning a cv::Mat would only share the pixels by reference count, and a change to one plane
// would show in the other. m already has the right size and type, so copyTo fills the pooled block
// instead of allocating another.
cv::Mat PooledCopy(const cv::Mat& other) {
  cv::Mat m = PooledMat(other.rows, other.cols, other.type());
  other.copyTo(m);
  return m;
}

}  // namespace

void FloatsToBytes(const float* in, std::size_t n, std::uint8_t* out) {
  // maxps and minps return their second operand when the first is NaN, so
  // these are FloatToByte's comparisons lane by lane.
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f);
  const auto convert = [&](const float* p) {
    // The operand order matters: with the operands of _mm_max_ps swapped, a NaN would pass through
    // it, become 1 in _mm_min_ps and end as 255 instead of 0.
    const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), zero), one);
    return _mm_cvttps_epi32(_mm_mul_ps(clamped, scale));
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // The packs narrow 32 to 16 to 8 bits with saturation, which changes nothing here because each
    // value is already 0..255. 0.5 gives 127.5 and is truncated to 127.
    const __m128i lo = _mm_packs_epi32(convert(in + i), convert(in + i + 4));
    const __m128i hi = _mm_packs_epi32(convert(in + i + 8), convert(in + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  // The remainder goes one by one: for n = 35 the vector loop handles 32 values and this one
  // handles 3.
  for (; i < n; ++i) out[i] = FloatToByte(in[i]);
}

// min and max are inputs as well as outputs, so the caller must seed them before the first run and
// can then chain runs. Each lane starts from the seed, so lanes that saw no data (n < 4) leave the
// result unchanged.
void MinMaxRun(const float* p, std::size_t n, float& min, float& max) {
  __m128 mn = _mm_set1_ps(min), mx = _mm_set1_ps(max);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(p + i);
    // The running value is the second operand, which is the one returned when v holds a NaN.
    mn = _mm_min_ps(v, mn);
    mx = _mm_max_ps(v, mx);
  }
  // The first four entries hold the lane minima, the last four the lane maxima.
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

// ---------------------------------------------------------------- CBytePlane

CBytePlane::CBytePlane() : m_mat(0, 0, CV_8UC1) {}

// Pooled memory may hold old pixels, hence the explicit clearing when there is no source.
CBytePlane::CBytePlane(int width, int height, const std::uint8_t* src) : m_mat(PooledMat(height, width, CV_8UC1)) {
  if (src)
    CopyFrom(src);
  else if (!m_mat.empty())
    std::memset(m_mat.data, 0, Total(m_mat));
}

CBytePlane::CBytePlane(const CBytePlane& other) : m_mat(PooledCopy(other.m_mat)) {}

CBytePlane& CBytePlane::operator=(const CBytePlane& other) {
  // The copy is complete before the old matrix is released, so a failed allocation leaves this
  // plane intact. Pointers taken earlier from GetBytes are stale after the assignment.
  if (this != &other) m_mat = PooledCopy(other.m_mat);
  return *this;
}

void CBytePlane::CopyFrom(const std::uint8_t* src) {
  if (src && !m_mat.empty()) std::memcpy(m_mat.data, src, Total(m_mat));
}

void CBytePlane::CopyTo(std::uint8_t* dst) const {
  if (dst && !m_mat.empty()) std::memcpy(dst, m_mat.data, Total(m_mat));
}

CFloatPlane CBytePlane::ToFloat() const {
  // Clearing the plane first would be wasted work, as the loop writes every element.
  CFloatPlane out(GetWidth(), GetHeight(), CFloatPlane::Uninitialised{});
  const std::uint8_t* s = m_mat.data;
  float* d = out.GetData();
  const std::size_t n = Total(m_mat);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<float>(s[i]) / 255.0f;
  return out;
}

void CBytePlane::FromFloat(const CFloatPlane& p) {
  if (!SameSize(m_mat, p.GetMat())) return;
  FloatsToBytes(p.GetData(), Total(m_mat), m_mat.data);
}

void CBytePlane::ApplyTable(const std::uint8_t* table) {
  if (!table) return;
  std::uint8_t* d = m_mat.data;
  const std::size_t n = Total(m_mat);
  for (std::size_t i = 0; i < n; ++i) d[i] = table[d[i]];
}

void CBytePlane::AddOffset(int a) {
  std::uint8_t table[256];
  // In long long, i + offset cannot overflow even for an offset near the limits of int.
  const long long offset = a;
  // With a = 100, 200 becomes 255 and 20 becomes 120; with a = -20, 10 becomes 0.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(std::clamp<long long>(i + offset, 0, 255));
  ApplyTable(table);
}

void CBytePlane::MedianTo(CBytePlane& target, int a) const {
  if (a < 0 || !SameSize(m_mat, target.m_mat) || m_mat.empty()) return;
  try {
    // Filtering into a separate matrix keeps target unchanged if the library throws, and lets
    // target be this plane.
    cv::Mat result(m_mat.rows, m_mat.cols, CV_8UC1);
    cv::medianBlur(m_mat, result, 2 * a + 1);
    result.copyTo(target.m_mat);
  } catch (const cv::Exception&) {
  }
}

void CBytePlane::FlipLeftRight() {
  for (int r = 0; r < m_mat.rows; ++r) {
    std::uint8_t* row = m_mat.ptr<std::uint8_t>(r);
    std::reverse(row, row + m_mat.cols);
  }
}

// The two row indices walk towards each other and stop when they meet. With 5 rows, 0 and 4 then 1
// and 3 are swapped, and row 2 stays.
void CBytePlane::FlipTopBottom() {
  const std::size_t w = static_cast<std::size_t>(m_mat.cols);
  for (int top = 0, bottom = m_mat.rows - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(m_mat.ptr<std::uint8_t>(top), m_mat.ptr<std::uint8_t>(top) + w, m_mat.ptr<std::uint8_t>(bottom));
}

void CBytePlane::FlipBoth() {
  // A continuous plane turned by 180 degrees is its byte sequence reversed.
  std::reverse(m_mat.data, m_mat.data + Total(m_mat));
}

void CBytePlane::Erode(int iterations, int size, int shape) {
  if (m_mat.empty()) return;
  try {
    // An anchor of (-1, -1) means the element's centre. With OpenCV's default border, pixels
    // beyond the edge do not take part, so a region touching the edge is not eaten away from
    // outside.
    cv::erode(m_mat, m_mat, StructuringElement(size, shape), cv::Point(-1, -1), std::max(1, iterations));
  } catch (const cv::Exception&) {
  }
}

void CBytePlane::Dilate(int iterations, int size, int shape) {
  if (m_mat.empty()) return;
  try {
    cv::dilate(m_mat, m_mat, StructuringElement(size, shape), cv::Point(-1, -1), std::max(1, iterations));
  } catch (const cv::Exception&) {
  }
}

// The order is what makes it an opening: erosion removes specks smaller than the element, then
// dilation regrows what survived. Reversed, it would close gaps instead.
void CBytePlane::Open(int iterations, int size, int shape) {
  Erode(iterations, size, shape);
  Dilate(iterations, size, shape);
}

namespace {
// The contour finder of the library generation these tools were tuned on left
// the outermost pixel frame out of the search (regions touching the edge were
// clipped by one pixel); counts and filled shapes depend on that, so keep it.
cv::Mat ContourInput(const cv::Mat& m) {
  // The clone is needed because row() and col() are views, and clearing them would otherwise write
  // into the plane itself. With a side of 1 or 2 pixels nothing is left to search.
  cv::Mat in = m.clone();
  if (in.rows > 0 && in.cols > 0) {
    in.row(0).setTo(0);
    in.row(in.rows - 1).setTo(0);
    in.col(0).setTo(0);
    in.col(in.cols - 1).setTo(0);
  }
  return in;
}
}  // namespace

int CBytePlane::CountContours() const {
  if (m_mat.empty()) return 0;
  try {
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    // RETR_TREE also returns hole borders, which is what makes a ring count 2. The approximation
    // only thins the points of each contour and does not affect the count.
    cv::findContours(ContourInput(m_mat), contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_TC89_KCOS);
    return static_cast<int>(contours.size());
  } catch (const cv::Exception&) {
    return 0;
  }
}

// Works on shapes drawn into a fresh plane, so a library failure leaves the old pixels. A 5 x 5
// plane of non-zero bytes ends as a 3 x 3 block of ones inside a frame of zeros; without contours
// the plane becomes all 0.
void CBytePlane::FillExternalContours() {
  if (m_mat.empty()) return;
  try {
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(ContourInput(m_mat), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    cv::Mat filled = cv::Mat::zeros(m_mat.rows, m_mat.cols, CV_8UC1);
    if (!contours.empty()) cv::drawContours(filled, contours, -1, cv::Scalar(1), cv::FILLED, cv::LINE_8);
    filled.copyTo(m_mat);
  } catch (const cv::Exception&) {
  }
}

// ---------------------------------------------------------------- CFloatPlane

CFloatPlane::CFloatPlane() : m_mat(0, 0, CV_32FC1) {}

CFloatPlane::CFloatPlane(int width, int height, const float* src) : m_mat(PooledMat(height, width, CV_32FC1)) {
  if (m_mat.empty()) return;
  if (src)
    std::memcpy(m_mat.data, src, Total(m_mat) * sizeof(float));
  else
    std::memset(m_mat.data, 0, Total(m_mat) * sizeof(float));
}

// The elements start out indeterminate, so use this only where each one is written before it is
// read.
CFloatPlane::CFloatPlane(int width, int height, Uninitialised) : m_mat(PooledMat(height, width, CV_32FC1)) {}

CFloatPlane::CFloatPlane(const CFloatPlane& other) : m_mat(PooledCopy(other.m_mat)) {}

CFloatPlane& CFloatPlane::operator=(const CFloatPlane& other) {
  if (this != &other) m_mat = PooledCopy(other.m_mat);
  return *this;
}

void CFloatPlane::GetInfo(int* width, int* height, float** data) {
  if (width) *width = GetWidth();
  if (height) *height = GetHeight();
  if (data) *data = GetData();
}

void CFloatPlane::GetInfo(int* width, int* height, const float** data) const {
  if (width) *width = GetWidth();
  if (height) *height = GetHeight();
  if (data) *data = GetData();
}

namespace {

// Treats both planes as one continuous run, which holds as long as neither matrix has padded rows.
// a and b may be the same plane, because each element is read before it is written: adding a plane
// to itself doubles it.
template <typename Op>
void Binary(cv::Mat& a, const cv::Mat& b, Op op) {
  if (!SameSize(a, b)) return;
  float* d = reinterpret_cast<float*>(a.data);
  const float* s = reinterpret_cast<const float*>(b.data);
  const std::size_t n = Total(a);
  for (std::size_t i = 0; i < n; ++i) d[i] = op(d[i], s[i]);
}

template <typename Op>
void Unary(cv::Mat& a, Op op) {
  float* d = reinterpret_cast<float*>(a.data);
  const std::size_t n = Total(a);
  for (std::size_t i = 0; i < n; ++i) d[i] = op(d[i]);
}

}  // namespace

void CFloatPlane::Add(const CFloatPlane& o) {
  Binary(m_mat, o.m_mat, [](float a, float b) { return a + b; });
}
void CFloatPlane::Sub(const CFloatPlane& o) {
  Binary(m_mat, o.m_mat, [](float a, float b) { return a - b; });
}
void CFloatPlane::Mul(const CFloatPlane& o) {
  Binary(m_mat, o.m_mat, [](float a, float b) { return a * b; });
}
void CFloatPlane::Div(const CFloatPlane& o) {
  // The test also catches -0.0. A NaN divisor passes it and gives NaN.
  Binary(m_mat, o.m_mat, [](float a, float b) { return b != 0.0f ? a / b : 0.0f; });
}
void CFloatPlane::AddScalar(float x) {
  Unary(m_mat, [x](float a) { return a + x; });
}
void CFloatPlane::SubScalar(float x) {
  Unary(m_mat, [x](float a) { return a - x; });
}
void CFloatPlane::MulScalar(float x) {
  Unary(m_mat, [x](float a) { return a * x; });
}
void CFloatPlane::DivScalar(float x) {
  // Unlike Div, this does not test the divisor: x = 0 yields infinities or NaN.
  Unary(m_mat, [x](float a) { return a / x; });
}
void CFloatPlane::SubFromScalar(float x) {
  Unary(m_mat, [x](float a) { return x - a; });
}
void CFloatPlane::Max(const CFloatPlane& o) {
  // A comparison with NaN is false, so this plane's value stays whenever either side is NaN. Min
  // and MaxMagnitude behave the same way.
  Binary(m_mat, o.m_mat, [](float a, float b) { return b > a ? b : a; });
}
void CFloatPlane::Min(const CFloatPlane& o) {
  Binary(m_mat, o.m_mat, [](float a, float b) { return b < a ? b : a; });
}
void CFloatPlane::MaxMagnitude(const CFloatPlane& o) {
  // The winner keeps its sign: -3 against 2 stays -3.
  Binary(m_mat, o.m_mat, [](float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; });
}

void CFloatPlane::Fill(float value) {
  Unary(m_mat, [value](float) { return value; });
}

void CFloatPlane::CopyFrom(const CFloatPlane& other) {
  // Copying a plane onto itself is skipped because memcpy must not be given overlapping ranges.
  if (this == &other || !SameSize(m_mat, other.m_mat) || m_mat.empty()) return;
  std::memcpy(m_mat.data, other.m_mat.data, Total(m_mat) * sizeof(float));
}

// Goes row by row because rows of different widths start at different offsets. A 4 x 3 plane
// filled from a 6 x 2 one receives 4 x 2 values, and its third row stays as it was.
void CFloatPlane::CopyTopLeftFrom(const CFloatPlane& other) {
  if (this == &other) return;
  const int w = std::min(GetWidth(), other.GetWidth());
  const int h = std::min(GetHeight(), other.GetHeight());
  if (w <= 0) return;
  for (int r = 0; r < h; ++r)
    std::memcpy(m_mat.ptr<float>(r), other.m_mat.ptr<float>(r), static_cast<std::size_t>(w) * sizeof(float));
}

void CFloatPlane::MinMax(float& min, float& max) const {
  const std::size_t n = Total(m_mat);
  if (n == 0) {
    min = max = 0.0f;
    return;
  }
  const float* d = GetData();
  float mn = d[0], mx = d[0];
  for (std::size_t i = 1; i < n; ++i) {
    mn = d[i] < mn ? d[i] : mn;
    mx = d[i] > mx ? d[i] : mx;
  }
  min = mn;
  max = mx;
}

void CFloatPlane::NormalizeRange() {
  float mn, mx;
  MinMax(mn, mx);
  const float range = mx - mn;
  // The threshold avoids dividing by almost nothing on a flat plane, which would blow rounding
  // noise up to full range. Values from -1 to 3 have range 4, so 1 maps to 0.5. A NaN range fails
  // the test and also leads to zeros.
  if (range >= 0.00002f)
    // A true division, so that the maximum lands on exactly 1.
    Unary(m_mat, [mn, range](float v) { return (v - mn) / range; });
  else
    Fill(0.0f);
}

// Clamping comes first, so the maximum is taken over the values that remain: -2, 1, 4 become 0,
// 0.25, 1. Below the threshold the clamped values stay as they are, whereas NormalizeRange would
// zero them.
void CFloatPlane::NormalizeMax() {
  Unary(m_mat, [](float v) { return v < 0.0f ? 0.0f : v; });
  float mn, mx;
  MinMax(mn, mx);
  if (mx > 0.00002f) Unary(m_mat, [mx](float v) { return v / mx; });
}

// A negative base with a fractional exponent has no real result and std::pow would return NaN,
// hence the magnitude. -4 to the power 0.5 gives 2, while -2 to the power 3 keeps its sign and
// gives -8.
void CFloatPlane::Pow(float exponent) {
  // A non-integer power works on magnitudes, as the library always did.
  if (exponent == std::floor(exponent))
    Unary(m_mat, [exponent](float v) { return std::pow(v, exponent); });
  else
    Unary(m_mat, [exponent](float v) { return std::pow(std::fabs(v), exponent); });
}

// ---------------------------------------------------------------- CPointStack

CPointStack::CPointStack(std::size_t capacity) : m_x(capacity), m_y(capacity) {}

// m_top is both the count and the next free slot. On a full stack the point is dropped, so the
// caller has to check the result: with capacity 2 the third push returns 0.
int CPointStack::Push(int x, int y) {
  if (m_top >= m_x.size()) return 0;
  m_x[m_top] = x;
  m_y[m_top] = y;
  ++m_top;
  return 1;
}

// m_top is decremented first because it lies one past the top point. On an empty stack x and y are
// left untouched.
int CPointStack::Pop(int& x, int& y) {
  if (m_top == 0) return 0;
  --m_top;
  x = m_x[m_top];
  y = m_y[m_top];
  return 1;
}

}  // namespace kp
