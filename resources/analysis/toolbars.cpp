/*
 * Holds the toolbar layouts and paints the application's icons, splash image and menu logo in
 * code, with no image files. A toolbar id is looked up in one static table, giving the command ids
 * that CommandIcon then turns into icons. CommandIcon finds a painter function for the command,
 * has Make render it and keeps the result in a cache. The painters draw on a 32 by 32 grid with y
 * growing downwards, sharing one palette and a set of small shape helpers. Pen and brush carry
 * over from one helper to the next, so the order of calls inside a painter matters.
 */
#include "resources/analysis/toolbars.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "platform/ui/toolbar_table.h"
#include "resources/analysis/ids.h"

namespace kp::analysis::res {

namespace {

// ---- toolbar resources ----

const std::vector<kp::ui::ToolbarTable>& Toolbars() {
  // Each row pairs a toolbar id with its command ids in display order, and a 0 stands between
  // groups of buttons. A command may sit in several bars: the ID_LUT_ commands are in both the
  // collection and the histogram bar and share one icon, as icons are keyed by command alone. The
  // static local is built on first use and lives until exit, so references into it stay valid.
  static const std::vector<kp::ui::ToolbarTable> bars = {
      {IDR_TOOLBAR_STANDARD,
       {ID_VIEW_FULL_SCREEN,
        0,
        ID_FILE_PRINT,
        ID_FILE_PRINT_PREVIEW,
        0,
        ID_FILE_OPEN,
        ID_FILE_SAVE,
        0,
        ID_ZOOM_SLIDER,
        ID_ZOOM_SLIDER_LABEL,
        ID_ZOOM_COMBO,
        ID_ZOOM_PERCENT,
        0,
        ID_CAMERA_CAPTURE,
        0,
        ID_EDIT_UNDO,
        ID_EDIT_REDO,
        0,
        ID_EDIT_COPY,
        0,
        ID_VIEW_FIT,
        0,
        ID_WINDOW_CASCADE,
        ID_WINDOW_TILE_HORZ,
        ID_WINDOW_TILE_VERT,
        0,
        ID_HELP_MANUAL}},
      {IDR_TOOLBAR_PROCESSING,
       {ID_FIELD_APPEND,
        0,
        ID_FIELD_CLEAR,
        ID_FIELD_CLEAR_ALL,
        ID_FIELD_PREVIOUS,
        ID_FIELD_NEXT,
        ID_FIELD_PANORAMA,
        ID_FIELD_MULTI_FOCUS,
        0,
        ID_ADJUST_INTERACTIVE,
        ID_ADJUST_MORE_INTENSITY,
        ID_ADJUST_LESS_INTENSITY,
        ID_ADJUST_MORE_SATURATION,
        ID_ADJUST_LESS_SATURATION,
        ID_ADJUST_MORE_HUE,
        ID_ADJUST_LESS_HUE,
        0,
        ID_ADJUST_MIRROR_VERT,
        ID_ADJUST_MIRROR_HORZ,
        ID_ADJUST_MIRROR_DIAG,
        0,
        ID_ADJUST_ROTATE_LEFT,
        ID_ADJUST_ROTATE_RIGHT,
        ID_ADJUST_ROTATE_180,
        0,
        ID_ENHANCE_FLATFIELD,
        ID_AREA_WHITE_BALANCE,
        ID_ENHANCE_ABERRATION,
        ID_MULTISPECTRAL_CAPTURE,
        ID_MULTISPECTRAL_SETTINGS}},
      {IDR_TOOLBAR_MEASUREMENT,
       {ID_MEASURE_CALIPER, ID_MEASURE_AREA, ID_MEASURE_POLYGON, ID_MEASURE_CIRCLE3, ID_MEASURE_ANGLE,
        ID_MEASURE_POLYLINE, 0, ID_MEASURE_LIGHT_DENSITY, ID_MEASURE_COUNTING, 0, ID_MEASURE_GRID_LINES,
        ID_MEASURE_GRID_CIRCLES, 0, ID_MEASURE_CLEAR, 0, ID_MEASURE_CALIBRATE}},
      {IDR_TOOLBAR_ANNOTATION,
       {ID_EDIT_ABORT, 0, ID_DRAW_LINE, ID_DRAW_RECT, ID_DRAW_ROUND_RECT, ID_DRAW_ELLIPSE, ID_DRAW_POLYGON,
        ID_DRAW_ARROW, ID_DRAW_TEXT, ID_DRAW_MICROMETER, 0, ID_DRAW_SELECT, ID_DRAW_SELECT_ALL, ID_DRAW_DELETE, 0,
        ID_DRAW_TOP, ID_DRAW_BOTTOM, ID_DRAW_UP, ID_DRAW_DOWN}},
      {IDR_TOOLBAR_COLLECTION,
       {32770, ID_DATABASE_STORE, ID_DATABASE_LOAD, ID_DATABASE_DELETE, ID_DATABASE_REFRESH, ID_DATABASE_COMPRESS, 0,
        ID_LUT_APPLY, ID_LUT_RESET, ID_LUT_DEFINE, 0, ID_LUT_RED, ID_LUT_GREEN, ID_LUT_BLUE, ID_LUT_ALL}},
      {IDR_TOOLBAR_HISTOGRAM,
       {ID_LUT_APPLY, ID_LUT_RESET, ID_LUT_DEFINE, 0, ID_LUT_RED, ID_LUT_GREEN, ID_LUT_BLUE, ID_LUT_ALL, 0,
        ID_CAMERA_STRETCH_HISTOGRAM}},
      {IDR_TOOLBAR_DATABASE,
       {ID_DATABASE_STORE, ID_DATABASE_LOAD, ID_DATABASE_DELETE, 0, ID_DATABASE_REFRESH, 0, ID_DATABASE_SEARCH_LABEL,
        ID_DATABASE_SEARCH_FIELD, ID_DATABASE_SEARCH}},
      {IDR_TOOLBAR_IMAGE,
       {ID_POSITION_CENTRE, ID_POSITION_TOP_LEFT, ID_POSITION_TOP_RIGHT, ID_POSITION_BOTTOM_LEFT,
        ID_POSITION_BOTTOM_RIGHT}},
  };
  return bars;
}

// ---- drawing ----

const QColor kInk(36, 44, 58);
// Paired with kLightBlue where an icon shows two states of one thing: Mirror paints the source
// dark and its reflection light, and Layers paints the moved sheet dark among light ones.
const QColor kBlue(40, 104, 184);
const QColor kLightBlue(150, 196, 240);
const QColor kPaper(252, 252, 248);
// The area and polygon measurement icons repeat these three components with an alpha of 60 for
// their translucent fill, so a change here has to be made there too.
const QColor kRed(204, 48, 40);
const QColor kGreen(40, 150, 70);
const QColor kYellow(236, 190, 70);
const QColor kGrey(120, 128, 140);

using kp::ui::icons::Make;
using kp::ui::icons::Painter;
using kp::ui::icons::Pen;
using kp::ui::icons::Render;

// Draws the shaft, then a filled triangle with its tip exactly on the end point. The other two
// corners lie 7 units back from the tip, turned 0.5 radian to either side of the shaft. For
// (18,16) to (30,16) the angle is 0, so they fall at about (23.9,19.4) and (23.9,12.6).
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c, double w = 2.5) {
  Pen(p, c, w);
  p.drawLine(from, to);
  // atan2 takes both differences with their signs, so vertical shafts and all four directions work
  // without a special case or a division by zero.
  const double a = std::atan2(to.y() - from.y(), to.x() - from.x());
  const double h = 7.0;
  QPolygonF head;
  head << to << QPointF(to.x() - h * std::cos(a - 0.5), to.y() - h * std::sin(a - 0.5))
       << QPointF(to.x() - h * std::cos(a + 0.5), to.y() - h * std::sin(a + 0.5));
  p.setBrush(c);
  p.drawPolygon(head);
  // Leaves the brush empty again, since a later drawRect or drawEllipse would otherwise be filled
  // with the arrow colour.
  p.setBrush(Qt::NoBrush);
}

// Centres the text in the box, which sets its position but not its size. The size is in pixels,
// not points, so it follows the painter's grid and not the screen resolution. The painter keeps
// this font and a plain pen afterwards, so code that strokes next sets its own pen.
void Letter(QPainter& p, const QString& text, const QColor& c, QRectF box, int px, bool bold = true) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  p.setFont(f);
  p.setPen(c);
  p.drawText(box, Qt::AlignCenter, text);
}

