#pragma once
// Cell tools: build and edit the overlay mask (the cell-tool selection) of a
// still image. They run as history steps on the target, which starts as a copy
// of the source, and change nothing but the overlay mask. Points are image
// pixels: x the column, y the row from the top; a point outside the image
// changes nothing.
//
// Colour match: a pixel matches the clicked pixel (R0, G0, B0) when
// |R - R0| <= tolRed, |G - G0| <= tolGreen and |B - B0| <= tolBlue; a grey
// image compares its one plane three times.
#include <cstdint>

#include "image/planar_image.h"

namespace kp {

// Marks with value the 8-connected region of unmarked (mask 0) matching pixels
// reached from (x, y); the clicked pixel itself is always marked. The whole
// region is marked however large or ragged. Value 0 changes nothing.
void WandSelectConnected(CPlanarImage& target, std::uint8_t value, int tolRed, int tolGreen, int tolBlue, int x, int y);

// Marks with value every unmarked matching pixel of the image, connected or
// not; marked pixels keep their value.
void WandSelectGlobal(CPlanarImage& target, std::uint8_t value, int tolRed, int tolGreen, int tolBlue, int x, int y);

// Clears the 8-connected region of mask pixels holding the clicked pixel's
// mask value. Nothing happens on an unmarked pixel.
void EraseRegion(CPlanarImage& target, int x, int y);

// Separates touching cells of the clicked region: the region (8-connected,
// the clicked mask value v) is split along the lines where its cells, shrunk
// apart and regrown, meet, then eroded `iterations` times with the 3 x 3
// element (below 1 counts as 1) and written back with v. Nothing happens on an
// unmarked pixel.
void EraseRegionResplit(CPlanarImage& target, int x, int y, int iterations);

// Cleans the overlay mask of src into dst's overlay mask and returns the
// number of cells: dilate `iterations` times (3 x 3), fill the outer contours
// (holes close), erode `iterations` times, open `iterations` times; dst's mask
// becomes that plane (values 0 and 1). The count is the number of contours of
// the cleaned mask, outer and hole borders alike. dst must have src's width
// and height (otherwise 0 and nothing changes); it may be src.
int CountCells(const CPlanarImage& src, CPlanarImage& dst, int iterations);

}  // namespace kp
