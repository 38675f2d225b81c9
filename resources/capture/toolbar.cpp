/*
 * Draws the console's icons in code when they are asked for, and fixes the order of the toolbar
 * buttons. CommandIcon and IconResource choose a drawing function by id and hand it to Draw, which
 * makes the QIcon; LogoPixmap renders the lens drawing at size 64 instead. The shapes drawn here
 * stay within a 32 by 32 square with y growing downwards. Pen and brush stay in force from one
 * shape to the next, so the order of the calls inside a drawing decides both colours and overlap.
 */
#include "resources/capture/toolbar.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

#include "platform/ui/toolbar_table.h"
#include "resources/capture/ids.h"

namespace kp::capture::res {

namespace {

// Shared colours: changing one recolours several icons at once.
const QColor kInk(40, 48, 60);
const QColor kBlue(46, 110, 190);
const QColor kPaper(250, 250, 246);

using kp::ui::icons::Pen;
// Takes plain functions and lambdas alike; a drawing with an extra argument, such as Mirror, is
// wrapped in a lambda by the caller.
QIcon Draw(const kp::ui::icons::Painter& paint) { return kp::ui::icons::Make(paint); }

void Folder(QPainter& p) { kp::ui::icons::Folder(p, kInk, QColor(236, 190, 80), 2.0); }

void Disk(QPainter& p) { kp::ui::icons::Disk(p, kInk, kBlue, kPaper, 2.0); }

void Camera(QPainter& p) { kp::ui::icons::Camera(p, kInk, QColor(140, 190, 240), 2.0); }

void Picture(QPainter& p) {
  Pen(p, kInk);
  p.setBrush(kPaper);
  p.drawRect(QRectF(3, 5, 22, 18));
  p.setBrush(QColor(80, 160, 90));
  QPolygonF hill;
  hill << QPointF(4, 22) << QPointF(11, 13) << QPointF(16, 18) << QPointF(19, 15) << QPointF(24, 22);
  p.drawPolygon(hill);
  // The small disk overlaps the picture's lower right corner, so it has to be drawn after it.
  p.setBrush(kBlue);
  p.drawRect(QRectF(17, 17, 12, 12));
  p.setBrush(kPaper);
  p.drawRect(QRectF(20, 17, 6, 4));
}

void WhiteSquare(QPainter& p, const QString& letter) {
  Pen(p, kInk);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4, 4, 24, 24));
  QFont f;
  // The size is in pixels, not points, so the letter keeps its proportion to the square whatever
  // the screen's resolution.
  f.setPixelSize(14);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, letter);
}

void Crosshair(QPainter& p) {
  Pen(p, kInk);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(16, 16), 10, 10);
  Pen(p, QColor(200, 40, 40));
  p.drawLine(QPointF(16, 3), QPointF(16, 29));
  p.drawLine(QPointF(3, 16), QPointF(29, 16));
}

void Sliders(QPainter& p) {
  Pen(p, kInk);
  const QColor colours[3] = {QColor(210, 50, 50), QColor(50, 170, 60), QColor(50, 90, 210)};
  // Centre x of each knob. The first slider lies at y 7 and its knob covers x 9 to 15 and y 3 to
  // 11.
  const double knobs[3] = {12, 20, 9};
  for (int i = 0; i < 3; ++i) {
    const double y = 7 + i * 9;
    Pen(p, kInk);
    p.drawLine(QPointF(4, y), QPointF(28, y));
    p.setBrush(colours[i]);
    p.drawRect(QRectF(knobs[i] - 3, y - 4, 6, 8));
  }
}

void Swatch(QPainter& p) {
  Pen(p, kInk);
  p.setBrush(QColor(255, 240, 200));
  p.drawRect(QRectF(4, 4, 24, 24));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(16, 16), 6, 6);
  p.drawEllipse(QPointF(16, 16), 2, 2);
}

