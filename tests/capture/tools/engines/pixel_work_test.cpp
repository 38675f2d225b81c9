// What each engine does to a frame, on small synthetic frames with hand-worked expectations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "capture/tools/engines/bitmap_overlay.h"
#include "capture/tools/engines/focus_meter.h"
#include "capture/tools/engines/histogram_overlay.h"
#include "capture/tools/engines/saturation_overlay.h"
#include "capture/tools/engines/stub_sdk.h"

namespace kp::capture::test {
namespace {

// ---- histogram ----

TEST(HistogramBand, UniformGreyFrameFillsOneBarAndClearsTheRest) {
  HistogramBand band;
  band.monoBackground = 0;
  band.monoBar = 230;
  // The band takes each fourth column of each fourth row, so 320 x 240 gives 80 x 60 = 4800
  // samples, all in one bin. The other bins stay empty, which makes the neighbouring column 127 a
  // check for background.
  std::vector<uint8_t> frame(320 * 240, 128);
  band.Apply(frame.data(), static_cast<uint32_t>(frame.size()), 320, 240, 1);
  // 60 rows x 80 samples in bin 128, scale 1: 0 -> (0 + 3 x 4800) / 4.
  EXPECT_EQ(band.smoothed[128], 3600);
  EXPECT_EQ(band.smoothed[127], 0);
  for (int k = 0; k < 100; ++k) {
    // The band is anchored to the end of the buffer and is 100 rows high: k = 0 is row 239 and k =
    // 99 is row 140, so row 139 is the first one outside. One sample column wide per bin, it spans
    // columns 0 to 255.
    const uint8_t* row = frame.data() + (239 - k) * 320;
    EXPECT_EQ(row[128], 230) << "row " << k;
    EXPECT_EQ(row[127], 0);
    EXPECT_EQ(row[300], 128);  // right of the band
  }
  EXPECT_EQ(frame[139 * 320 + 128], 128);  // below the band
}

// The smoothed count carries over from frame to frame, so the cases seed it by hand and apply one
// frame. Integer division rounds down: (100 + 339) / 4 = 109.75 becomes 109.
TEST(HistogramBand, SmoothingIgnoresSmallChangesAndDropsEmptyBins) {
  struct Case {
    int32_t before, counted, after;
  };
  // Samples: a 1 x 1 scaled frame needs N = 76800; use 320 x 240 (every 16th pixel counted).
  const Case cases[] = {
      {100, 110, 100},  // change of 10 above 12: kept
      {100, 113, 109},  // change of 13: (100 + 3 x 113) / 4
      {100, 0, 0},      // empty bin drops at once
      {8, 4, 5},        // small count, change above 3: (3 x 4 + 8) / 4
  };
  for (const Case& c : cases) {
    HistogramBand band;
    band.smoothed[10] = c.before;
    // The filler value 200 keeps all other samples out of bin 10, so its count is exactly what the
    // loop below places there.
    std::vector<uint8_t> frame(320 * 240, 200);
    // Put `counted` samples of value 10 on the counted grid.
    int put = 0;
    // Steps of 4 match the band's sampling grid; a pixel set between grid points would not be
    // counted. For 113 samples, row 0 takes 80 and row 4 the remaining 33.
    for (int y = 0; y < 240 && put < c.counted; y += 4)
      for (int x = 0; x < 320 && put < c.counted; x += 4, ++put) frame[y * 320 + x] = 10;
    band.Apply(frame.data(), static_cast<uint32_t>(frame.size()), 320, 240, 1);
    EXPECT_EQ(band.smoothed[10], c.after) << c.before << " -> " << c.counted;
  }
}

// Bytes are stored blue, green, red, while the settings are named by colour, so barB = 0 acts on
// bar[0] and barR = 255 on bar[2].
TEST(HistogramBand, ColourBackgroundKeepsBlueAndBarsMoveHalfWayToYellow) {
  HistogramBand band;
  band.backgroundR = 0;
  band.backgroundG = 0;
  band.backgroundB = 255;
  band.barR = 255;
  band.barG = 255;
  band.barB = 0;
  std::vector<uint8_t> frame(320 * 240 * 3);
  for (size_t i = 0; i < frame.size(); i += 3) {
    frame[i] = 90;      // blue
    frame[i + 1] = 90;  // green
    frame[i + 2] = 90;  // red: value (90 + 180 + 90) / 4 = 90
  }
  band.Apply(frame.data(), static_cast<uint32_t>(frame.size()), 320, 240, 3);
  // All pixels have the value 90, so column 90 holds the only bar. Mixing happens in integers: (90
  // + 255) / 2 = 172.5 is stored as 172.
  const uint8_t* bar = &frame[(239 * 320 + 90) * 3];
  EXPECT_EQ(bar[0], 45);   // (90 + 0) / 2
  EXPECT_EQ(bar[1], 172);  // (90 + 255) / 2
  EXPECT_EQ(bar[2], 172);
  // Column 91 has an empty bin and shows the background. Its blue byte stays at 90 although
  // backgroundB is 255, while green and red fall to a third, 90 / 3 = 30.
  const uint8_t* bg = &frame[(239 * 320 + 91) * 3];
  EXPECT_EQ(bg[0], 90);
  EXPECT_EQ(bg[1], 30);
  EXPECT_EQ(bg[2], 30);
}

TEST(HistogramBand, SmallAndShortFramesAreClippedOrLeftAlone) {
  HistogramBand band;
  // 40 x 20 grey frame with a guard after it: the band covers the whole frame, nothing beyond.
  std::vector<uint8_t> buffer(40 * 20 + 16, 77);
  band.monoBar = 255;
  band.monoBackground = 1;
  // The size passed is 800 bytes although the buffer has 816. The nominal 256 x 100 band exceeds
  // the frame both ways, so it has to be clipped to 40 columns and 20 rows to leave the last 16
  // bytes at 77.
  band.Apply(buffer.data(), 40 * 20, 40, 20, 1);
  for (size_t i = 40 * 20; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 77);
  // Bin 0 is empty, so the first pixel takes the background value 1, which proves that a clipped
  // band is still drawn up to the first buffer row.
  EXPECT_EQ(buffer[0], 1);
  // A buffer shorter than the format says is not touched; an empty frame does not divide by zero.
  std::vector<uint8_t> shortFrame(100, 5);
  // A 320 x 240 grey frame needs 76800 bytes and only 100 are given, so the size check has to come
  // before any sampling or painting.
  band.Apply(shortFrame.data(), 100, 320, 240, 1);
  EXPECT_EQ(shortFrame[0], 5);
  band.Apply(shortFrame.data(), 0, 0, 0, 1);
}

// ---- saturation ----

TEST(SaturationApply, CountsAndRepaintsEachByteAlongItsRamp) {
  // Ramp 255, 50, 50 to 255, 0, 0 per pixel byte (blue first in the frames: the Blue preset).
  SaturationSettings red;
  const int32_t start[3] = {255, 50, 50}, end[3] = {255, 0, 0};
  std::copy(start, start + 3, red.rampStart);
  std::copy(end, end + 3, red.rampEnd);
  struct Case {
    uint8_t in[3];
    bool counted;
    uint8_t out[3];
  };
  // A pixel counts only if all three colour bytes lie in the band 239 to 255; one byte of 238
  // leaves the whole pixel unchanged. Each byte then moves along its own ramp by its own value:
  // 240 is 1/16 of the way, 50 - 3.125 = 46.875, stored as 46, and 245 is 6/16 of the way, 50 -
  // 18.75 = 31.25, stored as 31.
  const Case cases[] = {
      {{250, 240, 245}, true, {255, 46, 31}},
      {{255, 255, 255}, true, {255, 0, 0}},
      {{239, 239, 239}, true, {255, 50, 50}},
      {{238, 250, 250}, false, {238, 250, 250}},
  };
  for (const Case& c : cases) {
    // With four bytes per pixel the fourth byte takes no part in the test or the repaint, so the 9
    // must survive.
    uint8_t px[4] = {c.in[0], c.in[1], c.in[2], 9};
    EXPECT_EQ(SaturationApply(red, true, px, 4, 1, 4), c.counted ? 1 : 0);
    EXPECT_EQ(px[0], c.out[0]);
    EXPECT_EQ(px[1], c.out[1]);
    EXPECT_EQ(px[2], c.out[2]);
    EXPECT_EQ(px[3], 9);
  }
}

TEST(SaturationApply, GreyBlackPresetTurnsTheBandToZeroAndCountsIt) {
  SaturationSettings s;
  // 238 lies just below the default band and 239 is its first value. The 0 already in the frame
  // looks like a repainted sample but must not be counted, hence 3 and not 4.
  std::vector<uint8_t> frame = {238, 239, 250, 255, 0, 100};
  EXPECT_EQ(SaturationApply(s, true, frame.data(), 6, 6, 1), 3);
  EXPECT_EQ(frame, (std::vector<uint8_t>{238, 0, 0, 0, 0, 100}));
}

TEST(SaturationApply, EqualBandLimitsGiveTheEndValueWithoutDividingByZero) {
  SaturationSettings s;
  // With both limits at 200 the position along the ramp would be 0 / 0. The band still contains
  // the value 200 itself, which gets the ramp's end, while 201 is outside and not counted.
  s.monoBand[0] = s.monoBand[1] = 200;
  s.monoRamp[0] = 10;
  s.monoRamp[1] = 90;
  uint8_t grey[2] = {200, 201};
  EXPECT_EQ(SaturationApply(s, true, grey, 2, 2, 1), 1);
  EXPECT_EQ(grey[0], 90);
  // Only the middle byte gets a band of zero width; the two 250s pass through the bands of the
  // default settings, so the pixel as a whole still counts.
  s.bandLow[1] = s.bandHigh[1] = 240;
  uint8_t px[3] = {250, 240, 250};
  EXPECT_EQ(SaturationApply(s, true, px, 3, 1, 3), 1);
  EXPECT_EQ(px[1], 0);
}

TEST(SaturationOverlay, ReportsTheCountAfterEachFrameOnlyWhileAsked) {
  StubSdk sdk;
  // The format must describe the six bytes delivered below, two pixels of three bytes, of which
  // only the white one is saturated.
  sdk.format.width = 2;
  sdk.format.height = 1;
  RecordingEnv rec;
  CSaturationOverlay e(FakeCamera(), &sdk, rec.Env());
  std::vector<int32_t> counts;
  e.EventPixelCount = [&](int32_t n) { counts.push_back(n); };
  ASSERT_EQ(e.Start(), 1);
  std::vector<uint8_t> frame = {255, 255, 255, 0, 0, 0};
  sdk.DeliverProcessed(frame);
  e.reportCount = 0;
  sdk.DeliverProcessed(frame);
  // Exactly one entry is expected: with reportCount at 0 the second frame must not raise the event
  // at all, not even with a count of zero.
  EXPECT_EQ(counts, std::vector<int32_t>{1});
  EXPECT_EQ(frame[1], 0);  // repainted to the ramp's end
}

// ---- bitmap overlay ----

// Writes a bottom-up (or top-down) 24-bit BMP of w x h whose pixel (x, y from the bottom) is f(x, y).
template <class F>
void WriteBmp(const std::string& path, int32_t w, int32_t h, F f, bool topDown = false, uint16_t bits = 24,
              uint32_t offset = 54, size_t cut = 0) {
  // Rows are written without padding. BMP rows are aligned to four bytes, so with three bytes per
  // pixel this layout is regular only when w is a multiple of 4. Bytes between the headers and a
  // larger offset stay zero.
  std::vector<uint8_t> b(offset + static_cast<size_t>(w) * h * 3, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, offset);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A negative height is how the BMP format marks rows stored from the top down.
  put32(22, static_cast<uint32_t>(topDown ? -h : h));
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // f always receives y counted from the picture's bottom, so both row orders describe the
      // same picture. In a top-down file of two rows, y = 0 goes to file row 1.
      const int32_t fileRow = topDown ? h - 1 - y : y;
      uint8_t px[3];
      f(x, y, px);
      std::copy(px, px + 3, &b[offset + (static_cast<size_t>(fileRow) * w + x) * 3]);
    }
  // The cut comes after the header is filled in, so a shortened file still announces its full size
  // and dimensions.
  b.resize(b.size() - cut);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

struct BitmapOverlayTest : ::testing::Test {
  StubSdk sdk;
  RecordingEnv rec;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kp_overlay_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string P(const char* name) { return (dir / name).string(); }
};

TEST_F(BitmapOverlayTest, PlacementCoversTheStatedColumnsAndBufferRows) {
  CBitmapOverlayEngine e(FakeCamera(), &sdk, rec.Env());
  WriteBmp(P("o.bmp"), 100, 50, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 7; });
  ASSERT_EQ(e.LoadOverlayBitmap(P("o.bmp")), 1);
  struct Case {
    int32_t h, v, x0, x1, y0, y1;
  };
  // Horizontally 0, 1, 2 mean left, centre, right; vertically 0 means the last buffer rows and 2
  // the first. For the centred case (640 - 100) / 2 = 270 and (480 - 50) / 2 = 215, with inclusive
  // ends at 369 and 264.
  const Case cases[] = {{1, 1, 270, 369, 215, 264}, {0, 0, 0, 99, 430, 479}, {2, 2, 540, 639, 0, 49}};
  for (const Case& c : cases) {
    e.SetPlacement(c.h, c.v);
    std::vector<uint8_t> frame(640 * 480, 0);
    e.BlendFrame(frame.data(), static_cast<uint32_t>(frame.size()), 640, 480, 0);
    // The start values are chosen so that a frame without any painted sample fails all four
    // checks.
    int minX = 9999, maxX = -1, minY = 9999, maxY = -1;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (frame[y * 640 + x]) {
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
          minY = std::min(minY, y);
          maxY = std::max(maxY, y);
        }
    EXPECT_EQ(minX, c.x0);
    EXPECT_EQ(maxX, c.x1);
    EXPECT_EQ(minY, c.y0);
    EXPECT_EQ(maxY, c.y1);
  }
}

TEST_F(BitmapOverlayTest, BlendValuesKeyColourAlphaGreyAndSixteenBit) {
  CBitmapOverlayEngine e(FakeCamera(), &sdk, rec.Env());
  e.SetKeyColour(255, 255, 255);
  // Left half of the 4 x 1 overlay is the key colour, the right half 100, 40, 255.
  WriteBmp(P("o.bmp"), 4, 1, [](int x, int, uint8_t* p) {
    if (x < 2) {
      p[0] = p[1] = p[2] = 255;
    } else {
      p[0] = 100;
      p[1] = 40;
      p[2] = 255;
    }
  });
  ASSERT_EQ(e.LoadOverlayBitmap(P("o.bmp")), 1);
  e.SetPlacement(0, 2);
  // Each call starts from a fresh frame of 200s, because blending changes the frame in place and a
  // reused one would mix in earlier results. Alpha is given in percent.
  auto blend = [&](float alpha, bool active) {
    if (active) {
      e.SetAlpha(alpha);
      e.SetAlphaMode(1);
    } else {
      e.AlphaOff();
    }
    std::vector<uint8_t> f(4 * 3, 200);
    e.BlendFrame(f.data(), static_cast<uint32_t>(f.size()), 4, 1, 2);
    return f;
  };
  std::vector<uint8_t> f = blend(0, false);
  EXPECT_EQ(f[0], 200);  // key colour: untouched
  EXPECT_EQ(f[6], 100);
  EXPECT_EQ(f[8], 255);
  f = blend(50.0f, true);
  EXPECT_EQ(f[6], 150);  // 200 x 0.5 + 100 x 0.5
  EXPECT_EQ(f[7], 120);
  EXPECT_EQ(blend(0.0f, true)[6], 200);
  EXPECT_EQ(blend(100.0f, true)[6], 100);
  // Grey frame without alpha: (100 + 40 + 255) / 3.
  e.AlphaOff();
  std::vector<uint8_t> grey(4, 9);
  e.BlendFrame(grey.data(), 4, 4, 1, 0);
  EXPECT_EQ(grey[3], 131);
  EXPECT_EQ(grey[0], 9);
  // 16-bit still without alpha: byte x 256.
  std::vector<uint16_t> s16(4 * 3, 1000);
  // The length here is a number of 16-bit samples, 12, and not of bytes. The largest byte gives
  // 255 x 256 = 65280, so the scaling cannot overflow a sample.
  e.BlendFrame16(s16.data(), static_cast<uint32_t>(s16.size()), 4, 1, 7);
  EXPECT_EQ(s16[8], 65280);
  EXPECT_EQ(s16[6], 25600);
  EXPECT_EQ(s16[0], 1000);
}

TEST_F(BitmapOverlayTest, OverlayLargerThanTheFrameIsClippedToIt) {
  CBitmapOverlayEngine e(FakeCamera(), &sdk, rec.Env());
  WriteBmp(P("big.bmp"), 64, 64, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 1; });
  ASSERT_EQ(e.LoadOverlayBitmap(P("big.bmp")), 1);
  for (int h = 0; h < 3; ++h)
    for (int v = 0; v < 3; ++v) {
      e.SetPlacement(h, v);
      // The 30 extra bytes catch writes past the end. The overlay exceeds the 8 x 6 frame in both
      // directions, so an unclipped centre or right placement would start at a negative position.
      std::vector<uint8_t> buffer(8 * 6 * 3 + 30, 50);
      e.BlendFrame(buffer.data(), 8 * 6 * 3, 8, 6, 2);
      for (size_t i = 8 * 6 * 3; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 50) << h << v;
      EXPECT_EQ(buffer[0], 1);
    }
}

