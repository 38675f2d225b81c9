// Mark values, labels, hits and life cycle, with expected figures worked out
// by hand from the geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "measure/model/mark_list.h"
#include "measure/model/marks.h"

namespace kp {
namespace {

// Checks the figures, labels and hit areas that marks derive from clicked points. A mark is
// constructed with its first click and its scale in micrometres per pixel; further points go in
// through AddPoint, and the mark finishes either on its last required click or by a call of
// Finish. Records, labels and values are read after that. Lengths are pixels times scale divided
// by the micrometres in the chosen unit, which this context supplies along with unit texts,
// options and a fixed clock. The closing tests cover scaled copies, and calibration through a mark
// list.
MeasureContext Context(double micronsPerUnit = 1.0, const char* linear = "um", const char* square = "um2") {
  MeasureContext ctx;
  ctx.microns_per_unit = micronsPerUnit;
  ctx.linear_unit = linear;
  ctx.square_unit = square;
  ctx.clock = [] { return 1700000000; };
  return ctx;
}

// Clicks the points after the first with flag 1; returns the last AddPoint result.
int Click(CPlaniMark& mark, const std::vector<MarkPoint>& points, const MeasureContext& ctx) {
  // Only the last result survives, so a list of points has to end with the click expected to
  // finish the mark; an empty list gives 0.
  int r = 0;
  for (MarkPoint p : points) r = mark.AddPoint(p.x, p.y, 1, ctx);
  return r;
}

struct CaliperUnitCase {
  const char* linear;
  const char* square;
  double micronsPerUnit;
  double expected;  // 200 pixels at 0.5 um per pixel = 100 um
};

class CaliperUnits : public ::testing::TestWithParam<CaliperUnitCase> {};

// The length in micrometres stays 100 throughout and is divided by the size of the unit: 100 /
// 25.4 = 3.937 mil, 100 / 1000 = 0.1 mm.
TEST_P(CaliperUnits, DistanceOnACalibratedImageIsInTheChosenUnit) {
  const CaliperUnitCase c = GetParam();
  const MeasureContext ctx = Context(c.micronsPerUnit, c.linear, c.square);
  CCaliper caliper(10, 20, 0.5);
  ASSERT_EQ(Click(caliper, {{130, 180}}, ctx), 1);  // 120-160 sides: 200 pixels
  ASSERT_TRUE(caliper.IsFinished());
  EXPECT_EQ(caliper.Record(0).command, 6);
  EXPECT_EQ(caliper.Record(0).parameter, 8);
  // The tolerance follows the expected value, which runs from 100 down to about 0.0039; a fixed
  // one would be too loose for inches or too tight for micrometres.
  EXPECT_NEAR(caliper.Record(0).value, c.expected, 1e-9 * c.expected);
  EXPECT_EQ(caliper.Record(0).unit, c.linear);
  EXPECT_EQ(caliper.Record(0).time, 1700000000);
}

INSTANTIATE_TEST_SUITE_P(EachUnit, CaliperUnits,
                         ::testing::Values(CaliperUnitCase{"um", "um2", 1.0, 100.0},
                                           CaliperUnitCase{"mil", "mil2", 25.4, 100.0 / 25.4},
                                           CaliperUnitCase{"mm", "mm2", 1000.0, 0.1},
                                           CaliperUnitCase{"in", "in2", 25400.0, 100.0 / 25400.0}));

TEST(Caliper, LabelUsesDecimalsAndDecimalComma) {
  MeasureContext ctx = Context();
  ctx.options.decimal_notation = 1;
  CCaliper caliper(0, 0, 2.0);
  ASSERT_EQ(Click(caliper, {{3, 4}}, ctx), 1);
  EXPECT_DOUBLE_EQ(caliper.Record(0).value, 10.0);
  // A 3-4-5 triangle at scale 2.0 gives 10. The two places come from the default options, and the
  // comma from decimal_notation 1.
  EXPECT_EQ(caliper.Label(), "L=10,00 um");
}

TEST(Caliper, NoDecimalsRoundsTheLabel) {
  MeasureContext ctx = Context();
  ctx.options.number_of_decimal_places = 0;
  CCaliper caliper(0, 0, 1.06);
  ASSERT_EQ(Click(caliper, {{0, 10}}, ctx), 1);
  // 10 pixels at 1.06 are 10.6, which prints as 11, without a separator when there are no places.
  EXPECT_EQ(caliper.Label(), "L=11 um");
}

TEST(Caliper, SecondClickOnTheFirstNeverFinishes) {
  const MeasureContext ctx = Context();
  CCaliper caliper(5, 5, 1.0);
  EXPECT_EQ(Click(caliper, {{5, 5}}, ctx), 0);
  // The repeated click was kept as a point, so this one takes the mark past the three points a
  // finished caliper has. A good distance no longer helps, and the mark has to be discarded.
  EXPECT_EQ(Click(caliper, {{9, 9}}, ctx), 0);  // four points now
  EXPECT_FALSE(caliper.IsFinished());
}

TEST(Labels, NoAnnotationMeansNoLabelButTheRecordStays) {
  MeasureContext ctx = Context();
  // The option suppresses just the text. The record is still made, so results do not depend on
  // whether labels are shown.
  ctx.options.generate_annotation = 0;
  CCaliper caliper(0, 0, 1.0);
  ASSERT_EQ(Click(caliper, {{0, 7}}, ctx), 1);
  EXPECT_EQ(caliper.Label(), "");
  EXPECT_DOUBLE_EQ(caliper.Record(0).value, 7.0);
}

// The first arm ends at (10, 0) and the vertex is (0, 0) in each case; p2 is the end of the second
// arm.
struct AngleCase {
  MarkPoint p2;
  double expected;
};

class Angles : public ::testing::TestWithParam<AngleCase> {};

TEST_P(Angles, AngleAtTheSecondClickIsBetween0And180) {
  const AngleCase c = GetParam();
  const MeasureContext ctx = Context();
  CAngle angle(10, 0, 1.0);
  ASSERT_EQ(Click(angle, {{0, 0}, c.p2}, ctx), 1);
  EXPECT_EQ(angle.Record(0).command, 2);
  EXPECT_EQ(angle.Record(0).unit, "degree");
  // Points mirrored across the first arm, such as (0, 10) and (0, -10), give the same 90: the
  // angle has no direction and does not run on to 270.
  EXPECT_NEAR(angle.Record(0).value, c.expected, 1e-6);
}

// (10, 0) and (-10, -1) seen from the origin: 180 - atan(1/10) in degrees.
INSTANTIATE_TEST_SUITE_P(BothBranches, Angles,
                         ::testing::Values(AngleCase{{0, 10}, 90.0}, AngleCase{{0, -10}, 90.0},
                                           AngleCase{{-10, -1}, 174.28940686250036},
                                           AngleCase{{-10, 1}, 174.28940686250036}, AngleCase{{10, 10}, 45.0}));

TEST(Angle, LabelKeepsTheDecimalPointUnderDecimalComma) {
  MeasureContext ctx = Context();
  ctx.options.decimal_notation = 1;
  ctx.options.number_of_decimal_places = 1;
  CAngle angle(10, 0, 1.0);
  ASSERT_EQ(Click(angle, {{0, 0}, {0, 10}}, ctx), 1);
  // Angle labels keep the point although the comma is chosen, unlike lengths. The number of places
  // does apply, so one place gives 90.0.
  EXPECT_EQ(angle.Label(), "A=90.0 degree");
}

TEST(Angle, RepeatedClickKeepsCollecting) {
  const MeasureContext ctx = Context();
  CAngle angle(10, 0, 1.0);
  // The vertex falls on the first point, so one arm has no length and no angle exists. The third
  // click therefore returns 0, and Finish below cannot close the mark either.
  EXPECT_EQ(Click(angle, {{10, 0}, {0, 10}}, ctx), 0);
  EXPECT_FALSE(angle.IsFinished());
  EXPECT_EQ(angle.Finish(ctx), 0);
}

TEST(Polyline, ClickedSegmentsAreValues) {
  const MeasureContext ctx = Context();
  CPolyline line(0, 0, 1.0);
  Click(line, {{3, 4}, {3, 10}}, ctx);
  // A polyline takes any number of clicks, so nothing but Finish ends it.
  ASSERT_EQ(line.Finish(ctx), 1);
  EXPECT_EQ(line.Values(), (std::vector<double>{5.0, 6.0}));
  EXPECT_DOUBLE_EQ(line.Record(0).value, 11.0);
  // The second record is the mean of the values: (5 + 6) / 2 = 5.5. The label shows the total
  // after T and the mean after M.
  EXPECT_DOUBLE_EQ(line.Record(1).value, 5.5);
  EXPECT_EQ(line.Record(1).parameter, 4);
  EXPECT_EQ(line.Label(), "T=11.00 um M=5.50 um");
}

TEST(Polyline, DraggedRunIsOneValue) {
  const MeasureContext ctx = Context();
  CPolyline line(0, 0, 1.0);
  for (int y = 1; y <= 3; ++y) line.AddPoint(0, y, 0, ctx);
  ASSERT_EQ(line.Finish(ctx), 1);
  // Three dragged steps of one pixel form a single value of 3, so total and mean agree. Counting
  // the steps separately would give a mean of 1.
  EXPECT_EQ(line.Values(), (std::vector<double>{3.0}));
  EXPECT_DOUBLE_EQ(line.Record(0).value, 3.0);
  EXPECT_DOUBLE_EQ(line.Record(1).value, 3.0);
}

TEST(Polyline, RunThenClickGivesTwoValues) {
  const MeasureContext ctx = Context();
  CPolyline line(0, 0, 1.0);
  line.AddPoint(0, 1, 0, ctx);
  line.AddPoint(0, 2, 0, ctx);
  line.AddPoint(4, 5, 1, ctx);  // clicked, 5 pixels on from (0, 2)
  ASSERT_EQ(line.Finish(ctx), 1);
  // The click closes the run at (0, 2) with length 2, then adds its own segment: 4 across and 3
  // down make 5.
  EXPECT_EQ(line.Values(), (std::vector<double>{2.0, 5.0}));
}

TEST(Polyline, TotalSwitchedOffStartsWithTheAverage) {
  MeasureContext ctx = Context();
  ctx.options.generate_length_total = 0;
  CPolyline line(0, 0, 1.0);
  Click(line, {{0, 4}}, ctx);
  ASSERT_EQ(line.Finish(ctx), 1);
  // With the total left out, the label must begin directly with the mean, without the blank that
  // otherwise separates the two.
  EXPECT_EQ(line.Label(), "M=4.00 um");
}

TEST(Polyline, OneClickCannotFinish) {
  const MeasureContext ctx = Context();
  CPolyline line(0, 0, 1.0);
  EXPECT_EQ(line.Finish(ctx), 0);
}

TEST(Polygon, UnitSquareAreaAndPerimeter) {
  MeasureContext ctx = Context();
  CPolygon square(0, 0, 1.0);
  Click(square, {{10, 0}, {10, 10}, {0, 10}}, ctx);
  ASSERT_EQ(square.Finish(ctx), 1);
  EXPECT_DOUBLE_EQ(square.Record(0).value, 100.0);
  EXPECT_EQ(square.Record(0).unit, "um2");
  // Four sides of 10: the closing side from (0, 10) back to (0, 0) is counted although nobody
  // clicked it.
  EXPECT_DOUBLE_EQ(square.Record(1).value, 40.0);
  EXPECT_EQ(square.Record(1).unit, "um");
  EXPECT_EQ(square.Label(), "S=100.00 um2 P=40.00 um");
}

TEST(Polygon, AreaScalesWithTheSquareOfTheUnit) {
  const MeasureContext ctx = Context(1000.0, "mm", "mm2");
  CPolygon square(0, 0, 2.0);  // 100 x 100 pixels at 2 um: 0.2 mm sides
  Click(square, {{100, 0}, {100, 100}, {0, 100}}, ctx);
  ASSERT_EQ(square.Finish(ctx), 1);
  // The unit's size enters squared: 200 um x 200 um = 40000 um2, divided by 1000 x 1000 gives 0.04
  // mm2. Dividing once would give 40.
  EXPECT_NEAR(square.Record(0).value, 0.04, 1e-12);
  EXPECT_NEAR(square.Record(1).value, 0.8, 1e-12);
}

TEST(Polygon, TwoClicksCannotFinish) {
  const MeasureContext ctx = Context();
  CPolygon p(0, 0, 1.0);
  Click(p, {{10, 0}}, ctx);
  // Two points enclose no area, so the polygon stays unfinished.
  EXPECT_EQ(p.Finish(ctx), 0);
}

// The first click is (0, 0) in each case. Where finishes is false, the radius is not looked at.
struct Circle3Case {
  MarkPoint p1, p2;
  bool finishes;
  double radius;
};

class Circles3 : public ::testing::TestWithParam<Circle3Case> {};

TEST_P(Circles3, CircleThroughThreeClicks) {
  const Circle3Case c = GetParam();
  const MeasureContext ctx = Context();
  CCircle3 circle(0, 0, 1.0);
  EXPECT_EQ(Click(circle, {c.p1, c.p2}, ctx), c.finishes ? 1 : 0);
  ASSERT_EQ(circle.IsFinished(), c.finishes);
  // A circle that did not finish has no results to compare, so the test stops before reading its
  // records.
  if (!c.finishes) return;
  EXPECT_NEAR(circle.Record(0).value, c.radius, 1e-9);
  // The second record is the diameter.
  EXPECT_NEAR(circle.Record(1).value, 2 * c.radius, 1e-9);
  EXPECT_EQ(circle.Record(1).parameter, 9);
}

// In the first row the angle at (10, 0) is a right one, so the line from (0, 0) to (10, 10) is the
// diameter and the radius is sqrt(200) / 2 = sqrt(50). The last row is collinear as well, but
// vertical, where computing a slope would divide by zero.
INSTANTIATE_TEST_SUITE_P(Cases, Circles3,
                         ::testing::Values(Circle3Case{{10, 0}, {10, 10}, true, std::sqrt(50.0)},
                                           // Mirror-symmetric about the middle click: centre (10, 0).
                                           Circle3Case{{10, 10}, {20, 0}, true, 10.0},
                                           Circle3Case{{5, 5}, {10, 10}, false, 0.0},  // collinear
                                           Circle3Case{{0, 10}, {0, 30}, false, 0.0}));

TEST(Circle2, RadiusIsTheHorizontalDistance) {
  const MeasureContext ctx = Context();
  CCircle2 circle(10, 10, 1.0);
  ASSERT_EQ(Click(circle, {{13, 50}}, ctx), 1);
  // The radius is 13 - 10 = 3; the 40 pixels of vertical distance do not count. The area uses
  // 3.1415926, and at a tolerance of 1e-9 a more exact pi would fail, being off by about 5e-7.
  EXPECT_NEAR(circle.Record(0).value, 9 * 3.1415926, 1e-9);
  EXPECT_EQ(circle.Record(0).parameter, 6);
  const CircleGeometry g = CCircle2::Geometry(10, 10, 13, 50);
  EXPECT_DOUBLE_EQ(g.cx, 10);
  // The centre lies one radius below the first click, 10 + 3 = 13, which puts that click on the
  // circle's top.
  EXPECT_DOUBLE_EQ(g.cy, 13);
  EXPECT_TRUE(circle.HitTest(13, 13));   // on the circle
  EXPECT_FALSE(circle.HitTest(10, 40));  // 24 pixels outside
}

TEST(Counting, ThreeClicksCountThree) {
  const MeasureContext ctx = Context();
  CTouch touch(5, 5, 1.0);
  // The constructor already holds the first point, so two more make three. Counting has no fixed
  // end and needs Finish.
  Click(touch, {{50, 5}, {5, 50}}, ctx);
  ASSERT_EQ(touch.Finish(ctx), 1);
  EXPECT_EQ(touch.Record(0).command, 1);
  EXPECT_DOUBLE_EQ(touch.Record(0).value, 3.0);
  EXPECT_EQ(touch.Record(0).unit, " ");
  EXPECT_EQ(touch.Label(), "");
}

TEST(Counting, PointHitIsStrictlyWithin12Pixels) {
  CTouch touch(100, 100, 1.0);
  // 112 is exactly 12 pixels away and misses; 111 is 11 away and hits. The mark is not finished,
  // so hits do not depend on that.
  EXPECT_FALSE(touch.HitTest(112, 100));
  EXPECT_TRUE(touch.HitTest(111, 100));
}

TEST(Grids, RectangularLinesOfTheExample) {
  // The arguments are origin, spacing and image size. The origin comes first, then the lines above
  // it in value, then those below: 100, 140, 180, then 60, 20.
  EXPECT_EQ(GridLinePositions(100, 40, 200), (std::vector<int>{100, 140, 180, 60, 20}));
  EXPECT_EQ(GridLinePositions(50, 40, 100), (std::vector<int>{50, 90, 10}));
  // An origin outside the image still fixes where the lines fall: -95 + 3 x 40 = 25 is the first
  // one inside.
  EXPECT_EQ(GridLinePositions(-95, 40, 100), (std::vector<int>{25, 65}));
  // 260 - 4 x 40 = 100 equals the image size and is left out, because positions end at 99.
  EXPECT_EQ(GridLinePositions(260, 40, 100), (std::vector<int>{60, 20}));
}

TEST(Grids, CircularGridHitsNearItsRings) {
  const MeasureContext ctx = Context();
  CCircleGrid grid(0, 0, 1.0);
  // The spacing of the rings is the distance between the two clicks, 25. The point at 37 is 12
  // past the first ring and 13 short of the second, so it misses both.
  ASSERT_EQ(Click(grid, {{25, 0}}, ctx), 1);
  EXPECT_FALSE(grid.HitTest(37, 0));  // 37 mod 25 = 12
  EXPECT_TRUE(grid.HitTest(36, 0));   // 11
  EXPECT_TRUE(grid.HitTest(0, 14));   // 11 inside the first ring
  EXPECT_FALSE(grid.HitTest(0, 13));
}

TEST(Grids, CloseDefiningPointsAreHitAnywhere) {
  const MeasureContext ctx = Context();
  CRectGrid grid(0, 0, 1.0);
  ASSERT_EQ(Click(grid, {{5, 5}}, ctx), 1);
  EXPECT_TRUE(grid.HitTest(500, 377));
}

TEST(Grids, RectangularGridHitsWithin11OfALine) {
  const MeasureContext ctx = Context();
  CRectGrid grid(100, 50, 1.0);
  // The spacing is 40, the horizontal difference, and not the straight distance of about 41.2.
  ASSERT_EQ(Click(grid, {{140, 60}}, ctx), 1);  // spacing 40
  // Row 70 lies midway between the lines y = 50 and y = 90, so the column alone decides here and
  // in the next check.
  EXPECT_TRUE(grid.HitTest(111, 70));           // 11 right of x = 100
  EXPECT_FALSE(grid.HitTest(112, 70));          // 12 from x = 100, 28 from x = 140
  // Column 75 is 15 and 25 away from its neighbouring lines, so the hit comes from the row.
  EXPECT_TRUE(grid.HitTest(75, 89));            // 1 above y = 90
}

TEST(SegmentHit, BandReaches12BeyondEachEnd) {
  const MarkPoint a{0, 0}, b{100, 0};
  EXPECT_TRUE(SegmentHit(50, 11, a, b));
  EXPECT_FALSE(SegmentHit(50, 13, a, b));
  EXPECT_TRUE(SegmentHit(-11, 0, a, b));
  EXPECT_FALSE(SegmentHit(-13, 0, a, b));
  // The ends of the band are square, not round: this point is 11 beyond the end and 5 to the side,
  // which is about 12.08 from the end itself.
  EXPECT_TRUE(SegmentHit(111, -5, a, b));
}

TEST(CloneScaled, HalvesPointsTruncatingTowardZeroAndDoublesTheScale) {
  const MeasureContext ctx = Context();
  CCaliper caliper(5, -5, 1.5);
  ASSERT_EQ(Click(caliper, {{-7, 9}}, ctx), 1);
  caliper.SetSelected(true);
  // The arguments are multiplier, divisor and an offset that is subtracted.
  std::unique_ptr<CPlaniMark> half = caliper.CloneScaled(1, 2, 0, 0);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->TypeCode(), kMarkCaliper);
  // 5 / 2 and -5 / 2 become 2 and -2, both toward zero; rounding down would give -3. The trailing
  // point is copied too.
  EXPECT_EQ(half->Points(), (std::vector<MarkPoint>{{2, -2}, {-3, 4}, {-3, 4}}));
  // Half the pixels need twice the micrometres per pixel, 1.5 x 2, so that lengths keep their
  // meaning.
  EXPECT_DOUBLE_EQ(half->Scale(), 3.0);
  // The record has to be carried over, not worked out again: the truncated points would give about
  // 23.4 instead of 27.7.
  EXPECT_EQ(half->Record(0), caliper.Record(0));
  EXPECT_EQ(half->Label(), caliper.Label());
  EXPECT_EQ(half->Key(), caliper.Key());
  EXPECT_FALSE(half->IsSelected());
  std::unique_ptr<CPlaniMark> moved = caliper.CloneScaled(1, 1, 50, 60);
  EXPECT_EQ(moved->Points()[0], (MarkPoint{-45, -65}));
}

// Both cases return a null pointer, so a caller has to test the result before using the copy.
TEST(CloneScaled, UnfinishedMarksAndCalibratorsAreNotCopied) {
  CCaliper open(1, 1, 1.0);
  EXPECT_EQ(open.CloneScaled(1, 1, 0, 0), nullptr);
  CCalibrator calibrator(1, 1, 1.0);
  EXPECT_EQ(calibrator.CloneScaled(1, 1, 0, 0), nullptr);
}

TEST(Calibrator, SecondClickCalibratesWithThePixelDistance) {
  MeasureContext ctx = Context();
  // No distance is negative, so -1 would show that the callback was not reached.
  double seen = -1;
  ctx.calibrate = [&seen](double pixels) { seen = pixels; };
  CMarkList list;
  list.SetTool(kMarkCalibrator);
  EXPECT_EQ(list.OnLButtonDown(0, 0, 500, 1.0, 1, ctx), 0);
  // The return value is 1 as for a finished mark, yet the list is empty afterwards; a caller must
  // not expect a current mark to go with every 1.
  EXPECT_EQ(list.OnLButtonDown(120, 160, 500, 1.0, 1, ctx), 1);
  EXPECT_DOUBLE_EQ(seen, 200.0);
  EXPECT_FALSE(list.HasMarks());  // never kept
}

TEST(Calibrator, SamePointTwiceAsksNothingButEndsTheMark) {
  MeasureContext ctx = Context();
  bool asked = false;
  ctx.calibrate = [&asked](double) { asked = true; };
  CMarkList list;
  list.SetTool(kMarkCalibrator);
  list.OnLButtonDown(7, 7, 500, 1.0, 1, ctx);
  // A caliper stays open when its second click repeats the first, but a calibrator ends. No
  // distance means no interval can be worked out, so the callback is skipped.
  EXPECT_EQ(list.OnLButtonDown(7, 7, 500, 1.0, 1, ctx), 1);
  EXPECT_FALSE(asked);
  EXPECT_FALSE(list.HasMarks());
}

}  // namespace
}  // namespace kp
