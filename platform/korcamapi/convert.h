#pragma once
// Raw frame conversions on OpenCV: demosaicing (fast bilinear or edge-aware high quality), light
// source colour correction, hue and saturation, level gain and black level, brightness, contrast and
// gamma, sharpening and flips. Shared by the conversion functions and the processed stream frames.

#include <cstdint>

namespace korcam {

struct RawLayout {
  int32_t width = 0, height = 0;  // samples
  bool sixteen = false;           // 16-bit samples
  bool low_byte_first = true;
  bool mosaic = false;       // Bayer mosaic, bottom-row-first buffer of an RGGB sensor (even offsets)
  bool interleaved = false;  // all even rows first, then all odd rows
};

struct Tone {
  float brightness = 0;  // 8-bit levels added
  float contrast = 1;
  float gamma = 1;
  float hue = 0;  // degrees
  float saturation = 1;
  float black_level = 0;  // 8-bit levels subtracted before the colour matrix
  float sharpness = 0;
  float level_gain = 1;
};

struct Conversion {
  int32_t demosaic = 1;     // 0 none (samples taken as grey), 1 and 2 fast, 3 and up high quality
  int32_t correction = 14;  // 1 .. 6 light source matrix; anything else none
  Tone tone;
  bool mirror = false, flip = false;  // colour outputs; grey outputs only with flip_grey
  bool flip_grey = false;
};

enum class Output { Bgr24, Bgra32, Bgr48, Grey8, Grey16 };

int32_t output_bytes_per_pixel(Output out);

// Converts width x height raw samples into dst (width x height pixels of the output). Grey outputs
// keep the raw geometry; colour outputs are bottom row first unless flipped. False on bad sizes or
// an OpenCV failure.
bool convert(const RawLayout& layout, const void* src, const Conversion& conversion, Output out, void* dst);

}  // namespace korcam
