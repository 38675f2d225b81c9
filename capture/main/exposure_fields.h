#pragma once
// Texts of the exposure controls: the minutes : seconds : milliseconds texts of an exposure and the
// checks of typed field values (the slider scale and flicker rounding are in the model). No widgets here.
#include <QString>

#include "capture/model/exposure_scale.h"

#include <climits>
#include <cstdint>
#include <optional>

namespace kp::capture {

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
