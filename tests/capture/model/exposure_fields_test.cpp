// The checks of typed exposure field values and their messages.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "capture/model/exposure_fields.h"

namespace kp::capture {
namespace {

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
    if (r.message.empty()) {
      EXPECT_FLOAT_EQ(FieldsToExposure(r.minutes, r.seconds, r.milliseconds), c.exposure);
    }
  }
}

// Qt-free parsing keeps what a field accepted when it was read with QString::toInt / toDouble: a
// sign, an exponent and a leading point; no hexadecimal, no infinity, no comma.
TEST(ExposureFields, FieldTextsParseAsNumbersOnlyInDecimalForm) {
  struct Case {
    const char* text;
    ExposureUnit unit;
    std::optional<float> value;
  } cases[] = {
      {"+5", ExposureUnit::kSeconds, 5.0f},
      {"-3", ExposureUnit::kMinutes, -3.0f},
      {"\t7\n", ExposureUnit::kMinutes, 7.0f},
      {"0x10", ExposureUnit::kSeconds, std::nullopt},
      {"1e2", ExposureUnit::kSeconds, std::nullopt},
      {"1e2", ExposureUnit::kMilliseconds, 100.0f},
      {".5", ExposureUnit::kMilliseconds, 0.5f},
      {"-2.25", ExposureUnit::kMilliseconds, -2.25f},
      {"inf", ExposureUnit::kMilliseconds, std::nullopt},
      {"1e400", ExposureUnit::kMilliseconds, std::nullopt},
      {"0x10", ExposureUnit::kMilliseconds, std::nullopt},
      {"1,5", ExposureUnit::kMilliseconds, std::nullopt},
      {"99999999999", ExposureUnit::kMinutes, std::nullopt},
      {"- 1", ExposureUnit::kSeconds, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseExposureField(c.text, c.unit), c.value) << c.text;
  // A huge whole number in range of int still meets the minutes check, not an overflow.
  EXPECT_EQ(ReadExposureFields("2147483647", "0", "0", 61005).message,
            "Please enter a duration between 0 and 1 minutes, 1.005 seconds.");
}

}  // namespace
}  // namespace kp::capture
