/*
 * Runs the colour operations on small images built in the test and compares single pixels or whole
 * planes with values worked out by hand or by a second route. A test usually makes the target as a
 * copy of the source, so the formats match, and then calls the operation on the pair. Helpers turn
 * planes into int triples or vectors for comparison, and several tests also check that masks and
 * calibration come through. Equalize is also called directly on a byte plane, and the last tests
 * tie colour results to the grey ones and check that mismatched targets stay unchanged.
 */
#include "image/colour_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "image/hsv.h"

#include "support/image_fixtures.h"

namespace kp {
namespace {

using test::ExpectMasksAndCalibrationOf;
using test::RandomImage;

using Rgb = std::array<int, 3>;

// One-row image of the given pixels; masks carry a pattern and the
// calibration is not the default, so that a change to either shows.
CPlanarImage RowImage(const std::vector<Rgb>& pixels, int channels) {
  CPlanarImage img;
  const int w = static_cast<int>(pixels.size());
  img.Create(w, 1, channels);
  for (int x = 0; x < w; ++x) {
    // With one channel only the first component of each pixel is read; the other two are ignored.
    for (int c = 0; c < channels; ++c) img.GetPlane(c)[x] = static_cast<std::uint8_t>(pixels[x][c]);
    // The masks have periods 2 and 3: overlay runs 0, 1, 0, 1 and segment 255, 0, 0, 255. A
    // one-pixel image therefore has overlay 0 and segment 255.
    img.GetOverlayMask()[x] = static_cast<std::uint8_t>(x % 2);
    img.GetSegmentMask()[x] = static_cast<std::uint8_t>(x % 3 == 0 ? 255 : 0);
  }
  img.SetCalibration(0.5, 0.25, 40.0);
  return img;
}

// Each value is tripled only to fit the pixel type; the image has a single plane.
CPlanarImage GreyRow(const std::vector<int>& values) {
  std::vector<Rgb> px;
  for (int v : values) px.push_back({v, v, v});
  return RowImage(px, 1);
}

// A grey pixel is returned as three equal components, so planes 1 and 2 are not touched. The index
// counts through the plane, so in an image of several rows it is y * width + x.
Rgb PixelOf(const CPlanarImage& img, int x) {
  if (!img.IsColor()) return {img.GetPlane(0)[x], img.GetPlane(0)[x], img.GetPlane(0)[x]};
  return {img.GetPlane(0)[x], img.GetPlane(1)[x], img.GetPlane(2)[x]};
}

// Widens the bytes to int, so that they compare with int lists and a failure prints numbers rather
// than characters.
std::vector<int> GreyOf(const CPlanarImage& img) {
  return std::vector<int>(img.GetPlane(0), img.GetPlane(0) + img.GetPlaneSize());
}

std::vector<std::uint8_t> Plane(const CPlanarImage& img, int index) {
  return std::vector<std::uint8_t>(img.GetPlane(index), img.GetPlane(index) + img.GetPlaneSize());
}

// ---------------------------------------------------------------- AdjustHsi

struct HsiCase {
  // Becomes part of the test's name, so it must be unique in the list and hold only letters,
  // digits and underscores.
  std::string name;
  Rgb in;
  int intensity, saturation, hue;
  Rgb out;
};

class AdjustHsiColour : public ::testing::TestWithParam<HsiCase> {};

// Hue is circular while the other two clamp. Hue 100 + 200 = 300 wraps to 44 and 100 - 110 = -10
// wraps to 246, but value 100 + 200 stops at 255 and saturation 127 - 200 stops at 0.
TEST_P(AdjustHsiColour, ShiftsTheHsvComponents) {
  const HsiCase& c = GetParam();
  const CPlanarImage src = RowImage({c.in}, 3);
  CPlanarImage dst(src);
  AdjustHsi(src, dst, c.intensity, c.saturation, c.hue);
  EXPECT_EQ(PixelOf(dst, 0), c.out);
  ExpectMasksAndCalibrationOf(dst, src);
}

// (0, 255, 91) is hue 100 at full saturation and value; (100, 50, 50) is
// hue 0, saturation 127, value 100.
INSTANTIATE_TEST_SUITE_P(
    ColourOps, AdjustHsiColour,
    ::testing::Values(HsiCase{"HueWrapsAbove255", {0, 255, 91}, 0, 0, 200, {246, 255, 0}},  // hue 44
                      HsiCase{"HueWrapsBelow0", {0, 255, 91}, 0, 0, -110, {255, 0, 54}},    // hue 246
                      HsiCase{"Intensity", {100, 50, 50}, 100, 0, 0, {200, 100, 100}},
                      HsiCase{"IntensityClampsAt255", {100, 50, 50}, 200, 0, 0, {255, 128, 128}},
                      HsiCase{"SaturationClampsAt0", {100, 50, 50}, 0, -200, 0, {100, 100, 100}},
                      HsiCase{"SaturationClampsAt255", {100, 50, 50}, 0, 200, 0, {100, 0, 0}}),
    [](const auto& info) { return info.param.name; });

// Covers both clamps: 250 + 10 = 260 gives 255, and 5 - 10 = -5 gives 0.
TEST(ColourOps, AdjustHsiOnGreyAddsTheIntensityClamped) {
  const CPlanarImage src = GreyRow({0, 5, 128, 250, 255});
  CPlanarImage up(src), down(src), other(src);
  AdjustHsi(src, up, 10, 0, 0);
  AdjustHsi(src, down, -10, 0, 0);
  AdjustHsi(src, other, 0, 50, 50);  // saturation and hue mean nothing on grey
  EXPECT_EQ(GreyOf(up), (std::vector<int>{10, 15, 138, 255, 255}));
  EXPECT_EQ(GreyOf(down), (std::vector<int>{0, 0, 118, 240, 245}));
  EXPECT_EQ(GreyOf(other), GreyOf(src));
  ExpectMasksAndCalibrationOf(up, src);
}

// ---------------------------------------------------------------- gamma

TEST(ColourOps, ApplyGammaLutMapsTheGreyPlaneOrTheValue) {
  // One entry for each byte value, so a pixel can index it directly. The table for 50 takes 128 to
  // 64, in line with 255 * (128 / 255)^2 = 64.25, and leaves both ends fixed.
  std::uint8_t lut[256];
  ASSERT_EQ(MakeGammaLut(lut, 50), 1);

  const CPlanarImage grey = GreyRow({0, 128, 255});
  CPlanarImage g(grey);
  ApplyGammaLut(grey, g, lut);
  EXPECT_EQ(GreyOf(g), (std::vector<int>{0, 64, 255}));

  // (128, 64, 0): hue 21, full saturation, value 128 -> value 64.
  const CPlanarImage colour = RowImage({{128, 64, 0}}, 3);
  CPlanarImage c(colour);
  ApplyGammaLut(colour, c, lut);
  // Green is 31 and not half of 64 because the hue is held as the whole number 21, slightly under
  // the exact angle: 64 * 21 * 6 / 256 = 31.5, cut to 31.
  EXPECT_EQ(PixelOf(c, 0), (Rgb{64, 31, 0}));

  // A null table must leave the target as it was.
  CPlanarImage untouched(colour);
  ApplyGammaLut(colour, untouched, nullptr);
  EXPECT_EQ(PixelOf(untouched, 0), (Rgb{128, 64, 0}));
}

// ---------------------------------------------------------------- Monochrome

struct MonoCase {
  Rgb in;
  // Chooses the grey formula; 0, 1 and 2 are accepted.
  int mode;
  int grey;
};

class MonochromeTable : public ::testing::TestWithParam<MonoCase> {};

TEST_P(MonochromeTable, WritesTheGreyValueToAllPlanes) {
  const MonoCase& c = GetParam();
  const CPlanarImage src = RowImage({c.in}, 3);
  CPlanarImage dst(src);
  Monochrome(src, dst, c.mode);
  EXPECT_EQ(PixelOf(dst, 0), (Rgb{c.grey, c.grey, c.grey}));
  ExpectMasksAndCalibrationOf(dst, src);
}

// For (10, 20, 40), mode 0 gives the largest component, 40; mode 1 the mean, 70 / 3 = 23; mode 2 a
// weighted sum that agrees with the Rec. 709 weights, 2.1 + 14.3 + 2.9 = 19.3, so 19. The grey
// pixels guard against a weighted sum that lands just under 19 and is cut to 18.
INSTANTIATE_TEST_SUITE_P(ColourOps, MonochromeTable,
                         ::testing::Values(MonoCase{{255, 0, 0}, 0, 255}, MonoCase{{255, 0, 0}, 1, 85},
                                           MonoCase{{255, 0, 0}, 2, 54}, MonoCase{{10, 20, 40}, 0, 40},
                                           MonoCase{{10, 20, 40}, 1, 23}, MonoCase{{10, 20, 40}, 2, 19},
                                           // a grey pixel keeps its value exactly
                                           MonoCase{{19, 19, 19}, 2, 19}, MonoCase{{255, 255, 255}, 2, 255}));

// Mode 2 is valid, so the refusal can only come from the image being grey.
TEST(ColourOps, MonochromeRefusesGreyImages) {
  const CPlanarImage grey = GreyRow({10, 200});
  CPlanarImage g(grey);
  Monochrome(grey, g, 2);
  EXPECT_EQ(GreyOf(g), GreyOf(grey));
}

TEST(ColourOps, MonochromeRefusesOtherModes) {
  // 3 and -1 lie directly outside the accepted range on either side.
  for (int mode : {3, -1, 100}) {
    const CPlanarImage src = RowImage({{10, 20, 40}}, 3);
    CPlanarImage dst(src);
    Monochrome(src, dst, mode);
    EXPECT_EQ(PixelOf(dst, 0), (Rgb{10, 20, 40})) << mode;
  }
}

// ---------------------------------------------------------------- Equalize

TEST(ColourOps, EqualizeSpreadsLevelsByCumulativeCounts) {
  // The lowest level keeps its value, and a level v becomes low + trunc((255 - low) * k / m),
  // where m counts the pixels above the lowest level and k those of them up to v. Here 20 has k =
  // m = 2, so it becomes 10 + 245 = 255.
  const CPlanarImage two = GreyRow({10, 20, 20, 10});
  CPlanarImage a(two);
  Equalize(two, a);
  EXPECT_EQ(GreyOf(a), (std::vector<int>{10, 255, 255, 10}));

  // Counts 2, 1, 1 at 50, 100, 200: 100 -> 50 + trunc(205 * 1 / 2).
  const CPlanarImage three = GreyRow({50, 100, 50, 200});
  CPlanarImage b(three);
  Equalize(three, b);
  EXPECT_EQ(GreyOf(b), (std::vector<int>{50, 152, 50, 255}));
  ExpectMasksAndCalibrationOf(b, three);
}

// With a single level no pixel lies above the lowest, so the divisor of the spreading formula
// would be 0; the operation has to stop before it.
TEST(ColourOps, EqualizeOfAUniformPlaneLeavesTheImage) {
  const CPlanarImage grey = GreyRow({77, 77, 77});
  CPlanarImage g(grey);
  Equalize(grey, g);
  EXPECT_EQ(GreyOf(g), GreyOf(grey));

  // Value 200 everywhere, hues differ: not even the HSV round trip runs.
  const CPlanarImage colour = RowImage({{200, 13, 7}, {3, 200, 151}, {200, 200, 200}}, 3);
  CPlanarImage c(colour);
  Equalize(colour, c);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(c, x), PixelOf(colour, x));

