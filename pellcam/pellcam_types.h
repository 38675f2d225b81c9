#pragma once
// Plain data types of the camera library's interface, laid out as the
// Windows structures of the same names so that buffers and headers can be
// handed between the library and its callers byte for byte.
#include <cstdint>

namespace pellcam {

#pragma pack(push, 1)
// Device-independent bitmap header: 40 bytes, little-endian.
// A positive biHeight means the first row in memory is the bottom row.
struct BITMAPINFOHEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 24;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// One 24-bit pixel: blue, green, red.
struct RGBTRIPLE {
  uint8_t rgbtBlue;
  uint8_t rgbtGreen;
  uint8_t rgbtRed;
};
#pragma pack(pop)

static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBTRIPLE) == 3);

// A point in pixels.
struct CPoint {
  int x = 0;
  int y = 0;
};

// A rectangle in pixels; right and bottom are exclusive.
struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

}  // namespace pellcam
