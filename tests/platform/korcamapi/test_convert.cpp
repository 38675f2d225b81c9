// Conversions on known Bayer fixtures: demosaicing to the right colours, sample widths, flips,
// light-source correction, tone properties, byte order and interleaved rows.

#include <gtest/gtest.h>

#include "sim_camera.h"

using korcam_test::attach_and_open;
using korcam_test::set;
using korcam_test::site;

namespace {

// Raw frames of known colours are built here, passed through the SDK's conversion calls and
// compared with the expected output. mosaic() turns a colour function into a Bayer buffer by
// asking site() which channel each pixel sees, rgb24() converts it, and expect_pixel() checks one
// pixel of the blue-green-red result. Properties set on the camera change later conversions, so a
// reference image has to be taken before the property under test is set. kFast and kQuality differ
// only in the demosaicing; both leave light-source correction off.
constexpr KORCAM_CONVERSION kFast{KORCAM_DEMOSAIC_FAST, KORCAM_CORRECTION_NONE};
constexpr KORCAM_CONVERSION kQuality{KORCAM_DEMOSAIC_HIGH_QUALITY, KORCAM_CORRECTION_NONE};

struct Rgb {
  int r, g, b;
};

// A w x h bottom-row-first mosaic (offsets 0) of the colour colour_at(row, column).
template <class T, class F>
std::vector<T> mosaic(int32_t w, int32_t h, F colour_at) {
  std::vector<T> raw(static_cast<size_t>(w) * h);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      const Rgb p = colour_at(r, c);
      // Sensor rows count up from the last buffer row. With h = 48, buffer row 47, column 0 is
      // sensor row 0, a red site; buffer row 0, column 0 is sensor row 47, a green one. Sites 1
      // and 2 both take green.
      const int s = site(r, c, 0, 0, h);
      raw[static_cast<size_t>(r) * w + c] = static_cast<T>(s == 0 ? p.r : s == 3 ? p.b : p.g);
    }
  }
  return raw;
}

// The flag sixteen tells the SDK how wide the samples behind the untyped pointer are, so it must
// match the element type of raw. A refused conversion is recorded but the zero-filled buffer is
// still returned.
std::vector<uint8_t> rgb24(KORCAM_HANDLE cam, const void* raw, int32_t w, int32_t h, bool sixteen,
                           const KORCAM_CONVERSION& c) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  EXPECT_TRUE(korcam_convert_rgb24(cam, out.data(), raw, w, h, sixteen, &c)) << korcam_last_error();
  return out;
}

void expect_pixel(const std::vector<uint8_t>& bgr, int32_t w, int32_t r, int32_t c, Rgb want, int tolerance) {
  // Three bytes per pixel, blue first. The index is not range-checked, so r and c must lie inside
  // the image.
  const uint8_t* p = &bgr[(static_cast<size_t>(r) * w + c) * 3];
  EXPECT_NEAR(p[2], want.r, tolerance) << "red at " << r << "," << c;
  EXPECT_NEAR(p[1], want.g, tolerance) << "green at " << r << "," << c;
  EXPECT_NEAR(p[0], want.b, tolerance) << "blue at " << r << "," << c;
}

}  // namespace

TEST(KorcamConvert, DemosaicingGivesTheMosaicsColours) {
  auto cam = attach_and_open("colour5m");
  const int32_t w = 64, h = 48;
  const Rgb left{200, 100, 50}, right{30, 160, 220};
  // Left half one colour, right half another; the lower rows of the buffer darker.
  const auto raw = mosaic<uint8_t>(w, h, [&](int32_t r, int32_t c) {
    Rgb p = c < w / 2 ? left : right;
    // Halving the rows below 24 makes the two ends of the buffer differ, so an output with its
    // rows reversed would fail.
    if (r < h / 2) p = {p.r / 2, p.g / 2, p.b / 2};
    return p;
  });
  for (const auto& conversion : {kFast, kQuality}) {
    SCOPED_TRACE(conversion.demosaic);
    const auto out = rgb24(cam, raw.data(), w, h, false, conversion);
    // The four points cover the four kinds of site: with 48 rows, (36, 8) is Gb, (37, 55) Gr, (6,
    // 9) blue and (7, 54) red. All lie well away from the colour edges at row 24 and column 32,
    // where interpolation would mix neighbours.
    expect_pixel(out, w, 36, 8, left, 1);
    expect_pixel(out, w, 37, 55, right, 1);
    expect_pixel(out, w, 6, 9, Rgb{100, 50, 25}, 1);
    expect_pixel(out, w, 7, 54, Rgb{15, 80, 110}, 1);
  }
}

