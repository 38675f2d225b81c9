#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/compose/pyramid_blender.h"

namespace kp {
namespace {

std::vector<std::uint16_t> Frame(int w, int h, std::uint16_t (*value)(int x, int y, int c)) {
  std::vector<std::uint16_t> f(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) f[(static_cast<std::size_t>(y) * w + x) * 3 + c] = value(x, y, c);
  return f;
}

std::uint16_t Texture(int x, int y, int c) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u ^
                    static_cast<std::uint32_t>(c) * 97u;
  h ^= h >> 15;
  return static_cast<std::uint16_t>(1000 + h % 60000);
}

TEST(PyramidLines, ReduceAndExpandFollowTheirWeights) {
  // Worked by hand from the 5-tap weights with reflected ends.
  const std::int64_t x[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::int64_t y[4];
  ReduceLine(x, 8, y);
  EXPECT_EQ(y[0], 28);
  EXPECT_EQ(y[1], 48);
  EXPECT_EQ(y[2], 80);
  EXPECT_EQ(y[3], 110);
  const std::int64_t s[3] = {1, 2, 3};
  std::int64_t z[6];
  ExpandLine(s, 3, z);
  const std::int64_t expected[6] = {10, 12, 16, 20, 23, 24};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(z[i], expected[i]) << i;
  // A constant line keeps its level: x 16 reduced, x 8 expanded.
  const std::int64_t c[4] = {5, 5, 5, 5};
  std::int64_t r[2], e[8];
  ReduceLine(c, 4, r);
  EXPECT_EQ(r[0], 80);
  EXPECT_EQ(r[1], 80);
  ExpandLine(c, 4, e);
  for (std::int64_t v : e) EXPECT_EQ(v, 40);
}

TEST(PyramidBlender, LevelsAndPaddedSizes) {
  struct Case {
    int w, h, ok, levels, pw, ph;
  };
  // 640 x 480: 96 halves to 48, 24, 12, 6, 3, 1, 0: 7 levels, multiples of 64.
  const Case cases[] = {
      {640, 480, 1, 7, 640, 512}, {10, 10, 1, 2, 10, 10}, {9, 100, 0, 0, 0, 0},
      {100, 33, 1, 3, 100, 36},   {1, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CPyramidBlender b;
    EXPECT_EQ(b.Init(c.w, c.h), c.ok) << c.w << "x" << c.h;
    if (!c.ok) continue;
    EXPECT_EQ(b.Levels(), c.levels);
    EXPECT_EQ(b.PaddedWidth(), c.pw);
    EXPECT_EQ(b.PaddedHeight(), c.ph);
  }
}

TEST(PyramidBlender, OneFrameComesBackAsPlaced) {
  const int w = 64, h = 48;
  const auto f = Frame(w, h, Texture);
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  b.AddFrame(f.data(), 3, 2);
  std::vector<std::uint16_t> out(f.size(), 7);
  b.Result(out.data());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Buffer pixel (x, y) shows frame pixel (x - 3, y + 2).
        const int sx = x - 3, sy = y + 2;
        const std::uint16_t want =
            (sx >= 0 && sy < h) ? f[(static_cast<std::size_t>(sy) * w + sx) * 3 + c] : std::uint16_t{0};
        ASSERT_EQ(out[(static_cast<std::size_t>(y) * w + x) * 3 + c], want) << x << "," << y;
      }
    }
  }
}

TEST(PyramidBlender, TwoIdenticalFramesBlendBackExactly) {
  const int w = 80, h = 60;
  const auto f = Frame(w, h, Texture);
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  b.AddFrame(f.data(), 0, 0);
  b.AddFrame(f.data(), 0, 0);
  std::vector<std::uint16_t> out(f.size());
  b.Result(out.data());
  EXPECT_EQ(out, f);
}

TEST(PyramidBlender, AFrameShiftedByItsWidthIsBlack) {
  const int w = 40, h = 30;
  const auto f = Frame(w, h, Texture);
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  b.AddFrame(f.data(), w, 0);
  std::vector<std::uint16_t> out(f.size(), 5);
  b.Result(out.data());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint16_t v) { return v == 0; }));
}

TEST(PyramidBlender, AnOvershootingBlendIsScaledSoItsMaximumIs65535) {
  const int w = 64, h = 64;
  const auto checker =
      Frame(w, h, [](int x, int y, int) -> std::uint16_t { return ((x / 4 + y / 4) % 2) ? 65535 : 0; });
  const auto bright = Frame(w, h, [](int, int, int) -> std::uint16_t { return 65535; });
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  b.AddFrame(checker.data(), 0, 0);
  b.AddFrame(bright.data(), 0, 0);
  std::vector<std::uint16_t> out(checker.size());
  b.Result(out.data());
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 65535);
  // The checker's edges survive as the larger details: neighbours differ.
  EXPECT_NE(out[(10 * w + 3) * 3], out[(10 * w + 4) * 3]);
}

TEST(PyramidBlender, CompressedRangeEndsExactlyAt65535) {
  // Two references of 0 and 40000 sum to 0 and 80000: 80000 x (65535 / 80000)
  // in floating point is 65534.99..., the exact quotient 65535; 40000 gives
  // the integer part of 32767.5.
  const int w = 40, h = 40;
  const auto r = Frame(w, h, [](int x, int, int) -> std::uint16_t { return x < 20 ? 0 : 40000; });
  const auto half = Frame(w, h, [](int, int, int) -> std::uint16_t { return 20000; });
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  b.AddReference(r.data(), 0, 0);
  b.AddReference(r.data(), 0, 0);
  std::vector<std::uint16_t> out(r.size());
  b.Result(out.data());
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[(5 * w + 30) * 3], 65535);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 65535);
  b.AddReference(half.data(), 0, 0);
  b.Result(out.data());
  // 20000 and 100000 over 0..100000.
  EXPECT_EQ(out[0], 13107);
  EXPECT_EQ(out[(5 * w + 30) * 3], 65535);
}

TEST(PyramidBlender, ReferencesAreSummedNotAveraged) {
  const int w = 40, h = 40;
  const auto r = Frame(w, h, [](int, int, int c) -> std::uint16_t { return static_cast<std::uint16_t>(10000 + c); });
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  b.AddReference(r.data(), 0, 0);
  b.AddReference(r.data(), 0, 0);
  std::vector<std::uint16_t> out(r.size());
  b.Result(out.data());
  EXPECT_EQ(out[0], 20000);
  EXPECT_EQ(out[1], 20002);
  EXPECT_EQ(out[out.size() - 1], 20004);
}

TEST(PyramidBlender, SumsOfFullScaleFramesDoNotWrap) {
  // 200 full-scale references sum to 13107000 per pixel; a reduce multiplies
  // by 256 on the way (3.4e9, past 32 bits). The constant plane must come
  // out as one level above 65535, stored as 65535, never a wrapped value.
  const int w = 32, h = 32;
  const auto r = Frame(w, h, [](int, int, int) -> std::uint16_t { return 65535; });
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  for (int i = 0; i < 200; ++i) b.AddReference(r.data(), 0, 0);
  b.AddFrame(r.data(), 0, 0);
  std::vector<std::uint16_t> out(r.size());
  b.Result(out.data());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint16_t v) { return v == 65535; }));
}

TEST(PyramidBlender, InitReportsMemoryItCannotHave) {
  CPyramidBlender b;
  EXPECT_EQ(b.Init(1 << 30, 1 << 30), 0);
}

}  // namespace
}  // namespace kp
