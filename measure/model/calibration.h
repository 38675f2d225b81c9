#pragma once
// The application's calibration block: micrometres per image pixel (the
// sampling interval), the magnification it belongs to, and the unit results
// are reported in (linear and square unit texts, micrometres per linear
// unit). Still images carry their own interval and magnification; the block
// calibrates the live window, and its unit serves every result.
#include <string>
#include <vector>

namespace kp {

struct CalibrationBlock {
  double magnification = 100.0;
  double microns_per_unit = 1.0;  // micrometres per linear unit
  std::string linear_unit = "um";
  std::string square_unit = "um2";
  double sampling_interval = 1.0;  // micrometres per pixel
  bool apply_to_field_group = false;
  bool apply_to_open_images = false;
};

// The unit choices of the two-click calibration, in the order offered.
struct UnitChoice {
  const char* name;         // item text
  const char* linear_unit;  // what choosing it writes
  const char* square_unit;
  double microns_per_unit;
};
const std::vector<UnitChoice>& UnitChoices();

// The fields of the "Micrometer Calibration" dialog.
struct TwoClickCalibration {
  double length = 100.0;  // the known length between the clicks, in the unit
  double magnification = 100.0;
  std::string linear_unit = "um";
  std::string square_unit = "um2";
  double microns_per_unit = 1.0;
};

// Calibrates `block` from a known length spanning `pixels` image pixels:
// sampling interval = micrometres per unit x length / pixels. Refused (false,
// block unchanged) when pixels, length, micrometres per unit or magnification
// is not above 0 or a unit text is empty.
bool ApplyTwoClickCalibration(CalibrationBlock& block, const TwoClickCalibration& entered, double pixels);

// The "System Micrometer" dialog's new magnification: the interval scales by
// old / new (a higher magnification gives fewer micrometres per pixel). A new
// magnification of 0 or below is stored without rescaling; returns whether
// the interval was rescaled.
bool ChangeMagnification(CalibrationBlock& block, double newMagnification);

// Image pixels per unit length, for lengths: interval / micrometres per unit.
// 0 when the block cannot convert (a unit of 0 micrometres).
double UnitsPerPixel(double samplingInterval, double micronsPerUnit);

}  // namespace kp
