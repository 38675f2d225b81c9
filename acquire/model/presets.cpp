/*
 * Looks up and removes entries of the camera's preset list by trimmed name or by index, and copies
 * the calibration fields between the application's block and a parameter set.
 */
#include "acquire/model/presets.h"

#include <algorithm>
#include <vector>

namespace kp::acquire {

std::string TrimBlanks(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool PresetNameTaken(const pellcam::CPresetList& presets, const std::string& name) {
  const std::string wanted = TrimBlanks(name);
  // The smaller of the stored count and the vector's size, so a count larger than the list cannot
  // index past its end.
  const int count = std::min(presets.count, static_cast<int>(presets.items.size()));
  for (int i = 0; i < count; ++i)
    if (TrimBlanks(presets.items[static_cast<size_t>(i)].name) == wanted) return true;
  return false;
}

bool RemovePreset(pellcam::CPresetList& presets, int index) {
  const int count = std::min(presets.count, static_cast<int>(presets.items.size()));
  // With a count of 0 no index passes, so the size reserved below cannot be negative.
  if (index < 0 || index >= count) return false;
  // Copy construction, not assignment: assignment keeps the target's flips,
  // which would hand each moved preset the flips of its neighbour.
  std::vector<pellcam::CImagingParameters> kept;
  kept.reserve(static_cast<size_t>(count - 1));
  // Entries beyond count are dropped as well: 5 items with a count of 3 and index 1 leave 2 items.
  for (int i = 0; i < count; ++i)
    if (i != index) kept.emplace_back(presets.items[static_cast<size_t>(i)]);
  presets.items.swap(kept);
  presets.count = count - 1;
  presets.current = -1;
  return true;
}

void CalibrationToParameters(const CalibrationBlock& c, pellcam::CImagingParameters& p) {
  p.pixel_size = c.sampling_interval;
  p.magnification = c.magnification;
  p.length_unit = c.linear_unit;
  p.area_unit = c.square_unit;
  p.unit_scale = c.microns_per_unit;
}

void ParametersToCalibration(const pellcam::CImagingParameters& p, CalibrationBlock& c) {
  c.sampling_interval = p.pixel_size;
  c.magnification = p.magnification;
  c.linear_unit = p.length_unit;
  c.square_unit = p.area_unit;
  c.microns_per_unit = p.unit_scale;
}

}  // namespace kp::acquire
