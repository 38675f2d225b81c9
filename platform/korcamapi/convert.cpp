/*
 * Converts a raw camera frame into the caller's pixel format with OpenCV. convert runs the steps
 * in order: prepare_raw settles row order, byte order and depth, then come demosaicing, the colour
 * matrix, the tone table, sharpening, flipping and the copy into dst. Colour matrices are built in
 * RGB order and reordered by affine_bgr, because the images are held as BGR. Intermediate images
 * live in thread-local buffers, so calls on different threads do not share them.
 */
#include "platform/korcamapi/convert.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace korcam {
namespace {

using Mat3 = std::array<std::array<float, 3>, 3>;

// White-preserving colour correction per light source (RGB order; every row sums to 1).
constexpr Mat3 kLightSource[6] = {
    {{{1.50f, -0.35f, -0.15f}, {-0.22f, 1.42f, -0.20f}, {-0.08f, -0.42f, 1.50f}}},  // fluorescent
    {{{1.62f, -0.45f, -0.17f}, {-0.25f, 1.48f, -0.23f}, {-0.05f, -0.50f, 1.55f}}},  // daylight
    {{{1.40f, -0.28f, -0.12f}, {-0.30f, 1.52f, -0.22f}, {-0.02f, -0.60f, 1.62f}}},  // incandescent
    {{{1.55f, -0.40f, -0.15f}, {-0.20f, 1.40f, -0.20f}, {-0.06f, -0.38f, 1.44f}}},  // metal halide
    {{{1.45f, -0.30f, -0.15f}, {-0.28f, 1.50f, -0.22f}, {-0.03f, -0.55f, 1.58f}}},  // halogen
    {{{1.58f, -0.42f, -0.16f}, {-0.18f, 1.38f, -0.20f}, {-0.07f, -0.45f, 1.52f}}},  // LED
};

Mat3 identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

// The product applies b to a colour first and a second, so the order of the arguments matters.
Mat3 multiply(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

// Saturation about the luminance axis, then a rotation of the hue about it. Both keep white: every
// row sums to 1 (RGB order).
Mat3 hue_saturation(float hue_deg, float sat) {
  // Neutral settings return the exact identity, free of the rounding the formulas below would add.
  if (hue_deg == 0 && sat == 1) return identity();
  const float w[3] = {0.299f, 0.587f, 0.114f};
  // Rotation generator: rows sum to 0, so grey stays grey.
  const float q[3][3] = {{0.168f, 0.330f, -0.498f}, {-0.328f, 0.035f, 0.293f}, {1.250f, -1.050f, -0.200f}};
  const float a = hue_deg * 3.14159265f / 180.0f, c = std::cos(a), n = std::sin(a);
  Mat3 s{}, h{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const float delta = i == j ? 1.0f : 0.0f;
      // At sat 0 every row equals w, so all channels become the luminance; at sat 1 this is the
      // identity. At 0.5 the first row is 0.6495, 0.2935, 0.057, which still sums to 1.
      s[i][j] = w[j] + sat * (delta - w[j]);
      h[i][j] = w[j] + c * (delta - w[j]) + n * q[i][j];
    }
  }
  // Saturation is applied first, then the hue rotation.
  return multiply(h, s);
}

bool is_identity(const Mat3& m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::fabs(m[i][j] - (i == j ? 1.0f : 0.0f)) > 1e-6f) return false;
  return true;
}

