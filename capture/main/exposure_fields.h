#pragma once
// Arithmetic of the exposure controls: the slider scale (shared with the gain, colour and
// white-balance controls), rounding to whole mains-flicker periods, the minutes : seconds :
// milliseconds texts of an exposure and the checks of typed field values. No widgets here.
#include <QString>

#include <climits>
#include <cstdint>
#include <optional>

namespace kp::capture {

constexpr float kSliderSteps = 400.0f;
constexpr uint32_t kSliderK = 4;

// Logarithmic (logarithmic != 0): value(p) = K (exp(p ln((max + K) / K) / steps) - 1), the minimum
// takes no part. Linear: value(p) = min + p / steps (max - min). Positions are truncated. A scale
// with no extent (max <= min linear, max <= 0 logarithmic) maps every value to position 0 and every
// position to min.
float SliderPosToValue(int32_t position, float min, float max, float steps, int32_t logarithmic, uint32_t k);
int32_t ValueToSliderPos(float value, float min, float max, float steps, int32_t logarithmic, uint32_t k);
float LinearSliderPosToValue(int32_t position, float min, float max, float steps);
int32_t LinearValueToSliderPos(float value, float min, float max, float steps);

// ms rounded to a whole number of flicker periods (8.3333 ms at 60 Hz, 10 ms at 50 Hz), at least one
// and at most maxPeriods; any other frequency (DC) leaves it unchanged.
float RoundToLightFrequency(float ms, int32_t frequency, int32_t maxPeriods = INT32_MAX);
// The flicker period in ms; 0 for DC.
float FlickerPeriod(int32_t frequency);

// The three field texts of an exposure in ms, limited to maximum: whole minutes, seconds and
// milliseconds; below 10 ms the milliseconds carry one decimal ("7.2").
struct ExposureTimeText {
  QString minutes;
  QString seconds;
  QString milliseconds;
};
ExposureTimeText ExposureTimeTexts(float value, float maximum);

// The exposure the fields mean, in ms.
float FieldsToExposure(int32_t minutes, int32_t seconds, float milliseconds);
// Why typed field values cannot be taken with this maximum (ms), or an empty text when they can:
// the duration exceeds the maximum, or a unit is outside its range.
QString ExposureFieldsMessage(int32_t minutes, int32_t seconds, float milliseconds, float maximum);

// The three exposure fields.
enum class ExposureUnit { kMinutes, kSeconds, kMilliseconds };
// The range message of one field, worded as ExposureFieldsMessage words it for a value outside that
// unit's range: the seconds message depends on the minutes typed, the milliseconds message on the
// seconds typed.
QString ExposureUnitMessage(ExposureUnit unit, int32_t minutes, int32_t seconds, float maximum);
// A field's text as a number: a whole number for minutes and seconds, a decimal number (point as
// separator) for milliseconds, blanks around it allowed. Anything else, an empty text included,
// gives nothing.
std::optional<float> ParseExposureField(const QString& text, ExposureUnit unit);

// The three field texts read as an exposure with this maximum (ms): the values, and the message
// that refuses them, empty when they can be taken. A text that is not a number gets its field's
// range message (the first such field, minutes first); numbers are checked by ExposureFieldsMessage.
struct ExposureFieldsReading {
  int32_t minutes = 0;
  int32_t seconds = 0;
  float milliseconds = 0.0f;
  QString message;
};
ExposureFieldsReading ReadExposureFields(const QString& minutes, const QString& seconds, const QString& milliseconds,
                                         float maximum);

}  // namespace kp::capture
