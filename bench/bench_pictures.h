#pragma once
// The picture the image benchmarks run on: a specimen-like scene of full sensor size.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/planar_image.h"

namespace kp::bench {

inline constexpr int kSensorWidth = 2592;
inline constexpr int kSensorHeight = 1944;

// Window (left, top, w, h) of a scene whose hue, brightness and saturation vary smoothly with
// fine texture on top, so coders see real content and searches have something to find. Masks zero.
inline CPlanarImage Specimen(int w = kSensorWidth, int h = kSensorHeight, int left = 0, int top = 0) {
  CPlanarImage image;
  image.Create(w, h, 3);
  for (int c = 0; c < 3; ++c) {
    std::uint8_t* p = image.GetPlane(c);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = x + left, sy = y + top;
        const double t = ((sx * 7 + sy * 13 + c * 5) % 17) - 8.0;
        const double v = 128 + 90 * std::sin(sx / (53.0 + 9 * c)) * std::cos(sy / 71.0) + 3 * t;
        p[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
  }
  return image;
}

// The specimen with every plane's rows turned by a few columns (different
// for every n), so that no two pictures of a batch are the same.
inline CPlanarImage Turned(const CPlanarImage& specimen, int n) {
  const int w = specimen.GetWidth(), h = specimen.GetHeight();
  CPlanarImage image;
  image.Create(w, h, 3);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* from = specimen.GetPlane(c) + static_cast<std::size_t>(y) * w;
      std::uint8_t* to = image.GetPlane(c) + static_cast<std::size_t>(y) * w;
      const int shift = (n * 7 + c) % w;
      std::memcpy(to, from + shift, static_cast<std::size_t>(w - shift));
      std::memcpy(to + (w - shift), from, static_cast<std::size_t>(shift));
    }
  return image;
}

}  // namespace kp::bench