// The raw samples at the working depth (8-bit outputs work on the samples' high byte, 16-bit
// outputs on 16-bit samples), in plain row order and native byte order.
cv::Mat prepare_raw(const RawLayout& l, const void* src, bool want16, cv::Mat& scratch) {
  const int h = l.height, w = l.width;
  // Wraps the caller's memory without copying. The const_cast is there because the constructor
  // takes a non-const pointer; the pixels are only read.
  cv::Mat in(h, w, l.sixteen ? CV_16U : CV_8U, const_cast<void*>(src));
  const bool swap = l.sixteen && !l.low_byte_first;
  const bool depth_change = l.sixteen != want16;
  // When nothing needs changing, the result is the caller's own buffer, so convert must never
  // write into it.
  if (!swap && !depth_change && !l.interleaved) return in;

  scratch.create(h, w, want16 ? CV_16U : CV_8U);
  for (int d = 0; d < h; ++d) {
    int row = d;
    if (l.interleaved) {
      // Interleaved frames store all even rows first, then the odd ones. With five rows, even_rows
      // is 3: stored rows 0, 1, 2 go to 0, 2, 4 and stored rows 3, 4 go to 1, 3.
      const int even_rows = (h + 1) / 2;
      row = d < even_rows ? 2 * d : 2 * (d - even_rows) + 1;
    }
    if (l.sixteen) {
      const uint16_t* s = in.ptr<uint16_t>(d);
      if (want16) {
        uint16_t* o = scratch.ptr<uint16_t>(row);
        for (int x = 0; x < w; ++x) o[x] = swap ? static_cast<uint16_t>((s[x] >> 8) | (s[x] << 8)) : s[x];
      } else {
        uint8_t* o = scratch.ptr<uint8_t>(row);
        // Keeps the high byte. In a sample still in swapped order it sits in the low half: 0xAB34
        // reads as 0x34AB, and masking gives 0xAB.
        for (int x = 0; x < w; ++x) o[x] = static_cast<uint8_t>(swap ? (s[x] & 0xFF) : (s[x] >> 8));
      }
    } else {
      const uint8_t* s = in.ptr<uint8_t>(d);
      if (want16) {
        uint16_t* o = scratch.ptr<uint16_t>(row);
        // Multiplying by 257 spreads 8 bits over the full 16-bit range: 0 stays 0 and 255 becomes
        // 65535.
        for (int x = 0; x < w; ++x) o[x] = static_cast<uint16_t>(s[x] * 257);
      } else {
        std::memcpy(scratch.ptr<uint8_t>(row), s, w);
      }
    }
  }
  return scratch;
}

bool tone_is_identity(const Tone& t) { return t.brightness == 0 && t.contrast == 1 && t.gamma == 1; }

void apply_tone_curve(cv::Mat& img, const Tone& t) {
  const bool deep = img.depth() == CV_16U;
  const int levels = deep ? 65536 : 256;
  const float top = static_cast<float>(levels - 1);
  // The floor prevents a division by zero or a negative exponent below.
  const float gamma = std::max(t.gamma, 0.01f);
  // One entry per sample level, so pow runs 256 or 65536 times whatever the image size.
  std::vector<uint16_t> table(levels);
  for (int v = 0; v < levels; ++v) {
    float y = std::pow(v / top, 1.0f / gamma);
    // Contrast pivots about mid-scale after gamma: at contrast 2, 0.75 becomes 1.0 and 0.5 stays.
    // Brightness counts in 8-bit steps at both depths, so 51 adds 0.2 of full scale.
    y = (y - 0.5f) * t.contrast + 0.5f + t.brightness / 255.0f;
    table[v] = static_cast<uint16_t>(std::lround(std::clamp(y, 0.0f, 1.0f) * top));
  }
  if (deep) {
    for (int r = 0; r < img.rows; ++r) {
      uint16_t* p = img.ptr<uint16_t>(r);
      for (int i = 0; i < img.cols * img.channels(); ++i) p[i] = table[p[i]];
    }
  } else {
    cv::Mat lut(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) lut.at<uint8_t>(v) = static_cast<uint8_t>(table[v]);
    cv::LUT(img, lut, img);
  }
}

void sharpen(cv::Mat& img, float amount) {
  cv::Mat blurred;
  cv::blur(img, blurred, cv::Size(3, 3));
  // Adds amount times the difference from the 3 x 3 mean. The weights sum to 1, so flat areas keep
  // their level; at amount 1, a pixel of 100 with a mean of 90 becomes 110.
  cv::addWeighted(img, 1.0 + amount, blurred, -amount, 0.0, img);
}

// BGR-ordered 3 x 4 affine matrix out = A (in - black), A given in RGB order.
cv::Matx34f affine_bgr(const Mat3& rgb, float black) {
  cv::Matx34f m;
  for (int i = 0; i < 3; ++i) {
    float offset = 0;
    for (int j = 0; j < 3; ++j) {
      // Mirroring both indices turns RGB order into BGR: row and column 0 (red) go to 2.
      m(2 - i, 2 - j) = rgb[i][j];
      // Folds the black subtraction into the offset, so an input equal to black in all channels
      // comes out as 0.
      offset -= rgb[i][j] * black;
    }
    m(2 - i, 3) = offset;
  }
  return m;
}

}  // namespace

