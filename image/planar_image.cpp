/*
 * Keeps the colour planes and both masks of an image in one heap block and does the copying,
 * arithmetic and statistics on them. Plane addresses are not stored but computed by GetPlane from
 * the sides, so the buffer, its size, the sides and the channel count have to change together.
 * Allocate and CopyConstruct obtain the new block first and replace the old one afterwards, so a
 * failed allocation leaves the image as it was. Subtract works on the bytes directly, Divide goes
 * through float planes, and the mask statistics are derived from histograms.
 */
#include "image/planar_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace kp {

namespace {

// A buffer, uninitialised or zeroed; a large one asks for huge pages (before
// its first touch) where they fit whole inside it: operations that walk a
// large image across its rows (rotations) would otherwise miss the address
// translation cache on every row, and their cost per pixel would grow with
// the image. Zeroed comes from calloc, which leaves pages fresh from the
// system untouched: a new image whose masks are never drawn on never faults
// them in.
std::uint8_t* NewBuffer(std::size_t bytes, bool zeroed) {
  // Both calls hand out memory that must go back through free, which is what FreeBuffer does;
  // delete[] would not match.
  auto* data = static_cast<std::uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
  if (!data) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // The start is rounded up and the end down to 2 MiB. A 6 MiB buffer starting at 3 MiB gives 4 to
  // 8 MiB, so 4 MiB are advised; one of 2 MiB at the same place gives an empty range and no call.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint only
#endif
  return data;
}

// True when any of the n bytes is non-zero; scans 8 bytes at a time.
bool AnyNonZero(const std::uint8_t* p, std::size_t n) {
  // Eight words are combined per 64-byte block and tested once, so the scan stops at the first
  // block with a set byte. Of 100 bytes, 64 go through the block loop and 36 through the byte
  // loop. The memcpy allows p to have any alignment.
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    std::uint64_t acc = 0;
    for (int k = 0; k < 8; ++k) {
      std::uint64_t v;
      std::memcpy(&v, p + i + 8 * k, 8);
      acc |= v;
    }
    if (acc) return true;
  }
  for (; i < n; ++i)
    if (p[i]) return true;
  return false;
}

std::size_t CountNonZero(const std::uint8_t* p, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) count += p[i] != 0;
  return count;
}

// Buffer bytes of an image of that format; false when a value is negative or
// the count overflows.
bool ComputeBytes(int width, int height, int channels, std::uint64_t& bytes) {
  if (width < 0 || height < 0 || channels < 0) return false;
  std::uint64_t planes = static_cast<std::uint64_t>(channels) + 2;
  // Two non-negative ints multiply to less than 2^62, so only the multiplication by the plane
  // count can overflow. A 640 x 480 colour image needs 307200 * 5 = 1536000 bytes.
  std::uint64_t area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (__builtin_mul_overflow(area, planes, &bytes)) return false;
  return bytes <= static_cast<std::uint64_t>(SIZE_MAX);
}

}  // namespace

void CPlanarImage::FreeBuffer::operator()(std::uint8_t* p) const { std::free(p); }

CPlanarImage::CPlanarImage() = default;
CPlanarImage::~CPlanarImage() = default;

CPlanarImage::CPlanarImage(const CPlanarImage& other) { CopyConstruct(other); }

CPlanarImage& CPlanarImage::operator=(const CPlanarImage& other) {
  CopyConstruct(other);
  return *this;
}

CPlanarImage::CPlanarImage(CPlanarImage&& other) noexcept { *this = std::move(other); }

// Takes over the buffer and leaves other empty, with zero size, sides and channels, so its
// accessors stay consistent with the missing buffer. Its position and calibration keep their
// values.
CPlanarImage& CPlanarImage::operator=(CPlanarImage&& other) noexcept {
  if (this == &other) return *this;
  x = other.x;
  y = other.y;
  m_data = std::move(other.m_data);
  m_size = std::exchange(other.m_size, 0);
  m_width = std::exchange(other.m_width, 0);
  m_height = std::exchange(other.m_height, 0);
  m_channels = std::exchange(other.m_channels, 0);
  m_xInterval = other.m_xInterval;
  m_yInterval = other.m_yInterval;
  m_magnification = other.m_magnification;
  return *this;
}