TEST(KorcamConvert, SampleWidthsConvertByTheHighByte) {
  auto cam = attach_and_open("colour5m");
  const int32_t w = 32, h = 32;
  const auto raw16 = mosaic<uint16_t>(w, h, [](int32_t, int32_t) { return Rgb{40000, 20480, 4096}; });
  std::vector<uint16_t> out48(static_cast<size_t>(w) * h * 3);
  ASSERT_TRUE(korcam_convert_rgb48(cam, out48.data(), raw16.data(), w, h, 1, &kQuality));
  const uint16_t* p = &out48[(16 * w + 16) * 3];
  EXPECT_NEAR(p[2], 40000, 2);
  EXPECT_NEAR(p[1], 20480, 2);
  EXPECT_NEAR(p[0], 4096, 2);
  // Sixteen-bit samples reach 8-bit output by their high byte: 40000 >> 8 = 156, 20480 >> 8 = 80,
  // 4096 >> 8 = 16.
  expect_pixel(rgb24(cam, raw16.data(), w, h, true, kFast), w, 16, 16, Rgb{40000 >> 8, 20480 >> 8, 4096 >> 8}, 0);

  const auto raw8 = mosaic<uint8_t>(w, h, [](int32_t, int32_t) { return Rgb{200, 100, 0}; });
  ASSERT_TRUE(korcam_convert_rgb48(cam, out48.data(), raw8.data(), w, h, 0, &kFast));
  p = &out48[(16 * w + 16) * 3];
  // Widening multiplies by 257, so that 255 becomes 65535, the full range. 200 becomes 51400,
  // where a plain shift by 8 would give 51200.
  EXPECT_EQ(p[2], 200 * 257);
  EXPECT_EQ(p[1], 100 * 257);
  EXPECT_EQ(p[0], 0);
}

TEST(KorcamConvert, HighByteFirstSamplesAreRead) {
  auto cam = attach_and_open("colour3m");
  const int32_t w = 16, h = 16;
  auto raw = mosaic<uint16_t>(w, h, [](int32_t, int32_t) { return Rgb{0xC800, 0x6400, 0x3200}; });
  // Swaps each sample's bytes, 0xC800 becoming 0x00C8. Read without swapping back, its high byte
  // would be 0 and the pixel black. The colour5m test above passes unswapped samples, so the order
  // depends on the camera.
  for (auto& v : raw) v = static_cast<uint16_t>((v >> 8) | (v << 8));
  expect_pixel(rgb24(cam, raw.data(), w, h, true, kFast), w, 8, 8, Rgb{0xC8, 0x64, 0x32}, 0);
}

