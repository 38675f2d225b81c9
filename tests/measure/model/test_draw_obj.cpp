// Annotation objects: their geometry over tables of hand-worked cases, their
// archive form against hand-built bytes, and damaged records.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "measure/model/draw_obj.h"
#include "platform/system/archive.h"

namespace kp {
namespace {

// Restores the global style table and tag settings after each test.
class DrawObjTest : public ::testing::Test {
 protected:
  // DrawStyles() and DrawTagSettings() return references to shared state, so the fixture takes
  // full copies here and TearDown assigns them back; a test may then change either table freely
  // without affecting the next one.
  void SetUp() override {
    styles_ = DrawStyles();
    tags_ = DrawTagSettings();
  }
  void TearDown() override {
    DrawStyles() = styles_;
    DrawTagSettings() = tags_;
  }
  std::array<DrawStyle, kStyleCount> styles_;
  TagSettings tags_;
};

// Builds a timestamp from local wall-clock fields. Going through local time keeps the expected tag
// texts the same in whatever time zone the test runs.
std::int64_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A negative value makes mktime work out for itself whether daylight saving applies; a fixed 0
  // or 1 could shift the hour.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Rectangles are {left, top, right, bottom} with y growing upward, so a box's bottom is the more
// negative value. The limit applies to shrinking: at 100 x 12 the height is already too small,
// which blocks narrowing to 80 but not widening to 130. Handle 6 dragged to y = -20 leaves a
// height of 20 and is taken, while y = -10 would leave 10 and is refused. Handle 9 does not exist
// on a plain rectangle and changes nothing.
TEST_F(DrawObjTest, HandleMovesShrinkOnlyWhileBothSidesStayAbove16) {
  struct Case {
    DrawRect rect;
    int handle, x, y;
    DrawRect expected;
  } cases[] = {
      // 100 x 12: moving the right-centre handle left is refused, right is taken.
      {{0, 0, 100, -12}, 4, 80, -6, {0, 0, 100, -12}},
      {{0, 0, 100, -12}, 4, 130, -6, {0, 0, 130, -12}},
      // 100 x 40 shrinks freely while both sides stay above 16.
      {{0, 0, 100, -40}, 6, 50, -20, {0, 0, 100, -20}},
      {{0, 0, 100, -40}, 6, 50, -10, {0, 0, 100, -40}},
      {{0, 0, 100, -40}, 1, 10, 5, {10, 5, 100, -40}},
      {{0, 0, 100, -40}, 7, -5, -60, {-5, 0, 100, -60}},
      {{0, 0, 100, -40}, 9, 500, 500, {0, 0, 100, -40}},
  };
  for (const Case& c : cases) {
    CDrawRect obj(c.rect, kStyleGraphics);
    obj.MoveHandleTo(c.handle, c.x, c.y);
    EXPECT_EQ(obj.m_rect, c.expected) << "handle " << c.handle << " to " << c.x << "," << c.y;
  }
}

// The box around a handle is 10 x 10 and half open: for the handle at (0, 0), x runs from -5 to 4
// and y from -4 to 5. With the last argument true, HitTest returns the handle number, or 0 for a
// miss, so the centre of the body gives 0 here.
TEST_F(DrawObjTest, HandleHitBoxIsFiveLeftFourRightFourBelowFiveAbove) {
  CDrawRect obj({0, 0, 100, -60}, kStyleGraphics);  // handle 1 at (0, 0)
  struct Case {
    int x, y, expected;
  } cases[] = {{-5, 0, 1}, {4, 0, 1},  {5, 0, 0}, {-6, 0, 0},  {0, 5, 1},
               {0, -4, 1}, {0, -5, 0}, {0, 6, 0}, {50, -30, 0}};
  for (const Case& c : cases) EXPECT_EQ(obj.HitTest(c.x, c.y, true), c.expected) << c.x << "," << c.y;
  // With the last argument false the body is tested instead, and 1 means inside rather than handle
  // 1.
  EXPECT_EQ(obj.HitTest(50, -30, false), 1);
  EXPECT_EQ(obj.HitTest(50, -60, false), 0);  // bottom edge is outside
  EXPECT_EQ(obj.HitTest(50, 0, false), 1);    // top edge is inside
}

// Handles run clockwise from the top left corner, odd numbers on corners and even numbers on side
// centres. The odd side lengths 11 and 21 are chosen to show the rounding of the centres.
TEST_F(DrawObjTest, HandlePositionsAndCursors) {
  CDrawRect rect({10, -10, 21, -31}, kStyleGraphics);
  // cx = 10 + 11/2 = 15, cy = -10 + (-21)/2 = -20 (truncating toward zero).
  std::vector<DrawPoint> want = {{10, -10}, {15, -10}, {21, -10}, {21, -20},
                                 {21, -31}, {15, -31}, {10, -31}, {10, -20}};
  // Handle numbers start at 1 and the table at 0, hence n - 1.
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(rect.GetHandle(n), want[n - 1]) << n;
  // Opposite handles resize along the same axis, so handles n and n + 4 share a cursor.
  int cursors[] = {1, 2, 3, 4, 1, 2, 3, 4};
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(rect.GetHandleCursor(n), cursors[n - 1]);

  // A line has just its two end points as handles: handle 2 is the (right, bottom) corner of the
  // rectangle, not the top centre.
  CDrawRect line({0, 0, 40, -30}, kStyleGraphics);
  line.m_shape = kShapeLine;
  EXPECT_EQ(line.GetHandleCount(), 2);
  EXPECT_EQ(line.GetHandle(2), (DrawPoint{40, -30}));
  EXPECT_EQ(line.GetHandleCursor(1), 0);
}

// The offset is subtracted before scaling: x gives (20 - 10) * 2 = 20 and (60 - 10) * 2 = 100, y
// gives (-30 + 10) * 2 = -40 and (-50 + 10) * 2 = -80. Colours and type carry over, but the key is
// reset to 0, so a clone does not pass for the object the key belongs to.
TEST_F(DrawObjTest, CloneMapsRectangleAndDropsKey) {
  CDrawRect obj({20, -30, 60, -50}, kStyleGraphics);
  obj.m_key = 1234;
  obj.m_penColor = 0x123456;
  auto clone = obj.CloneScaled(2, 1, 10, -10);
  EXPECT_EQ(clone->m_rect, (DrawRect{20, -40, 100, -80}));
  EXPECT_EQ(clone->m_key, 0);
  EXPECT_EQ(clone->m_penColor, 0x123456u);
  EXPECT_EQ(clone->m_type, kDrawRect);
}

// The inversion has to hold in both directions: shine 1 loads as fill 0, and StoreStyle turns fill
// 0 back into shine 1. The single line width of the entry feeds both pen widths.
TEST_F(DrawObjTest, StyleShineIsTheOppositeOfFill) {
  DrawStyles()[0].shine = 1;
  DrawStyles()[0].line_width = 3;
  CDrawRect obj({0, 0, 50, -50}, kStyleGraphics);
  EXPECT_EQ(obj.m_fill, 0);
  EXPECT_EQ(obj.m_penWidthX, 3);
  EXPECT_EQ(obj.m_penWidthY, 3);
  DrawStyles()[1].shine = 0;
  obj.StoreStyle(1);
  EXPECT_EQ(DrawStyles()[1].shine, 1);
  EXPECT_EQ(DrawStyles()[1].line_width, 3);
}

// A label with a nonzero key reads the measurement entry whatever index the caller passes. The
// text entry is given different values, so a label that kept what its constructor loaded would
// fail.
TEST_F(DrawObjTest, MeasurementLabelTakesTheMeasureEntry) {
  DrawStyles()[kStyleMeasure].text_align = 1;
  DrawStyles()[kStyleMeasure].text_bound = kFrameNone;
  DrawStyles()[kStyleMeasure].text_color = 0x00FF00;
  DrawStyles()[kStyleText].text_align = 0;
  DrawStyles()[kStyleText].text_bound = kShapeRect;
  CDrawText label({0, 0, 50, -20}, kStyleText);
  label.m_key = 99;
  label.LoadStyle(kStyleGraphics);  // what ApplyDefaultStyle asks
  EXPECT_EQ(label.m_alignment, 1);
  EXPECT_EQ(label.m_shape, kFrameNone);
  EXPECT_EQ(label.m_textColor, 0x00FF00u);
}

// Boxed shapes need both sides above 16, so 10 x 40 and 40 x 16 fail and 17 x 17 passes. Lines and
// arrows need just one extent above 16: 30 x 0 passes, and 10 x 10 fails.
TEST_F(DrawObjTest, ValidSizeByShape) {
  struct Case {
    int shape;
    DrawRect rect;
    bool valid;
  } cases[] = {
      {kShapeRect, {0, 0, 10, -40}, false},    {kShapeRect, {0, 0, 17, -17}, true},
      {kShapeEllipse, {0, 0, 40, -16}, false}, {kShapeLine, {0, 0, 30, 0}, true},
      {kShapeLine, {0, 0, 10, -10}, false},    {kShapeArrow, {0, 0, 0, -17}, true},
  };
  for (const Case& c : cases) {
    CDrawRect obj(c.rect, kStyleGraphics);
    obj.m_shape = c.shape;
    EXPECT_EQ(obj.IsValidSize(), c.valid) << c.shape;
  }
  // A polygon is judged by its bounds in the same way as a line: 10 x 10 is too small, and the
  // third point raises the height to 17, which is enough.
  CDrawPoly poly({0, 0, 0, 0});
  poly.AddPoint({0, 0});
  poly.AddPoint({10, -10});
  EXPECT_FALSE(poly.IsValidSize());
  poly.AddPoint({5, -17});
  EXPECT_TRUE(poly.IsValidSize());
}

// The head sits at the (left, top) point and the tail at (right, bottom), so this arrow points
// right. The head is twice its width deep, 2 * 8 = 16, which puts its base at x = 84. With a pen
// of 1 the base centre comes out at y = -49, and the corners lie 8 to each side of it, at -57 and
// -41. The tail has no shape, yet the pen still pulls the shaft end in by 1, to x = 21.
TEST_F(DrawObjTest, ArrowGeometryOfAHorizontalArrow) {
  CDrawRect arrow({100, -50, 20, -50}, kStyleGraphics);
  arrow.m_shape = kShapeArrow;
  arrow.m_headStyle = 1;
  arrow.m_headWidth = 8;
  arrow.m_tailStyle = 0;
  arrow.m_penWidthX = arrow.m_penWidthY = 1;
  ArrowGeometry g = ComputeArrow(arrow);
  EXPECT_EQ(g.shaftStart, (DrawPoint{84, -49}));
  EXPECT_EQ(g.shaftEnd, (DrawPoint{21, -50}));
  ASSERT_EQ(g.head.polygon.size(), 3u);
  EXPECT_EQ(g.head.polygon[0], (DrawPoint{100, -50}));
  EXPECT_EQ(g.head.polygon[1], (DrawPoint{84, -57}));
  EXPECT_EQ(g.head.polygon[2], (DrawPoint{84, -41}));
  EXPECT_TRUE(g.tail.polygon.empty());
  EXPECT_FALSE(g.tail.ellipse);
}

// Covers head and tail shapes 3, 4 and 5, with a zero pen so that no pen offset enters the
// numbers. The points are compared in order, starting at the tip.
TEST_F(DrawObjTest, ArrowEndShapes) {
  // Vertical arrow from (0, 0) down to (0, -100); head at the top, pen 0.
  CDrawRect arrow({0, 0, 0, -100}, kStyleGraphics);
  arrow.m_shape = kShapeArrow;
  arrow.m_penWidthX = 0;
  arrow.m_headWidth = 10;
  arrow.m_tailWidth = 10;
  // len 100, h = t = (0, 100 * 20 / 100) = (0, 20); S = (0, -20), E = (0, -80).
  // n = (10 * 20 / 20, 0) = (10, 0).
  arrow.m_headStyle = 3;
  arrow.m_tailStyle = 4;
  ArrowGeometry g = ComputeArrow(arrow);
  EXPECT_EQ(g.shaftStart, (DrawPoint{0, -20}));
  EXPECT_EQ(g.shaftEnd, (DrawPoint{0, -80}));
  // Stealth: R = 2Q - P = (0, -40).
  std::vector<DrawPoint> stealth = {{0, 0}, {10, -40}, {0, -20}, {-10, -40}};
  EXPECT_EQ(g.head.polygon, stealth);
  // Diamond on the tail: P = (0, -100), Q = (0, -80), M = (0, -90), e = (trunc(0.5*10*20/20), 0) = (5, 0).
  std::vector<DrawPoint> diamond = {{0, -100}, {5, -90}, {0, -80}, {-5, -90}};
  EXPECT_EQ(g.tail.polygon, diamond);

  // Oval whose base coincides with its tip: radius 1.
  CDrawRect dot({0, 0, 0, -100}, kStyleGraphics);
  dot.m_shape = kShapeArrow;
  dot.m_penWidthX = 0;
  dot.m_headStyle = 0;
  dot.m_tailStyle = 5;
  dot.m_tailWidth = 10;
  // Collapsing both ends onto one point makes the arrow's length zero, so tip and base cannot be
  // told apart. The result must still be a small visible box rather than an empty one.
  dot.m_rect = {0, 0, 0, 0};
  ArrowGeometry o = ComputeArrow(dot);
  EXPECT_TRUE(o.tail.ellipse);
  EXPECT_EQ(o.tail.box, (DrawRect{-1, -1, 1, 1}));
}

// The corner offset is divided by the head's depth, which is twice its width, so a width of 0
// would give a zero divisor. Just the corner count is checked; the coordinates for such widths are
// not fixed by this test.
TEST_F(DrawObjTest, ArrowWidthBelowOneDoesNotDivide) {
  CDrawRect arrow({0, 0, 80, 0}, kStyleGraphics);
  arrow.m_shape = kShapeArrow;
  arrow.m_headStyle = 1;
  arrow.m_headWidth = 0;
  arrow.m_tailStyle = 2;
  arrow.m_tailWidth = -5;
  ArrowGeometry g = ComputeArrow(arrow);
  EXPECT_EQ(g.head.polygon.size(), 3u);
  EXPECT_EQ(g.tail.polygon.size(), 3u);
}

// Widths and coordinates as far as documents may hold them (2^24): W * v
// passes int, the end points must still come out exact.
TEST_F(DrawObjTest, FarArrowWithAWideHeadDoesNotOverflow) {
  // The product of width and depth reaches 2^24 * 2^25 = 2^49 here, so the intermediate step needs
  // a wider type than int even though the results fit.
  constexpr int k = 1 << 24;
  // Head to the right: len 2^25, h = (2^25, 0), S = (2^24 - 2^25, 0), n = (0, 2^24).
  CDrawRect right({k, 0, -k, 0}, kStyleGraphics);
  right.m_shape = kShapeArrow;
  right.m_penWidthX = 0;
  right.m_headStyle = 1;
  right.m_headWidth = k;
  right.m_tailStyle = 0;
  ArrowGeometry g = ComputeArrow(right);
  EXPECT_TRUE(g.drawable);
  EXPECT_EQ(g.shaftStart, (DrawPoint{-k, 0}));
  EXPECT_EQ(g.head.polygon, (std::vector<DrawPoint>{{k, 0}, {-k, -k}, {-k, k}}));

  // Stealth tail at the bottom: t = (0, 2^25), E = (0, 2^24), n = (2^24, 0), R = 2E - B = (0, 3 * 2^24).
  CDrawRect down({0, k, 0, -k}, kStyleGraphics);
  down.m_shape = kShapeArrow;
  down.m_penWidthX = 0;
  down.m_headStyle = 0;
  down.m_tailStyle = 3;
  down.m_tailWidth = k;
  g = ComputeArrow(down);
  EXPECT_EQ(g.shaftEnd, (DrawPoint{0, k}));
  // The farthest coordinate, 3 * 2^24 = 50331648, is still well inside int, so the shape has to be
  // kept and be exact.
  EXPECT_EQ(g.tail.polygon, (std::vector<DrawPoint>{{0, -k}, {k, 3 * k}, {0, k}, {-k, 3 * k}}));
}

// Objects made in code (scaled clones) may go beyond what documents hold:
// a shape whose points leave int is not drawn rather than wrapped.
TEST_F(DrawObjTest, ArrowPointsOutsideIntAreNotDrawn) {
  // Two separate outcomes are checked: a head whose points leave int is dropped on its own while
  // the shaft stays drawable, whereas a shaft end that leaves int makes the whole arrow
  // undrawable.
  constexpr int k = 1 << 30;
  // Stealth head: S = (-2^30, 0), R = 2S - A = (-3 * 2^30, 0) is beyond int.
  CDrawRect stealth({k, 0, -k, 0}, kStyleGraphics);
  stealth.m_shape = kShapeArrow;
  stealth.m_penWidthX = 0;
  stealth.m_headStyle = 3;
  stealth.m_headWidth = k;
  ArrowGeometry g = ComputeArrow(stealth);
  EXPECT_TRUE(g.drawable);
  EXPECT_EQ(g.shaftStart, (DrawPoint{-k, 0}));
  // A dropped head is reported as style 0 with no points, the same as an arrow that has no head,
  // so a caller needs no extra flag for it.
  EXPECT_EQ(g.head.style, 0);
  EXPECT_TRUE(g.head.polygon.empty());

  // A pen of 2^30 pulls the shaft start of a head at x = -2^31 + 10 below int.
  CDrawRect edge({std::numeric_limits<int>::min() + 10, 0, std::numeric_limits<int>::min(), 0}, kStyleGraphics);
  edge.m_shape = kShapeArrow;
  edge.m_penWidthX = k;
  EXPECT_FALSE(ComputeArrow(edge).drawable);
}

// A horizontal arrow has a rectangle of zero height, so a plain box test would find nothing. The
// hit area reaches 5 plus the head width of 8 from the shaft, down to y = -63: the probe at -60 is
// a hit and the one at -70 is not.
TEST_F(DrawObjTest, HorizontalArrowIsHitOnItsShaft) {
  CDrawRect arrow({20, -50, 200, -50}, kStyleGraphics);
  arrow.m_shape = kShapeArrow;
  arrow.m_penWidthX = 1;
  arrow.m_headWidth = 8;
  EXPECT_TRUE(arrow.Intersects({100, -50, 101, -49}));
  EXPECT_TRUE(arrow.Intersects({100, -60, 101, -59}));  // within 5 + 8
  EXPECT_FALSE(arrow.Intersects({100, -70, 101, -69}));
  // For a slanted line the distance to the line counts, not the bounding box. The point (90, -10)
  // is about 57 away from the diagonal although the box contains it.
  CDrawRect diag({0, 0, 100, -100}, kStyleGraphics);
  diag.m_shape = kShapeLine;
  diag.m_penWidthX = 0;
  EXPECT_TRUE(diag.Intersects({50, -50, 51, -49}));
  EXPECT_FALSE(diag.Intersects({90, -10, 91, -9}));  // inside the box, far from the line
}

// The ellipse has half axes 50 and 30 around (50, -30). At (1, -1) the sum (49/50)^2 + (29/30)^2
// is about 1.89, which is above 1 and therefore outside.
TEST_F(DrawObjTest, EllipseAndRoundRectangleRegions) {
  CDrawRect ellipse({0, 0, 100, -60}, kStyleGraphics);
  ellipse.m_shape = kShapeEllipse;
  EXPECT_TRUE(ellipse.Intersects({50, -30, 51, -29}));
  EXPECT_FALSE(ellipse.Intersects({1, -1, 2, 0}));  // corner of the box
  CDrawRect round({0, 0, 100, -60}, kStyleGraphics);
  round.m_shape = kShapeRoundRect;
  // Resets the rounding to a quarter of each side: 100 / 4 = 25 and 60 / 4 = 15.
  round.ResetRoundness();
  EXPECT_EQ(round.m_roundness, (DrawPoint{25, 15}));
  // The rounding cuts the corner off, while the same height in the middle of the top edge still
  // counts as inside.
  EXPECT_FALSE(round.Intersects({0, -1, 1, 0}));
  EXPECT_TRUE(round.Intersects({50, -1, 51, 0}));
}

// A rounded rectangle has a ninth handle that sets the roundness and leaves the rectangle alone.
// The limit applies to the magnitude, so the sign survives: -500 becomes -25 and -15.
TEST_F(DrawObjTest, RoundnessIsLimitedToAQuarterOfTheSides) {
  CDrawRect round({0, 0, 100, -60}, kStyleGraphics);
  round.m_shape = kShapeRoundRect;
  EXPECT_EQ(round.GetHandleCount(), 9);
  EXPECT_EQ(round.GetHandleCursor(9), 5);
  round.MoveHandleTo(9, 500, 500);
  EXPECT_EQ(round.m_roundness, (DrawPoint{25, 15}));
  round.MoveHandleTo(9, -500, -500);
  EXPECT_EQ(round.m_roundness, (DrawPoint{-25, -15}));
  EXPECT_EQ(round.m_rect, (DrawRect{0, 0, 100, -60}));
  // The limit also has to be applied again after a resize. The width of 40 allows 40 / 4 = 10, so
  // -25 becomes -10; the height is unchanged and -15 stays.
  round.MoveHandleTo(4, 40, -30);  // shrink to 40 x 60: roundness x limited to 10
  EXPECT_EQ(round.m_roundness, (DrawPoint{-10, -15}));
}

// The points come in pairs, one bar across each end of the line. A bar reaches 5 to each side with
// a pen of 0 and 5 * 3 = 15 with a pen of 3, so a hairline still gets visible bars. A round pen
// gets none.
TEST_F(DrawObjTest, LineEndBarsScaleWithThePen) {
  CDrawRect line({0, 0, 30, 0}, kStyleGraphics);
  line.m_shape = kShapeLine;
  line.m_roundPen = 0;
  line.m_penWidthX = 0;
  std::vector<DrawPoint> thin = {{0, 5}, {0, -5}, {30, 5}, {30, -5}};
  EXPECT_EQ(LineEndBars(line), thin);
  line.m_penWidthX = 3;
  std::vector<DrawPoint> thick = {{0, 15}, {0, -15}, {30, 15}, {30, -15}};
  EXPECT_EQ(LineEndBars(line), thick);
  line.m_roundPen = 1;
  EXPECT_TRUE(LineEndBars(line).empty());
}

// The rectangle passed to the constructor is replaced by the bounds of the points, stored as
// lowest x, lowest y, highest x, highest y.
TEST_F(DrawObjTest, PolygonPointsMoveCloneAndRefuseDuplicates) {
  CDrawPoly poly({0, 0, 0, 0});
  for (DrawPoint p : {DrawPoint{20, -30}, DrawPoint{80, -30}, DrawPoint{50, -90}}) poly.AddPoint(p);
  EXPECT_EQ(poly.m_rect, (DrawRect{20, -90, 80, -30}));
  EXPECT_EQ(poly.Capacity(), 10);
  // A point may not land on another one; the move is refused and the point stays where it was.
  poly.MoveHandleTo(1, 80, -30);  // onto point 2
  EXPECT_EQ(poly.Points()[0], (DrawPoint{20, -30}));
  // Polygon handles are the points themselves, numbered from 1, so with three points both 0 and 4
  // are out of range and must be ignored.
  poly.MoveHandleTo(0, 1, 1);  // no such handle
  poly.MoveHandleTo(4, 1, 1);
  EXPECT_EQ(poly.Points().size(), 3u);
  auto clone = poly.CloneScaled(2, 1, 10, -10);
  auto* c = dynamic_cast<CDrawPoly*>(clone.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Points()[0], (DrawPoint{20, -40}));
  // SetRect moves the points by the corner's offset.
  poly.SetRect({30, -80, 90, -20});
  EXPECT_EQ(poly.Points()[0], (DrawPoint{30, -20}));
  // At y = -50 the moved triangle spans x from 45 to 75, so x = 50 is inside. Near y = -75 its
  // left edge is at about 57, so x = 35 is outside although it lies within the bounds.
  EXPECT_TRUE(poly.Intersects({50, -50, 51, -49}));
  EXPECT_FALSE(poly.Intersects({35, -75, 36, -74}));
}

// The heights add up to 52 and the box centre is at -150, so the block starts at -150 + 26 = -124.
// Each band then begins where the one above it ends.
TEST_F(DrawObjTest, TextLinesStackDownFromTheCentre) {
  std::vector<LineBand> bands = LayoutTextLines({0, -100, 200, -200}, {16, 16, 20});
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0].top, -124);
  EXPECT_EQ(bands[0].bottom, -140);
  EXPECT_EQ(bands[1].bottom, -156);
  EXPECT_EQ(bands[2].top, -156);
  EXPECT_EQ(bands[2].bottom, -176);
}

