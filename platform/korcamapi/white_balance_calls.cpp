// One-shot white balance: the colour gains are moved so that the window's mosaic means take the
// target's ratios. Built on the public calls (the gain properties) and a stream frame with the gains
// it was exposed with.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/korcamapi/api_support.h"

using namespace korcam::api;

namespace {

int32_t balance(KORCAM_HANDLE camera, float rg, float bg, int32_t left, int32_t top, int32_t width, int32_t height) {
  auto d = camera_of(camera);
  if (!d) return 0;
  float colour = 0;
  uint32_t flags = 0;
  if (!korcam_get_property(camera, KORCAM_PROP_COLOUR, &colour, &flags)) return 0;
  if (colour == 0.0f) return finish(KORCAM_ERR_NOT_SUPPORTED);
  if (!(rg > 0) || !(bg > 0) || !std::isfinite(rg) || !std::isfinite(bg)) return finish(KORCAM_ERR_INVALID_ARGUMENT);
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  if (!korcam_get_format(camera, &f, &rate)) return 0;
  const int32_t w = f.width / std::max<int>(f.subsample_x, 1), h = f.height / std::max<int>(f.subsample_y, 1);
  const int32_t bytes = f.pixel_format == KORCAM_PIXEL_GREY16 ? 2 : 1;
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * bytes);
  // The oldest queued frame can predate the caller's last gain change (a slow host delivers late):
  // the correction applies to the gains that frame was exposed with, not to the current ones.
  float exposed[4] = {1, 1, 1, 1};
  if (!finish(d->take_video(1, frame.data(), exposed))) return 0;
  if (width <= 0 || height <= 0) {
    left = top = 0;
    width = w;
    height = h;
  }
  const int32_t x0 = std::clamp(left, 0, w), y0 = std::clamp(top, 0, h);
  const int32_t x1 = std::clamp(left + width, x0, w), y1 = std::clamp(top + height, y0, h);
  const bool lowFirst = (flags & KORCAM_FLAG_LOW_BYTE_FIRST) != 0;
  // Sites by sensor parity: row even R Gr, row odd Gb B.
  double sum[4] = {0, 0, 0, 0};  // red, green1, green2, blue
  double n[4] = {0, 0, 0, 0};
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t bufferRow = h - 1 - y;  // frames come bottom row first
    const int32_t sensorRow = f.y_offset + y * std::max<int>(f.subsample_y, 1);
    for (int32_t x = x0; x < x1; ++x) {
      const int32_t sensorCol = f.x_offset + x * std::max<int>(f.subsample_x, 1);
      const size_t i = static_cast<size_t>(bufferRow) * w + x;
      const double v =
          bytes == 1 ? frame[i]
                     : (lowFirst ? frame[2 * i] | (frame[2 * i + 1] << 8) : (frame[2 * i] << 8) | frame[2 * i + 1]);
      const int site = (sensorRow & 1) ? ((sensorCol & 1) ? 3 : 2) : ((sensorCol & 1) ? 1 : 0);
      sum[site] += v;
      n[site] += 1;
    }
  }
  double mean[4];
  for (int k = 0; k < 4; ++k) mean[k] = n[k] > 0 ? sum[k] / n[k] : 0;
  const double green = (mean[1] + mean[2]) / 2;
  if (!(mean[0] > 0) || !(mean[3] > 0) || !(green > 0)) return finish(KORCAM_ERR_NO_FRAME);
  const int32_t ids[4] = {KORCAM_PROP_GAIN_RED, KORCAM_PROP_GAIN_GREEN1, KORCAM_PROP_GAIN_GREEN2,
                          KORCAM_PROP_GAIN_BLUE};
  const double factor[4] = {rg * green / mean[0], 1.0, 1.0, bg * green / mean[3]};
  for (int k = 0; k < 4; ++k) {
    if (factor[k] == 1.0) continue;
    if (!korcam_set_property(camera, ids[k], static_cast<float>(exposed[k] * factor[k]), 0)) return 0;
  }
  return 1;
}

}  // namespace

extern "C" {

int32_t korcam_white_balance_step(KORCAM_HANDLE camera, float rg, float bg, int32_t left, int32_t top, int32_t width,
                                  int32_t height) {
  return balance(camera, rg, bg, left, top, width, height);
}

int32_t korcam_white_balance(KORCAM_HANDLE camera, float rg, float bg, int32_t left, int32_t top, int32_t width,
                             int32_t height) {
  return balance(camera, rg, bg, left, top, width, height);
}

}  // extern "C"