  CBytePlane plane(3, 2);
  plane.GetBytes()[0] = 0;  // all zero: one level
  plane.Equalize();
  EXPECT_EQ(plane.GetBytes()[5], 0);
}

TEST(ColourOps, EqualizeCountsBeyond32Bits) {
  // 4200 x 4200 pixels, nearly all at level 100: 255 * 17.6e6 does not fit
  // in 32 bits.
  const int side = 4200;
  // The 64-bit type also carries the expected value below: 255 * 17,640,000 = 4,498,200,000, past
  // the 32-bit limit of 4,294,967,295.
  const std::uint64_t n = static_cast<std::uint64_t>(side) * side;
  CBytePlane plane(side, side);
  std::uint8_t* p = plane.GetBytes();
  std::fill(p, p + n, 100);
  // One pixel at 0 fixes the low end, and one at 200 keeps level 100 from being the top level,
  // which would map to 255 whatever the counts.
  p[0] = 0;
  p[n - 1] = 200;
  plane.Equalize();
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], static_cast<int>(255 * (n - 2) / (n - 1)));  // 254
  EXPECT_EQ(p[n - 1], 255);
}

// ---------------------------------------------------------------- Negative, MaxContrast, Sketch

TEST(ColourOps, NegativeInvertsColourBytesAndTwiceGivesTheImageBack) {
  const CPlanarImage src = RandomImage(9, 7, 3, 5);
  CPlanarImage once(src);
  Negative(src, once);
  for (int c = 0; c < 3; ++c)
    for (std::size_t i = 0; i < src.GetPlaneSize(); ++i) ASSERT_EQ(once.GetPlane(c)[i], 255 - src.GetPlane(c)[i]);
  ExpectMasksAndCalibrationOf(once, src);
  // Inverting bytes loses nothing, since 255 - (255 - v) = v. A detour through HSV would round,
  // and the exact comparison would fail.
  CPlanarImage twice(once);
  Negative(once, twice);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Plane(twice, c), Plane(src, c));

  const CPlanarImage grey = GreyRow({0, 1, 254});
  CPlanarImage g(grey);
  Negative(grey, g);
  EXPECT_EQ(GreyOf(g), (std::vector<int>{255, 254, 1}));
  ExpectMasksAndCalibrationOf(g, grey);
}

