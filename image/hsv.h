#pragma once
// HSV working image, byte and double HSV conversions, palettes and 256-entry
// tone tables.
//
// Colour images are filtered on the value plane of an HSV copy and converted
// back, so hue and saturation are kept (up to the byte quantisation of the
// round trip, which is part of the result).
//
// Byte conversions scale bytes to 0..1 by dividing by 255 and scale results
// back by 255 with truncation. Hue 0..255 stands for 0..360 degrees.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/planes.h"

namespace kp {

// r, g, b in 0..1 to h, s, v in 0..1. s is 0 for black; h is 0 when s is 0.
void RgbToHsv(double r, double g, double b, double& h, double& s, double& v);
// h, s, v in 0..1 to r, g, b in 0..1; h equal to 1 counts as 0.
void HsvToRgb(double h, double s, double v, double& r, double& g, double& b);

void RgbToHsvBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t& h, std::uint8_t& s, std::uint8_t& v);
// Saturation 0 gives the value three times; hue 255 counts as hue 0.
void HsvToRgbBytes(std::uint8_t h, std::uint8_t s, std::uint8_t v, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

// RgbToHsvBytes / HsvToRgbBytes over n pixels of planar bytes (each pointer
// n bytes; outputs must not overlap inputs), vectorised where the processor
// allows.
void RgbToHsvRun(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::uint8_t* h, std::uint8_t* s,
                 std::uint8_t* v, std::size_t n);
void HsvToRgbRun(const std::uint8_t* h, const std::uint8_t* s, const std::uint8_t* v, std::uint8_t* r, std::uint8_t* g,
                 std::uint8_t* b, std::size_t n);

// value[i] = max(r, g, b), the HSV value, of n pixels of planar RGB (planes
// R, G, B of n bytes one after the other).
void ValuePlane(const std::uint8_t* rgb, std::size_t n, std::uint8_t* value);
// The n pixels of planar srcRgb with their HSV value replaced by value[i]
// (HsvToRgbBytes of the hue and saturation from RgbToHsvBytes and value[i]),
// written to dstRgb, which may be srcRgb.
void ReplaceValue(const std::uint8_t* srcRgb, const std::uint8_t* value, std::uint8_t* dstRgb, std::size_t n);

// 256 four-byte entries: blue, green, red, 0 <-> value, saturation, hue, 0.
// The fourth byte is written 0. in and out may be the same array.
void RgbPaletteToHsv(const std::uint8_t* in, std::uint8_t* out);
void HsvPaletteToRgb(const std::uint8_t* in, std::uint8_t* out);

// lut[i] = i (256 bytes).
void MakeIdentityLut(std::uint8_t* lut);
// lut[i] = trunc(255 * (i / 255)^(100 / gamma)), gamma in hundredths (100 =
// gamma 1.0; the dialogs offer 1..500). Returns 1; returns 0 and leaves lut
// unchanged when gamma <= 0.
int MakeGammaLut(std::uint8_t* lut, int gamma);

// Per pixel of planar RGB (three planes of count bytes, R, G, B one after the
// other): RgbToHsvBytes, then value = valueTable[value], saturation =
// saturationTable[saturation], hue = hueTable[hue] (each 256 entries; null
// leaves that component), then HsvToRgbBytes into dstRgb (same layout; may be
// srcRgb). The same result as a CHsvImage round trip with the tables applied
// to its planes, without the intermediate buffer.
void MapRgbThroughHsv(const std::uint8_t* srcRgb, std::uint8_t* dstRgb, std::size_t count,
                      const std::uint8_t* valueTable, const std::uint8_t* saturationTable,
                      const std::uint8_t* hueTable);

// HSV copy of a colour image: three planes of width * height bytes in the
// order value, saturation, hue.
class CHsvImage {
 public:
  static constexpr int kValue = 0;
  static constexpr int kSaturation = 1;
  static constexpr int kHue = 2;

  // rgb: planes R, G, B of width * height bytes each, one after the other
  // (the start of a colour CPlanarImage buffer). Not kept.
  CHsvImage(int width, int height, const std::uint8_t* rgb);

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  // Plane kValue, kSaturation or kHue; no range check.
  std::uint8_t* GetPlane(int index) { return m_data.data() + index * PlaneSize(); }
  const std::uint8_t* GetPlane(int index) const { return m_data.data() + index * PlaneSize(); }

  // Converts back into planes R, G, B at the start of rgb.
  void ToRgb(std::uint8_t* rgb) const;
  // A copy of plane index as a byte plane, and back (a plane of another
  // size, or an index outside 0..2, changes nothing).
  CBytePlane PlaneToByte(int index) const;
  void PlaneFromByte(const CBytePlane& plane, int index);

 private:
  std::size_t PlaneSize() const { return static_cast<std::size_t>(m_width) * m_height; }

  int m_width = 0;
  int m_height = 0;
  std::vector<std::uint8_t> m_data;
};

}  // namespace kp
