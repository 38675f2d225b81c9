#pragma once
// Pictures for the composition tests: a smooth random texture with detail
// at several scales, and windows cut out of it.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

#include "image/planar_image.h"

namespace kp::test {

// channels planes of w x h, deterministic from seed.
inline cv::Mat TexturePicture(int w, int h, int channels, unsigned seed) {
  cv::Mat pic(h, w, channels == 3 ? CV_8UC3 : CV_8UC1);
  cv::RNG rng(seed);
  cv::Mat fine(h, w, pic.type()), coarse(h, w, pic.type());
  rng.fill(fine, cv::RNG::UNIFORM, 0, 256);
  rng.fill(coarse, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(fine, fine, cv::Size(0, 0), 1.5);
  cv::GaussianBlur(coarse, coarse, cv::Size(0, 0), 6);
  cv::addWeighted(fine, 0.5, coarse, 0.5, 0, pic);
  cv::normalize(pic, pic, 0, 255, cv::NORM_MINMAX);
  return pic;
}

// The window (x, y, w, h) of a picture as a planar image (R, G, B planes
// from the interleaved channels in order).
inline CPlanarImage Window(const cv::Mat& pic, int x, int y, int w, int h, double xInterval = 1.0,
                           double yInterval = 1.0, double magnification = 100.0) {
  const int channels = pic.channels();
  CPlanarImage img;
  img.Create(w, h, channels, nullptr, xInterval, yInterval, magnification);
  const cv::Mat roi = pic(cv::Rect(x, y, w, h));
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* src = roi.ptr<std::uint8_t>(r);
    for (int col = 0; col < w; ++col)
      for (int c = 0; c < channels; ++c)
        img.GetPlane(c)[static_cast<std::size_t>(r) * w + col] = src[col * channels + c];
  }
  return img;
}

// Peak signal-to-noise ratio of a's colour planes against b's, in dB.
inline double Psnr(const CPlanarImage& a, const CPlanarImage& b) {
  double sum = 0;
  const std::size_t n = a.GetPlaneSize() * static_cast<std::size_t>(a.GetChannels());
  for (std::size_t i = 0; i < n; ++i) {
    const double d = double(a.GetData()[i]) - double(b.GetData()[i]);
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(n);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace kp::test
