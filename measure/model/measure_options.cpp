#include "measure/model/measure_options.h"

#include <algorithm>
#include <charconv>

namespace kp {

std::string FormatMeasureValue(double value, int decimals, bool decimalComma) {
  // to_chars ignores the process locale, which the GUI sets from the user's.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 15));
  std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
  if (decimalComma) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::string FormatMeasureValue(double value, const MeasureOptions& options) {
  return FormatMeasureValue(value, options.number_of_decimal_places, options.decimal_notation != 0);
}

}  // namespace kp
