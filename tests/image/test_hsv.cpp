/*
 * Checks the RGB and HSV conversions at each level, from single pixels to whole images and
 * palettes, together with the tone tables applied in between. Fixed tables and an exhaustive
 * comparison with the double formulas pin down the byte functions. Those byte functions then serve
 * as the reference for CHsvImage and the palette functions, and the image round trip in turn is
 * the reference for MapRgbThroughHsv. A wrong byte conversion can therefore make the later tests
 * fail or agree on a wrong value, so look at the byte tests first.
 */
#include "image/hsv.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace kp {
namespace {

using Rgb = std::array<int, 3>;

// Serves both directions, so each triple is read as RGB or as (h, s, v) depending on the suite.
// The members are ints, which lets the byte results widen without a cast.
struct ByteCase {
  Rgb in;
  Rgb out;
};

// RGB -> (h, s, v).
class RgbToHsvBytesTable : public ::testing::TestWithParam<ByteCase> {};

// Hue maps a full turn to 255 and fractions are dropped. For (128, 64, 0) the hue is 30 degrees,
// 30 / 360 * 255 = 21.25, giving 21; for (100, 50, 50) the saturation is 50 / 100 * 255 = 127.5,
// giving 127.
TEST_P(RgbToHsvBytesTable, GivesTruncatedHueSaturationValue) {
  const ByteCase& c = GetParam();
  std::uint8_t h, s, v;
  RgbToHsvBytes(c.in[0], c.in[1], c.in[2], h, s, v);
  EXPECT_EQ((Rgb{h, s, v}), c.out);
}

INSTANTIATE_TEST_SUITE_P(Hsv, RgbToHsvBytesTable,
                         ::testing::Values(ByteCase{{255, 0, 0}, {0, 255, 255}}, ByteCase{{255, 255, 255}, {0, 0, 255}},
                                           ByteCase{{0, 0, 0}, {0, 0, 0}}, ByteCase{{0, 255, 0}, {85, 255, 255}},
                                           ByteCase{{0, 0, 255}, {170, 255, 255}},
                                           // 300 degrees: the negative hue wraps
                                           ByteCase{{255, 0, 255}, {212, 255, 255}},
                                           ByteCase{{128, 64, 0}, {21, 255, 128}},
                                           ByteCase{{100, 50, 50}, {0, 127, 100}},
                                           ByteCase{{0, 255, 91}, {100, 255, 255}}));

// (h, s, v) -> RGB.
class HsvToRgbBytesTable : public ::testing::TestWithParam<ByteCase> {};

// For (130, 200, 200), 130 / 255 * 6 = 3.06 selects sector 3. Red is 200 * (1 - 200 / 255) = 43.1,
// green falls to 190.8 and blue keeps the value 200, giving (43, 190, 200). With saturation 0 the
// hue has no effect.
TEST_P(HsvToRgbBytesTable, GivesTruncatedRgb) {
  const ByteCase& c = GetParam();
  std::uint8_t r, g, b;
  HsvToRgbBytes(c.in[0], c.in[1], c.in[2], r, g, b);
  EXPECT_EQ((Rgb{r, g, b}), c.out);
}

INSTANTIATE_TEST_SUITE_P(Hsv, HsvToRgbBytesTable,
                         ::testing::Values(ByteCase{{140, 0, 77}, {77, 77, 77}},
                                           ByteCase{{255, 255, 255}, {255, 0, 0}},  // hue 255 is hue 0
                                           ByteCase{{0, 255, 255}, {255, 0, 0}}, ByteCase{{85, 255, 255}, {0, 255, 0}},
                                           ByteCase{{170, 255, 255}, {0, 0, 255}},
                                           ByteCase{{130, 200, 200}, {43, 190, 200}}));

TEST(Hsv, DoubleConversionsAreInverse) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 10000; ++i) {
    const double r = u(rng), g = u(rng), b = u(rng);
    double h, s, v, r2, g2, b2;
    RgbToHsv(r, g, b, h, s, v);
    ASSERT_GE(h, 0.0);
    // Hue is a fraction of a turn, and a full turn has to come out as 0.0, not 1.0.
    ASSERT_LT(h, 1.0);
    HsvToRgb(h, s, v, r2, g2, b2);
    ASSERT_NEAR(r2, r, 1e-12);
    ASSERT_NEAR(g2, g, 1e-12);
    ASSERT_NEAR(b2, b, 1e-12);
  }
}