std::uint64_t CPlanarImage::BufferBytes(int width, int height, int channels) {
  std::uint64_t bytes = 0;
  // A refused format and an image with a zero side both give 0 here; Allocate uses ComputeBytes
  // directly to tell them apart.
  return ComputeBytes(width, height, channels, bytes) ? bytes : 0;
}

void CPlanarImage::Allocate(int width, int height, int channels, bool zeroed) {
  std::uint64_t bytes = 0;
  if (!ComputeBytes(width, height, channels, bytes)) throw std::bad_alloc();
  // Allocate before touching the fields so a failure leaves the image as it was.
  Buffer data;
  // With a zero side there is no buffer, yet the sides and channels are still recorded below, so
  // callers test m_data.
  if (bytes) data.reset(NewBuffer(static_cast<std::size_t>(bytes), zeroed));
  m_data = std::move(data);
  m_size = static_cast<std::size_t>(bytes);
  m_width = width;
  m_height = height;
  m_channels = channels;
}

std::size_t CPlanarImage::GetPlaneSize() const { return static_cast<std::size_t>(m_width) * m_height; }

// In a 640 x 480 colour image, index 3 (the overlay mask) starts at byte 921600.
std::uint8_t* CPlanarImage::GetPlane(int index) { return m_data.get() + GetPlaneSize() * index; }

const std::uint8_t* CPlanarImage::GetPlane(int index) const { return m_data.get() + GetPlaneSize() * index; }

void CPlanarImage::Create(int width, int height, int channels, const std::uint8_t* src, double xInterval,
                          double yInterval, double magnification, bool bottomUp) {
  // A src with a channel count other than 1 or 3 is ignored, and the image is then zeroed as if
  // there were none.
  const bool filled = src && (channels == 1 || channels == 3);
  // Frees the old buffer, so src must not point into this image itself.
  Allocate(width, height, channels, !filled);
  x = y = 0;
  m_xInterval = xInterval;
  m_yInterval = yInterval;
  m_magnification = magnification;
  if (!m_data) return;

  const std::size_t plane = GetPlaneSize();
  const std::size_t w = static_cast<std::size_t>(width);
  if (!filled) return;
  // The block came uninitialised because src fills the colour planes, so the masks need clearing.
  // They lie next to each other, hence one call for both.
  std::memset(GetOverlayMask(), 0, 2 * plane);
  const std::size_t srcRow = w * channels;
  for (int r = 0; r < height; ++r) {
    // With bottomUp and 3 rows, image rows 0, 1, 2 take source rows 2, 1, 0.
    const std::uint8_t* s = src + srcRow * static_cast<std::size_t>(bottomUp ? height - 1 - r : r);
    const std::size_t offset = w * r;
    if (channels == 1) {
      std::memcpy(GetPlane(0) + offset, s, w);
      continue;
    }
    // OpenCV's split de-interleaves with SIMD: blue, green, red into planes 2, 1, 0.
    const cv::Mat bgr(1, width, CV_8UC3, const_cast<std::uint8_t*>(s));
    cv::Mat planes[3] = {cv::Mat(1, width, CV_8UC1, GetPlane(2) + offset),
                         cv::Mat(1, width, CV_8UC1, GetPlane(1) + offset),
                         cv::Mat(1, width, CV_8UC1, GetPlane(0) + offset)};
    cv::split(bgr, planes);
  }
}

void CPlanarImage::CopyConstruct(const CPlanarImage& other) {
  if (this == &other) return;
  Buffer data;
  if (other.m_size) {
    // No zeroing is needed, as the copy overwrites the whole block. The old buffer is still held
    // at this point, so both exist for a moment.
    data.reset(NewBuffer(other.m_size, false));
    std::memcpy(data.get(), other.m_data.get(), other.m_size);
  }
  m_data = std::move(data);
  m_size = other.m_size;
  x = other.x;
  y = other.y;
  m_width = other.m_width;
  m_height = other.m_height;
  m_channels = other.m_channels;
  m_xInterval = other.m_xInterval;
  m_yInterval = other.m_yInterval;
  m_magnification = other.m_magnification;
}

