#pragma once
// Channel levels: the 16-bit level table, the mapping of a capture into a
// slot's 16-bit image, automatic levels, and the density curves and level
// dragging of the density window. Images are interleaved blue, green, red.
#include <array>
#include <cstdint>
#include <utility>

namespace kp {

class CMultispectralCapture;

// Fills the 65536 entries of `table` from black level L and white level U
// (16-bit scale). stretch: 0 below L, trunc((v - L) x 65535 / (U - L)) up to
// U, then 65535 (U <= L gives a threshold at U); else black: max(v - L, 0);
// else the identity.
void BuildLevelTable16(std::uint16_t* table, int black, int white, bool stretch, bool subtractBlack);

// Maps `capture` (the page's 16-bit capture, width x height x 3 samples) into
// slot j's 16-bit image: a wide-field slot levels each component with its own
// levels; a fluorescence slot levels its input component and tints it with
// the slot's display colour (each component x colour / 255, truncated).
void MapCapture16(CMultispectralCapture& set, int j, const std::uint16_t* capture);

// Black and white level found by automatic levels in component `component`
// of `pixels` width x height pixels: 0.4 % of the pixels (truncated) at each
// end are left out. The 8-bit form returns 16-bit levels (bin x 256).
std::pair<int, int> AutoLevels8(const std::uint8_t* pixels, std::size_t count, int component);
std::pair<int, int> AutoLevels16(const std::uint16_t* pixels, std::size_t count, int component);

// The density window's three curves: bin v / 2 of curve k counts the pixels
// whose component k is v; the y of a bin holding n of N pixels is
// 128 - min(n x 1280 / N, 128). Counts are 64-bit. Point k's x is k + 4.
using DensityCurves = std::array<std::array<int, 128>, 3>;
void ComputeDensityCurves(const std::uint8_t* pixels, std::size_t count, DensityCurves& curves);

// A drag step of the density window: the dragged level moves by dx window
// pixels of 512 levels each, the black level within [0, upper >> 9], the
// white level within [lower >> 9, 127]; the result is a multiple of 512.
int DragBlackLevel(int lower, int upper, int dx);
int DragWhiteLevel(int lower, int upper, int dx);

}  // namespace kp
