#include "measure/render/line_style_drawer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kp {

void CLineStyleDrawer::Init(QPainter* painter, const std::vector<int>& runs) {
  m_painter = painter;
  m_runs = runs;
  m_period = 0;
  for (int r : m_runs) m_period += std::max(r, 1);
  Restart();
  m_bounded = false;
  if (!painter || !painter->isActive() || !painter->device()) return;
  m_toDevice = painter->combinedTransform();
  if (m_toDevice.type() == QTransform::TxProject) return;
  // The device in the coordinates the painter's transform maps to (a device
  // counted in physical pixels only widens it).
  QRectF view(0, 0, painter->device()->width(), painter->device()->height());
  if (painter->hasClipping()) view &= m_toDevice.mapRect(painter->clipBoundingRect());
  // A stroke reaches half its width (and as far again at a square corner)
  // from its line, and a walked point lies within one image pixel of the
  // ideal line; two more pixels cover the rounding of aliased lines.
  const double scale = std::sqrt(m_toDevice.m11() * m_toDevice.m11() + m_toDevice.m12() * m_toDevice.m12() +
                                 m_toDevice.m21() * m_toDevice.m21() + m_toDevice.m22() * m_toDevice.m22());
  const QPen pen = painter->pen();
  const double width = pen.isCosmetic() ? std::max(pen.widthF(), 1.0) : std::max(pen.widthF() * scale, 1.0);
  const double margin = width + scale + 2;
  m_view = view.isEmpty() ? QRectF() : view.adjusted(-margin, -margin, margin, margin);
  m_bounded = true;
}

void CLineStyleDrawer::Free() {
  m_runs.clear();
  m_period = 0;
}

void CLineStyleDrawer::Restart() {
  m_index = 0;
  m_left = m_runs.empty() ? 0 : std::max(m_runs[0], 1);
}

void CLineStyleDrawer::NextRun() {
  m_index = (m_index + 1) % m_runs.size();
  m_left = std::max(m_runs[m_index], 1);
}

// Moves the pattern `steps` on without drawing: the step of the last run
// boundary passed (1 .. steps), 0 when none.
std::int64_t CLineStyleDrawer::Advance(std::int64_t steps) {
  if (steps < m_left) {
    m_left -= steps;
    return 0;
  }
  std::int64_t at = m_left;
  steps -= m_left;
  NextRun();
  // A whole period comes back to the same run, ending on a boundary.
  const std::int64_t periods = steps / m_period;
  at += periods * m_period;
  steps -= periods * m_period;
  while (steps >= m_left) {
    at += m_left;
    steps -= m_left;
    NextRun();
  }
  m_left -= steps;
  return at;
}

// The steps of the line from `from` whose points may touch what is painted,
// widened by a step at each end.
CLineStyleDrawer::Steps CLineStyleDrawer::StepsNearView(QPoint from, QPoint to, std::int64_t major) const {
  if (!m_bounded) return {1, major};
  if (m_view.isEmpty()) return {1, 0};
  const QPointF a = m_toDevice.map(QPointF(from)), b = m_toDevice.map(QPointF(to));
  const double d[2] = {b.x() - a.x(), b.y() - a.y()};
  const double p[2] = {a.x(), a.y()};
  const double low[2] = {m_view.left(), m_view.top()}, high[2] = {m_view.right(), m_view.bottom()};
  double t0 = 0, t1 = 1;
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (p[k] < low[k] || p[k] > high[k]) return {1, 0};
      continue;
    }
    double enter = (low[k] - p[k]) / d[k], leave = (high[k] - p[k]) / d[k];
    if (enter > leave) std::swap(enter, leave);
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
  }
  if (t0 > t1) return {1, 0};
  const double m = static_cast<double>(major);
  return {std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(t0 * m)) - 1),
          std::min<std::int64_t>(major, static_cast<std::int64_t>(std::ceil(t1 * m)) + 1)};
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
  const QPoint start = m_current;
  const std::int64_t dx = std::int64_t(x) - start.x(), dy = std::int64_t(y) - start.y();
  const bool alongY = std::llabs(dx) < std::llabs(dy);
  const std::int64_t major = alongY ? std::llabs(dy) : std::llabs(dx);
  const std::int64_t minor = alongY ? std::llabs(dx) : std::llabs(dy);
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  // The walk's point after `step` steps: the minor axis has moved on
  // floor(step * minor / major) times.
  auto pointAt = [&](std::int64_t step) {
    const auto across = static_cast<std::int64_t>(static_cast<__int128>(step) * minor / major);
    const std::int64_t px = start.x() + (alongY ? across : step) * sx, py = start.y() + (alongY ? step : across) * sy;
    return QPoint(static_cast<int>(px), static_cast<int>(py));
  };
  const Steps near = StepsNearView(start, target, major);
  std::int64_t done = 0, boundary = 0;
  // Runs ending away from the view are not stroked; where a run starts is
  // kept, for the run that reaches into the view.
  auto passOver = [&](std::int64_t steps) {
    if (const std::int64_t at = Advance(steps)) {
      boundary = done + at;
      m_position = pointAt(boundary);
    }
    done += steps;
  };
  passOver(near.first <= near.last ? near.first - 1 : major);
  while (done < near.last && done + m_left <= major) {
    done += m_left;
    boundary = done;
    NextRun();
    if (m_index % 2 == 1) {
      StrokeTo(pointAt(done));  // a drawn run ended
    } else {
      m_position = pointAt(done);  // a skipped run ended
    }
  }
  passOver(major - done);
  m_current = target;
  // A partly drawn dash shows.
  if ((major == 0 || boundary != major) && m_index % 2 == 0) StrokeTo(target);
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
