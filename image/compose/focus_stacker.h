#pragma once
// The program's own focus stacking: each slice of a focus series is
// registered against the previous one (a bounded translation search), moved
// into the first slice's frame, decomposed per colour channel into a
// Laplacian pyramid and merged into a running pyramid that keeps, for every
// detail coefficient, the one of greatest magnitude and averages the coarsest
// level. The composite can be taken after every slice.
//
// Float planes hold 0..1 (byte / 255). Pyramids are built on mirror-padded
// planes (MirrorPad) twice the image's size each way, rounded to multiples of
// 2^depth, so every level has integral size.
//
// A stacker is used by one thread at a time; AddSlice and Result work on the
// pool.
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "image/planar_image.h"
#include "image/planes.h"

namespace kp {

class CLaplacianPyramid {
 public:
  // Level 0 = the plane; level k = PyrDown of level k - 1; then each level
  // k - 1 -= PyrUp of level k. Count 1. The plane's sides must be multiples
  // of 2^depth.
  void Build(const CFloatPlane& plane, int depth);
  CLaplacianPyramid Clone() const { return *this; }
  // Details: every coefficient whose magnitude in other is strictly greater
  // replaces this one's; low-pass: added. Count + 1. Nothing for another shape.
  void Accumulate(const CLaplacianPyramid& other);
  // The low-pass divided by count, expanded and added down to level 0, into
  // out (resized to level 0's size). This pyramid is left as it was.
  void Collapse(CFloatPlane& out) const;

  int GetDepth() const { return m_depth; }
  int GetCount() const { return m_count; }
  const CFloatPlane& Level(int k) const { return m_levels[static_cast<std::size_t>(k)]; }

 private:
  std::vector<CFloatPlane> m_levels;  // depth details, then the low-pass
  int m_depth = 0;
  int m_count = 0;
};

class CFocusStacker {
 public:
  // 1 when ready. Refused (0): sides under 128, a window (cut down to a
  // multiple of 8) of 1..31, steps outside 0 .. side - 1, margin < 0, or
  // W < 2 (stepX + window / 2 + margin) (H likewise). depth is clamped to
  // 1 .. ceil(log2(min(W, H))).
  int Init(const CPlanarImage& first, int stepX, int stepY, int depth, int window, int margin);
  // Registers and merges one slice: 0 when not ready, for a slice of another
  // format, or when exactly one of outDx, outDy is given. The shift starts as
  // (initDx, initDy) and is measured when outDx and outDy are given. outMs
  // (optional) receives the time taken.
  int AddSlice(const CPlanarImage& slice, int initDx, int initDy, int* outDx, int* outDy, int* outMs);
  // The current composite in the slices' format with the first slice's
  // calibration; null when not ready.
  std::unique_ptr<CPlanarImage> Result() const;
  void Reset();

  bool IsReady() const { return m_ready; }
  int GetDepth() const { return m_depth; }
  int GetWindow() const { return m_window; }

 private:
  void Pad(const std::uint8_t* plane, cv::Mat& out) const;
  void Build(const std::uint8_t* plane, std::vector<cv::Mat>& levels) const;
  bool Registers() const { return m_stepX > 0 || m_stepY > 0; }

  CPlanarImage m_registered;
  CPlanarImage m_previous;  // held only when the stacker registers
  // Each channel's running pyramid (depth details, then the low-pass sum).
  // The channels are worked on one after another (each step inside runs on
  // the pool), so that one slice pyramid and one scratch plane serve them all:
  // the planes are tens of megabytes, and are reused by every slice (fresh
  // ones would cost a page fault per 4 KB).
  std::vector<std::vector<cv::Mat>> m_running;
  mutable std::vector<cv::Mat> m_slice;      // the slice's pyramid; Result's collapse scratch
  mutable cv::Mat m_expanded;                // PyrUp scratch, level 1's size, shared by the levels below
  std::vector<int> m_padColumns, m_padRows;  // source column / row of every padded one
  float m_toFloat[256] = {};
  int m_count = 0;
  int m_width = 0, m_height = 0, m_channels = 0;
  int m_depth = 0, m_window = 0, m_margin = 0, m_stepX = 0, m_stepY = 0;
  int m_totalX = 0, m_totalY = 0;
  int m_padWidth = 0, m_padHeight = 0;
  double m_xInterval = 1.0, m_yInterval = 1.0, m_magnification = 100.0;
  bool m_ready = false;
};

}  // namespace kp
