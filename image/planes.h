#pragma once
// Single 8-bit and 32-bit float image planes: the working form of every image
// operation. A plane owns one continuous single-channel cv::Mat (rows without
// padding). Float planes normally hold 0..1 (byte / 255).
//
// OpenCV failures never escape: a failed library call leaves its destination
// unchanged (a new result plane is then all zero) and the operation goes on.
// Allocation failures (std::bad_alloc, cv::Exception for out-of-memory inside
// a plane constructor) propagate to the caller.
//
// Planes are not thread-safe objects; distinct planes may be used from
// different threads at once (the FFT planner is serialised internally).
#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace kp {

class CFloatPlane;

// out[i] = FloatToByte(in[i]) for i < n, four at a time.
void FloatsToBytes(const float* in, std::size_t n, std::uint8_t* out);
// Folds p[0 .. n - 1] into min and max, comparing as CFloatPlane::MinMax does
// (a NaN never replaces the running value).
void MinMaxRun(const float* p, std::size_t n, float& min, float& max);

// A value 0..1 as a byte: v <= 0 (or NaN) gives 0, v >= 1 gives 255, otherwise
// trunc(v * 255). Written with selects so that loops over it vectorise.
inline std::uint8_t FloatToByte(float v) {
  const float low = v > 0.0f ? v : 0.0f;
  const float clamped = low < 1.0f ? low : 1.0f;
  return static_cast<std::uint8_t>(static_cast<int>(clamped * 255.0f));
}

// Structuring element shapes for Erode, Dilate and Open. Any other value (or a
// size below 1) selects the default 3 x 3 rectangle.
inline constexpr int kElementRect = 1;
inline constexpr int kElementEllipse = 2;
inline constexpr int kElementCross = 3;

class CBytePlane {
 public:
  // Empty 0 x 0 plane.
  CBytePlane();
  // width x height plane (sides >= 0), zero-filled, or copied from
  // width * height bytes of src (rows top to bottom, no padding).
  CBytePlane(int width, int height, const std::uint8_t* src = nullptr);
  CBytePlane(const CBytePlane& other);             // deep copy
  CBytePlane& operator=(const CBytePlane& other);  // deep copy
  CBytePlane(CBytePlane&&) noexcept = default;
  CBytePlane& operator=(CBytePlane&&) noexcept = default;

  int GetWidth() const { return m_mat.cols; }
  int GetHeight() const { return m_mat.rows; }
  // The width * height pixel bytes, continuous; null for an empty plane.
  std::uint8_t* GetBytes() { return m_mat.data; }
  const std::uint8_t* GetBytes() const { return m_mat.data; }
  // The owned matrix (CV_8UC1). Do not reallocate it to another size or type.
  cv::Mat& GetMat() { return m_mat; }
  const cv::Mat& GetMat() const { return m_mat; }

  // width * height bytes in or out.
  void CopyFrom(const std::uint8_t* src);
  void CopyTo(std::uint8_t* dst) const;

  // Every byte divided by 255.
  CFloatPlane ToFloat() const;
  // v <= 0 (or NaN) gives 0, v >= 1 gives 255, otherwise trunc(v * 255).
  // Nothing happens when the sizes differ.
  void FromFloat(const CFloatPlane& p);

  // p = table[p] with a 256-entry table.
  void ApplyTable(const std::uint8_t* table);
  // p = clamp(p + a, 0, 255).
  void AddOffset(int a);
  // target = median of the (2a+1) x (2a+1) neighbourhood (edges replicated).
  // target must have this plane's size (it may be this plane); otherwise, or
  // for a < 0, target is left unchanged.
  void MedianTo(CBytePlane& target, int a) const;

  void FlipLeftRight();
  void FlipTopBottom();
  void FlipBoth();

  // Morphology in place with a size x size element of the given shape
  // (kElement*), anchored at its centre. iterations < 1 count as 1.
  void Erode(int iterations, int size, int shape);
  void Dilate(int iterations, int size, int shape);
  // Erode iterations times, then dilate iterations times.
  void Open(int iterations, int size, int shape);

  // Number of contours (outer borders and hole borders, the whole tree) of
  // the non-zero pixels: a filled blob counts 1, a ring 2.
  int CountContours() const;
  // Replaces the plane by its outermost contours filled with 1 (holes
  // become 1); everything else 0.
  void FillExternalContours();