// The paper fill is opaque, which is what lets the copy icon show two overlapping pages: the
// second call hides the part of the first page beneath it.
void Page(QPainter& p, QRectF r = QRectF(7, 3, 18, 26)) {
  Pen(p, kInk, 1.6);
  p.setBrush(kPaper);
  p.drawRect(r);
  p.setBrush(Qt::NoBrush);
}

void Picture(QPainter& p, QRectF r = QRectF(4, 6, 24, 20)) {
  Pen(p, kInk, 1.6);
  p.setBrush(kPaper);
  p.drawRect(r);
  p.setBrush(kGreen);
  QPolygonF hill;
  hill << QPointF(r.left() + 1, r.bottom() - 1) << QPointF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.45)
       << QPointF(r.left() + r.width() * 0.6, r.top() + r.height() * 0.75)
       << QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.6) << QPointF(r.right() - 1, r.bottom() - 1);
  // Hill and sun have no outline. The pen is still off on return, so a caller that goes on to draw
  // lines must set one first, as the panorama and fit icons do.
  p.setPen(Qt::NoPen);
  p.drawPolygon(hill);
  p.setBrush(kYellow);
  p.drawEllipse(QPointF(r.right() - r.width() * 0.22, r.top() + r.height() * 0.28), 2.5, 2.5);
  p.setBrush(Qt::NoBrush);
}

void Film(QPainter& p, QRectF r = QRectF(3, 8, 26, 16)) {
  Pen(p, kInk, 1.6);
  p.setBrush(QColor(70, 78, 92));
  p.drawRect(r);
  p.setBrush(kLightBlue);
  p.setPen(Qt::NoPen);
  // Three frames with four gaps of 2 fill the strip, hence the 8. A width of 26 gives frames of 6
  // starting at 2, 10 and 18, and the last one ends 2 short of the right edge.
  const double w = (r.width() - 8) / 3.0;
  for (int i = 0; i < 3; ++i) p.drawRect(QRectF(r.left() + 2 + i * (w + 2), r.top() + 3, w, r.height() - 6));
  p.setBrush(Qt::NoBrush);
}

// Supplies the palette to the shared drawing and reduces it to a function of the painter alone,
// the form the Painters table stores. The call has to be qualified, because the plain name means
// this function.
void Folder(QPainter& p) { kp::ui::icons::Folder(p, kInk, kYellow, 1.6); }

void Disk(QPainter& p) { kp::ui::icons::Disk(p, kInk, kBlue, kPaper, 1.6); }

void Printer(QPainter& p) {
  Pen(p, kInk, 1.6);
  p.setBrush(kPaper);
  // Drawn from back to front: the sheet going in, the body over its lower end, then the printed
  // sheet over the front of the body.
  p.drawRect(QRectF(9, 3, 14, 10));
  p.setBrush(kGrey);
  p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
  p.setBrush(kPaper);
  p.drawRect(QRectF(9, 20, 14, 9));
}

// The handle goes first so that the lens covers its inner end. It starts at 0.7 r along both axes,
// which is about r from the centre and so on the rim, and it ends at 1.6 r. The size of the whole
// glass follows r.
void Magnifier(QPainter& p, QPointF c = QPointF(13, 13), double r = 8) {
  Pen(p, kInk, 3);
  p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.6, r * 1.6));
  Pen(p, kInk, 2);
  p.setBrush(kLightBlue);
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::NoBrush);
}

void Camera(QPainter& p) { kp::ui::icons::Camera(p, kInk, kLightBlue, 1.6); }

// The right-hand version is the left one reflected about x = 16, each x becoming 32 - x: the start
// 26 becomes 6 and the head's outer corner 3 becomes 29. Change both branches together to keep
// undo and redo symmetrical.
void CurvedArrow(QPainter& p, bool left) {
  QPainterPath path;
  if (left) {
    path.moveTo(26, 24);
    path.cubicTo(26, 10, 14, 8, 7, 14);
  } else {
    path.moveTo(6, 24);
    path.cubicTo(6, 10, 18, 8, 25, 14);
  }
  Pen(p, kBlue, 3);
  p.drawPath(path);
  QPolygonF head;
  if (left) {
    head << QPointF(3, 17) << QPointF(6, 7) << QPointF(13, 14);
  } else {
    head << QPointF(29, 17) << QPointF(26, 7) << QPointF(19, 14);
  }
  p.setBrush(kBlue);
  // A thin pen for the head, because the 3 wide pen of the shaft would swell the triangle and
  // blunt its corners.
  Pen(p, kBlue, 1);
  p.drawPolygon(head);
  p.setBrush(Qt::NoBrush);
}

