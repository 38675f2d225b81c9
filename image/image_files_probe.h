#pragma once
// The decode budget of picture files. Before any decoder runs, the picture's
// declared size is read from its header by our own parsing (no decoder is
// asked: some ignore a header-only load and decode everything), then checked:
//   1. width x height against the pixel limit (a process setting, default
//      kMaxFileImagePixels);
//   2. against what the file's bytes can hold for its format and compression
//      (below): a 35-byte GIF cannot describe 16384 x 16384 pixels;
//   3. the memory a decode takes (the decoder's bitmap, its 24-bit copy and
//      the planar image) against the memory the machine has available.
// Only BMP, GIF, JPEG, PNG and TIFF are probed; anything else is refused.
//
// Most bytes of decoded data one byte of file can give, by format (a margin
// above the best each coding can do, so real files pass):
//   BMP uncompressed, TIFF uncompressed  2 (the data is the file)
//   BMP RLE4/RLE8                      256 pixels (runs of 255 in 2 bytes)
//   PNG, TIFF Deflate                 1032 (Deflate's largest ratio)
//   GIF, TIFF LZW                     4096 (12-bit codes, strings <= 4096)
//   TIFF PackBits                       64
//   JPEG (Huffman)                    1024 pixels (>= 1 bit per 8x8 block)
//   JPEG (arithmetic), TIFF JPEG      8192 pixels
//   TIFF CCITT fax                    8192
// Every product is computed in checked 64-bit arithmetic.
#include <cstddef>
#include <cstdint>

namespace kp {

enum class PictureFormat { kUnknown, kBmp, kGif, kJpeg, kPng, kTiff };

struct PictureHeader {
  PictureFormat format = PictureFormat::kUnknown;
  std::uint32_t width = 0;  // declared, before any decoding
  std::uint32_t height = 0;
  // Bits per pixel of the decoder's own bitmap (1 .. 64).
  std::uint32_t bitsPerPixel = 0;
  // Most pixels this many file bytes can hold in this format and coding.
  std::uint64_t pixelCapacity = 0;
};

// Reads the header of the picture in data[0, size). false when the bytes are
// none of the formats above or the header is cut short or impossible (a side
// of 0, an unknown depth); `header` is then unspecified.
bool ProbePicture(const std::uint8_t* data, std::size_t size, PictureHeader& header);
// The same for a TIFF in the first size bytes of an open file, reading only
// the bytes the header needs; false for anything else.
bool ProbeTiffFile(int fd, std::uint64_t size, PictureHeader& header);

enum class PictureBudget {
  kAccepted,
  kOverPixelLimit,   // width x height above the limit
  kBeyondFileBytes,  // more pixels than the file's bytes can hold
  kBeyondMemory,     // the decode would need more than the memory available
};

// The checks 1-3 above. availableBytes 0 means unknown: check 3 is skipped.
PictureBudget CheckPictureBudget(const PictureHeader& header, std::uint64_t pixelLimit, std::uint64_t availableBytes);

// Bytes a decode of `header` takes at most: the decoder's bitmap, its 24-bit
// copy and the planar image with its two masks. UINT64_MAX when the product
// overflows.
std::uint64_t PictureDecodeBytes(const PictureHeader& header);

// The pixel limit of check 1, shared by every reader of the process
// (thread-safe). Values of 0 restore the default.
void SetPicturePixelLimit(std::uint64_t pixels);
std::uint64_t PicturePixelLimit();

}  // namespace kp
