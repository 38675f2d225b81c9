#include "image/compose/focus_stacker.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "image/registration.h"

namespace kp {

namespace {

// a = a op b over whole planes of one size, rows on the pool (the same
// floats as cv::add / cv::subtract, which run on one thread).
template <class Op>
void RowsInPlace(cv::Mat& a, const cv::Mat& b, Op op) {
  cv::parallel_for_(cv::Range(0, a.rows), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      float* x = a.ptr<float>(r);
      const float* y = b.ptr<float>(r);
      for (int i = 0; i < a.cols; ++i) x[i] = op(x[i], y[i]);
    }
  });
}

}  // namespace

void CLaplacianPyramid::Build(const CFloatPlane& plane, int depth) {
  m_depth = std::max(depth, 0);
  m_levels.clear();
  m_levels.reserve(static_cast<std::size_t>(m_depth) + 1);
  m_levels.push_back(plane);
  for (int k = 1; k <= m_depth; ++k) m_levels.push_back(m_levels.back().PyrDown());
  for (int k = 1; k <= m_depth; ++k) {
    CFloatPlane up(m_levels[k - 1].GetWidth(), m_levels[k - 1].GetHeight());
    m_levels[k].PyrUpInto(up);
    m_levels[k - 1].Sub(up);
  }
  m_count = 1;
}

void CLaplacianPyramid::Accumulate(const CLaplacianPyramid& other) {
  if (other.m_depth != m_depth || other.m_levels.size() != m_levels.size() || m_levels.empty()) return;
  for (std::size_t k = 0; k < m_levels.size(); ++k) {
    if (m_levels[k].GetWidth() != other.m_levels[k].GetWidth() ||
        m_levels[k].GetHeight() != other.m_levels[k].GetHeight()) {
      return;
    }
  }
  for (int k = 0; k < m_depth; ++k) m_levels[k].MaxMagnitude(other.m_levels[k]);
  m_levels[m_depth].Add(other.m_levels[m_depth]);
  ++m_count;
}

void CLaplacianPyramid::Collapse(CFloatPlane& out) const {
  if (m_levels.empty()) {
    out = CFloatPlane();
    return;
  }
  CFloatPlane image = m_levels[m_depth];
  image.DivScalar(static_cast<float>(m_count));
  for (int k = m_depth; k >= 1; --k) {
    CFloatPlane up(m_levels[k - 1].GetWidth(), m_levels[k - 1].GetHeight());
    image.PyrUpInto(up);
    up.Add(m_levels[k - 1]);
    image = std::move(up);
  }
  out = std::move(image);
}

void CFocusStacker::Reset() {
  m_registered = CPlanarImage();
  m_previous = CPlanarImage();
  m_running.clear();
  m_slice.clear();
  m_expanded.release();
  m_ready = false;
  m_totalX = m_totalY = 0;
  m_count = 0;
}

// The plane as floats v / 255, mirror-padded as MirrorPad does, in one pass.
void CFocusStacker::Pad(const std::uint8_t* plane, cv::Mat& out) const {
  out.create(m_padHeight, m_padWidth, CV_32FC1);
  cv::parallel_for_(cv::Range(0, m_padHeight), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      const std::uint8_t* src = plane + static_cast<std::size_t>(m_padRows[r]) * m_width;
      float* dst = out.ptr<float>(r);
      for (int c = 0; c < m_padWidth; ++c) dst[c] = m_toFloat[src[m_padColumns[c]]];
    }
  });
}