// Kind 0 cascades three windows, 1 puts two above each other, and any other value puts two side by
// side. In the cascade the opaque fill makes each later window cover the one before it, so the
// calls run from back to front.
void Windows(QPainter& p, int kind) {
  Pen(p, kInk, 1.5);
  auto win = [&](QRectF r) {
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setBrush(kBlue);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 4));
  };
  if (kind == 0) {
    win(QRectF(3, 3, 17, 14));
    win(QRectF(8, 9, 17, 14));
    win(QRectF(13, 15, 16, 14));
  } else if (kind == 1) {
    win(QRectF(4, 3, 24, 12));
    win(QRectF(4, 17, 24, 12));
  } else {
    win(QRectF(3, 4, 12, 24));
    win(QRectF(17, 4, 12, 24));
  }
  p.setBrush(Qt::NoBrush);
}

// The letter fills the lower left and the sign the upper right. Both signs share the horizontal
// bar, and plus adds the vertical stroke through its middle at x = 25.
void PlusMinus(QPainter& p, const QString& letter, bool plus, const QColor& c) {
  Letter(p, letter, c, QRectF(0, 4, 22, 26), 20);
  Pen(p, kInk, 2.5);
  p.drawLine(QPointF(20, 8), QPointF(30, 8));
  if (plus) p.drawLine(QPointF(25, 3), QPointF(25, 13));
}

// Shows a dark shape, its light reflection and the red mirror axis. Each pair is exact about the
// centre: in kind 0 the y values 4 and 13 become 28 and 19, and in kind 1 the x values do the
// same. Any other kind reflects across the diagonal x + y = 32, where (13,3) becomes (29,19).
void Mirror(QPainter& p, int kind) {
  QPolygonF tri;
  tri << QPointF(4, 26) << QPointF(13, 26) << QPointF(13, 8);
  p.setBrush(kBlue);
  Pen(p, kInk, 1.2);
  if (kind == 0) {  // vertical: top to bottom
    QPolygonF a;
    a << QPointF(6, 4) << QPointF(26, 4) << QPointF(26, 13);
    p.drawPolygon(a);
    p.setBrush(kLightBlue);
    QPolygonF b;
    b << QPointF(6, 28) << QPointF(26, 28) << QPointF(26, 19);
    p.drawPolygon(b);
    Pen(p, kRed, 1.5);
    p.drawLine(QPointF(2, 16), QPointF(30, 16));
  } else if (kind == 1) {  // horizontal: left to right
    p.drawPolygon(tri);
    p.setBrush(kLightBlue);
    QPolygonF b;
    b << QPointF(28, 26) << QPointF(19, 26) << QPointF(19, 8);
    p.drawPolygon(b);
    Pen(p, kRed, 1.5);
    p.drawLine(QPointF(16, 2), QPointF(16, 30));
  } else {
    QPolygonF a;
    a << QPointF(3, 3) << QPointF(13, 3) << QPointF(3, 13);
    p.drawPolygon(a);
    p.setBrush(kLightBlue);
    QPolygonF b;
    b << QPointF(29, 29) << QPointF(19, 29) << QPointF(29, 19);
    p.drawPolygon(b);
    Pen(p, kRed, 1.5);
    p.drawLine(QPointF(28, 4), QPointF(4, 28));
  }
  p.setBrush(Qt::NoBrush);
}

// Kind 0 puts the arrow head at the left end of the arc, kind 1 at the right end, and any other
// kind draws a full half circle with the head on the right. The small picture goes first because
// it leaves the pen off.
void Rotate(QPainter& p, int kind) {
  Picture(p, QRectF(9, 9, 14, 14));
  Pen(p, kBlue, 2.5);
  QRectF arc(3, 3, 26, 26);
  if (kind == 0) {
    // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
    // starts at 30 degrees and sweeps 120, so it passes over the top and ends at 150.
    p.drawArc(arc, 30 * 16, 120 * 16);
    p.setBrush(kBlue);
    QPolygonF h;
    h << QPointF(3, 14) << QPointF(1, 7) << QPointF(8, 9);
    p.drawPolygon(h);
  } else if (kind == 1) {
    p.drawArc(arc, 30 * 16, 120 * 16);
    p.setBrush(kBlue);
    QPolygonF h;
    h << QPointF(29, 14) << QPointF(31, 7) << QPointF(24, 9);
    p.drawPolygon(h);
  } else {
    p.drawArc(arc, 0, 180 * 16);
    p.setBrush(kBlue);
    QPolygonF h;
    h << QPointF(29, 20) << QPointF(25, 13) << QPointF(32, 13);
    p.drawPolygon(h);
  }
  p.setBrush(Qt::NoBrush);
}

void Ruler(QPainter& p) {
  Pen(p, kInk, 1.5);
  p.setBrush(kYellow);
  p.drawRect(QRectF(2, 12, 28, 9));
  // Ticks fall at 5, 9, 13 and so on up to 29. Those with a remainder of 5 modulo 8 (5, 13, 21,
  // 29) are 6 long, the ones between them 4.
  for (int x = 5; x < 30; x += 4) p.drawLine(QPointF(x, 12), QPointF(x, x % 8 == 5 ? 18 : 16));
  p.setBrush(Qt::NoBrush);
}

// Turns the pen off to get a plain disc and does not restore it. Draw outlines before the dots, or
// set the pen again afterwards.
void Dot(QPainter& p, QPointF c, const QColor& col = kRed) {
  p.setPen(Qt::NoPen);
  p.setBrush(col);
  p.drawEllipse(c, 2.6, 2.6);
  p.setBrush(Qt::NoBrush);
}

// The radius is half the side of the square the cross spans, measured along each axis, so r = 10
// around (16,16) runs from 6 to 26.
void Cross(QPainter& p, QPointF c, double r, const QColor& col, double w = 2) {
  Pen(p, col, w);
  p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
  p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
}

