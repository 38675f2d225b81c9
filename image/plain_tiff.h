#pragma once
// A fast road for the most common TIFF picture: one uncompressed image of
// 8-bit RGB samples, pixel-interleaved, in strips, with the top-left origin
// (what ImageWriter and most cameras write). libtiff parses its directory,
// and the rows are split into the colour planes straight from the file's
// bytes (in memory, or read from the file a few rows at a time); every other
// TIFF (and any damaged one) is left to the general picture reader, which
// gives the same pixels for these files.
#include <cstddef>
#include <cstdint>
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
// The same for the first bytes bytes of an open file, read where the
// directory and the rows lie, never whole (0 also when a read fails).
int ReadPlainTiffFile(int fd, std::uint64_t bytes, CPlanarImage& image);

}  // namespace kp