TEST_F(BitmapOverlayTest, BitmapFilesAreCheckedBeforeUse) {
  struct Case {
    const char* name;
    int32_t w, h;
    bool topDown;
    uint16_t bits;
    uint32_t offset;
    size_t cut;
    int32_t result;
    const char* message;
  };
  // Refused files give -1 and one message, accepted ones 1. The offset case has 16 zero bytes
  // after the headers, so a reader that assumed pixels at byte 54 would find 0 where 1 is
  // expected.
  const Case cases[] = {
      {"width301", 301, 4, false, 24, 54, 0, -1,
       "Can't load bitmap.  The bitmap width must be evenly divisible by 4 to be usable."},
      {"eightbit", 4, 4, false, 8, 54, 0, -1, "Can't load bitmap. Bad Bitmap Header."},
      {"truncated", 8, 8, false, 24, 54, 10, -1, "Can't load bitmap. Bad Bitmap Header."},
      {"offset", 4, 2, false, 24, 70, 0, 1, nullptr},
      {"topdown", 4, 2, true, 24, 54, 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEnv r;
    CBitmapOverlayEngine e(FakeCamera(), &sdk, r.Env());
    const std::string path = P(c.name);
    // The value 10 * y + x + 1 differs for each pixel of the accepted 4 x 2 pictures and is never
    // 0, so row order and start offset both show in the result: 1 opens the bottom row, 11 the
    // next.
    WriteBmp(
        path, c.w, c.h, [](int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>(10 * y + x + 1); },
        c.topDown, c.bits, c.offset, c.cut);
    EXPECT_EQ(e.LoadOverlayBitmap(path), c.result);
    if (c.message) {
      ASSERT_EQ(r.boxes.size(), 1u);
      EXPECT_EQ(r.boxes[0], c.message);
      EXPECT_FALSE(e.OverlayLoaded());
    } else {
      // Row 0 of the stored overlay is the picture's bottom row whatever the file's order.
      e.SetPlacement(0, 2);
      std::vector<uint8_t> f(4 * 2, 0);
      e.BlendFrame(f.data(), 8, 4, 2, 0);
      EXPECT_EQ(f[0], 1);
      EXPECT_EQ(f[4], 11);
    }
  }
  CBitmapOverlayEngine e(FakeCamera(), &sdk, rec.Env());
  EXPECT_EQ(e.LoadOverlayBitmap(P("missing.bmp")), -1);
  EXPECT_EQ(e.LoadOverlayBitmap(""), -1);
}

TEST_F(BitmapOverlayTest, AlphaBitmapOfAnotherSizeIsRefused) {
  CBitmapOverlayEngine e(FakeCamera(), &sdk, rec.Env());
  e.SetKeyColour(255, 255, 255);
  WriteBmp(P("o.bmp"), 4, 2, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 0; });
  WriteBmp(P("a.bmp"), 8, 2, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 128; });
  // Only the first byte of each pixel is set, and the blend below shows that it alone is the
  // alpha: an average of the three, 17, would give about 187 and not 160.
  WriteBmp(P("a4.bmp"), 4, 2, [](int, int, uint8_t* p) {
    p[0] = 51;
    p[1] = p[2] = 0;
  });
  EXPECT_EQ(e.LoadAlphaBitmap(P("a4.bmp")), 0);  // no overlay yet
  ASSERT_EQ(e.LoadOverlayBitmap(P("o.bmp")), 1);
  EXPECT_EQ(e.LoadAlphaBitmap(P("a.bmp")), 0);
  // Mode 0 takes alpha from the bitmap, so it is refused until one of the overlay's size has been
  // loaded; the refused 8 x 2 file does not count.
  EXPECT_EQ(e.SetAlphaMode(0), 0);
  EXPECT_EQ(e.LoadAlphaBitmap(P("a4.bmp")), 1);
  EXPECT_EQ(e.SetAlphaMode(0), 1);
  e.SetPlacement(0, 2);
  std::vector<uint8_t> f(8, 200);
  e.BlendFrame(f.data(), 8, 4, 2, 0);
  EXPECT_EQ(f[0], 160);  // alpha 51 / 255 = 0.2: 200 x 0.8
  // A new overlay of another size leaves the alpha bitmap unused.
  WriteBmp(P("o8.bmp"), 8, 2, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 0; });
  // The result 0 is distinct from the -1 of a file that cannot be loaded.
  EXPECT_EQ(e.LoadOverlayBitmap(P("o8.bmp")), 0);
}

