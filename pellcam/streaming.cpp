// The grab and convert threads, display frames and auto exposure.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "pellcam/camera.h"
#include "pellcam/internal.h"

namespace pellcam {

namespace {

// Counterpart of the relaxed Ld() reads: each parameter is stored whole, but no order between
// different parameters is promised.
template <typename T>
void St(T& v, T value) {
  std::atomic_ref<T>(v).store(value, std::memory_order_relaxed);
}

// The process's recorder. `recorder_call` is held while a HandOver runs, so
// removing the recorder waits for it; `recorder` is read without it.
std::atomic<CFrameRecorder*> recorder{nullptr};
// Not recursive, so a HandOver must not call SetFrameRecorder() itself.
std::mutex recorder_call;

}  // namespace

// ---- semaphore ----

CFrameSemaphore::CFrameSemaphore(int initial, int maximum) : count_(initial), maximum_(maximum) {}

// At the maximum the call has no effect, so the count never exceeds it. The notification comes
// after the unlock so that the woken thread does not run straight into a held mutex.
void CFrameSemaphore::Release() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (count_ >= maximum_) return;
    ++count_;
  }
  available_.notify_one();
}

void CFrameSemaphore::Acquire() {
  std::unique_lock<std::mutex> guard(mutex_);
  // The predicate is checked under the mutex, so a Release before the wait is not lost and a
  // spurious wake-up goes back to sleep.
  available_.wait(guard, [this] { return count_ > 0; });
  --count_;
}

bool CFrameSemaphore::TryAcquire() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (count_ == 0) return false;
  --count_;
  return true;
}

int CFrameSemaphore::Count() {
  std::lock_guard<std::mutex> guard(mutex_);
  return count_;
}

// ---- recorder hand-over ----

CFrameRecorder::~CFrameRecorder() = default;

// Null removes the recorder. Once this returns, no HandOver of the previous recorder is still
// running, so its owner may then destroy it.
void SetFrameRecorder(CFrameRecorder* r) {
  std::lock_guard<std::mutex> guard(recorder_call);
  recorder.store(r);
}

CFrameRecorder* GetFrameRecorder() { return recorder.load(); }

