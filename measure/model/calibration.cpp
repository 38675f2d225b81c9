/*
 * Converts known lengths and magnification changes into micrometres per pixel, writing results
 * into the caller's block; the unit table is the one thing held here.
 */
#include "measure/model/calibration.h"

namespace kp {

const std::vector<UnitChoice>& UnitChoices() {
  static const std::vector<UnitChoice> choices = {
      {"um", "um", "um2", 1.0},
      {"mil", "mil", "mil2", 25.4},
      {"mm", "mm", "mm2", 1000.0},
      {"inch", "in", "in2", 25400.0},
  };
  return choices;
}

bool ApplyTwoClickCalibration(CalibrationBlock& block, const TwoClickCalibration& e, double pixels) {
  // Written as !(x > 0) so that NaN is refused too; all tests come before the first write.
  if (!(pixels > 0) || !(e.length > 0) || !(e.microns_per_unit > 0) || !(e.magnification > 0)) return false;
  if (e.linear_unit.empty() || e.square_unit.empty()) return false;
  block.linear_unit = e.linear_unit;
  block.square_unit = e.square_unit;
  block.microns_per_unit = e.microns_per_unit;
  block.magnification = e.magnification;
  // A length of 100 um across 400 pixels gives 1.0 * 100 / 400 = 0.25.
  block.sampling_interval = e.microns_per_unit * e.length / pixels;
  return true;
}

bool ChangeMagnification(CalibrationBlock& block, double newMagnification) {
  const double old = block.magnification;
  block.magnification = newMagnification;
  if (newMagnification == old || !(newMagnification > 0) || !(old > 0)) return false;
  // 0.5 at magnification 100 becomes 0.5 * 100 / 200 = 0.25 at 200.
  block.sampling_interval = block.sampling_interval * old / newMagnification;
  return true;
}

double UnitsPerPixel(double samplingInterval, double micronsPerUnit) {
  return micronsPerUnit > 0 ? samplingInterval / micronsPerUnit : 0.0;
}

}  // namespace kp
