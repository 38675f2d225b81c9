/*
 * Averages raw frames, sharpens 24-bit images, reorders their rows for display and fills the
 * record that steers a conversion. CFrameAverager asks the camera for its pixel format and passes
 * the frames to the 8-bit or 16-bit routine, which share one summing template. SharpenImage runs
 * Convolve3x3 and then UnsharpCombine through temporary buffers. Buffer sizes are not checked, so
 * callers must supply as many bytes as the dimensions imply.
 */
#include "capture/model/still_processing.h"

#include <algorithm>
#include <cstring>

namespace kp::capture {

namespace {

// trunc(sum / n + 0.5) in exact integers: (2 sum + n) / (2 n).
inline uint32_t RoundedMean(uint64_t sum, int32_t n) {
  // Halves round up: a sum of 5 over 2 frames gives (10 + 2) / 4 = 3, and 7 over 3 gives (14 + 3)
  // / 6 = 2.
  return static_cast<uint32_t>((2 * sum + static_cast<uint64_t>(n)) / (2 * static_cast<uint64_t>(n)));
}

// Sums frame by frame (each frame read once, in order), then writes the means; src may be dst.
template <class Sum, class Read, class Write>
void Average(const uint8_t* src, int64_t p, int32_t n, int64_t frameBytes, Read read, Write write) {
  std::vector<Sum> sum(static_cast<size_t>(p), 0);
  for (int32_t k = 0; k < n; ++k) {
    // The step is in bytes, not samples, because a 16-bit frame takes 2 p bytes.
    const uint8_t* f = src + k * frameBytes;
    for (int64_t i = 0; i < p; ++i) sum[static_cast<size_t>(i)] += static_cast<Sum>(read(f, i));
  }
  // Writing starts only after the last frame has been read. This is what lets dst be src; earlier
  // writes would overwrite samples still to be summed.
  for (int64_t i = 0; i < p; ++i) write(i, RoundedMean(sum[static_cast<size_t>(i)], n));
}

}  // namespace

// 257 x 255 = 65535 exactly fills a uint16_t, and a 258th full-scale frame would wrap, so longer
// runs use 32-bit sums. One byte per sample makes p the frame size too.
void AverageSamples8(const uint8_t* src, uint8_t* dst, int64_t p, int32_t n) {
  // 32-bit sums hold up to 65536 frames of full-scale samples.
  if (n < 1 || n > 65536 || p < 1) return;
  auto read = [](const uint8_t* f, int64_t i) { return static_cast<uint32_t>(f[i]); };
  auto write = [dst](int64_t i, uint32_t v) { dst[i] = static_cast<uint8_t>(std::min<uint32_t>(v, 255u)); };
  // 16-bit sums hold 257 frames of full-scale bytes and halve the memory traffic.
  if (n <= 257)
    Average<uint16_t>(src, p, n, p, read, write);
  else
    Average<uint32_t>(src, p, n, p, read, write);
}

void AverageSamples16(const uint8_t* src, uint8_t* dst, int64_t p, int32_t n, bool lowByteFirst) {
  // At the limit, 65536 x 65535 = 4294901760 still fits a uint32_t.
  if (n < 1 || n > 65536 || p < 1) return;
  // lo and hi are byte positions within a sample. Reading and writing use the same pair, so the
  // result keeps the byte order of the input.
  const int lo = lowByteFirst ? 0 : 1;
  const int hi = 1 - lo;
  Average<uint32_t>(
      src, p, n, 2 * p,
      [lo, hi](const uint8_t* f, int64_t i) {
        return static_cast<uint32_t>(f[2 * i + lo]) | (static_cast<uint32_t>(f[2 * i + hi]) << 8);
      },
      [dst, lo, hi](int64_t i, uint32_t v) {
        v = std::min<uint32_t>(v, 65535u);
        dst[2 * i + lo] = static_cast<uint8_t>(v & 0xFF);
        dst[2 * i + hi] = static_cast<uint8_t>(v >> 8);
      });
}

// SetCamera must have been called first. A result of 1 says that the camera answered, not that dst
// was written: an n below 1 also returns 1.
int32_t CFrameAverager::AverageFrames(const uint8_t* src, uint8_t* dst, int64_t p, int32_t n) {
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  if (!korcam_get_format(m_camera, &f, &rate)) return 0;
  if (f.pixel_format == KORCAM_PIXEL_GREY8) {
    AverageSamples8(src, dst, p, n);
    return 1;
  }
  if (f.pixel_format != KORCAM_PIXEL_GREY16) return 1;
  float colour = 0;
  uint32_t flags = 0;
  // The byte order comes from flags; the property's value itself is not used.
  if (!korcam_get_property(m_camera, KORCAM_PROP_COLOUR, &colour, &flags)) return 0;
  AverageSamples16(src, dst, p, n, (flags & KORCAM_FLAG_LOW_BYTE_FIRST) != 0);
  return 1;
}

// A difference of exactly 10 counts as none: 100 and 90 give 0, while 100 and 89 give 11.
int32_t ThresholdedDifference(int32_t a, int32_t b) {
  // Never negative: both sides of an edge are lifted by the size of the difference.
  if (a - b > 10) return a - b;
  if (b - a > 10) return b - a;
  return 0;
}

void Convolve3x3(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, const float kernel[9], double scale) {
  if (width < 1 || height < 1) return;
  const int64_t stride = static_cast<int64_t>(width) * 3;
  // src and dst must be separate buffers, as the loops read neighbours from src while writing dst.
  // The copy supplies the border the loops skip, so an image under 3 pixels wide or high comes out
  // unchanged.
  std::memcpy(dst, src, static_cast<size_t>(stride * height));
  for (int32_t y = 1; y + 1 < height; ++y) {
    for (int32_t x = 1; x + 1 < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        float s = 0;
        for (int r = 0; r < 3; ++r)
          for (int k = 0; k < 3; ++k) s += kernel[3 * r + k] * src[(y + r - 1) * stride + (x + k - 1) * 3 + c];
        // Limiting comes before the cast, because converting an out-of-range double to uint8_t is
        // undefined.
        const double v = std::clamp(static_cast<double>(s) * scale, 0.0, 255.0);
        dst[y * stride + x * 3 + c] = static_cast<uint8_t>(v);
      }
    }
  }
}