TEST_F(DrawObjTest, TextBoxGrowsToItsTextAndNeverShrinks) {
  CDrawText text({0, 0, 10, -10}, kStyleText);
  text.m_penWidthX = 2;
  text.AddLine("forty");
  // A fixed extent replaces real font measuring, so the result does not depend on the fonts
  // installed.
  TextMeasure measure = [](const DrawFont&, const std::string&) { return TextExtent{40, 16}; };
  text.RecalcSize(measure);
  DrawRect n = text.m_rect.Normalized();
  // With a pen of 2 the box ends up 12 larger than the text in each direction: 40 + 12 = 52 and 16
  // + 12 = 28.
  EXPECT_EQ(n.Width(), 52);
  EXPECT_EQ(n.Height(), 28);
  text.m_rect = {0, 0, 300, -200};
  text.RecalcSize(measure);
  EXPECT_EQ(text.m_rect.Normalized(), (DrawRect{0, -200, 300, 0}));
}

TEST_F(DrawObjTest, TextKeepsAtMost32Lines) {
  CDrawText text({0, 0, 10, -10}, kStyleText);
  for (int i = 0; i < 40; ++i) text.AddLine("line " + std::to_string(i));
  ASSERT_EQ(text.Lines().size(), 32u);
  EXPECT_EQ(text.Lines().back(), "line 31");
}