namespace {

void HandToRecorder(const uint8_t* frame, int width, int height) {
  // Without a recorder the convert thread skips the mutex. The pointer is read again under it
  // because the recorder may be removed in between.
  if (!recorder.load()) return;
  {
    std::lock_guard<std::mutex> guard(recorder_call);
    if (CFrameRecorder* r = recorder.load()) r->HandOver(frame, width, height);
  }
  YieldAfterUnlock();
}

// The three 8-bit tables of the live look-up table, copied under its lock.
struct ChannelTables {
  // LoadTable() uses aligned 64-byte loads, which fault on tables without this alignment.
  alignas(64) uint8_t blue[256];
  alignas(64) uint8_t green[256];
  alignas(64) uint8_t red[256];
};

// dst := src mapped through the tables, pixels of blue, green, red.
void MapCopyPlain(const uint8_t* src, uint8_t* dst, size_t bytes, const ChannelTables& t) {
  // Works in whole pixels; one or two trailing bytes are left unwritten.
  for (size_t i = 0; i + 3 <= bytes; i += 3) {
    dst[i] = t.blue[src[i]];
    dst[i + 1] = t.green[src[i + 1]];
    dst[i + 2] = t.red[src[i + 2]];
  }
}

// The same, 64 bytes at a time: each table is four 64-byte quarters looked up
// with two-table byte permutes; the channel of a byte follows its offset mod 3.
#define KP_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

struct VbmiTable {
  __m512i q[4];
};

KP_VBMI inline VbmiTable LoadTable(const uint8_t* tab) {
  VbmiTable tb;
  for (int k = 0; k < 4; ++k) tb.q[k] = _mm512_load_si512(tab + 64 * k);
  return tb;
}

// The permutes use the low 7 bits of each byte as index, and the mask carries bit 7 to choose the
// half. Byte 200 is 128 + 72, so its result comes from q[3], entry 8.
KP_VBMI inline __m512i Look(const VbmiTable& tb, __m512i x, __mmask64 high) {
  const __m512i lo = _mm512_permutex2var_epi8(tb.q[0], x, tb.q[1]);
  const __m512i hi = _mm512_permutex2var_epi8(tb.q[2], x, tb.q[3]);
  return _mm512_mask_blend_epi8(high, lo, hi);
}

// One block of n <= 64 bytes; full blocks go without masks, which are slow.
template <typename Map>
KP_VBMI inline void Block(const uint8_t* src, uint8_t* dst, size_t n, Map map) {
  // A shift by 64 in the mask below would be undefined, so full blocks must come this way. In the
  // tail the masks keep loads and stores inside the buffers.
  if (n == 64) {
    _mm512_storeu_si512(dst, map(_mm512_loadu_si512(src)));
  } else {
    const __mmask64 m = (__mmask64{1} << n) - 1;
    _mm512_mask_storeu_epi8(dst, m, map(_mm512_maskz_loadu_epi8(m, src)));
  }
}

KP_VBMI void MapCopyVbmi(const uint8_t* src, uint8_t* dst, size_t bytes, const ChannelTables& t) {
  if (std::memcmp(t.blue, t.green, 256) == 0 && std::memcmp(t.blue, t.red, 256) == 0) {
    // Linked channels (the usual case): one table for every byte.
    const VbmiTable one = LoadTable(t.blue);
    auto map = [&](__m512i x) KP_VBMI { return Look(one, x, _mm512_movepi8_mask(x)); };
    for (size_t i = 0; i < bytes; i += 64) Block(src + i, dst + i, std::min<size_t>(64, bytes - i), map);
    return;
  }
  // All three tables are applied to each block and the channel masks then pick the right result
  // for each byte.
  const VbmiTable blue = LoadTable(t.blue), green = LoadTable(t.green), red = LoadTable(t.red);
  // Byte k of a block whose first byte has channel p has channel (p + k) mod 3.
  __mmask64 isBlue[3] = {}, isGreen[3] = {};
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 64; ++k) {
      if ((p + k) % 3 == 0) isBlue[p] |= __mmask64{1} << k;
      if ((p + k) % 3 == 1) isGreen[p] |= __mmask64{1} << k;
    }
  // Read by the lambda through its reference, so it must advance after the block is done. Byte 64
  // is green, as 64 mod 3 is 1, so the second block uses phase 1.
  int phase = 0;
  for (size_t i = 0; i < bytes; i += 64) {
    auto map = [&](__m512i x) KP_VBMI {
      const __mmask64 high = _mm512_movepi8_mask(x);
      const __m512i v = _mm512_mask_blend_epi8(isGreen[phase], Look(red, x, high), Look(green, x, high));
      return _mm512_mask_blend_epi8(isBlue[phase], v, Look(blue, x, high));
    };
    Block(src + i, dst + i, std::min<size_t>(64, bytes - i), map);
    phase = phase == 2 ? 0 : phase + 1;  // 64 = 1 mod 3
  }
}

#undef KP_VBMI

using MapCopyFn = void (*)(const uint8_t*, uint8_t*, size_t, const ChannelTables&);

MapCopyFn PickMapCopy() {
  // The processor is asked at run time, so one build runs with or without these instructions.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) return MapCopyVbmi;
  return MapCopyPlain;
}

}  // namespace

// ---- record builders ----

KORCAM_CONVERSION CPellixVision::_conversion(int highQuality, int useLightSource) {
  // Light sources 0 to 5 select corrections 1 to 6; any other value turns the correction off.
  KORCAM_CONVERSION c{};
  c.demosaic = highQuality ? KORCAM_DEMOSAIC_HIGH_QUALITY : KORCAM_DEMOSAIC_FAST;
  const int light = Ld(parameters.light_source);
  c.colour_correction = (useLightSource && light >= 0 && light <= 5) ? light + 1 : KORCAM_CORRECTION_NONE;
  return c;
}

KORCAM_FRAME_FORMAT CPellixVision::_sensor(int sixteenBit) {
  KORCAM_FRAME_FORMAT f{};
  f.x_offset = 0;
  f.y_offset = 0;
  f.width = sensor_width;
  f.height = sensor_height;
  f.pixel_format = sixteenBit ? KORCAM_PIXEL_GREY16 : KORCAM_PIXEL_GREY8;
  f.subsample_x = 1;
  f.subsample_y = 1;
  return f;
}

KORCAM_FRAME_FORMAT CPellixVision::_format() {
  KORCAM_FRAME_FORMAT f{};
  f.x_offset = frame_x;
  f.y_offset = frame_y;
  f.width = frame_width;
  f.height = frame_height;
  f.pixel_format = KORCAM_PIXEL_GREY8;
  f.subsample_x = f.subsample_y = static_cast<uint16_t>(decimation);
  // Decimation by 2 bins; other factors sub-sample.
  f.flags_x = f.flags_y = decimation == 2 ? KORCAM_FORMAT_BINNING : 0;
  return f;
}