TEST(KorcamConvert, FlipPropertyFlipsColourOutputsOnly) {
  auto cam = attach_and_open("colour5m");
  const int32_t w = 32, h = 24;
  // Red changes with the row and green with the column, so either mirroring shows. The largest
  // values, 4 * 23 + 10 = 102 and 3 * 31 + 20 = 113, fit a byte.
  const auto raw = mosaic<uint8_t>(w, h, [](int32_t r, int32_t c) { return Rgb{4 * r + 10, 3 * c + 20, 40}; });
  std::vector<uint8_t> grey_plain(w * h), grey_flipped(w * h);
  const auto plain = rgb24(cam, raw.data(), w, h, false, kFast);
  ASSERT_TRUE(korcam_convert_grey8(cam, grey_plain.data(), raw.data(), w, h, 0, &kFast));
  struct Case {
    float flip;
    bool mirrored, flipped;
  };
  // The property acts as two bits: 1 mirrors columns, 2 flips rows and 3 does both.
  for (const auto& c : {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
    set(cam, KORCAM_PROP_FLIP, c.flip);
    const auto out = rgb24(cam, raw.data(), w, h, false, kFast);
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t x = 0; x < w; ++x) {
        // Finds the unflipped pixel that should land at (r, x); mirrored with w = 32, output
        // column 0 comes from column 31.
        const int32_t sr = c.flipped ? h - 1 - r : r, sx = c.mirrored ? w - 1 - x : x;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(out[(r * w + x) * 3 + k], plain[(sr * w + sx) * 3 + k]) << c.flip;
      }
    }
    ASSERT_TRUE(korcam_convert_grey8(cam, grey_flipped.data(), raw.data(), w, h, 0, &kFast));
    EXPECT_EQ(grey_flipped, grey_plain) << "grey keeps the raw geometry";
  }
}

TEST(KorcamConvert, MonoFramesConvertAsTheyAre) {
  auto cam = attach_and_open("mono1m");
  const int32_t w = 20, h = 10;
  std::vector<uint8_t> raw(w * h);
  // The 200 pixels get the distinct values 0 to 199, so a moved or blended pixel cannot go
  // unnoticed.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> grey(w * h);
  ASSERT_TRUE(korcam_convert_grey8(cam, grey.data(), raw.data(), w, h, 0, &kQuality));
  EXPECT_EQ(grey, raw);
  const auto colour = rgb24(cam, raw.data(), w, h, false, kQuality);
  for (size_t i = 0; i < raw.size(); ++i) {
    ASSERT_EQ(colour[3 * i], raw[i]);
    ASSERT_EQ(colour[3 * i + 1], raw[i]);
    ASSERT_EQ(colour[3 * i + 2], raw[i]);
  }
  std::vector<uint16_t> grey16(w * h);
  ASSERT_TRUE(korcam_convert_grey16(cam, grey16.data(), raw.data(), w, h, 0, &kQuality));
  EXPECT_EQ(grey16[37], 37 * 257);
}

TEST(KorcamConvert, LightSourceCorrectionKeepsGreyAndStrengthensColour) {
  auto cam = attach_and_open("colour5m");
  const int32_t w = 32, h = 32;
  const auto neutral = mosaic<uint8_t>(w, h, [](int32_t, int32_t) { return Rgb{120, 120, 120}; });
  const auto pink = mosaic<uint8_t>(w, h, [](int32_t, int32_t) { return Rgb{180, 120, 140}; });
  const auto plain = rgb24(cam, pink.data(), w, h, false, kFast);
  // Relies on the light-source constants being consecutive from fluorescent to LED.
  for (int32_t light = KORCAM_LIGHT_FLUORESCENT; light <= KORCAM_LIGHT_LED; ++light) {
    SCOPED_TRACE(light);
    const KORCAM_CONVERSION c{KORCAM_DEMOSAIC_FAST, light};
    expect_pixel(rgb24(cam, neutral.data(), w, h, false, c), w, 16, 16, Rgb{120, 120, 120}, 1);
    const auto corrected = rgb24(cam, pink.data(), w, h, false, c);
    const uint8_t* p = &corrected[(16 * w + 16) * 3];
    const uint8_t* q = &plain[(16 * w + 16) * 3];
    // Uncorrected, red leads green by about 180 - 120 = 60; each correction must widen that gap
    // while the neutral patch stays at 120.
    EXPECT_GT(p[2] - p[1], q[2] - q[1]) << "red further from green";
  }
}

