// One-shot white balance: the analog colour gains from one live frame, then
// the digital gains from a frame taken with them.
#include <algorithm>
#include <chrono>

#include "pellcam/camera.h"
#include "pellcam/internal.h"

namespace pellcam {

namespace {

constexpr int kSpotHalf = 6;  // the spot is 12 x 12 pixels around the point
// Compared with a channel's sum over the area, not its average: over a full 144-pixel spot it
// means a mean level of about 0.42.
constexpr double kSmallestSum = 60.0;

float Bound(float v, float low, float high) { return std::min(std::max(v, low), high); }

}  // namespace

// Sums the bytes of work_buffer over the spot or, with a null point, over the whole decimated
// frame. Each gain lifts its channel to the brightest one: sums of 9600 red, 14400 green and 7200
// blue give 1.5, 1.0 and 2.0.
void CPellixVision::_color_gains(const CPoint* point, float* red, float* green, float* blue) {
  const int w = frame_width / decimation, h = frame_height / decimation;
  int x0 = 0, y0 = 0, x1 = w, y1 = h;
  if (point) {
    x0 = std::max(point->x - kSpotHalf, 0);
    y0 = std::max(point->y - kSpotHalf, 0);
    x1 = std::min(point->x + kSpotHalf, w);
    y1 = std::min(point->y + kSpotHalf, h);
  }
  double sum[3] = {0.0, 0.0, 0.0};  // blue, green, red
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = work_buffer.data() + (static_cast<size_t>(y) * w + x0) * 3;
    for (int x = x0; x < x1; ++x, p += 3) {
      sum[0] += p[0];
      sum[1] += p[1];
      sum[2] += p[2];
    }
  }
  *red = *green = *blue = 1.0f;
  // A point outside the frame leaves an empty area, and a nearly black channel would give a huge
  // or infinite ratio; both keep the neutral 1.0.
  if (x1 <= x0 || y1 <= y0 || std::min({sum[0], sum[1], sum[2]}) < kSmallestSum) return;
  const double most = std::max({sum[0], sum[1], sum[2]});
  *red = static_cast<float>(most / sum[2]);
  *green = static_cast<float>(most / sum[1]);
  *blue = static_cast<float>(most / sum[0]);
}

void CPellixVision::WhiteBalance(CPoint* point) {
  {
    // Held through both passes, since the second measurement builds on the gains set by the first.
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    const int w = frame_width / decimation, h = frame_height / decimation;
    // The ratios come only from a frame that arrived; otherwise nothing more changes.
    auto grabAndConvert = [&](int frames) {
      for (int i = 0; i < frames; ++i)
        if (!_grab(still_buffer.data())) return false;
      const KORCAM_CONVERSION c = _conversion(0, 0);
      return korcam_convert_rgb24(camera, work_buffer.data(), still_buffer.data(), w, h, 0, &c) != 0;
    };
    CImagingParameters& p = parameters;
    const bool twoGreens = !single_green;
    float rr = 1.0f, rg = 1.0f, rb = 1.0f;
    if (grabAndConvert(1)) {
      _color_gains(point, &rr, &rg, &rb);
      float R, G = 1.0f, B;
      if (twoGreens) {
        R = rr * p.digital_red * p.gain_red;
        B = rb * p.digital_blue * p.gain_blue;
        G = rg * p.digital_green * p.gain_green1;
        // Scaling by the smallest keeps the ratios and puts the lowest gain at 1: 0.8, 1.0 and 1.6
        // become 1.0, 1.25 and 2.0.
        const float m = std::min({R, G, B});
        R /= m;
        G /= m;
        B /= m;
      } else {
        // The green gains stay as they are here, so red and blue are taken relative to green.
        R = rr / rg * p.digital_red * p.gain_red;
        B = rb / rg * p.digital_blue * p.gain_blue;
      }
      R = Bound(R, minimum.gain_red, maximum.gain_red);
      B = Bound(B, minimum.gain_blue, maximum.gain_blue);
      // One value serves both greens, so it is held to the limits of both.
      G = Bound(Bound(G, minimum.gain_green1, maximum.gain_green1), minimum.gain_green2, maximum.gain_green2);
      // The digital gains are already multiplied into R, G and B; left in place they would count
      // twice.
      p.digital_red = p.digital_blue = 1.0f;
      if (twoGreens) p.digital_green = 1.0f;
      Update_DigitalColorGains();
      p.gain_red = R;
      p.gain_blue = B;
      if (twoGreens) p.gain_green1 = p.gain_green2 = G;
      Update_AnalogColorGains();

      // The stream may still hold frames taken before the new gains.
      if (grabAndConvert(3)) {
        _color_gains(point, &rr, &rg, &rb);
        R = rr * p.digital_red;
        B = rb * p.digital_blue;
        if (twoGreens) {
          G = rg * p.digital_green;
          const float m = std::min({R, G, B});
          R /= m;
          G /= m;
          B /= m;
        }
        p.digital_red = Bound(R, minimum.digital_red, maximum.digital_red);
        p.digital_blue = Bound(B, minimum.digital_blue, maximum.digital_blue);
        if (twoGreens) p.digital_green = Bound(G, minimum.digital_green, maximum.digital_green);
        Update_DigitalColorGains();
      }
    }
  }
  YieldAfterUnlock();
}

}  // namespace pellcam
