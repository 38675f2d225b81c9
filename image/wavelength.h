#pragma once
// Display colour of a light wavelength, used to colour fluorescence channels.
#include <cstdint>

namespace kp {

// Chromaticities of a colour system's primaries and white point.
struct ColourSystem {
  const char* name;
  double xRed, yRed, xGreen, yGreen, xBlue, yBlue, xWhite, yWhite;
};

// "NTSC", "EBU (PAL/SECAM)", "SMPTE", "HDTV", "CIE", "CIE REC 709".
inline constexpr int kColourSystemCount = 6;
extern const ColourSystem kColourSystems[kColourSystemCount];
// The system wavelength colours are computed in.
const ColourSystem& SmpteSystem();

// Linear r, g, b of chromaticity (x, y, z) in the system, scaled so that the
// white point gives r = g = b. Components may be negative (out of gamut).
void XyzToRgb(const ColourSystem& cs, double x, double y, double z, double& r, double& g, double& b);

// Colour of wavelength nm (nearest 5 nm row at or below it, 380 to 775 nm;
// shorter wavelengths take 380, longer 775) as 0x00BBGGRR: out-of-gamut
// colours are desaturated by adding white, then scaled so the largest
// component is 255.
std::uint32_t WavelengthToColor(int nm);

}  // namespace kp