// The bar is length / scale pixels long and centred on the box, with a tick rising 5 at each end:
// 100 / 0.5 = 200 gives x from 0 to 200, and 100 / 10 = 10 gives 95 to 105. A scale of 0 must not
// reach the division.
TEST_F(DrawObjTest, MicrometerBarLength) {
  struct Case {
    double length, scale;
    int pen;
    std::vector<DrawPoint> bar;
  } cases[] = {
      // Box centre (100, -50).
      {100, 0.5, 1, {{0, -45}, {0, -50}, {200, -50}, {200, -45}}},
      {100, 40, 1, {}},  // 2 pixels, shorter than the 5-pixel ticks
      {100, 10, 0, {{95, -45}, {95, -50}, {105, -50}, {105, -45}}},
      {100, 0, 1, {}},  // no calibration: no bar
  };
  for (const Case& c : cases) {
    CDrawMicrometer bar({0, 0, 200, -100});
    bar.m_length = c.length;
    bar.m_scale = c.scale;
    bar.m_penWidthX = c.pen;
    EXPECT_EQ(MicrometerBar(bar), c.bar) << c.length << "/" << c.scale;
  }
}

// Enlarging the drawing means each pixel covers less real length, so the scale is divided by the
// factor while m_length stays. The bar then grows from 100 / 0.5 = 200 to 100 / 0.25 = 400 pixels,
// in step with its box.
TEST_F(DrawObjTest, MicrometerCloneHalvesScale) {
  CDrawMicrometer bar({0, 0, 200, -100});
  bar.m_scale = 0.5;
  bar.m_length = 100;
  auto clone = bar.CloneScaled(2, 1, 0, 0);
  auto* c = dynamic_cast<CDrawMicrometer*>(clone.get());
  ASSERT_NE(c, nullptr);
  EXPECT_DOUBLE_EQ(c->m_scale, 0.25);
  EXPECT_EQ(c->BarPixels(), 400);
  EXPECT_EQ(c->m_rect, (DrawRect{0, 0, 400, -200}));
}

