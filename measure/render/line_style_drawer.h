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
#include <QPoint>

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
  void Restart();
  void StrokeTo(QPoint to);
  QPainter* m_painter = nullptr;
  std::vector<int> m_runs;
  size_t m_index = 0;
  int m_left = 0;     // pixels left in the current run
  QPoint m_current;   // the walk's point
  QPoint m_position;  // where the last stroke or move ended
};

}  // namespace kp