void CPlanarImage::Assign(const CPlanarImage& other) {
  if (this == &other) return;
  // Slots of one history share their format; anything else gets a buffer of
  // its own size rather than an overrun.
  if (m_size != other.m_size) {
    CopyConstruct(other);
    return;
  }
  if (m_size) std::memcpy(m_data.get(), other.m_data.get(), m_size);
  x = other.x;
  y = other.y;
  m_width = other.m_width;
  m_height = other.m_height;
  m_channels = other.m_channels;
  m_xInterval = other.m_xInterval;
  m_yInterval = other.m_yInterval;
  m_magnification = other.m_magnification;
}

std::unique_ptr<CPlanarImage> CPlanarImage::Crop(int left, int top, int w, int h) const {
  auto out = std::make_unique<CPlanarImage>();
  out->Create(w, h, m_channels, nullptr, m_xInterval, m_yInterval, m_magnification);
  const std::size_t width = static_cast<std::size_t>(m_width);
  for (int c = 0; c < m_channels; ++c) {
    // The source advances by the full image width per row and the result by w. Nothing is clipped,
    // so a rectangle reaching outside would read other bytes.
    const std::uint8_t* s = GetPlane(c) + width * top + left;
    std::uint8_t* d = out->GetPlane(c);
    for (int r = 0; r < h; ++r)
      std::memcpy(d + static_cast<std::size_t>(w) * r, s + width * r, static_cast<std::size_t>(w));
  }
  return out;
}

std::unique_ptr<CPlanarImage> CPlanarImage::ExtractChannel(int index) const {
  if (index < 0 || index >= m_channels) return nullptr;
  auto out = std::make_unique<CPlanarImage>();
  // With one channel, Create copies the plane as it is and clears the new image's masks.
  out->Create(m_width, m_height, 1, GetPlane(index), m_xInterval, m_yInterval, m_magnification);
  return out;
}

int CPlanarImage::CopyPlane(int dstIndex, const CPlanarImage& src, int srcIndex) {
  if (dstIndex < 0 || dstIndex >= m_channels || srcIndex < 0 || srcIndex >= src.m_channels) return 0;
  if (m_width != src.m_width || m_height != src.m_height) return 0;
  // memmove because src may be this very image with the same plane on both sides.
  std::memmove(GetPlane(dstIndex), src.GetPlane(srcIndex), GetPlaneSize());
  return 1;
}

void CPlanarImage::SetGeometry(int width, int height, double xInterval, double yInterval) {
  std::uint64_t bytes = 0;
  // The pixels are not moved, only read with a new row length, so the caller must already have
  // arranged them for it.
  if (!ComputeBytes(width, height, m_channels, bytes) || bytes != m_size) return;
  m_width = width;
  m_height = height;
  m_xInterval = xInterval;
  m_yInterval = yInterval;
}

void CPlanarImage::GetCalibration(double& xInterval, double& yInterval, double& magnification) const {
  xInterval = m_xInterval;
  yInterval = m_yInterval;
  magnification = m_magnification;
}

void CPlanarImage::SetCalibration(double xInterval, double yInterval, double magnification) {
  m_xInterval = xInterval;
  m_yInterval = yInterval;
  m_magnification = magnification;
}

void CPlanarImage::GetPhysicalSize(double& magnification, double& physWidth, double& physHeight) const {
  magnification = m_magnification;
  physWidth = m_width * m_xInterval;
  physHeight = m_height * m_xInterval;
}

// A mask with nothing set is the slowest case, as it is scanned to the end.
bool CPlanarImage::HasOverlay() const { return m_data && AnyNonZero(GetOverlayMask(), GetPlaneSize()); }

bool CPlanarImage::HasSegmentMask() const { return m_data && AnyNonZero(GetSegmentMask(), GetPlaneSize()); }

std::uint64_t CPlanarImage::UsedBytes() const {
  // A 640 x 480 colour image with only one mask in use counts 4 planes, 1228800 bytes. Each call
  // scans the masks again.
  const std::uint64_t planes =
      static_cast<std::uint64_t>(m_channels) + (HasOverlay() ? 1 : 0) + (HasSegmentMask() ? 1 : 0);
  return static_cast<std::uint64_t>(GetPlaneSize()) * planes;
}