// Kinds 0 and 2 stand for moving towards the top and highlight the upper sheet, while 1 and 3
// highlight the lowest. Kinds 2 and 3 add +1 or -1 to show a move by a single step instead of all
// the way.
void Layers(QPainter& p, int kind) {
  Pen(p, kInk, 1.3);
  auto sheet = [&](double y, const QColor& c) {
    QPolygonF s;
    s << QPointF(4, y) << QPointF(16, y - 5) << QPointF(28, y) << QPointF(16, y + 5);
    p.setBrush(c);
    p.drawPolygon(s);
  };
  const bool toTop = kind == 0 || kind == 2;
  // The sheets overlap, so they are painted from the lowest up, each one covering part of the
  // sheet below.
  sheet(22, toTop ? kLightBlue : kBlue);
  sheet(15, kLightBlue);
  sheet(8, toTop ? kBlue : kLightBlue);
  p.setBrush(Qt::NoBrush);
  if (kind >= 2) Letter(p, kind == 2 ? "+1" : "-1", kRed, QRectF(16, 18, 16, 14), 10);
}

// Plots an S-shaped curve from the lower left to the upper right of a frame. The frame is drawn
// with whatever brush is current, so the brush must be empty on entry or the frame would be
// filled.
void LutCurve(QPainter& p, const QColor& c) {
  Pen(p, kGrey, 1.2);
  p.drawRect(QRectF(3, 3, 26, 26));
  Pen(p, c, 2.5);
  QPolygonF curve;
  curve << QPointF(4, 28) << QPointF(11, 24) << QPointF(21, 8) << QPointF(28, 4);
  p.drawPolyline(curve);
}

void DatabaseCylinder(QPainter& p) {
  Pen(p, kInk, 1.5);
  p.setBrush(kLightBlue);
  QPainterPath body;
  body.addRect(QRectF(6, 7, 20, 18));
  p.drawPath(body);
  // The order makes the solid look: this ellipse covers the lower edge of the body, and the
  // borderless rectangle after it hides the ellipse's upper arc, leaving just the front curve. The
  // sides are then drawn down to 24.5, where the ellipse is widest, and the lid comes last.
  p.drawEllipse(QRectF(6, 21, 20, 7));
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(6.8, 7, 18.4, 17));
  Pen(p, kInk, 1.5);
  p.drawLine(QPointF(6, 7), QPointF(6, 24.5));
  p.drawLine(QPointF(26, 7), QPointF(26, 24.5));
  p.setBrush(kBlue);
  p.drawEllipse(QRectF(6, 3, 20, 8));
  p.setBrush(Qt::NoBrush);
}

// Three sheets, each 3 to the right of and 4 below the one before and partly covering it. The
// middle one is yellow, to stand for the level in focus.
void FocusStack(QPainter& p) {
  Pen(p, kInk, 1.3);
  for (int i = 0; i < 3; ++i) {
    p.setBrush(i == 1 ? kYellow : kLightBlue);
    p.drawRect(QRectF(5 + i * 3, 4 + i * 4, 16, 14));
  }
  p.setBrush(Qt::NoBrush);
}