TEST(ColourOps, MaxContrastStretchesTheRange) {
  const CPlanarImage src = GreyRow({50, 100, 150, 60});
  CPlanarImage dst(src);
  MaxContrast(src, dst);
  // (v - 50) / 100 * 255, truncated; 100 -> 127.5 -> 127.
  EXPECT_EQ(GreyOf(dst), (std::vector<int>{0, 127, 255, 25}));

  // A uniform plane has no range and becomes 0.
  const CPlanarImage flat = GreyRow({90, 90});
  // This differs from Equalize, which leaves a uniform plane unchanged.
  CPlanarImage f(flat);
  MaxContrast(flat, f);
  EXPECT_EQ(GreyOf(f), (std::vector<int>{0, 0}));
}

// 8 x 6 plane: columns 0..3 at low, 4..7 at high.
CPlanarImage VerticalStep(int channels, int low, int high) {
  // Masks and calibration stay as Create leaves them; the tests using this image look at pixels
  // only.
  CPlanarImage img;
  img.Create(8, 6, channels);
  for (int c = 0; c < channels; ++c)
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) img.GetPlane(c)[y * 8 + x] = static_cast<std::uint8_t>(x < 4 ? low : high);
  return img;
}

TEST(ColourOps, SketchDrawsEdgesDarkOnWhite) {
  // Relative to the maximum, the magnitudes here are just 0 and 1, which any positive power leaves
  // alone, so both exponents must give the same picture. The pixel loop includes the border, so a
  // false edge there fails too.
  for (double exponent : {1.0, 0.5}) {
    const CPlanarImage src = VerticalStep(1, 0, 255);
    CPlanarImage dst(src);
    Sketch(src, dst, 3, exponent);
    // Only columns 3 and 4 see the step through the 3 x 3 kernel, both with
    // the same magnitude: they become the maximum, i.e. 0; the rest 255.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(dst.GetPlane(0)[y * 8 + x], x == 3 || x == 4 ? 0 : 255) << x << "," << y;
  }
}