// ---- focus meter ----

TEST(FocusMeter, MeasureAndBarValues) {
  std::vector<uint8_t> flat(16 * 16, 80);
  EXPECT_EQ(FocusMean(flat.data(), 16, 16, 0), 0.0);
  // One bright sample in the middle of a 5 x 5 frame: only (2, 2) is inner; r = 4 x 10.
  std::vector<uint8_t> dot(5 * 5, 0);
  // The squared response is averaged over the inner samples. With a single inner sample it is (4 x
  // 10) x (4 x 10) = 1600.
  dot[2 * 5 + 2] = 10;
  EXPECT_DOUBLE_EQ(FocusMean(dot.data(), 5, 5, 0), 1600.0);
  // 16-bit layouts take the second (1) or the first (2) byte.
  std::vector<uint8_t> dot16(5 * 5 * 2, 0);
  dot16[(2 * 5 + 2) * 2 + 1] = 10;
  EXPECT_DOUBLE_EQ(FocusMean(dot16.data(), 5, 5, 1), 1600.0);
  EXPECT_DOUBLE_EQ(FocusMean(dot16.data(), 5, 5, 2), 0.0);
  // Frames of 4 rows or columns have no inner sample.
  EXPECT_EQ(FocusMean(dot.data(), 4, 5, 0), 0.0);
  EXPECT_EQ(FocusBarValue(1600.0, 1600), 4096);
  // At the reference itself the bar reads 4096, just above it 4095. Below it the scale is linear:
  // 4096 x 625 / 1600 = 1600.
  EXPECT_EQ(FocusBarValue(1600.5, 1600), 4095);
  EXPECT_EQ(FocusBarValue(625.0, 1600), 1600);
  EXPECT_EQ(FocusBarValue(0.0, 1600), 0);
}

