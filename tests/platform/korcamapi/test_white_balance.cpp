// One-shot white balance of the simulated SDK: the correction a step makes on the frame it reads.

#include <gtest/gtest.h>

#include <initializer_list>

#include "sim_camera.h"

using korcam_test::attach_and_open;
using korcam_test::property;
using korcam_test::set;

namespace {

void SetColourGains(KORCAM_HANDLE h, float red, float blue) {
  set(h, KORCAM_PROP_GAIN_RED, red);
  set(h, KORCAM_PROP_GAIN_BLUE, blue);
  for (int32_t id : {KORCAM_PROP_GAIN_GREEN1, KORCAM_PROP_GAIN_GREEN2}) set(h, id, 1.0f);
}

}  // namespace

// A slow host leaves frames in the queue that were exposed before the caller's last gain change. A
// step that reads such a frame still ends where a step on a frame exposed at the current gains ends;
// it used to apply the cast frame's correction to the new gains (with unity gains after a red cast:
// red far too low, the next steps then swinging it to a limit).
TEST(KorcamWhiteBalance, AFrameExposedBeforeTheLastGainChangeIsCorrectedFromItsOwnGains) {
  korcam_test::DrivenClock clock;
  auto cam = attach_and_open("small");
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  float rate = 0;
  korcam_test::format_of(cam, &rate);
  ASSERT_GT(rate, 0.0f);
  const double period = 1000.0 / rate;

  // Reference: the queue holds only frames exposed at unity gains.
  SetColourGains(cam, 1.0f, 1.0f);
  clock.advance(4 * period);
  ASSERT_TRUE(korcam_white_balance_step(cam, 1.0f, 1.0f, 0, 0, 0, 0)) << korcam_last_error();
  const float red = property(cam, KORCAM_PROP_GAIN_RED), blue = property(cam, KORCAM_PROP_GAIN_BLUE);
  // A usable reference: inside the range, not at a limit.
  ASSERT_GT(red, 0.3f);
  ASSERT_LT(red, 2.5f);
  ASSERT_GT(blue, 0.3f);
  ASSERT_LT(blue, 2.5f);

  // A cast, its frames queued, then unity gains again before any new frame comes.
  SetColourGains(cam, 1.5f, 0.6f);
  clock.advance(4 * period);
  SetColourGains(cam, 1.0f, 1.0f);
  ASSERT_TRUE(korcam_white_balance_step(cam, 1.0f, 1.0f, 0, 0, 0, 0)) << korcam_last_error();
  EXPECT_NEAR(property(cam, KORCAM_PROP_GAIN_RED), red, 0.03f * red);
  EXPECT_NEAR(property(cam, KORCAM_PROP_GAIN_BLUE), blue, 0.03f * blue);
  korcam_stream_control(cam, KORCAM_STREAM_STOP, nullptr);
}
