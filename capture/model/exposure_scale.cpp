/*
 * Maps slider positions to control values and back, linearly or logarithmically, and snaps
 * exposures to whole flicker periods, using nothing but the arguments.
 */
#include "capture/model/exposure_scale.h"

#include <cmath>

namespace kp::capture {

// With max 100, k 4 and 400 steps, position 200 gives 4 * (sqrt(26) - 1), about 16.4 rather than
// 50, so short values get finer control.
float SliderPosToValue(int32_t position, float min, float max, float steps, int32_t logarithmic, uint32_t k) {
  if (!logarithmic) return LinearSliderPosToValue(position, min, max, steps);
  const float kf = static_cast<float>(k);
  const float span = std::log((max + kf) / kf);
  // The negated comparison also catches the NaN that log gives for a negative argument.
  if (!(span > 0.0f) || steps <= 0.0f) return min;
  return kf * (std::exp(static_cast<float>(position) * span / steps) - 1.0f);
}

int32_t ValueToSliderPos(float value, float min, float max, float steps, int32_t logarithmic, uint32_t k) {
  if (!logarithmic) return LinearValueToSliderPos(value, min, max, steps);
  const float kf = static_cast<float>(k);
  const float span = std::log((max + kf) / kf);
  const float inner = value / kf + 1.0f;
  if (!(span > 0.0f) || !(inner > 0.0f)) return 0;
  return static_cast<int32_t>(std::log(inner) * steps / span);
}

float LinearSliderPosToValue(int32_t position, float min, float max, float steps) {
  if (steps <= 0.0f) return min;
  return min + static_cast<float>(position) / steps * (max - min);
}

int32_t LinearValueToSliderPos(float value, float min, float max, float steps) {
  if (!(max > min)) return 0;
  return static_cast<int32_t>((value - min) / (max - min) * steps);
}

float FlickerPeriod(int32_t frequency) {
  if (frequency == 60) return 8.3333f;
  if (frequency == 50) return 10.0f;
  return 0.0f;
}

float RoundToLightFrequency(float ms, int32_t frequency, int32_t maxPeriods) {
  const float period = FlickerPeriod(frequency);
  if (period == 0.0f) return ms;
  // At 50 Hz, 25 ms gives n = 3, hence 30 ms; 3 ms gives 0, raised to one period below. That lower
  // limit comes last and wins over a maxPeriods of 0.
  int32_t n = static_cast<int32_t>(ms / period + 0.5f);
  if (n > maxPeriods) n = maxPeriods;
  if (n < 1) n = 1;
  return static_cast<float>(n) * period;
}

}  // namespace kp::capture
