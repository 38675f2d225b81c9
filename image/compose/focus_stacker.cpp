#include "image/compose/focus_stacker.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "image/registration.h"

namespace kp {

namespace {

// Runs fn(c) for every channel, one thread per channel beyond the first.
template <class Fn>
void ForEachChannel(int channels, Fn&& fn) {
  std::vector<std::thread> threads;
  std::exception_ptr failure;
  std::mutex failureLock;
  auto guarded = [&](int c) {
    try {
      fn(c);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  for (int c = 1; c < channels; ++c) threads.emplace_back(guarded, c);
  guarded(0);
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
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
  m_pyramids.clear();
  m_ready = false;
  m_totalX = m_totalY = 0;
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
  m_previous.CopyConstruct(first);
  m_pyramids.assign(static_cast<std::size_t>(c), CLaplacianPyramid());
  ForEachChannel(c, [&](int ch) {
    const CFloatPlane padded = first.ToFloatPlane(ch).MirrorPad(depth);
    m_pyramids[ch].Build(padded, depth);
  });
  m_padWidth = m_pyramids[0].Level(0).GetWidth();
  m_padHeight = m_pyramids[0].Level(0).GetHeight();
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

  ForEachChannel(m_channels, [&](int ch) {
    m_registered.PastePlane(slice, m_totalX, m_totalY, ch);
    CLaplacianPyramid pyramid;
    pyramid.Build(m_registered.ToFloatPlane(ch).MirrorPad(m_depth), m_depth);
    m_pyramids[ch].Accumulate(pyramid);
  });
  m_previous.Assign(slice);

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
  ForEachChannel(m_channels, [&](int ch) {
    CFloatPlane collapsed;
    m_pyramids[ch].Collapse(collapsed);
    CFloatPlane plane(m_width, m_height);
    plane.CopyTopLeftFrom(collapsed);
    image->FromFloatPlane(ch, plane);
  });
  return image;
}

}  // namespace kp