TEST_F(DrawObjTest, MicrometerRecalcSizeCentresTheBox) {
  CDrawMicrometer bar({100, -100, 110, -110});
  bar.m_length = 100;
  bar.m_scale = 1;
  TextMeasure measure = [](const DrawFont&, const std::string&) { return TextExtent{30, 14}; };
  // Halving the height of 65 truncates to 32, so the top is -105 + 32 = -73 and the bottom is -73
  // - 65 = -138.
  bar.RecalcSize(measure);
  // a = max(30, 16, 100) + 10 = 110 centred on 105; v = 16 * 5 / 2 = 40, hh = 65 centred on -105.
  EXPECT_EQ(bar.m_rect, (DrawRect{50, -73, 160, -138}));
}

// An unknown format number, a disabled tag and an empty value each fall back to a placeholder in
// angle brackets. In the 12-hour form the hour after midnight reads 12 with AM, not 00.
TEST_F(DrawObjTest, TagTexts) {
  TagSettings s;
  std::int64_t noon = LocalTime(2024, 3, 7, 12, 30, 5);
  std::int64_t midnight = LocalTime(2024, 3, 7, 0, 30, 5);
  struct Case {
    int type, dateFormat, timeFormat;
    std::int64_t time;
    const char* text;
  } cases[] = {
      {kDrawDate, 0, 0, noon, "2024-03-07"},     {kDrawDate, 1, 0, noon, "03/07/2024"},
      {kDrawDate, 2, 0, noon, "<DATE>"},         {kDrawTime, 0, 0, noon, "12:30:05PM"},
      {kDrawTime, 0, 0, midnight, "12:30:05AM"}, {kDrawTime, 0, 1, midnight, "00:30:05"},
      {kDrawTime, 0, 1, noon, "12:30:05"},
  };
  for (const Case& c : cases) {
    s.date_format = c.dateFormat;
    s.time_format = c.timeFormat;
    EXPECT_EQ(TagText(c.type, c.time, s), c.text);
  }
  s.project_enable = 1;
  EXPECT_EQ(TagText(kDrawProject, 0, s), "<PROJECT>");
  s.project = "Liver";
  EXPECT_EQ(TagText(kDrawProject, 0, s), "Liver");
  s.project_enable = 0;
  EXPECT_EQ(TagText(kDrawProject, 0, s), "<PROJECT>");

  s.capture_folder = "/data/run/";
  s.capture_title = "slide";
  s.capture_extension = "tif";
  // The file name shows the counter's last six digits, padded with zeros: 1000042 becomes 000042.
  s.capture_counter = 1000042;
  s.capture_auto_number = true;
  s.full_path = 1;
  EXPECT_EQ(TagText(kDrawFileName, 0, s), "/data/run/slide-000042.tif");
  s.full_path = 0;
  s.capture_auto_number = false;
  EXPECT_EQ(TagText(kDrawFileName, 0, s), "slide.tif");
  // With this flag set the name is not known in advance, so the placeholder appears even though a
  // title is present.
  s.capture_verify_name = true;
  EXPECT_EQ(TagText(kDrawFileName, 0, s), "<FILENAME>");
}