// Builds the table from command id to drawing function; nothing is painted until CommandIcon asks
// for an icon. Plain functions taking just the painter are stored directly. Those with further
// parameters need a lambda even when these have defaults, since default arguments are not part of
// a function's type. Some commands listed here, such as ID_MEASURE_CELL_COUNT, are in none of the
// toolbars above.
std::map<int, Painter> Painters() {
  std::map<int, Painter> m;
  m[ID_VIEW_FULL_SCREEN] = [](QPainter& p) {
    Pen(p, kInk, 1.6);
    p.drawRect(QRectF(4, 6, 24, 20));
    Arrow(p, {16, 16}, {7, 9}, kBlue, 2);
    Arrow(p, {16, 16}, {25, 23}, kBlue, 2);
  };
  m[ID_FILE_PRINT] = Printer;
  m[ID_FILE_PRINT_PREVIEW] = [](QPainter& p) {
    Page(p, QRectF(4, 3, 18, 25));
    Magnifier(p, {18, 17}, 6);
  };
  m[ID_FILE_OPEN] = Folder;
  m[ID_FILE_SAVE] = Disk;
  m[ID_ZOOM_SLIDER_LABEL] = [](QPainter& p) {
    Magnifier(p);
    Pen(p, kInk, 2);
    p.drawLine(QPointF(9, 13), QPointF(17, 13));
    p.drawLine(QPointF(13, 9), QPointF(13, 17));
  };
  m[ID_CAMERA_CAPTURE] = Camera;
  m[ID_EDIT_UNDO] = [](QPainter& p) { CurvedArrow(p, true); };
  m[ID_EDIT_REDO] = [](QPainter& p) { CurvedArrow(p, false); };
  m[ID_EDIT_COPY] = [](QPainter& p) {
    Page(p, QRectF(4, 3, 16, 20));
    Page(p, QRectF(12, 9, 16, 20));
  };
  m[ID_VIEW_FIT] = [](QPainter& p) {
    Picture(p, QRectF(8, 9, 16, 14));
    Pen(p, kInk, 2);
    // Draws a bracket at each corner of the grid. The signs turn its two strokes inwards: at
    // (29,3) sx is -1 and sy is 1, so they end at (23,3) and (29,9).
    for (QPointF c : {QPointF(3, 3), QPointF(29, 3), QPointF(3, 29), QPointF(29, 29)}) {
      const double sx = c.x() < 16 ? 1 : -1;
      const double sy = c.y() < 16 ? 1 : -1;
      p.drawLine(c, c + QPointF(6 * sx, 0));
      p.drawLine(c, c + QPointF(0, 6 * sy));
    }
  };
  m[ID_WINDOW_CASCADE] = [](QPainter& p) { Windows(p, 0); };
  m[ID_WINDOW_TILE_HORZ] = [](QPainter& p) { Windows(p, 1); };
  m[ID_WINDOW_TILE_VERT] = [](QPainter& p) { Windows(p, 2); };
  m[ID_HELP_MANUAL] = [](QPainter& p) {
    Pen(p, kInk, 1.6);
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(6, 3, 20, 26), 2, 2);
    p.setBrush(Qt::NoBrush);
    // The letter comes after the filled cover and in paper colour; drawn before it, the question
    // mark would be hidden.
    Letter(p, "?", kPaper, QRectF(6, 3, 20, 26), 18);
  };

  // Field Group and processing.
  m[ID_FIELD_APPEND] = [](QPainter& p) {
    Film(p, QRectF(2, 12, 24, 14));
    Arrow(p, {22, 2}, {22, 12}, kGreen, 2.5);
  };
  m[ID_FIELD_CLEAR] = [](QPainter& p) {
    Film(p, QRectF(2, 10, 24, 14));
    Cross(p, {24, 8}, 5, kRed, 3);
  };
  m[ID_FIELD_CLEAR_ALL] = [](QPainter& p) {
    Film(p, QRectF(2, 6, 24, 12));
    Film(p, QRectF(4, 16, 24, 12));
    Cross(p, {24, 8}, 5, kRed, 3);
  };
  m[ID_FIELD_PREVIOUS] = [](QPainter& p) {
    Film(p, QRectF(8, 8, 22, 16));
    Arrow(p, {14, 16}, {2, 16}, kGreen, 3);
  };
  m[ID_FIELD_NEXT] = [](QPainter& p) {
    Film(p, QRectF(2, 8, 22, 16));
    Arrow(p, {18, 16}, {30, 16}, kGreen, 3);
  };
  m[ID_FIELD_PANORAMA] = [](QPainter& p) {
    Picture(p, QRectF(2, 9, 16, 14));
    Picture(p, QRectF(14, 9, 16, 14));
    // The two pictures overlap between x = 14 and 18, and this line marks the seam in the middle
    // of that strip. The pen must be set here because Picture leaves it off.
    Pen(p, kRed, 1.5);
    p.drawLine(QPointF(16, 6), QPointF(16, 26));
  };
  m[ID_FIELD_MULTI_FOCUS] = FocusStack;
  m[ID_FIELD_FOCUS_LIBRARY] = FocusStack;
  m[ID_ADJUST_INTERACTIVE] = [](QPainter& p) {
    Pen(p, kInk, 2);
    for (int i = 0; i < 3; ++i) p.drawLine(QPointF(4, 8 + i * 8), QPointF(28, 8 + i * 8));
    const QColor colours[] = {kRed, kGreen, kBlue};
    // Knob positions along the three slider tracks. Each knob is 5 by 7 and centred on its track,
    // so the first spans 7.5 to 12.5 across and 4.5 to 11.5 down.
    const double pos[] = {10, 21, 15};
    for (int i = 0; i < 3; ++i) {
      p.setBrush(colours[i]);
      Pen(p, kInk, 1);
      p.drawRect(QRectF(pos[i] - 2.5, 8 + i * 8 - 3.5, 5, 7));
    }
    p.setBrush(Qt::NoBrush);
  };
  m[ID_ADJUST_MORE_INTENSITY] = [](QPainter& p) { PlusMinus(p, "I", true, kInk); };
  m[ID_ADJUST_LESS_INTENSITY] = [](QPainter& p) { PlusMinus(p, "I", false, kInk); };
  m[ID_ADJUST_MORE_SATURATION] = [](QPainter& p) { PlusMinus(p, "S", true, kRed); };
  m[ID_ADJUST_LESS_SATURATION] = [](QPainter& p) { PlusMinus(p, "S", false, kRed); };
  m[ID_ADJUST_MORE_HUE] = [](QPainter& p) { PlusMinus(p, "H", true, kGreen); };
  m[ID_ADJUST_LESS_HUE] = [](QPainter& p) { PlusMinus(p, "H", false, kGreen); };
  m[ID_ADJUST_MIRROR_VERT] = [](QPainter& p) { Mirror(p, 0); };
  m[ID_ADJUST_MIRROR_HORZ] = [](QPainter& p) { Mirror(p, 1); };
  m[ID_ADJUST_MIRROR_DIAG] = [](QPainter& p) { Mirror(p, 2); };
  m[ID_ADJUST_ROTATE_LEFT] = [](QPainter& p) { Rotate(p, 0); };
  m[ID_ADJUST_ROTATE_RIGHT] = [](QPainter& p) { Rotate(p, 1); };
  m[ID_ADJUST_ROTATE_180] = [](QPainter& p) { Rotate(p, 2); };
  m[ID_ENHANCE_FLATFIELD] = [](QPainter& p) {
    // The bright centre lies off the middle, towards the upper left, so the tile looks unevenly
    // lit; the level blue line stands for the even result.
    QRadialGradient g(QPointF(12, 12), 22);
    g.setColorAt(0, kPaper);
    g.setColorAt(1, kGrey);
    Pen(p, kInk, 1.5);
    p.setBrush(g);
    p.drawRect(QRectF(3, 3, 26, 26));
    p.setBrush(Qt::NoBrush);
    Pen(p, kBlue, 2.5);
    p.drawLine(QPointF(6, 22), QPointF(26, 22));
  };
  m[ID_AREA_WHITE_BALANCE] = [](QPainter& p) {
    Pen(p, kInk, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 3, 26, 26));
    // The pen is built directly here because a dashed line style is needed, and the calls to Pen
    // pass just a colour and a width.
    p.setPen(QPen(kRed, 1.5, Qt::DashLine));
    p.drawRect(QRectF(9, 9, 14, 14));
    Letter(p, "W", kInk, QRectF(9, 9, 14, 14), 10);
  };
  m[ID_ENHANCE_ABERRATION] = [](QPainter& p) {
    Pen(p, kInk, 1.5);
    p.setBrush(kLightBlue);
    p.drawEllipse(QRectF(11, 3, 10, 26));
    p.setBrush(Qt::NoBrush);
    Pen(p, kRed, 1.5);
    // Both rays cross at (16,16), the centre of the lens.
    p.drawLine(QPointF(2, 10), QPointF(30, 22));
    p.drawLine(QPointF(2, 22), QPointF(30, 10));
  };
  m[ID_MULTISPECTRAL_CAPTURE] = [](QPainter& p) {
    Pen(p, kInk, 1);
    const QColor colours[] = {QColor(60, 80, 230), QColor(40, 190, 80), QColor(230, 60, 50)};
    for (int i = 0; i < 3; ++i) {
      p.setBrush(colours[i]);
      // The index is split into column and row of a two-wide grid: 0 gives (11,11), 1 gives
      // (21,11) and 2 gives (11,21). The discs are opaque, so later ones cover earlier ones where
      // they meet.
      p.drawEllipse(QPointF(11 + (i % 2) * 10, 11 + (i / 2) * 10), 8, 8);
    }
    p.setBrush(Qt::NoBrush);
  };
  m[ID_MULTISPECTRAL_SETTINGS] = [](QPainter& p) {
    const QColor colours[] = {QColor(60, 80, 230), QColor(40, 190, 80), QColor(230, 60, 50)};
    for (int i = 0; i < 3; ++i) {
      Pen(p, kInk, 1);
      p.setBrush(colours[i]);
      p.drawRect(QRectF(4, 4 + i * 9, 7, 7));
      Pen(p, kInk, 2);
      p.drawLine(QPointF(14, 7.5 + i * 9), QPointF(28, 7.5 + i * 9));
    }
    p.setBrush(Qt::NoBrush);
  };

  // Measurement.
  m[ID_MEASURE_CALIPER] = [](QPainter& p) {
    Pen(p, kRed, 2);
    p.drawLine(QPointF(5, 26), QPointF(27, 6));
    Dot(p, {5, 26});
    Dot(p, {27, 6});
  };
  m[ID_MEASURE_AREA] = [](QPainter& p) {
    QPainterPath path;
    path.moveTo(6, 16);
    path.cubicTo(4, 4, 22, 2, 26, 10);
    path.cubicTo(30, 18, 24, 30, 14, 27);
    // The last curve ends at the starting point (6,16), which closes the outline without a
    // separate closing call.
    path.cubicTo(8, 25, 8, 20, 6, 16);
    Pen(p, kRed, 2);
    p.setBrush(QColor(204, 48, 40, 60));
    p.drawPath(path);
    p.setBrush(Qt::NoBrush);
  };
  m[ID_MEASURE_POLYGON] = [](QPainter& p) {
    QPolygonF poly;
    poly << QPointF(5, 10) << QPointF(18, 4) << QPointF(28, 14) << QPointF(22, 28) << QPointF(7, 24);
    Pen(p, kRed, 2);
    p.setBrush(QColor(204, 48, 40, 60));
    p.drawPolygon(poly);
    for (QPointF q : poly) Dot(p, q, kInk);
  };
  m[ID_MEASURE_CIRCLE3] = [](QPainter& p) {
    Pen(p, kRed, 2);
    p.drawEllipse(QPointF(16, 16), 12, 12);
    // The three points are chosen to lie on the circle of radius 12: (24.5,7.5) is 8.5 from the
    // centre on both axes, a distance of about 12.02. Move them along with the circle.
    Dot(p, {4, 16}, kInk);
    Dot(p, {24.5, 7.5}, kInk);
    Dot(p, {22, 26.4}, kInk);
  };
  m[ID_MEASURE_ANGLE] = [](QPainter& p) {
    Pen(p, kRed, 2);
    p.drawLine(QPointF(5, 26), QPointF(28, 26));
    p.drawLine(QPointF(5, 26), QPointF(22, 6));
    Pen(p, kInk, 1.5);
    // The arc's rectangle is centred on the vertex (5,26) with radius 10, which is why it starts
    // left of the grid. The 50 degree sweep matches the sloping arm, which rises 20 over 17, or
    // about 49.6 degrees.
    p.drawArc(QRectF(-5, 16, 20, 20), 0, 50 * 16);
  };
  m[ID_MEASURE_POLYLINE] = [](QPainter& p) {
    QPolygonF line;
    line << QPointF(4, 24) << QPointF(11, 8) << QPointF(19, 20) << QPointF(28, 6);
    Pen(p, kRed, 2);
    p.drawPolyline(line);
    for (QPointF q : line) Dot(p, q, kInk);
  };
  m[ID_MEASURE_LIGHT_DENSITY] = [](QPainter& p) {
    Pen(p, kInk, 1.5);
    p.drawLine(QPointF(3, 28), QPointF(29, 28));
    p.drawLine(QPointF(3, 28), QPointF(3, 3));
    QPolygonF curve;
    curve << QPointF(4, 24) << QPointF(9, 20) << QPointF(13, 8) << QPointF(17, 18) << QPointF(22, 12)
          << QPointF(28, 22);
    Pen(p, kRed, 2);
    p.drawPolyline(curve);
  };
  m[ID_MEASURE_COUNTING] = [](QPainter& p) {
    Cross(p, {8, 9}, 4, kRed);
    Cross(p, {22, 8}, 4, kRed);
    Cross(p, {12, 23}, 4, kRed);
    Cross(p, {25, 22}, 4, kRed);
  };
  m[ID_MEASURE_GRID_LINES] = [](QPainter& p) {
    Pen(p, kBlue, 1.5);
    for (int i = 0; i < 4; ++i) {
      p.drawLine(QPointF(4 + i * 8, 3), QPointF(4 + i * 8, 29));
      p.drawLine(QPointF(3, 4 + i * 8), QPointF(29, 4 + i * 8));
    }
  };
  m[ID_MEASURE_GRID_CIRCLES] = [](QPainter& p) {
    Pen(p, kBlue, 1.5);
    // Gives radii 4, 8 and 12; the next step, 16, would exceed the limit and touch the edge of the
    // grid.
    for (int r = 4; r <= 13; r += 4) p.drawEllipse(QPointF(16, 16), r, r);
  };
  m[ID_MEASURE_CLEAR] = [](QPainter& p) {
    Pen(p, kInk, 1.5);
    p.setBrush(QColor(240, 150, 160));
    QPolygonF eraser;
    eraser << QPointF(4, 20) << QPointF(16, 8) << QPointF(27, 19) << QPointF(17, 28) << QPointF(11, 28);
    p.drawPolygon(eraser);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(10, 14), QPointF(21, 25));
  };
  m[ID_MEASURE_CALIBRATE] = Ruler;
  m[ID_MEASURE_CELL_COUNT] = [](QPainter& p) {
    Pen(p, kInk, 1.2);
    p.setBrush(QColor(230, 120, 160));
    p.drawEllipse(QPointF(10, 11), 6, 5);
    p.drawEllipse(QPointF(22, 12), 5, 6);
    p.drawEllipse(QPointF(15, 23), 6, 5);
    p.setBrush(Qt::NoBrush);
  };

  // Annotation.
  m[ID_EDIT_ABORT] = [](QPainter& p) {
    Pen(p, kInk, 1.5);
    p.setBrush(kRed);
    p.drawEllipse(QPointF(16, 16), 12, 12);
    p.setBrush(Qt::NoBrush);
    // Cross sets its own pen but no brush, so it can go straight over the filled disc. It must
    // follow the disc, which would otherwise cover it.
    Cross(p, {16, 16}, 5.5, Qt::white, 3);
  };
  m[ID_DRAW_LINE] = [](QPainter& p) {
    Pen(p, kInk, 2.5);
    p.drawLine(QPointF(5, 27), QPointF(27, 5));
  };
  m[ID_DRAW_RECT] = [](QPainter& p) {
    Pen(p, kInk, 2.5);
    p.drawRect(QRectF(4, 7, 24, 18));
  };
  m[ID_DRAW_ROUND_RECT] = [](QPainter& p) {
    Pen(p, kInk, 2.5);
    p.drawRoundedRect(QRectF(4, 7, 24, 18), 6, 6);
  };
  m[ID_DRAW_ELLIPSE] = [](QPainter& p) {
    Pen(p, kInk, 2.5);
    p.drawEllipse(QRectF(3, 7, 26, 18));
  };
  m[ID_DRAW_POLYGON] = [](QPainter& p) {
    QPolygonF poly;
    poly << QPointF(5, 12) << QPointF(17, 4) << QPointF(28, 13) << QPointF(21, 28) << QPointF(8, 25);
    Pen(p, kInk, 2.5);
    p.drawPolygon(poly);
  };
  m[ID_DRAW_ARROW] = [](QPainter& p) { Arrow(p, {5, 27}, {27, 5}, kInk, 2.5); };
  m[ID_DRAW_TEXT] = [](QPainter& p) { Letter(p, "A", kInk, QRectF(0, 0, 32, 32), 26); };
  m[ID_DRAW_MICROMETER] = [](QPainter& p) {
    Pen(p, kInk, 2.5);
    p.drawLine(QPointF(4, 22), QPointF(28, 22));
    p.drawLine(QPointF(4, 17), QPointF(4, 27));
    p.drawLine(QPointF(28, 17), QPointF(28, 27));
    // The escape is the micro sign. Qt decodes a plain string literal as UTF-8, so the literal has
    // to be compiled as UTF-8 for the sign to appear.
    Letter(p, "\u00b5m", kBlue, QRectF(4, 2, 24, 14), 11);
  };
  m[ID_DRAW_SELECT] = [](QPainter& p) {
    QPolygonF ptr;
    ptr << QPointF(8, 3) << QPointF(8, 26) << QPointF(13, 21) << QPointF(17, 30) << QPointF(21, 28) << QPointF(17, 19)
        << QPointF(24, 19);
    Pen(p, kInk, 1.5);
    p.setBrush(Qt::white);
    p.drawPolygon(ptr);
    p.setBrush(Qt::NoBrush);
  };
  m[ID_DRAW_SELECT_ALL] = [](QPainter& p) {
    p.setPen(QPen(kInk, 1.5, Qt::DashLine));
    p.drawRect(QRectF(3, 3, 26, 26));
    Pen(p, kBlue, 2);
    p.drawRect(QRectF(7, 8, 9, 7));
    p.drawEllipse(QRectF(16, 16, 10, 9));
  };
  m[ID_DRAW_DELETE] = [](QPainter& p) { Cross(p, {16, 16}, 10, kRed, 4); };
  m[ID_DRAW_TOP] = [](QPainter& p) { Layers(p, 0); };
  m[ID_DRAW_BOTTOM] = [](QPainter& p) { Layers(p, 1); };
  m[ID_DRAW_UP] = [](QPainter& p) { Layers(p, 2); };
  m[ID_DRAW_DOWN] = [](QPainter& p) { Layers(p, 3); };

  // Look-up table and histogram bar.
  m[ID_LUT_APPLY] = [](QPainter& p) { LutCurve(p, kInk); };
  m[ID_LUT_RESET] = [](QPainter& p) {
    Pen(p, kGrey, 1.2);
    p.drawRect(QRectF(3, 3, 26, 26));
    Pen(p, kInk, 2.5);
    // A straight diagonal, where output equals input, stands for a table with no change; the other
    // look-up icons bend the curve away from it.
    p.drawLine(QPointF(4, 28), QPointF(28, 4));
  };
  m[ID_LUT_DEFINE] = [](QPainter& p) {
    LutCurve(p, kBlue);
    Dot(p, {11, 24}, kRed);
    Dot(p, {21, 8}, kRed);
  };
  m[ID_LUT_RED] = [](QPainter& p) { LutCurve(p, kRed); };
  m[ID_LUT_GREEN] = [](QPainter& p) { LutCurve(p, kGreen); };
  m[ID_LUT_BLUE] = [](QPainter& p) { LutCurve(p, kBlue); };
  m[ID_LUT_ALL] = [](QPainter& p) {
    Pen(p, kGrey, 1.2);
    p.drawRect(QRectF(3, 3, 26, 26));
    const QColor colours[] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) {
      Pen(p, colours[i], 2);
      QPolygonF c;
      // The curves share both end points, while the inner ones shift right by 2 per channel (10,
      // 12, 14 and 20, 22, 24), so that no curve hides another.
      c << QPointF(4, 28) << QPointF(10 + i * 2, 22) << QPointF(20 + i * 2, 10) << QPointF(28, 4);
      p.drawPolyline(c);
    }
  };
  m[ID_CAMERA_STRETCH_HISTOGRAM] = [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kGrey);
    const int h[] = {4, 9, 16, 22, 14, 8, 3};
    // Bars stand on a baseline at y = 28, so the top is 28 minus the height: the tallest, 22,
    // reaches up to 6 and stays below the arrows at y = 4. A width of 2.5 at a pitch of 3 leaves a
    // gap of 0.5.
    for (int i = 0; i < 7; ++i) p.drawRect(QRectF(6 + i * 3, 28 - h[i], 2.5, h[i]));
    Arrow(p, {9, 4}, {2, 4}, kRed, 2);
    Arrow(p, {23, 4}, {30, 4}, kRed, 2);
  };

  // Database.
  m[ID_DATABASE_STORE] = [](QPainter& p) {
    DatabaseCylinder(p);
    // Points up into the cylinder for storing; the load icon runs the arrow the other way, out
    // through the bottom.
    Arrow(p, {16, 30}, {16, 16}, kGreen, 2.5);
  };
  m[ID_DATABASE_LOAD] = [](QPainter& p) {
    DatabaseCylinder(p);
    Arrow(p, {16, 14}, {16, 30}, kGreen, 2.5);
  };
  m[ID_DATABASE_DELETE] = [](QPainter& p) {
    DatabaseCylinder(p);
    Cross(p, {24, 24}, 5, kRed, 3);
  };
  m[ID_DATABASE_REFRESH] = [](QPainter& p) {
    Pen(p, kGreen, 3);
    // Starts at 60 degrees and sweeps 280 anticlockwise to end at 340, which leaves a gap of 80
    // degrees on the right. The arrow head below sits at the 60 degree end.
    p.drawArc(QRectF(5, 5, 22, 22), 60 * 16, 280 * 16);
    p.setBrush(kGreen);
    QPolygonF h;
    h << QPointF(22, 2) << QPointF(28, 9) << QPointF(19, 10);
    p.drawPolygon(h);
    p.setBrush(Qt::NoBrush);
  };
  m[ID_DATABASE_COMPRESS] = [](QPainter& p) {
    DatabaseCylinder(p);
    Arrow(p, {2, 16}, {9, 16}, kRed, 2);
    Arrow(p, {30, 16}, {23, 16}, kRed, 2);
  };

  // Image positions.
  auto position = [](QPointF c) {
    // Returns a painter for one dot position. The point is captured by value because the returned
    // function is stored in the table and runs long after this call has ended.
    return [c](QPainter& p) {
      Pen(p, kInk, 1.5);
      p.drawRect(QRectF(3, 3, 26, 26));
      Dot(p, c, kBlue);
    };
  };
  m[ID_POSITION_CENTRE] = position({16, 16});
  m[ID_POSITION_TOP_LEFT] = position({8, 8});
  m[ID_POSITION_TOP_RIGHT] = position({24, 8});
  m[ID_POSITION_BOTTOM_LEFT] = position({8, 24});
  m[ID_POSITION_BOTTOM_RIGHT] = position({24, 24});
  return m;
}

}  // namespace

