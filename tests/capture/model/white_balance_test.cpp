// White-balance arithmetic and the tone dialogs' scales, against the figures of their description.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "capture/model/white_balance.h"

namespace kp::capture::test {
namespace {

TEST(WhiteBalanceMath, TargetRatios) {
  TargetRatios t = ComputeTargetRatios(255, 255, 255);
  EXPECT_FLOAT_EQ(t.redToGreen, 1.0f);
  EXPECT_FLOAT_EQ(t.blueToGreen, 1.0f);
  t = ComputeTargetRatios(255, 0, 200);
  EXPECT_FLOAT_EQ(t.redToGreen, 255.0f);
  EXPECT_FLOAT_EQ(t.blueToGreen, 255.0f);
  t = ComputeTargetRatios(200, 250, 255);
  EXPECT_FLOAT_EQ(t.redToGreen, 0.8f);
}

TEST(WhiteBalanceMath, SpotWindowAroundTheClickedPoint) {
  const struct {
    int x, y, scrollX;
    float zoom;
    bool halved;
    int w, h;
    SpotWindow expected;
  } cases[] = {
      {101, 51, 0, 1.0f, false, 640, 480, {92, 42, 16, 16}},     // point (100, 50)
      {3, 3, 0, 1.0f, false, 640, 480, {0, 0, 16, 16}},          // (2, 2): the window starts at 0
      {639, 479, 0, 1.0f, false, 640, 480, {630, 470, 10, 10}},  // (638, 478): cut at the edge
      {100, 40, 300, 2.0f, false, 640, 480, {192, 12, 16, 16}},  // zoom 2, scroll 300: x 200
      {100, 100, 0, 1.0f, true, 640, 480, {92, 42, 16, 16}},     // halved height: y 50
  };
  for (const auto& c : cases) {
    const SpotWindow w = ComputeSpotWindow(c.x, c.y, c.scrollX, 0, c.zoom, c.halved, c.w, c.h);
    EXPECT_EQ(w.left, c.expected.left) << c.x << "," << c.y;
    EXPECT_EQ(w.top, c.expected.top) << c.x << "," << c.y;
    EXPECT_EQ(w.width, c.expected.width) << c.x << "," << c.y;
    EXPECT_EQ(w.height, c.expected.height) << c.x << "," << c.y;
  }
}

TEST(WhiteBalanceMath, MosaicMeansByRowAndColumnParity) {
  // 4 x 2: row 0 = G1 R G1 R = 10 20 10 20, row 1 = B G2 B G2 = 30 40 30 40.
  const std::vector<uint8_t> f = {10, 20, 10, 20, 30, 40, 30, 40};
  const MosaicMeans m = ComputeMosaicMeans(f.data(), 4, 2);
  EXPECT_FLOAT_EQ(m.green1, 10.0f);
  EXPECT_FLOAT_EQ(m.red, 20.0f);
  EXPECT_FLOAT_EQ(m.blue, 30.0f);
  EXPECT_FLOAT_EQ(m.green2, 40.0f);
}

TEST(WhiteBalanceMath, AChannelWithMeanZeroGetsTheRangeMaximum) {
  const struct {
    float overall, current, mean, min, max, expected;
  } cases[] = {
      {100.0f, 1.5f, 0.0f, 0.5f, 4.0f, 4.0f},   // infinite, limited to the maximum
      {100.0f, 1.0f, 50.0f, 0.5f, 4.0f, 2.0f},  // 100 x 1 / 50
      {100.0f, 1.0f, 10.0f, 0.5f, 4.0f, 4.0f},  // 10, limited to the range
      {10.0f, 1.0f, 100.0f, 0.5f, 4.0f, 0.5f},  // 0.1, limited to the minimum
      {100.0f, 1.0f, 10.0f, 1.0f, 0.0f, 10.0f}, // no range: not limited
      {100.0f, 1.5f, 0.0f, 1.0f, 0.0f, 1.5f},   // no range and infinite: the camera keeps its gain
      {0.0f, 1.5f, 0.0f, 0.5f, 4.0f, 1.5f},     // a black frame: 0 / 0 keeps the gain
      {100.0f, 1.5f, NAN, 0.5f, 4.0f, 1.5f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(FrameMeansGain(c.overall, c.current, c.mean, c.min, c.max), c.expected)
        << c.overall << " " << c.current << " " << c.mean;
}

TEST(ToneScales, ContrastAndGammaPositions) {
  EXPECT_EQ(ContrastToPosition(2.0f, true), 25);
  EXPECT_EQ(ContrastToPosition(0.5f, true), -49);
  EXPECT_EQ(ContrastToPosition(0.5f, false), -50);
  EXPECT_EQ(ContrastToPosition(5.0f, true), 100);
  EXPECT_EQ(ContrastToPosition(9.0f, true), 100);
  EXPECT_FLOAT_EQ(ContrastFromPosition(-50), 0.5f);
  EXPECT_FLOAT_EQ(ContrastFromPosition(25), 2.0f);
  EXPECT_EQ(GammaToPosition(1.5f), 37);
  EXPECT_FLOAT_EQ(GammaFromPosition(50), 2.0f);
}

}  // namespace
}  // namespace kp::capture::test