// Null exposure or gain means the current parameter. The record is a copy: parameters changed
// later reach the camera only when a new one is passed.
KORCAM_SNAPSHOT CPellixVision::_snapshot(const float* exposure, const float* gain, int fullSensor, int sixteenBit) {
  KORCAM_SNAPSHOT s{};
  s.exposure_ms = exposure ? *exposure : Ld(parameters.exposure);
  s.gain = gain ? *gain : Ld(parameters.gain);
  s.gain_red = Ld(parameters.gain_red);
  s.gain_blue = Ld(parameters.gain_blue);
  s.gain_green1 = single_green ? 1.0f : Ld(parameters.gain_green1);
  s.gain_green2 = single_green ? 1.0f : Ld(parameters.gain_green2);
  // The wait grows with the exposure, so a long exposure does not run into the timeout.
  s.timeout_ms = s.exposure_ms + 3000.0f;
  s.format = fullSensor ? _sensor(sixteenBit) : _format();
  s.flags = snapshot_flag ? 1 : 0;
  return s;
}

// ---- grabbing ----

int CPellixVision::_grab(uint8_t* destination, FrameGeometry* geometry) {
  int ok;
  {
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    ok = snapshot_preview ? korcam_fast_frame_read(camera, destination) : korcam_take_video(camera, 1, destination);
    // Taken under the same lock as the frame, so a region change on another thread cannot fall
    // between the picture and its description.
    if (geometry) {
      *geometry = {
          frame_width / decimation, frame_height / decimation, frame_x, frame_y, frame_width, frame_height, decimation};
    }
  }
  YieldAfterUnlock();
  return ok;
}

void CPellixVision::PreviewInSnapshotMode(int on) {
  {
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    // A running mode is ended first, so calling this with 1 while it is on restarts it with the
    // present parameters.
    if (snapshot_preview) korcam_fast_frames_end(camera);
    snapshot_preview = on ? 1 : 0;
    if (on) {
      const KORCAM_SNAPSHOT s = _snapshot(nullptr, nullptr, 0, 0);
      korcam_fast_frames_begin(camera, &s);
    }
  }
  YieldAfterUnlock();
}

// The grab thread. Three threads pass slots of a ring of three: this one fills raw frames,
// ImageLoop() converts them and Preview() shows them, in the same order, with the semaphores
// counting finished slots.
void CPellixVision::BayerLoop() {
  while (running) {
    if (!_grab(raw_ring.data() + static_cast<size_t>(grab_slot) * pixels, &slot_geometry[grab_slot])) {
      running = 0;
      // The camera will not be read again: stop its stream.
      {
        std::lock_guard<std::recursive_mutex> guard(camera_lock);
        if (snapshot_preview) korcam_fast_frames_end(camera);
        korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
      }
      YieldAfterUnlock();
      break;
    }
    // The slot the display reads next is never grabbed into: when the ring
    // is full the frame is dropped and the slot reused.
    const int next = (grab_slot + 1) % 3;
    // Example: with display_slot at 0, slots 0 and 1 are handed on, but after filling slot 2 the
    // next would be 0, so slot 2 is filled again until the display moves. The acquire pairs with
    // the release stores in Preview(), so its reads of a slot end before the slot is reused.
    if (next != display_slot.load(std::memory_order_acquire)) {
      grab_slot = next;
      raw_ready.Release();
    }
  }
  raw_ready.Release();  // wakes a waiting convert thread
}

// The convert thread. It uses the geometry stored with the slot, since the camera's region may
// have changed after the frame was grabbed.
void CPellixVision::ImageLoop() {
  int counter = 0;
  while (running) {
    raw_ready.Acquire();
    if (!running) break;
    const int w = slot_geometry[convert_slot].width, h = slot_geometry[convert_slot].height;
    const uint8_t* raw = raw_ring.data() + static_cast<size_t>(convert_slot) * pixels;
    uint8_t* rgb = rgb_ring.data() + static_cast<size_t>(convert_slot) * rgb_slot_bytes;
    // Exposure is measured on the raw frame, once every ae_period frames, so that neither the
    // colour conversion nor the look-up table influences it.
    if (++counter >= ae_period) {
      counter = 0;
      _auto_exposure(raw, w, h);
    }
    const KORCAM_CONVERSION c = _conversion(0, 1);
    korcam_convert_rgb24(camera, rgb, raw, w, h, 0, &c);
    // The recorder gets the frame without table or overlay. It must finish before rgb_ready is
    // released, since Preview() may then convert the slot again in place.
    HandToRecorder(rgb, w, h);
    convert_slot = (convert_slot + 1) % 3;
    rgb_ready.Release();
  }
  rgb_ready.Release();  // wakes a waiting Preview
}

