/*
 * Checks CPlanarImage on small images whose results are worked out by hand. The image is one
 * buffer of width * height * (channels + 2) bytes: the colour planes, then the overlay mask, then
 * the segment mask, and the tests address planes by that order. Colour, Grey and Patterned build
 * the inputs and PlaneValues reads a plane back for comparison. The tests run from creation and
 * copying through masks, conversions and arithmetic to statistics under a mask. Each test makes
 * its own images, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "image/planar_image.h"

namespace kp {
namespace {

// Copies a plane into ints, so that a failed comparison prints numbers and not characters. The
// index may also name a mask: channels is the overlay, channels + 1 the segment mask.
std::vector<int> PlaneValues(const CPlanarImage& img, int plane) {
  const std::uint8_t* p = img.GetPlane(plane);
  return std::vector<int>(p, p + img.GetPlaneSize());
}

// Colour image whose planes hold the given values (R, G, B), masks zero.
CPlanarImage Colour(int w, int h, const std::vector<int>& r, const std::vector<int>& g, const std::vector<int>& b) {
  CPlanarImage img;
  img.Create(w, h, 3);
  // Each vector must hold at least w * h values. The masks keep the zeros Create gave them.
  for (int i = 0; i < w * h; ++i) {
    img.GetPlane(0)[i] = static_cast<std::uint8_t>(r[i]);
    img.GetPlane(1)[i] = static_cast<std::uint8_t>(g[i]);
    img.GetPlane(2)[i] = static_cast<std::uint8_t>(b[i]);
  }
  return img;
}

// With one channel, plane 1 is the overlay and plane 2 the segment mask.
CPlanarImage Grey(int w, int h, const std::vector<int>& v) {
  CPlanarImage img;
  img.Create(w, h, 1);
  for (int i = 0; i < w * h; ++i) img.GetPlane(0)[i] = static_cast<std::uint8_t>(v[i]);
  return img;
}

// A 3 x 2 colour image with distinct bytes everywhere, masks included.
CPlanarImage Patterned() {
  CPlanarImage img;
  // The two intervals and the magnification differ, so a copy that swaps or drops one of them
  // shows.
  img.Create(3, 2, 3, nullptr, 0.5, 0.25, 40.0);
  // 3 * 2 * 5 = 30 bytes running from 1 to 204: no wrap, no repeats and no zero, so both masks
  // count as non-empty.
  for (std::size_t i = 0; i < img.GetDataSize(); ++i) img.GetData()[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // Set after Create, which puts the position back to 0.
  img.x = 11;
  img.y = -4;
  return img;
}

// ---------------------------------------------------------------- construction

TEST(PlanarImage, EmptyImageDefaults) {
  // An image with no buffer still answers with usable calibration: intervals of 1 and
  // magnification 100.
  const CPlanarImage img;
  EXPECT_EQ(img.GetData(), nullptr);
  EXPECT_EQ(img.GetWidth(), 0);
  EXPECT_EQ(img.GetChannels(), 0);
  double xi, yi, mag;
  img.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 1.0);
  EXPECT_EQ(yi, 1.0);
  EXPECT_EQ(mag, 100.0);
  EXPECT_EQ(img.x, 0);
  EXPECT_EQ(img.y, 0);
}

TEST(PlanarImage, CreateFromBottomUpBgrPutsTheLastSourceRowFirst) {
  // 2 x 2, rows of blue, green, red bytes; the last source row is the top row.
  const std::uint8_t src[] = {1, 2, 3, 4,  5,  6,  //
                              7, 8, 9, 10, 11, 12};
  CPlanarImage img;
  // A stale position, to show that Create clears it.
  img.x = 5;
  // The last argument says the source is bottom-up. Red is the third byte of each pixel, so the
  // second source row gives 9, 12 first and the first row then gives 3, 6.
  img.Create(2, 2, 3, src, 2.0, 3.0, 20.0, true);
  EXPECT_EQ(PlaneValues(img, 0), (std::vector<int>{9, 12, 3, 6}));  // red
  EXPECT_EQ(PlaneValues(img, 1), (std::vector<int>{8, 11, 2, 5}));  // green
  EXPECT_EQ(PlaneValues(img, 2), (std::vector<int>{7, 10, 1, 4}));  // blue
  EXPECT_EQ(PlaneValues(img, 3), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(PlaneValues(img, 4), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(img.x, 0);
  EXPECT_TRUE(img.IsColor());
  double xi, yi, mag;
  img.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 2.0);
  EXPECT_EQ(yi, 3.0);
  EXPECT_EQ(mag, 20.0);

  // The same bytes read top-down: the rows keep their order, while blue, green, red are still
  // sorted into planes.
  CPlanarImage topDown;
  topDown.Create(2, 2, 3, src, 1.0, 1.0, 100.0, false);
  EXPECT_EQ(PlaneValues(topDown, 0), (std::vector<int>{3, 6, 9, 12}));
}

TEST(PlanarImage, CreateGreyCopiesAndNullSourceZeroes) {
  const std::uint8_t src[] = {1, 2, 3, 4, 5, 6};
  CPlanarImage grey;
  grey.Create(3, 2, 1, src, 1.0, 1.0, 100.0, true);
  EXPECT_EQ(PlaneValues(grey, 0), (std::vector<int>{4, 5, 6, 1, 2, 3}));
  // One grey plane and two masks of 6 bytes each.
  EXPECT_EQ(grey.GetDataSize(), 18u);

  // Already the size asked for and without a zero byte, so anything left from the old contents
  // would show.
  CPlanarImage blank = Patterned();
  blank.Create(3, 2, 3);  // reuses nothing from before
  for (std::size_t i = 0; i < blank.GetDataSize(); ++i) ASSERT_EQ(blank.GetData()[i], 0);
}

// Large buffers come back from the allocator dirty after an image is freed;
// a new one must still read zero everywhere, masks included.
TEST(PlanarImage, CreateZeroesLargeBuffersTheAllocatorHandsBack) {
  // The sizes need about 5, 20 and 5 MiB; going back to the first size gives the allocator a
  // chance to return used memory.
  for (const int side : {1024, 2048, 1024}) {
    CPlanarImage image;
    image.Create(side, side, 3);
    const std::uint8_t* data = image.GetData();
    // A stride of 997 samples all five planes without reading each byte. It can step over the last
    // byte, which is therefore checked on its own.
    for (std::size_t i = 0; i < image.GetDataSize(); i += 997) ASSERT_EQ(data[i], 0) << side << " at " << i;
    ASSERT_EQ(data[image.GetDataSize() - 1], 0);
    // Dirties the buffer just before the image is destroyed, so the next round would meet 0xA5 if
    // Create relied on fresh memory.
    std::memset(image.GetData(), 0xA5, image.GetDataSize());
  }
}

// BufferBytes returns width * height * (channels + 2), or 0 for a size that can't be used; Create
// turns such a size into bad_alloc.
TEST(PlanarImage, BufferSizesAreCheckedIn64Bits) {
  EXPECT_EQ(CPlanarImage::BufferBytes(2592, 1944, 3), 2592ull * 1944 * 5);
  // 46341^2 overflows 32 bits; the count must not wrap.
  EXPECT_EQ(CPlanarImage::BufferBytes(46341, 46341, 3), 46341ull * 46341 * 5);
  // The product of three INT_MAX values is far beyond 64 bits, so the overflow must be found
  // before multiplying.
  EXPECT_EQ(CPlanarImage::BufferBytes(INT_MAX, INT_MAX, INT_MAX), 0u);
  EXPECT_EQ(CPlanarImage::BufferBytes(-1, 10, 1), 0u);
  // Two mask planes added to -3 channels still leave a negative count.
  EXPECT_EQ(CPlanarImage::BufferBytes(10, 10, -3), 0u);

  // The size must be checked before the old buffer or geometry is touched, or the checks after the
  // throws would fail.
  CPlanarImage img = Patterned();
  EXPECT_THROW(img.Create(-5, 10, 3), std::bad_alloc);
  EXPECT_THROW(img.Create(INT_MAX, INT_MAX, INT_MAX), std::bad_alloc);
  // A refused size leaves the image as it was.
  EXPECT_EQ(img.GetWidth(), 3);
  EXPECT_EQ(PlaneValues(img, 0), PlaneValues(Patterned(), 0));
}

TEST(PlanarImage, CopyConstructIsDeep) {
  const CPlanarImage src = Patterned();
  CPlanarImage copy;
  copy.CopyConstruct(src);
  // Different buffers with equal contents; the write further down then proves that the source does
  // not follow the copy.
  ASSERT_NE(copy.GetData(), src.GetData());
  ASSERT_EQ(copy.GetDataSize(), src.GetDataSize());
  EXPECT_EQ(std::memcmp(copy.GetData(), src.GetData(), src.GetDataSize()), 0);
  EXPECT_EQ(copy.x, 11);
  EXPECT_EQ(copy.y, -4);
  double xi, yi, mag;
  copy.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 0.5);
  EXPECT_EQ(yi, 0.25);
  EXPECT_EQ(mag, 40.0);
  // The source's first byte is 1, so a shared buffer would turn it into 0.
  copy.GetData()[0] = 0;
  EXPECT_NE(src.GetData()[0], 0);

  const CPlanarImage viaConstructor(src);
  EXPECT_EQ(std::memcmp(viaConstructor.GetData(), src.GetData(), src.GetDataSize()), 0);
}

// For an image of the same format Assign copies into the existing buffer, so a pointer taken from
// GetData stays valid. Position and calibration come along with the bytes.
TEST(PlanarImage, AssignReusesTheBuffer) {
  const CPlanarImage src = Patterned();
  CPlanarImage slot;
  slot.Create(3, 2, 3);
  const std::uint8_t* buffer = slot.GetData();
  slot.Assign(src);
  EXPECT_EQ(slot.GetData(), buffer);
  EXPECT_EQ(std::memcmp(slot.GetData(), src.GetData(), src.GetDataSize()), 0);
  EXPECT_EQ(slot.x, 11);
  double xi, yi, mag;
  slot.GetCalibration(xi, yi, mag);
  EXPECT_EQ(mag, 40.0);
}

// The target's buffer holds a tenth of what is needed, so Assign must replace it before copying.
TEST(PlanarImage, AssignFromAnotherFormatDoesNotOverrun) {
  const CPlanarImage src = Patterned();  // 30 bytes
  CPlanarImage small;
  small.Create(1, 1, 1);  // 3 bytes
  small.Assign(src);
  EXPECT_EQ(small.GetWidth(), 3);
  EXPECT_EQ(small.GetChannels(), 3);
  ASSERT_EQ(small.GetDataSize(), src.GetDataSize());
  EXPECT_EQ(std::memcmp(small.GetData(), src.GetData(), src.GetDataSize()), 0);
}

TEST(PlanarImage, CropTakesColourPlanesOnly) {
  CPlanarImage img;
  img.Create(4, 3, 3, nullptr, 0.5, 0.7, 10.0);
  // Byte values equal their offsets: plane 0 starts at 0, plane 2 at 24 and the masks at 36, so
  // both masks are non-empty in the source.
  for (std::size_t i = 0; i < img.GetDataSize(); ++i) img.GetData()[i] = static_cast<std::uint8_t>(i);
  // Rows 1 and 2, columns 1 and 2. In plane 0 that is 1 * 4 + 1 = 5, then 6, 9 and 10; plane 2
  // adds 24 to each.
  const auto crop = img.Crop(1, 1, 2, 2);
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->GetWidth(), 2);
  EXPECT_EQ(crop->GetHeight(), 2);
  EXPECT_EQ(crop->GetChannels(), 3);
  EXPECT_EQ(PlaneValues(*crop, 0), (std::vector<int>{5, 6, 9, 10}));
  EXPECT_EQ(PlaneValues(*crop, 2), (std::vector<int>{29, 30, 33, 34}));
  // The source masks were not empty, so this shows that the crop leaves them behind.
  EXPECT_FALSE(crop->HasOverlay());
  EXPECT_FALSE(crop->HasSegmentMask());
  double xi, yi, mag;
  crop->GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 0.5);
  EXPECT_EQ(yi, 0.7);
  EXPECT_EQ(mag, 10.0);
}

TEST(PlanarImage, ExtractChannel) {
  const CPlanarImage img = Patterned();
  // Indices 3 and 4 exist as mask planes of this image but are not colour channels, so they give
  // null just as -1 does.
  for (int bad : {-1, 3, 4}) EXPECT_EQ(img.ExtractChannel(bad), nullptr) << bad;
  const auto green = img.ExtractChannel(1);
  ASSERT_TRUE(green);
  EXPECT_EQ(green->GetChannels(), 1);
  EXPECT_EQ(PlaneValues(*green, 0), PlaneValues(img, 1));
  EXPECT_FALSE(green->HasOverlay());
  double xi, yi, mag;
  green->GetCalibration(xi, yi, mag);
  EXPECT_EQ(yi, 0.25);
}

TEST(PlanarImage, CopyPlaneChecksIndicesAndSizes) {
  const CPlanarImage src = Patterned();
  CPlanarImage other;
  // 2 x 3 has as many bytes per plane as 3 x 2, so a check of the plane size alone would let it
  // through.
  other.Create(2, 3, 3);
  struct Case {
    int dst, srcIndex;
    const CPlanarImage* from;
    int expected;
  };
  // Index 3 is the overlay and is refused as target and as source: just colour planes are copied.
  const Case cases[] = {{0, 2, &src, 1}, {3, 0, &src, 0}, {0, 3, &src, 0}, {-1, 0, &src, 0}, {0, 0, &other, 0}};
  for (const Case& c : cases) {
    // A fresh zero image for each case, so that a refused copy can be seen to have written
    // nothing.
    CPlanarImage img;
    img.Create(3, 2, 3);
    EXPECT_EQ(img.CopyPlane(c.dst, *c.from, c.srcIndex), c.expected) << c.dst << " " << c.srcIndex;
    if (c.expected)
      EXPECT_EQ(PlaneValues(img, c.dst), PlaneValues(src, c.srcIndex));
    else
      for (std::size_t i = 0; i < img.GetDataSize(); ++i) ASSERT_EQ(img.GetData()[i], 0);
  }
}

// Gives the same bytes another shape. 2 x 3 needs 2 * 3 * 5 = 30 bytes, exactly what 3 x 2 holds,
// so it is accepted; a shape of another size is ignored without an error.
TEST(PlanarImage, SetGeometryOnlyForTheBufferSize) {
  CPlanarImage img = Patterned();
  img.SetGeometry(2, 3, 0.25, 0.5);
  EXPECT_EQ(img.GetWidth(), 2);
  EXPECT_EQ(img.GetHeight(), 3);
  double xi, yi, mag;
  img.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 0.25);
  EXPECT_EQ(yi, 0.5);
  img.SetGeometry(4, 4, 1.0, 1.0);  // 80 bytes would not fit the 30-byte buffer
  EXPECT_EQ(img.GetWidth(), 2);
  EXPECT_EQ(img.GetHeight(), 3);
}

TEST(PlanarImage, PhysicalSizeUsesTheXIntervalBothWays) {
  CPlanarImage img;
  // The y interval of 2.0 is there to be ignored: the height is 20 * 0.5 = 10, where 20 * 2.0
  // would give 40.
  img.Create(10, 20, 1, nullptr, 0.5, 2.0, 63.0);
  double mag, w, h;
  img.GetPhysicalSize(mag, w, h);
  EXPECT_EQ(mag, 63.0);
  EXPECT_EQ(w, 5.0);
  EXPECT_EQ(h, 10.0);
}

// ---------------------------------------------------------------- masks and predicates

TEST(PlanarImage, UsedBytesCountsNonEmptyMasks) {
  CPlanarImage img;
  img.Create(100, 100, 3);
  EXPECT_EQ(img.UsedBytes(), 30000u);
  EXPECT_FALSE(img.HasOverlay());
  EXPECT_EQ(img.MaskAreaFraction(), 0.0);
  // A search that stopped short of the plane's end would miss this byte.
  img.GetOverlayMask()[9999] = 1;  // the very last byte of the plane
  EXPECT_TRUE(img.HasOverlay());
  EXPECT_FALSE(img.HasSegmentMask());
  EXPECT_EQ(img.UsedBytes(), 40000u);
  img.GetSegmentMask()[0] = 255;
  EXPECT_TRUE(img.HasSegmentMask());
  EXPECT_EQ(img.UsedBytes(), 50000u);
}

TEST(PlanarImage, MaskAreaFraction) {
  CPlanarImage img;
  img.Create(4, 2, 1);
  img.GetOverlayMask()[1] = 1;
  // Pixels are counted, not values: two non-zero bytes of 8 give 0.25 whether they hold 1 or 4. An
  // image without pixels gives 0 and not 0 / 0.
  img.GetOverlayMask()[6] = 4;
  EXPECT_DOUBLE_EQ(img.MaskAreaFraction(), 0.25);
  EXPECT_EQ(CPlanarImage().MaskAreaFraction(), 0.0);
}

// A colour pixel is black when all its planes are zero at the same place; zeros at different
// pixels don't add up to one. An empty image answers true, the answer that makes a reference
// unusable for Divide.
TEST(PlanarImage, HasBlackPixel) {
  struct Case {
    const char* name;
    CPlanarImage img;
    bool expected;
  };
  Case cases[] = {
      {"colour, one pixel zero in every plane", Colour(2, 1, {5, 0}, {5, 0}, {5, 0}), true},
      {"colour, zeros spread over planes", Colour(2, 1, {0, 5}, {5, 0}, {5, 5}), false},
      {"grey with a zero", Grey(3, 1, {4, 0, 9}), true},
      {"grey without", Grey(3, 1, {4, 1, 9}), false},
      {"empty image", CPlanarImage(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.img.HasBlackPixel(), c.expected) << c.name;
}

// ---------------------------------------------------------------- planes

TEST(PlanarImage, FloatPlaneConversions) {
  CPlanarImage img = Grey(3, 1, {0, 51, 255});
  img.GetOverlayMask()[1] = 255;
  // Bytes are divided by 255, so 51 becomes 0.2. With one channel, index 1 reaches the overlay and
  // index 3 is past the last plane, which gives an empty plane.
  const CFloatPlane f = img.ToFloatPlane(0);
  ASSERT_EQ(f.GetWidth(), 3);
  EXPECT_FLOAT_EQ(f.GetData()[1], 0.2f);
  const CFloatPlane mask = img.ToFloatPlane(1);  // any of channels + 2 planes
  EXPECT_FLOAT_EQ(mask.GetData()[1], 1.0f);
  EXPECT_EQ(img.ToFloatPlane(3).GetWidth(), 0);

  // Values are clamped to 0..1, scaled by 255 and truncated: 0.5 gives 127.5 and so 127.
  const float values[] = {-0.1f, 0.5f, 1.5f};
  img.FromFloatPlane(0, CFloatPlane(3, 1, values));
  EXPECT_EQ(PlaneValues(img, 0), (std::vector<int>{0, 127, 255}));
  img.FromFloatPlane(0, CFloatPlane(2, 1, values));  // wrong size
  img.FromFloatPlane(5, CFloatPlane(3, 1, values));  // no such plane
  EXPECT_EQ(PlaneValues(img, 0), (std::vector<int>{0, 127, 255}));
}

TEST(PlanarImage, OverlayBytePlaneRoundTrip) {
  // Distinct grey values; the overlay is plane 1 here and starts at zero.
  CPlanarImage img = Grey(3, 2, {1, 2, 3, 4, 5, 6});
  img.GetOverlayMask()[2] = 7;
  CBytePlane p = img.OverlayToBytePlane();
  EXPECT_EQ(p.GetBytes()[2], 7);
  p.GetBytes()[0] = 3;
  img.BytePlaneToOverlay(p);
  EXPECT_EQ(PlaneValues(img, 1), (std::vector<int>{3, 0, 7, 0, 0, 0}));
  // Six bytes as well, but 2 x 3 and not 3 x 2: the shape has to match, not just the size.
  img.BytePlaneToOverlay(CBytePlane(2, 3));  // another shape: nothing
  EXPECT_EQ(PlaneValues(img, 1), (std::vector<int>{3, 0, 7, 0, 0, 0}));
}

// ---------------------------------------------------------------- arithmetic

TEST(PlanarImage, SubtractFromItselfClearsColourAndKeepsMasks) {
  CPlanarImage img = Patterned();
  // A deep copy, which also keeps the original masks for the comparison below.
  const CPlanarImage same = img;
  EXPECT_EQ(img.Subtract(same), 1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(PlaneValues(img, c), std::vector<int>(6, 0));
  EXPECT_EQ(PlaneValues(img, 3), PlaneValues(same, 3));
  EXPECT_EQ(PlaneValues(img, 4), PlaneValues(same, 4));
}

// 5 - 9 stops at 0, where plain byte arithmetic would wrap to 252.
TEST(PlanarImage, SubtractSaturatesAtZero) {
  CPlanarImage img = Grey(3, 1, {10, 200, 5});
  EXPECT_EQ(img.Subtract(Grey(3, 1, {3, 100, 9})), 1);
  EXPECT_EQ(PlaneValues(img, 0), (std::vector<int>{7, 100, 0}));
}

// The references differ in channels, in shape with equal size, and in height. Subtract needs the
// same number of channels, unlike Divide, which also takes a grey reference for a colour image.
TEST(PlanarImage, SubtractRefusesAnotherFormat) {
  const CPlanarImage refs[] = {Grey(3, 2, {0, 0, 0, 0, 0, 0}),
                               Colour(2, 3, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}),
                               Colour(3, 1, {1, 1, 1}, {1, 1, 1}, {1, 1, 1})};
  for (const CPlanarImage& ref : refs) {
    CPlanarImage img = Patterned();
    EXPECT_EQ(img.Subtract(ref), 0);
    EXPECT_EQ(std::memcmp(img.GetData(), Patterned().GetData(), img.GetDataSize()), 0);
  }
}

// Pixel 4 is zero in all three planes and would be a divisor of zero. Divide must find it before
// writing, since the pixels ahead of it have to stay unchanged too.
TEST(PlanarImage, DivideByAReferenceWithABlackPixelChangesNothing) {
  CPlanarImage img = Patterned();
  const CPlanarImage ref = Colour(3, 2, {9, 9, 9, 9, 0, 9}, {9, 9, 9, 9, 0, 9}, {9, 9, 9, 9, 0, 9});
  EXPECT_EQ(img.Divide(ref), 0);
  EXPECT_EQ(std::memcmp(img.GetData(), Patterned().GetData(), img.GetDataSize()), 0);
  EXPECT_EQ(img.Divide(Grey(2, 3, {1, 1, 1, 1, 1, 1})), 0);  // size mismatch
}

// The colour reference is chosen so that its planes add up to 200, 400 and 200, in the same
// proportion as the grey one. Both references must therefore give identical results.
TEST(PlanarImage, DivideNormalisesTheReferenceAndScalesByPointNine) {
  // Reference sums 200/255 and 400/255 normalise to 0.5 and 1.
  const std::vector<int> px = {100, 100, 255};
  const struct {
    const char* name;
    CPlanarImage ref;
  } refs[] = {
      {"grey reference", Grey(3, 1, {100, 200, 100})},
      {"colour reference", Colour(3, 1, {50, 100, 50}, {50, 100, 50}, {100, 200, 100})},
  };
  for (const auto& r : refs) {
    CPlanarImage img = Colour(3, 1, px, px, {0, 20, 10});
    img.GetOverlayMask()[0] = 1;
    EXPECT_EQ(img.Divide(r.ref), 1) << r.name;
    // 100/255 / 0.5 * 0.9 * 255 = 180; 100/255 / 1 * 0.9 * 255 = 90; 255 / 0.5 saturates.
    EXPECT_EQ(PlaneValues(img, 0), (std::vector<int>{180, 90, 255})) << r.name;
    // Blue starts as 0, 20, 10: 20 / 1 * 0.9 = 18 and 10 / 0.5 * 0.9 = 18.
    EXPECT_EQ(PlaneValues(img, 2), (std::vector<int>{0, 18, 18})) << r.name;
    EXPECT_EQ(img.GetOverlayMask()[0], 1) << r.name;
  }
}

// ---------------------------------------------------------------- segment mask from a bitmap

TEST(PlanarImage, FromBitmapTakesTheBlueByteOfEachPixel) {
  // The bitmap's first channel becomes the segment mask, rows in the order they are stored.
  for (int bpp : {3, 4}) {
    // Rows are 9 or 11 bytes apart for 6 or 8 bytes of pixels. The padding keeps 0xEE, which would
    // turn up in the mask if rows were taken as packed.
    const int stride = 2 * bpp + 3;  // padded rows
    std::vector<std::uint8_t> bits(2 * stride, 0xEE);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) {
        bits[r * stride + c * bpp] = static_cast<std::uint8_t>(10 * r + c + 1);  // blue
        // A green value that must not reach the mask.
        bits[r * stride + c * bpp + 1] = 99;
      }
    CPlanarImage img = Grey(2, 2, {0, 0, 0, 0});
    img.FromBitmap({2, 2, bpp, stride, bits.data()});
    EXPECT_EQ(PlaneValues(img, 2), (std::vector<int>{1, 2, 11, 12})) << bpp;
    EXPECT_EQ(PlaneValues(img, 1), (std::vector<int>{0, 0, 0, 0})) << bpp;
  }
}

TEST(PlanarImage, FromBitmapRefusesOtherShapes) {
  // All bytes are 255, so a bitmap accepted by mistake would leave a non-empty segment mask.
  std::vector<std::uint8_t> bits(64, 255);
  const BitmapBits refused[] = {
      {3, 2, 3, 9, bits.data()},  // wrong width
      {2, 2, 2, 8, bits.data()},  // 2 bytes per pixel
      {2, 2, 3, 5, bits.data()},  // stride shorter than a row
      {2, 2, 3, 6, nullptr},
  };
  for (const BitmapBits& b : refused) {
    CPlanarImage img = Grey(2, 2, {0, 0, 0, 0});
    img.FromBitmap(b);
    EXPECT_FALSE(img.HasSegmentMask()) << b.width << " " << b.bytesPerPixel << " " << b.stride;
  }
}

// ---------------------------------------------------------------- statistics

TEST(MaskStatisticsTest, TwoPixelsKeepTheInitialValues) {
  CPlanarImage img = Grey(4, 1, {10, 20, 30, 40});
  img.GetSegmentMask()[0] = img.GetSegmentMask()[1] = 255;
  MaskStatistics st;
  // Record 0 belongs to the segment mask, record 1 to the overlay.
  img.ComputeMaskStatistics(st);
  const MaskStatisticsRecord& r = st.records[0];
  EXPECT_EQ(r.count, 2);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(r.mean[c], 0.0);
    EXPECT_EQ(r.minimum[c], 255.0);
    EXPECT_EQ(r.maximum[c], 0.0);
    EXPECT_EQ(r.stdDev[c], 0.0);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(r.histogram[c][v], 0);
  }
  EXPECT_EQ(st.records[1].count, 0);
}

// A grey image fills all three channels of the record alike. Under the overlay lie 10, 20 and 30:
// the deviation is sqrt((100 + 0 + 100) / 2) = 10, with n - 1 as divisor. The unmasked 99 must not
// show in the histogram.
TEST(MaskStatisticsTest, ThreeGreyPixels) {
  CPlanarImage img = Grey(5, 1, {10, 99, 20, 30, 0});
  img.GetOverlayMask()[0] = img.GetOverlayMask()[2] = img.GetOverlayMask()[3] = 1;
  MaskStatistics st;
  img.ComputeMaskStatistics(st);
  EXPECT_EQ(st.records[0].count, 0);  // segment mask empty
  const MaskStatisticsRecord& r = st.records[1];
  EXPECT_EQ(r.count, 3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_DOUBLE_EQ(r.mean[c], 20.0);
    EXPECT_DOUBLE_EQ(r.minimum[c], 10.0);
    EXPECT_DOUBLE_EQ(r.maximum[c], 30.0);
    EXPECT_DOUBLE_EQ(r.stdDev[c], 10.0);
    EXPECT_EQ(r.histogram[c][10], 1);
    EXPECT_EQ(r.histogram[c][20], 1);
    EXPECT_EQ(r.histogram[c][30], 1);
    EXPECT_EQ(r.histogram[c][99], 0);
  }
}

TEST(MaskStatisticsTest, ColourChannelsAndBothMasks) {
  // The masks overlap in pixels 1 and 2, which must count in both records.
  CPlanarImage img = Colour(4, 1, {1, 2, 3, 200}, {10, 10, 10, 10}, {0, 100, 200, 50});
  for (int i = 0; i < 3; ++i) img.GetSegmentMask()[i] = 255;  // pixels 0..2
  for (int i = 1; i < 4; ++i) img.GetOverlayMask()[i] = 1;    // pixels 1..3
  MaskStatistics st;
  img.ComputeMaskStatistics(st);

  const MaskStatisticsRecord& seg = st.records[0];
  EXPECT_EQ(seg.count, 3);
  EXPECT_DOUBLE_EQ(seg.mean[0], 2.0);
  EXPECT_DOUBLE_EQ(seg.stdDev[0], 1.0);
  EXPECT_DOUBLE_EQ(seg.mean[1], 10.0);
  EXPECT_DOUBLE_EQ(seg.stdDev[1], 0.0);
  EXPECT_DOUBLE_EQ(seg.mean[2], 100.0);
  EXPECT_DOUBLE_EQ(seg.minimum[2], 0.0);
  EXPECT_DOUBLE_EQ(seg.maximum[2], 200.0);
  // Blue is 0, 100, 200 under the segment mask: sqrt(20000 / 2) = 100.
  EXPECT_DOUBLE_EQ(seg.stdDev[2], 100.0);
  EXPECT_EQ(seg.histogram[1][10], 3);

  const MaskStatisticsRecord& ovl = st.records[1];
  EXPECT_EQ(ovl.count, 3);
  // Red under the overlay is 2, 3 and 200; pixel 0 is left out.
  EXPECT_DOUBLE_EQ(ovl.mean[0], 205.0 / 3.0);
  EXPECT_DOUBLE_EQ(ovl.maximum[0], 200.0);
  EXPECT_DOUBLE_EQ(ovl.minimum[2], 50.0);
  // The deviation is written out with n - 1 = 2, since this mean is no whole number.
  const double m = 205.0 / 3.0;
  EXPECT_NEAR(ovl.stdDev[0], std::sqrt(((2 - m) * (2 - m) + (3 - m) * (3 - m) + (200 - m) * (200 - m)) / 2), 1e-9);
}

}  // namespace
}  // namespace kp
