// Pixel-shift scans and captures: the picture's size per sub-frame count, its content, progress,
// cancelling and refusals.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "sim_camera.h"

using korcam_test::attach_and_open;
using korcam_test::make_format;

namespace {

// A top-down 24-bit picture.
struct Picture {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> px;
  // Pixels are three bytes each and rows have no padding, so in a picture 320 wide, pixel (2, 1)
  // starts at byte (320 + 2) * 3 = 966. There is no bounds check: the caller keeps x below w and y
  // below h.
  const uint8_t* at(int32_t x, int32_t y) const { return &px[(static_cast<size_t>(y) * w + x) * 3]; }
};

// The high-quality conversion of frame 0 of the stream format, turned top-down.
Picture converted_frame(KORCAM_HANDLE cam, int32_t w, int32_t h) {
  const std::vector<uint8_t> raw = korcam_test::render(cam);
  std::vector<uint8_t> bottom_up(static_cast<size_t>(w) * h * 3);
  const KORCAM_CONVERSION c{KORCAM_DEMOSAIC_HIGH_QUALITY, 0};
  EXPECT_TRUE(korcam_convert_rgb24(cam, bottom_up.data(), raw.data(), w, h, 0, &c));
  Picture p{w, h, std::vector<uint8_t>(bottom_up.size())};
  // The conversion writes the bottom row first, so with h = 240 row 0 is copied from row 239.
  // Scans are top-down and could not be compared byte for byte without this.
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(&bottom_up[static_cast<size_t>(h - 1 - y) * w * 3], w * 3, &p.px[static_cast<size_t>(y) * w * 3]);
  return p;
}

constexpr uint8_t kGuard = 0xA5;

}  // namespace

TEST(KorcamPixelShift, OneSubframeIsTheConvertedFrameTopDown) {
  auto cam = attach_and_open("shift1m:noise=0:stage=0");
  const int32_t w = 320, h = 240;
  const auto f = make_format(64, 32, w, h);
  // The format has to be set before converted_frame, which renders and converts in the camera's
  // current format. The scan takes the same format as an argument instead.
  ASSERT_TRUE(korcam_set_format(cam, &f, 1000.0f));
  const Picture expected = converted_frame(cam, w, h);
  std::vector<uint8_t> scan(static_cast<size_t>(w) * h * 3);
  ASSERT_TRUE(korcam_shift_scan(cam, &f, scan.data(), 1)) << korcam_last_error();
  // Comparing inside EXPECT_TRUE keeps a failure from printing parts of two vectors of 230400
  // bytes.
  EXPECT_TRUE(scan == expected.px);
}

// Sub-frames 1, 2, 4, 8 give pictures 1, 2, 3, 4 times the window in each direction, of the same scene:
// averaged back over k x k blocks they stay close to the plain frame.
TEST(KorcamPixelShift, EachSubframeCountEnlargesTheWindow) {
  auto cam = attach_and_open("shift2m:noise=0:stage=0");
  const int32_t w = 256, h = 192;
  const auto f = make_format(128, 96, w, h);
  ASSERT_TRUE(korcam_set_format(cam, &f, 1000.0f));
  const Picture plain = converted_frame(cam, w, h);
  const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {2, 2}, {4, 3}, {8, 4}};
  for (const auto& [subframes, k] : cases) {
    SCOPED_TRACE(subframes);
    const size_t bytes = static_cast<size_t>(k * w) * (k * h) * 3;
    // The 64 extra bytes hold the guard value, so a scan that writes more than k * w by k * h
    // pixels shows up in the loop after it.
    std::vector<uint8_t> buf(bytes + 64, kGuard);
    ASSERT_TRUE(korcam_shift_scan(cam, &f, buf.data(), subframes)) << korcam_last_error();
    for (size_t i = bytes; i < buf.size(); ++i) ASSERT_EQ(buf[i], kGuard) << "written past the picture";
    Picture big{k * w, k * h, std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(bytes))};
    double diff = 0;
    // The outermost pixels are left out on each side, which leaves 254 x 190 of the 256 x 192
    // pixels. The divisor of the final average counts the same pixels.
    for (int32_t y = 1; y + 1 < h; ++y) {
      for (int32_t x = 1; x + 1 < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          double mean = 0;
          for (int32_t j = 0; j < k; ++j)
            for (int32_t i = 0; i < k; ++i) mean += big.at(k * x + i, k * y + j)[c];
          // Plain pixel (x, y) is compared with the mean of its k x k block: for k = 3, x = 5
          // covers columns 15 to 17. The absolute value stops errors of opposite sign from
          // cancelling out.
          diff += std::fabs(mean / (k * k) - plain.at(x, y)[c]);
        }
      }
    }
    EXPECT_LT(diff / ((w - 2) * (h - 2) * 3), 1.0);
  }
}