TEST_F(DrawObjTest, TagVisibility) {
  // This is a reference to the global settings, so each change below takes effect on the existing
  // objects at their next IsVisible call.
  TagSettings& s = DrawTagSettings();
  s = TagSettings{};
  CDrawTag project(kDrawProject, {0, 0, 100, -20});
  CDrawOverlay logo({0, 0, 100, -100});
  EXPECT_TRUE(project.IsVisible());
  EXPECT_EQ(project.Lines().at(0), "<PROJECT>");
  // Hiding inactive tags affects those with nothing real to show: a project tag still on its
  // placeholder and a logo without pixels.
  s.hide_inactive = 1;
  EXPECT_FALSE(project.IsVisible());
  EXPECT_FALSE(logo.IsVisible());  // no pixels
  s.hide_inactive = 0;
  EXPECT_TRUE(logo.IsVisible());
  // Each kind has its own switch that leaves the other kind alone, while tags_enabled overrides
  // them and hides the logo even when its own switch is on.
  s.overlay_enable = 0;
  EXPECT_FALSE(logo.IsVisible());
  EXPECT_TRUE(project.IsVisible());
  s.overlay_enable = 1;
  s.project_enable = 0;
  EXPECT_TRUE(logo.IsVisible());
  EXPECT_FALSE(project.IsVisible());
  s.tags_enabled = 0;
  EXPECT_FALSE(logo.IsVisible());
}

