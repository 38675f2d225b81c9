/*
 * Cuts a rectangle out of a top-down picture and returns it as one block of header and bottom-up
 * rows, with the header values stored low byte first whatever the machine's byte order.
 */
#include "workspace/doc/dib_pack.h"

#include <cstring>

namespace kp {

namespace {
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
}  // namespace

// For 5 pixels of 3 bytes, (15 + 3) / 4 * 4 = 16, so one byte is padding.
int DibRowBytes(int width, int bytesPerPixel) { return (width * bytesPerPixel + 3) / 4 * 4; }

std::vector<std::uint8_t> PackDib(const std::uint8_t* bits, int pictureWidth, int pictureHeight, int stride,
                                  int bytesPerPixel, int x0, int top, int width, int height) {
  if (!bits || width <= 0 || height <= 0 || x0 < 0 || top < 0 || x0 + width > pictureWidth ||
      top + height > pictureHeight || (bytesPerPixel != 3 && bytesPerPixel != 4)) {
    return {};
  }
  const int row = DibRowBytes(width, bytesPerPixel);
  // The zero fill supplies the row padding and the header fields not set below.
  std::vector<std::uint8_t> dib(40 + static_cast<size_t>(row) * height, 0);
  Put32(&dib[0], 40);
  Put32(&dib[4], static_cast<std::uint32_t>(width));
  Put32(&dib[8], static_cast<std::uint32_t>(height));
  Put16(&dib[12], 1);
  Put16(&dib[14], static_cast<std::uint16_t>(bytesPerPixel * 8));
  for (int i = 0; i < height; ++i) {
    // With top 2 and height 3, i = 0 reads picture row 4 and i = 2 reads row 2.
    const std::uint8_t* src = bits + static_cast<size_t>(top + height - 1 - i) * stride + x0 * bytesPerPixel;
    std::memcpy(&dib[40 + static_cast<size_t>(i) * row], src, static_cast<size_t>(width) * bytesPerPixel);
  }
  return dib;
}

}  // namespace kp
