#include "image/compose/pyramid_blender.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <opencv2/core.hpp>

#include "image/target_clones.h"
#include "image/aligned.h"
#include "image/parallel.h"
#include "platform/system/memory.h"

namespace kp {

namespace {

// The one-dimensional steps on any input and sum type (see ReduceLine and
// ExpandLine).
template <typename In, typename T>
inline void ReduceRow(const In* x, int length, T* y) {
  const int n = length / 2;
  y[0] = 6 * T(x[0]) + 8 * T(x[1]) + 2 * T(x[2]);
  for (int j = 1; j <= n - 2; ++j) {
    y[j] = T(x[2 * j - 2]) + 4 * T(x[2 * j - 1]) + 6 * T(x[2 * j]) + 4 * T(x[2 * j + 1]) + T(x[2 * j + 2]);
  }
  y[n - 1] = T(x[length - 4]) + 4 * T(x[length - 3]) + 7 * T(x[length - 2]) + 4 * T(x[length - 1]);
}

template <typename In, typename T>
inline void ExpandRow(const In* y, int n, T* z) {
  z[0] = 6 * T(y[0]) + 2 * T(y[1]);
  z[1] = 4 * T(y[0]) + 4 * T(y[1]);
  for (int j = 1; j <= n - 2; ++j) {
    z[2 * j] = T(y[j - 1]) + 6 * T(y[j]) + T(y[j + 1]);
    z[2 * j + 1] = 4 * T(y[j]) + 4 * T(y[j + 1]);
  }
  z[2 * n - 2] = T(y[n - 2]) + 7 * T(y[n - 1]);
  z[2 * n - 1] = 8 * T(y[n - 1]);
}

}  // namespace

void ReduceLine(const std::int64_t* x, int length, std::int64_t* y) { ReduceRow(x, length, y); }

void ExpandLine(const std::int64_t* y, int n, std::int64_t* z) { ExpandRow(y, n, z); }

void AlignedPlaneFree::operator()(std::int32_t* p) const { AlignedFree(p); }

bool CIntPyramid::Allocate(int levels, int width, int height) {
  m_planes.clear();
  m_levels = m_width = m_height = 0;
  if (levels < 1 || width < 1 || height < 1 || levels > 30) return false;
  const int unit = 1 << (levels - 1);
  if (width % unit != 0 || height % unit != 0) return false;
  // Every level that is reduced needs sides of at least 4, every level
  // that is expanded sides of at least 2.
  if (levels > 1 && ((width >> (levels - 1)) < 2 || (height >> (levels - 1)) < 2)) return false;
  try {
    m_planes.resize(static_cast<std::size_t>(levels));
    for (int k = 0; k < levels; ++k) {
      const std::uint64_t bytes =
          static_cast<std::uint64_t>(width >> k) * static_cast<std::uint64_t>(height >> k) * sizeof(std::int32_t);
      if (bytes > UINT32_MAX) throw std::bad_alloc();
      m_planes[k].reset(static_cast<std::int32_t*>(AlignedAlloc(static_cast<unsigned>(bytes))));
      if (!m_planes[k]) throw std::bad_alloc();
    }
  } catch (const std::exception&) {
    m_planes.clear();
    return false;
  }
  m_levels = levels;
  m_width = width;
  m_height = height;
  return true;
}

namespace {

// Largest magnitude in a plane (as int64, so INT32_MIN counts in full).
std::int64_t Largest(const std::int32_t* p, std::size_t n) {
  std::mutex merge;
  std::int64_t largest = 0;
  ParallelFor(n, kPixelsPerPiece * 4, [&](std::size_t begin, std::size_t end) {
    std::int32_t lo = 0, hi = 0;
    for (std::size_t i = begin; i < end; ++i) {
      lo = std::min(lo, p[i]);
      hi = std::max(hi, p[i]);
    }
    const std::lock_guard<std::mutex> hold(merge);
    largest = std::max({largest, -static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi)});
  });
  return largest;
}

// Rows [begin, end) of `count`, the band'th of `bands`.
inline void BandRows(int band, int bands, int count, int& begin, int& end) {
  begin = static_cast<int>(static_cast<long long>(count) * band / bands);
  end = static_cast<int>(static_cast<long long>(count) * (band + 1) / bands);
}

// At most `bands` bands of at least 8 rows each.
inline int BandsFor(int rows, int bands) { return std::max(1, std::min(bands, rows / 8)); }

// Rows j0 .. j1 - 1 of dst (w/2 x h/2) = reduce of src (w x h): each output
// row from the row reduces of at most five source rows (kept in a ring in
// work), then >> 8. T holds every sum exactly.
// source(r, spare) gives row r of the w x h input (spare: room for one row
// of w values beside the ring, for a source that makes its rows).
template <typename T, typename Source>
void ReduceBand(const Source& source, int w, int h, std::int32_t* dst, int j0, int j1, T* work) {
  const int hw = w / 2, hh = h / 2;
  T* slot[5];
  int tag[5];
  for (int k = 0; k < 5; ++k) {
    slot[k] = work + static_cast<std::size_t>(k) * hw;
    tag[k] = -1;
  }
  std::int32_t* spare = reinterpret_cast<std::int32_t*>(work + static_cast<std::size_t>(5) * hw);
  const auto row = [&](int r) -> const T* {
    const int k = r % 5;
    if (tag[k] != r) {
      ReduceRow(source(r, spare), w, slot[k]);
      tag[k] = r;
    }
    return slot[k];
  };
  for (int j = j0; j < j1; ++j) {
    std::int32_t* d = dst + static_cast<std::size_t>(j) * hw;
    if (j == 0) {
      const T *a = row(0), *b = row(1), *c = row(2);
      for (int x = 0; x < hw; ++x) d[x] = static_cast<std::int32_t>((6 * a[x] + 8 * b[x] + 2 * c[x]) >> 8);
    } else if (j == hh - 1) {
      const T *a = row(h - 4), *b = row(h - 3), *c = row(h - 2), *e = row(h - 1);
      for (int x = 0; x < hw; ++x)
        d[x] = static_cast<std::int32_t>((a[x] + 4 * b[x] + 7 * c[x] + 4 * e[x]) >> 8);
    } else {
      const T *a = row(2 * j - 2), *b = row(2 * j - 1), *c = row(2 * j), *e = row(2 * j + 1), *f = row(2 * j + 2);
      for (int x = 0; x < hw; ++x)
        d[x] = static_cast<std::int32_t>((a[x] + 4 * b[x] + 6 * c[x] + 4 * e[x] + f[x]) >> 8);
    }
  }
}

// Rows i0 .. i1 - 1 of dst (2w x 2h) += sign * expand of src (w x h) >> 6:
// each output row from the row expands of at most three source rows. The
// sum wraps to 32 bits as the int64 one truncated does.
// target(i, spare) gives output row i to work on (spare: room for one row of
// 2w values beside the ring); done(i, row) follows each finished row.
template <typename T, typename Target, typename Done>
void ExpandBand(const std::int32_t* src, int w, int h, const Target& target, const Done& done, int sign, int i0, int i1,
                T* work) {
  const int ww = 2 * w;
  T* slot[3];
  int tag[3];
  for (int k = 0; k < 3; ++k) {
    slot[k] = work + static_cast<std::size_t>(k) * ww;
    tag[k] = -1;
  }
  const auto row = [&](int r) -> const T* {
    const int k = r % 3;
    if (tag[k] != r) {
      ExpandRow(src + static_cast<std::size_t>(r) * w, w, slot[k]);
      tag[k] = r;
    }
    return slot[k];
  };
  const auto apply = [&](std::int32_t* d, auto value) {
    if (sign > 0) {
      for (int x = 0; x < ww; ++x)
        d[x] = static_cast<std::int32_t>(static_cast<std::uint32_t>(d[x]) + static_cast<std::uint32_t>(value(x) >> 6));
    } else {
      for (int x = 0; x < ww; ++x)
        d[x] = static_cast<std::int32_t>(static_cast<std::uint32_t>(d[x]) - static_cast<std::uint32_t>(value(x) >> 6));
    }
  };
  const int n = h;
  std::int32_t* spare = reinterpret_cast<std::int32_t*>(work + static_cast<std::size_t>(3) * ww);
  for (int i = i0; i < i1; ++i) {
    std::int32_t* d = target(i, spare);
    const int j = i / 2;
    if (i == 0) {
      const T *a = row(0), *b = row(1);
      apply(d, [&](int x) { return 6 * a[x] + 2 * b[x]; });
    } else if (i == 2 * n - 2) {
      const T *a = row(n - 2), *b = row(n - 1);
      apply(d, [&](int x) { return a[x] + 7 * b[x]; });
    } else if (i == 2 * n - 1) {
      const T* a = row(n - 1);
      apply(d, [&](int x) { return 8 * a[x]; });
    } else if (i % 2 == 1) {
      const T *a = row(j), *b = row(j + 1);
      apply(d, [&](int x) { return 4 * a[x] + 4 * b[x]; });
    } else {
      const T *a = row(j - 1), *b = row(j), *c = row(j + 1);
      apply(d, [&](int x) { return a[x] + 6 * b[x] + c[x]; });
    }
    done(i, d);
  }
}

// 32-bit sums are exact while 256 (reduce) or 64 (expand) times the largest
// magnitude stays below 2^31; 64-bit sums otherwise. The work of a band
// holds its ring and one spare row.
template <typename Source>
void Reduce2DFrom(const Source& source, bool narrow, int w, int h, std::int32_t* dst, std::int64_t* work, int bands) {
  const int hh = h / 2;
  bands = BandsFor(hh, bands);
  ParallelFor(static_cast<std::size_t>(bands), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t b = begin; b < end; ++b) {
      int j0, j1;
      BandRows(static_cast<int>(b), bands, hh, j0, j1);
      std::int64_t* own = work + b * CIntPyramid::WorkLength(w);
      if (narrow)
        ReduceBand(source, w, h, dst, j0, j1, reinterpret_cast<std::int32_t*>(own));
      else
        ReduceBand(source, w, h, dst, j0, j1, own);
    }
  });
}

