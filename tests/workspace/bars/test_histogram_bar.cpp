/*
 * Checks how the two control points of a lookup-table curve follow a drag, and how the curve
 * window carries mouse input into the live table. The first tests use plain structs without a
 * window: the limits of a drag, the choice of point, the conversion from curve fractions to 0..127
 * plot units and the validity of a set of three curves. The CurveWindow tests then send mouse
 * events to a shown window and read the curves back from the table they share with it.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QToolBar>

#include <array>
#include <memory>

#include "pellcam/pellcam.h"
#include "workspace/bars/histogram/histogram_bar.h"
#include "workspace/bars/histogram/lut_curve.h"

namespace kp {
namespace {

// A step that would pass a limit is dropped whole, not shortened to reach it: 20 + 44 = 64 is just
// 80 - 16 and is taken, while 20 + 45 = 65 leaves x at 20. The axes are judged apart, so a blocked
// y does not hold back the x.
TEST(LutCurvePoints, DragsStopAtTheirLimits) {
  // Points start at (p1x, p1y) = (20, 30), (p2x, p2y) = (80, 90).
  const struct {
    const char* what;
    CLutCurvePoints::Drag drag;
    int dx, dy;
    std::array<int, 4> expected;  // p1x, p1y, p2x, p2y
  } cases[] = {
      {"point 1 right stops 16 short of point 2", CLutCurvePoints::kPoint1, 45, 0, {20, 30, 80, 90}},
      {"point 1 right up to the gap", CLutCurvePoints::kPoint1, 44, 0, {64, 30, 80, 90}},
      {"point 1 left past 0 stays", CLutCurvePoints::kPoint1, -21, 0, {20, 30, 80, 90}},
      {"point 1 left to 0", CLutCurvePoints::kPoint1, -20, 0, {0, 30, 80, 90}},
      {"point 1 up to 127", CLutCurvePoints::kPoint1, 0, 97, {20, 127, 80, 90}},
      {"point 1 up past 127 stays", CLutCurvePoints::kPoint1, 0, 98, {20, 30, 80, 90}},
      {"point 2 down to 0", CLutCurvePoints::kPoint2, 0, -90, {20, 30, 80, 0}},
      {"point 2 left stops 16 from point 1", CLutCurvePoints::kPoint2, -45, 0, {20, 30, 80, 90}},
      {"point 2 right to 127", CLutCurvePoints::kPoint2, 47, 0, {20, 30, 127, 90}},
      {"both move together", CLutCurvePoints::kBoth, 10, -5, {30, 25, 90, 85}},
      {"both: y of point 2 blocked, the rest goes on", CLutCurvePoints::kBoth, 5, 40, {25, 70, 85, 90}},
      {"both: x of point 2 blocked at the edge", CLutCurvePoints::kBoth, 50, 0, {20, 30, 80, 90}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLutCurvePoints p;
    p.p1x = 20, p.p1y = 30, p.p2x = 80, p.p2y = 90;
    p.Move(c.drag, c.dx, c.dy);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((std::array<int, 4>{p.p1x, p.p1y, p.p2x, p.p2y}), c.expected);
  }
}

// Press decides by x alone: strictly left of point 1 takes point 1, strictly right of point 2
// takes point 2, and both ends of the span from 20 to 80 take the pair.
TEST(LutCurvePoints, PressPicksThePointByItsSide) {
  CLutCurvePoints p;
  p.p1x = 20, p.p2x = 80;
  EXPECT_EQ(p.Press(19), CLutCurvePoints::kPoint1);
  EXPECT_EQ(p.Press(20), CLutCurvePoints::kBoth);
  EXPECT_EQ(p.Press(80), CLutCurvePoints::kBoth);
  EXPECT_EQ(p.Press(81), CLutCurvePoints::kPoint2);
}

// The fraction is cut, not rounded, so a round trip loses a little: 0.5 becomes 63 and comes back
// as about 0.496.
TEST(LutCurvePoints, PlotUnitsAreTruncatedHundredTwentySevenths) {
  CLutCurvePoints p;
  p.SetFromCurve({0.5f, 0.25f, 1.0f, 0.999f, 0});
  EXPECT_EQ(p.p1x, 63);  // 63.5
  EXPECT_EQ(p.p1y, 31);  // 31.75
  EXPECT_EQ(p.p2x, 127);
  EXPECT_EQ(p.p2y, 126);  // 126.87
  LutCurve c;
  p.StoreInto(c);
  EXPECT_NEAR(c.x1, 63 * 0.007874016f, 1e-7);
  EXPECT_FLOAT_EQ(c.x2, 1.0f);
}

// The gap x2 - x1 must be greater than 0.05, not equal to it. The odd curve goes last and then
// first, so a check of one position alone would fail here.
TEST(LutValidity, AllThreeCurvesMustPass) {
  const LutCurve ok{0, 0, 1, 1, 0};
  const struct {
    const char* what;
    LutCurve bad;
    bool valid;
  } cases[] = {
      {"identity", ok, true},
      {"gap of exactly 0.05", {0, 0, 0.05f, 1, 0}, false},
      {"gap of 0.06", {0, 0, 0.06f, 1, 0}, true},
      {"y above 1", {0, 0, 1, 1.01f, 0}, false},
      {"x below 0", {-0.01f, 0, 1, 1, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsValidLutSet({ok, ok, c.bad}), c.valid);
    EXPECT_EQ(IsValidLutSet({c.bad, ok, ok}), c.valid);
  }
}

class CurveWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    histograms[0] = std::make_unique<pellcam::CHistogram>();
    histograms[1] = std::make_unique<pellcam::CHistogram>();
    wnd = std::make_unique<CLutWnd>(lut, [this](int i) -> pellcam::CHistogram& { return *histograms[i & 1]; });
    wnd->resize(200, 200);
    wnd->show();
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(wnd.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(wnd.get(), to);
    // This move states the left button as held; a move without it would end the drag, as the
    // notification test shows.
    QMouseEvent move(QEvent::MouseMove, to, wnd->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(wnd.get(), &move);
    QTest::mouseRelease(wnd.get(), Qt::LeftButton, {}, to);
  }
  pellcam::CLiveLut lut;
  std::array<std::unique_ptr<pellcam::CHistogram>, 2> histograms;
  // Declared last, so it is destroyed first, while the table and the histograms it was given still
  // exist.
  std::unique_ptr<CLutWnd> wnd;
};

TEST_F(CurveWindow, DraggingPointOneWritesTheEditedChannelOnly) {
  int green = 2;
  lut.Channel_Set(&green);
  wnd->Notify(0);
  EXPECT_EQ(wnd->PlotOrigin(), QPoint(36, 36));  // (200 - 128) / 2
  // Point 1 at (0, 0) is drawn at window (36, 163); press left of it... it is
  // at the plot's left edge, so press between the points and move both.
  const QPoint p1 = wnd->ToWindow(0, 0);
  // The press at plot x 2 lies between the points and takes both. Window y grows downwards, so -20
  // raises point 1 to 20; point 2 would reach 158 and 147 and so keeps 127 on both axes.
  Drag(p1 + QPoint(2, 0), p1 + QPoint(2 + 31, -20));
  EXPECT_EQ(wnd->Points().p1x, 31);
  EXPECT_EQ(wnd->Points().p1y, 20);
  EXPECT_EQ(wnd->Points().p2x, 127) << "point 2 is at the right edge";
  EXPECT_EQ(wnd->Points().p2y, 127) << "and at the top";
  const auto curves = ReadLutCurves(lut);
  EXPECT_FLOAT_EQ(curves[1].x1, 31 / 127.0f);
  EXPECT_FLOAT_EQ(curves[1].y1, 20 / 127.0f);
  EXPECT_FLOAT_EQ(curves[0].x1, 0.0f);
  EXPECT_FLOAT_EQ(curves[2].x1, 0.0f);
}

TEST_F(CurveWindow, ANotificationDuringADragDoesNotMoveThePoints) {
  const QPoint p2 = wnd->ToWindow(127, 127);
  QTest::mousePress(wnd.get(), Qt::LeftButton, {}, p2 + QPoint(3, 0));  // right of point 2
  QMouseEvent move(QEvent::MouseMove, p2 + QPoint(3, 30), wnd->mapToGlobal(p2), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(wnd.get(), &move);
  EXPECT_EQ(wnd->Points().p2y, 97);
  wnd->Notify(1);
  EXPECT_EQ(wnd->Points().p2y, 97);
  EXPECT_EQ(wnd->HistogramIndex(), 0);
  // The button came up outside the window: the next move ends the drag.
  QMouseEvent after(QEvent::MouseMove, p2, wnd->mapToGlobal(p2), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(wnd.get(), &after);
  // The ending move stands at p2 itself, yet 97 is kept: its position is not applied.
  EXPECT_FLOAT_EQ(ReadLutCurves(lut)[0].y2, 97 / 127.0f);
  wnd->Notify(1);
  EXPECT_EQ(wnd->HistogramIndex(), 1);
}

TEST_F(CurveWindow, PaintsTheHistogramPictureUnderTheCurve) {
  // A 16 x 16 colour image, all one red-ish value: the picture has bars.
  std::vector<uint8_t> planes(16 * 16 * 3, 0);
  // Planes lie one after another, so the first 16 * 16 = 256 bytes are the whole first plane.
  std::fill(planes.begin(), planes.begin() + 256, 200);
  histograms[0]->Generate(planes.data(), 16, 16, 3);
  QImage shot = wnd->grab().toImage();
  bool coloured = false;
  // Only the plot is searched, 36 to 163 in a 200 pixel window, and one pixel that is not grey is
  // enough.
  for (int y = 36; y < 164 && !coloured; ++y) {
    for (int x = 36; x < 164 && !coloured; ++x) {
      const QColor c = shot.pixelColor(x, y);
      coloured = c.red() != c.green() || c.green() != c.blue();
    }
  }
  EXPECT_TRUE(coloured);
}

}  // namespace
}  // namespace kp