TEST(KorcamConvert, ToneProperties) {
  auto cam = attach_and_open("colour5m");
  const int32_t w = 16, h = 16;
  struct Case {
    int32_t id;
    float value;
    int in, out;
  };
  // Contrast 2 doubles the distance from mid-grey: 128 - 2 * 28 = 72. Gamma 2 takes the square
  // root on a 0 to 1 scale: 255 * sqrt(64 / 255) is about 128. Brightness adds, level gain
  // multiplies and black level subtracts.
  const Case cases[] = {
      {KORCAM_PROP_BRIGHTNESS, 20, 100, 120}, {KORCAM_PROP_CONTRAST, 2, 100, 72},    {KORCAM_PROP_GAMMA, 2, 64, 128},
      {KORCAM_PROP_LEVEL_GAIN, 2, 60, 120},   {KORCAM_PROP_BLACK_LEVEL, 10, 60, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto raw = mosaic<uint8_t>(w, h, [&](int32_t, int32_t) { return Rgb{c.in, c.in, c.in}; });
    // Put back after the case, or its effect would carry over into the next one.
    float before = korcam_test::property(cam, c.id);
    set(cam, c.id, c.value);
    expect_pixel(rgb24(cam, raw.data(), w, h, false, kFast), w, 8, 8, Rgb{c.out, c.out, c.out}, 1);
    set(cam, c.id, before);
  }
  const auto pink = mosaic<uint8_t>(w, h, [](int32_t, int32_t) { return Rgb{180, 120, 140}; });
  set(cam, KORCAM_PROP_SATURATION, 0);
  const auto grey = rgb24(cam, pink.data(), w, h, false, kFast);
  const uint8_t* p = &grey[(8 * w + 8) * 3];
  EXPECT_NEAR(p[0], p[1], 1);
  EXPECT_NEAR(p[1], p[2], 1);
}

TEST(KorcamConvert, InterleavedFramesOfTheCurrentHeightAreReordered) {
  auto cam = attach_and_open("slow3m:mono");
  const int32_t w = 2080, h = 1536;
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h);
  for (int32_t d = 0; d < h; ++d) std::fill_n(raw.begin() + static_cast<size_t>(d) * w, w, static_cast<uint8_t>(d));
  std::vector<uint8_t> grey(raw.size());
  ASSERT_TRUE(korcam_convert_grey8(cam, grey.data(), raw.data(), w, h, 0, &kFast));
  for (int32_t n : {0, 1, 2, 3, 1534, 1535}) {
    // Even output rows come from the first half of the buffer, odd ones from the second: row 2
    // from 1, row 3 from 768 + 1 = 769. The fill wraps at 256, so the expected row number is cast
    // the same way.
    const int32_t d = n % 2 == 0 ? n / 2 : h / 2 + (n - 1) / 2;
    EXPECT_EQ(grey[static_cast<size_t>(n) * w], static_cast<uint8_t>(d)) << n;
  }
  std::vector<uint8_t> small(w * 4), small_out(w * 4);
  for (int32_t d = 0; d < 4; ++d) std::fill_n(small.begin() + d * w, w, static_cast<uint8_t>(d));
  ASSERT_TRUE(korcam_convert_grey8(cam, small_out.data(), small.data(), w, 4, 0, &kFast));
  EXPECT_EQ(small_out, small) << "another height is not the camera's interleaved frame";
}

TEST(KorcamConvert, BadArgumentsAreRefused) {
  auto cam = attach_and_open("colour5m");
  std::vector<uint8_t> raw(64), out(64 * 3);
  // Each call spoils one argument and keeps the others valid: the source, the width, the
  // conversion record, then the handle, which has an error code of its own.
  EXPECT_FALSE(korcam_convert_rgb24(cam, out.data(), nullptr, 8, 8, 0, &kFast));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_INVALID_ARGUMENT);
  EXPECT_FALSE(korcam_convert_rgb24(cam, out.data(), raw.data(), 0, 8, 0, &kFast));
  EXPECT_FALSE(korcam_convert_rgb24(cam, out.data(), raw.data(), 8, 8, 0, nullptr));
  EXPECT_FALSE(korcam_convert_rgb24(nullptr, out.data(), raw.data(), 8, 8, 0, &kFast));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_INVALID_HANDLE);
}