// The byte functions are the double formulas on byte / 255, scaled by 255 and
// truncated, evaluated exactly: a double evaluation may land just below an
// exact integer, which the small lift in the reference undoes (a true
// fraction here is never closer than 1 / 65025 to the next integer).
TEST(Hsv, ByteConversionsAreTheDoubleFormulasTruncatedExactly) {
  // The lift turns 84.9999999999 into 85, yet 84.99998 still gives 84 because 1e-9 is far below
  // the smallest true gap of about 1.5e-5.
  auto trunc255 = [](double x) { return static_cast<int>(x * 255.0 + 1e-9); };
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 256; ++c) {
        std::uint8_t o[3];
        double d[3];
        RgbToHsvBytes(a, b, c, o[0], o[1], o[2]);
        RgbToHsv(a / 255.0, b / 255.0, c / 255.0, d[0], d[1], d[2]);
        ASSERT_EQ((Rgb{o[0], o[1], o[2]}), (Rgb{trunc255(d[0]), trunc255(d[1]), trunc255(d[2])}))
            << "rgb " << a << " " << b << " " << c;
        // The same triple is now read as (h, s, v), so one pass over the 256^3 inputs covers both
        // directions. Hue byte 255 reaches HsvToRgb as exactly 1.0.
        HsvToRgbBytes(a, b, c, o[0], o[1], o[2]);
        HsvToRgb(a / 255.0, b / 255.0, c / 255.0, d[0], d[1], d[2]);
        ASSERT_EQ((Rgb{o[0], o[1], o[2]}), (Rgb{trunc255(d[0]), trunc255(d[1]), trunc255(d[2])}))
            << "hsv " << a << " " << b << " " << c;
      }
}

// The fixed seed makes a failure repeatable. The distribution draws ints because the standard does
// not allow it to be instantiated for 8-bit types.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(0, 255);
  std::vector<std::uint8_t> v(n);
  for (auto& x : v) x = static_cast<std::uint8_t>(u(rng));
  return v;
}

TEST(HsvImage, HoldsValueSaturationHuePlanesAndConvertsBack) {
  // Large enough to be converted in several chunks.
  const int w = 400, h = 300;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  // The buffer is planar: n red bytes, then n green, then n blue, so pixel i sits at i, n + i and
  // 2 * n + i.
  const std::vector<std::uint8_t> rgb = RandomBytes(3 * n, 3);
  CHsvImage hsv(w, h, rgb.data());
  ASSERT_EQ(hsv.GetWidth(), w);
  ASSERT_EQ(hsv.GetHeight(), h);
  std::vector<std::uint8_t> back(3 * n, 0);
  hsv.ToRgb(back.data());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t H, S, V, R, G, B;
    RgbToHsvBytes(rgb[i], rgb[n + i], rgb[2 * n + i], H, S, V);
    ASSERT_EQ(hsv.GetPlane(CHsvImage::kValue)[i], V);
    ASSERT_EQ(hsv.GetPlane(CHsvImage::kSaturation)[i], S);
    ASSERT_EQ(hsv.GetPlane(CHsvImage::kHue)[i], H);
    // The way back starts from truncated bytes, so the result is compared with a reconverted pixel
    // and not with the input. Magenta (255, 0, 255), for instance, has hue 212 and returns with
    // red 252.
    HsvToRgbBytes(H, S, V, R, G, B);
    ASSERT_EQ((Rgb{back[i], back[n + i], back[2 * n + i]}), (Rgb{R, G, B}));
  }
}

TEST(HsvImage, PlaneOrderIsValueSaturationHue) {
  // Pixels red and 50 % blue.
  const std::uint8_t rgb[] = {255, 0, 0, 0, 0, 128};
  // The planar bytes give pixel 0 = (255, 0, 0) and pixel 1 = (0, 0, 128).
  CHsvImage hsv(2, 1, rgb);
  const CBytePlane v = hsv.PlaneToByte(CHsvImage::kValue);
  const CBytePlane s = hsv.PlaneToByte(CHsvImage::kSaturation);
  const CBytePlane hue = hsv.PlaneToByte(CHsvImage::kHue);
  EXPECT_EQ(v.GetBytes()[0], 255);
  EXPECT_EQ(v.GetBytes()[1], 128);
  EXPECT_EQ(s.GetBytes()[1], 255);
  EXPECT_EQ(hue.GetBytes()[0], 0);
  EXPECT_EQ(hue.GetBytes()[1], 170);
}

TEST(HsvImage, PlaneFromByteReplacesOnlyThatPlaneOfMatchingSize) {
  const std::uint8_t rgb[] = {255, 0, 0, 0, 0, 128};
  CHsvImage hsv(2, 1, rgb);
  const std::uint8_t dim[] = {100, 64};
  hsv.PlaneFromByte(CBytePlane(2, 1, dim), CHsvImage::kValue);
  // The 1 x 2 plane holds as many bytes as the image needs, so the shape has to be compared, not
  // the size. Had it been taken, the lower saturation would make the zero components in the
  // expected output nonzero.
  hsv.PlaneFromByte(CBytePlane(1, 2, dim), CHsvImage::kSaturation);  // wrong shape
  hsv.PlaneFromByte(CBytePlane(2, 1, dim), 3);                       // no such plane
  std::uint8_t out[6] = {};
  hsv.ToRgb(out);
  EXPECT_EQ((std::vector<int>(out, out + 6)), (std::vector<int>{100, 0, 0, 0, 0, 64}));
}

