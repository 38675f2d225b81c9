// Channel levels: tables, mapping and tinting, auto levels, density curves and dragging.
#include <gtest/gtest.h>

#include <vector>

#include "acquire/multispectral/model/capture_set.h"
#include "acquire/multispectral/model/levels.h"

using kp::CChannel;
using kp::CChannelList;
using kp::CMultispectralCapture;

// The expected values pin rounding and precedence. Stretching truncates: (1500 - 1000) x 65535 /
// 1000 = 32767.5 gives 32767, and 1999 gives 65469. With white at or below black there is no range
// to divide by, so the table becomes a step at white. Black alone subtracts and stops at 0. With
// both switches on, 16384 maps to 32767 rather than staying 16384, which shows that the stretch
// was chosen.
TEST(LevelTable, ValuesFollowTheLevelRules) {
  const struct {
    const char* name;
    int black, white;
    bool stretch, subtract;
    int in, out;
  } cases[] = {
      {"stretch middle", 1000, 2000, true, false, 1500, 32767},
      {"stretch at white", 1000, 2000, true, false, 2000, 65535},
      {"stretch above white", 1000, 2000, true, false, 65535, 65535},
      {"stretch below black", 1000, 2000, true, false, 999, 0},
      {"stretch at black", 1000, 2000, true, false, 1000, 0},
      {"stretch just under white", 1000, 2000, true, false, 1999, 65469},
      {"threshold when white <= black: below", 3000, 2000, true, false, 1999, 0},
      {"threshold when white <= black: from white", 3000, 2000, true, false, 2000, 65535},
      {"black only: at black", 700, 65535, false, true, 700, 0},
      {"black only: top", 700, 65535, false, true, 65535, 65535 - 700},
      {"black only: below", 700, 65535, false, true, 100, 0},
      {"stretch wins over black", 0, 32768, true, true, 16384, 32767},
      {"identity", 5000, 6000, false, false, 12345, 12345},
  };
  // The table has one entry for each 16-bit input, so a sample can index it directly without a
  // range check.
  std::vector<uint16_t> t(65536);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kp::BuildLevelTable16(t.data(), c.black, c.white, c.stretch, c.subtract);
    EXPECT_EQ(t[static_cast<size_t>(c.in)], c.out);
  }
}

TEST(MapCapture, FluorescenceTakesTheInputComponentTintedWithTheDisplayColour) {
  CChannel red;
  red.display_color = 0x000000FF;  // RGB 255, 0, 0
  // Components are stored blue, green, red, so 1 selects green: 1500 in the first pixel and 3000
  // in the second. The bounds use the same order, which is why 1000 and 2000 sit in the middle.
  red.input_channel = 1;
  red.adjust_white = 1;
  red.lower_bound = {0, 1000, 0};
  red.upper_bound = {65535, 2000, 65535};
  CChannel half = red;
  half.display_color = 0x00800040;  // blue 128, green 0, red 64
  // The copy keeps the input component and the bounds, but with the white adjustment off the
  // bounds must have no effect. The raw 1500 and 3000 are tinted directly.
  half.adjust_white = 0;
  CChannelList list = {red, half};
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 2, 1, 1, 1, 100));
  const std::vector<uint16_t> capture = {50000, 1500, 7, 9, 3000, 60000};  // two pixels, blue green red
  kp::MapCapture16(set, 0, capture.data());
  const uint16_t* out = set.GetPlane16(0);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 6), (std::vector<uint16_t>{0, 0, 32767, 0, 0, 65535}));
  kp::MapCapture16(set, 1, capture.data());
  out = set.GetPlane16(1);
  // trunc(1500 x 128 / 255) = 752, trunc(1500 x 64 / 255) = 376
  EXPECT_EQ(std::vector<uint16_t>(out, out + 6), (std::vector<uint16_t>{752, 0, 376, 1505, 0, 752}));
}

// A wide-field channel keeps its three components apart instead of spreading one over the display
// colour. Equal inputs of 1000 with black levels 100, 200 and 300 make a mixed-up component order
// visible in the result.
TEST(MapCapture, WideFieldLevelsEachComponentWithItsOwnLevels) {
  CChannel wf;
  wf.wide_field = 1;
  wf.adjust_black = 1;
  wf.lower_bound = {100, 200, 300};
  wf.hide_display_color = 1;
  CChannelList list = {wf};
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 1, 1, 1, 1, 100));
  const std::vector<uint16_t> capture = {1000, 1000, 1000};
  kp::MapCapture16(set, 0, capture.data());
  const uint16_t* out = set.GetPlane16(0);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{900, 800, 700}));
}

