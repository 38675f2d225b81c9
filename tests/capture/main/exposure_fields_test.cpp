// Slider scale, flicker rounding and the field texts of an exposure.
#include <gtest/gtest.h>

#include <string>

#include "capture/main/exposure_fields.h"

namespace kp::capture {
namespace {

// Checks the calculations behind the exposure fields with plain numbers, without a dialog or
// camera. Conversions between slider position and value are tested in both directions, then the
// rounding to flicker periods and the split of an exposure into texts.
TEST(SliderScale, LogarithmicExposureScaleUpTo500Ms) {
  EXPECT_NEAR(SliderPosToValue(400, 0, 500, kSliderSteps, 1, kSliderK), 500.0f, 0.01f);
  EXPECT_FLOAT_EQ(SliderPosToValue(0, 0, 500, kSliderSteps, 1, kSliderK), 0.0f);
  // Half the travel covers only about 41 of 500 ms, which leaves short exposures the finer steps.
  EXPECT_NEAR(SliderPosToValue(200, 0, 500, kSliderSteps, 1, kSliderK), 40.9f, 0.05f);
  EXPECT_EQ(ValueToSliderPos(100, 0, 500, kSliderSteps, 1, kSliderK), 269);
  // The minimum takes no part in the logarithmic scale.
  EXPECT_EQ(ValueToSliderPos(100, 50, 500, kSliderSteps, 1, kSliderK), 269);
}

TEST(SliderScale, LinearScaleAndScalesWithoutExtent) {
  EXPECT_FLOAT_EQ(LinearSliderPosToValue(200, 1.0f, 8.0f, kSliderSteps), 4.5f);
  EXPECT_EQ(LinearValueToSliderPos(4.5f, 1.0f, 8.0f, kSliderSteps), 200);
  // With 0 as the fifth argument the scale is linear, hence the same 200 as above: 1 + 7 * 200 /
  // 400 = 4.5.
  EXPECT_EQ(ValueToSliderPos(4.5f, 1.0f, 8.0f, kSliderSteps, 0, kSliderK), 200);
  // Equal limits leave no extent to divide by, so the position is 0 whatever the value.
  EXPECT_EQ(LinearValueToSliderPos(3.0f, 2.0f, 2.0f, kSliderSteps), 0);
  EXPECT_EQ(ValueToSliderPos(10.0f, 0.0f, 0.0f, kSliderSteps, 1, kSliderK), 0);
}

TEST(LightFrequency, ExposuresAreWholeFlickerPeriods) {
  struct Case {
    float ms;
    int32_t frequency;
    int32_t maxPeriods;
    // Rounding goes to the nearest period: at 50 Hz one lasts 10 ms, so 104 becomes 100 and 106
    // becomes 110. At 60 Hz, 600 ms would be 72 periods and is cut to 60. Frequency 0 leaves the
    // value alone.
    float expected;
  } cases[] = {
      {4.0f, 60, INT32_MAX, 8.3333f},                                 // at least one period
      {100.0f, 60, INT32_MAX, 99.9996f}, {600.0f, 60, 60, 499.998f},  // at most 60 periods
      {104.0f, 50, INT32_MAX, 100.0f},   {106.0f, 50, INT32_MAX, 110.0f}, {123.4f, 0, INT32_MAX, 123.4f},  // DC
  };
  for (const Case& c : cases)
    EXPECT_NEAR(RoundToLightFrequency(c.ms, c.frequency, c.maxPeriods), c.expected, 0.001f) << c.ms;
}

TEST(ExposureTime, FieldTextsOfMinutesSecondsAndMilliseconds) {
  struct Case {
    float value, maximum;
    const char *minutes, *seconds, *milliseconds;
  } cases[] = {
      {7.25f, 500, "0", "0", "7.2"},      {1500.6f, 5000, "0", "1", "500"},
      {999.7f, 5000, "0", "0", "1000"},                                    // rounded below a second
      {90000.0f, 100000, "1", "30", "0"}, {800.0f, 500, "0", "0", "500"},  // limited to the maximum
  };
  for (const Case& c : cases) {
    // From a second up the fraction is dropped, so 1500.6 gives 1 and 500. Below a second, 999.7
    // rounds to 1000 without carrying into the seconds.
    const ExposureTimeText t = ExposureTimeTexts(c.value, c.maximum);
    EXPECT_EQ(t.minutes, c.minutes) << c.value;
    EXPECT_EQ(t.seconds, c.seconds) << c.value;
    EXPECT_EQ(t.milliseconds, c.milliseconds) << c.value;
  }
}

}  // namespace
}  // namespace kp::capture
