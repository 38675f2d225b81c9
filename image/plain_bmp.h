#pragma once
// A fast road for the most common BMP picture: 24-bit uncompressed rows
// (what ImageWriter writes), with a plain information header and the pixels
// right after it. The rows are split into the colour planes straight from
// the file's bytes; every other BMP (and any damaged one) is left to the
// general picture reader, which gives the same pixels for these files.
#include <cstddef>

#include "image/planar_image.h"

namespace kp {

// 1 with a new image in image (the top-left part whose sides are multiples
// of kPictureGranule, masks zero, default calibration) when the bytes hold
// such a BMP of an acceptable size with sides of at least kPictureGranule;
// 0 with image untouched otherwise.
int ReadPlainBmp(const unsigned char* data, std::size_t bytes, CPlanarImage& image);

}  // namespace kp