// ---- display frames ----

int CPellixVision::Preview(int withHistogram, int skip, int reconvert) {
  // Shows the newest converted frame. It waits if none is ready, and returns 0 without waiting if
  // grabbing has stopped.
  if (!running) return 0;
  int n = 1;
  if (rgb_ready.TryAcquire()) {
    while (rgb_ready.TryAcquire()) ++n;
  } else {
    rgb_ready.Acquire();
  }
  // Each acquired count is one converted slot, so n - 1 older frames are skipped: display_slot 1
  // with n = 2 shows slot 2. Storing it lets the grab thread reuse the skipped slots while this
  // one stays protected.
  const int slot = (display_slot.load(std::memory_order_relaxed) + n - 1) % 3;
  display_slot.store(slot, std::memory_order_release);

  const FrameGeometry frame = slot_geometry[slot];
  const int w = frame.width, h = frame.height;
  uint8_t* rgb = rgb_ring.data() + static_cast<size_t>(slot) * rgb_slot_bytes;
  // The convert thread uses the fast demosaic; this repeats the conversion in high quality from
  // the raw frame, which the ring still holds.
  if (reconvert) {
    const KORCAM_CONVERSION c = _conversion(1, 1);
    korcam_convert_rgb24(camera, rgb, raw_ring.data() + static_cast<size_t>(slot) * pixels, w, h, 0, &c);
  }
  // With skip set the frame is consumed, but the display buffer and its geometry keep the previous
  // picture.
  if (!skip) {
    if (withHistogram && histogram) histogram->Generate(reinterpret_cast<const RGBTRIPLE*>(rgb), w * h);
    const size_t bytes = static_cast<size_t>(w) * h * 3;
    // The table maps the frame on its way into the display buffer, in one pass.
    if (lut && std::atomic_ref<int>(lut->applied).load(std::memory_order_relaxed)) {
      static const MapCopyFn best = PickMapCopy();
      // Test switch: the portable loop, so it is checked where the fast one exists.
      const MapCopyFn mapCopy = std::getenv("PELLCAM_PLAIN_LUT") ? MapCopyPlain : best;
      // A local copy keeps the lock short: a thread changing the table waits for three small
      // copies, not for the mapping of a whole frame.
      ChannelTables tables;
      {
        std::lock_guard<std::recursive_mutex> guard(lut->lock);
        std::memcpy(tables.blue, lut->table_blue.data(), 256);
        std::memcpy(tables.green, lut->table_green.data(), 256);
        std::memcpy(tables.red, lut->table_red.data(), 256);
      }
      YieldAfterUnlock();
      mapCopy(rgb, display_buffer.data(), bytes, tables);
    } else {
      std::memcpy(display_buffer.data(), rgb, bytes);
    }
    if (overlay && overlay->loaded && overlay->on_preview) {
      const int s = CBitmapOverlay::kUnitSlot;
      const uint8_t* bits = overlay->pixels[s];
      const int ow = overlay->width[s], oh = overlay->height[s];
      if (bits && ow > 0 && oh > 0) {
        // The overlay is placed in full-sensor pixels, then cut to the region of this frame, so it
        // stays at the same spot of the scene when the region changes.
        int ox = 0, oy = 0;
        CBitmapOverlay::Place(overlay->placement, sensor_width, sensor_height, ow, oh, ox, oy);
        // The region the frame was grabbed from, not the one set since.
        const int d = std::max(frame.decimation, 1), fx = frame.x, fy = frame.y;
        const int left = std::max(ox, fx), right = std::min(ox + ow, fx + frame.region_width);
        const int top = std::max(oy, fy), bottom = std::min(oy + oh, fy + frame.region_height);
        // First positions on the decimation grid of the frame.
        const int x0 = left + (d - (left - fx) % d) % d;
        const int y0 = top + (d - (top - fy) % d) % d;
        for (int y = y0; y < bottom; y += d) {
          const int dy = (y - fy) / d;
          // The frame height was divided with truncation: a region 10 rows high at decimation 4
          // has 2 rows, yet y - fy = 8 would give row 2.
          if (dy >= h) break;
          const uint8_t* src = bits + (static_cast<size_t>(y - oy) * ow) * 3;
          uint8_t* dst = display_buffer.data() + static_cast<size_t>(dy) * w * 3;
          for (int x = x0; x < right; x += d) {
            const int dx = (x - fx) / d;
            if (dx >= w) break;
            const uint8_t* p = src + static_cast<size_t>(x - ox) * 3;
            // Pure white in the overlay is transparent, so the live picture shows through.
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            std::memcpy(dst + static_cast<size_t>(dx) * 3, p, 3);
          }
        }
      }
    }
  }
  if (!skip) display_geometry = frame;
  // Gives the shown slot back to the grab thread, so nothing may read its buffers after this
  // store.
  display_slot.store((slot + 1) % 3, std::memory_order_release);
  return 1;
}