  // Turns a plane holding a copy of the overlay mask into overlay codes 0..4
  // (flags: 1 outside, 2 inside, 4 outlines, 8 region numbers).
  void DrawOverlayCodes(int flags, int labelSize);

  // Image operations on the plane as values 0..1: each converts to a float
  // plane, runs the float operation and converts back with FromFloat
  // (Equalize works on the bytes). Defined with the colour, tone and filter
  // operations.
  void Equalize();
  void MaxContrast();
  void EdgeEnhance(float weight);
  void FlatField(int radius);
  void Unsharp(float latitude, float boost, float combine, int radius);
  void Darkfield(int levels);
  void RevealTexture();
  void Deblur(int levels, float coarseGain, float fineGain, float exponent);

 private:
  cv::Mat m_mat;
};

class CFloatPlane {
 public:
  // Empty 0 x 0 plane.
  CFloatPlane();
  // width x height plane (sides >= 0), zero-filled, or copied from
  // width * height floats of src.
  CFloatPlane(int width, int height, const float* src = nullptr);
  CFloatPlane(const CFloatPlane& other);             // deep copy
  CFloatPlane& operator=(const CFloatPlane& other);  // deep copy
  CFloatPlane(CFloatPlane&&) noexcept = default;
  CFloatPlane& operator=(CFloatPlane&&) noexcept = default;

  CFloatPlane Clone() const { return *this; }

  // Each output pointer may be null.
  void GetInfo(int* width, int* height, float** data);
  void GetInfo(int* width, int* height, const float** data) const;
  int GetWidth() const { return m_mat.cols; }
  int GetHeight() const { return m_mat.rows; }
  float* GetData() { return reinterpret_cast<float*>(m_mat.data); }
  const float* GetData() const { return reinterpret_cast<const float*>(m_mat.data); }
  // The owned matrix (CV_32FC1). Do not reallocate it to another size or type.
  cv::Mat& GetMat() { return m_mat; }
  const cv::Mat& GetMat() const { return m_mat; }

  // Element-wise this = this op other. Nothing happens when the sizes
  // differ. Div gives 0 where the divisor is 0.
  void Add(const CFloatPlane& other);
  void Sub(const CFloatPlane& other);
  void Mul(const CFloatPlane& other);
  void Div(const CFloatPlane& other);
  void AddScalar(float x);
  void SubScalar(float x);
  void MulScalar(float x);
  void DivScalar(float x);
  // this = x - this.
  void SubFromScalar(float x);
  // Element-wise maximum / minimum with other (same size, else nothing).
  void Max(const CFloatPlane& other);
  void Min(const CFloatPlane& other);
  // Per element keeps the value of larger absolute value; this one on a tie.
  void MaxMagnitude(const CFloatPlane& other);

  void Fill(float value);
  // Same size only; otherwise nothing.
  void CopyFrom(const CFloatPlane& other);
  // Copies the overlapping top-left min(widths) x min(heights) block.
  void CopyTopLeftFrom(const CFloatPlane& other);

  // Smallest and largest value; both 0 for an empty plane.
  void MinMax(float& min, float& max) const;
  // (v - min) / (max - min) when max - min >= 0.00002, else every value 0.
  void NormalizeRange();
  // Negative values become 0; then, when the maximum exceeds 0.00002, every
  // value is divided by it.
  void NormalizeMax();
  // v = v^exponent; for a non-integer exponent |v|^exponent (OpenCV pow).
  void Pow(float exponent);

  // 5 x 5 Gaussian pyramid steps. PyrDown: new plane of width / 2 x
  // height / 2. PyrUp: new plane of 2 width x 2 height. PyrUpInto writes
  // into a target of exactly double size (otherwise it is left unchanged).
  CFloatPlane PyrDown() const;
  CFloatPlane PyrUp() const;
  void PyrUpInto(CFloatPlane& target) const;

  // First derivative in x or y with an aperture of 1, 3, 5 or 7.
  CFloatPlane SobelX(int aperture) const;
  CFloatPlane SobelY(int aperture) const;
  // Laplacian with the 3 x 3 cross kernel (aperture 1).
  CFloatPlane Laplacian() const;
  // sqrt(SobelX(3)^2 + SobelY(3)^2), then NormalizeMax.
  CFloatPlane GradientMagnitude() const;

