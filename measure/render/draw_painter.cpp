/*
 * Paints annotation objects, whose y axis points up, onto a QPainter whose y axis points down.
 * DrawAnnotations walks the list, and DrawAnnotation flips the axis for one object and picks the
 * routine for its type. Text and the overlay image would come out upside down that way, so these
 * parts flip back through Flip. PaintShape serves rectangles, texts and micrometers alike. Painter
 * changes are wrapped in save and restore, so one object's pen, font or clip does not reach the
 * next.
 */
#include "measure/render/draw_painter.h"
#include "measure/render/line_style_drawer.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "measure/model/draw_obj_list.h"

namespace kp {

namespace {

constexpr int kScreenDpi = 96;

// Undoes the upward y for the duration of one object.
class Flip {
 public:
  // A second scale by -1 cancels the first, giving y down again. The restore in the destructor
  // also drops any font, pen or clip set meanwhile, so the object's scope decides how long those
  // last.
  explicit Flip(QPainter& p) : p_(p) {
    p_.save();
    p_.scale(1, -1);
  }
  ~Flip() { p_.restore(); }

 private:
  QPainter& p_;
};

QPoint Pt(DrawPoint p) { return {p.x, p.y}; }

QRect NormRect(const DrawRect& r) {
  DrawRect n = r.Normalized();
  // A QRect made from two corner points includes both: left 10 and right 20 give a width of 11.
  return QRect(QPoint(n.left, n.top), QPoint(n.right, n.bottom));
}

// The outline pen: solid, with the object's width, caps and joins; dashes
// come from the dash engine (DashRuns, CLineStyleDrawer).
QPen GeometricPen(const CDrawObj& obj) {
  QPen pen(ColorFromRef(obj.m_penColor));
  pen.setWidth(obj.m_penWidthX);
  pen.setCapStyle(obj.m_roundPen ? Qt::RoundCap : Qt::FlatCap);
  pen.setJoinStyle(obj.m_roundPen ? Qt::RoundJoin : Qt::MiterJoin);
  // Keeps a zero-width pen one device pixel wide whatever the painter's scale.
  if (obj.m_penWidthX == 0) pen.setCosmetic(true);
  return pen;
}

// The outline's dash runs in pixels (none: solid).
std::vector<int> DashRuns(const CDrawObj& obj) {
  return MakeDashPattern(obj.m_roundPen != 0, obj.m_penWidthX + 3, obj.m_lineStyle);
}

// For outlines painted by QPainter directly, not through CLineStyleDrawer: these stay solid
// whatever m_lineStyle says.
QPen PlainPen(const CDrawObj& obj) {
  QPen pen(ColorFromRef(obj.m_penColor));
  pen.setWidth(obj.m_penWidthX);
  if (obj.m_penWidthX == 0) pen.setCosmetic(true);
  return pen;
}

void PaintShape(QPainter& p, const CDrawRect& obj, int shape) {
  const DrawRect& r = obj.m_rect;
  switch (shape) {
    case kShapeRect: {
      QRect n = NormRect(r);
      if (obj.m_fill) p.fillRect(n, ColorFromRef(obj.m_brushColor));
      // Width 0 means no outline on a filled shape, but a hairline on an unfilled one, which would
      // otherwise be invisible.
      if (!obj.m_fill || obj.m_penWidthX != 0) {
        p.setPen(GeometricPen(obj));
        p.setBrush(Qt::NoBrush);
        DrawRect d = r.Normalized();
        // Integer half of the pen width for flat caps, so 5 gives 2. Round caps already reach past
        // the line ends and pass 0.
        int e = obj.m_roundPen ? 0 : obj.m_penWidthX / 2;
        CLineStyleDrawer drawer;
        drawer.Init(&p, DashRuns(obj));
        drawer.Rect(d.left, d.top, d.right, d.bottom, e);
      }
      break;
    }
    case kShapeRoundRect:
    case kShapeEllipse: {
      p.setBrush(obj.m_fill ? QBrush(ColorFromRef(obj.m_brushColor)) : QBrush(Qt::NoBrush));
      p.setPen(obj.m_penWidthX != 0 || !obj.m_fill ? PlainPen(obj) : QPen(Qt::NoPen));
      QRect n = NormRect(r);
      if (shape == kShapeEllipse)
        p.drawEllipse(n);
      else
        p.drawRoundedRect(n, std::abs(obj.m_roundness.x), std::abs(obj.m_roundness.y));
      break;
    }
    case kShapeLine: {
      p.setPen(GeometricPen(obj));
      CLineStyleDrawer drawer;
      drawer.Init(&p, DashRuns(obj));
      drawer.MoveTo(r.left, r.top);
      drawer.LineTo(r.right, r.bottom);
      std::vector<DrawPoint> bars = LineEndBars(obj);
      // The four points form two separate strokes. They are drawn with the pen itself, so they
      // stay solid on a dashed line.
      if (bars.size() == 4) {
        p.drawLine(Pt(bars[0]), Pt(bars[1]));
        p.drawLine(Pt(bars[2]), Pt(bars[3]));
      }
      break;
    }
    case kShapeArrow: {
      ArrowGeometry g = ComputeArrow(obj);
      if (!g.drawable) break;
      p.setBrush(Qt::NoBrush);
      p.setPen(GeometricPen(obj));
      CLineStyleDrawer drawer;
      drawer.Init(&p, DashRuns(obj));
      drawer.MoveTo(g.shaftStart.x, g.shaftStart.y);
      drawer.LineTo(g.shaftEnd.x, g.shaftEnd.y);
      // The head comes second and covers the tail where they overlap. An end with neither ellipse
      // nor polygon draws nothing.
      for (const ArrowEnd* end : {&g.tail, &g.head}) {
        QBrush fill = obj.m_fill ? QBrush(ColorFromRef(obj.m_brushColor)) : QBrush(Qt::NoBrush);
        if (end->ellipse) {
          p.setBrush(fill);
          p.drawEllipse(NormRect(end->box));
        } else if (end->style == 2 && end->polygon.size() == 3) {
          // This style ignores m_fill: the three points are joined without a closing stroke.
          p.setBrush(Qt::NoBrush);
          QPolygon open;
          for (const DrawPoint& q : end->polygon) open << Pt(q);
          p.drawPolyline(open);
          p.drawLine(Pt(end->polygon[1]), end == &g.tail ? Pt(g.shaftEnd) : Pt(g.shaftStart));
        } else if (!end->polygon.empty()) {
          QPolygon poly;
          for (const DrawPoint& q : end->polygon) poly << Pt(q);
          p.setBrush(fill);
          p.drawPolygon(poly, Qt::OddEvenFill);
        }
      }
      break;
    }
    default:
      break;
  }
}

// Measures each line, lets LayoutTextLines share out the area, then draws every line centred
// vertically in its own band.
void DrawTextLines(QPainter& p, const CDrawText& obj, int maxLines, const DrawRect& area) {
  const auto& lines = obj.Lines();
  int n = std::min<int>(maxLines, static_cast<int>(lines.size()));
  if (n == 0) return;
  QFont font = FontFromDraw(obj.m_font);
  std::vector<int> heights;
  for (int i = 0; i < n; ++i) heights.push_back(std::abs(MeasureDrawText(obj.m_font, lines[i]).height));
  std::vector<LineBand> bands = LayoutTextLines(area, heights);
  // The area may have been drawn from right to left, so the sides are put in order before they
  // form a QRect.
  int x1 = std::min(area.left, area.right), x2 = std::max(area.left, area.right);
  // 1 is left and 2 is right; any other value centres.
  Qt::Alignment align = obj.m_alignment == 1 ? Qt::AlignLeft : obj.m_alignment == 2 ? Qt::AlignRight : Qt::AlignHCenter;
  // Flipped after the layout, which works with y up. A band from top 50 to bottom 30 then runs
  // from -50 to -30.
  Flip upright(p);
  p.setFont(font);
  p.setPen(ColorFromRef(obj.m_textColor));
  for (int i = 0; i < n; ++i) {
    // In y-down coordinates the band runs from -top to -bottom.
    QRect band(QPoint(x1, -bands[i].top), QPoint(x2, -bands[i].bottom));
    p.drawText(band, align | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(lines[i]));
  }
}

void DrawText(QPainter& p, const CDrawText& obj) {
  // Painted before the text so that a fill does not cover it. Shape values outside this range
  // leave the text bare.
  if (obj.m_shape >= kShapeRect && obj.m_shape <= kShapeEllipse) PaintShape(p, obj, obj.m_shape);
  DrawTextLines(p, obj, CDrawText::kMaxLines, obj.m_rect);
}

void DrawMicrometer(QPainter& p, const CDrawMicrometer& obj) {
  if (obj.m_showText && !obj.Lines().empty()) {
    if (obj.m_shape >= kShapeRect && obj.m_shape <= kShapeEllipse) PaintShape(p, obj, obj.m_shape);
    const DrawRect& r = obj.m_rect;
    // The division comes first and truncates: a height of 58 gives 5 * 4 = 20, not 23. The band
    // lies against r.top in either orientation, with its larger y as top: 100 to 42 gives 100 to
    // 80, and 42 to 100 gives 62 to 42.
    int f = (std::abs(r.bottom - r.top) / 10) * 4;
    DrawRect band =
        r.top >= r.bottom ? DrawRect{r.left, r.top, r.right, r.top - f} : DrawRect{r.left, r.top + f, r.right, r.top};
    DrawTextLines(p, obj, 1, band);
  }
  // The bar does not depend on the text and is drawn even when that is switched off.
  std::vector<DrawPoint> bar = MicrometerBar(obj);
  if (bar.size() == 4) {
    p.setPen(PlainPen(obj));
    p.setBrush(Qt::NoBrush);
    QPolygon line;
    for (const DrawPoint& q : bar) line << Pt(q);
    p.drawPolyline(line);
  }
}

void DrawPolygon(QPainter& p, const CDrawPoly& obj) {
  const auto& pts = obj.Points();
  if (pts.empty()) return;
  QPolygon poly;
  for (const DrawPoint& q : pts) poly << Pt(q);
  if (pts.size() > 2 && obj.m_fill) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(poly);
    p.fillPath(path, ColorFromRef(obj.m_brushColor));
  }
  // Fewer than three points get no fill, so they are outlined even with a filled style and pen
  // width 0.
  if (obj.m_penWidthX != 0 || !obj.m_fill || pts.size() < 3) {
    p.setPen(GeometricPen(obj));
    p.setBrush(Qt::NoBrush);
    // One pattern around the whole outline, closed back to the first point.
    CLineStyleDrawer drawer;
    drawer.Init(&p, DashRuns(obj));
    drawer.MoveTo(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) drawer.LineTo(pts[i].x, pts[i].y);
    drawer.LineTo(pts[0].x, pts[0].y);
  }
}

void DrawOverlay(QPainter& p, const CDrawOverlay& obj) {
  const TagSettings& s = DrawTagSettings();
  DrawRect n = obj.m_rect.Normalized();
  if (s.overlay_enable && obj.HasPixels()) {
    // Rows are stored bottom row first; in y-down coordinates they are mirrored.
    QImage logo(obj.m_pixels.data(), obj.m_width, obj.m_height, obj.m_width * 4, QImage::Format_RGB32);
    // The QImage above merely refers to m_pixels, whereas mirrored returns an image with its own
    // data.
    QImage upright = logo.mirrored(false, true);
    int cx = (n.left + n.right) / 2, cy = (n.top + n.bottom) / 2;
    Flip flip(p);
    // Centred at its own pixel size, without scaling. With cy = 50 and height 20 the image spans y
    // 40 to 60, so its top is -60 once flipped.
    QRect box(QPoint(cx - obj.m_width / 2, -(cy - obj.m_height / 2 + obj.m_height)), QSize(obj.m_width, obj.m_height));
    QRect clip(QPoint(n.left, -n.bottom), QSize(n.right - n.left, n.bottom - n.top));
    // Cuts off what sticks out of the object's rectangle. Intersecting respects a clip the caller
    // has already set.
    p.setClipRect(clip, Qt::IntersectClip);
    p.drawImage(box.topLeft(), upright);
    return;
  }
  QColor silver(192, 192, 192);
  QPen pen(silver, 0, Qt::DashDotLine);
  pen.setCosmetic(true);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(NormRect(obj.m_rect));
  Flip flip(p);
  p.setPen(silver);
  p.drawText(QRect(QPoint(n.left, -n.bottom), QPoint(n.right, -n.top)), Qt::AlignCenter | Qt::TextSingleLine,
             QStringLiteral("<OVERLAY>"));
}

}  // namespace

