#include "image/compose/pyramid_blender.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/system/memory.h"

namespace kp {

void ReduceLine(const std::int64_t* x, int length, std::int64_t* y) {
  const int n = length / 2;
  y[0] = 6 * x[0] + 8 * x[1] + 2 * x[2];
  for (int j = 1; j <= n - 2; ++j) {
    y[j] = x[2 * j - 2] + 4 * x[2 * j - 1] + 6 * x[2 * j] + 4 * x[2 * j + 1] + x[2 * j + 2];
  }
  y[n - 1] = x[length - 4] + 4 * x[length - 3] + 7 * x[length - 2] + 4 * x[length - 1];
}

void ExpandLine(const std::int64_t* y, int n, std::int64_t* z) {
  z[0] = 6 * y[0] + 2 * y[1];
  z[1] = 4 * y[0] + 4 * y[1];
  for (int j = 1; j <= n - 2; ++j) {
    z[2 * j] = y[j - 1] + 6 * y[j] + y[j + 1];
    z[2 * j + 1] = 4 * y[j] + 4 * y[j + 1];
  }
  z[2 * n - 2] = y[n - 2] + 7 * y[n - 1];
  z[2 * n - 1] = 8 * y[n - 1];
}

bool CIntPyramid::Allocate(int levels, int width, int height) {
  m_planes.clear();
  m_scratch.clear();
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
      m_planes[k].assign(static_cast<std::size_t>(width >> k) * static_cast<std::size_t>(height >> k), 0);
    }
    m_scratch.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  } catch (const std::exception&) {
    m_planes.clear();
    m_scratch.clear();
    return false;
  }
  m_levels = levels;
  m_width = width;
  m_height = height;
  return true;
}

namespace {

// dst (w/2 x h/2) = reduce of src (w x h): rows, then columns, >> 8.
void Reduce2D(const std::int32_t* src, int w, int h, std::int32_t* dst, std::int64_t* tmp, std::int64_t* work) {
  const int hw = w / 2, hh = h / 2;
  std::int64_t* line = work;
  std::int64_t* out = work + std::max(w, h);
  for (int r = 0; r < h; ++r) {
    for (int x = 0; x < w; ++x) line[x] = src[static_cast<std::size_t>(r) * w + x];
    ReduceLine(line, w, tmp + static_cast<std::size_t>(r) * hw);
  }
  for (int x = 0; x < hw; ++x) {
    for (int r = 0; r < h; ++r) line[r] = tmp[static_cast<std::size_t>(r) * hw + x];
    ReduceLine(line, h, out);
    for (int r = 0; r < hh; ++r) dst[static_cast<std::size_t>(r) * hw + x] = static_cast<std::int32_t>(out[r] >> 8);
  }
}

// dst (2w x 2h) += sign * expand of src (w x h): rows, then columns, >> 6.
void Expand2D(const std::int32_t* src, int w, int h, std::int32_t* dst, int sign, std::int64_t* tmp,
              std::int64_t* work) {
  const int ww = 2 * w, hh = 2 * h;
  std::int64_t* line = work;
  std::int64_t* out = work + std::max(ww, hh);
  for (int r = 0; r < h; ++r) {
    for (int x = 0; x < w; ++x) line[x] = src[static_cast<std::size_t>(r) * w + x];
    ExpandLine(line, w, tmp + static_cast<std::size_t>(r) * ww);
  }
  for (int x = 0; x < ww; ++x) {
    for (int r = 0; r < h; ++r) line[r] = tmp[static_cast<std::size_t>(r) * ww + x];
    ExpandLine(line, h, out);
    for (int r = 0; r < hh; ++r) {
      const std::int64_t v = out[r] >> 6;
      std::int32_t& d = dst[static_cast<std::size_t>(r) * ww + x];
      d = static_cast<std::int32_t>(sign > 0 ? d + v : d - v);
    }
  }
}

}  // namespace

void CIntPyramid::Decompose(std::int64_t* work) {
  for (int k = 0; k + 1 < m_levels; ++k) {
    Reduce2D(Level(k), Width(k), Height(k), Level(k + 1), m_scratch.data(), work);
    Expand2D(Level(k + 1), Width(k + 1), Height(k + 1), Level(k), -1, m_scratch.data(), work);
  }
}

void CIntPyramid::Collapse(std::int64_t* work) {
  for (int k = m_levels - 1; k >= 1; --k) {
    Expand2D(Level(k), Width(k), Height(k), Level(k - 1), 1, m_scratch.data(), work);
  }
}

void CIntPyramid::NormalizeCollapse(std::int64_t* work, int divisor) {
  if (m_levels < 1) return;
  if (divisor != 0) {
    std::int32_t* low = Level(m_levels - 1);
    const std::size_t n = static_cast<std::size_t>(Width(m_levels - 1)) * Height(m_levels - 1);
    for (std::size_t i = 0; i < n; ++i) low[i] /= divisor;
  }
  Collapse(work);
}

void CIntPyramid::AddToBase(const std::int32_t* plane) {
  if (m_levels < 1) return;
  std::int32_t* base = Level(0);
  const std::size_t n = static_cast<std::size_t>(m_width) * m_height;
  for (std::size_t i = 0; i < n; ++i) base[i] += plane[i];
}

