/*
 * Exercises CHistogram, which counts pixels into bins and draws the counts as a bar picture of
 * bins x bins pixels. Frames enter through the Generate overloads for packed pixels, separate
 * planes or a bitmap with its header; the tests then read the public counts, type, total and
 * image. Counts run red, green, blue, while picture bytes run blue, green, red, so the two are
 * indexed differently throughout. Stretch and Present work on what the last Generate left behind,
 * so the tests call them after it, or on a fresh object to pin the empty case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pellcam/pellcam.h"

using pellcam::BITMAPINFOHEADER;
using pellcam::CHistogram;
using pellcam::RGBTRIPLE;

namespace {

// Height of the bar in column `bin` of byte `byte` (0 blue, 1 green, 2 red):
// the number of rows from row 0 up that hold 255 there, checking nothing
// above the bar is set.
int BarHeight(const CHistogram& h, int bin, int byte) {
  // Rows follow each other without padding, three bytes per column, matching the image size of
  // bins * bins * 3.
  const int stride = h.bins * 3;
  int rows = 0;
  while (rows < h.bins && h.image[rows * stride + bin * 3 + byte] == 255) ++rows;
  // A set byte above a gap gives -1, which no expected height equals, so a broken bar fails the
  // comparison instead of passing as a short one.
  for (int r = rows; r < h.bins; ++r)
    if (h.image[r * stride + bin * 3 + byte] != 0) return -1;
  return rows;
}

bool PictureIsBlank(const CHistogram& h) {
  for (uint8_t b : h.image)
    if (b) return false;
  return true;
}

BITMAPINFOHEADER Header(int width, int height, int bits) {
  BITMAPINFOHEADER hd;
  hd.biWidth = width;
  hd.biHeight = height;
  hd.biBitCount = static_cast<uint16_t>(bits);
  return hd;
}

}  // namespace

// The default bin width of 2 gives 256 / 2 = 128 bins. The counts hold three runs of 128, one per
// channel, and type 0 marks that nothing has been counted yet.
TEST(Histogram, StartsEmptyWithItsPictureHeader) {
  CHistogram h;
  EXPECT_EQ(h.bin_width, 2);
  EXPECT_EQ(h.bins, 128);
  EXPECT_EQ(h.counts.size(), 3u * 128);
  EXPECT_EQ(h.image.size(), 128u * 128 * 3);
  EXPECT_EQ(h.type, 0);
  EXPECT_EQ(h.total, 0);
  EXPECT_EQ(h.header.biSize, 40u);
  EXPECT_EQ(h.header.biWidth, 128);
  EXPECT_EQ(h.header.biHeight, 128);
  EXPECT_EQ(h.header.biPlanes, 1);
  EXPECT_EQ(h.header.biBitCount, 24);
  EXPECT_TRUE(PictureIsBlank(h));
}

TEST(Histogram, UniformGreyColourFrameFillsOneWhiteBar) {
  // With bin width 2, value 100 falls into bin 100 / 2 = 50 of each channel.
  std::vector<RGBTRIPLE> frame(64 * 48, RGBTRIPLE{100, 100, 100});
  CHistogram h(2);
  h.Generate(frame.data(), static_cast<int>(frame.size()));
  EXPECT_EQ(h.type, 3);
  EXPECT_EQ(h.total, 64 * 48);
  for (int c = 0; c < 3; ++c) {
    for (int b = 0; b < h.bins; ++b)
      ASSERT_EQ(h.counts[c * h.bins + b], b == 50 ? 64 * 48 : 0) << "channel " << c << " bin " << b;
  }
  for (int byte = 0; byte < 3; ++byte) {
    // A full bar is bins - 1 = 127 rows, so the topmost picture row stays blank.
    EXPECT_EQ(BarHeight(h, 50, byte), h.bins - 1);
    EXPECT_EQ(BarHeight(h, 49, byte), 0);
  }
}

TEST(Histogram, PackedPixelsCountRedIntoChannelZero) {
  // The triple's members are in the order blue, green, red: {0, 0, 255} is pure red, and {10, 128,
  // 0} has blue 10 and green 128.
  const RGBTRIPLE px[4] = {{0, 0, 255}, {0, 0, 255}, {10, 128, 0}, {10, 128, 0}};
  CHistogram h(1);
  h.Generate(px, 4);
  EXPECT_EQ(h.counts[255], 2);           // red
  EXPECT_EQ(h.counts[256 + 128], 2);     // green
  EXPECT_EQ(h.counts[2 * 256 + 10], 2);  // blue
  // Half the pixels in one bin: 2 * 256 * 20 / 4 is above the cap.
  EXPECT_EQ(BarHeight(h, 255, 2), 255);
  // Nothing blue has value 255, so column 255 is red alone and its blue byte stays empty.
  EXPECT_EQ(BarHeight(h, 255, 0), 0);
  EXPECT_EQ(BarHeight(h, 10, 0), 255);
}

// A known picture: a grey ramp of 160 x 160 with a known bar per value.
TEST(Histogram, GreyPlanesDrawWhiteBarsScaledToATwentiethOfThePixels) {
  const int w = 160, hgt = 160;
  std::vector<uint8_t> plane(w * hgt, 7);
  CHistogram h(1);
  h.Generate(plane.data(), w, hgt, 1);
  EXPECT_EQ(h.type, 1);
  EXPECT_EQ(h.total, w * hgt);
  // All 25600 pixels share bin 7: 25600 * 256 * 20 / 25600 = 5120 rows, capped at 255. A bin
  // reaches the cap once it holds about a twentieth of the pixels.
  for (int byte = 0; byte < 3; ++byte) EXPECT_EQ(BarHeight(h, 7, byte), 255);
  EXPECT_EQ(BarHeight(h, 6, 0), 0);

  // 64 pixels of 200 out of 25600: 64 * 256 * 20 / 25600 = 12.8 -> 12 rows.
  for (int i = 0; i < 64; ++i) plane[i] = 200;
  // Counting again on the same object replaces the earlier counts; nothing accumulates between
  // calls.
  h.Generate(plane.data(), w, hgt, 1);
  EXPECT_EQ(h.counts[200], 64);
  EXPECT_EQ(BarHeight(h, 200, 1), 12);
}

TEST(Histogram, ColourPlanesMixBarsAdditively) {
  // 4 x 5 image: red plane all 40, green plane all 40, blue plane all 200.
  const int w = 4, hgt = 5, n = w * hgt;
  std::vector<uint8_t> planes(3 * n);
  // Planes lie in the order red, green, blue, so the first 2 * n bytes cover red and green. Bin
  // width 2 puts 40 in bin 20 and 200 in bin 100.
  std::fill(planes.begin(), planes.begin() + 2 * n, 40);
  std::fill(planes.begin() + 2 * n, planes.end(), 200);
  CHistogram h(2);
  h.Generate(planes.data(), w, hgt, 3);
  EXPECT_EQ(h.type, 3);
  EXPECT_EQ(h.counts[20], n);
  EXPECT_EQ(h.counts[h.bins + 20], n);
  EXPECT_EQ(h.counts[2 * h.bins + 100], n);
  // Bin 20 holds red and green (yellow): blue byte empty.
  EXPECT_EQ(BarHeight(h, 20, 2), 127);
  // All 20 pixels are in the bin: 20 * 128 * 20 / 20 = 2560 rows, capped at 127.
  EXPECT_EQ(BarHeight(h, 20, 1), 127);
  EXPECT_EQ(BarHeight(h, 20, 0), 0);
  EXPECT_EQ(BarHeight(h, 100, 0), 127);
  EXPECT_EQ(BarHeight(h, 100, 2), 0);
}

TEST(Histogram, BitmapSelectorChoosesTheDrawnChannel) {
  // 3 x 2 bitmap of one colour; rows are 9 bytes padded to 12, padding 255.
  std::vector<uint8_t> bits(12 * 2, 255);
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 3; ++x) {
      bits[r * 12 + x * 3 + 0] = 2;  // blue
      bits[r * 12 + x * 3 + 1] = 4;  // green
      bits[r * 12 + x * 3 + 2] = 6;  // red
    }
  // The negative height counts as two rows, giving a total of 3 * 2 = 6. With bin width 2 the
  // blue, green and red values 2, 4 and 6 land in bins 1, 2 and 3.
  const BITMAPINFOHEADER hd = Header(3, -2, 24);
  struct Case {
    int selector;
    bool blue, green, red;
  };
  // Selectors 0, 1 and 2 draw blue, green and red alone, which is the byte order of the picture
  // and the reverse of the order in counts. 3 draws all of them, and an unknown value such as 5
  // still counts but draws nothing.
  const Case cases[] = {{3, true, true, true},
                        {2, false, false, true},
                        {1, false, true, false},
                        {0, true, false, false},
                        {5, false, false, false}};
  for (const Case& c : cases) {
    CHistogram h(2);
    h.Generate(&hd, bits.data(), c.selector);
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(h.type, 3);
    EXPECT_EQ(h.total, 6);
    // Every channel is counted whatever is drawn; padding is not counted.
    EXPECT_EQ(h.counts[3], 6);
    EXPECT_EQ(h.counts[h.bins + 2], 6);
    EXPECT_EQ(h.counts[2 * h.bins + 1], 6);
    // Padding bytes of 255 would show up here, in red's last bin.
    EXPECT_EQ(h.counts[127], 0);
    EXPECT_EQ(BarHeight(h, 1, 0), c.blue ? 127 : 0);
    EXPECT_EQ(BarHeight(h, 2, 1), c.green ? 127 : 0);
    EXPECT_EQ(BarHeight(h, 3, 2), c.red ? 127 : 0);
  }
}

TEST(Histogram, EightBitBitmapCountsOneChannelWithWhiteBars) {
  // The padding holds 9 as well, so counting it would give 24 instead of 5 * 3 = 15.
  std::vector<uint8_t> bits(8 * 3, 9);  // 5 wide, rows padded to 8
  const BITMAPINFOHEADER hd = Header(5, 3, 8);
  CHistogram h(1);
  h.Generate(&hd, bits.data(), 0);
  EXPECT_EQ(h.type, 1);
  EXPECT_EQ(h.total, 15);
  EXPECT_EQ(h.counts[9], 15);
  // A grey picture fills only the first run of counts; green's run stays zero. Its bars are white
  // even though selector 0 draws only blue for 24-bit input.
  EXPECT_EQ(h.counts[256 + 9], 0);
  for (int byte = 0; byte < 3; ++byte) EXPECT_EQ(BarHeight(h, 9, byte), 255);
}

TEST(Histogram, OtherDepthsAndEmptyPicturesCountAndDrawNothing) {
  std::vector<uint8_t> bits(16 * 4, 50);
  // Two depths that are not counted, then a zero width and a zero height at depths that are.
  const BITMAPINFOHEADER headers[] = {Header(4, 4, 32), Header(4, 4, 16), Header(0, 4, 24), Header(4, 0, 8)};
  for (const BITMAPINFOHEADER& hd : headers) {
    CHistogram h;
    std::vector<RGBTRIPLE> prior(10, RGBTRIPLE{1, 2, 3});
    // Without an earlier count, a Generate that returned early and left stale data would go
    // unnoticed.
    h.Generate(prior.data(), 10);  // something to clear
    h.Generate(&hd, bits.data(), 3);
    EXPECT_EQ(h.type, 0);
    EXPECT_EQ(h.total, 0);
    EXPECT_TRUE(PictureIsBlank(h));
    for (int32_t c : h.counts) ASSERT_EQ(c, 0);
  }
  CHistogram h;
  h.Generate(static_cast<const RGBTRIPLE*>(nullptr), 0);
  EXPECT_TRUE(PictureIsBlank(h));
  h.Generate(bits.data(), 0, 0, 3);
  EXPECT_EQ(h.type, 0);
  EXPECT_TRUE(PictureIsBlank(h));
  h.Generate(bits.data(), 4, 4, 2);  // neither grey nor colour
  EXPECT_EQ(h.type, 0);
}

TEST(Histogram, PresentDrawsNothingForAnUncountedPicture) {
  std::vector<uint8_t> bits(16 * 4, 50);
  const BITMAPINFOHEADER hd = Header(4, 4, 32);
  CHistogram h;
  // A 32-bit bitmap leaves type at 0, and Present must then leave each byte of the surface as it
  // was.
  h.Generate(&hd, bits.data(), 3);
  std::vector<uint8_t> surface(200 * 200 * 3, 77);
  pellcam::DrawSurface dc{surface.data(), 200, 200, 600};
  h.Present(nullptr, &dc, 0, 0);
  for (uint8_t b : surface) ASSERT_EQ(b, 77);
}

TEST(Histogram, PresentCentresThePictureBottomRowLast) {
  std::vector<uint8_t> plane(10 * 10, 0);
  CHistogram h(2);  // 128 x 128 picture
  // All pixels are 0, so the picture is one full white bar in column 0.
  h.Generate(plane.data(), 10, 10, 1);
  const int side = 200;
  std::vector<uint8_t> surface(side * side * 3, 77);
  pellcam::DrawSurface dc{surface.data(), side, side, side * 3};
  const pellcam::ClientArea client{side, side};
  h.Present(&client, &dc, 5, 5);
  // Reading only the blue byte is enough, because the bar is white and the background value is the
  // same in all three bytes.
  auto at = [&](int x, int y) { return surface[(y * side + x) * 3]; };
  // (200 - 128) / 2 = 36, so the picture covers rows and columns 36 to 163. Picture row 0 appears
  // at surface row 163, and the position 5, 5 given to Present does not shift it.
  const int left = (side - 128) / 2, top = (side - 128) / 2;
  EXPECT_EQ(at(left - 1, top), 77);
  EXPECT_EQ(at(left, top + 127), 255) << "bar of bin 0 starts at the bottom";
  EXPECT_EQ(at(left, top + 1), 255);
  EXPECT_EQ(at(left, top), 0) << "bar is bins - 1 high";
  EXPECT_EQ(at(left + 1, top + 127), 0);
  EXPECT_EQ(at(left + 128, top + 127), 77);
  EXPECT_EQ(at(left, top + 128), 77);
}

TEST(Histogram, StretchFindsPercentileBins) {
  {
    std::vector<RGBTRIPLE> black(100, RGBTRIPLE{0, 0, 0});
    CHistogram h;
    h.Generate(black.data(), 100);
    // Starting values outside the result's range show that Stretch writes both outputs.
    float low = -5, high = -5;
    h.Stretch(0.004f, &low, &high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 0.0f);
  }
  {
    // 1000 pixels: 10 at value 0, 980 at 100, 10 at 254 (bins 0, 50, 127).
    std::vector<RGBTRIPLE> px(1000, RGBTRIPLE{100, 100, 100});
    // Ten pixels in three channels give 30 counts at each end. The comma operator lets one loop
    // body set both ends.
    for (int i = 0; i < 10; ++i) px[i] = {0, 0, 0}, px[999 - i] = {254, 254, 254};
    CHistogram h;
    h.Generate(px.data(), 1000);
    float low = 0, high = 0;
    h.Stretch(0.004f, &low, &high);  // T = 12 of 3000: each end's 30 counts exceed it
    EXPECT_FLOAT_EQ(low, 0.0f);
    EXPECT_FLOAT_EQ(high, 1.0f);
    h.Stretch(0.02f, &low, &high);  // T = 59: the ends no longer exceed it
    // Results are bin / (bins - 1). Both searches now stop at bin 50, hence 50 / 127.
    EXPECT_FLOAT_EQ(low, 50.0f / 127);
    EXPECT_FLOAT_EQ(high, 50.0f / 127);
  }
  {
    CHistogram h;
    float low = 0, high = 0;
    h.Stretch(0.01f, &low, &high);
    // With nothing counted, neither search finds a bin: the upward one ends at 128, the downward
    // one at -1. Callers therefore get low above high, both outside 0 to 1.
    EXPECT_FLOAT_EQ(low, 128.0f / 127);
    EXPECT_FLOAT_EQ(high, -1.0f / 127);
  }
}

TEST(Histogram, BinWidthThatDoesNotDivide256KeepsTopValuesInTheLastBin) {
  CHistogram h(3);  // 85 bins; 255 / 3 would be bin 85
  EXPECT_EQ(h.bins, 85);
  const RGBTRIPLE px[2] = {{255, 255, 255}, {0, 0, 0}};
  h.Generate(px, 2);
  // Value 255 must be held to bin 84. Unclamped, red's 255 would go to index 85 and be added to
  // green's bin 0, making that 2.
  EXPECT_EQ(h.counts[84], 1);
  EXPECT_EQ(h.counts[85], 1) << "green bin 0 follows red bin 84";
  EXPECT_EQ(h.counts[3 * 85 - 1], 1);
}

TEST(Histogram, BinWidthOutsideItsRangeIsClamped) {
  // Widths are held to 1 through 128: anything below acts as 1 (256 bins), anything above as 128
  // (2 bins).
  const int cases[][2] = {{0, 256}, {-4, 256}, {1, 256}, {128, 2}, {200, 2}};
  for (const auto& c : cases) {
    CHistogram h(c[0]);
    EXPECT_EQ(h.bins, c[1]) << "bin width " << c[0];
  }
}
