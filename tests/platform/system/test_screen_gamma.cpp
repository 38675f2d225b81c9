/*
 * Checks the gamma table computed for a screen and the path by which it reaches a backend. The
 * expected entries are worked out by hand, and a fake backend records the tables handed to it. The
 * backend is registered for the whole process, so the last test relies on none being left behind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/system/screen_gamma.h"

namespace kp::sys {
namespace {

TEST(ScreenGammaRamp, FollowsThePowerCurveTruncated) {
  // Hand-worked: 65535 x (i/255)^(100/g), truncated.
  const struct {
    int g, i;
    unsigned expected;
  } cases[] = {
      {100, 0, 0},       {100, 255, 65535}, {100, 128, 32896},  // identity: 65535 x 128 / 255 = 32896.0
      {200, 64, 32831},                                         // sqrt(64/255) x 65535 = 32831.9
      {50, 128, 16512},                                         // (128/255)^2 x 65535 = 16512.3
      {400, 255, 65535}, {0, 128, 0},  // clamped to 1: exponent 100 sends everything below 255 to 0
      {500, 128, 57096},               // (128/255)^0.2 x 65535 = 57096.6
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "g=" << c.g << " i=" << c.i);
    const GammaRamp r = ScreenGammaRamp(c.g);
    // The table holds three runs of 256 entries, and all three must carry the same curve.
    EXPECT_EQ(r[c.i], c.expected);
    EXPECT_EQ(r[256 + c.i], c.expected);
    EXPECT_EQ(r[512 + c.i], c.expected);
  }
  // Values outside 1 to 500 are taken to the nearer end.
  EXPECT_EQ(ScreenGammaRamp(900), ScreenGammaRamp(500));
  EXPECT_EQ(ScreenGammaRamp(-3), ScreenGammaRamp(1));
}

// Registers itself while it lives and clears the registration when destroyed, so no pointer to a
// dead object stays behind. Two alive at once would disturb each other.
class FakeScreen : public ScreenGammaService {
 public:
  FakeScreen() { SetScreenGammaService(this); }
  ~FakeScreen() override { SetScreenGammaService(nullptr); }
  bool SetRamp(const GammaRamp& ramp) override {
    ramps.push_back(ramp);
    return true;
  }
  std::vector<GammaRamp> ramps;
};

TEST(ScreenGammaService, AppliesTheClampedRampAndRemembersIt) {
  FakeScreen screen;
  EXPECT_TRUE(ApplyScreenGamma(700));
  ASSERT_EQ(screen.ramps.size(), 1u);
  EXPECT_EQ(screen.ramps[0], ScreenGammaRamp(500));
  // The clamped 500 is remembered, not the 700 asked for.
  EXPECT_EQ(CurrentScreenGamma(), 500);
  EXPECT_TRUE(ApplyScreenGamma(100));
  EXPECT_EQ(CurrentScreenGamma(), 100);
  // Index 1 is the table from the second call.
  EXPECT_EQ(screen.ramps[1][128], 32896);
}

TEST(ScreenGammaService, WithoutABackendTheRampIsRefused) {
  // No fake is alive here, so there is nothing to take the table, and even the neutral 100 is
  // refused.
  EXPECT_FALSE(ApplyScreenGamma(150));
  EXPECT_FALSE(ApplyScreenGamma(100));
}

}  // namespace
}  // namespace kp::sys
