// The frame tap: these SDK functions take the place of the simulated SDK's
// for the library (the executable's symbols come first) and pass each call on.
#include "pellcam/test_stills_support.h"

#include <dlfcn.h>

#include <cstring>

namespace stilltest {

// The function-local static gives the tests and the SDK functions below one shared tap, built on
// first use; every other method guards that shared state with mutex_.
FrameTap& FrameTap::Get() {
  static FrameTap tap;
  return tap;
}

// Clears the planned failure along with the counters and copies, so FailTake has to come after
// Arm; a number set earlier is lost.
void FrameTap::Arm() {
  std::lock_guard<std::mutex> guard(mutex_);
  thread_ = std::this_thread::get_id();
  takes_ = 0;
  fail_ = -1;
  fast_ = 0;
  frames_.clear();
  scans_.clear();
}

// A default thread id equals that of no running thread, so Armed() turns false everywhere. The
// copies and fast_ stay readable until the next Arm.
void FrameTap::Disarm() {
  std::lock_guard<std::mutex> guard(mutex_);
  thread_ = std::thread::id();
  fail_ = -1;
}

void FrameTap::FailTake(int n) {
  std::lock_guard<std::mutex> guard(mutex_);
  fail_ = n;
}

// Returns a copy made under the lock, so a later take or Arm cannot change what the caller holds.
std::vector<std::vector<uint8_t>> FrameTap::Frames() {
  std::lock_guard<std::mutex> guard(mutex_);
  return frames_;
}

int FrameTap::FastReads() {
  std::lock_guard<std::mutex> guard(mutex_);
  return fast_;
}

std::vector<Scan> FrameTap::Scans() {
  std::lock_guard<std::mutex> guard(mutex_);
  return scans_;
}

bool FrameTap::Armed() {
  std::lock_guard<std::mutex> guard(mutex_);
  return thread_ == std::this_thread::get_id();
}

bool FrameTap::NextTakeFails() {
  std::lock_guard<std::mutex> guard(mutex_);
  // Compares the number before counting it: with fail_ at 2 the third take fails and the fourth
  // goes through again. The count is shared by all three tapped functions, and -1 never matches
  // since takes_ starts at 0.
  return takes_++ == fail_;
}

void FrameTap::AddFrame(const uint8_t* bytes, size_t n, bool fast) {
  std::lock_guard<std::mutex> guard(mutex_);
  frames_.emplace_back(bytes, bytes + n);
  if (fast) ++fast_;
}

void FrameTap::AddScan(Scan scan) {
  std::lock_guard<std::mutex> guard(mutex_);
  scans_.push_back(std::move(scan));
}

std::vector<uint8_t> MeanFrame(const std::vector<std::vector<uint8_t>>& frames, bool sixteen, bool lowByteFirst) {
  // at(0) throws on an empty list. The first frame sets the length, so the others must be at least
  // as long.
  std::vector<uint8_t> mean(frames.at(0).size());
  const size_t n = sixteen ? mean.size() / 2 : mean.size();
  for (size_t i = 0; i < n; ++i) {
    uint64_t sum = 0;
    for (const auto& f : frames) {
      if (!sixteen) {
        sum += f[i];
      } else {
        // Bytes 0x34, 0x12 give 0x1234 with the low byte first and 0x3412 otherwise.
        const uint8_t lo = f[2 * i + (lowByteFirst ? 0 : 1)], hi = f[2 * i + (lowByteFirst ? 1 : 0)];
        sum += static_cast<uint32_t>(lo | hi << 8);
      }
    }
    // Division drops the remainder: samples 10 and 13 give 11.
    const uint64_t m = sum / frames.size();
    if (!sixteen) {
      mean[i] = static_cast<uint8_t>(m);
    } else {
      mean[2 * i + (lowByteFirst ? 0 : 1)] = static_cast<uint8_t>(m & 0xFF);
      mean[2 * i + (lowByteFirst ? 1 : 0)] = static_cast<uint8_t>(m >> 8);
    }
  }
  return mean;
}

std::vector<uint8_t> Convert24(pellcam::CPellixVision& cam, const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out(static_cast<size_t>(cam.sensor_width) * cam.sensor_height * 3);
  const KORCAM_CONVERSION c = cam._conversion(1, 1);
  // A failed conversion is reported but does not stop the test; the buffer, zero-filled at the
  // start, is still returned at full size.
  EXPECT_TRUE(korcam_convert_rgb24(cam.camera, out.data(), raw.data(), cam.sensor_width, cam.sensor_height, 0, &c));
  return out;
}

std::vector<uint16_t> Convert48(pellcam::CPellixVision& cam, const std::vector<uint8_t>& raw) {
  std::vector<uint16_t> out(static_cast<size_t>(cam.sensor_width) * cam.sensor_height * 3);
  const KORCAM_CONVERSION c = cam._conversion(1, 1);
  EXPECT_TRUE(korcam_convert_rgb48(cam.camera, out.data(), raw.data(), cam.sensor_width, cam.sensor_height, 1, &c));
  return out;
}

template <typename T>
std::vector<T> BlockMeans(const std::vector<T>& src, int w, int h, int f) {
  // Rounds down twice, so a rest at the right and bottom goes unused: width 1000 with f 3 gives
  // 333 blocks, cut to 328.
  const int ow = w / f / 8 * 8, oh = h / f / 8 * 8;
  std::vector<T> out(static_cast<size_t>(ow) * oh * 3);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x)
      for (int c = 0; c < 3; ++c) {
        // 32 bits hold the sum of up to 65537 full-scale 16-bit samples, so f may go up to 256.
        uint32_t sum = 0;
        for (int j = 0; j < f; ++j)
          for (int i = 0; i < f; ++i) sum += src[(static_cast<size_t>(y * f + j) * w + (x * f + i)) * 3 + c];
        out[(static_cast<size_t>(y) * ow + x) * 3 + c] = static_cast<T>(sum / (f * f));
      }
  return out;
}

