#pragma once
// Arithmetic of the exposure controls: the slider scale (shared with the gain, colour and
// white-balance controls) and rounding to whole mains-flicker periods. No Qt.
#include <climits>
#include <cstdint>

namespace kp::capture {

constexpr float kSliderSteps = 400.0f;
constexpr uint32_t kSliderK = 4;

// Logarithmic (logarithmic != 0): value(p) = K (exp(p ln((max + K) / K) / steps) - 1), the minimum
// takes no part. Linear: value(p) = min + p / steps (max - min). Positions are truncated. A scale
// with no extent (max <= min linear, max <= 0 logarithmic) maps every value to position 0 and every
// position to min.
float SliderPosToValue(int32_t position, float min, float max, float steps, int32_t logarithmic, uint32_t k);
int32_t ValueToSliderPos(float value, float min, float max, float steps, int32_t logarithmic, uint32_t k);
float LinearSliderPosToValue(int32_t position, float min, float max, float steps);
int32_t LinearValueToSliderPos(float value, float min, float max, float steps);

// ms rounded to a whole number of flicker periods (8.3333 ms at 60 Hz, 10 ms at 50 Hz), at least one
// and at most maxPeriods; any other frequency (DC) leaves it unchanged.
float RoundToLightFrequency(float ms, int32_t frequency, int32_t maxPeriods = INT32_MAX);
// The flicker period in ms; 0 for DC.
float FlickerPeriod(int32_t frequency);

}  // namespace kp::capture
