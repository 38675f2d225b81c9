/*
 * Answers questions about camera models and converts gains, using only the arguments given and
 * keeping no state. Membership in the first id set decides which gain formula applies, so adding
 * an id there changes display, limits and reset together. The remaining sets are independent of
 * one another, and an id may be in several.
 */
#include "capture/model/camera_rules.h"

#include <algorithm>
#include <cmath>

namespace kp::capture {

bool ModelIn(int32_t modelId, std::initializer_list<int32_t> ids) {
  return std::find(ids.begin(), ids.end(), modelId) != ids.end();
}

bool IsGainMinusPointFourModel(int32_t id) { return ModelIn(id, {158, 160, 224, 64, 161, 417, 225, 414, 941}); }

bool IsBinningNeutralisesGainsModel(int32_t id) {
  return ModelIn(id, {162, 154, 138, 165, 485, 418, 345, 421, 346, 431, 1809, 394, 650, 410, 666});
}

bool IsHalvedHeight36Model(int32_t id) { return ModelIn(id, {164, 68, 324, 155, 420, 411}); }
bool IsHalvedHeight48Model(int32_t id) { return ModelIn(id, {448, 424}); }
bool IsCoolingModel(int32_t id) { return ModelIn(id, {421, 346}); }
bool IsExtendedFrameRateModel(int32_t id) { return ModelIn(id, {1271, 1809}); }
bool IsMonoPreviewQualityModel(int32_t id) { return ModelIn(id, {424, 456, 427, 455, 1555, 1811, 1814, 1809}); }
bool IsPreviewQualityEightModel(int32_t id) { return ModelIn(id, {1015, 1271}); }
bool IsPreviewQualityOneModel(int32_t id) { return ModelIn(id, {424, 456, 427, 455}); }

// A camera gain of 2.4 shows as 2.0 on the listed models and as 1.2 on the others.
float DisplayGainFromCamera(int32_t id, float cameraGain) {
  return IsGainMinusPointFourModel(id) ? cameraGain - 0.4f : cameraGain * 0.5f;
}

float CameraGainFromDisplay(int32_t id, float displayGain) {
  return IsGainMinusPointFourModel(id) ? displayGain + 0.4f : displayGain * 2.0f;
}

void DisplayGainLimits(int32_t id, float cameraMin, float cameraMax, float* displayMin, float* displayMax) {
  // On these models the lower limit is fixed and cameraMin is not used.
  if (IsGainMinusPointFourModel(id)) {
    *displayMin = 1.0f;
    *displayMax = cameraMax - 0.4f;
  } else {
    *displayMin = cameraMin * 0.5f;
    *displayMax = cameraMax * 0.5f;
  }
}

float OutOfRangeBecomes(float value, float min, float max, float fallback) {
  return (value >= min && value <= max) ? value : fallback;
}

// Differs from CameraGainFromDisplay only for model 420: a gain of 1.5 is written as 1.5 there,
// 1.9 on the listed models and 3.0 elsewhere.
float ResetGainWritten(int32_t id, float gain) {
  if (IsGainMinusPointFourModel(id)) return gain + 0.4f;
  return id == 420 ? gain : 2.0f * gain;
}

float ClampToRange(float value, float min, float max) {
  // std::clamp is undefined when min exceeds max, so that case leaves first. The negated
  // comparison also catches limits that are not numbers.
  if (std::isnan(value) || !(min <= max)) return min;
  return std::clamp(value, min, max);
}

}  // namespace kp::capture
