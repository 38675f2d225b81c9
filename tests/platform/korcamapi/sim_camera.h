#pragma once
// Helpers for the simulated camera SDK's tests: an attached-camera list per test and an RAII handle.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/korcamapi/korcamapi.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace korcam_test {

class Camera {
 public:
  Camera() = default;
  explicit Camera(KORCAM_HANDLE h) : h_(h) {}
  Camera(Camera&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Camera& operator=(Camera&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  ~Camera() {
    if (h_) korcam_close(h_);
  }
  KORCAM_HANDLE get() const { return h_; }
  operator KORCAM_HANDLE() const { return h_; }

 private:
  KORCAM_HANDLE h_ = nullptr;
};

// The cameras' clock driven by the test for its lifetime: camera time passes only by advance().
class DrivenClock {
 public:
  DrivenClock() { korcam_sim::drive_clock(true); }
  ~DrivenClock() { korcam_sim::drive_clock(false); }
  DrivenClock(const DrivenClock&) = delete;
  DrivenClock& operator=(const DrivenClock&) = delete;
  void advance(double ms) { korcam_sim::advance_clock(ms); }
};

// Attaches exactly the listed cameras and opens the first.
inline Camera attach_and_open(const std::string& list) {
  std::string error;
  EXPECT_TRUE(korcam_sim::set_cameras(list, &error)) << error;
  Camera c(korcam_open(1));
  EXPECT_NE(c.get(), nullptr) << "open failed, error " << korcam_last_error();
  return c;
}

inline KORCAM_FRAME_FORMAT format_of(KORCAM_HANDLE h, float* rate = nullptr) {
  KORCAM_FRAME_FORMAT f{};
  EXPECT_TRUE(korcam_get_format(h, &f, rate));
  return f;
}

inline KORCAM_FRAME_FORMAT make_format(int32_t x, int32_t y, int32_t w, int32_t h, int32_t pixel_format = 0,
                                       uint16_t fx = 1, uint16_t fy = 1, bool bin = false) {
  const uint16_t flag = bin ? KORCAM_FORMAT_BINNING : 0;
  return KORCAM_FRAME_FORMAT{x, y, w, h, pixel_format, fx, flag, fy, flag};
}

inline size_t frame_bytes(const KORCAM_FRAME_FORMAT& f) {
  return static_cast<size_t>(f.width / f.subsample_x) * (f.height / f.subsample_y) * (f.pixel_format ? 2 : 1);
}

// Frame frame_number of the current format and settings.
inline std::vector<uint8_t> render(KORCAM_HANDLE h, uint32_t frame_number = 0) {
  std::vector<uint8_t> buf(frame_bytes(format_of(h)));
  EXPECT_TRUE(korcam_sim::render_frame(h, frame_number, buf.data()));
  return buf;
}

// Sets a property the test relies on; a refusal fails the test.
inline void set(KORCAM_HANDLE h, int32_t id, float v) { ASSERT_TRUE(korcam_set_property(h, id, v, 0)) << id; }

inline float property(KORCAM_HANDLE h, int32_t id, uint32_t* flags = nullptr) {
  float v = -12345;
  EXPECT_TRUE(korcam_get_property(h, id, &v, flags)) << "property " << id;
  return v;
}

// Site of buffer pixel (row r, column c) of a frame at sensor offsets (x0, y0) with h rows and no
// factors: 0 R, 1 Gr, 2 Gb, 3 B.
inline int site(int32_t r, int32_t c, int32_t x0, int32_t y0, int32_t h) {
  const int32_t sy = y0 + h - 1 - r, sx = x0 + c;
  return ((sy & 1) << 1) | (sx & 1);
}

}  // namespace korcam_test
