// The dash engine: runs counted in pixel steps along a line's major axis,
// the pattern carried from one segment to the next, restarted by a move.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "measure/render/line_style_drawer.h"

namespace kp {
namespace {

// A 1-pixel black pen on white, no smoothing: a pixel is either drawn or not.
struct Canvas {
  QImage image{40, 40, QImage::Format_RGB32};
  QPainter painter;
  CLineStyleDrawer drawer;
  explicit Canvas(const std::vector<int>& runs) {
    image.fill(Qt::white);
    painter.begin(&image);
    painter.setPen(QPen(Qt::black, 1));
    drawer.Init(&painter, runs);
  }
  bool Drawn(int x, int y) {
    if (painter.isActive()) painter.end();
    return image.pixel(x, y) == qRgb(0, 0, 0);
  }
};

TEST(LineStyleDrawer, DiagonalDashesCountStepsAlongTheMajorAxis) {
  Canvas c({8, 8});
  c.drawer.MoveTo(2, 2);
  c.drawer.LineTo(30, 30);
  // 8 steps drawn, 8 skipped, 8 drawn, the last 4 steps a partial gap.
  for (int i : {2, 6, 9}) EXPECT_TRUE(c.Drawn(i, i)) << i;
  for (int i : {12, 14, 17}) EXPECT_FALSE(c.Drawn(i, i)) << i;
  for (int i : {19, 22, 25}) EXPECT_TRUE(c.Drawn(i, i)) << i;
  for (int i : {28, 30}) EXPECT_FALSE(c.Drawn(i, i)) << i << ": a line ending in a gap shows nothing of it";
}

TEST(LineStyleDrawer, ThePatternCarriesOverCornersAndAMoveRestartsIt) {
  Canvas c({8, 8});
  c.drawer.MoveTo(2, 2);
  c.drawer.LineTo(7, 2);   // 5 steps of the first dash
  c.drawer.LineTo(7, 30);  // 3 more, then the gap
  EXPECT_TRUE(c.Drawn(5, 2));
  EXPECT_TRUE(c.Drawn(7, 4));
  EXPECT_FALSE(c.Drawn(7, 8));
  EXPECT_FALSE(c.Drawn(7, 12));
  EXPECT_TRUE(c.Drawn(7, 16));
  EXPECT_TRUE(c.Drawn(7, 29)) << "the partly drawn dash at the end shows";
  Canvas r({8, 8});
  r.drawer.Rect(2, 2, 30, 30, 0);
  // Every side starts with a dash at its first corner.
  EXPECT_TRUE(r.Drawn(5, 2));    // top, from the left
  EXPECT_TRUE(r.Drawn(30, 5));   // right, from the top
  EXPECT_TRUE(r.Drawn(27, 30));  // bottom, from the right
  EXPECT_TRUE(r.Drawn(2, 27));   // left, from the bottom
  EXPECT_FALSE(r.Drawn(14, 2));
}

TEST(LineStyleDrawer, WithoutRunsALineIsDrawnInOnePiece) {
  Canvas c({});
  c.drawer.MoveTo(2, 5);
  c.drawer.LineTo(30, 5);
  for (int x = 2; x <= 30; ++x) EXPECT_TRUE(c.Drawn(x, 5)) << x;
}

}  // namespace
}  // namespace kp
