#include "image/geometry.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "image/parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kp {

namespace {

int PlaneCount(const CPlanarImage& image) { return image.GetChannels() + 2; }

bool SameFormat(const CPlanarImage& a, const CPlanarImage& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() && a.GetChannels() == b.GetChannels() &&
         a.GetData() != nullptr && b.GetData() != nullptr;
}

// d[i] = s[n - 1 - i] for i < n; s and d must not overlap.
void ReverseBytes(const std::uint8_t* s, std::uint8_t* d, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16 - i));
    v = _mm_shuffle_epi32(v, 0x1B);
    v = _mm_shufflelo_epi16(v, 0xB1);
    v = _mm_shufflehi_epi16(v, 0xB1);
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
  }
#endif
  for (; i < n; ++i) d[i] = s[n - 1 - i];
}

enum class Mirror { LeftRight, TopBottom, Both };

// Mirrors every plane of src into dst. dst may be src.
void MirrorPlanes(const CPlanarImage& src, CPlanarImage& dst, Mirror mirror) {
  if (!SameFormat(src, dst)) return;
  const int w = src.GetWidth();
  const int h = src.GetHeight();
  // Mirroring an image into itself works from a copy of its planes.
  std::unique_ptr<std::uint8_t[]> copy;
  const std::uint8_t* from = src.GetData();
  if (&src == &dst) {
    copy = std::make_unique<std::uint8_t[]>(src.GetDataSize());
    std::memcpy(copy.get(), from, src.GetDataSize());
    from = copy.get();
  }
  // Rows of all planes, in pieces on the thread pool.
  const std::size_t planeSize = src.GetPlaneSize();
  const std::size_t rows = static_cast<std::size_t>(PlaneCount(src)) * static_cast<std::size_t>(h);
  std::uint8_t* const to = dst.GetData();
  ParallelFor(rows, 64, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const std::size_t p = k / static_cast<std::size_t>(h);
      const int r = static_cast<int>(k % static_cast<std::size_t>(h));
      const std::uint8_t* row = from + p * planeSize + static_cast<std::size_t>(r) * w;
      const int target = mirror == Mirror::LeftRight ? r : h - 1 - r;
      std::uint8_t* out = to + p * planeSize + static_cast<std::size_t>(target) * w;
      if (mirror == Mirror::TopBottom)
        std::memcpy(out, row, static_cast<std::size_t>(w));
      else
        ReverseBytes(row, out, w);
    }
  });
}

// Copies the 8 x 8 block at s (rows ss apart) transposed to d: column k of the
// block, top to bottom, becomes the 8 bytes at d + k * ds.
void TransposeBlock8(const std::uint8_t* s, std::ptrdiff_t ss, std::uint8_t* d, std::ptrdiff_t ds) {
#if defined(__SSE2__)
  auto load = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + k * ss)); };
  const __m128i a0 = _mm_unpacklo_epi8(load(0), load(1));
  const __m128i a1 = _mm_unpacklo_epi8(load(2), load(3));
  const __m128i a2 = _mm_unpacklo_epi8(load(4), load(5));
  const __m128i a3 = _mm_unpacklo_epi8(load(6), load(7));
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1);
  const __m128i b1 = _mm_unpackhi_epi16(a0, a1);
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3);
  const __m128i b3 = _mm_unpackhi_epi16(a2, a3);
  const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                        _mm_unpackhi_epi32(b1, b3)};
  for (int k = 0; k < 4; ++k) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 2 * k * ds), c[k]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + (2 * k + 1) * ds), _mm_srli_si128(c[k], 8));
  }
#else
  for (int k = 0; k < 8; ++k)
    for (int r = 0; r < 8; ++r) d[k * ds + r] = s[r * ss + k];
#endif
}