double CPlanarImage::MaskAreaFraction() const {
  const std::size_t n = GetPlaneSize();
  if (!m_data || n == 0) return 0.0;
  return static_cast<double>(CountNonZero(GetOverlayMask(), n)) / static_cast<double>(n);
}

bool CPlanarImage::HasBlackPixel() const {
  // An image without colour planes counts as black, which makes Divide refuse it as a reference.
  if (m_channels < 1) return true;
  const std::size_t n = GetPlaneSize();
  const std::uint8_t* p = GetPlane(0);
  if (m_channels == 1) return n && std::memchr(p, 0, n) != nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t any = 0;
    // The OR stays 0 only when the pixel is 0 in each colour plane, so (0, 0, 5) is not black.
    for (int c = 0; c < m_channels; ++c) any |= p[c * n + i];
    if (!any) return true;
  }
  return false;
}

CFloatPlane CPlanarImage::ToFloatPlane(int plane) const {
  // The two indices past the colour planes are the masks, so those can be converted as well.
  if (plane < 0 || plane > m_channels + 1) return CFloatPlane();
  return CBytePlane(m_width, m_height, GetPlane(plane)).ToFloat();
}

void CPlanarImage::FromFloatPlane(int plane, const CFloatPlane& p) {
  if (plane < 0 || plane > m_channels + 1 || p.GetWidth() != m_width || p.GetHeight() != m_height) return;
  if (!m_data) return;
  const float* s = p.GetData();
  std::uint8_t* d = GetPlane(plane);
  const std::size_t n = GetPlaneSize();
  for (std::size_t i = 0; i < n; ++i) {
    const float v = s[i];
    // The negated test also sends NaN to 0, and values from 1 up are settled before the cast,
    // which could not hold them. 0.5 gives 127, as 127.5 is truncated.
    d[i] = !(v > 0.0f) ? 0 : v >= 1.0f ? 255 : static_cast<std::uint8_t>(static_cast<int>(v * 255.0f));
  }
}

CBytePlane CPlanarImage::OverlayToBytePlane() const {
  return CBytePlane(m_width, m_height, m_data ? GetOverlayMask() : nullptr);
}

void CPlanarImage::BytePlaneToOverlay(const CBytePlane& p) {
  if (!m_data || p.GetWidth() != m_width || p.GetHeight() != m_height) return;
  p.CopyTo(GetOverlayMask());
}

int CPlanarImage::Subtract(const CPlanarImage& ref) {
  if (m_width != ref.m_width || m_height != ref.m_height || m_channels != ref.m_channels) return 0;
  // Stops at the end of the colour planes, so the masks of this image are left alone. They follow
  // directly in the same block.
  const std::size_t n = GetPlaneSize() * m_channels;
  std::uint8_t* d = m_data.get();
  const std::uint8_t* r = ref.m_data.get();
  // Clamps at 0 where a plain byte difference would wrap: 10 - 30 gives 0, not 236.
  for (std::size_t i = 0; i < n; ++i) d[i] = d[i] > r[i] ? static_cast<std::uint8_t>(d[i] - r[i]) : 0;
  return 1;
}

int CPlanarImage::Divide(const CPlanarImage& ref) {
  // The channel counts may differ, so a grey reference can serve a colour image. For a grey or
  // colour ref, refusing black pixels keeps the divisor above 0.
  if (m_width != ref.m_width || m_height != ref.m_height || ref.HasBlackPixel()) return 0;
  // The reference is a separate float plane, complete before the first write below, so ref may
  // even be this image.
  CFloatPlane reference = ref.ToFloatPlane(0);
  if (ref.IsColor()) {
    reference.Add(ref.ToFloatPlane(1));
    reference.Add(ref.ToFloatPlane(2));
  }
  reference.NormalizeMax();
  for (int c = 0; c < m_channels; ++c) {
    CFloatPlane p = ToFloatPlane(c);
    p.Div(reference);
    // Where the reference is 0.5, a sample of 0.4 becomes 0.4 / 0.5 * 0.9 = 0.72 and is stored as
    // 183, while 0.8 becomes 1.44 and saturates at 255.
    p.MulScalar(0.9f);
    FromFloatPlane(c, p);
  }
  return 1;
}