// ---- auto exposure ----

int CPellixVision::_mean_intensity(const uint8_t* raw, int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  int64_t sum = 0;
  for (int i = 0; i + 1 < height; i += 2) {
    const uint8_t* a = raw + static_cast<size_t>(i) * width;
    const uint8_t* b = a + width;
    // Takes the brightest sample of each 2 x 2 block, so a strongly coloured scene is judged by
    // its strongest channel. A 4 x 2 frame with block maxima 100 and 50 gives 150 * 4 / 8 = 75.
    for (int j = 0; j + 1 < width; j += 2) sum += std::max(std::max(a[j], a[j + 1]), std::max(b[j], b[j + 1]));
  }
  return static_cast<int>(sum * 4 / (static_cast<int64_t>(width) * height));
}

// The frame period less 1 ms: 25 frames per second give 39 ms. With no known rate the result is
// the largest float, so no exposure exceeds it.
float CPellixVision::_critical_exposure_time() {
  if (rate_switch) return 1000.0f / fast_rate - 1.0f;
  if (rates.empty()) return std::numeric_limits<float>::max();
  return 1000.0f / rates.front() - 1.0f;
}

int CPellixVision::_reset_exposure_time() {
  int changed = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    const float critical = _critical_exposure_time();
    // Only ever shortens the exposure. The result tells _auto_exposure() whether this was enough
    // of a step for the present frame.
    if (critical < Ld(parameters.exposure)) {
      St(parameters.exposure, critical);
      Update_ExposureTime();
      changed = 1;
    }
  }
  YieldAfterUnlock();
  return changed;
}

// Scales the exposure by target / mean, taking brightness as proportional to time: 20 ms at mean
// 60 with target 120 becomes 40 ms. The mean must not be 0.
void CPellixVision::_adjust_exposure_time(int mean) {
  {
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    const float exposure = Ld(parameters.exposure);
    const int target = Ld(parameters.auto_exposure_target);
    // From 0.01 ms, doubling would change the time by 0.01 ms, below the 0.05 ms threshold, and a
    // dark picture would stay dark. Starting from 0.05 gives 0.1 ms, which passes.
    const float base = (target > mean && exposure < 0.05f) ? 0.05f : exposure;
    float wanted = base * static_cast<float>(target) / static_cast<float>(mean);
    if (std::abs(exposure - wanted) >= 0.05f) {
      const float limit = ae_time_limit.load();
      if (wanted > limit) {
        // Set here when the limit cuts the wanted time; this function does not clear it.
        ae_limit_hit = 1;
        wanted = limit;
      }
      St(parameters.exposure, wanted);
      Update_ExposureTime();
    }
  }
  YieldAfterUnlock();
}

// Means within 16 of the target change nothing, which keeps the exposure from hunting: with target
// 120, 104 to 136 is left alone.
void CPellixVision::_auto_exposure(const uint8_t* raw, int width, int height) {
  if (!Ld(parameters.auto_exposure)) return;
  const int mean = _mean_intensity(raw, width, height);
  const int target = Ld(parameters.auto_exposure_target);
  if (mean > target + 16) {
    // The first time a picture is too bright, an exposure above the critical time drops just to
    // that time. Later passes scale it, until a mean within the band clears exposure_capped.
    if (!exposure_capped && _reset_exposure_time())
      exposure_capped = 1;
    else
      _adjust_exposure_time(mean);
  } else if (mean < target - 16) {
    // The added 1 keeps a black frame, mean 0, from causing a division by zero.
    _adjust_exposure_time(mean + 1);
  } else {
    exposure_capped = 0;
  }
}

}  // namespace pellcam
