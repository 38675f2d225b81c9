/*
 * Finds a toolbar's button list by id and draws command icons from code. Make calls Render once
 * per size, and Render scales the painter, so that drawing functions such as Folder, Disk and
 * Camera keep to the coordinates of one grid at any pixel size.
 */
#include "platform/ui/toolbar_table.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kp::ui {

const std::vector<int>& ToolbarButtons(const std::vector<ToolbarTable>& tables, int id) {
  // The result is a reference, so the empty list must outlive the call; one static list serves
  // every unknown id.
  static const std::vector<int> none;
  auto it = std::find_if(tables.begin(), tables.end(), [id](const ToolbarTable& t) { return t.id == id; });
  return it == tables.end() ? none : it->buttons;
}

namespace icons {

QPixmap Render(const Painter& paint, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // At size 16 the factor is 0.5, so grid point (29, 26) lands at pixel (14.5, 13); at 48 the
  // factor is 1.5.
  p.scale(size / double(kGrid), size / double(kGrid));
  paint(p);
  return pm;
}

QIcon Make(const Painter& paint) {
  QIcon icon;
  for (int size : {16, 24, kGrid, 48}) icon.addPixmap(Render(paint, size));
  return icon;
}

void Pen(QPainter& p, const QColor& colour, double width) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void Folder(QPainter& p, const QColor& ink, const QColor& fill, double width) {
  Pen(p, ink, width);
  p.setBrush(fill);
  QPainterPath path;
  path.moveTo(3, 8);
  path.lineTo(12, 8);
  path.lineTo(15, 11);
  path.lineTo(29, 11);
  path.lineTo(29, 26);
  path.lineTo(3, 26);
  path.closeSubpath();
  p.drawPath(path);
}

void Disk(QPainter& p, const QColor& ink, const QColor& body, const QColor& paper, double width) {
  Pen(p, ink, width);
  p.setBrush(body);
  p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
  p.setBrush(paper);
  p.drawRect(QRectF(9, 4, 14, 9));
  p.drawRect(QRectF(8, 18, 16, 10));
}

void Camera(QPainter& p, const QColor& ink, const QColor& lens, double width) {
  Pen(p, ink, width);
  p.setBrush(QColor(90, 98, 112));
  p.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
  p.drawRect(QRectF(10, 5, 10, 5));
  p.setBrush(lens);
  p.drawEllipse(QPointF(16, 18), 6, 6);
  // Leaves the painter without a fill, so a shape drawn after the camera is an outline unless it
  // sets its own brush.
  p.setBrush(Qt::NoBrush);
}

}  // namespace icons
}  // namespace kp::ui
