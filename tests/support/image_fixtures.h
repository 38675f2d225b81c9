#pragma once
// Images the image tests are built on: filled, counting, random and noise-scene pictures, with
// masks carrying a pattern and a calibration other than the default, so that an operation that
// loses either shows. Every generator is deterministic.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "image/planar_image.h"

namespace kp::test {

// The calibration the fixtures carry: x interval, y interval, magnification.
inline constexpr double kFixtureCalibration[3] = {0.5, 0.25, 40.0};

// w x h image whose sample (c, x, y) is value(c, x, y) & 0xFF. The overlay mask is 1 at every
// third pixel, the segment mask 255 at every fifth from the second on.
inline CPlanarImage MakeImage(int w, int h, int channels, const std::function<int(int c, int x, int y)>& value) {
  CPlanarImage img;
  img.Create(w, h, channels);
  for (int c = 0; c < channels; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        img.GetPlane(c)[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(value(c, x, y));
  const std::size_t n = img.GetPlaneSize();
  for (std::size_t i = 0; i < n; ++i) {
    img.GetOverlayMask()[i] = static_cast<std::uint8_t>(i % 3 == 0);
    img.GetSegmentMask()[i] = static_cast<std::uint8_t>(i % 5 == 1 ? 255 : 0);
  }
  img.SetCalibration(kFixtureCalibration[0], kFixtureCalibration[1], kFixtureCalibration[2]);
  return img;
}

// Uniform random samples, plane by plane and row by row from one mt19937 seeded with `seed`.
inline CPlanarImage RandomImage(int w, int h, int channels, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(0, 255);
  return MakeImage(w, h, channels, [&](int, int, int) { return u(rng); });
}

// Every sample `value`; masks zero, default calibration.
inline CPlanarImage Filled(int w, int h, int channels, std::uint8_t value) {
  CPlanarImage img;
  img.Create(w, h, channels);
  std::memset(img.GetData(), value, img.GetPlaneSize() * static_cast<std::size_t>(channels));
  return img;
}

// A hash of (x, y, c): noise that is the same wherever a window of the scene is cut.
inline std::uint8_t NoiseAt(int x, int y, int c) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                    static_cast<std::uint32_t>(c) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<std::uint8_t>(h);
}

// Window (left, top, w, h) of an endless noise scene; masks zero, the fixture calibration.
inline CPlanarImage SceneWindow(int left, int top, int w, int h, int channels) {
  CPlanarImage img;
  img.Create(w, h, channels, nullptr, kFixtureCalibration[0], kFixtureCalibration[1], kFixtureCalibration[2]);
  for (int c = 0; c < channels; ++c)
    for (int r = 0; r < h; ++r)
      for (int col = 0; col < w; ++col)
        img.GetPlane(c)[static_cast<std::size_t>(r) * w + col] = NoiseAt(left + col, top + r, c);
  return img;
}

// The bytes of plane `index` (channels first, then the overlay and segment masks).
inline std::vector<int> PlaneOf(const CPlanarImage& img, int index) {
  return std::vector<int>(img.GetPlane(index), img.GetPlane(index) + img.GetPlaneSize());
}

// Same size, channels and bytes (samples and masks).
inline bool SameImage(const CPlanarImage& a, const CPlanarImage& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() && a.GetChannels() == b.GetChannels() &&
         a.GetDataSize() == b.GetDataSize() && std::memcmp(a.GetData(), b.GetData(), a.GetDataSize()) == 0;
}

// dst kept src's masks and calibration.
inline void ExpectMasksAndCalibrationOf(const CPlanarImage& dst, const CPlanarImage& src) {
  EXPECT_EQ(PlaneOf(dst, dst.GetChannels()), PlaneOf(src, src.GetChannels())) << "overlay mask";
  EXPECT_EQ(PlaneOf(dst, dst.GetChannels() + 1), PlaneOf(src, src.GetChannels() + 1)) << "segment mask";
  double a[3], b[3];
  dst.GetCalibration(a[0], a[1], a[2]);
  src.GetCalibration(b[0], b[1], b[2]);
  EXPECT_EQ((std::array<double, 3>{a[0], a[1], a[2]}), (std::array<double, 3>{b[0], b[1], b[2]}));
}

}  // namespace kp::test
