#pragma once
// Maps a still image through the camera library's live look-up tables.
#include "image/planar_image.h"

namespace pellcam {
class CLiveLut;
}

namespace kp {

// In place on the target: a colour image maps plane 0 through the red, 1
// through the green and 2 through the blue 8-bit table; a grey image maps v
// to (red[v] + green[v] + blue[v]) / 3. Each plane is mapped under the LUT
// object's lock, with a 1 ms sleep after it is released, so the camera's
// streaming thread is not held off. Masks and calibration are kept; the
// `applied` flag is not consulted.
void ApplyCameraLut(CPlanarImage& target, pellcam::CLiveLut& lut);

}  // namespace kp