  // Separable moving average with half-widths a (along rows) and b (along
  // columns); the window shrinks at the edges (edge-renormalised). An
  // unfiltered copy when a or b is below 1, 2a + 1 >= width or
  // 2b + 1 >= height.
  CFloatPlane BoxBlur(int a, int b) const;
  // Separable edge-renormalised Gaussian, half-widths a and b, sigmas in
  // pixels. An unfiltered copy under BoxBlur's conditions or when a sigma
  // is below 1.
  CFloatPlane GaussianBlur(int a, int b, int sigmaX, int sigmaY) const;

  // Mirror extension for a pyramid of `levels` levels (levels < 0 count as
  // 0): with s = 2^levels, W and H the sides rounded up to multiples of s
  // (at least s), the result is 2W x 2H, the symmetric extension of the
  // plane to W x H in its top-left quarter and that block mirrored in the
  // other three. An empty plane gives an empty plane.
  CFloatPlane MirrorPad(int levels) const;

  // Complex spectrum plane: height rows of 2 * (width / 2 + 1) floats,
  // interleaved (real, imaginary), unnormalised.
  CFloatPlane ForwardFft() const;
  // Inverse real transform of this spectrum into `real`, whose size gives
  // the transform size; unnormalised (a round trip multiplies by
  // width * height). Nothing happens unless this plane has real's height
  // and 2 * (real width / 2 + 1) columns.
  void InverseFftInto(CFloatPlane& real) const;

  // On a complex spectrum plane: every coefficient whose magnitude is at
  // least minMagnitude is divided by its magnitude (phase kept), every
  // other coefficient becomes 0. Defined with the filter operations.
  void SplitMagnitude(float minMagnitude);
  // With g the largest absolute value: v = sign(v) * g * (|v| / g)^exponent;
  // all 0 when g < 0.00002. Defined with the filter operations.
  void PowerCompress(float exponent);

 private:
  friend class CBytePlane;
  struct Uninitialised {};
  CFloatPlane(int width, int height, Uninitialised);

  cv::Mat m_mat;
};

// Normalised Gaussian weights of half-width n (n < 0 counts as 0):
// weights[k] = exp(-(n - k)^2 / (2 sigma^2)) for k < n, weights[n] = 1,
// mirrored above n, all divided by their sum; edgeSums[j] = sum of
// weights[0 .. n + j] for j < n.
struct GaussianKernel {
  GaussianKernel(int halfWidth, double sigma);
  int n = 0;
  std::vector<float> weights;   // 2n + 1
  std::vector<float> edgeSums;  // n
};

// One line of count samples, `stride` floats apart, filtered into dst
// (dstStride apart; dst must not overlap src). Output i averages the samples
// i - h .. i + h that exist.
void MovingAverageLine(const float* src, std::ptrdiff_t stride, int count, int h, float* dst, std::ptrdiff_t dstStride);
// CFloatPlane::BoxBlur of a w x h byte plane taken as bytes / 255 (exactly
// ToFloat then BoxBlur), written to out (w x h floats). Requires a, b >= 1,
// 2a + 1 < w and 2b + 1 < h. Returns the largest value written.
float MovingAverageBytes(const std::uint8_t* bytes, int w, int h, int a, int b, float* out);
// The same of the value plane (largest of r, g, b) of the w x h colour planes
// at rgb, which it also writes to value (in the same pass where the half
// widths allow the banded sums).
float MovingAverageOfValue(const std::uint8_t* rgb, int w, int h, int a, int b, std::uint8_t* value, float* out);
// Gaussian of one line; near the edges only the weights that meet samples are
// used, divided by the kernel's edge sums.
void GaussianLine(const float* src, std::ptrdiff_t stride, int count, const GaussianKernel& kernel, float* dst,
                  std::ptrdiff_t dstStride);

// Bounded stack of points for the flood fills; it never grows.
class CPointStack {
 public:
  explicit CPointStack(std::size_t capacity);
  // 1, or 0 when the stack is full.
  int Push(int x, int y);
  // 1 with the top point, or 0 when the stack is empty.
  int Pop(int& x, int& y);
  std::size_t GetCount() const { return m_top; }
  std::size_t GetCapacity() const { return m_x.size(); }

 private:
  std::vector<int> m_x;
  std::vector<int> m_y;
  std::size_t m_top = 0;
};

// Two-dimensional real FFT of height rows x width columns (single precision,
// unnormalised). direction -1: real (height x width floats) -> complex
// (height x (width / 2 + 1) interleaved pairs); direction 1: complex -> real,
// the complex input kept intact; any other direction does nothing. The arrays
// must not overlap.
void RealFft2D(int direction, float* real, float* complex, int width, int height);

}  // namespace kp