TEST(KorcamPixelShift, RefusesModelsCountsAndFormatsItCannotScan) {
  auto plain = attach_and_open("colour1m");
  // Room for the largest picture, 4 x 4 = 16 times the full frame, so a count that was wrongly
  // accepted would still write inside the buffer.
  std::vector<uint8_t> buf(1280 * 1024 * 3 * 16);
  const auto full = make_format(0, 0, 1280, 1024);
  // A model without pixel shift refuses even a single sub-frame, and with a different error from
  // the one for a bad count or format.
  EXPECT_FALSE(korcam_shift_scan(plain, &full, buf.data(), 1));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_NOT_SUPPORTED);

  auto cam = attach_and_open("shift1m");
  for (int32_t n : {0, 3, 5, 16, -1}) {
    EXPECT_FALSE(korcam_shift_scan(cam, &full, buf.data(), n)) << n;
    EXPECT_EQ(korcam_last_error(), KORCAM_ERR_INVALID_ARGUMENT);
  }
  // Both formats keep the full window and are tried with 2 sub-frames, a count that is accepted
  // elsewhere, so the refusal can only come from the format.
  const KORCAM_FRAME_FORMAT refused[] = {make_format(0, 0, 1280, 1024, KORCAM_PIXEL_GREY16),
                                         make_format(0, 0, 1280, 1024, 0, 2, 2, true)};
  for (const auto& f : refused) {
    EXPECT_FALSE(korcam_shift_scan(cam, &f, buf.data(), 2));
    EXPECT_EQ(korcam_last_error(), KORCAM_ERR_INVALID_ARGUMENT);
  }
  EXPECT_FALSE(korcam_shift_scan(cam, &full, nullptr, 2));
}

TEST(KorcamPixelShift, CaptureReportsBothPhasesFromAThreadOfItsOwn) {
  auto cam = attach_and_open("shift1m:stage=0");
  const auto f = make_format(0, 0, 320, 256);
  // The callback fills this on another thread, hence the mutex. The test reads it only after the
  // capture has returned.
  struct Log {
    std::mutex m;
    std::vector<std::pair<int32_t, int32_t>> calls;
    std::thread::id thread;
  } log;
  auto cb = [](void* context, int32_t phase, int32_t percent) -> int32_t {
    auto* l = static_cast<Log*>(context);
    std::lock_guard lock(l->m);
    l->calls.emplace_back(phase, percent);
    l->thread = std::this_thread::get_id();
    return 1;
  };
  // Two sub-frames double the 320 x 256 window in each direction.
  std::vector<uint8_t> buf(static_cast<size_t>(640) * 512 * 3);
  ASSERT_TRUE(korcam_shift_capture(cam, &f, buf.data(), 2, cb, &log)) << korcam_last_error();
  EXPECT_NE(log.thread, std::this_thread::get_id());
  // With 2 sub-frames each phase reports in steps of 50 percent, and phase 1 starts again from 0.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {0, 50}, {0, 100}, {1, 0}, {1, 50}, {1, 100}};
  EXPECT_EQ(log.calls, expected);
}

TEST(KorcamPixelShift, ProgressReturningZeroCancels) {
  auto cam = attach_and_open("shift1m");
  const auto f = make_format(0, 0, 320, 256);
  auto cancel_second = [](void* context, int32_t phase, int32_t percent) -> int32_t {
    // The first call counts to 1 and returns 1 to go on; the second counts to 2 and returns 0 to
    // cancel. A final count of 2 proves that no call follows the cancel.
    return ++*static_cast<int*>(context) < 2;
  };
  int calls = 0;
  std::vector<uint8_t> buf(static_cast<size_t>(1280) * 1024 * 3);
  EXPECT_FALSE(korcam_shift_capture(cam, &f, buf.data(), 8, cancel_second, &calls));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_CANCELLED);
  EXPECT_EQ(calls, 2);
}

TEST(KorcamPixelShift, AGrabFailureFailsTheScan) {
  auto cam = attach_and_open("shift1m:grab_fail=1");
  const auto f = make_format(0, 0, 320, 256);
  // Two sub-frames are asked for, more than the one that grab_fail=1 allows.
  std::vector<uint8_t> buf(static_cast<size_t>(640) * 512 * 3);
  EXPECT_FALSE(korcam_shift_scan(cam, &f, buf.data(), 2));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_GRAB_FAILED);
}

// Property 66 mirrors and flips the picture, as it does the colour conversions.
TEST(KorcamPixelShift, FlipPropertyTurnsThePicture) {
  auto cam = attach_and_open("shift1m:noise=0:stage=0");
  const int32_t w = 128, h = 96;
  const auto f = make_format(0, 0, w, h);
  std::vector<uint8_t> plain(static_cast<size_t>(w) * h * 3), turned(plain.size());
  ASSERT_TRUE(korcam_shift_scan(cam, &f, plain.data(), 1));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_FLIP, 3, 0));
  ASSERT_TRUE(korcam_shift_scan(cam, &f, turned.data(), 1));
  // Value 3 reverses both axes, so pixel (0, 0) must turn up at (127, 95). The channel index c is
  // not reversed, so the colours keep their order within a pixel.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(turned[(static_cast<size_t>(h - 1 - y) * w + (w - 1 - x)) * 3 + c],
                  plain[(static_cast<size_t>(y) * w + x) * 3 + c]);
}
