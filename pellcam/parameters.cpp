// Camera parameters: the Update_ setters, frame rates, stream restarts and
// the region of interest.
#include <algorithm>
#include <chrono>
#include <functional>

#include "pellcam/camera.h"
#include "pellcam/internal.h"

namespace pellcam {

namespace {

constexpr int32_t kMostRates = 256;

}  // namespace

#define PROP(id, value) korcam_set_property(camera, (id), (value), kWrite)

// ---- simple setters ----

void CPellixVision::Update_Gain() {
  PROP(snapshot_preview ? KORCAM_PROP_STILL_GAIN : KORCAM_PROP_GAIN, Ld(parameters.gain));
}

void CPellixVision::Update_AnalogColorGains() {
  const bool still = snapshot_preview != 0;
  PROP(still ? KORCAM_PROP_STILL_RED : KORCAM_PROP_GAIN_RED, Ld(parameters.gain_red));
  if (!single_green) {
    PROP(still ? KORCAM_PROP_STILL_GREEN1 : KORCAM_PROP_GAIN_GREEN1, Ld(parameters.gain_green1));
    PROP(still ? KORCAM_PROP_STILL_GREEN2 : KORCAM_PROP_GAIN_GREEN2, Ld(parameters.gain_green2));
  }
  PROP(still ? KORCAM_PROP_STILL_BLUE : KORCAM_PROP_GAIN_BLUE, Ld(parameters.gain_blue));
}

void CPellixVision::Update_DigitalColorGains() {
  // Nothing is sent in snapshot preview; Update_ExposureTime calls this again when it switches
  // mode, so values changed meanwhile reach the camera on the way back.
  if (snapshot_preview) return;
  PROP(KORCAM_PROP_DIGITAL_RED, Ld(parameters.digital_red));
  if (!single_green) PROP(KORCAM_PROP_DIGITAL_GREEN, Ld(parameters.digital_green));
  PROP(KORCAM_PROP_DIGITAL_BLUE, Ld(parameters.digital_blue));
}

void CPellixVision::Update_Gamma() { PROP(KORCAM_PROP_GAMMA, Ld(parameters.gamma)); }
void CPellixVision::Update_Contrast() { PROP(KORCAM_PROP_CONTRAST, Ld(parameters.contrast)); }
void CPellixVision::Update_Brightness() { PROP(KORCAM_PROP_BRIGHTNESS, Ld(parameters.brightness)); }
void CPellixVision::Update_Saturation() { PROP(KORCAM_PROP_SATURATION, Ld(parameters.saturation)); }
void CPellixVision::Update_Hue() { PROP(KORCAM_PROP_HUE, Ld(parameters.hue)); }

void CPellixVision::Update_Flip() {
  {
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    // 2 none, 3 mirrored, 0 flipped, 1 both.
    const int code = Ld(parameters.flip_h) - 2 * Ld(parameters.flip_v) + 2;
    PROP(KORCAM_PROP_FLIP, static_cast<float>(code));
  }
  YieldAfterUnlock();
}

void CPellixVision::Update_Cooling() {
  if (!cooling_capable) return;
  // Both properties get the value 0 either way; the flag word alone tells on from off.
  const uint32_t flags = Ld(parameters.cooling) ? kWrite : 0u;
  korcam_set_property(camera, KORCAM_PROP_TEMPERATURE, 0.0f, flags);
  korcam_set_property(camera, KORCAM_PROP_COOLING, 0.0f, flags);
}

void CPellixVision::SynchronizeCameraToParameters() {
  // Exposure comes first because it can switch the preview mode, and snapshot_preview decides
  // which properties the gains below are written to.
  Update_ExposureTime();
  Update_Gain();
  Update_Gamma();
  Update_Contrast();
  Update_Brightness();
  Update_AnalogColorGains();
  Update_DigitalColorGains();
  Update_Saturation();
  Update_Hue();
  Update_Flip();
  Update_Cooling();
}

// ---- frame rates ----

void CPellixVision::EnumFrameRateTime() {
  rates.clear();
  // The first call only asks for the count; the second fills the list and may return a different
  // number, so the list is cut to what arrived. A count of zero or less leaves it empty.
  const int32_t n = std::min(korcam_frame_rates(camera, 0, nullptr), kMostRates);
  if (n > 0) {
    rates.resize(static_cast<size_t>(n));
    const int32_t got = korcam_frame_rates(camera, n, rates.data());
    rates.resize(static_cast<size_t>(std::clamp(got, 0, n)));
    // Fastest rate first makes the frame periods rise with the index, which FirstLongerPeriod
    // relies on.
    std::sort(rates.begin(), rates.end(), std::greater<float>());
  }
  rate_count = static_cast<int>(rates.size());
  rate_index = 0;
}

namespace {

// Position of the first rate whose frame period exceeds the exposure, or the
// number of rates when none does.
int FirstLongerPeriod(const std::vector<float>& rates, float exposure) {
  // For rates 30, 15 and 7.5 the periods are about 33, 67 and 133 ms: an exposure of 10 ms gives
  // 0, 50 ms gives 1 and 200 ms gives 3.
  int i = 0;
  while (i < static_cast<int>(rates.size()) && !(1000.0f / rates[i] > exposure)) ++i;
  return i;
}

}  // namespace

void CPellixVision::SpeedStart() {
  const float e = Ld(parameters.exposure);
  PROP(KORCAM_PROP_EXPOSURE, e);
  const int i = FirstLongerPeriod(rates, e);
  // The position is stored, but the rate one place earlier is set, or the first rate when there is
  // none: with rates 30, 15 and 7.5, 50 ms stores 1 and sets 30. Without a rate list only the
  // exposure is written.
  rate_index = i;
  if (rates.empty()) return;
  const KORCAM_FRAME_FORMAT f = _format();
  korcam_set_format(camera, &f, rates[static_cast<size_t>(std::max(i - 1, 0))]);
}

// True while the exposure stays between the same two frame periods, so the stream need not
// restart. With rates 30, 15 and 7.5, going from 50 to 60 ms keeps position 1, while 70 ms moves
// to 2.
int CPellixVision::SpeedRight() { return FirstLongerPeriod(rates, Ld(parameters.exposure)) == rate_index; }

// ---- exposure ----

void CPellixVision::Update_ExposureTime() {
  // Held throughout: the caller's thread and auto exposure both come here.
  {
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    const float e = Ld(parameters.exposure);
    const float p = last_exposure;
    const float limit = max_exposure.load();
    bool modeChanged = false;
    // Only a crossing of the limit switches mode, and the limit itself counts as live preview.
    // With a limit of 1000, 800 to 1500 enters snapshot preview and 1500 to 1000 leaves it.
    if (p <= limit && limit < e) {
      PreviewInSnapshotMode(1);
      modeChanged = true;
    } else if (p > limit && limit >= e) {
      PreviewInSnapshotMode(0);
      modeChanged = true;
    }
    auto restart = [&](auto&& change) {
      korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
      change();
      korcam_stream_control(camera, KORCAM_STREAM_START, nullptr);
    };
    if (snapshot_preview) {
      PROP(KORCAM_PROP_STILL_EXPOSURE, e);
    } else if (tap_switch && multi_tap) {
      const float multi = quad_tap ? 4.0f : 1.0f;
      // Below tap_threshold the tap mode is multi, at or above it 0. After a change the rate list
      // is read anew before SpeedStart picks from it.
      if (p >= tap_threshold && tap_threshold > e) {
        restart([&] {
          PROP(KORCAM_PROP_TAP_MODE, multi);
          EnumFrameRateTime();
          SpeedStart();
        });
      } else if (p < tap_threshold && tap_threshold <= e) {
        restart([&] {
          PROP(KORCAM_PROP_TAP_MODE, 0.0f);
          EnumFrameRateTime();
          SpeedStart();
        });
      } else if (SpeedRight()) {
        PROP(KORCAM_PROP_EXPOSURE, e);
      } else {
        restart([&] { SpeedStart(); });
      }
    } else if (rate_switch) {
      if ((p < switch_exposure && switch_exposure <= e) || (p >= switch_exposure && switch_exposure > e)) {
        const float rate = e >= switch_exposure ? slow_rate : fast_rate;
        restart([&] {
          const KORCAM_FRAME_FORMAT f = _format();
          korcam_set_format(camera, &f, rate);
          PROP(KORCAM_PROP_EXPOSURE, e);
        });
      } else {
        PROP(KORCAM_PROP_EXPOSURE, e);
      }
    } else if (SpeedRight()) {
      PROP(KORCAM_PROP_EXPOSURE, e);
    } else {
      restart([&] { SpeedStart(); });
    }
    // The gains live in other properties in the other preview mode.
    if (modeChanged) {
      Update_Gain();
      Update_AnalogColorGains();
      Update_DigitalColorGains();
    }
    // Stored last, since the next call judges its crossings against it.
    last_exposure = e;
  }
  YieldAfterUnlock();
}

// ---- taps and fast readout ----

void CPellixVision::EnableMultiTap(int on) {
  // Comparing truth values means a repeated request, such as 1 and then 5, does not stop the
  // stream.
  if (!tap_switch || (multi_tap != 0) == (on != 0)) return;
  multi_tap = on ? 1 : 0;
  {
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
    PROP(KORCAM_PROP_TAP_MODE, on ? (quad_tap ? 4.0f : 1.0f) : 0.0f);
    EnumFrameRateTime();
    SpeedStart();
    korcam_stream_control(camera, KORCAM_STREAM_START, nullptr);
  }
  YieldAfterUnlock();
}

void CPellixVision::SetVeryFast(int on) {
  if (rate_switch == 3) {
    {
      std::lock_guard<std::recursive_mutex> guard(camera_lock);
      korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
      fast_rate = on ? 15.0f : 10.0f;
      const KORCAM_FRAME_FORMAT f = _format();
      korcam_set_format(camera, &f, fast_rate);
      PROP(KORCAM_PROP_EXPOSURE, Ld(parameters.exposure));
      korcam_stream_control(camera, KORCAM_STREAM_START, nullptr);
    }
    YieldAfterUnlock();
  }
  EnableMultiTap(on);
}

int CPellixVision::GetVeryFast() { return very_fast_capable || rate_switch == 3; }

// ---- region of interest ----

void CPellixVision::window_to_region() {
  if (quad_tap) {
    // In quad tap the region is centred and the requested origin is ignored: a width of 1024 on a
    // sensor of 2048 starts at 512. region_to_margin records the difference.
    frame_width = request_width;
    frame_height = request_height;
    frame_x = (sensor_width - request_width) / 2;
    frame_y = (sensor_height - request_height) / 2;
    return;
  }
  // One axis: origin and size on the sensor, aligned to 32 pixels.
  auto fit = [](int request, int size, int flip, int sensor, int& origin, int& extent) {
    // The start is rounded down and the length up, so the request stays covered: 100 with size 200
    // becomes origin 96 and extent 224. With flip 1 the origin is counted from the far edge.
    int x = flip == 1 ? sensor - request - size : request;
    int right = x + size;
    x -= x % 32;
    if ((right - x) % 32 != 0) {
      right = x + ((right - x) / 32 + 1) * 32;
      if (right > sensor) {
        // Past the edge, the far side is pinned and the origin moves back, giving up its own
        // alignment to keep the extent a multiple of 32 where there is room. Sensor 1000, origin
        // 900 and size 100 give 872 and 128.
        right = sensor;
        x = std::max(0, x + (sensor - x) % 32 - 32);
      }
    }
    origin = x;
    extent = right - x;
  };
  fit(request_left, request_width, Ld(parameters.flip_h), sensor_width, frame_x, frame_width);
  fit(request_top, request_height, Ld(parameters.flip_v), sensor_height, frame_y, frame_height);
}

void CPellixVision::camera_to_region() {
  KORCAM_FRAME_FORMAT f{};
  float rate = 0.0f;
  // When the read fails, the region computed by window_to_region stands.
  if (!korcam_get_format(camera, &f, &rate)) return;
  frame_x = f.x_offset;
  frame_y = f.y_offset;
  frame_width = f.width;
  frame_height = f.height;
}

void CPellixVision::region_to_margin() {
  if (quad_tap) {
    margin_x = request_left - frame_x;
    margin_y = request_top - frame_y;
    return;
  }
  // The region is turned back into the coordinates of the request before the two are compared.
  // Mirrored on a sensor of 1600, request 100 with size 200 gives frame_x 1280 and width 224, so
  // left is 96 and the margin 4.
  const int left = Ld(parameters.flip_h) == 1 ? sensor_width - frame_x - frame_width : frame_x;
  const int top = Ld(parameters.flip_v) == 1 ? sensor_height - frame_y - frame_height : frame_y;
  margin_x = request_left - left;
  margin_y = request_top - top;
}

void CPellixVision::_restart_stream() {
  const bool taps = tap_switch && multi_tap;
  const float multi = quad_tap ? 4.0f : 1.0f;
  const float e = Ld(parameters.exposure);
  korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
  window_to_region();
  if (taps) PROP(KORCAM_PROP_TAP_MODE, multi);
  // This exposure and the rate of 1000 below are temporary: the real exposure is written in
  // whichever branch follows, and the rate list, where one is used, is read after the format has
  // been set.
  PROP(KORCAM_PROP_EXPOSURE, 1.0f);
  KORCAM_FRAME_FORMAT f = _format();
  korcam_set_format(camera, &f, 1000.0f);
  if (taps) {
    PROP(KORCAM_PROP_TAP_MODE, e < tap_threshold ? multi : 0.0f);
    EnumFrameRateTime();
    SpeedStart();
  } else if (rate_switch) {
    korcam_set_format(camera, &f, e >= switch_exposure ? slow_rate : fast_rate);
    PROP(KORCAM_PROP_EXPOSURE, e);
  } else {
    EnumFrameRateTime();
    SpeedStart();
  }
  last_exposure = e;
  korcam_stream_control(camera, KORCAM_STREAM_START, nullptr);
  korcam_take_video(camera, 2, nullptr);
  // The margins come last because they need the region the camera reports, not the one asked for.
  camera_to_region();
  region_to_margin();
}

#undef PROP

}  // namespace pellcam
