#pragma once
// The measure options (profile section MEASURE_OPTIONS): how values are
// written in labels and in the result bar, and which quantities get a label.
// Prefixes stored empty load as their defaults.
#include <string>

namespace kp {

struct MeasureOptions {
  int generate_annotation = 1;        // GENERATE_ANNOTATION, 0/1
  int generate_area = 1;              // GENERATE_AREA, 0/1
  int generate_length_average = 1;    // GENERATE_LENGTH_AVERAGE, 0/1
  int generate_length_total = 1;      // GENERATE_LENGTH_TOTAL, 0/1
  int generate_perimeter = 1;         // GENERATE_PERIMETER, 0/1
  int generate_diameter = 1;          // GENERATE_DIAMETER, 0/1
  int generate_radius = 1;            // GENERATE_RADIUS, 0/1
  int generate_circle_area = 1;       // GENERATE_CIRCLE_AREA, 0/1
  int generate_segment = 1;           // GENERATE_SEGMENT, 0/1
  std::string angle = "A=";           // ANGLE
  std::string length_total = "T=";    // LENGTH_TOTAL
  std::string length_average = "M=";  // LENGTH_AVERAGE
  std::string radius = "R=";          // RADIUS
  std::string diameter = "D=";        // DIAMETER
  std::string area = "S=";            // AREA
  std::string perimeter = "P=";       // PERIMETER
  std::string caliper = "L=";         // CALIPER
  std::string circle_area = "S=";     // CIRCLE_AREA
  int number_of_decimal_places = 2;   // NUMBER_OF_DECIMAL_PLACES, 0..15
  int decimal_notation = 0;           // DECIMAL_NOTATION: 0 ".", non-zero ","
  bool operator==(const MeasureOptions&) const = default;
};

// value in fixed-point notation with `decimals` places (clamped to 0..15),
// "." replaced by "," when decimalComma.
std::string FormatMeasureValue(double value, int decimals, bool decimalComma);

// The value text of the result bar and of labels: the options' decimal places
// and decimal notation.
std::string FormatMeasureValue(double value, const MeasureOptions& options);

}  // namespace kp