// The template body is visible in this file alone, so the two sample types used elsewhere must be
// instantiated here or their callers would not link.
template std::vector<uint8_t> BlockMeans(const std::vector<uint8_t>&, int, int, int);
template std::vector<uint16_t> BlockMeans(const std::vector<uint16_t>&, int, int, int);

}  // namespace stilltest

using stilltest::FrameTap;

namespace {

template <typename F>
F RealSdk(const char* symbol) {
  // RTLD_NEXT searches the objects loaded after this one. A plain lookup could find the function
  // of the same name below, which would then call itself without end.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

size_t FrameBytes(const KORCAM_FRAME_INFO& info) {
  return static_cast<size_t>(info.width) * info.height * (info.pixel_format == KORCAM_PIXEL_GREY16 ? 2 : 1);
}

}  // namespace

extern "C" {

int32_t korcam_take_video(KORCAM_HANDLE camera, int32_t n, void* buffer) {
  static auto real = RealSdk<decltype(&korcam_take_video)>("korcam_take_video");
  FrameTap& tap = FrameTap::Get();
  // Calls without a buffer or from another thread pass straight through and use up no take number.
  if (!buffer || !tap.Armed()) return real(camera, n, buffer);
  if (tap.NextTakeFails()) return 0;
  const int32_t ok = real(camera, n, buffer);
  KORCAM_FRAME_INFO info{};
  info.size = sizeof info;
  if (ok && korcam_video_frame_info(camera, &info)) {
    // The n frames lie back to back in the buffer, each of the size reported after the take; each
    // is stored as its own entry.
    for (int32_t i = 0; i < n; ++i)
      tap.AddFrame(static_cast<const uint8_t*>(buffer) + i * FrameBytes(info), FrameBytes(info), false);
  }
  return ok;
}

int32_t korcam_fast_frame_read(KORCAM_HANDLE camera, void* buffer) {
  static auto real = RealSdk<decltype(&korcam_fast_frame_read)>("korcam_fast_frame_read");
  FrameTap& tap = FrameTap::Get();
  if (!buffer || !tap.Armed()) return real(camera, buffer);
  if (tap.NextTakeFails()) return 0;
  const int32_t ok = real(camera, buffer);
  KORCAM_FRAME_INFO info{};
  info.size = sizeof info;
  // The size comes from the still format here, not the video one, and the frame also counts as a
  // fast read.
  if (ok && korcam_still_frame_info(camera, &info))
    tap.AddFrame(static_cast<const uint8_t*>(buffer), FrameBytes(info), true);
  return ok;
}

int32_t korcam_shift_scan(KORCAM_HANDLE camera, const KORCAM_FRAME_FORMAT* format, void* rgb24, int32_t subframes) {
  static auto real = RealSdk<decltype(&korcam_shift_scan)>("korcam_shift_scan");
  FrameTap& tap = FrameTap::Get();
  // A null format does not bypass the count: such a call uses up a take number but records no
  // scan.
  if (!tap.Armed()) return real(camera, format, rgb24, subframes);
  if (tap.NextTakeFails()) return 0;
  const int32_t ok = real(camera, format, rgb24, subframes);
  if (ok && format) {
    // Picture side per sensor side: 8 subframes give 4, 4 give 3, other numbers stand for
    // themselves. A 100 x 50 format with 4 subframes is 300 x 150 pixels, 135000 bytes.
    const int k = subframes == 8 ? 4 : subframes == 4 ? 3 : subframes;
    const size_t bytes = static_cast<size_t>(k * format->width) * (k * format->height) * 3;
    stilltest::Scan scan;
    scan.subframes = subframes;
    scan.picture.assign(static_cast<const uint8_t*>(rgb24), static_cast<const uint8_t*>(rgb24) + bytes);
    tap.AddScan(std::move(scan));
  }
  return ok;
}

}  // extern "C"