void UnsharpCombine(const uint8_t* orig, const uint8_t* blur, uint8_t* dst, int32_t width, int32_t height,
                    float amount) {
  if (width < 1 || height < 1) return;
  const int64_t n = static_cast<int64_t>(width) * height * 3;
  for (int64_t j = 0; j < n; ++j) {
    // With an amount of 1, an original of 200 and a blur of 150 give 250, and 50 with a blur of
    // 100 gives 100.
    const float v = static_cast<float>(orig[j]) + amount * static_cast<float>(ThresholdedDifference(orig[j], blur[j]));
    dst[j] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
  }
}

void SharpenImage(uint8_t* image, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  static constexpr float kKernel[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  std::vector<uint8_t> blurred(bytes), result(bytes);
  // The kernel weights add up to 16 and 0.0625 is 1/16, so flat areas keep their level.
  Convolve3x3(image, blurred.data(), width, height, kKernel, 0.0625);
  UnsharpCombine(image, blurred.data(), result.data(), width, height, 1.0f);
  std::memcpy(image, result.data(), bytes);
}

std::vector<uint8_t> DisplayRows(const uint8_t* image, int32_t width, int32_t height, int32_t* bytesPerLine) {
  const int64_t packed = static_cast<int64_t>(std::max(width, 0)) * 3;
  // Rounds up to a multiple of 4: a width of 5 gives 15 packed bytes and 16 padded ones. The extra
  // bytes stay 0 from the vector's fill.
  const int64_t padded = (packed + 3) / 4 * 4;
  if (bytesPerLine) *bytesPerLine = static_cast<int32_t>(padded);
  std::vector<uint8_t> out(static_cast<size_t>(padded * std::max(height, 0)), 0);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(out.data() + (height - 1 - y) * padded, image + y * packed, static_cast<size_t>(packed));
  return out;
}

int32_t BuildConversionSetup(KORCAM_HANDLE camera, const KORCAM_CONVERSION& conversion,
                             KORCAM_CONVERSION_SETUP* setup) {
  auto read = [camera](int32_t id, float fallback) {
    float v = fallback;
    uint32_t flags = 0;
    // A failed read returns the fallback itself, whatever the call may have left in v.
    return korcam_get_property(camera, id, &v, &flags) ? v : fallback;
  };
  *setup = KORCAM_CONVERSION_SETUP{};
  setup->size = static_cast<int32_t>(sizeof(KORCAM_CONVERSION_SETUP));
  setup->demosaic = conversion.demosaic;
  setup->colour_correction = conversion.colour_correction;
  // A value of 2 sets flip_y only, and 3 sets both.
  const int32_t flip = static_cast<int32_t>(read(KORCAM_PROP_FLIP, 0.0f));
  setup->flip_x = flip & 1;
  setup->flip_y = (flip >> 1) & 1;
  setup->hue = read(KORCAM_PROP_HUE, 0.0f);
  setup->saturation = read(KORCAM_PROP_SATURATION, 1.0f);
  setup->reserved = 0;
  setup->level_gain = read(KORCAM_PROP_LEVEL_GAIN, 1.0f);
  setup->black_level = read(KORCAM_PROP_BLACK_LEVEL, 0.0f);
  setup->sharpness = read(KORCAM_PROP_SHARPNESS, 0.0f);
  return 1;
}

}  // namespace kp::capture
