/*
 * Keeps a camera's list of exposure and gain pairs together with its current pair. The current
 * pair is held as values, not as an index, so removing an entry leaves it unchanged.
 */
#include "acquire/model/alternates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kp::acquire {

void ClampAlternate(float& exposure, float& gain, const AlternateLimits& limits) {
  // Raising the limits keeps the upper bound from falling below the lower one, which std::clamp
  // does not allow.
  const float maxExposure = std::max(0.0f, limits.max_exposure);
  const float maxGain = std::max(1.0f, limits.max_gain);
  // NaN is caught first because its comparisons are false and std::clamp would let it through.
  exposure = std::isnan(exposure) ? 0.0f : std::clamp(exposure, 0.0f, maxExposure);
  gain = std::isnan(gain) ? 1.0f : std::clamp(gain, 1.0f, maxGain);
}

std::string AlternateDefaultName(float exposure, float gain) {
  char text[64];
  std::snprintf(text, sizeof text, "%g ms x %g", static_cast<double>(exposure), static_cast<double>(gain));
  return text;
}

bool AddAlternate(CameraSettings& camera, const std::string& name, float exposure, float gain,
                  const AlternateLimits& limits) {
  // Clamping comes before the search: with a 500 ms limit, 800 and 900 at the same gain both
  // become 500, and the second is refused as a duplicate.
  ClampAlternate(exposure, gain, limits);
  for (const CAlternate& p : camera.alternates)
    if (p.exposure_time == exposure && p.gain == gain) return false;
  camera.alternate_exposure_time = exposure;
  camera.alternate_gain = gain;
  camera.alternates.push_back({name.empty() ? AlternateDefaultName(exposure, gain) : name, exposure, gain});
  return true;
}

bool RemoveAlternate(CameraSettings& camera, int index) {
  if (index < 0 || index >= static_cast<int>(camera.alternates.size())) return false;
  camera.alternates.erase(camera.alternates.begin() + index);
  return true;
}

bool SelectAlternate(CameraSettings& camera, int index) {
  if (index < 0 || index >= static_cast<int>(camera.alternates.size())) return false;
  camera.alternate_exposure_time = camera.alternates[static_cast<size_t>(index)].exposure_time;
  camera.alternate_gain = camera.alternates[static_cast<size_t>(index)].gain;
  return true;
}

}  // namespace kp::acquire
