/*
 * Checks tone tables, the curve file and three-byte composed pixels against small values that can
 * be worked out by hand. Four floats describe a curve; the tests take them to a 256-entry table,
 * and to a file and back, and expect the straight diagonal wherever the floats can't be used. The
 * pixel tests fill, invert, stretch, render and count tiny buffers whose channels are numbered
 * red, green, blue but stored in the reverse order. No test needs another to run first, and the
 * file tests remove what they write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "image/compose/colour_composition.h"

namespace kp {
namespace {

// The process id keeps test processes that run side by side from sharing a file; within one
// process only the name tells files apart.
std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("kp_cc_" + std::to_string(::getpid()) + "_" + name);
}

// n may be smaller than the data, which is how a cut-off file is made. The stream closes on
// return, so the bytes are written out before a reader opens the file.
void WriteBytes(const std::filesystem::path& p, const void* data, std::size_t n) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

TEST(ToneTables, LogAndExpHitTheirEndsAndKnownMiddles) {
  // 255 ln(16) / ln(256) = 127.5; 255 ln 2 / ln 256 = 31.875;
  // 255 (e^(128/255) - 1) / (e - 1) = 96.9.
  const ToneTable log = LogTable();
  EXPECT_EQ(log[0], 0);
  // Fractions are cut off, not rounded: 31.875 gives 31 here and 96.9 gives 96 below.
  EXPECT_EQ(log[1], 31);
  EXPECT_EQ(log[15], 127);
  EXPECT_EQ(log[255], 255);
  const ToneTable exp = ExpTable();
  EXPECT_EQ(exp[0], 0);
  EXPECT_EQ(exp[128], 96);
  EXPECT_EQ(exp[255], 255);
}

TEST(ToneTables, TwoPointCurveIsThePolylineThroughItsPoints) {
  struct Case {
    ToneCurve curve;
    int in, out;
  };
  // Values worked out from the polyline's three pieces by hand.
  const Case cases[] = {
      {{0.25f, 0.5f, 0.75f, 0.5f}, 0, 0},      {{0.25f, 0.5f, 0.75f, 0.5f}, 10, 20},
      {{0.25f, 0.5f, 0.75f, 0.5f}, 63, 127},   {{0.25f, 0.5f, 0.75f, 0.5f}, 190, 127},
      {{0.25f, 0.5f, 0.75f, 0.5f}, 200, 145},  {{0.25f, 0.5f, 0.75f, 0.5f}, 254, 253},
      {{0.25f, 0.5f, 0.75f, 0.5f}, 255, 255},  {{0.5f, 0.25f, 0.75f, 0.75f}, 64, 32},
      {{0.5f, 0.25f, 0.75f, 0.75f}, 150, 109}, {{0.5f, 0.25f, 0.75f, 0.75f}, 200, 200},
  };
  // Input 63 pins the first join: 0.25 x 255 is 63.75, yet 127 is expected, the flat middle's
  // 127.5 cut down, and not the 126 that the first piece's slope of 2 gives. Input 200 lies on the
  // last piece: 127.5 + (200 - 191.25) x 2 = 145.
  for (const Case& c : cases) {
    EXPECT_EQ(CurveTable(c.curve)[c.in], c.out) << c.curve.x1 << "," << c.curve.y1 << " at " << c.in;
  }
  const ToneTable identity = CurveTable(ToneCurve{});
  for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i);
}

TEST(ToneTables, UnusableCurvesGiveTheIdentity) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One fault a row: a NaN, y1 above 1, y2 below 0, x1 above x2, and x1 equal to x2, which leaves
  // the middle piece no width to divide by.
  const ToneCurve bad[] = {
      {nan, 0.5f, 0.75f, 0.5f},   {0.25f, 1.5f, 0.75f, 0.5f}, {0.25f, 0.5f, 0.75f, -0.1f},
      {0.75f, 0.5f, 0.25f, 0.5f}, {0.5f, 0.2f, 0.5f, 0.8f},
  };
  for (const ToneCurve& c : bad) {
    EXPECT_FALSE(c.Usable());
    const ToneTable t = CurveTable(c);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
  }
}

TEST(CurveFile, RoundTripsSixteenLittleEndianFloats) {
  const auto path = TempFile("good.CCL");
  ASSERT_TRUE(WriteCurveFile(path.string(), {0.25f, 0.5f, 0.75f, 0.125f}));
  EXPECT_EQ(std::filesystem::file_size(path), 16u);
  std::ifstream in(path, std::ios::binary);
  float raw[4];
  // Reads the file without ReadCurveFile, so an error made alike in writing and reading can't
  // hide. The floats are taken in the host's byte order, which matches on a little-endian machine.
  in.read(reinterpret_cast<char*>(raw), sizeof raw);
  EXPECT_EQ(raw[0], 0.25f);
  EXPECT_EQ(raw[3], 0.125f);
  ToneCurve read;
  EXPECT_TRUE(ReadCurveFile(path.string(), read));
  EXPECT_EQ(read.x1, 0.25f);
  EXPECT_EQ(read.y1, 0.5f);
  EXPECT_EQ(read.x2, 0.75f);
  EXPECT_EQ(read.y2, 0.125f);
  std::filesystem::remove(path);
}

TEST(CurveFile, DamagedFilesFallBackToTheDiagonal) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> values;
    std::size_t bytes;
  };
  // The short case has four good values but writes only 12 bytes, three floats, so its length
  // alone must fail it.
  const Case cases[] = {
      {"short", {0.25f, 0.5f, 0.75f, 0.5f}, 12},     {"empty", {}, 0},
      {"nan", {0.25f, nan, 0.75f, 0.5f}, 16},        {"out of range", {0.25f, 0.5f, 2.0f, 0.5f}, 16},
      {"unordered", {0.75f, 0.5f, 0.25f, 0.5f}, 16},
  };
  for (const Case& c : cases) {
    const auto path = TempFile("bad.CCL");
    WriteBytes(path, c.values.data(), c.bytes);
    // Starts from values that are neither the file's nor the diagonal's, so a reader that fails
    // without resetting its output is caught.
    ToneCurve read{0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_FALSE(ReadCurveFile(path.string(), read)) << c.name;
    EXPECT_EQ(read.x1, 0.0f) << c.name;
    EXPECT_EQ(read.y1, 0.0f) << c.name;
    EXPECT_EQ(read.x2, 1.0f) << c.name;
    EXPECT_EQ(read.y2, 1.0f) << c.name;
    std::filesystem::remove(path);
  }
}

TEST(ComposedPixels, ChannelsAreBytesTwoOneZeroOfEachPixel) {
  std::vector<std::uint8_t> px(4 * 3, 0);
  const std::uint8_t red[4] = {1, 2, 3, 4};
  // One source byte goes to each pixel, so the source must hold as many bytes as px has pixels.
  // The next call passes null and gets the constant 9 instead.
  FillChannel(px, 0, red, 0);
  FillChannel(px, 2, nullptr, 9);
  EXPECT_EQ(px, (std::vector<std::uint8_t>{9, 0, 1, 9, 0, 2, 9, 0, 3, 9, 0, 4}));
  InvertChannel(px, 1);
  EXPECT_EQ(px[1], 255);
  std::vector<std::uint8_t> display;
  // Green is 255 in px by now, so the zeros expected in the middle bytes show that the other
  // channels are blanked, not copied.
  RenderComposition(px, 2, 0, display);  // red alone
  EXPECT_EQ(display, (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4}));
  RenderComposition(px, 1, 2, display);  // blue as grey
  EXPECT_EQ(display[0], 9);
  EXPECT_EQ(display[1], 9);
  EXPECT_EQ(display[2], 9);
}

TEST(ComposedPixels, SpanStretchesAndLeavesAConstantChannelAlone) {
  std::vector<std::uint8_t> px = {0, 0, 10, 0, 0, 15, 0, 0, 20};
  SpanChannel(px, 0);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[5], 127);  // (15 - 10) / 10 * 255 = 127.5
  EXPECT_EQ(px[8], 255);
  // Least and greatest are both 7, a range of zero that the stretch can't divide by.
  std::vector<std::uint8_t> flat = {7, 7, 7, 7, 7, 7};
  SpanChannel(flat, 1);
  EXPECT_EQ(flat, (std::vector<std::uint8_t>{7, 7, 7, 7, 7, 7}));
}

TEST(ComposedPixels, HistogramCountsRowsOfTheRealLength) {
  // 5 pixels a row: 15 bytes, which a 4-byte row padding would misread.
  const int w = 5, h = 3;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3);
  for (int i = 0; i < w * h; ++i) {
    px[i * 3 + 0] = 200;                           // blue
    // Gives each pixel a green level of its own, 0 to 14, so a pixel skipped or read twice shows
    // as a count other than 1.
    px[i * 3 + 1] = static_cast<std::uint8_t>(i);  // green
    px[i * 3 + 2] = 100;                           // red
  }
  const auto counts = CountComposition(px, w, h);
  EXPECT_EQ(counts[0][100], 15u);
  EXPECT_EQ(counts[2][200], 15u);
  for (int i = 0; i < w * h; ++i) EXPECT_EQ(counts[1][i], 1u) << i;
}

}  // namespace
}  // namespace kp