int32_t output_bytes_per_pixel(Output out) {
  switch (out) {
    case Output::Bgr24:
      return 3;
    case Output::Bgra32:
      return 4;
    case Output::Bgr48:
      return 6;
    case Output::Grey8:
      return 1;
    case Output::Grey16:
      return 2;
  }
  return 0;
}

bool convert(const RawLayout& layout, const void* src, const Conversion& cv_in, Output out, void* dst) {
  if (layout.width <= 0 || layout.height <= 0 || !src || !dst) return false;
  try {
    const bool want16 = out == Output::Bgr48 || out == Output::Grey16;
    const bool grey_out = out == Output::Grey8 || out == Output::Grey16;
    const int depth = want16 ? CV_16U : CV_8U;
    // Black levels are given in 8-bit units; 257 brings them to the 16-bit range, as in
    // prepare_raw.
    const float scale = want16 ? 257.0f : 1.0f;
    const Tone& tone = cv_in.tone;
    // Kept between calls so that frames of the same size and type reuse the allocations.
    static thread_local cv::Mat scratch, img, tmp;

    cv::Mat raw = prepare_raw(layout, src, want16, scratch);
    const bool demosaic = layout.mosaic && cv_in.demosaic != 0;

    Mat3 colour = identity();
    // Values outside 1 to 6 leave the identity, meaning no light source correction.
    if (cv_in.correction >= 1 && cv_in.correction <= 6) colour = kLightSource[cv_in.correction - 1];
    // Hue and saturation act after the light source correction and are left out for grey outputs.
    if (!grey_out) colour = multiply(hue_saturation(tone.hue, tone.saturation), colour);
    for (auto& r : colour)
      for (auto& v : r) v *= tone.level_gain;
    const float black = tone.black_level * scale;

    if (grey_out && !demosaic) {
      // Mono samples (or a mosaic taken as it is) stay one channel.
      if (tone.level_gain != 1 || black != 0) {
        // Computes gain * (sample - black): with gain 2 and black 10, a sample of 60 becomes 100.
        raw.convertTo(img, depth, tone.level_gain, -black * tone.level_gain);
      } else {
        raw.copyTo(img);
      }
    } else {
      if (demosaic) {
        // From 3 upwards the slower edge-aware interpolation is used; 1 and 2 give the plain one.
        cv::cvtColor(raw, img, cv_in.demosaic >= 3 ? cv::COLOR_BayerGR2BGR_EA : cv::COLOR_BayerGR2BGR);
      } else {
        cv::cvtColor(raw, img, cv::COLOR_GRAY2BGR);
      }
      if (!is_identity(colour) || black != 0) {
        // Written to tmp and swapped, which exchanges the image headers without copying pixels.
        cv::transform(img, tmp, affine_bgr(colour, black));
        std::swap(img, tmp);
      }
      if (grey_out) {
        // A demosaiced grey image is reduced only now, so the light source correction, gain and
        // black level have acted on the separate channels.
        cv::cvtColor(img, tmp, cv::COLOR_BGR2GRAY);
        std::swap(img, tmp);
      }
    }
    if (!tone_is_identity(tone)) apply_tone_curve(img, tone);
    if (tone.sharpness > 0) sharpen(img, tone.sharpness);

    const int type = grey_out ? CV_MAKETYPE(depth, 1) : CV_MAKETYPE(depth, out == Output::Bgra32 ? 4 : 3);
    // Wraps dst with no padding between rows, so it must hold width * height *
    // output_bytes_per_pixel bytes: 921600 for 640 x 480 in Bgr24.
    cv::Mat target(layout.height, layout.width, type, dst);
    if ((!grey_out || cv_in.flip_grey) && (cv_in.mirror || cv_in.flip)) {
      // OpenCV's codes: 1 mirrors left to right, 0 turns upside down, -1 does both.
      cv::flip(img, tmp, cv_in.mirror && cv_in.flip ? -1 : (cv_in.flip ? 0 : 1));
      std::swap(img, tmp);
    }
    if (out == Output::Bgra32) {
      cv::cvtColor(img, target, cv::COLOR_BGR2BGRA);
    } else {
      img.copyTo(target);
    }
    // If the size or type did not match, OpenCV would have given target new memory and left dst
    // unwritten; comparing the pointers detects that.
    return target.data == dst;
  } catch (const cv::Exception&) {
    // OpenCV's exceptions end here as false and do not reach the callers.
    return false;
  }
}

}  // namespace korcam