// The object is built while no logo is set, so it starts without pixels and gets them when
// RefreshTag copies the current settings. The image is 2 x 1 at 4 bytes per pixel, hence 8 bytes.
TEST_F(DrawObjTest, OverlayTakesANewLogoOnRefresh) {
  TagSettings& s = DrawTagSettings();
  s = TagSettings{};
  CDrawOverlay logo({0, 0, 100, -100});
  EXPECT_FALSE(logo.HasPixels());
  s.logo_path = "/x/logo.bmp";
  s.logo_width = 2;
  s.logo_height = 1;
  s.logo_pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  logo.RefreshTag();
  EXPECT_EQ(logo.m_pixels, s.logo_pixels);
  EXPECT_EQ(logo.m_width, 2);
  auto clone = logo.CloneScaled(2, 1, 0, 0);
  // Scaling a clone changes its rectangle, not the image: the pixel bytes are carried over as they
  // are.
  EXPECT_EQ(dynamic_cast<CDrawOverlay*>(clone.get())->m_pixels, s.logo_pixels);
}

// Runs alternate between drawn and blank lengths. With flat ends a dash is 3w, a dot w and a gap
// w. With round ends they are 2w, 1 and 2w, because the caps add about w to each drawn run and
// take it from the gaps. Styles 6, 7, 9 and 12 double the gaps: for w = 4, style 6 gives 12 and 8
// where style 1 gives 12 and 4.
TEST_F(DrawObjTest, DashPatterns) {
  struct Case {
    bool round;
    int w, style;
    std::vector<int> runs;
  } cases[] = {
      {false, 4, 0, {}},
      {false, 4, 1, {12, 4}},
      {false, 4, 6, {12, 8}},
      {true, 4, 2, {1, 8}},
      {true, 4, 7, {1, 16}},
      {false, 2, 3, {6, 2, 2, 2}},
      {false, 2, 9, {6, 4, 2, 4, 2, 4}},
      {true, 3, 5, {6, 6, 1, 6, 1, 6, 1, 6}},
      {true, 3, 12, {6, 12, 1, 12, 1, 12, 1, 12}},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeDashPattern(c.round, c.w, c.style), c.runs) << c.round << c.w << c.style;
}