// Passes the static table, so a reference handed back can point into it without dangling.
const std::vector<int>& ToolbarButtons(int toolbarId) { return kp::ui::ToolbarButtons(Toolbars(), toolbarId); }

// Paints an icon on the first request and answers later ones from the cache, which has no lock, so
// calls belong on the GUI thread, where Qt wants pixmaps used anyway. A command without a painter,
// such as ID_ZOOM_COMBO, gets a null QIcon; callers can test it with isNull().
QIcon CommandIcon(int commandId) {
  static std::map<int, QIcon> cache;
  auto hit = cache.find(commandId);
  if (hit != cache.end()) return hit->second;
  static const std::map<int, Painter> painters = Painters();
  auto it = painters.find(commandId);
  QIcon icon = it == painters.end() ? QIcon() : Make(it->second);
  // Null icons are stored as well, so an unknown command is looked up in the painter table just
  // once.
  cache.emplace(commandId, icon);
  return icon;
}

// Serves icons that are identified by icon id and not by command. Nothing is cached: each call
// paints again, so a caller that needs an icon often should keep it. An unknown id gives a null
// icon.
QIcon IconResource(int iconId) {
  if (iconId == IDI_OK_BUTTON) {
    return Make([](QPainter& p) {
      Pen(p, kGreen, 4);
      QPolygonF tick;
      tick << QPointF(5, 17) << QPointF(13, 25) << QPointF(27, 8);
      p.drawPolyline(tick);
    });
  }
  if (iconId == IDI_CANCEL_BUTTON) return Make([](QPainter& p) { Cross(p, {16, 16}, 10, kRed, 4); });
  if (iconId == IDI_MULTISPECTRAL_RUNNING) {
    // Three overlapping channel discs on an opaque slate tile.
    const auto paint = [](QPainter& p) {
      Pen(p, Qt::white, 1.2);
      p.setBrush(QColor(44, 52, 70));
      p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
      p.setPen(Qt::NoPen);
      // The alpha of 190 lets overlapping discs blend, so later ones tint the earlier ones instead
      // of hiding them. The tile beneath has to be painted first, as the blend includes its
      // colour.
      const std::pair<QPointF, QColor> discs[] = {{{12, 12.5}, QColor(230, 40, 40, 190)},
                                                  {{20, 12.5}, QColor(40, 200, 60, 190)},
                                                  {{16, 19.5}, QColor(50, 90, 240, 190)}};
      for (const auto& [centre, colour] : discs) {
        p.setBrush(colour);
        p.drawEllipse(centre, 7, 7);
      }
      p.setBrush(Qt::NoBrush);
    };
    QIcon icon = Make(paint);
    // Adds a rendering at 128 to what Make supplies, so that large uses have a detailed pixmap to
    // choose instead of an enlarged small one.
    icon.addPixmap(kp::ui::icons::Render(paint, 128));
    return icon;
  }
  return QIcon();
}

