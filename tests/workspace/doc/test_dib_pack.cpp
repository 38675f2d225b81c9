// The packed DIB: header fields, bottom-up rows, and rows padded to four
// bytes for every width, against pictures built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "workspace/doc/dib_pack.h"

namespace kp {
namespace {

std::int32_t I32(const std::vector<std::uint8_t>& b, size_t at) {
  std::int32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

TEST(PackDib, RowsArePaddedAndBottomUpForEveryWidth) {
  struct Case {
    int width, bytesPerPixel, rowBytes;
  } cases[] = {{1, 3, 4}, {2, 3, 8}, {3, 3, 12}, {5, 3, 16}, {8, 3, 24}, {7, 4, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const int height = 3, stride = c.width * c.bytesPerPixel + 5;  // the source has slack of its own
    // Pixel (x, y) carries the byte 16 * y + x in every channel.
    std::vector<std::uint8_t> picture(static_cast<size_t>(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < c.width; ++x)
        for (int k = 0; k < c.bytesPerPixel; ++k) picture[y * stride + x * c.bytesPerPixel + k] = 16 * y + x;
    std::vector<std::uint8_t> dib =
        PackDib(picture.data(), c.width, height, stride, c.bytesPerPixel, 0, 0, c.width, height);
    ASSERT_EQ(dib.size(), 40u + c.rowBytes * height);
    EXPECT_EQ(I32(dib, 0), 40);
    EXPECT_EQ(I32(dib, 4), c.width);
    EXPECT_EQ(I32(dib, 8), height);
    EXPECT_EQ(dib[12], 1);
    EXPECT_EQ(dib[14], c.bytesPerPixel * 8);
    EXPECT_EQ(I32(dib, 16), 0);  // no compression
    for (int i = 0; i < height; ++i) {
      const int sourceRow = height - 1 - i;
      const std::uint8_t* row = &dib[40 + i * c.rowBytes];
      for (int x = 0; x < c.width; ++x) EXPECT_EQ(row[x * c.bytesPerPixel], 16 * sourceRow + x) << "row " << i;
      for (int pad = c.width * c.bytesPerPixel; pad < c.rowBytes; ++pad) EXPECT_EQ(row[pad], 0);
    }
  }
}

TEST(PackDib, TakesTheAreaAndRefusesOneOutside) {
  // 4 x 4, one byte per channel value 10 * y + x, 3 bytes per pixel.
  std::vector<std::uint8_t> picture(4 * 4 * 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int k = 0; k < 3; ++k) picture[(y * 4 + x) * 3 + k] = 10 * y + x;
  std::vector<std::uint8_t> dib = PackDib(picture.data(), 4, 4, 12, 3, 1, 1, 2, 2);
  ASSERT_EQ(dib.size(), 40u + 2 * 8);
  EXPECT_EQ(dib[40], 21);  // bottom row of the area: y 2, x 1
  EXPECT_EQ(dib[40 + 3], 22);
  EXPECT_EQ(dib[40 + 8], 11);  // then y 1
  EXPECT_TRUE(PackDib(picture.data(), 4, 4, 12, 3, 3, 0, 2, 2).empty());
  EXPECT_TRUE(PackDib(picture.data(), 4, 4, 12, 3, 0, 0, 0, 2).empty());
  EXPECT_TRUE(PackDib(picture.data(), 4, 4, 12, 2, 0, 0, 2, 2).empty());
}

}  // namespace
}  // namespace kp
