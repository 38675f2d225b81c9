// Properties: ranges per model kind, clamping, read-only and missing properties, cooling, reset.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim_camera.h"

using korcam_test::attach_and_open;
using korcam_test::property;

namespace {

struct Range {
  float min = 0, max = 0, def = 0;
  uint32_t flags = 0;
};

// Turns the library's integer result into a bool. It makes no further library call, so
// korcam_last_error still belongs to the range query.
bool range(KORCAM_HANDLE h, int32_t id, Range& r) {
  return korcam_property_range(h, id, &r.min, &r.max, &r.def, &r.flags) != 0;
}

}  // namespace

// The text before the colon picks the model and the text after it alters the camera: colour5m:mono
// loses its hue, mono1m:colour gains digital blue. A missing property must fail both the range
// query and the read.
TEST(KorcamProperties, WhichPropertiesAModelHas) {
  struct Case {
    const char* camera;
    int32_t id;
    bool present;
  };
  const Case cases[] = {
      {"colour5m", KORCAM_PROP_GAIN_RED, true},
      {"mono1m", KORCAM_PROP_GAIN_RED, false},
      {"mono1m", KORCAM_PROP_SATURATION, false},
      {"colour5m:mono", KORCAM_PROP_HUE, false},
      {"mono1m:colour", KORCAM_PROP_DIGITAL_BLUE, true},
      {"tap3m", KORCAM_PROP_AE_TARGET, true},
      {"colour5m", KORCAM_PROP_AE_TARGET, false},
      {"colour5m", KORCAM_PROP_READOUT_SPEED, true},
      {"hd1m", KORCAM_PROP_READOUT_SPEED, false},
      {"tap1m", KORCAM_PROP_TAP_MODE, true},
      {"colour5m", KORCAM_PROP_TAP_MODE, false},
      {"cool1m", KORCAM_PROP_COOLING, true},
      {"mono1m", KORCAM_PROP_COOLING, false},
      {"mono1m", KORCAM_PROP_TEMPERATURE, true},
      {"colour5m", 4, false},
      {"colour5m", 999, false},
  };
  for (const auto& c : cases) {
    auto cam = attach_and_open(c.camera);
    Range r;
    float v = 0;
    EXPECT_EQ(range(cam, c.id, r), c.present) << c.camera << " " << c.id;
    EXPECT_EQ(korcam_get_property(cam, c.id, &v, nullptr) != 0, c.present) << c.camera << " " << c.id;
    // The error is looked at only after a failure, and it is the one left by the read, the later
    // of the two calls.
    if (!c.present) {
      EXPECT_EQ(korcam_last_error(), KORCAM_ERR_NOT_SUPPORTED);
    }
  }
}

// A write outside the range succeeds and stores the nearest limit, so a caller learns the real
// value only by reading it back.
TEST(KorcamProperties, WritesOutsideTheRangeAreClamped) {
  auto cam = attach_and_open("colour5m");
  struct Case {
    int32_t id;
    float written, expected;
  };
  // Gain runs from 1 to 16, so 100 becomes 16 and 0.1 becomes 1, while gamma 2.5 lies in range and
  // is kept. Flip 2.7 becomes 2: the fraction is dropped, where rounding would give 3.
  const Case cases[] = {
      {KORCAM_PROP_GAIN, 100, 16},          {KORCAM_PROP_GAIN, 0.1f, 1},        {KORCAM_PROP_GAIN_BLUE, 9, 4},
      {KORCAM_PROP_BRIGHTNESS, -500, -100}, {KORCAM_PROP_GAMMA, 2.5f, 2.5f},    {KORCAM_PROP_FLIP, 2.7f, 2},
      {KORCAM_PROP_EXPOSURE, 0.001f, 0.1f}, {KORCAM_PROP_EXPOSURE, 1e6f, 2000}, {KORCAM_PROP_JPEG_QUALITY, 0, 1},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(korcam_set_property(cam, c.id, c.written, 0)) << c.id;
    EXPECT_FLOAT_EQ(property(cam, c.id), c.expected) << c.id << " <- " << c.written;
  }
}

