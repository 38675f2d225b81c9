// Slider scale, flicker rounding, the field texts of an exposure and the checks of typed values.
#include <gtest/gtest.h>

#include <string>

#include "capture/main/exposure_fields.h"

namespace kp::capture {
namespace {

TEST(SliderScale, LogarithmicExposureScaleUpTo500Ms) {
  EXPECT_NEAR(SliderPosToValue(400, 0, 500, kSliderSteps, 1, kSliderK), 500.0f, 0.01f);
  EXPECT_FLOAT_EQ(SliderPosToValue(0, 0, 500, kSliderSteps, 1, kSliderK), 0.0f);
  EXPECT_NEAR(SliderPosToValue(200, 0, 500, kSliderSteps, 1, kSliderK), 40.9f, 0.05f);
  EXPECT_EQ(ValueToSliderPos(100, 0, 500, kSliderSteps, 1, kSliderK), 269);
  // The minimum takes no part in the logarithmic scale.
  EXPECT_EQ(ValueToSliderPos(100, 50, 500, kSliderSteps, 1, kSliderK), 269);
}

TEST(SliderScale, LinearScaleAndScalesWithoutExtent) {
  EXPECT_FLOAT_EQ(LinearSliderPosToValue(200, 1.0f, 8.0f, kSliderSteps), 4.5f);
  EXPECT_EQ(LinearValueToSliderPos(4.5f, 1.0f, 8.0f, kSliderSteps), 200);
  EXPECT_EQ(ValueToSliderPos(4.5f, 1.0f, 8.0f, kSliderSteps, 0, kSliderK), 200);
  EXPECT_EQ(LinearValueToSliderPos(3.0f, 2.0f, 2.0f, kSliderSteps), 0);
  EXPECT_EQ(ValueToSliderPos(10.0f, 0.0f, 0.0f, kSliderSteps, 1, kSliderK), 0);
}

TEST(LightFrequency, ExposuresAreWholeFlickerPeriods) {
  struct Case {
    float ms;
    int32_t frequency;
    int32_t maxPeriods;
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
    const ExposureTimeText t = ExposureTimeTexts(c.value, c.maximum);
    EXPECT_EQ(t.minutes, c.minutes) << c.value;
    EXPECT_EQ(t.seconds, c.seconds) << c.value;
    EXPECT_EQ(t.milliseconds, c.milliseconds) << c.value;
  }
}

TEST(ExposureFields, TypedValuesAreCheckedAgainstTheMaximumAndTheirUnits) {
  struct Case {
    int32_t minutes, seconds;
    float milliseconds, maximum;
    const char* message;
  } cases[] = {
      {0, 0, 499.0f, 500, ""},
      {1, 90, 0.0f, 200000, ""},  // 90 seconds are within 0..99: 150 000 ms
      {0, 0, 600.0f, 500, "Please enter a duration between 0 and 500 milliseconds."},
      {0, 2, 0.0f, 1050, "Please enter a duration between 0 and 1.050 seconds."},
      {2, 0, 0.0f, 61005, "Please enter a duration between 0 and 1 minutes, 1.005 seconds."},
      {-1, 0, 0.0f, 500, "Please enter a minute value between 0 and 0."},
      {0, -1, 0.0f, 5000, "Please enter a seconds value between 0 and 5."},
      {1, 100, 0.0f, 500000, "Please enter a seconds value between 0 and 99."},
      {0, 0, -1.0f, 500, "Please enter a milliseconds value between 0 and 500."},
      {0, 1, 1000.0f, 5000, "Please enter a milliseconds value between 0 and 999."},
      // With no larger unit typed the maximum's own part is stated, even when it is 0 (2000 ms)
      // or the maximum runs to minutes (200 000 ms: 3 minutes, 20 seconds; 61 005 ms: 1 minute,
      // 1.005 seconds).
      {0, 0, 1500.0f, 2000, "Please enter a milliseconds value between 0 and 0."},
      {0, 100, 0.0f, 200000, "Please enter a seconds value between 0 and 20."},
      {0, 0, 1200.0f, 61005, "Please enter a milliseconds value between 0 and 5."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExposureFieldsMessage(c.minutes, c.seconds, c.milliseconds, c.maximum), c.message)
        << c.minutes << ":" << c.seconds << ":" << c.milliseconds << " max " << c.maximum;
  EXPECT_FLOAT_EQ(FieldsToExposure(1, 90, 0.5f), 150000.5f);
}

// Texts as typed: a field that is not a number is refused with that field's range message (never
// read as 0); numbers go on to the duration and unit checks.
TEST(ExposureFields, TypedTextsThatAreNotNumbersGetTheirFieldsRangeMessage) {
  struct Case {
    const char *minutes, *seconds, *milliseconds;
    float maximum;
    const char* message;
    float exposure;  // when taken
  } cases[] = {
      {"0", "0", "abc", 500, "Please enter a milliseconds value between 0 and 500.", 0},
      {"0", "0", "12abc", 500, "Please enter a milliseconds value between 0 and 500.", 0},
      {"0", "0", "", 500, "Please enter a milliseconds value between 0 and 500.", 0},
      {"0", "0", "nan", 500, "Please enter a milliseconds value between 0 and 500.", 0},
      {"0", "2", "x", 5000, "Please enter a milliseconds value between 0 and 999.", 0},
      {"0", "x", "0", 5000, "Please enter a seconds value between 0 and 5.", 0},
      {"1", "1.5", "0", 200000, "Please enter a seconds value between 0 and 99.", 0},
      {"a", "0", "0", 61005, "Please enter a minute value between 0 and 1.", 0},
      {"0.5", "x", "y", 61005, "Please enter a minute value between 0 and 1.", 0},
      {" 0 ", "0", " 120.5 ", 500, "", 120.5f},
      {"1", "2", "3", 200000, "", 62003.0f},
      {"0", "0", "600", 500, "Please enter a duration between 0 and 500 milliseconds.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.minutes) + ":" + c.seconds + ":" + c.milliseconds);
    const ExposureFieldsReading r = ReadExposureFields(c.minutes, c.seconds, c.milliseconds, c.maximum);
    EXPECT_EQ(r.message, c.message);
    if (r.message.isEmpty()) { EXPECT_FLOAT_EQ(FieldsToExposure(r.minutes, r.seconds, r.milliseconds), c.exposure); }
  }
}

}  // namespace
}  // namespace kp::capture