TEST(ColourOps, SketchWorksOnEachColourPlaneSeparately) {
  CPlanarImage src = VerticalStep(3, 30, 200);
  // A flat plane has no gradient and must come out all white, even though red and blue have edges
  // in the same columns.
  std::fill(src.GetPlane(1), src.GetPlane(1) + src.GetPlaneSize(), 90);  // green flat
  CPlanarImage dst(src);
  Sketch(src, dst, 2, 1.0);  // aperture 2 uses the 1-wide kernel
  for (int x = 0; x < 8; ++x) {
    // The 1-wide central difference sees the step at columns 3 and 4.
    const int edge = x == 3 || x == 4 ? 0 : 255;
    // Index 8 + x is the second row, one step in from the top border.
    EXPECT_EQ(PixelOf(dst, 8 + x), (Rgb{edge, 255, edge})) << x;
  }
}

TEST(ColourOps, SketchRefusesApertureAndExponentOutOfRange) {
  const CPlanarImage src = VerticalStep(1, 0, 255);
  // Each pair breaks one limit only: the bad apertures go with exponent 1.0 and the bad exponents
  // with aperture 3, both of which the tests above use successfully.
  for (auto [aperture, exponent] : std::vector<std::pair<int, double>>{{0, 1.0}, {8, 1.0}, {3, 0.05}, {3, 10.5}}) {
    CPlanarImage dst(src);
    Sketch(src, dst, aperture, exponent);
    EXPECT_EQ(GreyOf(dst), GreyOf(src)) << aperture << " " << exponent;
  }
}

