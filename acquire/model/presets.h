#pragma once
// Edits of the camera object's preset list the capture panel makes, and the
// calibration that travels with a preset.
#include <string>

#include "pellcam/pellcam.h"
#include "workspace/model/calibration_block.h"

namespace kp::acquire {

// `text` without blanks (spaces and tabs) at either end.
std::string TrimBlanks(const std::string& text);

// Whether a preset of the list is named `name`, both compared with blanks
// trimmed at both ends, byte by byte and case-sensitive.
bool PresetNameTaken(const pellcam::CPresetList& presets, const std::string& name);

// Deletes preset `index` (0 <= index < count): the later presets move down
// one place as whole records, each keeping its own flips; count drops by
// one and nothing is selected. False (nothing changed) for another index.
bool RemovePreset(pellcam::CPresetList& presets, int index);

// The application's calibration into a parameter set and back.
void CalibrationToParameters(const CalibrationBlock& calibration, pellcam::CImagingParameters& parameters);
void ParametersToCalibration(const pellcam::CImagingParameters& parameters, CalibrationBlock& calibration);

}  // namespace kp::acquire
