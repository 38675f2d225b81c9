// Raw frames: geometry (bottom row first, interleaving, binning), exposure, gains and their Bayer
// sites, sample packing, determinism and the moving stage. Frames are rendered synchronously.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "sim_camera.h"

using korcam_test::attach_and_open;
using korcam_test::format_of;
using korcam_test::make_format;
using korcam_test::render;
using korcam_test::set;

namespace {

void use_format(KORCAM_HANDLE h, const KORCAM_FRAME_FORMAT& f, float rate = 1000) {
  ASSERT_TRUE(korcam_set_format(h, &f, rate));
}

// The 0.0 start makes the sum a double. An empty frame would give 0 / 0, which is NaN, and every
// ordered comparison with NaN fails.
double mean(const std::vector<uint8_t>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); }

// Every pixel doubled (within the ADC's truncation), or unchanged, as `doubled` says per pixel.
template <class Pred>
void expect_doubled_where(const std::vector<uint8_t>& base, const std::vector<uint8_t>& scaled, Pred doubled) {
  ASSERT_EQ(base.size(), scaled.size());
  // Counts the doubled pixels that were really compared, so a frame that is bright everywhere, or
  // a predicate that picks nothing, cannot pass unnoticed.
  int checked = 0;
  for (size_t i = 0; i < base.size(); ++i) {
    if (doubled(i)) {
      // 2 * 119 + 2 is 240, so every pixel that stays in the comparison is clear of the 255
      // ceiling.
      if (base[i] >= 120) continue;  // may saturate
      // A byte v stands for a signal between v and v + 1, so doubling gives 2v or 2v + 1 after
      // truncation; one more step is allowed on either side. A base of 50 may become 99 to 102.
      EXPECT_GE(scaled[i] + 1, 2 * base[i]) << i;
      EXPECT_LE(scaled[i], 2 * base[i] + 2) << i;
      ++checked;
    } else {
      EXPECT_EQ(scaled[i], base[i]) << i;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace

TEST(KorcamFrames, FramesComeBottomRowFirst) {
  auto cam = attach_and_open("small:noise=0:stage=0");
  const auto full = render(cam);
  const int32_t w = 320;
  ASSERT_EQ(full.size(), static_cast<size_t>(w) * 240) << "the small test sensor";
  // Window offsets count from the sensor's top: the top half is the second half of a full frame.
  use_format(cam, make_format(0, 0, w, 120));
  const auto top = render(cam);
  use_format(cam, make_format(0, 120, w, 120));
  const auto bottom = render(cam);
  EXPECT_EQ(0, std::memcmp(top.data(), full.data() + static_cast<size_t>(120) * w, top.size()));
  EXPECT_EQ(0, std::memcmp(bottom.data(), full.data(), bottom.size()));
}

TEST(KorcamFrames, ExposureAndGainScaleTheSignalUntilItSaturates) {
  auto cam = attach_and_open("colour5m:noise=0:stage=0");
  use_format(cam, make_format(200, 200, 256, 256));
  set(cam, KORCAM_PROP_EXPOSURE, 10);
  const auto base = render(cam);
  set(cam, KORCAM_PROP_EXPOSURE, 20);
  const auto longer = render(cam);
  expect_doubled_where(base, longer, [](size_t) { return true; });
  set(cam, KORCAM_PROP_EXPOSURE, 10);
  set(cam, KORCAM_PROP_GAIN, 2);
  EXPECT_EQ(render(cam), longer) << "gain x 2 acts as exposure x 2";

  double last = -1;
  // Gain 2 is still set from the step above. The strict comparison also requires that 30 has not
  // yet whitened the whole frame, since 120 could then be no brighter.
  for (float e : {2.0f, 8.0f, 30.0f, 120.0f}) {
    set(cam, KORCAM_PROP_EXPOSURE, e);
    const double m = mean(render(cam));
    EXPECT_GT(m, last) << e;
    last = m;
  }
  set(cam, KORCAM_PROP_EXPOSURE, 2000);
  set(cam, KORCAM_PROP_GAIN, 16);
  const auto saturated = render(cam);
  EXPECT_TRUE(std::all_of(saturated.begin(), saturated.end(), [](uint8_t v) { return v == 255; }));
}

TEST(KorcamFrames, ColourGainsActOnTheirOwnBayerSites) {
  auto cam = attach_and_open("colour5m:noise=0:stage=0");
  const int32_t x0 = 100, y0 = 50, w = 128, h = 96;
  use_format(cam, make_format(x0, y0, w, h));
  set(cam, KORCAM_PROP_EXPOSURE, 8);
  const auto base = render(cam);
  struct Case {
    int32_t id;
    std::vector<int> sites;  // 0 R, 1 Gr, 2 Gb, 3 B
  };
  const Case cases[] = {
      {KORCAM_PROP_GAIN_RED, {0}},     {KORCAM_PROP_GAIN_GREEN1, {1}}, {KORCAM_PROP_GAIN_GREEN2, {2}},
      {KORCAM_PROP_GAIN_BLUE, {3}},    {KORCAM_PROP_DIGITAL_RED, {0}}, {KORCAM_PROP_DIGITAL_GREEN, {1, 2}},
      {KORCAM_PROP_DIGITAL_BLUE, {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    set(cam, c.id, 2);
    // The gained frame is kept before the property goes back to 1, so each case meets the same
    // base with just one gain raised.
    const auto gained = render(cam);
    set(cam, c.id, 1);
    expect_doubled_where(base, gained, [&](size_t i) {
      // i / w is the row counted from the bottom and i % w the column, so site() also gets the
      // window's offset and height to find the mosaic position.
      const int s = korcam_test::site(static_cast<int32_t>(i / w), static_cast<int32_t>(i % w), x0, y0, h);
      return std::find(c.sites.begin(), c.sites.end(), s) != c.sites.end();
    });
  }
}

TEST(KorcamFrames, DigitalGainBelowOneLowersTheCeiling) {
  auto cam = attach_and_open("colour5m:noise=0:stage=0");
  const int32_t w = 64, h = 64;
  use_format(cam, make_format(0, 0, w, h));
  set(cam, KORCAM_PROP_EXPOSURE, 2000);
  set(cam, KORCAM_PROP_GAIN, 16);
  set(cam, KORCAM_PROP_DIGITAL_BLUE, 0.5f);
  const auto f = render(cam);
  for (size_t i = 0; i < f.size(); ++i) {
    const bool blue = korcam_test::site(static_cast<int32_t>(i / w), static_cast<int32_t>(i % w), 0, 0, h) == 3;
    // The digital factor acts after the signal has clipped: 255 * 0.5 = 127.5, truncated to 127.
    // Applied before clipping, this overexposed signal would still reach 255.
    ASSERT_EQ(f[i], blue ? 127 : 255) << i;
  }
}

TEST(KorcamFrames, SixteenBitSamplesCarryTheAdcValueAtTheTop) {
  struct Case {
    const char* camera;
    int low_zero_bits;
    bool low_byte_first;
  };
  for (const auto& c : {Case{"colour5m:noise=0.4:stage=0", 4, true}, Case{"colour3m:stage=0", 6, false},
                        Case{"cool1m:stage=0", 2, true}}) {
    SCOPED_TRACE(c.camera);
    auto cam = attach_and_open(c.camera);
    use_format(cam, make_format(0, 0, 256, 128));
    set(cam, KORCAM_PROP_EXPOSURE, 30);
    // Both depths render frame number 5, because noise depends on the frame number and the two
    // pictures must hold the same samples.
    const auto eight = render(cam, 5);
    use_format(cam, make_format(0, 0, 256, 128, KORCAM_PIXEL_GREY16));
    const auto sixteen = render(cam, 5);
    ASSERT_EQ(sixteen.size(), 2 * eight.size());
    bool any_low_bit = false;
    for (size_t i = 0; i < eight.size(); ++i) {
      const uint8_t b0 = sixteen[2 * i], b1 = sixteen[2 * i + 1];
      const uint16_t v = c.low_byte_first ? (b1 << 8 | b0) : (b0 << 8 | b1);
      // A 12-bit value 0xABC is stored as 0xABC0: its upper byte 0xAB equals the 8-bit sample and
      // its lowest four bits are zero.
      ASSERT_EQ(v >> 8, eight[i]) << i;
      ASSERT_EQ(v & ((1 << c.low_zero_bits) - 1), 0) << i;
      if ((v >> c.low_zero_bits) & 0xF) any_low_bit = true;
    }
    EXPECT_TRUE(any_low_bit) << "the bits below the top 8 carry information";
  }
}

TEST(KorcamFrames, VeryFastReadoutReadsTenBits) {
  auto cam = attach_and_open("fast2m:stage=0");
  set(cam, KORCAM_PROP_EXPOSURE, 40);
  const auto f = make_format(0, 0, 256, 1200, KORCAM_PIXEL_GREY16);  // rates 1.25 .. 7.5
  // ORs the lowest six bits of every sample, so one set bit anywhere in the frame shows in the
  // result. A 10-bit value aligned to the top leaves all six at zero; a 12-bit value also uses
  // bits 4 and 5, which 0x30 selects.
  auto low_bits = [&](float rate) {
    use_format(cam, f, rate);
    const auto frame = render(cam);
    uint16_t bits = 0;
    for (size_t i = 0; i < frame.size(); i += 2) bits |= (frame[i + 1] << 8 | frame[i]) & 0x3F;
    return bits;
  };
  EXPECT_EQ(low_bits(7.5f), 0) << "fastest rate: 10-bit samples";
  EXPECT_NE(low_bits(5.0f) & 0x30, 0) << "other rates: 12-bit samples";
}

TEST(KorcamFrames, FramesAreDeterministicFromTheSeed) {
  auto cam = attach_and_open("colour5m:seed=7");
  use_format(cam, make_format(0, 0, 512, 512));
  const auto a = render(cam, 3);
  EXPECT_EQ(render(cam, 3), a);
  EXPECT_NE(render(cam, 4), a) << "noise and stage move with the frame number";
  auto other = attach_and_open("colour5m:seed=8");
  use_format(other, make_format(0, 0, 512, 512));
  EXPECT_NE(render(other, 3), a);
}

TEST(KorcamFrames, TheStageDriftsTwoPixelsPerFrame) {
  auto cam = attach_and_open("colour5m:noise=0");
  // The wrap-around can be checked because this width spans the whole specimen; a narrower window
  // would show new columns at its right edge.
  const int32_t w = 2592, h = 8;
  use_format(cam, make_format(0, 100, w, h));
  const auto f0 = render(cam, 0), f1 = render(cam, 1);
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* a = f0.data() + static_cast<size_t>(r) * w;
    const uint8_t* b = f1.data() + static_cast<size_t>(r) * w;
    // Column c of frame 1 shows column c + 2 of frame 0, which leaves w - 2 columns to compare in
    // each row.
    ASSERT_EQ(0, std::memcmp(b, a + 2, w - 2)) << r;
    ASSERT_EQ(b[w - 2], a[0]) << "the specimen wraps around";
  }
  // A flat picture would pass the shifted comparison too, so the frames must also differ.
  EXPECT_NE(f0, f1);
}

TEST(KorcamFrames, InterleavedModelsDeliverEvenRowsFirst) {
  auto cam = attach_and_open("slow3m:noise=0:stage=0");
  const int32_t w = 2080, h = 1536;
  const auto full = render(cam);
  // Even values only: with h even they make the lower row of the pair even from the bottom and the
  // upper one odd, as the formulas below assume. 0 and 1534 reach both ends of the sensor.
  for (int32_t s : {0, 2, 700, 1534}) {
    // A two-row window holds sensor rows s + 1, s (bottom first) in plain order.
    use_format(cam, make_format(0, s, w, 2));
    const auto pair = render(cam);
    // For s = 700 the rows from the bottom are 834 and 835. Even rows fill the first half of the
    // delivered frame, so 834 lands at 417; odd rows follow from 768, so 835 lands at 768 + 417 =
    // 1185.
    const int32_t n_lower = h - 2 - s;  // frame row (from the bottom) of sensor row s + 1: even
    const int32_t n_upper = h - 1 - s;  // of sensor row s: odd
    const int32_t d_lower = n_lower / 2, d_upper = h / 2 + (n_upper - 1) / 2;
    EXPECT_EQ(0, std::memcmp(pair.data(), full.data() + static_cast<size_t>(d_lower) * w, w)) << s;
    EXPECT_EQ(0, std::memcmp(pair.data() + w, full.data() + static_cast<size_t>(d_upper) * w, w)) << s;
  }
}

TEST(KorcamFrames, MonoBinningAveragesTheBlock) {
  auto cam = attach_and_open("mono1m:noise=0:stage=0");
  const int32_t w = 1392, h = 1040;
  const auto full = render(cam);
  use_format(cam, make_format(0, 0, w, h, 0, 2, 2, true));
  const auto binned = render(cam);
  const int32_t bw = w / 2, bh = h / 2;
  ASSERT_EQ(binned.size(), static_cast<size_t>(bw) * bh);
  for (int32_t d = 0; d < bh; d += 37) {
    for (int32_t c = 0; c < bw; c += 11) {
      // Row d of the binned frame covers sensor rows 2i and 2i + 1, which lie at r0 and r1 in the
      // bottom-first full frame. For d = 0, i is 519 and the rows are 1 and 0.
      const int32_t i = bh - 1 - d;  // picture row from the top
      const int32_t r0 = h - 1 - 2 * i, r1 = h - 2 - 2 * i;
      const double block =
          (full[r0 * w + 2 * c] + full[r0 * w + 2 * c + 1] + full[r1 * w + 2 * c] + full[r1 * w + 2 * c + 1]) / 4.0;
      ASSERT_NEAR(binned[d * bw + c], block, 1.0) << d << "," << c;
    }
  }
}

TEST(KorcamFrames, ColourBinningKeepsOrMixesTheMosaicByModel) {
  // Bayer-keeping binning: the red gain still acts on red sites only; mixing binning puts a red
  // site into every pixel.
  struct Case {
    const char* camera;
    bool keeps_mosaic;
  };
  for (const auto& c : {Case{"colour5m:noise=0:stage=0", true}, Case{"tap1m:noise=0:stage=0", false}}) {
    SCOPED_TRACE(c.camera);
    auto cam = attach_and_open(c.camera);
    const int32_t w = 256, h = 128;
    use_format(cam, make_format(0, 0, 2 * w, 2 * h, 0, 2, 2, true));
    set(cam, KORCAM_PROP_EXPOSURE, 8);
    const auto base = render(cam);
    set(cam, KORCAM_PROP_GAIN_RED, 2);
    const auto red = render(cam);
    int changed = 0, red_sites = 0;
    for (size_t i = 0; i < base.size(); ++i) {
      const int s = korcam_test::site(static_cast<int32_t>(i / w), static_cast<int32_t>(i % w), 0, 0, h);
      if (s == 0) ++red_sites;
      if (red[i] != base[i]) {
        ++changed;
        if (c.keeps_mosaic) {
          ASSERT_EQ(s, 0) << i;
        }
      }
    }
    if (c.keeps_mosaic) {
      // Nine tenths instead of all leaves room for pixels whose byte stays the same, such as ones
      // already at 255.
      EXPECT_GT(changed, red_sites * 9 / 10);
    } else {
      EXPECT_GT(changed, static_cast<int>(base.size()) * 9 / 10);
    }
  }
}