void Wheel(QPainter& p) {
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 12; ++i) {
    p.setBrush(QColor::fromHsv(i * 30, 220, 240));
    // Qt counts pie angles in sixteenths of a degree, counterclockwise from three o'clock. The
    // last sector, i = 11, has hue 330, starts at 5280 and ends at 5760, which closes the circle.
    p.drawPie(QRectF(4, 4, 24, 24), i * 30 * 16, 30 * 16);
  }
  // The outline comes last so that it covers the outer edges of the sectors.
  Pen(p, kInk, 1.5);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(4, 4, 24, 24));
}

void Contrast(QPainter& p) {
  Pen(p, kInk);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(5, 5, 22, 22));
  p.setBrush(kInk);
  // Starts at the top and runs 180 degrees counterclockwise, which darkens the left half.
  p.drawPie(QRectF(5, 5, 22, 22), 90 * 16, 180 * 16);
}

void Mirror(QPainter& p, bool vertical) {
  p.save();
  if (vertical) {
    // Turns the drawing about its centre (16, 16): the point (14, 6) lands on (26, 14), so the
    // blue triangle ends up above the white one. The save and restore around it keep the rotation
    // from reaching later drawing.
    p.translate(16, 16);
    p.rotate(90);
    p.translate(-16, -16);
  }
  Pen(p, kInk);
  p.setBrush(kBlue);
  QPolygonF left, right;
  left << QPointF(14, 6) << QPointF(14, 26) << QPointF(3, 26);
  right << QPointF(18, 6) << QPointF(18, 26) << QPointF(29, 26);
  p.drawPolygon(left);
  p.setBrush(Qt::white);
  p.drawPolygon(right);
  p.restore();
}

void Histogram(QPainter& p) {
  Pen(p, kInk, 1.5);
  p.drawLine(QPointF(3, 28), QPointF(29, 28));
  p.setBrush(kBlue);
  const double heights[6] = {6, 14, 22, 18, 10, 4};
  // Each bar ends at y 27, just above the base line. The tallest, i = 2, covers x 12 to 16 and y 5
  // to 27.
  for (int i = 0; i < 6; ++i) p.drawRect(QRectF(4 + i * 4, 27 - heights[i], 4, heights[i]));
}

void Film(QPainter& p) {
  Pen(p, kInk);
  p.setBrush(QColor(60, 60, 70));
  p.drawRect(QRectF(3, 6, 26, 20));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int i = 0; i < 5; ++i) {
    p.drawRect(QRectF(5 + i * 5, 8, 3, 3));
    p.drawRect(QRectF(5 + i * 5, 21, 3, 3));
  }
  p.setBrush(QColor(140, 190, 240));
  p.drawRect(QRectF(7, 13, 18, 6));
}

void Question(QPainter& p) {
  Pen(p, kInk);
  p.setBrush(kBlue);
  p.drawEllipse(QRectF(3, 3, 26, 26));
  QFont f;
  f.setPixelSize(20);
  f.setBold(true);
  p.setFont(f);
  // Text takes its colour from the pen, so the ink used for the circle's outline must be replaced
  // first.
  p.setPen(Qt::white);
  p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
}

void Lens(QPainter& p) {
  // Window icon: a camera lens with a blue glass.
  p.setPen(Qt::NoPen);
  // The same values as kInk but written out, so a change to kInk does not reach the lens.
  p.setBrush(QColor(40, 48, 60));
  p.drawEllipse(QRectF(1, 1, 30, 30));
  p.setBrush(QColor(120, 128, 140));
  p.drawEllipse(QRectF(5, 5, 22, 22));
  // The bright centre sits up and left of the glass's centre (16, 16). The far rim is about 12.2
  // away, past the radius of 11, and takes the end colour.
  QRadialGradient g(QPointF(13, 13), 11);
  g.setColorAt(0, QColor(170, 215, 255));
  g.setColorAt(1, QColor(30, 80, 160));
  p.setBrush(g);
  p.drawEllipse(QRectF(8, 8, 16, 16));
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QRectF(11, 11, 4, 4));
}

void Play(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 150, 60));
  QPolygonF tri;
  tri << QPointF(8, 5) << QPointF(27, 16) << QPointF(8, 27);
  p.drawPolygon(tri);
}

void Record(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(210, 30, 30));
  p.drawEllipse(QRectF(6, 6, 20, 20));
}

