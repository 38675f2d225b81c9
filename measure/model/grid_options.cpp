/*
 * Holds the state behind the grid settings and converts between stored pixel values and the texts
 * shown. Slot 1 keeps origin and spacing for the circular type, slot 0 for any other, and
 * previous_type tells whose values the texts show. Open fills the texts first; ChooseType and
 * Accept read them back into a slot.
 */
#include "measure/model/grid_options.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kp {

namespace {

// Clamps before the cast, which would be undefined outside int's range. 2.9 gives 2; NaN and
// infinities give 0.
int ToInt(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(std::trunc(v));
}

// "%f" and a leading number read as strtod would, both free of the process
// locale the GUI sets.
std::string Metric(int pixels, double unitsPerPixel) {
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, pixels * unitsPerPixel, std::chars_format::fixed, 6);
  return std::string(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

double ReadNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  // from_chars accepts a minus sign but no plus. If no number follows, v stays 0.
  if (text[i] == '+') ++i;
  double v = 0;
  std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
  return v;
}

}  // namespace

void GridOptions::Open() {
  unit = kPixel;
  use_mouse = false;
  previous_type = type;
  ShowValues();
}

void GridOptions::ShowValues() {
  const int t = previous_type == kCircular ? 1 : 0;
  if (unit == kPixel) {
    x_text = std::to_string(origin_x[t]);
    y_text = std::to_string(origin_y[t]);
    spacing_text = std::to_string(spacing[t]);
  } else {
    x_text = Metric(origin_x[t], units_per_pixel);
    y_text = Metric(origin_y[t], units_per_pixel);
    spacing_text = Metric(spacing[t], units_per_pixel);
  }
}

void GridOptions::ReadValues(int slot) {
  const int t = slot == kCircular ? 1 : 0;
  auto read = [this](const std::string& text) {
    if (unit == kPixel) return ToInt(ReadNumber(text));
    const double v = ReadNumber(text);
    // At 0.5 units per pixel the text "10" is stored as 20 pixels.
    return units_per_pixel > 0 ? ToInt(v / units_per_pixel) : ToInt(v);
  };
  origin_x[t] = read(x_text);
  origin_y[t] = read(y_text);
  spacing[t] = read(spacing_text);
  // An unreadable spacing reads as 0 and so also ends up as 2.
  if (spacing[t] < 2) spacing[t] = 2;
}

void GridOptions::SetOrigin(int corner) {
  const int t = type == kCircular ? 1 : 0;
  switch (corner) {
    case 0:
      origin_x[t] = 0, origin_y[t] = 0;
      break;
    case 1:
      origin_x[t] = image_width, origin_y[t] = 0;
      break;
    case 2:
      origin_x[t] = 0, origin_y[t] = image_height;
      break;
    case 3:
      origin_x[t] = image_width, origin_y[t] = image_height;
      break;
    default:
      origin_x[t] = image_width / 2, origin_y[t] = image_height / 2;
      break;
  }
  previous_type = type;
  ShowValues();
}

void GridOptions::ChooseUnit(int newUnit) {
  unit = newUnit;
  ShowValues();
}

void GridOptions::ChooseType(int newType) {
  type = newType;
  if (newType != previous_type) {
    // The texts still belong to the old type, so they are stored in its slot before previous_type
    // changes.
    ReadValues(previous_type);
    previous_type = newType;
    ShowValues();
  }
}

// Open, SetOrigin and ChooseType leave previous_type equal to type, so the texts belong to this
// slot.
void GridOptions::Accept() { ReadValues(type); }

void GridOptions::ChooseMouse() { use_mouse = true; }

}  // namespace kp
