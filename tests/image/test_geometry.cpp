/*
 * Checks the flips, the half turn and the quarter turns of CPlanarImage against coordinate
 * mappings. Numbered builds a patterned source, the operation under test writes a target, and
 * ExpectMoved looks up each source pixel at its mapped place, masks included. Flips and the half
 * turn need a target of the source's own format, while quarter turns reshape a target with equal
 * byte and channel counts. Both suites also cover a target that is the source itself and targets
 * that must stay unchanged.
 */
#include "image/geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kp {
namespace {

// Every byte of every plane (masks included) differs from its neighbours and
// from the same pixel of the other planes.
CPlanarImage Numbered(int w, int h, int channels) {
  // Steps of 7 run through all 256 byte values before repeating, so a plane whose pixel count is a
  // multiple of 256 would equal the next plane; pick other sizes. The intervals 2.0 and 3.0 differ
  // so that swapping them shows.
  CPlanarImage image;
  image.Create(w, h, channels, nullptr, 2.0, 3.0, 40.0);
  std::uint8_t* d = image.GetData();
  for (std::size_t i = 0; i < image.GetDataSize(); ++i) d[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return image;
}

// Rows lie back to back and nothing is range-checked. The two planes after the colour channels are
// the overlay mask and the segment mask, at 3 and 4 in a three-channel image.
std::uint8_t Pixel(const CPlanarImage& image, int plane, int row, int col) {
  return image.GetPlane(plane)[static_cast<std::size_t>(row) * image.GetWidth() + col];
}

using Mapping = std::pair<int, int> (*)(int r, int c, int w, int h);

// Checks that source (r, c) landed at mapping(r, c) in every plane.
void ExpectMoved(const CPlanarImage& src, const CPlanarImage& dst, Mapping map) {
  // The mapping gets the source's size, even when the target has its sides swapped. It sends
  // distinct pixels to distinct places, so the loops cover the whole target too.
  const int w = src.GetWidth();
  const int h = src.GetHeight();
  for (int p = 0; p < src.GetChannels() + 2; ++p)
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const auto [tr, tc] = map(r, c, w, h);
        ASSERT_EQ(Pixel(dst, p, tr, tc), Pixel(src, p, r, c)) << "plane " << p << " source (" << r << ", " << c << ")";
      }
}

// The name ends up in the test name, so it must be unique within the suite and hold only letters,
// digits or underscores.
struct StepCase {
  const char* name;
  void (*step)(const CPlanarImage&, CPlanarImage&);
  Mapping map;
};

class GeometrySteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(GeometrySteps, MovesEveryPlaneAndKeepsTheCalibration) {
  const StepCase& s = GetParam();
  // Rows shorter and longer than the 16 bytes moved at once.
  for (const auto& [w, h, channels] : {std::tuple{5, 3, 1}, std::tuple{5, 3, 3}, std::tuple{37, 5, 3}}) {
    // Width 5 never fills a 16-byte block; 37 gives two blocks and 5 bytes over.
    const CPlanarImage src = Numbered(w, h, channels);
    CPlanarImage dst(src);
    s.step(src, dst);
    EXPECT_EQ(dst.GetWidth(), w);
    EXPECT_EQ(dst.GetHeight(), h);
    double xi = 0, yi = 0, mag = 0;
    dst.GetCalibration(xi, yi, mag);
    EXPECT_EQ(xi, 2.0);
    EXPECT_EQ(yi, 3.0);
    EXPECT_EQ(mag, 40.0);
    ExpectMoved(src, dst, s.map);
  }
}

// src keeps the pattern because the step overwrites the image it reads. The odd height leaves a
// middle row that a vertical flip maps onto itself.
TEST_P(GeometrySteps, WorksWhenTheTargetIsTheSource) {
  const StepCase& s = GetParam();
  const CPlanarImage src = Numbered(21, 3, 3);
  CPlanarImage same(src);
  s.step(same, same);
  ExpectMoved(src, same, s.map);
}

TEST_P(GeometrySteps, LeavesATargetOfAnotherFormatUnchanged) {
  const StepCase& s = GetParam();
  const CPlanarImage src = Numbered(4, 3, 3);
  // The 3 x 4 target has the same 12 * 5 = 60 bytes as the source, so matching byte counts must
  // not be enough.
  for (const auto& [w, h, ch] : {std::tuple{3, 4, 3}, std::tuple{4, 3, 1}}) {
    const CPlanarImage other = Numbered(w, h, ch);
    CPlanarImage dst(other);
    s.step(src, dst);
    ASSERT_EQ(dst.GetDataSize(), other.GetDataSize());
    EXPECT_EQ(std::memcmp(dst.GetData(), other.GetData(), other.GetDataSize()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Geometry, GeometrySteps,
                         ::testing::Values(StepCase{"Rotate180", Rotate180,
                                                    [](int r, int c, int w, int h) {
                                                      // In a 5 x 3 image, (0, 1) goes to (2, 3).
                                                      return std::pair{h - 1 - r, w - 1 - c};
                                                    }},
                                           StepCase{"FlipHorizontal", FlipHorizontal,
                                                    [](int r, int c, int w, int) {
                                                      return std::pair{r, w - 1 - c};
                                                    }},
                                           StepCase{"FlipVertical", FlipVertical,
                                                    [](int r, int c, int, int h) {
                                                      return std::pair{h - 1 - r, c};
                                                    }},
                                           StepCase{"FlipBoth", FlipBoth,
                                                    [](int r, int c, int w, int h) {
                                                      return std::pair{h - 1 - r, w - 1 - c};
                                                    }}),
                         [](const ::testing::TestParamInfo<StepCase>& i) { return std::string(i.param.name); });

struct RotationCase {
  const char* name;
  bool left;
  Mapping map;
};

class Rotations : public ::testing::TestWithParam<RotationCase> {};

void Rotate(const RotationCase& r, const CPlanarImage& src, CPlanarImage& target) {
  if (r.left)
    src.RotateLeft(target);
  else
    src.RotateRight(target);
}

TEST_P(Rotations, SwapsSizeAndIntervalsAndMovesEveryPlane) {
  // Sides beyond one 32-pixel tile and not multiples of it.
  for (const auto& [w, h, ch] : {std::tuple{4, 2, 3}, std::tuple{70, 37, 3}, std::tuple{37, 70, 1}}) {
    const CPlanarImage src = Numbered(w, h, ch);
    // The target starts with the source's shape, so the call itself has to exchange the sides.
    CPlanarImage target(src);
    Rotate(GetParam(), src, target);
    EXPECT_EQ(target.GetWidth(), h);
    EXPECT_EQ(target.GetHeight(), w);
    EXPECT_EQ(target.GetChannels(), ch);
    double xi = 0, yi = 0, mag = 0;
    target.GetCalibration(xi, yi, mag);
    EXPECT_EQ(xi, 3.0);
    EXPECT_EQ(yi, 2.0);
    EXPECT_EQ(mag, 40.0);
    ExpectMoved(src, target, GetParam().map);
  }
}

TEST_P(Rotations, RotatesAnImageIntoItself) {
  const CPlanarImage src = Numbered(6, 3, 3);
  CPlanarImage image(src);
  Rotate(GetParam(), image, image);
  // Pixel takes its row stride from the width, so a wrong width must stop the test here.
  ASSERT_EQ(image.GetWidth(), 3);
  ExpectMoved(src, image, GetParam().map);
}

// The turns alternate between a and b, so no call reads the image it writes. Turning left, (0, 1)
// goes to (5, 0), (3, 5), (1, 3) and back to (0, 1).
TEST_P(Rotations, FourTurnsGiveTheSourceBack) {
  const CPlanarImage src = Numbered(7, 4, 3);
  CPlanarImage a(src);
  CPlanarImage b(src);
  Rotate(GetParam(), src, a);
  Rotate(GetParam(), a, b);
  Rotate(GetParam(), b, a);
  Rotate(GetParam(), a, b);
  ASSERT_EQ(b.GetWidth(), 7);
  ASSERT_EQ(b.GetHeight(), 4);
  EXPECT_EQ(std::memcmp(b.GetData(), src.GetData(), src.GetDataSize()), 0);
}

TEST_P(Rotations, RefusesATargetWithoutTheBytesOrChannels) {
  const CPlanarImage src = Numbered(6, 2, 3);  // 60 bytes
  // Fewer bytes; then the same 60 bytes but one channel.
  for (const auto& [w, h, ch] : {std::tuple{5, 2, 3}, std::tuple{5, 4, 1}}) {
    const CPlanarImage other = Numbered(w, h, ch);
    CPlanarImage target(other);
    Rotate(GetParam(), src, target);
    EXPECT_EQ(target.GetWidth(), w);
    EXPECT_EQ(target.GetHeight(), h);
    EXPECT_EQ(std::memcmp(target.GetData(), other.GetData(), other.GetDataSize()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Geometry, Rotations,
                         ::testing::Values(RotationCase{"Left", true,
                                                        [](int r, int c, int w, int) {
                                                          // With w = 4, the top-right pixel (0, 3) goes to (0,
                                                          // 0).
                                                          return std::pair{w - 1 - c, r};
                                                        }},
                                           RotationCase{"Right", false,
                                                        [](int r, int c, int, int h) {
                                                          return std::pair{c, h - 1 - r};
                                                        }}),
                         [](const ::testing::TestParamInfo<RotationCase>& i) { return std::string(i.param.name); });

TEST(Geometry, RotateLeftPutsTheTopRightPixelAtTheTopLeft) {
  CPlanarImage src = Numbered(4, 2, 3);
  src.GetOverlayMask()[3] = 1;  // top-right
  src.GetSegmentMask()[4] = 9;  // bottom-left
  // The copy has the markers at indexes 3 and 4, while the mask checks read indexes 0 and 7, so an
  // unrotated target fails.
  CPlanarImage target(src);
  src.RotateLeft(target);
  ASSERT_EQ(target.GetWidth(), 2);
  ASSERT_EQ(target.GetHeight(), 4);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(Pixel(target, p, 0, 0), Pixel(src, p, 0, 3));
  EXPECT_EQ(Pixel(target, 3, 0, 0), 1);
  EXPECT_EQ(Pixel(target, 4, 3, 1), 9);  // bottom-left goes to bottom-right
}

// The second turn sees the swapped size: (1, 2) goes left to (6, 1), then right to (1, 9 - 1 - 6)
// = (1, 2).
TEST(Geometry, RotateRightUndoesRotateLeft) {
  const CPlanarImage src = Numbered(9, 5, 3);
  CPlanarImage a(src);
  CPlanarImage b(src);
  src.RotateLeft(a);
  a.RotateRight(b);
  EXPECT_EQ(b.GetWidth(), 9);
  double xi = 0, yi = 0, mag = 0;
  b.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 2.0);
  EXPECT_EQ(yi, 3.0);
  EXPECT_EQ(std::memcmp(b.GetData(), src.GetData(), src.GetDataSize()), 0);
}

}  // namespace
}  // namespace kp
