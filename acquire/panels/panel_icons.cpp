/*
 * Paints button icons as vector shapes on a transparent square pixmap. PanelIcon sets up a painter
 * with antialiasing and no outline, then picks a drawing helper by icon number. The helpers place
 * their shapes as fractions of the side length s, so one drawing serves every size.
 */
#include "acquire/panels/panel_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kp::acquire {

namespace {

void DrawCamera(QPainter& p, double s) {
  p.setBrush(QColor(60, 60, 70));
  p.drawRoundedRect(QRectF(s * 0.08, s * 0.28, s * 0.84, s * 0.58), s * 0.08, s * 0.08);
  p.drawRect(QRectF(s * 0.34, s * 0.16, s * 0.32, s * 0.14));
  p.setBrush(QColor(120, 170, 230));
  p.drawEllipse(QPointF(s * 0.5, s * 0.57), s * 0.19, s * 0.19);
}

void DrawDot(QPainter& p, double s, const QColor& colour) {
  p.setBrush(colour);
  p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.34, s * 0.34);
}

void DrawFolder(QPainter& p, double s) {
  p.setBrush(QColor(230, 190, 80));
  QPainterPath path;
  path.moveTo(s * 0.08, s * 0.25);
  path.lineTo(s * 0.40, s * 0.25);
  path.lineTo(s * 0.48, s * 0.34);
  path.lineTo(s * 0.92, s * 0.34);
  path.lineTo(s * 0.92, s * 0.82);
  path.lineTo(s * 0.08, s * 0.82);
  path.closeSubpath();
  p.drawPath(path);
}

// Strokes need a pen, so this replaces the NoPen that PanelIcon sets. Three lines through the
// centre, at 0, 60 and 120 degrees, give six arms.
void DrawSnowflake(QPainter& p, double s) {
  p.setPen(QPen(QColor(40, 110, 210), s * 0.09, Qt::SolidLine, Qt::RoundCap));
  const QPointF c(s * 0.5, s * 0.5);
  for (int i = 0; i < 3; ++i) {
    // Saving and restoring keeps each turn relative to the unrotated canvas; otherwise the
    // translations and angles would add up.
    p.save();
    p.translate(c);
    p.rotate(60.0 * i);
    p.drawLine(QPointF(-s * 0.38, 0), QPointF(s * 0.38, 0));
    p.restore();
  }
}

// With open true the sign is a red square, otherwise a green triangle pointing right.
void DrawPlay(QPainter& p, double s, bool open) {
  p.setBrush(QColor(40, 40, 40));
  p.drawRoundedRect(QRectF(s * 0.06, s * 0.18, s * 0.88, s * 0.64), s * 0.06, s * 0.06);
  if (open) {
    p.setBrush(QColor(220, 60, 50));
    p.drawRect(QRectF(s * 0.36, s * 0.34, s * 0.28, s * 0.32));
  } else {
    p.setBrush(QColor(80, 200, 90));
    QPolygonF tri;
    tri << QPointF(s * 0.38, s * 0.30) << QPointF(s * 0.70, s * 0.50) << QPointF(s * 0.38, s * 0.70);
    p.drawPolygon(tri);
  }
}

}  // namespace

QIcon PanelIcon(int iconId, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double s = size;
  switch (iconId) {
    case 189: DrawCamera(p, s); break;
    case 194: DrawDot(p, s, QColor(220, 40, 40)); break;
    case 195: DrawDot(p, s, QColor(150, 150, 150)); break;
    case 254: DrawSnowflake(p, s); break;
    case 283: DrawFolder(p, s); break;
    case 294: DrawPlay(p, s, false); break;
    case 295: DrawPlay(p, s, true); break;
    // An unknown number leaves the pixmap fully transparent, so the button gets a blank icon.
    default: break;
  }
  // Painting ends before the icon takes its copy of the pixmap.
  p.end();
  return QIcon(pixmap);
}

}  // namespace kp::acquire
