/*
 * Turns three typed texts into numbers and decides which sentence, if any, refuses them as an
 * exposure. ReadExposureFields parses each text on its own, takes 0 for one that fails, then asks
 * either for the range message of the first failing field or for the full check of the numbers.
 * The full check compares the total with the maximum before it looks at single units. Nothing is
 * kept between calls; the maximum in ms is handed down each time.
 */
#include "capture/model/exposure_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kp::capture {
namespace {

// snprintf ignores arguments the pattern does not name, so patterns with one to three %d share
// this helper. Longer texts would be cut at 127 characters.
std::string Format(const char* pattern, int32_t a, int32_t b = 0, int32_t c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

// The maximum split into whole minutes, seconds and milliseconds.
struct MaximumParts {
  int32_t mm, ss, ms;
};
// A maximum of 90500.7 gives s = 90 and r = 500.7, hence 1 minute, 30 seconds, 500 ms; the
// fraction of a millisecond is dropped.
MaximumParts PartsOf(float maximum) {
  const int32_t s = static_cast<int32_t>(maximum / 1000.0f);
  const float r = maximum - 1000.0f * static_cast<float>(s);
  const int32_t mm = s / 60;
  return {mm, s - 60 * mm, static_cast<int32_t>(r)};
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A whole field value kept within int32_t (a typed 2147483647 stays far out of range, never overflows).
int32_t Whole(float v) { return static_cast<int32_t>(std::fmax(-1.0e9f, std::fmin(1.0e9f, v))); }

}  // namespace

// The units are not range-checked here: 0 minutes 90 seconds gives 90000 ms, just as 1 minute 30
// seconds does. Converting to float before multiplying avoids int32_t overflow for large minutes.
float FieldsToExposure(int32_t minutes, int32_t seconds, float milliseconds) {
  return static_cast<float>(minutes) * 60000.0f + static_cast<float>(seconds) * 1000.0f + milliseconds;
}

std::string ExposureFieldsMessage(int32_t minutes, int32_t seconds, float milliseconds, float maximum) {
  const MaximumParts p = PartsOf(maximum);
  // The total comes first, so 120 seconds against a maximum of 5000 ms is answered with "0 and
  // 5.000 seconds", not with a range for the seconds field.
  if (FieldsToExposure(minutes, seconds, milliseconds) > maximum) {
    if (p.mm > 0) return Format("Please enter a duration between 0 and %d minutes, %d.%03d seconds.", p.mm, p.ss, p.ms);
    if (p.ss > 0) return Format("Please enter a duration between 0 and %d.%03d seconds.", p.ss, p.ms);
    return Format("Please enter a duration between 0 and %d milliseconds.", p.ms);
  }
  // A negative unit can hide in an acceptable total: 1 minute and -10 seconds make 50000 ms. These
  // checks catch it. The limits are fixed and not taken from the maximum, so 90 seconds pass when
  // the maximum is two minutes.
  if (minutes < 0 || minutes > 99) return ExposureUnitMessage(ExposureUnit::kMinutes, minutes, seconds, maximum);
  if (seconds < 0 || seconds > 99) return ExposureUnitMessage(ExposureUnit::kSeconds, minutes, seconds, maximum);
  if (milliseconds < 0.0f || milliseconds > 999.0f)
    return ExposureUnitMessage(ExposureUnit::kMilliseconds, minutes, seconds, maximum);
  return {};
}

std::string ExposureUnitMessage(ExposureUnit unit, int32_t minutes, int32_t seconds, float maximum) {
  const MaximumParts p = PartsOf(maximum);
  switch (unit) {
    case ExposureUnit::kMinutes:
      return Format("Please enter a minute value between 0 and %d.", p.mm);
    // The larger unit the user typed decides: with minutes typed seconds go to 99, with seconds
    // typed milliseconds go to 999; otherwise the maximum's own part is stated.
    case ExposureUnit::kSeconds:
      if (minutes > 0) return "Please enter a seconds value between 0 and 99.";
      return Format("Please enter a seconds value between 0 and %d.", p.ss);
    case ExposureUnit::kMilliseconds:
      if (seconds > 0) return "Please enter a milliseconds value between 0 and 999.";
      return Format("Please enter a milliseconds value between 0 and %d.", p.ms);
  }
  // Reached only if unit holds none of the three enumerators.
  return {};
}

std::optional<float> ParseExposureField(const std::string& text, ExposureUnit unit) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  // The grammar is checked by hand: a sign, digits, for milliseconds a point and an exponent;
  // no hexadecimal, no "inf" or "nan", the point whatever the locale.
  size_t i = b;
  bool negative = false;
  // std::from_chars accepts no leading '+', so the sign is consumed here and applied at the end. A
  // second sign leaves no digits and is refused.
  if (i < e && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t number = i;
  size_t digits = 0;
  while (i < e && IsDigit(text[i])) ++i, ++digits;
  if (unit != ExposureUnit::kMilliseconds) {
    // The scan stops at the first non-digit, so "5.0" and "1e3" are refused for minutes and
    // seconds.
    if (digits == 0 || i != e) return std::nullopt;
    long long v = 0;
    const auto r = std::from_chars(text.data() + number, text.data() + e, v);
    if (r.ec != std::errc() || r.ptr != text.data() + e) return std::nullopt;
    if (negative) v = -v;
    // The float returned may round up to 2147483648, which int32_t cannot hold; ReadExposureFields
    // therefore passes it through Whole before using it as an integer.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<float>(v);
  }
  if (i < e && text[i] == '.') {
    ++i;
    while (i < e && IsDigit(text[i])) ++i, ++digits;
  }
  // Digits on either side of the point count together: "5." and ".5" pass, a lone "." does not.
  if (digits == 0) return std::nullopt;
  if (i < e && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < e && IsDigit(text[i])) ++i, ++exponent;
    if (exponent == 0) return std::nullopt;
  }
  if (i != e) return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(text.data() + number, text.data() + e, v);
  // The syntax is already checked, so this mainly refuses magnitudes a double cannot hold, such as
  // 1e400.
  if (r.ec != std::errc() || r.ptr != text.data() + e || !std::isfinite(v)) return std::nullopt;
  return static_cast<float>(negative ? -v : v);
}

ExposureFieldsReading ReadExposureFields(const std::string& minutes, const std::string& seconds,
                                         const std::string& milliseconds, float maximum) {
  const std::optional<float> m = ParseExposureField(minutes, ExposureUnit::kMinutes);
  const std::optional<float> s = ParseExposureField(seconds, ExposureUnit::kSeconds);
  const std::optional<float> ms = ParseExposureField(milliseconds, ExposureUnit::kMilliseconds);
  ExposureFieldsReading r;
  r.minutes = Whole(m.value_or(0.0f));
  r.seconds = Whole(s.value_or(0.0f));
  r.milliseconds = ms.value_or(0.0f);
  if (!m)
    r.message = ExposureUnitMessage(ExposureUnit::kMinutes, r.minutes, r.seconds, maximum);
  else if (!s)
    r.message = ExposureUnitMessage(ExposureUnit::kSeconds, r.minutes, r.seconds, maximum);
  else if (!ms)
    r.message = ExposureUnitMessage(ExposureUnit::kMilliseconds, r.minutes, r.seconds, maximum);
  else
    r.message = ExposureFieldsMessage(r.minutes, r.seconds, r.milliseconds, maximum);
  return r;
}

}  // namespace kp::capture