// ---- Archive form ----

std::vector<std::uint8_t> Store(CDrawObj& obj) {
  CArchive ar = CArchive::ToBytes();
  obj.Persist(ar);
  return ar.Bytes();
}

// Reads a 32-bit value in the machine's byte order. The copy avoids a misaligned access, as some
// fields start at odd positions such as 70 in the overlay record. There is no bounds check, so the
// caller must keep offset + 4 within the buffer.
std::int32_t At(const std::vector<std::uint8_t>& b, size_t offset) {
  std::int32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

// Nearly every field gets its own value, so two fields stored in swapped order show up. The record
// is 23 values of 4 bytes, 92 in all: the first 64 bytes are the part that polygons and overlays
// also begin with, and the shape, end styles, end widths and roundness follow. The tail is stored
// before the head.
TEST_F(DrawObjTest, RectangleRecordOffsets) {
  CDrawRect obj({11, -12, 13, -14}, kStyleGraphics);
  obj.m_key = 77;
  obj.m_fill = 1;
  obj.m_roundPen = 0;
  obj.m_lineStyle = 6;
  obj.m_penStyle = 0;
  obj.m_penColor = 0x00112233;
  obj.m_penWidthX = 4;
  obj.m_penWidthY = 5;
  obj.m_brushColor = 0x00445566;
  obj.m_brushHatch = 2;
  obj.m_brushStyle = 1;
  obj.m_shape = kShapeArrow;
  obj.m_tailStyle = 3;
  obj.m_headStyle = 4;
  obj.m_tailWidth = 9;
  obj.m_headWidth = 10;
  obj.m_roundness = {-7, 8};
  std::vector<std::uint8_t> b = Store(obj);
  ASSERT_EQ(b.size(), 92u);
  std::int32_t want[] = {1, 77,         1, 0, 6,           11, -12, 13, -14, 0,  0x00112233, 4,
                         5, 0x00445566, 2, 1, kShapeArrow, 3,  4,   9,  10,  -7, 8};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(At(b, 4 * i), want[i]) << "offset " << 4 * i;
}

TEST_F(DrawObjTest, TextRecordOffsets) {
  CDrawText text({0, 0, 100, -50}, kStyleText);
  text.m_alignment = 2;
  text.m_textColor = 0x00ABCDEF;
  text.m_font.height = -120;
  text.m_font.weight = 700;
  text.m_font.italic = 1;
  text.m_font.SetFaceName("Sans");
  text.AddLine("ab");
  text.AddLine("");
  std::vector<std::uint8_t> b = Store(text);
  EXPECT_EQ(At(b, 0), kDrawText);
  EXPECT_EQ(At(b, 92), 2);            // line count
  EXPECT_EQ(At(b, 96), 2);            // alignment
  EXPECT_EQ(At(b, 100), 0x00ABCDEF);  // text colour
  EXPECT_EQ(At(b, 104), -120);        // font height
  EXPECT_EQ(At(b, 120), 700);         // weight
  EXPECT_EQ(b[124], 1);               // italic
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[132]), 4), "Sans");
  EXPECT_EQ(b[136], 0);
  ASSERT_EQ(b.size(), 164u + 3 + 1);
  EXPECT_EQ(b[164], 2);
  EXPECT_EQ(b[165], 'a');
  EXPECT_EQ(b[167], 0);  // empty line
}

