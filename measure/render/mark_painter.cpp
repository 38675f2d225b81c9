/*
 * Paints measurement marks by type: DrawMarks hands each list entry to DrawMark, which saves the
 * painter, adjusts pen, brush and composition, and branches on the type code to a helper or a
 * direct draw call. Shapes tied to the picture are drawn in image coordinates under the painter's
 * transform. Circular grid rings and counting circles have sizes in device pixels instead, so
 * those helpers map their points first and then draw with the transform reset. Marks with too few
 * points for their shape draw nothing or just a part.
 */
#include "measure/render/mark_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "measure/model/mark_list.h"
#include "measure/model/marks.h"

namespace kp {

QPen MarkPen(std::uint32_t colourRef, int width) {
  // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
  QPen pen(QColor(colourRef & 0xFF, (colourRef >> 8) & 0xFF, (colourRef >> 16) & 0xFF), std::max(width, 1));
  pen.setCosmetic(true);
  return pen;
}

namespace {

QPointF At(MarkPoint p) { return QPointF(p.x, p.y); }

// Image pixels per device pixel along x and y.
double PixelsPerDevice(const QPainter& p) {
  const QTransform& t = p.worldTransform();
  // The length of the transformed x unit vector is the zoom, also under rotation: at zoom 2 the
  // result is 0.5. It serves for y too when both axes scale alike. A zero scale falls back to 1 to
  // avoid the division.
  const double s = std::hypot(t.m11(), t.m12());
  return s > 0 ? 1.0 / s : 1.0;
}

// A line P0-P1 with end ticks 64 device pixels long, perpendicular to it.
void DrawCaliperLine(QPainter& p, MarkPoint a, MarkPoint b) {
  // Coinciding ends have no direction, and len would be a zero divisor below.
  if (a == b) return;
  p.drawLine(At(a), At(b));
  const double len = std::hypot(double(a.x) - b.x, double(a.y) - b.y);
  const double half = 32 * PixelsPerDevice(p);
  // The line's direction turned by a quarter and scaled to half a tick. For a = (0, 0), b = (10,
  // 0) at zoom 1 this is (0, 32), so each tick runs 32 pixels to either side.
  const double tx = half * (double(a.y) - b.y) / len, ty = half * (double(b.x) - a.x) / len;
  p.drawLine(QPointF(a.x + tx, a.y + ty), QPointF(a.x - tx, a.y - ty));
  p.drawLine(QPointF(b.x + tx, b.y + ty), QPointF(b.x - tx, b.y - ty));
}

void DrawPolyline(QPainter& p, const std::vector<MarkPoint>& points, bool closed) {
  QPolygonF poly;
  for (MarkPoint q : points) poly << At(q);
  // drawPolyline leaves the outline open, so the first point is repeated to close it.
  if (closed && !points.empty()) poly << At(points.front());
  p.drawPolyline(poly);
}

void DrawRectGrid(QPainter& p, const CGridMark& grid, QSize image) {
  const auto& pts = grid.Points();
  // The two points must differ, as the spacing comes from the pair.
  if (pts.size() < 2 || pts[0] == pts[1]) return;
  const int d = grid.Spacing();
  const int iw = image.width(), ih = image.height();
  for (int x : GridLinePositions(pts[0].x, d, iw)) p.drawLine(QPointF(x, 0), QPointF(x, ih));
  for (int y : GridLinePositions(pts[0].y, d, ih)) p.drawLine(QPointF(0, y), QPointF(iw, y));
}

void DrawCircleGrid(QPainter& p, const CGridMark& grid, QSize image) {
  const auto& pts = grid.Points();
  if (pts.size() < 2) return;
  // Rings are spaced in device pixels, as long as they fit the picture's
  // device size.
  const QTransform& t = p.worldTransform();
  const QPointF a = t.map(At(pts[0])), b = t.map(At(pts[1]));
  // The larger axis distance counts, cut to whole device pixels: offsets of 30.6 and 10 give rings
  // 30 apart.
  const double d = std::trunc(std::max(std::fabs(a.x() - b.x()), std::fabs(a.y() - b.y())));
  const QPointF size = t.map(QPointF(image.width(), image.height())) - t.map(QPointF(0, 0));
  const double w = std::fabs(size.x()), h = std::fabs(size.y());
  // A zero step would keep the ring loop below from ending.
  if (d <= 0 || d >= w) return;
  p.save();
  // The centre and radii are already device values; with the transform left in place they would be
  // scaled twice.
  p.resetTransform();
  for (double r = d; r < w && r < h; r += d) p.drawEllipse(a, r, r);
  p.restore();
}

void DrawProfile(QPainter& p, const CProfiler& mark, QSize image, const MarkPixelSource* source) {
  const int b = mark.Row();
  if (!source || !source->bits || b < 0 || b >= image.height()) return;
  const int iw = image.width();
  p.drawLine(QPointF(0, b), QPointF(iw, b));
  p.drawLine(QPointF(0, b - 128), QPointF(iw, b - 128));
  p.drawLine(QPointF(0, b + 128), QPointF(iw, b + 128));
  const int divisor = std::max(source->divisor, 1);
  auto sample = [&](int x, int channel) -> int {
    // Maps an image pixel to the buffer: with offset 100 and divisor 2, x = 140 reads column 20.
    const int bx = (x - source->x_offset) / divisor, by = (b - source->y_offset) / divisor;
    // Image pixels the buffer does not cover count as black, so the curve still spans the full
    // width.
    if (bx < 0 || by < 0 || bx >= source->width || by >= source->height) return 0;
    return source->bits[(static_cast<size_t>(by) * source->width + bx) * 3 + channel];
  };
  p.save();
  const QColor colours[3] = {QColor(222, 0, 0), QColor(0, 222, 0), QColor(0, 0, 222)};
  const int channels[3] = {2, 1, 0};  // red, green, blue bytes of a BGR pixel
  for (int c = 0; c < 3; ++c) {
    QPen pen(colours[c], 0);
    pen.setCosmetic(true);
    p.setPen(pen);
    QPolygonF curve;
    curve.reserve(iw);
    // Value 0 lies on the lower guide line (b + 128), 128 on the row itself and 255 one pixel
    // below the upper guide line.
    for (int x = 0; x < iw; ++x) curve << QPointF(x, b - sample(x, channels[c]) + 128);
    p.drawPolyline(curve);
  }
  p.restore();
}

void DrawTouch(QPainter& p, const CTouch& mark) {
  const auto& pts = mark.Points();
  if (pts.empty()) return;
  p.save();
  const QTransform t = p.worldTransform();
  p.resetTransform();
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(12);
  p.setFont(font);
  const QFontMetrics fm(font);
  // The total count sets one text box and radius for all circles, so they stay equal in size
  // however many digits each number has.
  const QString widest = QString::number(pts.size());
  const int cx = fm.horizontalAdvance(widest), cy = fm.height();
  const double rho = std::max(cx, cy) + 2;
  p.setBrush(Qt::NoBrush);
  // The last point gets neither circle nor number: five points show 1 to 4.
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const QPointF c = t.map(At(pts[i]));
    p.drawEllipse(c, rho, rho);
    const QString number = QString::number(i + 1);
    p.drawText(QRectF(c.x() - cx / 2.0, c.y() - cy / 2.0, cx, cy), Qt::AlignCenter, number);
  }
  p.restore();
}

}  // namespace

