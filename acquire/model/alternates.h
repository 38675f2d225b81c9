#pragma once
// The alternate exposure and gain pairs of a camera (CameraSettings:
// the current pair and the list, profile section named by the camera).
// Exposures are ms, gains factors. Limits: exposure 0 .. maxExposure (the
// model's longest exposure), gain 1.0 .. maxGain (the camera's largest gain).
#include <string>

#include "workspace/model/settings.h"

namespace kp::acquire {

struct AlternateLimits {
  float max_exposure = 500.0f;
  float max_gain = 1.0f;
};

// Exposures above this many ms are confirmed by the user; refused ones
// become kFallbackExposureMs.
inline constexpr float kLongExposureMs = 10000.0f;
inline constexpr float kFallbackExposureMs = 1000.0f;

// Clamps both into the limits (a gain limit below 1 counts as 1).
void ClampAlternate(float& exposure, float& gain, const AlternateLimits& limits);

// "%g ms x %g" of the pair.
std::string AlternateDefaultName(float exposure, float gain);

// Add: the pair is clamped; when a pair with exactly that exposure and gain
// is listed nothing changes and false is returned. Otherwise it becomes the
// current pair and is appended under `name` (an empty name becomes the
// default name); true.
bool AddAlternate(CameraSettings& camera, const std::string& name, float exposure, float gain,
                  const AlternateLimits& limits);

// Removes pair `index`; false (nothing changed) when there is none.
bool RemoveAlternate(CameraSettings& camera, int index);

// Makes pair `index` the current pair; false when there is none.
bool SelectAlternate(CameraSettings& camera, int index);

}  // namespace kp::acquire
