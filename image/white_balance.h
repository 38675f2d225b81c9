#pragma once
// White balance taken from one clicked pixel.
#include "image/planar_image.h"

namespace kp {

// Balances a colour image on pixel (x, y) (column, row from the top) of the
// target itself: with R, G, B that pixel and T = max(R, G, B) * percent * 0.01,
// the gains are T / R, T / G and T / B. When all three gain pointers are given
// and *gainGreen is not 0, the red gain is multiplied by *gainRed / *gainGreen
// and the blue gain by *gainBlue / *gainGreen. Every pixel's colour bytes are
// multiplied by the gains, truncated and clamped to 0 .. 255; the gains used
// are written back through the pointers given (each may be null).
// A grey image, a point outside the image or a clicked pixel with a 0 in any
// channel changes nothing (the gains included). Masks and calibration stay.
void WhiteBalanceAt(CPlanarImage& target, int x, int y, double percent, double* gainRed = nullptr,
                    double* gainGreen = nullptr, double* gainBlue = nullptr);

}  // namespace kp