void DrawMark(QPainter& p, const CPlaniMark& mark, QSize image, const MarkPixelSource* source) {
  const auto& pts = mark.Points();
  if (pts.empty()) return;
  p.save();
  p.setBrush(Qt::NoBrush);
  QPen pen = p.pen();
  pen.setCosmetic(true);
  p.setPen(pen);
  // The calibrator keeps its normal pen even when selected.
  if (mark.IsSelected() && mark.TypeCode() != kMarkCalibrator) {
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
  }
  // The casts below rely on the type code matching the object's class.
  switch (mark.TypeCode()) {
    case kMarkCalibrator:
    case kMarkCaliper:
      if (pts.size() >= 2) DrawCaliperLine(p, pts[0], pts[1]);
      break;
    case kMarkRectGrid:
      DrawRectGrid(p, static_cast<const CGridMark&>(mark), image);
      break;
    case kMarkCircleGrid:
      DrawCircleGrid(p, static_cast<const CGridMark&>(mark), image);
      break;
    case kMarkProfiler:
      DrawProfile(p, static_cast<const CProfiler&>(mark), image, source);
      break;
    case kMarkTouch:
      DrawTouch(p, static_cast<const CTouch&>(mark));
      break;
    case kMarkAngle:
      // The second point is the vertex both legs share; with two points just the first leg shows.
      if (pts.size() >= 2) p.drawLine(At(pts[0]), At(pts[1]));
      if (pts.size() > 2) p.drawLine(At(pts[1]), At(pts[2]));
      break;
    case kMarkPolyline:
      DrawPolyline(p, pts, false);
      break;
    case kMarkPolygon:
      DrawPolyline(p, pts, true);
      break;
    case kMarkCircle3:
      if (pts.size() == 2) {
        p.drawLine(At(pts[0]), At(pts[1]));
      } else if (auto c = CircleThrough(pts[0].x, pts[0].y, pts[1].x, pts[1].y, pts[2].x, pts[2].y)) {
        p.drawEllipse(QPointF(c->cx, c->cy), c->r, c->r);
      }
      break;
    case kMarkCircle2:
      if (pts.size() >= 2) {
        const CircleGeometry c = CCircle2::Geometry(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
        p.drawEllipse(QPointF(c.cx, c.cy), c.r, c.r);
      }
      break;
    default:
      break;
  }
  p.restore();
}

void DrawMarks(QPainter& p, const CMarkList& marks, QSize image, const MarkPixelSource* source) {
  // List order is paint order, so a selected mark also inverts the marks drawn before it.
  for (const auto& m : marks.Marks()) DrawMark(p, *m, image, source);
}

}  // namespace kp