// Writes the source tile of columns c0 .. c1 - 1 and rows rBegin .. rEnd - 1
// (all multiples of 8, within the whole 8 x 8 blocks) of the w x h plane src rotated by 90 degrees into the h x w
// plane dst: counter-clockwise (left) source (r, c) -> (w - 1 - c, r);
// clockwise (r, c) -> (c, h - 1 - r). A tile's source and target lines stay
// in the cache until they are used whole.
void RotateTile(const std::uint8_t* src, int w, int h, std::uint8_t* dst, bool left, int c0, int c1, int rBegin,
                int rEnd) {
  const std::ptrdiff_t sw = w;
  const std::ptrdiff_t dw = h;  // dst rows are h bytes long
  for (int r0 = rBegin; r0 < rEnd; r0 += 8) {
    for (int c = c0; c < c1; c += 8) {
      if (left) {
        // Column c + k lands on dst row w - 1 - c - k, columns r0 .. r0 + 7.
        TransposeBlock8(src + r0 * sw + c, sw, dst + (w - 1 - c) * dw + r0, -dw);
      } else {
        // Read bottom-up so that column c + k lands in order on dst row
        // c + k, columns h - 8 - r0 .. h - 1 - r0.
        TransposeBlock8(src + (r0 + 7) * sw + c, -sw, dst + c * dw + (h - 8 - r0), dw);
      }
    }
  }
}

// The whole plane: stripes of 64 source columns on the thread pool, each
// walked down every row, then the rows and columns beyond the last whole
// block one by one. A stripe fills its 64 target rows from one end to the
// other, so each target cache line is completed while it is still cached;
// square tiles left lines half written when the target rows do not start on
// a line, and read them from memory twice on large planes.
void RotatePlane(const std::uint8_t* src, int w, int h, std::uint8_t* dst, bool left) {
  const std::ptrdiff_t sw = w;
  const std::ptrdiff_t dw = h;
  auto one = [&](int r, int c) {
    const std::uint8_t v = src[r * sw + c];
    if (left)
      dst[(w - 1 - c) * dw + r] = v;
    else
      dst[c * dw + (h - 1 - r)] = v;
  };
  constexpr int kStripe = 64;
  const int w8 = w & ~7;
  const int h8 = h & ~7;
  const int stripes = (w8 + kStripe - 1) / kStripe;
  ParallelFor(static_cast<std::size_t>(stripes), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t) {
      const int c0 = static_cast<int>(t) * kStripe;
      RotateTile(src, w, h, dst, left, c0, std::min(w8, c0 + kStripe), 0, h8);
    }
  });
  for (int r = 0; r < h8; ++r)
    for (int c = w8; c < w; ++c) one(r, c);
  for (int r = h8; r < h; ++r)
    for (int c = 0; c < w; ++c) one(r, c);
}

void Rotate90(const CPlanarImage& src, CPlanarImage& target, bool left) {
  if (src.GetData() == nullptr || target.GetData() == nullptr || target.GetChannels() != src.GetChannels() ||
      target.GetDataSize() != src.GetDataSize())
    return;
  const int w = src.GetWidth();
  const int h = src.GetHeight();
  double xInterval = 1.0, yInterval = 1.0, magnification = 100.0;
  src.GetCalibration(xInterval, yInterval, magnification);

  // Rotating an image into itself works from a copy of its planes.
  std::unique_ptr<std::uint8_t[]> copy;
  const std::uint8_t* from = src.GetData();
  if (&src == &target) {
    copy = std::make_unique<std::uint8_t[]>(src.GetDataSize());
    std::memcpy(copy.get(), from, src.GetDataSize());
    from = copy.get();
  }
  target.SetGeometry(h, w, yInterval, xInterval);
  const std::size_t planeSize = static_cast<std::size_t>(w) * h;
  for (int p = 0; p < PlaneCount(src); ++p) RotatePlane(from + p * planeSize, w, h, target.GetPlane(p), left);
}

}  // namespace

void CPlanarImage::RotateLeft(CPlanarImage& target) const { Rotate90(*this, target, true); }

void CPlanarImage::RotateRight(CPlanarImage& target) const { Rotate90(*this, target, false); }

void Rotate180(const CPlanarImage& src, CPlanarImage& dst) { MirrorPlanes(src, dst, Mirror::Both); }

void FlipHorizontal(const CPlanarImage& src, CPlanarImage& dst) { MirrorPlanes(src, dst, Mirror::LeftRight); }

void FlipVertical(const CPlanarImage& src, CPlanarImage& dst) { MirrorPlanes(src, dst, Mirror::TopBottom); }

void FlipBoth(const CPlanarImage& src, CPlanarImage& dst) { MirrorPlanes(src, dst, Mirror::Both); }

}  // namespace kp
