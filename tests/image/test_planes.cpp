/*
 * Checks the byte and float planes, the line filters, the Fourier transform and the point stack
 * that image processing is built on. Small cases have results worked out by hand; blurs and mirror
 * padding are compared with slow, direct versions written here, on random planes with fixed seeds.
 * The helpers at the top build planes and turn them into vectors, so one comparison covers a whole
 * plane. A rule that recurs is that a plane of the wrong size makes an operation do nothing, so
 * many tests end with a mismatched call and look for unchanged contents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "image/planes.h"

namespace kp {
namespace {

// Needs at least w * h values; each is cut to a byte.
CBytePlane BytePlaneFrom(int w, int h, const std::vector<int>& values) {
  CBytePlane p(w, h);
  for (int i = 0; i < w * h; ++i) p.GetBytes()[i] = static_cast<std::uint8_t>(values[i]);
  return p;
}

// As ints, so that a failed comparison prints numbers.
std::vector<int> Bytes(const CBytePlane& p) {
  return std::vector<int>(p.GetBytes(), p.GetBytes() + p.GetWidth() * p.GetHeight());
}

std::vector<float> Floats(const CFloatPlane& p) {
  return std::vector<float>(p.GetData(), p.GetData() + p.GetWidth() * p.GetHeight());
}

// The fixed seed makes a failure repeatable. Values lie in 0..1, the range the byte conversions
// use.
CFloatPlane RandomPlane(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(0.0f, 1.0f);
  CFloatPlane p(w, h);
  for (int i = 0; i < w * h; ++i) p.GetData()[i] = dist(rng);
  return p;
}

// Plane with one non-zero pixel at the centre of a size x size field.
CBytePlane Dot(int size) {
  CBytePlane p(size, size);
  // Relies on a new plane being zero. For size 7 the index is 3 * 7 + 3 = 24.
  p.GetBytes()[(size / 2) * size + size / 2] = 255;
  return p;
}

// ---------------------------------------------------------------- byte <-> float

TEST(BytePlane, ToFloatDividesBy255AndRoundTripsEveryValue) {
  CBytePlane p(256, 1);
  for (int i = 0; i < 256; ++i) p.GetBytes()[i] = static_cast<std::uint8_t>(i);
  const CFloatPlane f = p.ToFloat();
  EXPECT_FLOAT_EQ(f.GetData()[0], 0.0f);
  EXPECT_FLOAT_EQ(f.GetData()[51], 0.2f);
  EXPECT_FLOAT_EQ(f.GetData()[255], 1.0f);
  // FromFloat truncates, so a product that came out just under a whole number would lose one. All
  // 256 values are tried to show that none does.
  CBytePlane back(256, 1);
  back.FromFloat(f);
  EXPECT_EQ(Bytes(back), Bytes(p));
}

// The results follow clamping to 0..1 and then cutting off: 0.999 * 255 = 254.7 gives 254. NaN has
// to be handled on its own, as turning it into an integer is undefined in C++.
TEST(BytePlane, FromFloatClampsAndTruncates) {
  const std::vector<std::pair<float, int>> cases = {{-0.5f, 0},
                                                    {0.0f, 0},
                                                    {0.5f, 127},
                                                    {0.999f, 254},
                                                    {1.0f, 255},
                                                    {7.0f, 255},
                                                    {std::numeric_limits<float>::quiet_NaN(), 0}};
  CFloatPlane f(static_cast<int>(cases.size()), 1);
  for (std::size_t i = 0; i < cases.size(); ++i) f.GetData()[i] = cases[i].first;
  CBytePlane b(static_cast<int>(cases.size()), 1);
  b.FromFloat(f);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(b.GetBytes()[i], cases[i].second) << cases[i].first;
}

// Both bytes would become 0 if the overlapping part were converted.
TEST(BytePlane, FromFloatOfAnotherSizeChangesNothing) {
  CBytePlane b = BytePlaneFrom(2, 1, {7, 9});
  b.FromFloat(CFloatPlane(3, 1));
  EXPECT_EQ(Bytes(b), (std::vector<int>{7, 9}));
}

TEST(BytePlane, ApplyTableAndAddOffsetClamp) {
  CBytePlane b = BytePlaneFrom(4, 1, {0, 5, 250, 255});
  std::uint8_t table[256];
  // A reversing table, so that each entry differs from its index.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i);
  b.ApplyTable(table);
  EXPECT_EQ(Bytes(b), (std::vector<int>{255, 250, 5, 0}));

  // The extreme offsets check the sum itself: INT_MAX + 5 does not fit an int, so the offset can't
  // simply be added as one and clamped afterwards.
  const std::vector<std::pair<int, std::vector<int>>> offsets = {
      {10, {10, 15, 255, 255}},
      {-10, {0, 0, 240, 245}},
      {std::numeric_limits<int>::max(), {255, 255, 255, 255}},
      {std::numeric_limits<int>::min(), {0, 0, 0, 0}}};
  for (const auto& [offset, expected] : offsets) {
    CBytePlane p = BytePlaneFrom(4, 1, {0, 5, 250, 255});
    p.AddOffset(offset);
    EXPECT_EQ(Bytes(p), expected) << offset;
  }
}

// One 255 among values of 100 never reaches the middle of a sorted window, so the spike vanishes
// and its neighbours stay as they are.
TEST(BytePlane, MedianRemovesAnIsolatedSpike) {
  CBytePlane src(5, 5);
  for (int i = 0; i < 25; ++i) src.GetBytes()[i] = 100;
  src.GetBytes()[12] = 255;
  CBytePlane target(5, 5);
  src.MedianTo(target, 1);
  for (int v : Bytes(target)) EXPECT_EQ(v, 100);
  EXPECT_EQ(src.GetBytes()[12], 255);  // the source stays

  // The target may be the source itself.
  src.MedianTo(src, 1);  // in place
  EXPECT_EQ(src.GetBytes()[12], 100);
}

// The target's size is fixed by its owner; a filter result of another size is dropped and the
// target is not resized.
TEST(BytePlane, MedianIntoAnotherSizeLeavesTargetUnchanged) {
  CBytePlane src(5, 5);
  CBytePlane target = BytePlaneFrom(2, 2, {1, 2, 3, 4});
  src.MedianTo(target, 1);
  EXPECT_EQ(Bytes(target), (std::vector<int>{1, 2, 3, 4}));
}

// On 3 x 2 the three flips give three different orders, and flipping both ways is the same as
// reading the bytes backwards.
TEST(BytePlane, Flips) {
  const std::vector<int> src = {1, 2, 3, 4, 5, 6};  // 3 x 2
  CBytePlane lr = BytePlaneFrom(3, 2, src);
  lr.FlipLeftRight();
  EXPECT_EQ(Bytes(lr), (std::vector<int>{3, 2, 1, 6, 5, 4}));
  CBytePlane tb = BytePlaneFrom(3, 2, src);
  tb.FlipTopBottom();
  EXPECT_EQ(Bytes(tb), (std::vector<int>{4, 5, 6, 1, 2, 3}));
  CBytePlane both = BytePlaneFrom(3, 2, src);
  both.FlipBoth();
  EXPECT_EQ(Bytes(both), (std::vector<int>{6, 5, 4, 3, 2, 1}));
}

// ---------------------------------------------------------------- morphology

std::vector<int> Binary(const CBytePlane& p) {
  // Maps any non-zero byte to 1: the dot is drawn with 255 while the expected patterns use 1.
  std::vector<int> out;
  for (int v : Bytes(p)) out.push_back(v ? 1 : 0);
  return out;
}

// The dot has room for a 5 x 5 element on all sides, so the result shows the element itself, not
// cut off by the border.
TEST(Morphology, DilatingADotDrawsTheElement) {
  // 7 x 7 field, dot in the middle: one dilation paints the (symmetric) element.
  const std::vector<int> rect5 = {0, 0, 0, 0, 0, 0, 0,  //
                                  0, 1, 1, 1, 1, 1, 0,  //
                                  0, 1, 1, 1, 1, 1, 0,  //
                                  0, 1, 1, 1, 1, 1, 0,  //
                                  0, 1, 1, 1, 1, 1, 0,  //
                                  0, 1, 1, 1, 1, 1, 0,  //
                                  0, 0, 0, 0, 0, 0, 0};
  const std::vector<int> ellipse5 = {0, 0, 0, 0, 0, 0, 0,  //
                                     0, 0, 0, 1, 0, 0, 0,  //
                                     0, 1, 1, 1, 1, 1, 0,  //
                                     0, 1, 1, 1, 1, 1, 0,  //
                                     0, 1, 1, 1, 1, 1, 0,  //
                                     0, 0, 0, 1, 0, 0, 0,  //
                                     0, 0, 0, 0, 0, 0, 0};
  const std::vector<int> cross5 = {0, 0, 0, 0, 0, 0, 0,  //
                                   0, 0, 0, 1, 0, 0, 0,  //
                                   0, 0, 0, 1, 0, 0, 0,  //
                                   0, 1, 1, 1, 1, 1, 0,  //
                                   0, 0, 0, 1, 0, 0, 0,  //
                                   0, 0, 0, 1, 0, 0, 0,  //
                                   0, 0, 0, 0, 0, 0, 0};
  const std::vector<int> rect3 = {0, 0, 0, 0, 0, 0, 0,  //
                                  0, 0, 0, 0, 0, 0, 0,  //
                                  0, 0, 1, 1, 1, 0, 0,  //
                                  0, 0, 1, 1, 1, 0, 0,  //
                                  0, 0, 1, 1, 1, 0, 0,  //
                                  0, 0, 0, 0, 0, 0, 0,  //
                                  0, 0, 0, 0, 0, 0, 0};
  // The three arguments of Dilate and the pattern they must draw.
  struct Case {
    int iterations, size, shape;
    const std::vector<int>* expected;
  };
  // Unusable arguments fall back and do not fail: an unknown shape gives the 3 x 3 rectangle
  // whatever the size, size 0 does the same, and an iteration count below 1 counts as 1.
  const Case cases[] = {{1, 5, kElementRect, &rect5},   {1, 5, kElementEllipse, &ellipse5},
                        {1, 5, kElementCross, &cross5}, {1, 5, 7, &rect3},             // unknown shape: default 3 x 3
                        {1, 0, kElementRect, &rect3},   {0, 3, kElementRect, &rect3},  // iterations 0 count as 1
                        {-4, 3, kElementRect, &rect3}};
  for (const Case& c : cases) {
    // Dilate changes the plane in place, so each case needs a new dot.
    CBytePlane p = Dot(7);
    p.Dilate(c.iterations, c.size, c.shape);
    EXPECT_EQ(Binary(p), *c.expected) << "iterations " << c.iterations << " size " << c.size << " shape " << c.shape;
  }
}

TEST(Morphology, ErodeWithUnknownShapeUsesTheThreeByThreeRectangle) {
  // A hole of one pixel in a full field grows to the 3 x 3 block.
  CBytePlane p(7, 7);
  // The field is full up to the border, and erosion must not eat in from there: the check below
  // expects zeros in the middle block alone.
  for (int i = 0; i < 49; ++i) p.GetBytes()[i] = 1;
  p.GetBytes()[24] = 0;
  // Size 5 is ignored because shape 7 is unknown; a 5 x 5 element would have cleared 25 pixels.
  p.Erode(1, 5, 7);
  int zeros = 0;
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) {
      const bool inBlock = r >= 2 && r <= 4 && c >= 2 && c <= 4;
      EXPECT_EQ(p.GetBytes()[r * 7 + c] == 0, inBlock) << r << "," << c;
      zeros += p.GetBytes()[r * 7 + c] == 0;
    }
  EXPECT_EQ(zeros, 9);
}

TEST(Morphology, ErodeIterationsRepeat) {
  // A 7 x 7 square in a 11 x 11 field: two 3 x 3 erosions leave the 3 x 3 core.
  CBytePlane p(11, 11);
  // Each 3 x 3 erosion takes one pixel off every side of the square: 7, then 5, then 3 wide, which
  // leaves 9 pixels.
  for (int r = 2; r <= 8; ++r)
    for (int c = 2; c <= 8; ++c) p.GetBytes()[r * 11 + c] = 1;
  p.Erode(2, 3, kElementRect);
  int ones = 0;
  for (int v : Bytes(p)) ones += v != 0;
  EXPECT_EQ(ones, 9);
  EXPECT_EQ(p.GetBytes()[5 * 11 + 5], 1);
}

// Opening erodes and then dilates. The speck disappears in the erosion and has nothing to grow
// back from; the 5 x 5 block shrinks to 3 x 3 and returns to its 25 pixels.
TEST(Morphology, OpenRemovesSpecksAndKeepsBlocks) {
  CBytePlane p(12, 12);
  p.GetBytes()[1 * 12 + 1] = 1;  // speck
  for (int r = 5; r <= 9; ++r)
    for (int c = 5; c <= 9; ++c) p.GetBytes()[r * 12 + c] = 1;
  p.Open(1, 3, kElementRect);
  EXPECT_EQ(p.GetBytes()[1 * 12 + 1], 0);
  int ones = 0;
  for (int v : Bytes(p)) ones += v != 0;
  EXPECT_EQ(ones, 25);
}

// ---------------------------------------------------------------- contours

// Draws rows of text ('#' non-zero) into a plane.
CBytePlane Picture(const std::vector<std::string>& rows) {
  // The first row sets the width, so there must be at least one row and the others must be as
  // long.
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows[0].size());
  CBytePlane p(w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) p.GetBytes()[r * w + c] = rows[r][c] == '#' ? 255 : 0;
  return p;
}

// Outer outlines and the outlines of holes both count: a ring has two, and an island inside it
// makes three.
TEST(Contours, CountsEveryContourOfTheTree) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int expected;
  };
  // With the one-pixel frame left out, a blob at the border counts by what remains inside. In the
  // last case the left line lies wholly on the frame and just the middle pixel of the other one is
  // seen.
  const Case cases[] = {
      {"empty", {"......", "......", "......"}, 0},
      {"one blob", {"......", ".###..", ".###..", "......"}, 1},
      {"two blobs", {"........", ".##..##.", ".##..##.", "........"}, 2},
      {"ring", {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."}, 2},
      {"ring with an island",
       {".........", ".#######.", ".#.....#.", ".#..#..#.", ".#.....#.", ".#######.", "........."},
       3},
      {"blob touching the border", {"###...", "###...", "......"}, 1},
      // The outer pixel frame is not searched: a line lying on it is no contour.
      {"line on the border", {"######", "......", "......"}, 0},
      {"blob split by the frame", {"#..#..", "#..#..", "#..#.."}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Picture(c.rows).CountContours(), c.expected) << c.name;
}

// The plane is rewritten as 0 and 1: each outer outline is filled solid, and the 255 of the input
// does not survive.
TEST(Contours, FillExternalContoursFillsHolesWithOne) {
  CBytePlane p = Picture({".......", ".#####.", ".#...#.", ".#...#.", ".#####.", ".......", "#......"});
  p.FillExternalContours();
  // The corner pixel lies on the outer frame, which is not searched: it goes.
  const CBytePlane expected = Picture({".......", ".#####.", ".#####.", ".#####.", ".#####.", ".......", "......."});
  // The expected picture is drawn with 255, so it is brought to the 0 and 1 that the fill writes.
  std::vector<int> want;
  for (int v : Bytes(expected)) want.push_back(v ? 1 : 0);
  EXPECT_EQ(Bytes(p), want);
  // The ring counted two outlines before; with its hole filled one is left.
  EXPECT_EQ(p.CountContours(), 1);
}

// ---------------------------------------------------------------- float element operations

TEST(FloatPlane, ElementOperations) {
  const float a[] = {1.0f, -2.0f, 3.0f, 0.5f};
  const float b[] = {2.0f, 2.0f, 0.0f, -0.5f};
  struct Case {
    const char* name;
    // A member pointer lets one loop run all seven operations through the same two checks.
    void (CFloatPlane::*op)(const CFloatPlane&);
    std::vector<float> expected;
  };
  // The inputs are picked for the special cases: the third pair divides by zero, and the second
  // and fourth have equal magnitudes with opposite signs.
  const Case cases[] = {
      {"Add", &CFloatPlane::Add, {3.0f, 0.0f, 3.0f, 0.0f}},
      {"Sub", &CFloatPlane::Sub, {-1.0f, -4.0f, 3.0f, 1.0f}},
      {"Mul", &CFloatPlane::Mul, {2.0f, -4.0f, 0.0f, -0.25f}},
      {"Div", &CFloatPlane::Div, {0.5f, -1.0f, 0.0f, -1.0f}},  // by zero gives 0
      {"Max", &CFloatPlane::Max, {2.0f, 2.0f, 3.0f, 0.5f}},
      {"Min", &CFloatPlane::Min, {1.0f, -2.0f, 0.0f, -0.5f}},
      // Larger magnitude wins; on a tie (0.5 / -0.5) this plane's value stays.
      {"MaxMagnitude", &CFloatPlane::MaxMagnitude, {2.0f, -2.0f, 3.0f, 0.5f}},
  };
  for (const Case& c : cases) {
    CFloatPlane p(2, 2, a);
    (p.*c.op)(CFloatPlane(2, 2, b));
    EXPECT_EQ(Floats(p), c.expected) << c.name;
    // The operand has the same four values in a 4 x 1 shape, so the operation must compare width
    // and height and not just the number of samples.
    CFloatPlane q(2, 2, a);
    (q.*c.op)(CFloatPlane(4, 1, b));  // another size: nothing
    EXPECT_EQ(Floats(q), std::vector<float>(a, a + 4)) << c.name;
  }
}

// SubFromScalar takes the plane from the scalar: 2 - (-2) = 4, the reverse of SubScalar.
TEST(FloatPlane, ScalarOperations) {
  const float a[] = {1.0f, -2.0f};
  struct Case {
    const char* name;
    void (CFloatPlane::*op)(float);
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"AddScalar", &CFloatPlane::AddScalar, {3.0f, 0.0f}},
      {"SubScalar", &CFloatPlane::SubScalar, {-1.0f, -4.0f}},
      {"MulScalar", &CFloatPlane::MulScalar, {2.0f, -4.0f}},
      {"DivScalar", &CFloatPlane::DivScalar, {0.5f, -1.0f}},
      {"SubFromScalar", &CFloatPlane::SubFromScalar, {1.0f, 4.0f}},
      {"Fill", &CFloatPlane::Fill, {2.0f, 2.0f}},
  };
  for (const Case& c : cases) {
    CFloatPlane p(2, 1, a);
    (p.*c.op)(2.0f);
    EXPECT_EQ(Floats(p), c.expected) << c.name;
  }
}

// Clone makes a plane of its own, CopyFrom fills an existing one and therefore needs equal sizes.
TEST(FloatPlane, CopiesAreDeep) {
  const float a[] = {1.0f, 2.0f};
  CFloatPlane p(2, 1, a);
  CFloatPlane c = p.Clone();
  c.GetData()[0] = 9.0f;
  EXPECT_EQ(p.GetData()[0], 1.0f);
  CFloatPlane d(2, 1);
  d.CopyFrom(p);
  EXPECT_EQ(Floats(d), Floats(p));
  // A new plane is zero, so three zeros mean that nothing was copied.
  CFloatPlane e(3, 1);
  e.CopyFrom(p);  // another size: nothing
  EXPECT_EQ(Floats(e), (std::vector<float>{0, 0, 0}));
}

// The planes share 2 columns and 3 rows. The third column of the source is dropped and the fourth
// row of the target keeps its -1. Unlike CopyFrom this accepts different sizes.
TEST(FloatPlane, CopyTopLeftFromCopiesTheOverlap) {
  const float big[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 3
  CFloatPlane small(2, 4);
  small.Fill(-1.0f);
  small.CopyTopLeftFrom(CFloatPlane(3, 3, big));
  EXPECT_EQ(Floats(small), (std::vector<float>{1, 2, 4, 5, 7, 8, -1, -1}));
}

// Null is allowed for what the caller doesn't want. The data pointer is the plane's own buffer,
// not a copy.
TEST(FloatPlane, GetInfoFillsOnlyWhatIsAsked) {
  CFloatPlane p(4, 3);
  int w = 0, h = 0;
  float* data = nullptr;
  p.GetInfo(&w, nullptr, nullptr);
  p.GetInfo(nullptr, &h, &data);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(data, p.GetData());
}

TEST(FloatPlane, MinMaxAndNormalisation) {
  const float v[] = {0.5f, -0.25f, 2.0f, 1.0f};
  CFloatPlane p(2, 2, v);
  float mn = 0, mx = 0;
  p.MinMax(mn, mx);
  EXPECT_EQ(mn, -0.25f);
  EXPECT_EQ(mx, 2.0f);

  // Maps the minimum to 0 and the maximum to 1: with a range of 2.25, the first value becomes (0.5
  // + 0.25) / 2.25, a third.
  p.NormalizeRange();
  p.MinMax(mn, mx);
  EXPECT_EQ(mn, 0.0f);
  EXPECT_EQ(mx, 1.0f);  // exactly, so it becomes byte 255
  EXPECT_FLOAT_EQ(p.GetData()[0], 0.75f / 2.25f);

  // A flat plane has no range to divide by and turns to zero; it does not keep its 0.7.
  CFloatPlane flat(3, 3);
  flat.Fill(0.7f);
  flat.NormalizeRange();
  EXPECT_EQ(Floats(flat), std::vector<float>(9, 0.0f));

  CFloatPlane nearlyFlat(2, 1);
  nearlyFlat.GetData()[1] = 0.00001f;  // range below 0.00002
  nearlyFlat.NormalizeRange();
  EXPECT_EQ(Floats(nearlyFlat), (std::vector<float>{0.0f, 0.0f}));
}

// Negatives are set to 0 first, then all is divided by the maximum: 1 / 2 = 0.5. The minimum is
// not shifted, unlike in NormalizeRange.
TEST(FloatPlane, NormalizeMax) {
  const float v[] = {-1.0f, 2.0f, 1.0f};
  CFloatPlane p(3, 1, v);
  p.NormalizeMax();
  EXPECT_EQ(Floats(p), (std::vector<float>{0.0f, 1.0f, 0.5f}));

  const float tiny[] = {-1.0f, 0.00001f};
  CFloatPlane q(2, 1, tiny);
  q.NormalizeMax();  // maximum not above 0.00002: only the negatives change
  EXPECT_EQ(Floats(q), (std::vector<float>{0.0f, 0.00001f}));
}

// A root of -4 would be NaN, so the magnitude is used and gives 2. For exponent 2 the sign makes
// no difference.
TEST(FloatPlane, PowUsesMagnitudeForNonIntegerExponents) {
  const float v[] = {0.25f, 4.0f, -4.0f};
  CFloatPlane p(3, 1, v);
  p.Pow(0.5f);
  EXPECT_FLOAT_EQ(p.GetData()[0], 0.5f);
  EXPECT_FLOAT_EQ(p.GetData()[1], 2.0f);
  EXPECT_FLOAT_EQ(p.GetData()[2], 2.0f);
  CFloatPlane q(3, 1, v);
  q.Pow(2.0f);
  EXPECT_FLOAT_EQ(q.GetData()[2], 16.0f);
}

// ---------------------------------------------------------------- separable filters

// Direct evaluation of the edge-renormalised filters, in double.
std::vector<double> ReferenceBoxLine(const std::vector<double>& s, int h) {
  // The window is cut at the ends of the line and the sum divided by the samples left in it, not
  // by 2h + 1. For 0 0 9 0 0 with h = 1 the first output averages two samples, the third averages
  // three and gives 3.
  const int n = static_cast<int>(s.size());
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    int count = 0;
    for (int j = i - h; j <= i + h; ++j)
      if (j >= 0 && j < n) sum += s[j], ++count;
    out[i] = sum / count;
  }
  return out;
}

// The same idea with Gaussian weights. They need no scaling beforehand, because each output is
// divided by the sum of the weights that fell inside the line.
std::vector<double> ReferenceGaussLine(const std::vector<double>& s, int half, double sigma) {
  const int n = static_cast<int>(s.size());
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    double sum = 0, weight = 0;
    for (int j = i - half; j <= i + half; ++j) {
      if (j < 0 || j >= n) continue;
      const double w = std::exp(-double(j - i) * (j - i) / (2 * sigma * sigma));
      sum += w * s[j];
      weight += w;
    }
    out[i] = sum / weight;
  }
  return out;
}

using LineFilter = std::function<std::vector<double>(const std::vector<double>&)>;

// Filters the rows first and then the columns of that result. Working in double keeps its own
// rounding far below the 1e-5 the tests allow.
std::vector<double> ReferenceSeparable(const CFloatPlane& p, const LineFilter& rowFilter, const LineFilter& colFilter) {
  const int w = p.GetWidth(), h = p.GetHeight();
  std::vector<double> tmp(static_cast<std::size_t>(w) * h);
  for (int r = 0; r < h; ++r) {
    std::vector<double> line(p.GetData() + r * w, p.GetData() + (r + 1) * w);
    const std::vector<double> f = rowFilter(line);
    std::copy(f.begin(), f.end(), tmp.begin() + r * w);
  }
  std::vector<double> out(tmp.size());
  // Each column is gathered into a line of its own, so the column filter needs no stride.
  for (int c = 0; c < w; ++c) {
    std::vector<double> line(h);
    for (int r = 0; r < h; ++r) line[r] = tmp[r * w + c];
    const std::vector<double> f = colFilter(line);
    for (int r = 0; r < h; ++r) out[r * w + c] = f[r];
  }
  return out;
}

// The 9 is spread over three outputs of 3. The ends average two zeros, so they don't reveal the
// edge handling; the comparisons with the reference do.
TEST(SeparableFilters, MovingAverageOfASpikeRow) {
  const float row[] = {0, 0, 9, 0, 0};
  float out[5];
  MovingAverageLine(row, 1, 5, 1, out, 1);
  EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{0, 3, 3, 3, 0}));

  // The same through the plane filter: every row 0 0 9 0 0, columns constant.
  CFloatPlane p(5, 4);
  // With equal rows the column pass averages equal values and changes nothing, so the row result
  // can be expected as it stands.
  for (int r = 0; r < 4; ++r) p.GetData()[r * 5 + 2] = 9;
  const CFloatPlane f = p.BoxBlur(1, 1);
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(std::vector<float>(f.GetData() + r * 5, f.GetData() + r * 5 + 5), (std::vector<float>{0, 3, 3, 3, 0}));
}

TEST(SeparableFilters, StridedLinesFilterColumns) {
  // Column of a 2-wide plane: samples 2 floats apart.
  const float plane[] = {0, 100, 0, 100, 9, 100, 0, 100, 0, 100};
  float out[5];
  // The 2 is the distance between source samples. A wrong step would pull in the 100s of the other
  // column.
  MovingAverageLine(plane, 2, 5, 1, out, 1);
  EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{0, 3, 3, 3, 0}));
}

// Each half-width must be positive and 2 * half + 1 smaller than that side of the plane. If one
// direction fails, neither is filtered and the result is a plain copy.
TEST(SeparableFilters, UnfilteredCopyWhenTheWindowDoesNotFit) {
  const CFloatPlane p = RandomPlane(6, 8, 1);
  struct Case {
    int width, a, b;
    bool filters;
  };
  // The last case checks the rule at its limit: 2 * INT_MAX + 1 overflows an int, and a wrapped
  // value would look small enough to fit.
  const Case cases[] = {
      {5, 2, 2, false},   // 2 * 2 + 1 is not smaller than 5
      {6, 2, 2, true},    // it is smaller than 6
      {6, 0, 2, false},   // half-width not positive
      {6, 2, -1, false},  //
      {6, 2, 4, false},   // 2 * 4 + 1 not smaller than the height 8
      {6, 2, std::numeric_limits<int>::max(), false},
  };
  for (const Case& c : cases) {
    CFloatPlane src(c.width, 8);
    // Cuts the 6-wide random plane down to the width of the case.
    src.CopyTopLeftFrom(p);
    const CFloatPlane box = src.BoxBlur(c.a, c.b);
    const CFloatPlane gauss = src.GaussianBlur(c.a, c.b, 1, 1);
    // Random values don't survive an average unchanged, so a difference from the source means that
    // the filter ran.
    EXPECT_EQ(Floats(box) != Floats(src), c.filters) << c.width << " " << c.a << " " << c.b;
    EXPECT_EQ(Floats(gauss) != Floats(src), c.filters) << c.width << " " << c.a << " " << c.b;
  }
  // A sigma below 1 gives the copy too.
  EXPECT_EQ(Floats(p.GaussianBlur(2, 2, 0, 1)), Floats(p));
  // The second sigma alone is enough to stop the filtering.
  EXPECT_EQ(Floats(p.GaussianBlur(2, 2, 1, -3)), Floats(p));
}

// Different half-widths, 2 along the rows and 3 along the columns, so swapping them would fail.
TEST(SeparableFilters, BoxBlurMatchesDirectAverage) {
  const CFloatPlane p = RandomPlane(13, 9, 2);
  const CFloatPlane f = p.BoxBlur(2, 3);
  const std::vector<double> ref = ReferenceSeparable(
      p, [](const std::vector<double>& l) { return ReferenceBoxLine(l, 2); },
      [](const std::vector<double>& l) { return ReferenceBoxLine(l, 3); });
  for (std::size_t i = 0; i < ref.size(); ++i) EXPECT_NEAR(f.GetData()[i], ref[i], 1e-5) << i;
}

TEST(SeparableFilters, GaussianBlurMatchesDirectWeights) {
  const CFloatPlane p = RandomPlane(17, 11, 3);
  // Half-width 4 with sigma 2 along the rows, 3 with sigma 1 down the columns; no two directions
  // share a parameter.
  const CFloatPlane f = p.GaussianBlur(4, 3, 2, 1);
  const std::vector<double> ref = ReferenceSeparable(
      p, [](const std::vector<double>& l) { return ReferenceGaussLine(l, 4, 2.0); },
      [](const std::vector<double>& l) { return ReferenceGaussLine(l, 3, 1.0); });
  for (std::size_t i = 0; i < ref.size(); ++i) EXPECT_NEAR(f.GetData()[i], ref[i], 1e-5) << i;
}

TEST(SeparableFilters, GaussianLineMatchesDirectWeightsOnAShortLine) {
  // Shorter than the kernel: both edges clip the same output.
  const float s[] = {0.1f, 0.9f, 0.4f};
  float out[3];
  GaussianLine(s, 1, 3, GaussianKernel(4, 2.0), out, 1);
  const std::vector<double> ref = ReferenceGaussLine({0.1, 0.9, 0.4}, 4, 2.0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], ref[i], 1e-6) << i;
}

// If the lost weights were not made up for, values near the border would fall below 0.6, so a
// constant plane tests the renormalisation at each position.
TEST(SeparableFilters, GaussianKeepsAConstantEverywhere) {
  CFloatPlane p(40, 30);
  p.Fill(0.6f);
  const CFloatPlane f = p.GaussianBlur(10, 7, 5, 3);
  for (float v : Floats(f)) ASSERT_NEAR(v, 0.6f, 1e-6f);

  // The same for a single line, without the plane filter around it.
  const std::vector<float> row(25, 0.3f);
  std::vector<float> out(25);
  GaussianLine(row.data(), 1, 25, GaussianKernel(6, 3.0), out.data(), 1);
  for (float v : out) EXPECT_NEAR(v, 0.3f, 1e-6f);
}

TEST(GaussianKernelTest, WeightsAndEdgeSums) {
  // A half-width of 3 gives 7 weights, with the centre at index 3.
  const GaussianKernel k(3, 2.0);
  ASSERT_EQ(k.n, 3);
  ASSERT_EQ(k.weights.size(), 7u);
  // One sum for each of the n positions near an end. A sample j places from the end has j
  // neighbours on that side, itself and n on the other: n + j + 1 weights. At j = 0 that is four
  // of the seven, at j = 2 all but one.
  ASSERT_EQ(k.edgeSums.size(), 3u);
  double sum = 0;
  for (float w : k.weights) sum += w;
  EXPECT_NEAR(sum, 1.0, 1e-6);
  // Exact equality: mirrored weights must be the same floats, not just close.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(k.weights[i], k.weights[6 - i]);
  // weight k relative to the centre: exp(-(n - k)^2 / (2 sigma^2))
  EXPECT_NEAR(k.weights[2] / k.weights[3], std::exp(-1.0 / 8.0), 1e-6);
  EXPECT_NEAR(k.weights[0] / k.weights[3], std::exp(-9.0 / 8.0), 1e-6);
  // edge sum j = weights 0 .. n + j
  EXPECT_NEAR(k.edgeSums[0], k.weights[0] + k.weights[1] + k.weights[2] + k.weights[3], 1e-7);
  EXPECT_NEAR(k.edgeSums[2], 1.0 - k.weights[6], 1e-6);

  // A negative half-width counts as 0 and leaves the single weight 1, which passes samples through
  // unchanged.
  const GaussianKernel zero(-2, 1.0);
  EXPECT_EQ(zero.n, 0);
  ASSERT_EQ(zero.weights.size(), 1u);
  EXPECT_EQ(zero.weights[0], 1.0f);
}

// ---------------------------------------------------------------- mirror padding

// The padding built as described: double the plane by mirroring (again and
// again while it is smaller than W x H), take the top-left W x H block, and
// double that block once more.
std::vector<float> MirrorDouble(const std::vector<float>& p, int w, int h) {
  // The result is 2w x 2h, four times the samples.
  std::vector<float> out(static_cast<std::size_t>(4) * w * h);
  for (int r = 0; r < 2 * h; ++r)
    for (int c = 0; c < 2 * w; ++c) {
      // Mirrors with the edge sample repeated: row h reads row h - 1, and row 2h - 1 reads row 0.
      // With w = 5, columns 5 to 9 read 4 down to 0.
      const int sr = r < h ? r : 2 * h - 1 - r;
      const int sc = c < w ? c : 2 * w - 1 - c;
      out[r * 2 * w + c] = p[sr * w + sc];
    }
  return out;
}

// For 5 x 3 at one level: s is 2, the sides round up to 6 x 4, one doubling gives 10 x 6, the
// top-left 6 x 4 is cut out and doubled to 12 x 8. levels must not be negative, as it is used as a
// shift.
std::vector<float> ReferencePad(const CFloatPlane& plane, int levels, int& outW, int& outH) {
  const int s = 1 << levels;
  const int W = std::max(s, (plane.GetWidth() + s - 1) / s * s);
  const int H = std::max(s, (plane.GetHeight() + s - 1) / s * s);
  std::vector<float> p = Floats(plane);
  int w = plane.GetWidth(), h = plane.GetHeight();
  // Both sides double even when one is already long enough; the cut below removes the excess. A 1
  // x 1 plane at level 3 passes through 2 and 4 to 8.
  while (w < W || h < H) {
    p = MirrorDouble(p, w, h);
    w *= 2;
    h *= 2;
  }
  std::vector<float> block(static_cast<std::size_t>(W) * H);
  // Rows of p are w apart, which by now is the doubled width and not the plane's own.
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) block[r * W + c] = p[r * w + c];
  outW = 2 * W;
  outH = 2 * H;
  return MirrorDouble(block, W, H);
}

TEST(MirrorPadTest, FiveByThreeAtOneLevel) {
  const CFloatPlane p = RandomPlane(5, 3, 4);
  const CFloatPlane padded = p.MirrorPad(1);
  EXPECT_EQ(padded.GetWidth(), 12);
  EXPECT_EQ(padded.GetHeight(), 8);
  int w, h;
  // Padding copies samples without arithmetic, so the floats can be compared exactly.
  EXPECT_EQ(Floats(padded), ReferencePad(p, 1, w, h));
  // Column 5 of the source block is column 4 mirrored; row 3 is row 2 mirrored.
  EXPECT_EQ(padded.GetData()[5], p.GetData()[4]);
  EXPECT_EQ(padded.GetData()[3 * 12], p.GetData()[2 * 5]);
}

TEST(MirrorPadTest, MatchesRepeatedMirroringDownToTheSmallestPlanes) {
  struct Case {
    int w, h, levels, outW, outH;
  };
  // Chosen for planes smaller than the 2^levels block, which need several mirrorings, for sizes
  // that already fit, and for sides that need a different number of blocks: 9 x 2 at level 3
  // rounds to 16 x 8 and becomes 32 x 16.
  const Case cases[] =
      {
          {1, 1, 0, 2, 2},   {1, 1, 2, 8, 8},   {1, 1, 3, 16, 16}, {3, 1, 2, 8, 8},
          {3, 1, 3, 16, 16}, {2, 5, 2, 8, 16},  {8, 8, 3, 16, 16}, {7, 7, 0, 14, 14},
          {5, 3, 1, 12, 8},  {9, 2, 3, 32, 16}, {1, 6, -1, 2, 12},  // negative levels count as 0
      };
  for (const Case& c : cases) {
    // The seed depends on the size, so the cases don't share their first samples.
    const CFloatPlane p = RandomPlane(c.w, c.h, 10 + c.w * 7 + c.h);
    const CFloatPlane padded = p.MirrorPad(c.levels);
    EXPECT_EQ(padded.GetWidth(), c.outW) << c.w << "x" << c.h << " L" << c.levels;
    EXPECT_EQ(padded.GetHeight(), c.outH) << c.w << "x" << c.h << " L" << c.levels;
    int w, h;
    // The level is raised to 0 here because the reference shifts by it, and a negative shift is
    // undefined.
    EXPECT_EQ(Floats(padded), ReferencePad(p, std::max(0, c.levels), w, h)) << c.w << "x" << c.h << " L" << c.levels;
  }
}

TEST(MirrorPadTest, OnePixelBecomesAConstantPlane) {
  const float v = 0.42f;
  const CFloatPlane padded = CFloatPlane(1, 1, &v).MirrorPad(3);
  // The block is 2^3 = 8 wide and the final doubling makes it 16.
  ASSERT_EQ(padded.GetWidth(), 16);
  for (float x : Floats(padded)) EXPECT_EQ(x, v);
}

// Doubling a width of 0 never reaches a target size, so the empty plane must be caught before any
// mirroring.
TEST(MirrorPadTest, EmptyPlaneGivesEmpty) {
  const CFloatPlane padded = CFloatPlane().MirrorPad(2);
  EXPECT_EQ(padded.GetWidth(), 0);
  EXPECT_EQ(padded.GetHeight(), 0);
}

// ---------------------------------------------------------------- pyramids and derivatives

TEST(Pyramid, SizesHalveAndDouble) {
  const CFloatPlane p = RandomPlane(7, 5, 5);
  const CFloatPlane down = p.PyrDown();
  EXPECT_EQ(down.GetWidth(), 3);
  EXPECT_EQ(down.GetHeight(), 2);
  const CFloatPlane up = down.PyrUp();
  EXPECT_EQ(up.GetWidth(), 6);
  EXPECT_EQ(up.GetHeight(), 4);
  const CFloatPlane one = CFloatPlane(1, 1).PyrDown();
  EXPECT_EQ(one.GetWidth(), 0);
}

// The plane is constant right up to the border, so both the smoothing weights and the edge
// handling must keep the level.
TEST(Pyramid, ConstantsSurviveBothSteps) {
  CFloatPlane p(16, 8);
  p.Fill(0.25f);
  for (float v : Floats(p.PyrDown())) EXPECT_NEAR(v, 0.25f, 1e-6f);
  for (float v : Floats(p.PyrUp())) EXPECT_NEAR(v, 0.25f, 1e-6f);
}

// The target must be 2w x 2h exactly. One extra row is enough for the call to leave it alone.
TEST(Pyramid, PyrUpIntoNeedsExactlyDoubleSize) {
  CFloatPlane p(4, 3);
  p.Fill(0.5f);
  CFloatPlane target(8, 6);
  p.PyrUpInto(target);
  for (float v : Floats(target)) EXPECT_NEAR(v, 0.5f, 1e-6f);
  CFloatPlane wrong(8, 7);
  wrong.Fill(-1.0f);
  p.PyrUpInto(wrong);
  for (float v : Floats(wrong)) EXPECT_EQ(v, -1.0f);
}

TEST(Derivatives, SobelAndLaplacianOfRamps) {
  CFloatPlane ramp(8, 8), square(8, 8);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      // The ramp rises by 1 per column and is constant down the rows.
      ramp.GetData()[r * 8 + c] = static_cast<float>(c);
      // A parabola down the rows has the same second difference everywhere: (r + 1)^2 - 2r^2 + (r
      // - 1)^2 = 2.
      square.GetData()[r * 8 + c] = static_cast<float>(r * r);
    }
  const CFloatPlane gx = ramp.SobelX(3);
  const CFloatPlane gy = ramp.SobelY(3);
  const CFloatPlane gx1 = ramp.SobelX(1);
  const CFloatPlane lap = square.Laplacian();
  // The outer pixels are left out because their values depend on how the border is extended.
  for (int r = 1; r < 7; ++r)
    for (int c = 1; c < 7; ++c) {
      EXPECT_FLOAT_EQ(gx.GetData()[r * 8 + c], 8.0f);  // (1 2 1) smoothing x central difference 2
      EXPECT_FLOAT_EQ(gy.GetData()[r * 8 + c], 0.0f);
      // Aperture 1 has no smoothing across the rows, so just the central difference of 2 is left.
      EXPECT_FLOAT_EQ(gx1.GetData()[r * 8 + c], 2.0f);
      EXPECT_FLOAT_EQ(lap.GetData()[r * 8 + c], 2.0f);  // d2(r^2)/dr2
    }
}

// An even aperture has no centre. The result keeps the source's size and is zero, so callers can
// go on without a check.
TEST(Derivatives, InvalidApertureGivesAZeroPlane) {
  const CFloatPlane p = RandomPlane(8, 8, 6);
  const CFloatPlane g = p.SobelX(4);
  EXPECT_EQ(g.GetWidth(), 8);
  for (float v : Floats(g)) EXPECT_EQ(v, 0.0f);
}

// A vertical step between columns 4 and 5. The result is scaled to its own range, so the strongest
// edge is exactly 1 and flat areas exactly 0, whatever the height of the step.
TEST(Derivatives, GradientMagnitudeIsNormalisedToOne) {
  CFloatPlane p(10, 10);
  for (int r = 0; r < 10; ++r)
    for (int c = 5; c < 10; ++c) p.GetData()[r * 10 + c] = 1.0f;
  const CFloatPlane g = p.GradientMagnitude();
  float mn, mx;
  g.MinMax(mn, mx);
  EXPECT_EQ(mn, 0.0f);
  EXPECT_EQ(mx, 1.0f);
  EXPECT_EQ(g.GetData()[5 * 10 + 1], 0.0f);  // flat
  EXPECT_EQ(g.GetData()[5 * 10 + 5], 1.0f);  // on the edge
}

// ---------------------------------------------------------------- Fourier transform

TEST(Fft, RoundTripScalesByThePixelCount) {
  // Even and odd sides, a single pixel and a single row: the width of the spectrum depends on
  // whether w is even.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{8, 6}, {7, 5}, {1, 1}, {16, 1}}) {
    const CFloatPlane p = RandomPlane(w, h, 7 + w);
    const CFloatPlane spectrum = p.ForwardFft();
    // A real row needs w / 2 + 1 complex values, stored as pairs of floats: width 8 gives 10
    // columns, width 7 gives 8.
    ASSERT_EQ(spectrum.GetWidth(), 2 * (w / 2 + 1));
    ASSERT_EQ(spectrum.GetHeight(), h);
    // Kept to show that the inverse does not use the spectrum as its working space.
    const std::vector<float> before = Floats(spectrum);
    CFloatPlane back(w, h);
    spectrum.InverseFftInto(back);
    EXPECT_EQ(Floats(spectrum), before) << "the spectrum is kept";
    // Neither direction divides by the number of pixels, so 8 x 6 comes back 48 times as large.
    // The tolerance grows by the same factor.
    for (int i = 0; i < w * h; ++i)
      EXPECT_NEAR(back.GetData()[i], p.GetData()[i] * w * h, 1e-4f * w * h) << w << "x" << h << " " << i;
  }
}

// The first pair of floats is the zero frequency: its real part is the sum of the samples, its
// imaginary part 0.
TEST(Fft, ZeroFrequencyIsTheSum) {
  const CFloatPlane p = RandomPlane(6, 4, 8);
  double sum = 0;
  for (float v : Floats(p)) sum += v;
  const CFloatPlane s = p.ForwardFft();
  EXPECT_NEAR(s.GetData()[0], sum, 1e-4);
  EXPECT_NEAR(s.GetData()[1], 0.0, 1e-6);
}

TEST(Fft, CosineLandsInItsBin) {
  // cos(2 pi x / 8) along rows: energy in column bin 1 only, w * h / 2 each.
  const int w = 8, h = 4;
  CFloatPlane p(w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) p.GetData()[r * w + c] = static_cast<float>(std::cos(2 * M_PI * c / w));
  const CFloatPlane s = p.ForwardFft();
  const int sw = s.GetWidth();
  // Looks at the real parts, which lie at even columns. The cosine's other half belongs to column
  // bin 7, which a half spectrum doesn't store, so the one peak is 8 * 4 / 2 = 16.
  for (int r = 0; r < h; ++r)
    for (int k = 0; k < sw / 2; ++k) {
      const float re = s.GetData()[r * sw + 2 * k];
      const float expected = (r == 0 && k == 1) ? w * h / 2.0f : 0.0f;
      EXPECT_NEAR(re, expected, 1e-4f) << r << "," << k;
    }
}

// The target decides whether a spectrum fits, since 8 columns may come from a width of 6 or of 7.
TEST(Fft, InverseIntoAMismatchedPlaneChangesNothing) {
  const CFloatPlane s = RandomPlane(6, 4, 9).ForwardFft();  // 8 x 4 spectrum
  CFloatPlane wrong(8, 4);                                  // would need a spectrum of 10 columns
  wrong.Fill(3.0f);
  s.InverseFftInto(wrong);
  for (float v : Floats(wrong)) EXPECT_EQ(v, 3.0f);
  CFloatPlane oddWidth(7, 4);  // 2 * (7 / 2 + 1) = 8 columns: fits
  s.InverseFftInto(oddWidth);
  // The values mean little, as the spectrum came from a width of 6; the check is that the call
  // wrote something.
  EXPECT_NE(Floats(oddWidth), std::vector<float>(28, 0.0f));
}

TEST(Fft, OtherDirectionsDoNothing) {
  // Sized for 4 x 3: 12 real samples, and 2 * (4 / 2 + 1) * 3 = 18 floats of spectrum.
  std::vector<float> real(12, 1.0f), complex(18, 5.0f);
  RealFft2D(0, real.data(), complex.data(), 4, 3);
  RealFft2D(2, real.data(), complex.data(), 4, 3);
  EXPECT_EQ(real, std::vector<float>(12, 1.0f));
  EXPECT_EQ(complex, std::vector<float>(18, 5.0f));
  // Direction -1 is the forward transform. The same buffers now change, and twelve ones add up to
  // 12, so the calls above did nothing because of their direction alone.
  RealFft2D(-1, real.data(), complex.data(), 4, 3);
  EXPECT_FLOAT_EQ(complex[0], 12.0f);
}

// ---------------------------------------------------------------- point stack

TEST(PointStack, BoundedLastInFirstOut) {
  // The capacity is fixed at construction. A push beyond it is refused and leaves the stored
  // points in place, so the first pop below still returns 3, 4.
  CPointStack stack(2);
  EXPECT_EQ(stack.Push(1, 2), 1);
  EXPECT_EQ(stack.Push(3, 4), 1);
  EXPECT_EQ(stack.Push(5, 6), 0);  // full
  int x = 0, y = 0;
  EXPECT_EQ(stack.Pop(x, y), 1);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(stack.Pop(x, y), 1);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(stack.Pop(x, y), 0);  // empty
  // A pop from an empty stack must not touch its outputs.
  EXPECT_EQ(x, 1);

  // With no capacity the stack is full and empty at once, so both calls are refused.
  CPointStack none(0);
  EXPECT_EQ(none.Push(0, 0), 0);
  EXPECT_EQ(none.Pop(x, y), 0);
}

}  // namespace
}  // namespace kp