void Padlock(QPainter& p, bool locked) {
  Pen(p, kInk, 3);
  p.setBrush(Qt::NoBrush);
  if (locked)
    p.drawArc(QRectF(9, 3, 14, 16), 0, 180 * 16);
  else
    p.drawArc(QRectF(15, 1, 14, 16), 0, 180 * 16);
  // The locked arc's box runs from y 3 to 19, so its ends are at y 11, where the legs take over.
  // They reach y 15, one past the top of the body, which is drawn last and covers them.
  p.drawLine(QPointF(9, 11), QPointF(9, 15));
  if (locked) p.drawLine(QPointF(23, 11), QPointF(23, 15));
  Pen(p, kInk, 1.5);
  p.setBrush(locked ? QColor(220, 170, 40) : QColor(200, 200, 200));
  p.drawRoundedRect(QRectF(5, 14, 22, 15), 2, 2);
}

}  // namespace

const kp::ui::ToolbarTable& MainToolbar() {
  // An id added here also needs a case in CommandIcon, or its icon is null, and an entry in the
  // string table, or its tooltip is empty.
  static const kp::ui::ToolbarTable buttons = {IDR_MAIN_TOOLBAR, {
      ID_LOAD_SETTINGS,
      ID_FILE_SAVE,
      0,
      ID_CAPTURE_IMAGE,
      ID_SAVE_IMAGE_AS,
      0,
      ID_WB_GLOBAL,
      ID_WB_SPOT,
      ID_WB_MANUAL,
      ID_WB_TARGET,
      ID_HUE_SATURATION,
      ID_BRIGHTNESS_CONTRAST,
      0,
      ID_FLIP_HORIZONTAL,
      ID_FLIP_VERTICAL,
      0,
      ID_PREVIEW_HISTOGRAM,
      ID_AVI_SETTINGS_BUTTON,
      0,
      ID_ABOUT,
  }};
  return buttons;
}

QIcon CommandIcon(int id) {
  switch (id) {
    case ID_LOAD_SETTINGS:
      return Draw(Folder);
    case ID_FILE_SAVE:
      return Draw(Disk);
    case ID_CAPTURE_IMAGE:
      return Draw(Camera);
    case ID_SAVE_IMAGE_AS:
      return Draw(Picture);
    case ID_WB_GLOBAL:
      return Draw([](QPainter& p) { WhiteSquare(p, QStringLiteral("W")); });
    case ID_WB_SPOT:
      return Draw(Crosshair);
    case ID_WB_MANUAL:
      return Draw(Sliders);
    case ID_WB_TARGET:
      return Draw(Swatch);
    case ID_HUE_SATURATION:
      return Draw(Wheel);
    case ID_BRIGHTNESS_CONTRAST:
      return Draw(Contrast);
    case ID_FLIP_HORIZONTAL:
      return Draw([](QPainter& p) { Mirror(p, false); });
    case ID_FLIP_VERTICAL:
      return Draw([](QPainter& p) { Mirror(p, true); });
    case ID_PREVIEW_HISTOGRAM:
      return Draw(Histogram);
    // Both ids show the same icon, just as they share one text in the string table; the toolbar
    // uses the second.
    case ID_AVI_SETTINGS:
    case ID_AVI_SETTINGS_BUTTON:
      return Draw(Film);
    case ID_ABOUT:
      return Draw(Question);
    default:
      return QIcon();
  }
}

QIcon IconResource(int id) {
  switch (id) {
    case IDI_MAIN:
      return Draw(Lens);
    case IDI_PLAY:
      return Draw(Play);
    case IDI_RECORD:
      return Draw(Record);
    case IDI_UNLOCKED:
      return Draw([](QPainter& p) { Padlock(p, false); });
    case IDI_LOCKED:
      return Draw([](QPainter& p) { Padlock(p, true); });
    default:
      return QIcon();
  }
}

// Reuses the drawing of IDI_MAIN, so the logo and that icon change together.
QPixmap LogoPixmap() { return kp::ui::icons::Render(Lens, 64); }

}  // namespace kp::capture::res