TEST(HsvPalette, ConvertsBgrEntriesAndZeroesTheFourthByte) {
  std::vector<std::uint8_t> pal(1024);
  for (int i = 0; i < 256; ++i) {
    pal[4 * i] = static_cast<std::uint8_t>(255 - i);  // blue
    pal[4 * i + 1] = static_cast<std::uint8_t>(i / 2);
    pal[4 * i + 2] = static_cast<std::uint8_t>(i);  // red
    pal[4 * i + 3] = 0xAA;
  }
  // The filler 0x55 and the 0xAA in the source show that the fourth byte is really written as 0,
  // neither skipped nor copied.
  std::vector<std::uint8_t> hsv(1024, 0x55);
  RgbPaletteToHsv(pal.data(), hsv.data());
  for (int i = 0; i < 256; ++i) {
    std::uint8_t h, s, v;
    RgbToHsvBytes(pal[4 * i + 2], pal[4 * i + 1], pal[4 * i], h, s, v);
    ASSERT_EQ((std::array<int, 4>{hsv[4 * i], hsv[4 * i + 1], hsv[4 * i + 2], hsv[4 * i + 3]}),
              (std::array<int, 4>{v, s, h, 0}));
  }
  // Back in place.
  std::vector<std::uint8_t> rgb = hsv;
  rgb[3] = 0x77;
  // Source and target are the same array, so an entry must be read before it is overwritten. The
  // untouched hsv supplies the expected values.
  HsvPaletteToRgb(rgb.data(), rgb.data());
  for (int i = 0; i < 256; ++i) {
    std::uint8_t r, g, b;
    HsvToRgbBytes(hsv[4 * i + 2], hsv[4 * i + 1], hsv[4 * i], r, g, b);
    ASSERT_EQ((std::array<int, 4>{rgb[4 * i], rgb[4 * i + 1], rgb[4 * i + 2], rgb[4 * i + 3]}),
              (std::array<int, 4>{b, g, r, 0}));
  }
}

TEST(ToneTables, IdentityAndGamma) {
  std::uint8_t id[256], lut[256];
  MakeIdentityLut(id);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(id[i], i);

  ASSERT_EQ(MakeGammaLut(lut, 100), 1);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(lut[i], i) << i;

  // Gamma is given in percent and the exponent is 100 / gamma: 50 squares the normalized value and
  // darkens, 200 takes the root and brightens. The ends 0 and 255 stay fixed.
  ASSERT_EQ(MakeGammaLut(lut, 50), 1);
  EXPECT_EQ(lut[128], 64);  // trunc(255 * (128/255)^2)
  EXPECT_EQ(lut[0], 0);
  EXPECT_EQ(lut[255], 255);

  ASSERT_EQ(MakeGammaLut(lut, 200), 1);
  EXPECT_EQ(lut[64], 127);  // trunc(255 * sqrt(64/255)) = trunc(127.75)
}

// The filler 42 reveals a write made before the argument is refused.
TEST(ToneTables, NonPositiveGammaIsRefusedAndLeavesTheTable) {
  for (int g : {0, -5}) {
    std::uint8_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = 42;
    EXPECT_EQ(MakeGammaLut(lut, g), 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(lut[i], 42);
  }
}

TEST(MapRgbThroughHsv, EqualsTheHsvImageRoundTripWithTables) {
  const int w = 300, h = 250;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  const std::vector<std::uint8_t> rgb = RandomBytes(3 * n, 11);
  std::uint8_t vt[256], st[256], ht[256];
  for (int i = 0; i < 256; ++i) {
    vt[i] = static_cast<std::uint8_t>(255 - i);
    st[i] = static_cast<std::uint8_t>(i / 2);
    // The sum wraps modulo 256, so hue 200 becomes 300 - 256 = 44.
    ht[i] = static_cast<std::uint8_t>(i + 100);
  }
  CHsvImage hsv(w, h, rgb.data());
  for (int p = 0; p < 3; ++p) {
    const std::uint8_t* t = p == CHsvImage::kValue ? vt : p == CHsvImage::kSaturation ? st : ht;
    std::uint8_t* d = hsv.GetPlane(p);
    // Each plane is mapped through its own table between the two conversions, which is the work
    // MapRgbThroughHsv has to match in one call.
    for (std::size_t i = 0; i < n; ++i) d[i] = t[d[i]];
  }
  std::vector<std::uint8_t> expected(3 * n);
  hsv.ToRgb(expected.data());

  std::vector<std::uint8_t> got = rgb;  // in place
  MapRgbThroughHsv(got.data(), got.data(), n, vt, st, ht);
  EXPECT_EQ(got, expected);

  // Null tables leave their component.
  std::vector<std::uint8_t> plain(3 * n), viaImage(3 * n);
  MapRgbThroughHsv(rgb.data(), plain.data(), n, nullptr, nullptr, nullptr);
  // Even without tables the bytes pass through HSV and lose fractions, so the reference is the
  // image round trip and not rgb.
  CHsvImage(w, h, rgb.data()).ToRgb(viaImage.data());
  EXPECT_EQ(plain, viaImage);
}

}  // namespace
}  // namespace kp