// Red sits in the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
QColor ColorFromRef(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Inverse of ColorFromRef; alpha is dropped.
COLORREF RefFromColor(const QColor& c) {
  return COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
}

QFont FontFromDraw(const DrawFont& f) {
  QFont font(QString::fromStdString(f.FaceName()));
  // 720 height units make an inch, so -120 gives 120 * 96 / 720 = 16 pixels. The sign is ignored,
  // and the minimum of 1 is there because setPixelSize needs a positive size.
  int px = std::max(1, static_cast<int>(std::abs(static_cast<long long>(f.height)) * kScreenDpi / 720));
  font.setPixelSize(px);
  font.setBold(f.weight >= 600);
  font.setItalic(f.italic != 0);
  font.setUnderline(f.underline != 0);
  font.setStrikeOut(f.strike_out != 0);
  return font;
}

// Uses the same font as the drawing, so the layout fits what is painted. The height comes from the
// font alone, so an empty line still takes up space.
TextExtent MeasureDrawText(const DrawFont& font, const std::string& line) {
  QFontMetrics m(FontFromDraw(font));
  return {m.horizontalAdvance(QString::fromStdString(line)), m.height()};
}

void DrawAnnotation(QPainter& p, const CDrawObj& obj) {
  p.save();
  p.scale(1, -1);
  p.setRenderHint(QPainter::Antialiasing, false);
  // The static casts trust m_type to match the object's real class, so the two must agree. Other
  // types are drawn if they derive from CDrawText and skipped if not.
  switch (obj.m_type) {
    case kDrawRect:
      PaintShape(p, static_cast<const CDrawRect&>(obj), static_cast<const CDrawRect&>(obj).m_shape);
      break;
    case kDrawPoly:
      DrawPolygon(p, static_cast<const CDrawPoly&>(obj));
      break;
    case kDrawMicrometer:
      DrawMicrometer(p, static_cast<const CDrawMicrometer&>(obj));
      break;
    case kDrawOverlay:
      DrawOverlay(p, static_cast<const CDrawOverlay&>(obj));
      break;
    default:
      if (const auto* text = dynamic_cast<const CDrawText*>(&obj)) DrawText(p, *text);
      break;
  }
  p.restore();
}

void DrawAnnotationTracker(QPainter& p, const CDrawObj& obj) {
  p.save();
  p.scale(1, -1);
  QPen dark(QColor(128, 128, 128), 0), light(Qt::white, 0);
  dark.setCosmetic(true);
  light.setCosmetic(true);
  // Handles are numbered from 1. Each is a square reaching 5 units either way: one at (50, 50)
  // spans 45 to 55.
  for (int n = 1; n <= obj.GetHandleCount(); ++n) {
    DrawPoint h = obj.GetHandle(n);
    // Sunken: shadow on the upper and left sides (y up: the larger y is upper).
    p.setPen(dark);
    p.drawLine(h.x - 5, h.y + 5, h.x + 5, h.y + 5);
    p.drawLine(h.x - 5, h.y - 5, h.x - 5, h.y + 5);
    p.setPen(light);
    p.drawLine(h.x - 5, h.y - 5, h.x + 5, h.y - 5);
    p.drawLine(h.x + 5, h.y - 5, h.x + 5, h.y + 5);
  }
  p.restore();
}

void DrawAnnotations(QPainter& p, const CDrawObjList& list, bool withoutTrackers) {
  // List order is stacking order: later objects cover earlier ones, including their handles.
  for (const auto& obj : list.Objects()) {
    if (obj->IsVisible()) DrawAnnotation(p, *obj);
    if (!withoutTrackers && list.IsSelected(obj.get())) DrawAnnotationTracker(p, *obj);
  }
}

}  // namespace kp