TEST(AutoLevels, CutsFourTenthsOfAPercentAtEachEnd) {
  // Uniform image: both levels at the value.
  std::vector<uint8_t> grey(100 * 100 * 3, 77);
  // 8-bit input still yields levels on the 16-bit scale, so 77 comes back as 77 x 256 = 19712.
  EXPECT_EQ(kp::AutoLevels8(grey.data(), 100 * 100, 1), std::make_pair(77 * 256, 77 * 256));
  std::vector<uint16_t> flat(50 * 3, 4321);
  // 50 pixels: 0.4 % is 0 pixels, so the full range.
  EXPECT_EQ(kp::AutoLevels16(flat.data(), 50, 0), std::make_pair(0, 65535));
  // 1000 pixels of 0 .. 999 in red: d = 4 leaves out 0..2 and 997..999.
  std::vector<uint16_t> ramp(1000 * 3, 0);
  for (int i = 0; i < 1000; ++i) ramp[static_cast<size_t>(i) * 3 + 2] = static_cast<uint16_t>(i);
  // The cut ends at the value where the running count reaches 4: 0, 1, 2, 3 from below gives 3,
  // and 999, 998, 997, 996 from above gives 996.
  EXPECT_EQ(kp::AutoLevels16(ramp.data(), 1000, 2), std::make_pair(3, 996));
  std::vector<uint16_t> uniform16(1000 * 3, 4321);
  EXPECT_EQ(kp::AutoLevels16(uniform16.data(), 1000, 0), std::make_pair(4321, 4321));
}

// A curve holds drawing heights, not counts: 0 is the top and 128 the baseline. Two neighbouring
// 8-bit values share a bin, so 200 lands in bin 100 and 255 in bin 127. A share of 5 % gives 128 -
// 64 = 64, and from 10 % upwards the height stays at 0.
TEST(DensityCurves, BinsReachTheTopAtTenPercent) {
  // A 5-megapixel dark frame: every pixel in bin 0, drawn at the top.
  const std::size_t n = 2592 * 1944;
  std::vector<uint8_t> dark(n * 3, 0);
  kp::DensityCurves curves{};
  kp::ComputeDensityCurves(dark.data(), n, curves);
  EXPECT_EQ(curves[0][0], 0);
  EXPECT_EQ(curves[2][0], 0);
  EXPECT_EQ(curves[1][1], 128);
  // 1000 pixels: 100 at 200 (10 %), 50 at 10 (5 %), the rest at 255.
  std::vector<uint8_t> px(1000 * 3, 255);
  for (int i = 0; i < 100; ++i) px[static_cast<size_t>(i) * 3] = 200;
  for (int i = 100; i < 150; ++i) px[static_cast<size_t>(i) * 3] = 10;
  kp::ComputeDensityCurves(px.data(), 1000, curves);
  EXPECT_EQ(curves[0][100], 0);
  EXPECT_EQ(curves[0][5], 64);
  EXPECT_EQ(curves[0][127], 0);
  EXPECT_EQ(curves[0][50], 128);
}

// The arguments are black, white and the number of steps moved. The level is first cut down to a
// whole step: 5 x 512 + 100 counts as step 5, and two steps down give 3 x 512 = 1536. White
// dragged far up stops at step 127, which is 65024. A level that would pass its partner stops on
// it, and black stops at 0.
TEST(DensityDrag, LevelsMoveInStepsOf512WithinTheirPartner) {
  EXPECT_EQ(kp::DragWhiteLevel(0, 65535, 500), 65024);
  EXPECT_EQ(kp::DragWhiteLevel(10 * 512, 65535, -500), 10 * 512);
  EXPECT_EQ(kp::DragBlackLevel(0, 20 * 512, 500), 20 * 512);
  EXPECT_EQ(kp::DragBlackLevel(5 * 512 + 100, 65535, -2), 3 * 512);
  EXPECT_EQ(kp::DragBlackLevel(0, 65535, -3), 0);
}