void CIntPyramid::Merge(const CIntPyramid& other) {
  MergeDetails(other);
  if (m_levels < 1 || other.m_levels != m_levels) return;
  std::int32_t* low = Level(m_levels - 1);
  const std::int32_t* o = other.Level(m_levels - 1);
  const std::size_t n = static_cast<std::size_t>(Width(m_levels - 1)) * Height(m_levels - 1);
  for (std::size_t i = 0; i < n; ++i) low[i] += o[i];
}

void CIntPyramid::MergeDetails(const CIntPyramid& other) {
  if (other.m_levels != m_levels || other.m_width != m_width || other.m_height != m_height) return;
  for (int k = 0; k + 1 < m_levels; ++k) {
    std::int32_t* d = Level(k);
    const std::int32_t* o = other.Level(k);
    const std::size_t n = static_cast<std::size_t>(Width(k)) * Height(k);
    for (std::size_t i = 0; i < n; ++i) {
      if (std::llabs(d[i]) < std::llabs(o[i])) d[i] = o[i];
    }
  }
}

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
    m_work.assign(static_cast<std::size_t>(pw) * ph, 0);
    m_line.assign(static_cast<std::size_t>(std::max(pw, ph)) * 2, 0);
    m_buffer.assign(static_cast<std::size_t>(width) * height * 3, 0);
  } catch (const std::exception&) {
    return 0;
  }
  for (int c = 0; c < 3; ++c) {
    if (!m_frames[c].Allocate(levels, pw, ph) || !m_references[c].Allocate(levels, pw, ph)) return 0;
  }
  if (!m_scratch.Allocate(levels, pw, ph)) return 0;
  m_levels = levels;
  m_width = width;
  m_height = height;
  m_padWidth = pw;
  m_padHeight = ph;
  return 1;
}

void CPyramidBlender::Place(const std::uint16_t* frame, int a, int b) {
  std::fill(m_buffer.begin(), m_buffer.end(), 0);
  if (std::abs(static_cast<long long>(a)) >= m_width || std::abs(static_cast<long long>(b)) >= m_height) return;
  for (int r = 0; r < m_height; ++r) {
    const int sr = r + b;
    if (sr < 0 || sr >= m_height) continue;
    const int x0 = std::max(0, a), x1 = std::min(m_width, m_width + a);
    std::memcpy(&m_buffer[(static_cast<std::size_t>(r) * m_width + x0) * 3],
                &frame[(static_cast<std::size_t>(sr) * m_width + (x0 - a)) * 3],
                static_cast<std::size_t>(x1 - x0) * 3 * sizeof(std::uint16_t));
  }
}

void CPyramidBlender::LoadChannel(int c, std::int32_t* plane) const {
  const int w = m_width, h = m_height, pw = m_padWidth, ph = m_padHeight;
  for (int y = 0; y < h; ++y) {
    std::int32_t* row = plane + static_cast<std::size_t>(y) * pw;
    for (int x = 0; x < w; ++x) row[x] = m_buffer[(static_cast<std::size_t>(y) * w + x) * 3 + c];
    for (int x = w; x < pw; ++x) row[x] = row[2 * w - x - 2];
  }
  for (int y = h; y < ph; ++y) {
    std::memcpy(plane + static_cast<std::size_t>(y) * pw, plane + static_cast<std::size_t>(2 * h - y - 2) * pw,
                static_cast<std::size_t>(pw) * sizeof(std::int32_t));
  }
}

void CPyramidBlender::Store(const std::int32_t* plane, int c, std::uint16_t* output) const {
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
  Place(frame, xShift, yShift);
  if (m_frameCount == 0) {
    for (int c = 0; c < 3; ++c) LoadChannel(c, m_frames[c].Level(0));
  } else {
    if (m_frameCount == 1) {
      for (int c = 0; c < 3; ++c) m_frames[c].Decompose(m_line.data());
    }
    for (int c = 0; c < 3; ++c) {
      LoadChannel(c, m_scratch.Level(0));
      m_scratch.Decompose(m_line.data());
      m_frames[c].Merge(m_scratch);
    }
  }
  ++m_frameCount;
}

void CPyramidBlender::AddReference(const std::uint16_t* frame, int xShift, int yShift) {
  if (m_levels < 2 || !frame) return;
  Place(frame, xShift, yShift);
  for (int c = 0; c < 3; ++c) {
    LoadChannel(c, m_work.data());
    m_references[c].AddToBase(m_work.data());
  }
  ++m_referenceCount;
}

void CPyramidBlender::Result(std::uint16_t* output) {
  if (m_levels < 2 || !output) return;
  for (int c = 0; c < 3; ++c) {
    if (m_referenceCount > 0) {
      CIntPyramid& ref = m_references[c];
      if (m_frameCount > 0) {
        if (m_frameCount == 1) m_frames[c].Decompose(m_line.data());
        ref.Decompose(m_line.data());
        ref.MergeDetails(m_frames[c]);
        ref.Collapse(m_line.data());
      }
      Store(ref.Level(0), c, output);
    } else if (m_frameCount >= 2) {
      m_frames[c].NormalizeCollapse(m_line.data(), m_frameCount);
      Store(m_frames[c].Level(0), c, output);
    } else if (m_frameCount == 1) {
      Store(m_frames[c].Level(0), c, output);
    }
  }
}

}  // namespace kp
