#pragma once
// Pictures of a planar image for the screen and for other components: the
// 24-bit display buffer with the cell-tool selection drawn over it, the
// square thumbnail, a packed 24-bit bitmap with its header, and the shared
// count colour table in which overlay codes and cell counts are drawn.
// (The histogram picture is CPlanarImage::ComputeHistogram.)
#include <cstdint>

#include "image/planar_image.h"
#include "pellcam/pellcam_types.h"

namespace kp {

// Overlay display flags (one int per history slot).
inline constexpr int kOverlayOutside = 1;   // pixels outside the selection: code 2
inline constexpr int kOverlayInside = 2;    // pixels inside the selection: code 1
inline constexpr int kOverlayOutlines = 4;  // outline of every region: code 3
inline constexpr int kOverlayNumbers = 8;   // number of every region: code 4
inline constexpr int kOverlayRaw = 0x80;    // each mask value is its own code; other bits ignored
inline constexpr int kDefaultOverlayFlags = kOverlayOutlines | kOverlayNumbers;

inline constexpr int kCountColors = 13;

// Writes the image into `buffer` (width * height pixels of blue, green, red,
// top row first, no padding; the caller sizes it) and draws the overlay mask
// over it: in raw mode each non-zero mask value v as count colour v; else,
// when the mask is not empty, the codes of CBytePlane::DrawOverlayCodes
// (flags, labelSize) as count colours, code 0 leaving the image visible.
// Reports the size; an empty image writes nothing.
void RenderDisplay(const CPlanarImage& image, std::uint8_t* buffer, int flags, int labelSize, int& width, int& height);

// Fills side x side pixels of bitsPerPixel (24 or 32; rows of
// side * bitsPerPixel / 8 bytes, top row first) with white and draws the
// image into it scaled to fit and centred, sampling the nearest pixel.
// Colour as blue, green, red; grey as three equal bytes; the fourth byte of
// a 32-bit pixel stays 255. Other depths get only the white fill.
void RenderThumbnail(const CPlanarImage& image, int side, std::uint8_t* dst, int bitsPerPixel);

// Fills a 24-bit header (size 40, the image's width and positive height,
// 1 plane, everything else 0) and writes width * 3-byte rows of blue, green,
// red into dst, bottom row first, no padding (width * height * 3 bytes).
void ToPackedBgrDib(const CPlanarImage& image, pellcam::BITMAPINFOHEADER& header, std::uint8_t* dst);

// The count colour table: kCountColors entries, shared by the whole program
// (read and written from any thread). Index i selects entry i modulo 13 as a
// mathematical remainder, so -1 is entry 12. Colour values are 0x00BBGGRR.
pellcam::RGBTRIPLE GetCountColorTriple(int i);
std::uint32_t GetCountColorRef(int i);
void SetCountColor(int i, std::uint32_t colorRef);

}  // namespace kp
