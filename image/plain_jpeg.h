#pragma once
// A fast road for JPEG pictures of three colour components or one grey one:
// libjpeg (the decoder under FreeImage) with the settings the general
// reader asks it for (accurate integer transform, smooth upsampling, its
// default output colours), each strip of decoded rows split into the colour
// planes as it comes, without a whole decoded copy of the picture. Any other
// JPEG, and any the library reports an error for, is left to the general
// picture reader, which gives the same pixels for the files read here.
#include <cstddef>

#include "image/planar_image.h"

namespace kp {

// 1 with a new image in image (the top-left part whose sides are multiples
// of kPictureGranule, masks zero, default calibration; a grey picture in all
// three planes) when the bytes hold such a JPEG of an acceptable size with
// sides of at least kPictureGranule; 0 with image untouched otherwise.
int ReadPlainJpeg(const unsigned char* data, std::size_t bytes, CPlanarImage& image);

}  // namespace kp
