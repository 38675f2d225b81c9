/*
 * Paints small tool cursors at run time instead of loading them, and keeps each one after its
 * first use. A tool code goes through ToolCursorResource to a resource number, which ToolCursor
 * looks up in its cache; on a miss MakeCursor draws a cross and has DrawSign add the tool's sign.
 * The list of known numbers, the cases in DrawSign and the code mapping must be kept in step by
 * hand. The cache has no lock, so calls must stay on one thread.
 */
#include "workspace/controls/tool_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <iterator>
#include <map>

namespace kp {

namespace {

// The signs use literal coordinates up to about 30, so a smaller size would cut them off.
constexpr int kSize = 32;
constexpr int kHot = 11;  // the cross's centre; the sign sits below right

// Strokes with whatever pen the caller has set, because MakeCursor calls it once per colour. A
// number without a case draws nothing and leaves the bare cross.
void DrawSign(QPainter& p, int id) {
  const QRectF box(17, 17, 13, 13);
  switch (id) {
    case 145:  // calibration: a ruler
      p.drawRect(QRectF(17, 21, 13, 6));
      // Ticks fall at x = 19, 22, 25 and 28, inside the ruler's 17 to 30.
      for (int x = 19; x < 30; x += 3) p.drawLine(QPointF(x, 21), QPointF(x, 24));
      break;
    case 146:  // a point picked: a filled dot
      // This brush stays on the painter afterwards; MakeCursor clears it at the start of the next
      // pass.
      p.setBrush(Qt::black);
      p.drawEllipse(box.center(), 3, 3);
      break;
    case 147:  // profile: a wave
    {
      QPainterPath wave(QPointF(17, 25));
      wave.cubicTo(QPointF(20, 17), QPointF(23, 17), QPointF(24, 24));
      wave.cubicTo(QPointF(25, 30), QPointF(28, 30), QPointF(30, 21));
      p.drawPath(wave);
      break;
    }
    case 148:  // counting: a plus and a one
      p.drawLine(QPointF(17, 23), QPointF(23, 23));
      p.drawLine(QPointF(20, 20), QPointF(20, 26));
      p.drawLine(QPointF(27, 18), QPointF(27, 29));
      break;
    case 149:  // angle: two legs from a vertex
      p.drawLine(QPointF(17, 29), QPointF(30, 29));
      p.drawLine(QPointF(17, 29), QPointF(28, 17));
      break;
    case 150:  // polyline: a zigzag
      p.drawPolyline(QPolygonF({QPointF(17, 29), QPointF(21, 18), QPointF(25, 28), QPointF(30, 17)}));
      break;
    case 151:  // circle from three points
      p.drawEllipse(box);
      break;
    case 152:  // freehand area: a closed blob
    {
      QPainterPath blob(QPointF(18, 23));
      blob.cubicTo(QPointF(17, 15), QPointF(31, 16), QPointF(29, 23));
      blob.cubicTo(QPointF(28, 31), QPointF(19, 31), QPointF(18, 23));
      p.drawPath(blob);
      break;
    }
    case 153:  // caliper: a span between two stops
      p.drawLine(QPointF(17, 18), QPointF(17, 29));
      p.drawLine(QPointF(30, 18), QPointF(30, 29));
      p.drawLine(QPointF(17, 23.5), QPointF(30, 23.5));
      break;
    case 155:  // polygon: a closed triangle
      p.drawPolygon(QPolygonF({QPointF(17, 29), QPointF(23.5, 17), QPointF(30, 29)}));
      break;
    case 225:  // rectangular grid
      p.drawRect(box);
      p.drawLine(QPointF(23.5, 17), QPointF(23.5, 30));
      p.drawLine(QPointF(17, 23.5), QPointF(30, 23.5));
      break;
    case 226:  // circular grid: rings
      p.drawEllipse(box.center(), 6, 6);
      p.drawEllipse(box.center(), 3, 3);
      break;
    default:
      break;
  }
}

QCursor MakeCursor(int id) {
  QPixmap pixmap(kSize, kSize);
  // A new pixmap has undefined contents, so it must be cleared before drawing.
  pixmap.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixmap is handed to QCursor.
    QPainter p(&pixmap);
    // White under black, so the cursor shows on dark and light pictures.
    for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3.0}, std::pair{QColor(Qt::black), 1.0}}) {
      p.setPen(QPen(colour, width));
      p.setBrush(Qt::NoBrush);
      // The arms run from 1 to 9 and from 14 to 22, leaving a gap around the hot spot so the
      // target stays visible.
      p.drawLine(QPointF(kHot + 0.5, 1), QPointF(kHot + 0.5, kHot - 2));
      p.drawLine(QPointF(kHot + 0.5, kHot + 3), QPointF(kHot + 0.5, 2 * kHot));
      p.drawLine(QPointF(1, kHot + 0.5), QPointF(kHot - 2, kHot + 0.5));
      p.drawLine(QPointF(kHot + 3, kHot + 0.5), QPointF(2 * kHot, kHot + 0.5));
      // Smoothing is for the sign alone; it goes off again so the second pass draws a crisp cross
      // too.
      p.setRenderHint(QPainter::Antialiasing, true);
      DrawSign(p, id);
      p.setRenderHint(QPainter::Antialiasing, false);
    }
  }
  return QCursor(pixmap, kHot, kHot);
}

}  // namespace

QCursor ToolCursor(int resourceId) {
  static const int known[] = {145, 146, 147, 148, 149, 150, 151, 152, 153, 155, 225, 226};
  static std::map<int, QCursor> made;
  // Unlisted numbers, such as 0 or 154, return here and never enter the cache.
  if (std::find(std::begin(known), std::end(known), resourceId) == std::end(known)) return QCursor(Qt::ArrowCursor);
  auto it = made.find(resourceId);
  if (it == made.end()) it = made.emplace(resourceId, MakeCursor(resourceId)).first;
  return it->second;
}

int ToolCursorResource(int toolCode) {
  switch (toolCode) {
    case 10: return 145;
    case 11: return 146;
    case 20: return 225;
    case 21: return 226;
    case 100: return 147;
    case 101: return 148;
    case 102: return 149;
    case 103: return 150;
    case 104: return 151;
    case 105: return 152;
    case 106: return 153;
    case 107: return 155;
    // Shares its cursor with code 11.
    case 200: return 146;
    default: return 0;
  }
}

}  // namespace kp