void Reduce2D(const std::int32_t* src, int w, int h, std::int32_t* dst, std::int64_t* work, int bands) {
  const bool narrow = Largest(src, static_cast<std::size_t>(w) * h) < (std::int64_t{1} << 23);
  const auto plane = [&](int r, std::int32_t*) { return src + static_cast<std::size_t>(r) * w; };
  Reduce2DFrom(plane, narrow, w, h, dst, work, bands);
}

template <typename Target, typename Done>
void Expand2DInto(const std::int32_t* src, int w, int h, const Target& target, const Done& done, int sign,
                  std::int64_t* work, int bands) {
  const bool narrow = Largest(src, static_cast<std::size_t>(w) * h) < (std::int64_t{1} << 25);
  const int rows = 2 * h;
  bands = BandsFor(rows, bands);
  ParallelFor(static_cast<std::size_t>(bands), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t b = begin; b < end; ++b) {
      int i0, i1;
      BandRows(static_cast<int>(b), bands, rows, i0, i1);
      std::int64_t* own = work + b * CIntPyramid::WorkLength(2 * w);
      if (narrow)
        ExpandBand(src, w, h, target, done, sign, i0, i1, reinterpret_cast<std::int32_t*>(own));
      else
        ExpandBand(src, w, h, target, done, sign, i0, i1, own);
    }
  });
}