// ---------------------------------------------------------------- value-plane operations on colour

struct ValueOp {
  std::string name;
  // Called once on a colour pair and once on a grey pair, so it must accept both formats.
  std::function<void(const CPlanarImage&, CPlanarImage&)> run;
};

// A colour image gets exactly the grey operation on its HSV value plane, with
// its own hue and saturation put back; masks and calibration stay.
class ColourValuePlane : public ::testing::TestWithParam<ValueOp> {};

TEST_P(ColourValuePlane, KeepsHueAndSaturationMasksAndCalibration) {
  const ValueOp& op = GetParam();
  const CPlanarImage src = RandomImage(23, 17, 3, 42);
  CPlanarImage dst(src);
  op.run(src, dst);

  // Taken from the source, not the result, so hue and saturation are the original ones and the
  // expected pixels do not depend on the colour path under test.
  CHsvImage hsv(src.GetWidth(), src.GetHeight(), src.GetData());
  CPlanarImage grey;
  grey.Create(src.GetWidth(), src.GetHeight(), 1, hsv.GetPlane(CHsvImage::kValue));
  CPlanarImage greyOut(grey);
  op.run(grey, greyOut);

  const std::size_t n = src.GetPlaneSize();
  // Counts the pixels the grey operation altered; without it, an operation that does nothing could
  // pass the comparison.
  int changed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t r, g, b;
    HsvToRgbBytes(hsv.GetPlane(CHsvImage::kHue)[i], hsv.GetPlane(CHsvImage::kSaturation)[i], greyOut.GetPlane(0)[i], r,
                  g, b);
    ASSERT_EQ(PixelOf(dst, static_cast<int>(i)), (Rgb{r, g, b})) << "pixel " << i;
    changed += greyOut.GetPlane(0)[i] != grey.GetPlane(0)[i];
  }
  EXPECT_GT(changed, 0) << "the fixture should exercise the operation";
  ExpectMasksAndCalibrationOf(dst, src);
}

// AdjustHsi shifts intensity only, because a hue or saturation shift would break the property.
// Negative and Sketch are absent since they work on the colour planes themselves.
INSTANTIATE_TEST_SUITE_P(
    ColourOps, ColourValuePlane,
    ::testing::Values(ValueOp{"AdjustHsi", [](const CPlanarImage& s, CPlanarImage& d) { AdjustHsi(s, d, 30, 0, 0); }},
                      ValueOp{"ApplyGammaLut",
                              [](const CPlanarImage& s, CPlanarImage& d) {
                                std::uint8_t lut[256];
                                MakeGammaLut(lut, 150);
                                ApplyGammaLut(s, d, lut);
                              }},
                      ValueOp{"MaxContrast", [](const CPlanarImage& s, CPlanarImage& d) { MaxContrast(s, d); }},
                      ValueOp{"Equalize", [](const CPlanarImage& s, CPlanarImage& d) { Equalize(s, d); }}),
    [](const auto& info) { return info.param.name; });

TEST(ColourOps, OperationsIgnoreATargetOfAnotherFormat) {
  const CPlanarImage src = RandomImage(6, 4, 3, 1);
  // 4 x 6 has the same 24 pixels as 6 x 4, so comparing plane sizes alone would not tell them
  // apart. The grey target has the right width and height and differs only in channels.
  CPlanarImage other = RandomImage(4, 6, 3, 2);
  const CPlanarImage before(other);
  CPlanarImage grey = RandomImage(6, 4, 1, 3);
  const CPlanarImage greyBefore(grey);
  // The calls share each target without a reset, so one comparison of plane 0 at the end covers
  // all five.
  for (CPlanarImage* dst : {&other, &grey}) {
    Negative(src, *dst);
    Equalize(src, *dst);
    AdjustHsi(src, *dst, 10, 10, 10);
    MaxContrast(src, *dst);
    Monochrome(src, *dst, 0);
  }
  EXPECT_EQ(Plane(other, 0), Plane(before, 0));
  EXPECT_EQ(Plane(grey, 0), Plane(greyBefore, 0));
}

}  // namespace
}  // namespace kp