TEST(KorcamProperties, ReadOnlyPropertiesDescribeTheSensor) {
  struct Case {
    const char* camera;
    float colour;
    uint32_t colour_flags;
    float width, height;
  };
  const Case cases[] = {
      {"colour5m", 1, KORCAM_FLAG_LOW_BYTE_FIRST, 2592, 1944},
      {"mono11m", 0, KORCAM_FLAG_LOW_BYTE_FIRST, 4008, 2672},
      {"colour3m", 1, 0, 2048, 1536},  // 16-bit samples high byte first
  };
  for (const auto& c : cases) {
    auto cam = attach_and_open(c.camera);
    // Starts at 1 so that the 0 expected for colour3m must have been written by the call.
    uint32_t flags = 1;
    EXPECT_EQ(property(cam, KORCAM_PROP_COLOUR, &flags), c.colour) << c.camera;
    EXPECT_EQ(flags, c.colour_flags) << c.camera;
    EXPECT_EQ(property(cam, KORCAM_PROP_SENSOR_WIDTH), c.width);
    EXPECT_EQ(property(cam, KORCAM_PROP_SENSOR_HEIGHT), c.height);
    // Writing a read-only property gives the same error as using one the model does not have.
    EXPECT_FALSE(korcam_set_property(cam, KORCAM_PROP_SENSOR_WIDTH, 10, 0));
    EXPECT_EQ(korcam_last_error(), KORCAM_ERR_NOT_SUPPORTED);
  }
}

TEST(KorcamProperties, GainRangeOfTheOffsetModels) {
  Range r;
  auto offset = attach_and_open("colour1m");
  ASSERT_TRUE(range(offset, KORCAM_PROP_GAIN, r));
  EXPECT_FLOAT_EQ(r.min, 1.4f);
  EXPECT_FLOAT_EQ(r.max, 8.4f);
  auto plain = attach_and_open("colour5m");
  ASSERT_TRUE(range(plain, KORCAM_PROP_GAIN, r));
  EXPECT_FLOAT_EQ(r.min, 1.0f);
  EXPECT_FLOAT_EQ(r.max, 16.0f);
}

TEST(KorcamProperties, ExposureRangeFollowsTheFrameRate) {
  auto cam = attach_and_open("colour5m");  // rates 1.875, 3.75, 7.5, 15
  Range r;
  // The format is read once and set again unchanged, so only the rate differs between the range
  // queries.
  const auto f = korcam_test::format_of(cam);
  ASSERT_TRUE(korcam_set_format(cam, &f, 15));
  ASSERT_TRUE(range(cam, KORCAM_PROP_EXPOSURE, r));
  // One frame at 15 per second lasts 1000 / 15 = 66.67 ms, which is the reported maximum.
  EXPECT_NEAR(r.max, 1000.0f / 15, 1e-3);
  // One frame at this rate lasts 1000 / 1.875 = 533 ms, yet the maximum is 2000: the slowest rate
  // is not bound by its frame time.
  ASSERT_TRUE(korcam_set_format(cam, &f, 1.875f));
  ASSERT_TRUE(range(cam, KORCAM_PROP_EXPOSURE, r));
  EXPECT_FLOAT_EQ(r.max, 2000) << "the slowest rate allows the model's longest exposure";
  EXPECT_FLOAT_EQ(r.min, 0.1f);
  ASSERT_TRUE(korcam_set_format(cam, &f, 15));
  // 500 ms is far above the 66.67 ms that the range reports at this rate. Exposure writes are
  // therefore limited by the model's longest exposure and not by the reported maximum.
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 500, 0));
  EXPECT_FLOAT_EQ(property(cam, KORCAM_PROP_EXPOSURE), 500) << "kept; the stream slows instead";
}

TEST(KorcamProperties, StillExposureWithoutALimitReportsZero) {
  auto cam = attach_and_open("slow3m");
  Range r;
  ASSERT_TRUE(range(cam, KORCAM_PROP_STILL_EXPOSURE, r));
  // A maximum of 0 means that there is no limit, so code that clamps to the reported range must
  // treat it as a special case.
  EXPECT_EQ(r.max, 0.0f);
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_STILL_EXPOSURE, 60000, 0));
  EXPECT_FLOAT_EQ(property(cam, KORCAM_PROP_STILL_EXPOSURE), 60000);
}

