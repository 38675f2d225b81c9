// The one-pass BMP road against BMP files built byte by byte here, whose
// pixels are known: plain 24-bit files take it (bottom-up and top-down, padded
// rows, later information headers), every other kind is left to the general
// reader, and both give the same image.
#include "image/plain_bmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_files.h"
#include "image/planar_image.h"
#include "tests/support/image_fixtures.h"

namespace kp {
namespace {

// Sample c (0 red, 1 green, 2 blue) of pixel (x, y), distinct in every plane.
std::uint8_t Sample(int x, int y, int c) { return static_cast<std::uint8_t>(x * 7 + y * 13 + c * 101); }

struct BmpKind {
  const char* name;
  int width, height;
  bool topDown = false;
  std::uint32_t info = 40;  // information header size
  std::uint32_t gap = 0;    // bytes between the headers and the rows
  int bits = 24;
  bool plain = true;  // the one-pass road takes it
};

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v), b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A BMP file of the kind, rows padded to 4 bytes, blue-green-red per pixel
// (32-bit pixels with a fourth byte of 255).
std::vector<std::uint8_t> Build(const BmpKind& k) {
  const int bytesPerPixel = k.bits / 8;
  const std::size_t stride = (static_cast<std::size_t>(k.width) * bytesPerPixel + 3) / 4 * 4;
  const std::uint32_t offset = 14 + k.info + k.gap;
  std::vector<std::uint8_t> b(offset + stride * k.height, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, offset);
  Put32(b, 14, k.info);
  Put32(b, 18, static_cast<std::uint32_t>(k.width));
  Put32(b, 22, static_cast<std::uint32_t>(k.topDown ? -k.height : k.height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<std::uint32_t>(k.bits));
  Put32(b, 34, static_cast<std::uint32_t>(stride * k.height));
  Put32(b, 38, 2835), Put32(b, 42, 2835);
  for (int y = 0; y < k.height; ++y) {
    const int fileRow = k.topDown ? y : k.height - 1 - y;
    std::uint8_t* row = b.data() + offset + stride * fileRow;
    for (int x = 0; x < k.width; ++x) {
      std::uint8_t* p = row + static_cast<std::size_t>(x) * bytesPerPixel;
      p[0] = Sample(x, y, 2), p[1] = Sample(x, y, 1), p[2] = Sample(x, y, 0);
      if (bytesPerPixel == 4) p[3] = 255;
    }
  }
  return b;
}

class PlainBmp : public ::testing::TestWithParam<BmpKind> {};

TEST_P(PlainBmp, GivesTheKnownPixelsCutToMultiplesOf32) {
  const BmpKind k = GetParam();
  const std::vector<std::uint8_t> bytes = Build(k);
  CPlanarImage fast;
  EXPECT_EQ(ReadPlainBmp(bytes.data(), bytes.size(), fast), k.plain ? 1 : 0);
  CPlanarImage image;
  ASSERT_EQ(ReadPictureData(image, bytes.data(), bytes.size()), 1);
  // The known pixels of the top-left part of 32 x 32 blocks, masks zero.
  CPlanarImage expected;
  expected.Create(k.width / 32 * 32, k.height / 32 * 32, 3);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < expected.GetHeight(); ++y)
      for (int x = 0; x < expected.GetWidth(); ++x)
        expected.GetPlane(c)[static_cast<std::size_t>(y) * expected.GetWidth() + x] = Sample(x, y, c);
  EXPECT_TRUE(test::SameImage(image, expected)) << k.name;
  if (k.plain) { EXPECT_TRUE(test::SameImage(fast, expected)) << k.name; }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlainBmp,
    ::testing::Values(BmpKind{"bottom_up", 64, 40}, BmpKind{"padded_rows_cut", 71, 45},
                      BmpKind{"top_down", 33, 70, true}, BmpKind{"v5_header", 64, 32, false, 124},
                      BmpKind{"gap_before_rows", 64, 32, false, 40, 6, 24, false},
                      BmpKind{"bits_32", 64, 32, false, 40, 0, 32, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Cut short by a byte, too small to keep, or with a compression named, a file
// is refused by the one-pass road and nothing is made of it.
TEST(PlainBmpRoad, RefusesFilesCutShortSmallOrCompressed) {
  const std::vector<std::uint8_t> good = Build({"cut", 64, 64});
  std::vector<std::vector<std::uint8_t>> bad = {
      std::vector<std::uint8_t>(good.begin(), good.end() - 1),
      std::vector<std::uint8_t>(good.begin(), good.begin() + 54),
      Build({"narrow", 31, 64}),
      good,
  };
  Put32(bad.back(), 30, 1);  // RLE8 named
  for (std::size_t i = 0; i < bad.size(); ++i) {
    CPlanarImage image;
    EXPECT_EQ(ReadPlainBmp(bad[i].data(), bad[i].size(), image), 0) << i;
    EXPECT_EQ(image.GetData(), nullptr);
  }
}

}  // namespace
}  // namespace kp
