#pragma once
// The slider scales of the camera panels: how a camera value (exposure in
// ms, gain, gamma, saturation, hue, brightness, contrast) maps to an integer
// slider position and back. Positions truncate toward zero; values of a
// position are exact (no rounding back).
namespace kp::acquire {

// Exposure: position trunc(44 x log10(ms + 1)); value 10^(p / 44) - 1.
int ExposureToPosition(double ms);
double PositionToExposure(int position);

// Gain, gamma and saturation: position trunc(100 x v); value p x 0.01.
int HundredthsToPosition(double value);
double PositionToHundredths(int position);

// Gain bounds and values as the camera panel shows them: truncated to two
// decimals (trunc(100 x v) x 0.01).
double TruncateToHundredths(double value);

// Contrast: the panels show d = 100 x camera - 100 (camera 1.0 is 0); the
// camera value of a shown value d is d x 0.01 + 1.
double ContrastToDisplay(double camera);
double DisplayToContrast(double display);

// Clamp as the panels do with typed values: silently into [low, high]
// (a value that is not a number becomes low).
double ClampTyped(double value, double low, double high);

}  // namespace kp::acquire
