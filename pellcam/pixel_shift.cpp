// Pixel-shift stills: the SDK's scans of sub-pixel shifted frames, averaged,
// turned into the row order of the live frames, mapped and stamped.
#include <chrono>
#include <cstring>

#include "pellcam/camera.h"
#include "pellcam/internal.h"

namespace pellcam {

namespace {

// Scans are summed in 16 bits: 257 scans of 255 still fit.
constexpr int kMostShiftShots = 257;

}  // namespace

void CPellixVision::_temperature(int restore) {
  const float value = restore ? 0.0f : static_cast<float>(Ld(parameters.light_source) + 1);
  korcam_set_property(camera, KORCAM_PROP_LIGHT_SOURCE, value, kWrite);
}

int CPellixVision::_scan(int factor) {
  static constexpr int32_t kSubframes[] = {1, 2, 4, 8};
  if (factor < 1 || factor > 4) return 0;
  const KORCAM_FRAME_FORMAT f = _sensor(0);
  return korcam_shift_scan(camera, &f, work_buffer.data(), kSubframes[factor - 1]) ? 1 : 0;
}

int CPellixVision::_grab_shift(int* width, int* height, int shots, int factor, float* exposure, float* gain,
                               uint8_t* rgb24) {
  if (width) *width = 0;
  if (height) *height = 0;
  // Only pixel-shift models have work and sum buffers for pictures larger
  // than the sensor, and those hold factor 4 at most.
  if (!shift_kind || factor < 1 || factor > 4 || shots > kMostShiftShots || !rgb24 || !camera ||
      shift_sum_buffer.empty())
    return 0;
  const int w = factor * sensor_width, h = factor * sensor_height;
  const size_t samples = static_cast<size_t>(w) * h * 3;
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  int ok = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    const int wasSnapshot = snapshot_preview;
    if (wasSnapshot) PreviewInSnapshotMode(0);
    _temperature(0);
    korcam_set_property(camera, KORCAM_PROP_EXPOSURE, exposure ? *exposure : Ld(parameters.exposure), kWrite);
    korcam_set_property(camera, KORCAM_PROP_GAIN, gain ? *gain : Ld(parameters.gain), kWrite);

    uint8_t* result = work_buffer.data();
    ok = _scan(factor);
    if (ok && shots > 1) {
      uint16_t* sum = shift_sum_buffer.data();
      for (size_t i = 0; i < samples; ++i) sum[i] = result[i];
      for (int s = 1; ok && s < shots; ++s) {
        ok = _scan(factor);
        if (ok)
          for (size_t i = 0; i < samples; ++i) sum[i] = static_cast<uint16_t>(sum[i] + result[i]);
      }
      if (ok)
        for (size_t i = 0; i < samples; ++i) result[i] = static_cast<uint8_t>(sum[i] / shots);
    }
    if (ok) {
      // A scan's rows run the other way round from the colour conversions'.
      for (int k = 0; k < h; ++k)
        std::memcpy(rgb24 + static_cast<size_t>(k) * rowBytes, result + static_cast<size_t>(h - 1 - k) * rowBytes,
                    rowBytes);
      if (lut) lut->Map08(w * h, rgb24);
      if (overlay && overlay->loaded && overlay->on_capture) overlay->Apply(w, h, 0, 0, w, h, rgb24, factor + 1);
      if (width) *width = w;
      if (height) *height = h;
    }
    korcam_set_property(camera, KORCAM_PROP_EXPOSURE, Ld(parameters.exposure), kWrite);
    korcam_set_property(camera, KORCAM_PROP_GAIN, Ld(parameters.gain), kWrite);
    _temperature(1);
    if (wasSnapshot) PreviewInSnapshotMode(1);
  }
  YieldAfterUnlock();
  return ok;
}

}  // namespace pellcam