// With one green gain, a write to the second green is read back from the first. With two, the
// first stays at its 1.0.
TEST(KorcamProperties, SingleGreenModelsShareTheGreenGain) {
  auto cam = attach_and_open("hd1m");
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_GAIN_GREEN2, 1.7f, 0));
  EXPECT_FLOAT_EQ(property(cam, KORCAM_PROP_GAIN_GREEN1), 1.7f);
  auto two = attach_and_open("colour5m");
  ASSERT_TRUE(korcam_set_property(two, KORCAM_PROP_GAIN_GREEN2, 1.7f, 0));
  EXPECT_FLOAT_EQ(property(two, KORCAM_PROP_GAIN_GREEN1), 1.0f);
}

// On tap3m the modes hit are 0 and 4, so 3 goes up to 4 and 1 goes down to 0. On tap1m a 4 ends up
// as 1.
TEST(KorcamProperties, TapModeSnapsToTheModelsModes) {
  auto quad = attach_and_open("tap3m");
  ASSERT_TRUE(korcam_set_property(quad, KORCAM_PROP_TAP_MODE, 3.0f, 0));
  EXPECT_EQ(property(quad, KORCAM_PROP_TAP_MODE), 4.0f);
  ASSERT_TRUE(korcam_set_property(quad, KORCAM_PROP_TAP_MODE, 1.0f, 0));
  EXPECT_EQ(property(quad, KORCAM_PROP_TAP_MODE), 0.0f);
  auto dual = attach_and_open("tap1m");
  ASSERT_TRUE(korcam_set_property(dual, KORCAM_PROP_TAP_MODE, 4.0f, 0));
  EXPECT_EQ(property(dual, KORCAM_PROP_TAP_MODE), 1.0f);
}

TEST(KorcamProperties, CameraAutoExposureFlagIsKeptWithTheExposure) {
  auto cam = attach_and_open("tap3m");
  Range r;
  ASSERT_TRUE(range(cam, KORCAM_PROP_EXPOSURE, r));
  // The range's flags tell which flags the property accepts, while the flags of a read tell which
  // are set now.
  EXPECT_EQ(r.flags, KORCAM_FLAG_CAMERA_AE);
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 10, KORCAM_FLAG_CAMERA_AE));
  uint32_t flags = 0;
  property(cam, KORCAM_PROP_EXPOSURE, &flags);
  EXPECT_EQ(flags, KORCAM_FLAG_CAMERA_AE);
  // The flag belongs to each write: the same exposure written without it switches it off.
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 10, 0));
  property(cam, KORCAM_PROP_EXPOSURE, &flags);
  EXPECT_EQ(flags, 0u);

  auto plain = attach_and_open("colour5m");
  ASSERT_TRUE(range(plain, KORCAM_PROP_EXPOSURE, r));
  EXPECT_EQ(r.flags, 0u);
}

namespace {

// Reads the temperature until it passes the limit in the given direction, advancing the driven
// clock 10 ms at a time (a minute of camera time at most).
float temperature_beyond(korcam_test::DrivenClock& clock, KORCAM_HANDLE cam, float limit, bool below) {
  float t = property(cam, KORCAM_PROP_TEMPERATURE);
  // A reading equal to the limit keeps the loop going. After 6000 steps the last reading is
  // returned even if it never passed the limit, so callers compare the result again.
  for (int i = 0; i < 6000 && (below ? t >= limit : t <= limit); ++i) {
    clock.advance(10);
    t = property(cam, KORCAM_PROP_TEMPERATURE);
  }
  return t;
}

}  // namespace

