#include "acquire/model/panel_scales.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kp::acquire {

namespace {
// Truncation of a slider value that may be far outside int's range (a
// damaged preset): held to the int range first.
int TruncateToInt(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::trunc(std::clamp(v, lo, hi)));
}
}  // namespace

int ExposureToPosition(double ms) {
  if (!(ms > -1.0)) return 0;
  return TruncateToInt(44.0 * std::log10(ms + 1.0));
}

double PositionToExposure(int position) { return std::pow(10.0, position / 44.0) - 1.0; }

int HundredthsToPosition(double value) { return TruncateToInt(100.0 * value); }

double PositionToHundredths(int position) { return position * 0.01; }

double TruncateToHundredths(double value) { return HundredthsToPosition(value) * 0.01; }

double ContrastToDisplay(double camera) { return 100.0 * camera - 100.0; }

double DisplayToContrast(double display) { return display * 0.01 + 1.0; }

double ClampTyped(double value, double low, double high) {
  if (std::isnan(value)) return low;
  return std::clamp(value, low, std::max(low, high));
}

}  // namespace kp::acquire