// The same steps as CLaplacianPyramid::Build on the padded plane of `plane`:
// level 0 is padded, the levels below are reduced from it, then each level
// keeps its difference from the expanded level below. Level 0's expansion is
// written over level 0 itself and the padded values are taken again from the
// bytes (Pad is a table look-up), so the scratch plane need only be level 1's
// size: the same floats, a quarter of the scratch.
void CFocusStacker::Build(const std::uint8_t* plane, std::vector<cv::Mat>& levels) const {
  Pad(plane, levels[0]);
  for (int k = 1; k <= m_depth; ++k) {
    cv::pyrDown(levels[k - 1], levels[k], cv::Size(levels[k - 1].cols / 2, levels[k - 1].rows / 2));
  }
  cv::Mat& zero = levels[0];
  cv::pyrUp(levels[1], zero, zero.size());
  cv::parallel_for_(cv::Range(0, zero.rows), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      const std::uint8_t* src = plane + static_cast<std::size_t>(m_padRows[r]) * m_width;
      float* d = zero.ptr<float>(r);
      for (int c = 0; c < zero.cols; ++c) d[c] = m_toFloat[src[m_padColumns[c]]] - d[c];
    }
  });
  if (m_depth >= 2) m_expanded.create(levels[1].size(), CV_32FC1);
  for (int k = 2; k <= m_depth; ++k) {
    // A header of level k - 1's size over the one scratch plane.
    cv::Mat up(levels[k - 1].size(), CV_32FC1, m_expanded.data);
    cv::pyrUp(levels[k], up, levels[k - 1].size());
    RowsInPlace(levels[k - 1], up, [](float x, float y) { return x - y; });
  }
}

int CFocusStacker::Init(const CPlanarImage& first, int stepX, int stepY, int depth, int window, int margin) {
  Reset();
  const int w = first.GetWidth(), h = first.GetHeight(), c = first.GetChannels();
  if (w < 128 || h < 128 || (c != 1 && c != 3) || !first.GetData()) return 0;
  first.GetCalibration(m_xInterval, m_yInterval, m_magnification);

  int largest = 0;
  for (long long v = 1; v < std::min(w, h); v *= 2) ++largest;
  depth = std::clamp(depth, 1, std::max(largest, 1));

  window = window / 8 * 8;
  if (window >= 1 && window <= 31) return 0;
  if (stepX < 0 || stepX > w - 1 || stepY < 0 || stepY > h - 1 || margin < 0) return 0;
  if (w < 2LL * (stepX + window / 2 + margin) || h < 2LL * (stepY + window / 2 + margin)) return 0;

  m_width = w;
  m_height = h;
  m_channels = c;
  m_depth = depth;
  m_window = window;
  m_margin = margin;
  m_stepX = stepX;
  m_stepY = stepY;
  m_registered.CopyConstruct(first);
  // The previous slice is only ever read by the shift search, which a
  // stacker without steps never runs.
  if (Registers()) m_previous.CopyConstruct(first);

  // MirrorPad's index maps, taken from MirrorPad itself on planes of indices.
  {
    CFloatPlane columns(w, 1), rows(1, h);
    for (int x = 0; x < w; ++x) columns.GetData()[x] = static_cast<float>(x);
    for (int y = 0; y < h; ++y) rows.GetData()[y] = static_cast<float>(y);
    const CFloatPlane pc = columns.MirrorPad(depth), pr = rows.MirrorPad(depth);
    m_padWidth = pc.GetWidth();
    m_padHeight = pr.GetHeight();
    m_padColumns.resize(static_cast<std::size_t>(m_padWidth));
    m_padRows.resize(static_cast<std::size_t>(m_padHeight));
    for (int x = 0; x < m_padWidth; ++x) m_padColumns[x] = static_cast<int>(pc.GetData()[x]);
    for (int y = 0; y < m_padHeight; ++y) m_padRows[y] = static_cast<int>(pr.GetMat().at<float>(y, 0));
    // Only the top-left W x H of the composite is kept. Coefficients further
    // than a band of 16 x 2^depth pixels beyond it never reach it (each level
    // spreads a border by a few of its own pixels), so the pyramids cover the
    // padded plane only that far: the same composite for a third of the work.
    const int unit = 1 << depth, band = 16 << depth;
    m_padWidth = std::min(m_padWidth, (w + band + unit - 1) / unit * unit);
    m_padHeight = std::min(m_padHeight, (h + band + unit - 1) / unit * unit);
    std::uint8_t all[256];
    for (int v = 0; v < 256; ++v) all[v] = static_cast<std::uint8_t>(v);
    const CFloatPlane table = CBytePlane(256, 1, all).ToFloat();
    std::copy(table.GetData(), table.GetData() + 256, m_toFloat);
  }

  m_running.assign(static_cast<std::size_t>(c), std::vector<cv::Mat>(static_cast<std::size_t>(depth) + 1));
  m_slice.resize(static_cast<std::size_t>(depth) + 1);
  for (int ch = 0; ch < c; ++ch) {
    Build(first.GetPlane(ch), m_running[ch]);
  }
  m_count = 1;
  m_ready = true;
  return 1;
}

