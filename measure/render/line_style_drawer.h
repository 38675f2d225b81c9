#pragma once
// Dashed lines drawn by our own dash engine, so that dashes scale with the
// pen width and keep their length on wide pens: a line is walked pixel by
// pixel along its major axis (the longer of its x and y extents, x when
// equal) and the pattern's runs count those steps. Drawn runs are stroked
// with the painter's pen as it is; skipped runs only move on.
//
// The pattern carries on from one LineTo to the next and restarts at
// MoveTo; Rect draws each side with a fresh pattern. Coordinates are the
// painter's (image pixels). The drawer keeps a copy of the runs and does not
// own the painter, which must outlive the calls.
//
// Coordinates may lie far outside what is painted (they come from files):
// the parts of a line away from the painter's device and clip are passed over
// arithmetically, so the work follows what is painted, and the dashes that
// show are those of the whole walk. Init reads the painter's transform, clip
// and pen, which must not change while the drawer is used.
#include <QPoint>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <vector>

class QPainter;

namespace kp {

class CLineStyleDrawer {
 public:
  // runs: pixel lengths, drawn at even and skipped at odd indexes; empty
  // draws plain lines.
  void Init(QPainter* painter, const std::vector<int>& runs);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // The four sides as separate lines, each stretched by `extension` at both
  // ends: top and bottom horizontally, left and right vertically.
  void Rect(int left, int top, int right, int bottom, int extension);
  void Free();

 private:
  struct Steps {
    std::int64_t first, last;  // 1-based, inclusive; first > last when none
  };
  void Restart();
  void NextRun();
  std::int64_t Advance(std::int64_t steps);
  Steps StepsNearView(QPoint from, QPoint to, std::int64_t major) const;
  void StrokeTo(QPoint to);
  QPainter* m_painter = nullptr;
  std::vector<int> m_runs;
  std::int64_t m_period = 0;  // the pattern's length in steps
  size_t m_index = 0;
  std::int64_t m_left = 0;  // steps left in the current run
  QPoint m_current;         // the walk's point
  QPoint m_position;        // where the last stroke or move ended
  // What can show, in device pixels, widened by the pen; without it every
  // run is stroked.
  bool m_bounded = false;
  QTransform m_toDevice;
  QRectF m_view;
};

}  // namespace kp
