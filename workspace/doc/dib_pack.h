#pragma once
// The packed device-independent bitmap the clipboard takes: a 40-byte
// BITMAPINFOHEADER (size 40, width, positive height, planes 1, the bit count,
// no compression, the other fields 0) and the rows from the bottom up. Each
// row is padded to a multiple of 4 bytes, as every reader of the format
// expects; without it a width whose row is not a multiple of 4 comes out
// skewed.
#include <cstdint>
#include <vector>

namespace kp {

// Rows `top` .. `top + height - 1` of a top-down picture (rows `stride`
// bytes apart, `bytesPerPixel` 3 or 4), from column x0, `width` pixels wide.
// Empty when the area does not lie inside the picture.
std::vector<std::uint8_t> PackDib(const std::uint8_t* bits, int pictureWidth, int pictureHeight, int stride,
                                  int bytesPerPixel, int x0, int top, int width, int height);
// Bytes of one packed row.
int DibRowBytes(int width, int bytesPerPixel);

}  // namespace kp
