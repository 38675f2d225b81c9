#pragma once
// Colour and tone operations of the still image.
//
// Each operation reads src and writes dst, where dst is a copy of src (an undo
// step's target): same width, height and channels. With any other dst, or an image that is neither grey
// (1 channel) nor colour (3 channels), nothing happens. An operation that
// refuses its input leaves dst as the copy. No operation here touches the
// masks or the calibration of dst.
//
// Unless stated otherwise a grey image is processed on its plane and a colour
// image on the value plane of an HSV copy (CHsvImage) that is converted back,
// so hue and saturation are kept (up to the byte HSV round trip, which also
// applies when the value plane comes out unchanged).
#include <cstdint>
#include <functional>

#include "image/planar_image.h"
#include "image/planes.h"

namespace kp {

// True when dst can take the result of an operation on src: both have a
// buffer, equal width, height and channels, and 1 or 3 channels.
bool SameImageFormat(const CPlanarImage& src, const CPlanarImage& dst);

// The value-plane dispatch: op runs on a byte plane holding the grey plane
// (grey image) or the HSV value plane of src (colour image), and the result
// is written to dst's colour planes.
void ApplyToValuePlane(const CPlanarImage& src, CPlanarImage& dst, const std::function<void(CBytePlane&)>& op);

// Grey: plane + intensity, clamped to 0..255. Colour: value + intensity and
// saturation + saturation, each clamped to 0..255; hue + hue modulo 256. A
// zero offset leaves its component.
void AdjustHsi(const CPlanarImage& src, CPlanarImage& dst, int intensity, int saturation, int hue);

// p = table[p] on the grey plane or the value plane; table has 256 entries
// (see MakeGammaLut). A null table changes nothing.
void ApplyGammaLut(const CPlanarImage& src, CPlanarImage& dst, const std::uint8_t* table);

// Stretches the plane's range to 0..255 (CFloatPlane::NormalizeRange): a
// uniform plane, which has no range, becomes 0.
void MaxContrast(const CPlanarImage& src, CPlanarImage& dst);

// Histogram equalisation of the plane: the lowest level present keeps its
// value and the highest becomes 255. A uniform plane is left as it is (for a
// colour image dst stays the exact copy, without the HSV round trip).
void Equalize(const CPlanarImage& src, CPlanarImage& dst);

// Every colour byte becomes 255 - byte. No HSV.
void Negative(const CPlanarImage& src, CPlanarImage& dst);

// Colour images only (a grey image is refused): the grey value g of each pixel
// is written to all three planes. Mode 0: max(R, G, B); 1: (R + G + B) / 3
// (integer); 2: trunc(0.212671 R + 0.715160 G + 0.072169 B). Other modes are
// refused. No HSV.
void Monochrome(const CPlanarImage& src, CPlanarImage& dst, int mode);

// Pencil sketch of every colour plane separately (no HSV): 1 minus the
// range-normalised Sobel gradient magnitude (kernel 2 ((aperture - 1) / 2) + 1)
// raised to exponent. Refused unless aperture is in 1..7 and exponent in
// 0.1..10.
void Sketch(const CPlanarImage& src, CPlanarImage& dst, int aperture, double exponent);

}  // namespace kp