void Expand2D(const std::int32_t* src, int w, int h, std::int32_t* dst, int sign, std::int64_t* work, int bands) {
  const auto plane = [&](int i, std::int32_t*) { return dst + static_cast<std::size_t>(i) * (2 * w); };
  Expand2DInto(src, w, h, plane, [](int, std::int32_t*) {}, sign, work, bands);
}

inline std::uint32_t Magnitude(std::int32_t v) {
  return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}

}  // namespace

void CIntPyramid::Decompose(std::int64_t* work, int bands) {
  for (int k = 0; k + 1 < m_levels; ++k) {
    Reduce2D(Level(k), Width(k), Height(k), Level(k + 1), work, bands);
    Expand2D(Level(k + 1), Width(k + 1), Height(k + 1), Level(k), -1, work, bands);
  }
}

void CIntPyramid::Collapse(std::int64_t* work, int bands) {
  for (int k = m_levels - 1; k >= 1; --k) {
    Expand2D(Level(k), Width(k), Height(k), Level(k - 1), 1, work, bands);
  }
}

void CIntPyramid::NormalizeCollapse(std::int64_t* work, int divisor, int bands) {
  if (m_levels < 1) return;
  if (divisor != 0) {
    std::int32_t* low = Level(m_levels - 1);
    const std::size_t n = static_cast<std::size_t>(Width(m_levels - 1)) * Height(m_levels - 1);
    for (std::size_t i = 0; i < n; ++i) low[i] /= divisor;
  }
  Collapse(work, bands);
}

