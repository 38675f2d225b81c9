#pragma once
// Operations that move pixels. Every plane moves, both masks included; the
// calibration stays. The 90-degree rotations are CPlanarImage::RotateLeft and
// CPlanarImage::RotateRight (they change the image's size, so they run on a
// new image rather than as a history step).
#include "image/planar_image.h"

namespace kp {

// History steps: dst is a same-size copy of src (it may be src itself). A dst
// of another width, height or channel count is left unchanged.

// Source (row r, column c) goes to (height - 1 - r, width - 1 - c).
void Rotate180(const CPlanarImage& src, CPlanarImage& dst);
// Mirror left-right.
void FlipHorizontal(const CPlanarImage& src, CPlanarImage& dst);
// Mirror top-bottom.
void FlipVertical(const CPlanarImage& src, CPlanarImage& dst);
// Mirror both ways (the same pixels as Rotate180).
void FlipBoth(const CPlanarImage& src, CPlanarImage& dst);

}  // namespace kp
