/*
 * Checks how planar images become pixels for the screen: the overlay display, thumbnails,
 * bottom-up bitmaps, histogram pictures and camera table mapping. The tests build small images
 * with known planes and masks, call one rendering function, and compare output bytes with values
 * worked out by hand or drawn by OpenCV. Planes are stored red, green, blue while the output bytes
 * run blue, green, red, so many expectations check that swap. The count colour table is shared by
 * the whole process, so a test that changes an entry has to put it back before others compare
 * colours.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "image/camera_lut_op.h"
#include "image/planar_image.h"
#include "image/render.h"
#include "pellcam/pellcam.h"

using namespace kp;

namespace {

// Grey image whose pixel (x, y) is `value`; overlay mask from `mask` when given.
CPlanarImage Grey(int w, int h, uint8_t value) {
  CPlanarImage img;
  img.Create(w, h, 1);
  // This fills the grey plane alone. Tests that need a selection write the overlay mask
  // afterwards, so image value and selection stay independent.
  std::memset(img.GetPlane(0), value, img.GetPlaneSize());
  return img;
}

// Writes v into columns x0 to x0 + w - 1 and rows y0 to y0 + h - 1. There is no clipping, so the
// rectangle must lie inside the image.
void FillMaskRect(CPlanarImage& img, int x0, int y0, int w, int h, uint8_t v) {
  uint8_t* m = img.GetOverlayMask();
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) m[y * img.GetWidth() + x] = v;
}

// Holds a rendered picture as tightly packed blue, green, red triples, top row first. The row step
// is width * 3 with no padding, so at() relies on the width that RenderDisplay reported.
struct Display {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  pellcam::RGBTRIPLE at(int x, int y) const {
    const uint8_t* p = &bytes[(y * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  bool is(int x, int y, pellcam::RGBTRIPLE c) const {
    const auto p = at(x, y);
    return p.rgbtBlue == c.rgbtBlue && p.rgbtGreen == c.rgbtGreen && p.rgbtRed == c.rgbtRed;
  }
  bool isGrey(int x, int y, uint8_t v) const { return is(x, y, {v, v, v}); }
};

Display Render(const CPlanarImage& img, int flags, int labelSize) {
  Display d;
  // The buffer holds three bytes per image pixel and starts at 0xCD, a value the expected colours
  // don't contain, so a pixel left unwritten fails a comparison instead of passing as black.
  d.bytes.assign(img.GetPlaneSize() * 3, 0xCD);
  RenderDisplay(img, d.bytes.data(), flags, labelSize, d.width, d.height);
  return d;
}

// Pixels a number leaves when written as DrawOverlayCodes writes it.
cv::Mat TextMask(cv::Size size, const std::string& text, cv::Point bottomLeft, int labelSize) {
  cv::Mat m = cv::Mat::zeros(size, CV_8UC1);
  // The value 4 is the code of the yellow entry that numbers are drawn in. LINE_8 draws without
  // smoothing, so pixels are either 0 or exactly 4 and masks can be compared byte for byte.
  cv::putText(m, text, bottomLeft, cv::FONT_HERSHEY_PLAIN, labelSize * 0.038, cv::Scalar(4), 1, cv::LINE_8);
  return m;
}

// The triples list blue first, so {0, 0, 255} is red. Inside fill uses entry 1, outside fill entry
// 2, outlines entry 3 and numbers entry 4.
const pellcam::RGBTRIPLE kEntry1 = {0, 0, 255};    // red
const pellcam::RGBTRIPLE kEntry2 = {0, 255, 0};    // green
const pellcam::RGBTRIPLE kEntry3 = {255, 0, 0};    // blue
const pellcam::RGBTRIPLE kEntry4 = {0, 255, 255};  // yellow

}  // namespace

TEST(RenderDisplay, WritesBlueGreenRedRowsFromTheTop) {
  CPlanarImage img;
  const uint8_t bgr[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2, top row first
  img.Create(2, 2, 3, bgr);
  const Display d = Render(img, kDefaultOverlayFlags, 10);
  EXPECT_EQ(d.width, 2);
  EXPECT_EQ(d.height, 2);
  // A row of two pixels takes 6 bytes, so equality over all 12 bytes also shows that rows are not
  // padded to a multiple of four.
  EXPECT_EQ(std::vector<uint8_t>(bgr, bgr + 12), d.bytes);
}

TEST(RenderDisplay, GreyImageWritesItsValueThreeTimes) {
  CPlanarImage img = Grey(3, 1, 0);
  img.GetPlane(0)[1] = 200;
  const Display d = Render(img, kDefaultOverlayFlags, 10);
  EXPECT_TRUE(d.isGrey(0, 0, 0));
  EXPECT_TRUE(d.isGrey(1, 0, 200));
}

TEST(RenderDisplay, OutlineAndNumberOfAFilledSquare) {
  // 4 x 4 square in the lower part so that its number, 3 pixels above the
  // square's first point, lands inside the picture.
  CPlanarImage img = Grey(10, 10, 90);
  // The selection covers columns 2 to 5 and rows 5 to 8, which gives the four edges checked below
  // and a 2 x 2 interior.
  FillMaskRect(img, 2, 5, 4, 4, 1);
  // Flags 12 ask for outlines and numbers without either fill, so pixels away from both must keep
  // grey 90.
  const Display d = Render(img, 12, 20);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(d.is(2 + i, 5, kEntry3)) << "top edge " << i;
    EXPECT_TRUE(d.is(2 + i, 8, kEntry3)) << "bottom edge " << i;
    EXPECT_TRUE(d.is(2, 5 + i, kEntry3)) << "left edge " << i;
    EXPECT_TRUE(d.is(5, 5 + i, kEntry3)) << "right edge " << i;
  }
  for (int y = 6; y <= 7; ++y)
    for (int x = 3; x <= 4; ++x) EXPECT_TRUE(d.isGrey(x, y, 90)) << "inside keeps the image";
  // The number "1" with its bottom-left corner at (2, 2).
  const cv::Mat one = TextMask({10, 10}, "1", {2, 2}, 20);
  // Without any text pixels the loop below would pass even if no number were drawn.
  ASSERT_GT(cv::countNonZero(one), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      if (one.at<uint8_t>(y, x)) {
        EXPECT_TRUE(d.is(x, y, kEntry4)) << x << "," << y;
      } else if (y < 5 || x > 5 || x < 2 || y > 8) {
        EXPECT_TRUE(d.isGrey(x, y, 90)) << "outside stays the image at " << x << "," << y;
      }
    }
}

TEST(RenderDisplay, FlagsChooseFillsUnderTheOutline) {
  struct Case {
    int flags;
    bool insideFilled, outsideFilled, outline;
  };
  // Bit 1 fills outside, bit 2 fills inside, and the remaining 12 adds outlines and numbers. For
  // example 14 = 12 + 2 fills the inside under an outline, while 3 gives both fills and no
  // outline.
  const Case cases[] = {
      {14, true, false, true}, {13, false, true, true}, {3, true, true, false}, {0, false, false, false}};
  for (const Case& c : cases) {
    CPlanarImage img = Grey(12, 12, 90);
    // The selection spans 4 to 8 both ways, so (6, 6) is interior, (4, 6) is on the left edge and
    // (11, 11) is outside.
    FillMaskRect(img, 4, 4, 5, 5, 1);
    const Display d = Render(img, c.flags, 10);
    SCOPED_TRACE(c.flags);
    EXPECT_TRUE(c.insideFilled ? d.is(6, 6, kEntry1) : d.isGrey(6, 6, 90));
    EXPECT_TRUE(c.outsideFilled ? d.is(11, 11, kEntry2) : d.isGrey(11, 11, 90));
    if (c.outline) {
      EXPECT_TRUE(d.is(4, 6, kEntry3)) << "outline stays on top of the fill";
    } else {
      // With no outline the edge pixel counts as inside, so it takes the inside fill or keeps the
      // image.
      EXPECT_TRUE(c.insideFilled ? d.is(4, 6, kEntry1) : d.isGrey(4, 6, 90));
    }
  }
}

TEST(RenderDisplay, RawModeShowsMaskValuesAsColourEntries) {
  CPlanarImage img = Grey(4, 1, 90);
  uint8_t* m = img.GetOverlayMask();
  m[1] = 14;  // 14 modulo 13 is entry 1
  m[2] = 3;
  // Whether a pixel is painted depends on the mask value being nonzero before the remainder is
  // taken: 13 gives black, whereas a mask value of 0 leaves the image visible.
  m[3] = 13;  // entry 0: painted black
  // Outlines and numbers are requested as well, yet the raw mask values must still come through
  // unchanged.
  const Display d = Render(img, kOverlayRaw | kOverlayOutlines | kOverlayNumbers, 10);
  EXPECT_TRUE(d.isGrey(0, 0, 90));
  EXPECT_TRUE(d.is(1, 0, kEntry1));
  EXPECT_TRUE(d.is(2, 0, kEntry3));
  EXPECT_TRUE(d.isGrey(3, 0, 0));
}

TEST(DrawOverlayCodes, RingGetsTwoOutlinesNumberedOuterFirst) {
  const int side = 200, label = 40;
  CBytePlane plane(side, side);
  cv::Mat& m = plane.GetMat();
  // The ring covers 40 to 159 with a hole from 80 to 119. OpenCV traces a hole along the selected
  // pixels around it, so the inner outline lies at 79 and 120, not on the hole's own pixels.
  cv::rectangle(m, cv::Rect(40, 40, 120, 120), cv::Scalar(1), cv::FILLED);
  cv::rectangle(m, cv::Rect(80, 80, 40, 40), cv::Scalar(0), cv::FILLED);

  // DrawOverlayCodes replaces the mask with codes in place, so each run works on a copy and the
  // original mask stays available for the contour search below.
  CBytePlane outlines = plane;
  outlines.DrawOverlayCodes(kOverlayOutlines, label);
  const cv::Mat& o = outlines.GetMat();
  EXPECT_EQ(o.at<uint8_t>(40, 100), 3) << "outer border";
  EXPECT_EQ(o.at<uint8_t>(159, 100), 3);
  EXPECT_EQ(o.at<uint8_t>(79, 100), 3) << "border around the hole";
  EXPECT_EQ(o.at<uint8_t>(100, 120), 3);
  EXPECT_EQ(o.at<uint8_t>(60, 60), 0) << "inside the ring, no fill asked";
  EXPECT_EQ(o.at<uint8_t>(100, 100), 0) << "inside the hole";

  // Each number sits 3 pixels above its contour's first point.
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> tree;
  cv::findContours(m, contours, tree, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
  ASSERT_EQ(contours.size(), 2u);
  // The fourth entry of a hierarchy record is the parent index, negative for an outermost contour.
  // Looking it up avoids depending on the order in which the contours are returned.
  const int outer = tree[0][3] < 0 ? 0 : 1;
  const cv::Point outerAt = contours[outer].front() - cv::Point(0, 3);
  const cv::Point holeAt = contours[1 - outer].front() - cv::Point(0, 3);

  CBytePlane numbers = plane;
  numbers.DrawOverlayCodes(kOverlayNumbers, label);
  cv::Mat expected = TextMask(m.size(), "1", outerAt, label);
  // Both texts use the value 4, so combining them with OR keeps 4 even where they overlap.
  cv::bitwise_or(expected, TextMask(m.size(), "2", holeAt, label), expected);
  // If "1" and "2" looked alike at this size, swapped numbering would go unnoticed, so their
  // shapes must differ first.
  ASSERT_NE(cv::countNonZero(TextMask(m.size(), "1", holeAt, label) != TextMask(m.size(), "2", holeAt, label)), 0);
  // An exact match also shows that the original mask ones are cleared when only numbers are asked
  // for.
  EXPECT_EQ(cv::countNonZero(numbers.GetMat() != expected), 0);
}

TEST(DrawOverlayCodes, EmptyMaskStaysEmpty) {
  CBytePlane plane(8, 8);
  // Outside fill is requested, but with nothing selected there is no outside to paint, so the
  // whole plane stays 0.
  plane.DrawOverlayCodes(kOverlayOutside | kOverlayNumbers, 10);
  EXPECT_EQ(cv::countNonZero(plane.GetMat()), 0);
}

TEST(RenderDisplay, SelectionOnlyOnThePictureEdgeIsNotShownAsRawValues) {
  // The outer pixel frame is left out of the contour search, so a selection
  // lying only on it has no contour; its mask values must not turn into codes.
  struct Case {
    int flags;
    bool outsideFilled, insideFilled;
  };
  // The fills follow the mask even without a contour: 13 paints the unselected area and leaves
  // column 0 as image, 14 paints column 0. Unlike an empty mask, this selection still makes
  // outside fill take effect.
  const Case cases[] = {{12, false, false}, {13, true, false}, {14, false, true}};
  for (const Case& c : cases) {
    CPlanarImage img = Grey(8, 8, 90);
    FillMaskRect(img, 0, 0, 1, 8, 255);  // 255 would be colour entry 8
    const Display d = Render(img, c.flags, 10);
    SCOPED_TRACE(c.flags);
    for (int y = 0; y < 8; ++y) EXPECT_TRUE(c.insideFilled ? d.is(0, y, kEntry1) : d.isGrey(0, y, 90)) << y;
    EXPECT_TRUE(c.outsideFilled ? d.is(4, 4, kEntry2) : d.isGrey(4, 4, 90));
  }
}

TEST(RenderThumbnail, WideImageIsScaledAndCentredInWhite) {
  // 400 x 100: red = column & 255, green = row, blue = 7.
  CPlanarImage img;
  img.Create(400, 100, 3);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 400; ++x) {
      // Red repeats after 256 columns, so column 399 is stored as 143. The samples below apply the
      // same & 255.
      img.GetPlane(0)[y * 400 + x] = static_cast<uint8_t>(x & 255);
      img.GetPlane(1)[y * 400 + x] = static_cast<uint8_t>(y);
      img.GetPlane(2)[y * 400 + x] = 7;
    }
  const int side = 100;
  std::vector<uint8_t> thumb(side * side * 3, 0);
  RenderThumbnail(img, side, thumb.data(), 24);
  auto px = [&](int x, int y) { return &thumb[(y * side + x) * 3]; };
  // 100 x 25 pixels placed 37 rows from the top.
  EXPECT_EQ(px(0, 36)[0], 255);
  EXPECT_EQ(px(0, 36)[1], 255);
  EXPECT_EQ(px(0, 37)[0], 7);
  EXPECT_EQ(px(99, 61)[0], 7);
  EXPECT_EQ(px(99, 62)[0], 255);
  // Both ends of the image are sampled: with 100 thumbnail columns, k = 99 reaches column 399, and
  // k = 50 gives 19950 / 99, cut to 201.
  struct Sample {
    int k, l, column, row;
  };
  // Column k samples trunc(399 k / 99), row l trunc(99 l / 24).
  const Sample samples[] = {{0, 0, 0, 0}, {99, 24, 399, 99}, {50, 12, 201, 49}, {1, 1, 4, 4}};
  for (const Sample& s : samples) {
    const uint8_t* p = px(s.k, 37 + s.l);
    EXPECT_EQ(p[2], s.column & 255) << "red from column " << s.column;
    EXPECT_EQ(p[1], s.row) << "green from row " << s.row;
  }
}

TEST(RenderThumbnail, OnePixelSidesSampleTheMiddleLine) {
  struct Case {
    int w, h, side;
    int left, top, n, m;   // placement and size of the drawn block; n = 0 draws nothing
    int sampleX, sampleY;  // image pixel of the block's first pixel
  };
  // The sides shrink by one common factor and are cut to whole pixels: 300 x 4 in 100 gives 100 x
  // 1, placed at row (100 - 1) / 2 = 49. A single line has no second end to spread towards, so it
  // samples (4 - 1) / 2 = row 1.
  const Case cases[] = {
      {300, 4, 100, 0, 49, 100, 1, 0, 1},  // one row: the middle one
      {5, 300, 100, 49, 0, 1, 100, 2, 0},  // one column
      {5, 5, 1, 0, 0, 1, 1, 2, 2},         // a one-pixel thumbnail
      {1000, 3, 100, 0, 0, 0, 0, 0, 0},    // thinner than a pixel: all white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.side);
    CPlanarImage img;
    img.Create(c.w, c.h, 1);
    // Values stay below 200, so a byte other than 255 must come from the image and not from the
    // white background.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) img.GetPlane(0)[y * c.w + x] = static_cast<uint8_t>((x + 10 * y) % 200);
    std::vector<uint8_t> thumb(c.side * c.side * 3, 0);
    RenderThumbnail(img, c.side, thumb.data(), 24);
    int drawn = 0;
    // This counts bytes, not pixels, which is why the bound below multiplies the block area by 3.
    for (uint8_t b : thumb) drawn += b != 255;
    if (c.n == 0) {
      EXPECT_EQ(drawn, 0);
      continue;
    }
    const uint8_t* first = &thumb[(c.top * c.side + c.left) * 3];
    const uint8_t want = static_cast<uint8_t>((c.sampleX + 10 * c.sampleY) % 200);
    EXPECT_EQ(first[0], want);
    EXPECT_EQ(first[1], want);
    EXPECT_EQ(first[2], want);
    EXPECT_LE(drawn, c.n * c.m * 3);
  }
}

TEST(RenderThumbnail, ThirtyTwoBitPixelsKeepTheirFourthByteWhite) {
  // The 2 x 2 image is enlarged to fill the 4 x 4 thumbnail, so no white border remains and each
  // pixel can be checked for grey.
  CPlanarImage img = Grey(2, 2, 40);
  std::vector<uint8_t> thumb(4 * 4 * 4, 0);
  RenderThumbnail(img, 4, thumb.data(), 32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = &thumb[(y * 4 + x) * 4];
      EXPECT_EQ(p[0], 40);
      EXPECT_EQ(p[2], 40);
      EXPECT_EQ(p[3], 255);
    }
}

TEST(RenderThumbnail, EmptyImageGivesAWhiteSquare) {
  CPlanarImage empty;
  // Starting from zeros shows that the white background is written even when there is no image to
  // draw.
  std::vector<uint8_t> thumb(8 * 8 * 3, 0);
  RenderThumbnail(empty, 8, thumb.data(), 24);
  for (uint8_t b : thumb) ASSERT_EQ(b, 255);
}

TEST(ToPackedBgrDib, BottomRowFirstInBlueGreenRed) {
  CPlanarImage img;
  const uint8_t bgr[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};  // 3 x 2
  img.Create(3, 2, 3, bgr);
  pellcam::BITMAPINFOHEADER hd;
  // A nonzero start value shows that the size field is really reset; zero is permitted for
  // uncompressed bitmaps.
  hd.biSizeImage = 99;
  std::vector<uint8_t> out(18, 0);
  ToPackedBgrDib(img, hd, out.data());
  EXPECT_EQ(hd.biSize, 40u);
  EXPECT_EQ(hd.biWidth, 3);
  EXPECT_EQ(hd.biHeight, 2);
  EXPECT_EQ(hd.biPlanes, 1);
  EXPECT_EQ(hd.biBitCount, 24);
  EXPECT_EQ(hd.biCompression, 0u);
  EXPECT_EQ(hd.biSizeImage, 0u);
  // Rows are 9 bytes each without the usual padding to 12, which is why 18 bytes suffice. The
  // positive height in the header matches the bottom-up order.
  const std::vector<uint8_t> want = {10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(out, want);

  CPlanarImage grey = Grey(1, 1, 77);
  uint8_t g[3] = {};
  ToPackedBgrDib(grey, hd, g);
  EXPECT_EQ(g[0], 77);
  EXPECT_EQ(g[1], 77);
  EXPECT_EQ(g[2], 77);
}

TEST(CountColors, IndicesWrapAsMathematicalRemainders) {
  struct Case {
    int index;
    uint32_t ref;
  };
  // The table has 13 entries and the remainder must not be negative: -1 becomes 12, where the C++
  // % operator alone would give -1. Colours hold red in the low byte, so 0x0000FF is red.
  const Case cases[] = {{0, 0x000000},  {1, 0x0000FF},   {4, 0x00FFFF},  {12, 0x808000},
                        {14, 0x0000FF}, {-13, 0x000000}, {-1, 0x808000}, {26, 0x000000}};
  for (const Case& c : cases) EXPECT_EQ(GetCountColorRef(c.index), c.ref) << c.index;
}

TEST(CountColors, SetStoresRedGreenBlueAndTripleReadsBlueFirst) {
  // Other tests expect entry 3 to be blue, so the old value is kept and restored at the end. The
  // EXPECT checks between don't leave the test early, so the restore runs even when one fails.
  const uint32_t old = GetCountColorRef(3);
  SetCountColor(3, 0xFF8000);  // red 0, green 128, blue 255
  const pellcam::RGBTRIPLE t = GetCountColorTriple(3);
  EXPECT_EQ(t.rgbtBlue, 255);
  EXPECT_EQ(t.rgbtGreen, 128);
  EXPECT_EQ(t.rgbtRed, 0);
  // Index 16 wraps to 16 - 13 = 3 and so reads the entry just changed.
  EXPECT_EQ(GetCountColorRef(16), 0xFF8000u);
  SetCountColor(3, old);
}

TEST(ComputeHistogram, GreyImageOfOneValueGivesOneFullWhiteBar) {
  CPlanarImage img = Grey(160, 160, 7);
  pellcam::CHistogram h(1);
  img.ComputeHistogram(h);
  EXPECT_EQ(h.type, 1);
  EXPECT_EQ(h.total, 160 * 160);
  EXPECT_EQ(h.counts[7], 160 * 160);
  const int stride = h.bins * 3;
  for (int r = 0; r < 256; ++r) {
    // The tallest bar fills rows 0 to 254 and leaves row 255 black.
    const uint8_t want = r < 255 ? 255 : 0;
    ASSERT_EQ(h.image[r * stride + 7 * 3 + 0], want) << r;
    ASSERT_EQ(h.image[r * stride + 7 * 3 + 2], want) << r;
  }
  EXPECT_EQ(h.image[6 * 3], 0);
}

TEST(ComputeHistogram, ColourImageCountsEachPlaneAndIgnoresTheMasks) {
  CPlanarImage img;
  img.Create(20, 10, 3);
  std::memset(img.GetPlane(0), 250, 200);
  std::memset(img.GetPlane(1), 10, 200);
  std::memset(img.GetPlane(2), 10, 100);
  std::memset(img.GetPlane(2) + 100, 128, 100);
  std::memset(img.GetOverlayMask(), 1, 200);
  pellcam::CHistogram h(2);
  img.ComputeHistogram(h);
  EXPECT_EQ(h.type, 3);
  EXPECT_EQ(h.total, 200);
  // A colour image uses 128 bins per channel with values halved, stored as red, green, blue at
  // offsets 0, 128 and 256. Value 250 falls in bin 125, 10 in bin 5 and 128 in bin 64. The total
  // counts pixels, not samples.
  EXPECT_EQ(h.counts[125], 200);
  EXPECT_EQ(h.counts[128 + 5], 200);
  EXPECT_EQ(h.counts[256 + 5], 100);
  EXPECT_EQ(h.counts[256 + 64], 100);
  EXPECT_EQ(h.counts[128 + 0], 0) << "the mask's ones are not counted";
  // Bin 5 holds green and blue (cyan): red byte empty.
  EXPECT_EQ(h.image[5 * 3 + 0], 255);
  EXPECT_EQ(h.image[5 * 3 + 1], 255);
  EXPECT_EQ(h.image[5 * 3 + 2], 0);
}

TEST(ComputeHistogram, EmptyImageLeavesTheHistogramEmpty) {
  CPlanarImage empty;
  pellcam::CHistogram h;
  // Filling the histogram first shows that an empty image clears earlier results and doesn't
  // merely leave a fresh object alone.
  Grey(4, 4, 3).ComputeHistogram(h);
  empty.ComputeHistogram(h);
  EXPECT_EQ(h.type, 0);
  EXPECT_EQ(h.total, 0);
  for (uint8_t b : h.image) ASSERT_EQ(b, 0);
}

namespace {

// Red flat at 127, green identity, blue flat at 255.
void SetDistinctTables(pellcam::CLiveLut& lut) {
  int inv = 0;
  // Each set of four numbers is two points, x before y, of a straight line. Red runs from (0, 0.5)
  // to (1, 0.5), and 0.5 * 255 = 127.5 is cut to 127.
  float red[4] = {0.0f, 0.5f, 1.0f, 0.5f}, id[4] = {0.0f, 0.0f, 1.0f, 1.0f}, blue[4] = {0.0f, 1.0f, 1.0f, 1.0f};
  lut.Set(&inv, &red[0], &red[1], &red[2], &red[3], &inv, &id[0], &id[1], &id[2], &id[3], &inv, &blue[0], &blue[1],
          &blue[2], &blue[3]);
}

}  // namespace

TEST(ApplyCameraLut, ColourPlanesTakeTheirOwnTablesAndMasksStay) {
  pellcam::CLiveLut lut;
  SetDistinctTables(lut);
  CPlanarImage img;
  img.Create(3, 2, 3);
  img.SetCalibration(0.5, 0.25, 40.0);
  // The planes start at 60, 61 and 62, so green must come back as exactly 61 while red and blue
  // turn into their flat values; swapped tables would show.
  for (int p = 0; p < 3; ++p) std::memset(img.GetPlane(p), 60 + p, 6);
  img.GetOverlayMask()[2] = 1;
  img.GetSegmentMask()[4] = 9;
  ApplyCameraLut(img, lut);  // not applied: stills are mapped all the same
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(img.GetPlane(0)[i], 127);
    EXPECT_EQ(img.GetPlane(1)[i], 61);
    EXPECT_EQ(img.GetPlane(2)[i], 255);
  }
  EXPECT_EQ(img.GetOverlayMask()[2], 1);
  // A zero mask byte sent through the red or blue table would become 127 or 255, so this catches
  // mapping that runs past the colour planes.
  EXPECT_EQ(img.GetOverlayMask()[3], 0);
  EXPECT_EQ(img.GetSegmentMask()[4], 9);
  double xi, yi, mag;
  img.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 0.5);
  EXPECT_EQ(mag, 40.0);
}

TEST(ApplyCameraLut, GreyTakesTheMeanOfTheThreeTables) {
  pellcam::CLiveLut lut;
  SetDistinctTables(lut);
  CPlanarImage img = Grey(2, 1, 0);
  img.GetPlane(0)[1] = 100;
  ApplyCameraLut(img, lut);
  EXPECT_EQ(img.GetPlane(0)[0], (127 + 0 + 255) / 3);
  // The mean is cut to a whole number: 482 / 3 gives 160, and the dark pixel's 382 / 3 gives 127.
  EXPECT_EQ(img.GetPlane(0)[1], (127 + 100 + 255) / 3);
  EXPECT_EQ(img.GetOverlayMask()[0], 0);
}