void CIntPyramid::AddToBase(const std::int32_t* plane) {
  if (m_levels < 1) return;
  std::int32_t* base = Level(0);
  const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
  ParallelFor(n, kPixelsPerPiece * 4, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) base[i] += plane[i];
  });
}

void CIntPyramid::Merge(const CIntPyramid& other) {
  MergeDetails(other);
  if (m_levels < 1 || other.m_levels != m_levels) return;
  std::int32_t* low = Level(m_levels - 1);
  const std::int32_t* o = other.Level(m_levels - 1);
  const std::size_t n = static_cast<std::size_t>(Width(m_levels - 1)) * Height(m_levels - 1);
  for (std::size_t i = 0; i < n; ++i) low[i] += o[i];
}

namespace {

// Each value of d whose magnitude is strictly smaller than o's takes o's.
inline void KeepLarger(std::int32_t* d, const std::int32_t* o, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) d[i] = Magnitude(d[i]) < Magnitude(o[i]) ? o[i] : d[i];
}

void KeepLargerPlane(std::int32_t* d, const std::int32_t* o, std::size_t n) {
  ParallelFor(n, kPixelsPerPiece * 4, [&](std::size_t begin, std::size_t end) { KeepLarger(d, o, begin, end); });
}

}  // namespace

void CIntPyramid::MergeDetails(const CIntPyramid& other) {
  if (other.m_levels != m_levels || other.m_width != m_width || other.m_height != m_height) return;
  for (int k = 0; k + 1 < m_levels; ++k)
    KeepLargerPlane(Level(k), other.Level(k), static_cast<std::size_t>(Width(k)) * Height(k));
}

int CPyramidBlender::Bands() const { return std::max(1, std::min(kMaxBands, cv::getNumThreads())); }