TEST(KorcamProperties, CoolingMovesTheTemperatureTowardsTheTarget) {
  auto cam = attach_and_open("cool1m");
  korcam_test::DrivenClock clock;
  // Starts at 1 so that the 0 expected before cooling must come from the call.
  uint32_t flags = 1;
  const float ambient = property(cam, KORCAM_PROP_TEMPERATURE, &flags);
  EXPECT_EQ(flags, 0u);
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_TEMPERATURE, -15, KORCAM_FLAG_COOLING_ON));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_COOLING, -15, KORCAM_FLAG_COOLING_ON));
  property(cam, KORCAM_PROP_TEMPERATURE, &flags);
  EXPECT_EQ(flags, KORCAM_FLAG_COOLING_ON);
  // A drop of just over 0.01 is enough, so the test does not wait for the target, and the reading
  // must still lie above -15.
  const float cooled = temperature_beyond(clock, cam, ambient - 0.01f, true);
  EXPECT_LT(cooled, ambient - 0.01f);
  EXPECT_GT(cooled, -15.0f) << "approaches the target";
  EXPECT_FLOAT_EQ(property(cam, KORCAM_PROP_COOLING), -15.0f);

  // Writing without the flag turns cooling off.
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_COOLING, 0, 0));
  property(cam, KORCAM_PROP_TEMPERATURE, &flags);
  EXPECT_EQ(flags, 0u);
  // The reading has dropped by more than 0.01, so 0.005 above it is still below ambient and can be
  // reached by warming up alone.
  EXPECT_GT(temperature_beyond(clock, cam, cooled + 0.005f, false), cooled + 0.005f) << "warms up again";
  EXPECT_LE(property(cam, KORCAM_PROP_TEMPERATURE), ambient);

  auto uncooled = attach_and_open("mono1m");
  // This model's temperature can be read but not written, since there is no cooler to set.
  EXPECT_FALSE(korcam_set_property(uncooled, KORCAM_PROP_TEMPERATURE, 0, KORCAM_FLAG_COOLING_ON));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_NOT_SUPPORTED);
}

TEST(KorcamProperties, FailingPropertyInjected) {
  // The injected fault hits reading, writing and the range of the still exposure, while the
  // ordinary exposure goes on working.
  auto cam = attach_and_open("colour5m:fail=50");
  float v = 0;
  Range r;
  EXPECT_FALSE(korcam_get_property(cam, KORCAM_PROP_STILL_EXPOSURE, &v, nullptr));
  EXPECT_FALSE(korcam_set_property(cam, KORCAM_PROP_STILL_EXPOSURE, 10, 0));
  EXPECT_FALSE(range(cam, KORCAM_PROP_STILL_EXPOSURE, r));
  EXPECT_TRUE(korcam_get_property(cam, KORCAM_PROP_EXPOSURE, &v, nullptr));
  // Faults can also be injected while the camera is open: the exposure that could be read a moment
  // ago now fails.
  ASSERT_TRUE(korcam_sim::configure(1, "fail=20"));
  EXPECT_FALSE(korcam_get_property(cam, KORCAM_PROP_EXPOSURE, &v, nullptr));
}

TEST(KorcamProperties, ResetRestoresDefaults) {
  auto cam = attach_and_open("colour5m");
  Range r;
  // The default is fetched before anything is changed, to compare with after the reset.
  ASSERT_TRUE(range(cam, KORCAM_PROP_GAIN, r));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_GAIN, 5, 0));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_FLIP, 3, 0));
  const auto small = korcam_test::make_format(0, 0, 640, 480);
  // The reset must bring back the format and rate as well: from 640 x 480 at a requested rate of 1
  // to the full 2592 x 1944 at 15.
  ASSERT_TRUE(korcam_set_format(cam, &small, 1));
  ASSERT_TRUE(korcam_reset_camera(cam));
  EXPECT_EQ(property(cam, KORCAM_PROP_GAIN), r.def);
  EXPECT_EQ(property(cam, KORCAM_PROP_FLIP), 0.0f);
  float rate = 0;
  const auto f = korcam_test::format_of(cam, &rate);
  EXPECT_EQ(f.width, 2592);
  EXPECT_EQ(f.height, 1944);
  EXPECT_FLOAT_EQ(rate, 15.0f);
}