// Paints in real pixels on 800 by 400, not on the icon grid. Qt needs its GUI application object
// to exist before a pixmap can be made.
QPixmap SplashPixmap() {
  QPixmap pm(800, 400);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 800, 400);
  g.setColorAt(0, QColor(4, 50, 165));
  g.setColorAt(1, QColor(210, 225, 250));
  // Covers the whole pixmap, which matters because a new QPixmap has undefined contents; the
  // translucent circles that follow blend with this background.
  p.fillRect(pm.rect(), g);
  // A stylised objective lens over a specimen.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawEllipse(QPointF(170, 220), 150, 150);
  p.setBrush(QColor(255, 255, 255, 70));
  p.drawEllipse(QPointF(170, 220), 95, 95);
  p.setBrush(QColor(230, 120, 160, 200));
  p.drawEllipse(QPointF(140, 200), 30, 24);
  p.drawEllipse(QPointF(200, 240), 26, 30);
  p.drawEllipse(QPointF(160, 265), 20, 16);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(44);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  // Aligned to the right edge of the box at x = 770, so a change in text width moves the left end
  // and keeps the margin of 30 pixels.
  p.drawText(QRect(330, 300, 440, 60), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("PELLIX DADAVAV"));
  return pm;
}

// Draws the name running upwards along a strip 22 pixels wide. Text longer than the height is cut
// off at the top, since it starts from the bottom.
QPixmap MenuLogoPixmap(int height) {
  const int width = 22;
  // A height of zero or less is raised to 1, because a pixmap without area is null and a painter
  // cannot start on it.
  QPixmap pm(width, qMax(height, 1));
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  // Moving before turning puts the pivot at the start of the text. For a height of 200 that is
  // (17,194); after the quarter turn the baseline runs up along x = 17 and the letters extend to
  // its left. In the opposite order the offsets would apply along the turned axes and push the
  // text out of the strip.
  p.translate(width - 5, pm.height() - 6);
  p.rotate(-90);
  p.drawText(0, 0, QStringLiteral("PELLIX DADAVAV"));
  return pm;
}

}  // namespace kp::analysis::res