int CPyramidBlender::Init(int width, int height) {
  m_frameCount = m_referenceCount = 0;
  m_levels = 0;
  if (width < 1 || height < 1) return 0;
  int levels = 0;
  for (int m = std::min(width, height) / 5; m > 0; m /= 2) ++levels;
  if (levels < 2) return 0;
  const int unit = 1 << (levels - 1);
  const int pw = (width + unit - 1) / unit * unit, ph = (height + unit - 1) / unit * unit;
  // At least the six colour pyramids' base levels and the work plane (28 bytes a pixel): refused
  // before allocating when the machine does not have that much.
  std::uint64_t least = 0;
  const std::uint64_t available = sys::AvailableMemoryBytes();
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(pw) * static_cast<std::uint64_t>(ph), 28u, &least) ||
      (available != 0 && least > available))
    return 0;
  try {
    const std::uint64_t workBytes = static_cast<std::uint64_t>(pw) * static_cast<std::uint64_t>(ph) * 4u;
    if (workBytes > UINT32_MAX) return 0;
    m_work.reset(static_cast<std::int32_t*>(AlignedAlloc(static_cast<unsigned>(workBytes))));
    if (!m_work) return 0;
    m_line.assign(CIntPyramid::WorkLength(pw) * kMaxBands, 0);
  } catch (const std::exception&) {
    return 0;
  }
  for (int c = 0; c < 3; ++c) {
    if (!m_frames[c].Allocate(levels, pw, ph) || !m_references[c].Allocate(levels, pw, ph)) return 0;
  }
  if (!m_scratch.Allocate(levels - 1, pw / 2, ph / 2)) return 0;
  m_levels = levels;
  m_width = width;
  m_height = height;
  m_padWidth = pw;
  m_padHeight = ph;
  return 1;
}

// Row y (of the padded height) of channel c of the frame placed at (a, b)
// (its pixel (x - a, y + b) at (x, y); zero where it does not reach),
// mirrored out to the padded size: taken straight from the frame, without a
// placed copy of it.
void CPyramidBlender::LoadRow(const std::uint16_t* frame, int a, int b, int c, int y, std::int32_t* row) const {
  const int w = m_width, h = m_height, pw = m_padWidth;
  if (y >= h) y = 2 * h - y - 2;
  const bool reaches = std::abs(static_cast<long long>(a)) < w && std::abs(static_cast<long long>(b)) < h;
  const int x0 = std::max(0, a), x1 = std::min(w, w + a);
  const int sr = y + b;
  if (!reaches || sr < 0 || sr >= h) {
    std::fill(row, row + w, 0);
  } else {
    const std::uint16_t* src = frame + (static_cast<std::size_t>(sr) * w + (x0 - a)) * 3 + c;
    std::fill(row, row + x0, 0);
    for (int x = x0; x < x1; ++x, src += 3) row[x] = *src;
    std::fill(row + x1, row + w, 0);
  }
  for (int x = w; x < pw; ++x) row[x] = row[2 * w - x - 2];
}

void CPyramidBlender::LoadChannel(const std::uint16_t* frame, int a, int b, int c, std::int32_t* plane) const {
  for (int y = 0; y < m_padHeight; ++y) LoadRow(frame, a, b, c, y, plane + static_cast<std::size_t>(y) * m_padWidth);
}

// Decomposes channel c of the frame and merges it into the running
// pyramid, as LoadChannel into a whole pyramid, Decompose and Merge would,
// with level 0 never held: its rows are made from the frame for the reduce,
// and made again, less the expansion of level 1, and merged row by row. The
// scratch pyramid starts at level 1.
void CPyramidBlender::MergeChannel(const std::uint16_t* frame, int a, int b, int c) {
  CIntPyramid& kept = m_frames[c];
  const int pw = m_padWidth, ph = m_padHeight, bands = Bands();
  const auto made = [&](int r, std::int32_t* spare) {
    LoadRow(frame, a, b, c, r, spare);
    return static_cast<const std::int32_t*>(spare);
  };
  // Loaded values are below 2^16: 32-bit reduce sums are exact.
  Reduce2DFrom(made, true, pw, ph, m_scratch.Level(0), m_line.data(), bands);
  std::int32_t* base = kept.Level(0);
  const auto row = [&](int i, std::int32_t* spare) {
    LoadRow(frame, a, b, c, i, spare);
    return spare;
  };
  const auto merge = [&](int i, std::int32_t* d) {
    std::int32_t* k = base + static_cast<std::size_t>(i) * pw;
    KeepLarger(k, d, 0, static_cast<std::size_t>(pw));
  };
  Expand2DInto(m_scratch.Level(0), pw / 2, ph / 2, row, merge, -1, m_line.data(), bands);
  m_scratch.Decompose(m_line.data(), bands);
  const int top = m_levels - 1;
  for (int k = 1; k < top; ++k)
    KeepLargerPlane(kept.Level(k), m_scratch.Level(k - 1), static_cast<std::size_t>(kept.Width(k)) * kept.Height(k));
  std::int32_t* low = kept.Level(top);
  const std::int32_t* o = m_scratch.Level(top - 1);
  const std::size_t n = static_cast<std::size_t>(kept.Width(top)) * kept.Height(top);
  for (std::size_t i = 0; i < n; ++i) low[i] += o[i];
}

