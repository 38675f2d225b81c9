#pragma once
#include <string>

namespace kp {

// The members of the calibration dialog that the measuring code reads.
struct CalibrationBlock {
  double magnification = 100.0;
  double microns_per_unit = 1.0;  // micrometres per linear unit
  std::string linear_unit = "um";
  std::string square_unit = "um2";
  double sampling_interval = 1.0;  // micrometres per pixel
};

}  // namespace kp