int CFocusStacker::AddSlice(const CPlanarImage& slice, int initDx, int initDy, int* outDx, int* outDy, int* outMs) {
  if (!m_ready || slice.GetWidth() != m_width || slice.GetHeight() != m_height || slice.GetChannels() != m_channels ||
      !slice.GetData()) {
    return 0;
  }
  if ((outDx == nullptr) != (outDy == nullptr)) return 0;
  const auto start = std::chrono::steady_clock::now();

  int dx = initDx, dy = initDy;
  if (outDx && outDy) {
    FindShift(m_previous, slice, dx, dy, m_stepX, m_stepY, m_window, m_margin);
    *outDx = dx;
    *outDy = dy;
  }
  m_totalX += dx;
  m_totalY += dy;

  for (int ch = 0; ch < m_channels; ++ch) {
    m_registered.PastePlane(slice, m_totalX, m_totalY, ch);
    std::vector<cv::Mat>& running = m_running[ch];
    Build(m_registered.GetPlane(ch), m_slice);
    // CLaplacianPyramid::Accumulate: details by strictly larger magnitude,
    // the low-pass summed.
    for (int k = 0; k < m_depth; ++k) {
      RowsInPlace(running[k], m_slice[k], [](float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; });
    }
    RowsInPlace(running[m_depth], m_slice[m_depth], [](float a, float b) { return a + b; });
  }
  ++m_count;
  if (Registers()) m_previous.Assign(slice);

  if (outMs) {
    *outMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
  return 1;
}

std::unique_ptr<CPlanarImage> CFocusStacker::Result() const {
  if (!m_ready) return nullptr;
  auto image = std::make_unique<CPlanarImage>();
  image->Create(m_width, m_height, m_channels, nullptr, m_xInterval, m_yInterval, m_magnification);
  for (int ch = 0; ch < m_channels; ++ch) {
    const std::vector<cv::Mat>& running = m_running[ch];
    // CLaplacianPyramid::Collapse on the slice pyramid's planes (scratch
    // between slices): the running pyramid stays.
    std::vector<cv::Mat>& collapse = m_slice;
    cv::Mat& low = collapse[m_depth];
    low.create(running[m_depth].size(), CV_32FC1);
    const float count = static_cast<float>(m_count);
    const float* s = reinterpret_cast<const float*>(running[m_depth].data);
    float* d = reinterpret_cast<float*>(low.data);
    for (std::size_t i = 0, n = low.total(); i < n; ++i) d[i] = s[i] / count;
    for (int k = m_depth; k >= 1; --k) {
      cv::pyrUp(collapse[k], collapse[k - 1], running[k - 1].size());
      RowsInPlace(collapse[k - 1], running[k - 1], [](float x, float y) { return x + y; });
    }
    const cv::Mat& full = collapse[0];
    std::uint8_t* out = image->GetPlane(ch);
    cv::parallel_for_(cv::Range(0, m_height), [&](const cv::Range& rows) {
      for (int r = rows.start; r < rows.end; ++r) {
        const float* row = full.ptr<float>(r);
        std::uint8_t* o = out + static_cast<std::size_t>(r) * m_width;
        for (int x = 0; x < m_width; ++x) {
          const float v = row[x];
          o[x] = !(v > 0.0f) ? 0 : v >= 1.0f ? 255 : static_cast<std::uint8_t>(static_cast<int>(v * 255.0f));
        }
      }
    });
  }
  return image;
}

}  // namespace kp