void CPlanarImage::FromBitmap(const BitmapBits& bmp) {
  if (!m_data || !bmp.bits || (bmp.bytesPerPixel != 3 && bmp.bytesPerPixel != 4)) return;
  if (bmp.width != m_width || bmp.height != m_height) return;
  const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(m_width) * bmp.bytesPerPixel;
  // This also refuses a negative stride, so a bitmap stored bottom-up has to be turned over by the
  // caller first.
  if (bmp.stride < rowBytes) return;
  std::uint8_t* mask = GetSegmentMask();
  const std::size_t w = static_cast<std::size_t>(m_width);
  const int bpp = bmp.bytesPerPixel;
  for (int r = 0; r < m_height; ++r) {
    const std::uint8_t* s = bmp.bits + bmp.stride * r;
    std::uint8_t* d = mask + w * r;
    // Copies the byte's value as it is, not just whether it is set; the other bytes of the pixel
    // are skipped.
    for (std::size_t c = 0; c < w; ++c) d[c] = s[c * bpp];
  }
}

namespace {

void MaskRecord(const std::uint8_t* mask, const std::uint8_t* const planes[3], int distinct, std::size_t n,
                MaskStatisticsRecord& out) {
  out = MaskStatisticsRecord{};
  // Counting first makes the usual empty mask cheap.
  const std::size_t count = CountNonZero(mask, n);
  out.count = static_cast<int>(count);
  // Leaves the means, extremes and histogram at their initial values. Past this point count - 1 is
  // at least 2, and each histogram used has a filled bin, so lo and hi are always set.
  if (count <= 2) return;
  // Every pixel adds 0 or 1 to its own value's bin: no branch, and runs of
  // unmasked pixels do not queue up on one counter.
  std::vector<std::uint32_t> hist(3 * 256, 0);
  std::uint32_t* h0 = hist.data();
  std::uint32_t* h1 = h0 + 256;
  std::uint32_t* h2 = h1 + 256;
  const std::uint8_t* p0 = planes[0];
  const std::uint8_t* p1 = planes[1];
  const std::uint8_t* p2 = planes[2];
  if (distinct == 3) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t in = mask[i] != 0;
      h0[p0[i]] += in;
      h1[p1[i]] += in;
      h2[p2[i]] += in;
    }
  } else {
    // A single plane fills only the first of the three histograms, which the loop below then reads
    // for each channel.
    for (std::size_t i = 0; i < n; ++i) h0[p0[i]] += mask[i] != 0;
  }
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t* h = hist.data() + 256 * (distinct == 3 ? c : 0);
    double sum = 0.0;
    int lo = -1, hi = -1;
    for (int v = 0; v < 256; ++v) {
      out.histogram[c][v] = static_cast<int>(h[v]);
      if (!h[v]) continue;
      sum += static_cast<double>(v) * h[v];
      if (lo < 0) lo = v;
      hi = v;
    }
    const double mean = sum / static_cast<double>(count);
    double squares = 0.0;
    // The 256 bins hold all that is needed, so the pixels are not visited again. Two pixels of 10
    // and two of 20 give mean 15, squares 100 and a deviation of sqrt(100 / 3), about 5.77.
    for (int v = 0; v < 256; ++v) squares += h[v] * (v - mean) * (v - mean);
    out.mean[c] = mean;
    out.minimum[c] = lo;
    out.maximum[c] = hi;
    out.stdDev[c] = std::sqrt(squares / static_cast<double>(count - 1));
  }
}

}  // namespace

void CPlanarImage::ComputeMaskStatistics(MaskStatistics& out) const {
  out = MaskStatistics{};
  if (!m_data || m_channels < 1) return;
  const std::size_t n = GetPlaneSize();
  // With fewer than 3 channels, plane 0 alone stands in for all three.
  const int distinct = m_channels >= 3 ? 3 : 1;
  const std::uint8_t* planes[3] = {GetPlane(0), GetPlane(distinct == 3 ? 1 : 0), GetPlane(distinct == 3 ? 2 : 0)};
  MaskRecord(GetSegmentMask(), planes, distinct, n, out.records[0]);
  MaskRecord(GetOverlayMask(), planes, distinct, n, out.records[1]);
}

}  // namespace kp
