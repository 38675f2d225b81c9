#include "measure/render/line_style_drawer.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace kp {

void CLineStyleDrawer::Init(QPainter* painter, const std::vector<int>& runs) {
  m_painter = painter;
  m_runs = runs;
  Restart();
}

void CLineStyleDrawer::Free() { m_runs.clear(); }

void CLineStyleDrawer::Restart() {
  m_index = 0;
  m_left = m_runs.empty() ? 0 : std::max(m_runs[0], 1);
}

void CLineStyleDrawer::MoveTo(int x, int y) {
  Restart();
  m_current = m_position = QPoint(x, y);
}

void CLineStyleDrawer::StrokeTo(QPoint to) {
  if (m_painter) m_painter->drawLine(m_position, to);
  m_position = to;
}

void CLineStyleDrawer::LineTo(int x, int y) {
  const QPoint target(x, y);
  if (m_runs.empty()) {
    StrokeTo(target);
    m_current = target;
    return;
  }
  const int dx = x - m_current.x(), dy = y - m_current.y();
  const bool alongY = std::abs(dx) < std::abs(dy);
  const int major = alongY ? std::abs(dy) : std::abs(dx);
  const int minor = alongY ? std::abs(dx) : std::abs(dy);
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  int error = major;
  for (int step = 1; step <= major; ++step) {
    error -= minor;
    if (error <= 0) {
      if (alongY) {
        m_current.rx() += sx;
      } else {
        m_current.ry() += sy;
      }
      error += major;
    }
    if (alongY) {
      m_current.ry() += sy;
    } else {
      m_current.rx() += sx;
    }
    if (--m_left > 0) continue;
    m_index = (m_index + 1) % m_runs.size();
    m_left = std::max(m_runs[m_index], 1);
    if (m_index % 2 == 1) {
      StrokeTo(m_current);  // a drawn run ended
    } else {
      m_position = m_current;  // a skipped run ended
    }
    if (step == major) return;
  }
  // A partly drawn dash shows.
  if (m_index % 2 == 0) StrokeTo(m_current);
}

void CLineStyleDrawer::Rect(int left, int top, int right, int bottom, int e) {
  MoveTo(left - e, top);
  LineTo(right + e, top);
  MoveTo(right, top - e);
  LineTo(right, bottom + e);
  MoveTo(right + e, bottom);
  LineTo(left - e, bottom);
  MoveTo(left, bottom + e);
  LineTo(left, top - e);
}

}  // namespace kp