TEST_F(DrawObjTest, TagAndMicrometerTails) {
  CDrawMicrometer bar({0, 0, 100, -50});
  // Text lines are stored ahead of the bar's own fields and vary in length; without them the tail
  // begins at the fixed offset 164.
  bar.ClearLines();
  bar.m_length = 50;
  bar.m_scale = 0.25;
  bar.m_showText = 0;
  std::vector<std::uint8_t> b = Store(bar);
  ASSERT_EQ(b.size(), 164u + 8 + 8 + 4);
  double length, scale;
  std::memcpy(&length, &b[164], 8);
  std::memcpy(&scale, &b[172], 8);
  EXPECT_EQ(length, 50);
  EXPECT_EQ(scale, 0.25);
  EXPECT_EQ(At(b, 180), 0);

  // A fixed clock makes the stored time predictable; TearDown puts the previous settings back.
  DrawTagSettings().clock = [] { return std::int64_t{1700000000}; };
  CDrawTag date(kDrawDate, {0, 0, 100, -20});
  std::vector<std::uint8_t> d = Store(date);
  EXPECT_EQ(At(d, 0), kDrawDate);
  // The time is the last 4 bytes of the record. It is located from the end because the tag's text
  // before it has a varying length.
  EXPECT_EQ(At(d, d.size() - 4), 1700000000);
}

// After the common 64 bytes a polygon stores its point count, its capacity and then 8 bytes per
// point, so the second point's y is at 72 + 12 = 84.
TEST_F(DrawObjTest, PolygonAndOverlayRecords) {
  CDrawPoly poly({0, 0, 0, 0});
  poly.AddPoint({1, -2});
  poly.AddPoint({30, -40});
  std::vector<std::uint8_t> p = Store(poly);
  ASSERT_EQ(p.size(), 64u + 8 + 16);
  EXPECT_EQ(At(p, 64), 2);
  EXPECT_EQ(At(p, 68), 10);
  EXPECT_EQ(At(p, 72), 1);
  EXPECT_EQ(At(p, 84), -40);

  CDrawOverlay logo({0, 0, 100, -100});
  logo.m_path = "a.bmp";
  logo.m_width = 1;
  logo.m_height = 2;
  logo.m_pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<std::uint8_t> o = Store(logo);
  // The path takes a length byte and 5 characters, 6 bytes in all, which puts the width at 70, the
  // height at 74 and the 1 * 2 * 4 = 8 pixel bytes at 78 to 85.
  ASSERT_EQ(o.size(), 64u + 6 + 8 + 8);
  EXPECT_EQ(o[64], 5);
  EXPECT_EQ(At(o, 70), 1);
  EXPECT_EQ(At(o, 74), 2);
  EXPECT_EQ(o[78], 1);
  EXPECT_EQ(o[85], 8);
}

TEST(DrawTags, EachTypeCodeLoadsAndClonesAsItsOwnClass) {
  const DrawRect r{0, 0, 40, -20};
  // Checks the real class of the object, since a matching m_type alone would not reveal a tag
  // built as a common base class. A null pointer also gives false, so the loaded and cloned
  // objects need no separate null check.
  const auto isClass = [](const CDrawObj* o, std::int32_t type) {
    switch (type) {
      case kDrawDate: return dynamic_cast<const CDrawDate*>(o) != nullptr;
      case kDrawTime: return dynamic_cast<const CDrawTime*>(o) != nullptr;
      case kDrawProject: return dynamic_cast<const CDrawProject*>(o) != nullptr;
      case kDrawUser: return dynamic_cast<const CDrawUser*>(o) != nullptr;
      case kDrawTitle: return dynamic_cast<const CDrawTitle*>(o) != nullptr;
      case kDrawFileName: return dynamic_cast<const CDrawFileName*>(o) != nullptr;
      default: return false;
    }
  };
  for (std::int32_t type : {kDrawDate, kDrawTime, kDrawProject, kDrawUser, kDrawTitle, kDrawFileName}) {
    SCOPED_TRACE(type);
    const auto loaded = CDrawObj::CreateForLoad(type);
    EXPECT_TRUE(isClass(loaded.get(), type));
    const auto made = MakeDrawTag(type, r);
    // This check must stop the test on failure, because the lines below dereference the pointer.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_type, type);
    const auto clone = made->CloneScaled(2, 1, 0, 0);
    EXPECT_TRUE(isClass(clone.get(), type));
  }
  // An overlay is not one of the text tags, so the factory refuses its type code with a null
  // pointer, which callers have to expect.
  EXPECT_EQ(MakeDrawTag(kDrawOverlay, r), nullptr);
}

}  // namespace
}  // namespace kp