TEST(FocusMeter, FollowsResolutionChangesAndIgnoresFramesOfAnotherSize) {
  StubSdk sdk;
  CFocusMeter m(FakeCamera(), 640, 480, 0, &sdk);
  std::vector<int32_t> posted;
  m.post = [&](int32_t v) { posted.push_back(v); };
  sdk.format.width = 10;
  sdk.format.height = 10;
  // The meter was built for 640 x 480. Pause(0) reads the stream's current format and registers
  // the callback, so the size must be changed before this call.
  ASSERT_EQ(m.Pause(0), 1);
  EXPECT_EQ(m.Width(), 10);
  std::vector<uint8_t> frame(10 * 10, 3);
  // The callback and its context are taken from the stub and called directly, so the test can
  // choose the length. 100 bytes fit 10 x 10 and a flat frame posts 0; 50 bytes do not fit and
  // post nothing.
  auto [cb, ctx] = sdk.streamCallbacks.begin()->second;
  cb(ctx, frame.data(), 100);
  cb(ctx, frame.data(), 50);
  EXPECT_EQ(posted, std::vector<int32_t>{0});
  EXPECT_EQ(m.Pause(1), 1);
  EXPECT_TRUE(sdk.streamCallbacks.empty());
}

}  // namespace
}  // namespace kp::capture::test
