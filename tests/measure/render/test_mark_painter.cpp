// Marks drawn with the painter transform a view sets: positions in image
// pixels, lengths that stay fixed on screen, selection drawn inverted, the
// profile's curves from the displayed pixels, and the marks' region mask.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "measure/model/mark_list.h"
#include "measure/model/marks.h"
#include "measure/render/mark_painter.h"

namespace kp {
namespace {

const QRgb kPen = qRgb(0, 255, 255);

MeasureContext Ctx() {
  MeasureContext ctx;
  ctx.clock = [] { return 1000; };
  return ctx;
}

// Draws the list on a white picture of `device` pixels with the image scaled by `zoom`.
QImage Draw(const CMarkList& marks, QSize image, double zoom, const MarkPixelSource* source = nullptr,
            QColor background = Qt::white) {
  QImage out(QSize(int(image.width() * zoom), int(image.height() * zoom)), QImage::Format_RGB32);
  out.fill(background);
  QPainter p(&out);
  p.scale(zoom, zoom);
  p.setPen(QPen(QColor(kPen), 1));
  DrawMarks(p, marks, image, source);
  return out;
}

TEST(MarkPainter, RectangularGridLinesLieWhereTheGridSays) {
  CMarkList marks;
  marks.AddGrid(false, 100, 50, 40, 1.0, Ctx());
  const QImage out = Draw(marks, QSize(200, 100), 1.0);
  for (int x : {100, 140, 180, 60, 20}) EXPECT_EQ(out.pixel(x, 75), kPen) << x;
  for (int x : {80, 120, 159}) EXPECT_EQ(out.pixel(x, 75), qRgb(255, 255, 255)) << x;
  for (int y : {50, 90, 10}) EXPECT_EQ(out.pixel(30, y), kPen) << y;
}

TEST(MarkPainter, CaliperTicksStay64ScreenPixelsAtAnyZoom) {
  for (double zoom : {1.0, 2.0}) {
    CMarkList marks;
    marks.SetTool(kMarkCaliper);
    marks.OnLButtonDown(20, 50, 100, 1.0, 1, Ctx());
    ASSERT_EQ(marks.OnLButtonDown(80, 50, 100, 1.0, 1, Ctx()), 1);
    const QImage out = Draw(marks, QSize(100, 100), zoom);
    const int x = int(20 * zoom), y = int(50 * zoom);
    // The tick runs 32 screen pixels above and below the end, not further.
    EXPECT_EQ(out.pixel(x, y - 30), kPen) << zoom;
    EXPECT_EQ(out.pixel(x, y + 30), kPen) << zoom;
    EXPECT_EQ(out.pixel(x, y - 36), qRgb(255, 255, 255)) << zoom;
  }
}

TEST(MarkPainter, ASelectedMarkInvertsWhatLiesUnderIt) {
  CMarkList marks;
  marks.SetTool(kMarkCaliper);
  marks.OnLButtonDown(10, 40, 100, 1.0, 1, Ctx());
  marks.OnLButtonDown(90, 40, 100, 1.0, 1, Ctx());
  marks.SetTool(0);
  ASSERT_TRUE(marks.SelectAt(50, 40));
  const QImage out = Draw(marks, QSize(100, 100), 1.0, nullptr, QColor(10, 100, 200));
  EXPECT_EQ(out.pixel(50, 40), qRgb(245, 155, 55));
  EXPECT_EQ(out.pixel(50, 45), qRgb(10, 100, 200));
}

TEST(MarkPainter, ProfileCurvesFollowTheDisplayedRow) {
  const int w = 64, h = 300;
  std::vector<std::uint8_t> bits(size_t(w) * h * 3);
  for (size_t i = 0; i < bits.size(); i += 3) {
    bits[i] = 30;       // blue
    bits[i + 1] = 90;   // green
    bits[i + 2] = 200;  // red
  }
  MarkPixelSource source;
  source.bits = bits.data();
  source.width = w;
  source.height = h;
  CMarkList marks;
  marks.SetTool(kMarkProfiler);
  marks.OnLButtonDown(0, 10, h, 1.0, 1, Ctx());
  ASSERT_EQ(marks.OnLButtonDown(5, 150, h, 1.0, 1, Ctx()), 1);  // row 150
  const QImage out = Draw(marks, QSize(w, h), 1.0, &source);
  // Value v lies at row 150 - v + 128.
  EXPECT_EQ(out.pixel(20, 150 - 200 + 128), qRgb(222, 0, 0));
  EXPECT_EQ(out.pixel(20, 150 - 90 + 128), qRgb(0, 222, 0));
  EXPECT_EQ(out.pixel(20, 150 - 30 + 128), qRgb(0, 0, 222));
  EXPECT_EQ(out.pixel(20, 150), kPen);  // the base line
  // Printing passes no pixels: nothing is drawn.
  const QImage printed = Draw(marks, QSize(w, h), 1.0, nullptr);
  EXPECT_EQ(printed.pixel(20, 150), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace kp
