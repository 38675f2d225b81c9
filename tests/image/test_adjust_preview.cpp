/*
 * Tests the palette-based preview without a dialog. Setup reduces a small image to palette
 * indices, ApplyIntensityTable and SetHsiOffsets change the palette, and Render turns indices and
 * palette back into pixels. The expected colours follow from flat input whose palette entry is
 * looked up through its first pixel.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "image/adjust_preview.h"
#include "image/hsv.h"

namespace kp {
namespace {

// w x h pixels in four flat colours (blue, green, red order).
std::vector<std::uint8_t> FourColours(int w, int h) {
  const std::uint8_t colours[4][3] = {{40, 0, 255}, {0, 200, 0}, {200, 100, 50}, {255, 255, 255}};
  std::vector<std::uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Doubling before the integer division picks the quadrant: with w = 37, x = 18 gives 36 / 37
      // = 0 and x = 19 gives 38 / 37 = 1. The index stays within 0 to 3.
      const auto& c = colours[(y * 2 / h) * 2 + (x * 2 / w)];
      std::copy(c, c + 3, &px[(static_cast<size_t>(y) * w + x) * 3]);
    }
  return px;
}

TEST(AdjustPreview, FewColoursSurviveQuantisingAndAnIdentityTableKeepsThem) {
  const auto src = FourColours(37, 21);  // 3 x 37 is not a multiple of 4
  CAdjustPreview p;
  ASSERT_TRUE(p.Setup(37, 21, src.data()));
  const auto quantised = p.Render();
  ASSERT_EQ(quantised.size(), src.size());
  // Quantising may move a channel by up to 2, so later renders are compared with this result and
  // not with the source.
  for (size_t i = 0; i < src.size(); ++i) ASSERT_LE(std::abs(quantised[i] - src[i]), 2) << i;
  std::uint8_t identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<std::uint8_t>(i);
  p.ApplyIntensityTable(identity);
  const auto again = p.Render();
  EXPECT_EQ(again, quantised) << "an identity table changes nothing";
  p.SetHsiOffsets(0, 0, 0);
  EXPECT_EQ(p.Render(), quantised);
}

TEST(AdjustPreview, HueWrapsAndSaturationAndIntensityClamp) {
  const auto src = FourColours(16, 16);
  CAdjustPreview p;
  ASSERT_TRUE(p.Setup(16, 16, src.data()));
  const int red = src[2] == 255 ? p.Index()[0] : -1;  // top-left pixel: the reddish colour
  ASSERT_GE(red, 0);
  // Entries are 4 bytes wide; in the HSV palette byte 0 is value, byte 1 saturation and byte 2
  // hue.
  const int hue0 = p.HsvPalette()[4 * red + 2];
  ASSERT_GT(hue0, 236) << "a hue near the top of the circle, so +20 must wrap";
  p.SetHsiOffsets(20, -300, 0);
  std::array<std::uint8_t, 1024> back{};
  RgbPaletteToHsv(p.Palette().data(), back.data());
  EXPECT_EQ(back[4 * red + 1], 0) << "saturation -300 clamps to 0";
  // Without saturation the colour is grey: value kept.
  EXPECT_EQ(p.Palette()[4 * red], p.Palette()[4 * red + 2]);
  // Offsets count from the unmodified palette and do not add up: hue is again hue0 + 20, and the
  // saturation removed above is back.
  p.SetHsiOffsets(20, 0, 300);
  RgbPaletteToHsv(p.Palette().data(), back.data());
  EXPECT_EQ(back[4 * red], 255) << "intensity clamps to 255";
  EXPECT_NEAR(back[4 * red + 2], (hue0 + 20) % 256, 3) << "hue " << hue0 << " + 20 wraps past 255";
}

TEST(AdjustPreview, FitsTheImageIntoTheClientKeepingItsAspect) {
  const struct {
    int w, h, cw, ch;
    std::array<int, 2> fit;
  } cases[] = {{400, 200, 300, 300, {300, 150}},
               {200, 400, 300, 300, {150, 300}},
               {640, 480, 800, 600, {800, 600}},
               {0, 10, 300, 300, {0, 0}}};
  // The smaller of the two scales wins: 400 x 200 in 300 x 300 uses 0.75 and gives 300 x 150.
  // Images are enlarged too, and a zero side gives 0 x 0.
  for (const auto& c : cases) EXPECT_EQ(CAdjustPreview::FitDisplay(c.w, c.h, c.cw, c.ch), c.fit) << c.w << "x" << c.h;
}

TEST(AdjustPreview, RefusesAnEmptyImage) {
  CAdjustPreview p;
  EXPECT_FALSE(p.Setup(0, 5, nullptr));
  EXPECT_FALSE(p.IsReady());
}

}  // namespace
}  // namespace kp