// Built for x86-64-v3 too, where the long double to integer conversions need no
// switch of the x87 rounding mode (fisttp).
KP_CLONES("arch=x86-64-v3", "default") void CPyramidBlender::Store(const std::int32_t* plane, int c,
                                                                                       std::uint16_t* output) const {
  long long lo = plane[0], hi = plane[0];
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) {
      const long long v = plane[static_cast<std::size_t>(y) * m_padWidth + x];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  if (lo == hi) {
    const std::uint16_t value = static_cast<std::uint16_t>(lo < 0 ? 0 : (hi > 65535 ? 65535 : lo));
    for (std::size_t i = 0; i < static_cast<std::size_t>(m_width) * m_height; ++i) output[i * 3 + c] = value;
    return;
  }
  // (v - lo') x 65535 / (hi' - lo') exactly: the product fits 64 bits, and a
  // rounded reciprocal would bring the maximum out as 65534.
  const long long lo2 = std::min(lo, 0LL), hi2 = std::max(hi, 65535LL);
  const long long range = hi2 - lo2;
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) {
      const long long v = plane[static_cast<std::size_t>(y) * m_padWidth + x];
      output[(static_cast<std::size_t>(y) * m_width + x) * 3 + c] =
          static_cast<std::uint16_t>((v - lo2) * 65535 / range);
    }
  }
}

void CPyramidBlender::AddFrame(const std::uint16_t* frame, int xShift, int yShift) {
  if (m_levels < 2 || !frame) return;
  if (m_frameCount == 0) {
    for (int c = 0; c < 3; ++c) LoadChannel(frame, xShift, yShift, c, m_frames[c].Level(0));
  } else {
    if (m_frameCount == 1) {
      for (int c = 0; c < 3; ++c) m_frames[c].Decompose(m_line.data(), Bands());
    }
    for (int c = 0; c < 3; ++c) {
      MergeChannel(frame, xShift, yShift, c);
    }
  }
  ++m_frameCount;
}

void CPyramidBlender::AddReference(const std::uint16_t* frame, int xShift, int yShift) {
  if (m_levels < 2 || !frame) return;
  for (int c = 0; c < 3; ++c) {
    LoadChannel(frame, xShift, yShift, c, m_work.get());
    m_references[c].AddToBase(m_work.get());
  }
  ++m_referenceCount;
}

void CPyramidBlender::Result(std::uint16_t* output) {
  if (m_levels < 2 || !output) return;
  for (int c = 0; c < 3; ++c) {
    if (m_referenceCount > 0) {
      CIntPyramid& ref = m_references[c];
      if (m_frameCount > 0) {
        if (m_frameCount == 1) m_frames[c].Decompose(m_line.data(), Bands());
        ref.Decompose(m_line.data(), Bands());
        ref.MergeDetails(m_frames[c]);
        ref.Collapse(m_line.data(), Bands());
      }
      Store(ref.Level(0), c, output);
    } else if (m_frameCount >= 2) {
      m_frames[c].NormalizeCollapse(m_line.data(), m_frameCount, Bands());
      Store(m_frames[c].Level(0), c, output);
    } else if (m_frameCount == 1) {
      Store(m_frames[c].Level(0), c, output);
    }
  }
}

}  // namespace kp
