// Outlet mode: the multispectral wizard grabs full-sensor fast frames at
// exposures and gains of its own while the camera lock keeps live streaming
// standing still.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "pellcam/camera.h"
#include "pellcam/internal.h"

namespace pellcam {

namespace {

// Three equal samples per grey value (shifted up by `shift` bits), rows
// turned over as the grey rows are for the colour order.
template <typename T>
void SpreadGrey(const T* grey, int w, int h, int shift, uint16_t* out) {
  // Output row k takes grey row h - 1 - k, so out must not overlap grey. The size_t casts keep the
  // offsets from overflowing int on large sensors. An 8-bit 200 with shift 8 becomes 51200; 16-bit
  // samples use shift 0.
  for (int k = 0; k < h; ++k) {
    const T* src = grey + static_cast<size_t>(h - 1 - k) * w;
    uint16_t* dst = out + static_cast<size_t>(k) * w * 3;
    for (int x = 0; x < w; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = static_cast<uint16_t>(src[x] << shift);
  }
}

}  // namespace

// Two locks with different spans: camera_lock stays held until LeaveOutletMode, while outlet_lock
// covers single calls, so preview and capture can run on another thread in between. A return on
// the first line takes neither lock.
void CPellixVision::EnterOutletMode(int mode, float maxExposure, int bits) {
  if (!camera || still_buffer.empty()) return;
  // Locked here and unlocked by LeaveOutletMode on this thread.
  if (outlet_owner.load() != std::this_thread::get_id()) {
    // A second entry from the same thread skips this, so one LeaveOutletMode releases the lock
    // however often the mode was entered.
    camera_lock.lock();
    outlet_owner = std::this_thread::get_id();
  }
  std::lock_guard<std::mutex> guard(outlet_lock);
  if (snapshot_preview) korcam_fast_frames_end(camera);
  // Working copies: OutletExpo and OutletGain change these and leave `parameters` as it is.
  outlet_exposure = Ld(parameters.exposure);
  outlet_gain = Ld(parameters.gain);
  outlet_mode = mode;
  float entry = outlet_exposure;
  if (mode == 2) {
    outlet_max_exposure = maxExposure;
    // Only the value sent to the camera is capped; outlet_exposure keeps the request. With 500 ms
    // asked and a maximum of 200, the camera gets 200 and OutletPreview scales by 2.5.
    entry = std::min(entry, maxExposure);
  }
  outlet_bits = bits == 16 ? 16 : 8;
  KORCAM_SNAPSHOT s = _snapshot(&entry, &outlet_gain, 1, outlet_bits == 16);
  korcam_fast_frames_begin(camera, &s);
  outlet_frame_ok = 0;
  if (outlet_bits == 16) {
    // A trial read shows whether 16-bit frames work. When it succeeds, the frame stays in
    // still_buffer and OutletCapture can use it without a grab; after the fall-back to 8 bits the
    // flag is 0 until a later read succeeds.
    outlet_frame_ok = korcam_fast_frame_read(camera, still_buffer.data()) ? 1 : 0;
    if (!outlet_frame_ok) {
      // Cameras without 16-bit fast frames work in 8 bits.
      korcam_fast_frames_end(camera);
      outlet_bits = 8;
      s = _snapshot(&entry, &outlet_gain, 1, 0);
      korcam_fast_frames_begin(camera, &s);
    }
  }
}

void CPellixVision::LeaveOutletMode() {
  // A standard mutex may be unlocked only by the thread that locked it, so other threads turn back
  // here.
  if (outlet_owner.load() != std::this_thread::get_id()) return;
  {
    // Waits for an outlet call running on another thread.
    std::lock_guard<std::mutex> guard(outlet_lock);
    korcam_fast_frames_end(camera);
    if (snapshot_preview) {
      const KORCAM_SNAPSHOT s = _snapshot(nullptr, nullptr, 0, 0);
      korcam_fast_frames_begin(camera, &s);
    }
  }
  // Cleared before the unlock: done afterwards, it could wipe out the id of a thread that had just
  // entered.
  outlet_owner = std::thread::id();
  camera_lock.unlock();
  YieldAfterUnlock();
}

void CPellixVision::OutletExpo(float ms) {
  {
    std::lock_guard<std::mutex> guard(outlet_lock);
    outlet_exposure = ms;
    const float used = outlet_mode == 2 ? std::min(ms, outlet_max_exposure) : ms;
    korcam_set_property(camera, KORCAM_PROP_STILL_EXPOSURE, used, kWrite);
    // The wait limit moves with the exposure so that a long one does not run into it: 500 ms gives
    // 3500.
    korcam_set_timeout(camera, KORCAM_TIMEOUT_STILL, used + 3000.0f);
  }
  YieldAfterUnlock();
}

void CPellixVision::OutletGain(float gain) {
  {
    std::lock_guard<std::mutex> guard(outlet_lock);
    outlet_gain = gain;
    korcam_set_property(camera, KORCAM_PROP_STILL_GAIN, gain, kWrite);
  }
  YieldAfterUnlock();
}

int CPellixVision::OutletPreview(uint8_t* rgb24) {
  if (!rgb24 || still_buffer.empty()) return 0;
  int ok = 0;
  {
    std::lock_guard<std::mutex> guard(outlet_lock);
    const int W = sensor_width, H = sensor_height;
    const size_t n = static_cast<size_t>(W) * H;
    const bool sixteen = outlet_bits == 16;
    ok = outlet_frame_ok = korcam_fast_frame_read(camera, still_buffer.data()) ? 1 : 0;
    if (ok && outlet_mode == 2 && outlet_exposure > outlet_max_exposure) {
      // The exposure the camera could not give, simulated by scaling.
      const float scale = outlet_exposure / outlet_max_exposure;
      if (sixteen) {
        auto* samples = reinterpret_cast<uint16_t*>(still_buffer.data());
        // Samples are brought to host byte order for the multiplication and put back afterwards,
        // since the conversion below reads the same buffer. With scale 2.5, 30000 becomes 75000
        // and is held at 65535.
        const bool low = LowByteFirst(camera);
        for (size_t i = 0; i < n; ++i) {
          const float v = static_cast<float>(low ? samples[i] : Swap(samples[i])) * scale;
          const auto scaled = static_cast<uint16_t>(std::min(v, 65535.0f));
          samples[i] = low ? scaled : Swap(scaled);
        }
      } else {
        uint8_t* samples = still_buffer.data();
        for (size_t i = 0; i < n; ++i)
          samples[i] = static_cast<uint8_t>(std::min(static_cast<float>(samples[i]) * scale, 255.0f));
      }
    }
    if (ok) {
      const KORCAM_CONVERSION c = _conversion(0, 1);
      if (mono_mode) {
        ok = korcam_convert_grey8(camera, work_buffer.data(), still_buffer.data(), W, H, sixteen, &c) ? 1 : 0;
        if (ok) {
          // Grey keeps the raw rows; turned over, they follow the colour
          // conversion, which the flip setting turns.
          for (int k = 0; k < H; ++k) {
            const uint8_t* grey = work_buffer.data() + static_cast<size_t>(H - 1 - k) * W;
            uint8_t* out = rgb24 + static_cast<size_t>(k) * W * 3;
            for (int x = 0; x < W; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey[x];
          }
        }
      } else {
        ok = korcam_convert_rgb24(camera, rgb24, still_buffer.data(), W, H, sixteen, &c) ? 1 : 0;
      }
    }
  }
  YieldAfterUnlock();
  return ok;
}

// Modes 1 and 2 set exposure and gain for a single grab and then return to the outlet values,
// whether or not the read worked; noGrab has no effect there. Other modes ignore exposure and
// gain.
int CPellixVision::OutletCapture(uint8_t* rgb48, float exposure, float gain, int noGrab) {
  if (!rgb48 || still_buffer.empty()) return 0;
  int ok = 0;
  {
    std::lock_guard<std::mutex> guard(outlet_lock);
    const int W = sensor_width, H = sensor_height;
    const size_t n = static_cast<size_t>(W) * H;
    auto stillExposure = [this](float ms) {
      korcam_set_property(camera, KORCAM_PROP_STILL_EXPOSURE, ms, kWrite);
      korcam_set_timeout(camera, KORCAM_TIMEOUT_STILL, ms + 3000.0f);
    };
    auto read = [this] { return outlet_frame_ok = korcam_fast_frame_read(camera, still_buffer.data()) ? 1 : 0; };
    if (outlet_mode == 1) {
      // Gain is traded for time: 20 ms at gain 4 becomes 80 ms at gain 1.
      stillExposure(exposure * gain);
      korcam_set_property(camera, KORCAM_PROP_STILL_GAIN, 1.0f, kWrite);
      ok = read();
      korcam_set_property(camera, KORCAM_PROP_STILL_GAIN, outlet_gain, kWrite);
      stillExposure(outlet_exposure);
    } else if (outlet_mode == 2) {
      stillExposure(exposure);
      korcam_set_property(camera, KORCAM_PROP_STILL_GAIN, gain, kWrite);
      ok = read();
      korcam_set_property(camera, KORCAM_PROP_STILL_GAIN, outlet_gain, kWrite);
      // The same cap as in OutletExpo, so the scaling in the next preview still fits the exposure
      // in use.
      stillExposure(std::min(outlet_exposure, outlet_max_exposure));
    } else {
      // Without a grab the last preview frame is used, when there was one.
      ok = noGrab ? outlet_frame_ok : read();
    }
    if (ok) {
      const KORCAM_CONVERSION c = _conversion(1, 1);
      auto* out = reinterpret_cast<uint16_t*>(rgb48);
      const uint8_t* raw = still_buffer.data();
      if (outlet_bits == 16) {
        if (mono_mode) {
          auto* grey = reinterpret_cast<uint16_t*>(work_buffer.data());
          ok = korcam_convert_grey16(camera, grey, raw, W, H, 1, &c) ? 1 : 0;
          if (ok) SpreadGrey(grey, W, H, 0, out);
        } else {
          ok = korcam_convert_rgb48(camera, out, raw, W, H, 1, &c) ? 1 : 0;
        }
      } else {
        // 8-bit samples fill the high bytes.
        uint8_t* work = work_buffer.data();
        if (mono_mode) {
          ok = korcam_convert_grey8(camera, work, raw, W, H, 0, &c) ? 1 : 0;
          if (ok) SpreadGrey(work, W, H, 8, out);
        } else {
          // The 24-bit result goes through work_buffer because out needs two bytes per sample; 255
          // ends as 65280, with a low byte of 0.
          ok = korcam_convert_rgb24(camera, work, raw, W, H, 0, &c) ? 1 : 0;
          if (ok)
            for (size_t i = 0; i < n * 3; ++i) out[i] = static_cast<uint16_t>(work[i] << 8);
        }
      }
    }
  }
  YieldAfterUnlock();
  return ok;
}

}  // namespace pellcam
