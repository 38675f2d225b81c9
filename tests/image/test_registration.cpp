#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/planar_image.h"
#include "image/registration.h"

namespace kp {
namespace {

std::uint8_t Noise(int x, int y, int c, unsigned seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                    static_cast<std::uint32_t>(c) * 83492791u ^ seed * 2654435761u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<std::uint8_t>(h);
}

// The w x h window at (left, top) of an endless noise scene: windows of one
// scene at different places overlap exactly where the places say.
CPlanarImage SceneWindow(int left, int top, int w, int h, int channels, unsigned seed = 1) {
  CPlanarImage img;
  img.Create(w, h, channels);
  for (int c = 0; c < channels; ++c)
    for (int r = 0; r < h; ++r)
      for (int col = 0; col < w; ++col) img.GetPlane(c)[r * w + col] = Noise(left + col, top + r, c, seed);
  return img;
}

CPlanarImage Filled(int w, int h, int channels, std::uint8_t value) {
  CPlanarImage img;
  img.Create(w, h, channels);
  for (int c = 0; c < channels; ++c)
    for (std::size_t i = 0; i < img.GetPlaneSize(); ++i) img.GetPlane(c)[i] = value;
  return img;
}

CPlanarImage GreyRow(const std::vector<int>& values) {
  CPlanarImage img;
  img.Create(static_cast<int>(values.size()), 1, 1);
  for (std::size_t i = 0; i < values.size(); ++i) img.GetPlane(0)[i] = static_cast<std::uint8_t>(values[i]);
  return img;
}

std::vector<CFloatPlane> FloatPlanes(const CPlanarImage& img) {
  std::vector<CFloatPlane> planes;
  for (int c = 0; c < img.GetChannels(); ++c) planes.push_back(img.ToFloatPlane(c));
  return planes;
}

// ------------------------------------------------------------------ scores

TEST(Registration, OverlapDifferenceScoresTheShiftedOverlap) {
  const CPlanarImage a = GreyRow({10, 20, 30, 40});
  // this (x) against other (x - 1) for x = 1..3: differences 10 each.
  EXPECT_EQ(OverlapDifference(a, a, 1, 0), 100);
  EXPECT_EQ(OverlapDifference(a, a, 0, 0), 0);
  EXPECT_EQ(OverlapDifference(a, a, 4, 0), kNoMatch);
  EXPECT_EQ(OverlapDifference(a, a, -4, 0), kNoMatch);
  EXPECT_EQ(OverlapDifference(a, a, 0, 1), kNoMatch);
  const CPlanarImage scene = SceneWindow(0, 0, 50, 40, 3);
  EXPECT_EQ(OverlapDifference(scene, scene, 0, 0), 0);
  EXPECT_EQ(OverlapDifference(scene, scene, scene.GetWidth(), 0), kNoMatch);
  EXPECT_EQ(OverlapDifference(scene, SceneWindow(0, 0, 50, 40, 1), 0, 0), kNoMatch);
}

TEST(Registration, MeanSquaredDifferenceDividesByChannelsAndArea) {
  CPlanarImage image = Filled(4, 4, 3, 10);
  image.GetPlane(1)[1 * 4 + 2] = 30;  // one green pixel differs by 20 inside the template's place
  const CPlanarImage tmpl = Filled(2, 2, 3, 10);
  EXPECT_EQ(image.MeanSquaredDifference(tmpl, 2, 1), 400 / 12);
  EXPECT_EQ(image.MeanSquaredDifference(tmpl, 0, 0), 0);
  // Outside the image or another channel count cannot be compared.
  EXPECT_EQ(image.MeanSquaredDifference(tmpl, 3, 0), kNoMatch);
  EXPECT_EQ(image.MeanSquaredDifference(tmpl, -1, 0), kNoMatch);
  EXPECT_EQ(image.MeanSquaredDifference(Filled(2, 2, 1, 10), 0, 0), kNoMatch);
}

// --------------------------------------------------------- template choice

TEST(Registration, TexturedWindowFindsTheOnlyTexture) {
  const int side = 8, length = 40;
  struct Case {
    bool down;
    int texturedFrom;  // first textured line
    int expected;
  };
  for (const Case& k : {Case{true, length - side, length - side}, Case{false, length - side, length - side},
                        Case{true, 12, 12}, Case{false, 0, 0}}) {
    const int w = k.down ? side : length, h = k.down ? length : side;
    CPlanarImage strip = Filled(w, h, 3, 128);
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < h; ++r)
        for (int col = 0; col < w; ++col) {
          const int line = k.down ? r : col;
          if (line >= k.texturedFrom && line < k.texturedFrom + side)
            strip.GetPlane(c)[r * w + col] = Noise(col, r, c, 7);
        }
    const int got =
        k.down ? TexturedWindowDown(FloatPlanes(strip), side) : TexturedWindowAcross(FloatPlanes(strip), side);
    EXPECT_EQ(got, k.expected) << (k.down ? "down " : "across ") << k.texturedFrom;
  }
  // A strip not longer than the window, and a flat strip, give 0.
  EXPECT_EQ(TexturedWindowDown(FloatPlanes(SceneWindow(0, 0, side, side, 1)), side), 0);
  EXPECT_EQ(TexturedWindowDown(FloatPlanes(Filled(side, length, 1, 50)), side), 0);
}

TEST(Registration, TexturedSquareCentresOnTheTexturedSpot) {
  CPlanarImage img = Filled(120, 100, 1, 90);
  for (int r = 60; r < 76; ++r)
    for (int c = 30; c < 46; ++c) img.GetPlane(0)[r * 120 + c] = Noise(c, r, 0, 3);
  int left = -1, top = -1;
  TexturedSquare(FloatPlanes(img), 4, 4, 16, 2, left, top);
  // The 16 x 16 square lands on the textured patch (within a pixel or two of blur).
  EXPECT_NEAR(left, 30, 2);
  EXPECT_NEAR(top, 60, 2);
  // No energy anywhere: the square around the image centre.
  TexturedSquare(FloatPlanes(Filled(120, 100, 1, 90)), 4, 4, 16, 2, left, top);
  EXPECT_EQ(left, 60 - 8);
  EXPECT_EQ(top, 50 - 8);
}

// ------------------------------------------------------------ joins, shifts

TEST(Registration, FindShiftReturnsTheShiftOfOtherAgainstImage) {
  const CPlanarImage image = SceneWindow(100, 100, 256, 200, 3);
  struct Case {
    int contentDx, contentDy;  // other's content moved by this much
    int side;
  };
  for (const Case& k : {Case{3, 0, 64}, Case{3, 0, 0}, Case{0, 0, 64}, Case{0, 0, 0}, Case{-5, 2, 64}, Case{-5, 2, 0},
                        Case{8, -8, 64}}) {
    // Moving content right by d means other(x) = image(x - d).
    const CPlanarImage other = SceneWindow(100 - k.contentDx, 100 - k.contentDy, 256, 200, 3);
    int dx = 99, dy = 99;
    FindShift(image, other, dx, dy, 8, 8, k.side, 0);
    EXPECT_EQ(dx, -k.contentDx) << k.contentDx << "," << k.contentDy << " side " << k.side;
    EXPECT_EQ(dy, -k.contentDy) << k.contentDx << "," << k.contentDy << " side " << k.side;
  }
}

TEST(Registration, FindShiftTakesItsTemplateFromTheTexturedPart) {
  // Flat but for one textured patch: a template from the flat part would
  // match everywhere and give the first shift searched.
  auto picture = [](int dx, int dy) {
    CPlanarImage img = Filled(320, 240, 3, 90);
    for (int c = 0; c < 3; ++c)
      for (int r = 100; r < 140; ++r)
        for (int col = 200; col < 240; ++col) img.GetPlane(c)[(r + dy) * 320 + col + dx] = Noise(col, r, c, 5);
    return img;
  };
  const CPlanarImage image = picture(0, 0);
  for (int side : {64, 32}) {
    int dx = 0, dy = 0;
    FindShift(image, picture(2, -3), dx, dy, 8, 8, side, 4);
    EXPECT_EQ(dx, -2) << side;
    EXPECT_EQ(dy, 3) << side;
  }
}

TEST(Registration, FindShiftWithoutRangeOrComparableImagesIsZero) {
  const CPlanarImage image = SceneWindow(0, 0, 128, 128, 1);
  const CPlanarImage other = SceneWindow(3, 0, 128, 128, 1);
  int dx = 99, dy = 99;
  FindShift(image, other, dx, dy, 0, 0, 64, 0);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  FindShift(image, SceneWindow(3, 0, 128, 128, 3), dx, dy, 8, 8, 64, 0);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  // A template larger than the image is not taken.
  FindShift(image, other, dx, dy, 8, 8, 200, 0);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}

TEST(Registration, JoinsFindWhereTheNeighbourContinues) {
  struct Case {
    bool right;
    int offX, offY;  // other's place in image's frame
  };
  for (const Case& k :
       {Case{true, 500, 5}, Case{true, 200, -16}, Case{true, 512, 0}, Case{false, 7, 380}, Case{false, -12, 100}}) {
    const CPlanarImage image = SceneWindow(1000, 1000, 640, 480, 3);
    const CPlanarImage other = SceneWindow(1000 + k.offX, 1000 + k.offY, 640, 480, 3);
    int dx = 0, dy = 0;
    if (k.right)
      FindJoinRight(image, other, 128, 16, 32, dx, dy);
    else
      FindJoinBelow(image, other, 96, 16, 32, dx, dy);
    EXPECT_EQ(dx, k.offX) << (k.right ? "right " : "below ") << k.offX << "," << k.offY;
    EXPECT_EQ(dy, k.offY) << (k.right ? "right " : "below ") << k.offX << "," << k.offY;
  }
}

TEST(Registration, JoinsOfNarrowTilesUseTheTemplateAtTheStripStart) {
  // Tiles whose strip (side minus twice the range) is shorter than the
  // window, or empty: the template is taken right after the range.
  struct Case {
    bool right;
    int across, along;  // tile size across and along the join
    int range, side;
    int offX, offY;
  };
  for (const Case& k : {Case{true, 200, 60, 16, 32, 120, 5}, Case{true, 200, 60, 40, 16, 150, -5},
                        Case{false, 200, 60, 16, 32, 5, 120}, Case{false, 200, 60, 40, 16, -5, 150}}) {
    const int w = k.right ? k.across : k.along, h = k.right ? k.along : k.across;
    const CPlanarImage image = SceneWindow(1000, 1000, w, h, 1);
    const CPlanarImage other = SceneWindow(1000 + k.offX, 1000 + k.offY, w, h, 1);
    int dx = 0, dy = 0;
    if (k.right)
      FindJoinRight(image, other, 64, k.range, k.side, dx, dy);
    else
      FindJoinBelow(image, other, 64, k.range, k.side, dx, dy);
    EXPECT_EQ(dx, k.offX) << (k.right ? "right " : "below ") << k.range << "," << k.side;
    EXPECT_EQ(dy, k.offY) << (k.right ? "right " : "below ") << k.range << "," << k.side;
  }
}

TEST(Registration, JoinRightNeverPlacesTheNeighbourBeforeTheStartColumn) {
  // The true continuation is 100 columns on, but the search starts at 128.
  const CPlanarImage image = SceneWindow(0, 0, 640, 480, 1);
  const CPlanarImage other = SceneWindow(100, 0, 640, 480, 1);
  int dx = 0, dy = 0;
  FindJoinRight(image, other, 128, 16, 32, dx, dy);
  EXPECT_GE(dx, 128);
}

// ------------------------------------------------------------ paste, blends

TEST(Registration, PastePlaneClipsAndCounts) {
  CPlanarImage target = Filled(10, 8, 3, 0);
  const CPlanarImage source = Filled(4, 4, 3, 77);
  EXPECT_EQ(target.PastePlane(source, 8, 6, 1), 4);  // 2 x 2 inside
  EXPECT_EQ(target.GetPlane(1)[7 * 10 + 9], 77);
  EXPECT_EQ(target.GetPlane(1)[5 * 10 + 9], 0);
  EXPECT_EQ(target.GetPlane(0)[7 * 10 + 9], 0);  // only the named plane
  EXPECT_EQ(target.PastePlane(source, -2, -1, 0), 2 * 3);
  EXPECT_EQ(target.GetPlane(0)[0], 77);
  // Entirely outside, a plane that is not a colour plane, other channels: 0.
  EXPECT_EQ(target.PastePlane(source, 10, 0, 0), 0);
  EXPECT_EQ(target.PastePlane(source, -4, 0, 0), 0);
  EXPECT_EQ(target.PastePlane(source, 0, 0, 3), 0);
  EXPECT_EQ(target.PastePlane(Filled(4, 4, 1, 77), 0, 0, 0), 0);
}

TEST(Registration, BlendsFadeUpToTheRampEndAndCopyBeyond) {
  struct Case {
    bool columns;
    int flag;
    std::vector<int> expected;  // along the blend direction, canvas 0..9
  };
  for (const Case& k :
       {Case{true, 0, {0, 0, 0, 0, 200, 200, 200, 200, 200, 200}},
        Case{true, 1, {0, 0, 0, 0, 0, 50, 100, 150, 200, 200}}, Case{false, 1, {0, 0, 0, 0, 0, 50, 100, 150, 200, 200}},
        Case{false, 0, {0, 0, 0, 0, 200, 200, 200, 200, 200, 200}}}) {
    CPlanarImage self = k.columns ? Filled(10, 3, 3, 0) : Filled(3, 10, 3, 0);
    self.GetOverlayMask()[0] = 9;
    CPlanarImage other = k.columns ? Filled(8, 5, 3, 200) : Filled(5, 8, 3, 200);
    (k.columns ? other.x : other.y) = 4;
    (k.columns ? other.y : other.x) = -1;
    const int r = k.columns ? self.BlendColumns(other, 8, k.flag) : self.BlendRows(other, 8, k.flag);
    EXPECT_EQ(r, 1);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 10; ++i) {
        const int idx = k.columns ? 2 * 10 + i : i * 3 + 2;
        EXPECT_EQ(self.GetPlane(c)[idx], k.expected[static_cast<std::size_t>(i)])
            << (k.columns ? "columns" : "rows") << " flag " << k.flag << " at " << i;
      }
    EXPECT_EQ(self.GetOverlayMask()[0], 9);
  }
}

TEST(Registration, BlendsRefuseDisjointOrDifferentImages) {
  CPlanarImage self = Filled(10, 10, 1, 5);
  CPlanarImage other = Filled(4, 4, 1, 200);
  other.x = 10;
  EXPECT_EQ(self.BlendColumns(other, 0, 0), 0);
  EXPECT_EQ(self.BlendRows(other, 0, 0), 0);
  CPlanarImage colour = Filled(4, 4, 3, 200);
  EXPECT_EQ(self.BlendColumns(colour, 0, 0), 0);
  for (std::size_t i = 0; i < self.GetPlaneSize(); ++i) ASSERT_EQ(self.GetPlane(0)[i], 5);
}

}  // namespace
}  // namespace kp
