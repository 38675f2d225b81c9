#pragma once
// Checks of typed exposure field values (minutes : seconds : milliseconds) and the messages that
// refuse them. No Qt.
#include <cstdint>
#include <optional>
#include <string>

namespace kp::capture {

// The exposure the fields mean, in ms.
float FieldsToExposure(int32_t minutes, int32_t seconds, float milliseconds);
// Why typed field values cannot be taken with this maximum (ms), or an empty text when they can:
// the duration exceeds the maximum, or a unit is outside its range.
std::string ExposureFieldsMessage(int32_t minutes, int32_t seconds, float milliseconds, float maximum);

// The three exposure fields.
enum class ExposureUnit { kMinutes, kSeconds, kMilliseconds };
// The range message of one field, worded as ExposureFieldsMessage words it for a value outside that
// unit's range: the seconds message depends on the minutes typed, the milliseconds message on the
// seconds typed.
std::string ExposureUnitMessage(ExposureUnit unit, int32_t minutes, int32_t seconds, float maximum);
// A field's text as a number: a whole number for minutes and seconds, a decimal number (point as
// separator) for milliseconds, blanks around it allowed. Anything else, an empty text included,
// gives nothing.
std::optional<float> ParseExposureField(const std::string& text, ExposureUnit unit);

// The three field texts read as an exposure with this maximum (ms): the values, and the message
// that refuses them, empty when they can be taken. A text that is not a number gets its field's
// range message (the first such field, minutes first); numbers are checked by ExposureFieldsMessage.
struct ExposureFieldsReading {
  int32_t minutes = 0;
  int32_t seconds = 0;
  float milliseconds = 0.0f;
  std::string message;
};
ExposureFieldsReading ReadExposureFields(const std::string& minutes, const std::string& seconds,
                                         const std::string& milliseconds, float maximum);

}  // namespace kp::capture
