#pragma once
// Processing of captured stills: averaging of raw frames, the unsharp mask on the converted 24-bit
// image, and the row layout a display image needs. No Qt.
//
// Buffers: raw frames are packed one after another, P samples each, a sample one byte (8-bit) or
// two (16-bit, in the camera's byte order). 24-bit images are packed rows of width x 3 bytes.
#include <cstdint>
#include <vector>

#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

// Averages n frames of p samples each into dst (p samples): trunc(sum / n + 0.5) per sample, exact
// (integer sums; n up to 65536, more does nothing). 16-bit samples are read and written in the given order (lowByteFirst). src and dst may be
// the same buffer. n < 1 or p < 1 does nothing.
void AverageSamples8(const uint8_t* src, uint8_t* dst, int64_t p, int32_t n);
void AverageSamples16(const uint8_t* src, uint8_t* dst, int64_t p, int32_t n, bool lowByteFirst);

// The camera's frame averager: the sample width comes from the camera's current format, the 16-bit
// byte order from property 80's flags. The camera is borrowed.
class CFrameAverager {
 public:
  CFrameAverager* SetCamera(KORCAM_HANDLE camera) {
    m_camera = camera;
    return this;
  }
  // 1, or 0 with nothing done when the format or (16-bit) property 80 cannot be read. Any pixel
  // format other than 8 and 16 bits returns 1 with nothing done.
  int32_t AverageFrames(const uint8_t* src, uint8_t* dst, int64_t p, int32_t n);

 private:
  KORCAM_HANDLE m_camera = nullptr;
};

// |a - b| when it is above 10, else 0. Never negative, so sharpening lifts both sides of an edge.
int32_t ThresholdedDifference(int32_t a, int32_t b);
// 3 x 3 convolution of each channel of a packed 24-bit image, scaled, limited to 0..255 and
// truncated; the one-pixel border is copied from src so the mask leaves it unchanged.
void Convolve3x3(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, const float kernel[9], double scale);
// dst = orig + amount x ThresholdedDifference(orig, blur), limited to 0..255, per byte.
void UnsharpCombine(const uint8_t* orig, const uint8_t* blur, uint8_t* dst, int32_t width, int32_t height,
                    float amount);
// The unsharp mask of captured stills (1 2 1 / 2 4 2 / 1 2 1 blur, threshold 10, amount 1), in place.
void SharpenImage(uint8_t* image, int32_t width, int32_t height);

// The conversion record of a still: the method and colour correction of conversion, flips from
// property 66 (bit 0 x, bit 1 y), hue (2), saturation (3) and properties 71, 69, 70; an unreadable
// property gives saturation 1.0, hue 0.0, 69 0.0, 70 0.0, 71 1.0, and no flip. Returns 1.
int32_t BuildConversionSetup(KORCAM_HANDLE camera, const KORCAM_CONVERSION& conversion,
                             KORCAM_CONVERSION_SETUP* setup);

// The packed bottom-row-first 24-bit image as rows for display: top row first, each row padded to
// a multiple of 4 bytes. bytesPerLine receives the padded row size.
std::vector<uint8_t> DisplayRows(const uint8_t* image, int32_t width, int32_t height, int32_t* bytesPerLine);

}  // namespace kp::capture
