#pragma once
// A fast road for the most common TIFF picture: one uncompressed image of
// 8-bit RGB samples, pixel-interleaved, in strips, with the top-left origin
// (what ImageWriter and most cameras write). The file is read once into
// memory, libtiff parses its directory there, and the rows are split into
// the colour planes straight from the file bytes; every other TIFF (and any
// damaged one) is left to the general picture reader, which gives the same
// pixels for these files.
#include <cstddef>
#include <string>

#include "image/planar_image.h"

namespace kp {

// 1 with a new image in image (the top-left part whose sides are multiples
// of kPictureGranule, masks zero, default calibration) when path holds such
// a TIFF of an acceptable size with sides of at least kPictureGranule; 0 with
// image untouched otherwise.
int ReadPlainTiff(const std::string& path, CPlanarImage& image);
// The same for a file's bytes already in memory (not kept).
int ReadPlainTiff(const unsigned char* data, std::size_t bytes, CPlanarImage& image);

}  // namespace kp
