// Fast frames: triggered stills with their own exposure and gains, time-outs, the paused stream.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sim_camera.h"

using korcam_test::attach_and_open;
using korcam_test::make_format;
using korcam_test::site;

namespace {

// Fast-frame mode is entered with begin(), delivers stills through korcam_fast_frame_read and is
// left with korcam_fast_frames_end. snapshot() builds the record begin() passes on: unit gains,
// the given exposure and format, and zero elsewhere, so a test changes only the field it examines.
// The first read after begin() needs no trigger; a changed setting is followed by a trigger before
// the next read. Time-out and abort tests run in real time and rest on exposures much longer than
// the wait.
KORCAM_SNAPSHOT snapshot(float exposure, const KORCAM_FRAME_FORMAT& format) {
  KORCAM_SNAPSHOT s{};
  s.exposure_ms = exposure;
  s.gain = 1;
  s.gain_red = s.gain_blue = s.gain_green1 = s.gain_green2 = 1;
  s.format = format;
  return s;
}

int32_t begin(KORCAM_HANDLE h, const KORCAM_SNAPSHOT& s) { return korcam_fast_frames_begin(h, &s); }

}  // namespace

TEST(KorcamFastFrames, ReadsNeedFastFrameMode) {
  auto cam = attach_and_open("colour5m");
  // Holds a whole 8-bit colour5m frame, so the missing mode is the only reason for the read to
  // fail.
  std::vector<uint8_t> buf(2592 * 1944);
  EXPECT_FALSE(korcam_fast_frame_read(cam, buf.data()));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_NOT_IN_FAST_MODE);
  EXPECT_FALSE(korcam_fast_frame_trigger(cam));
  EXPECT_FALSE(korcam_fast_frames_end(cam));
}

TEST(KorcamFastFrames, StillsUseTheStillExposureAndGains) {
  // Separate stills are compared pixel by pixel below, partly for exact equality, so the scene
  // must repeat from one still to the next.
  auto cam = attach_and_open("colour5m:noise=0:stage=0");
  const int32_t w = 128, h = 96;
  const auto format = make_format(0, 0, w, h);
  ASSERT_TRUE(begin(cam, snapshot(8, format)));
  // Entering the mode stores the snapshot's exposure in the still-exposure property, which can
  // then be changed without leaving it.
  EXPECT_FLOAT_EQ(korcam_test::property(cam, KORCAM_PROP_STILL_EXPOSURE), 8);
  std::vector<uint8_t> base(w * h), longer(w * h), red(w * h);
  ASSERT_TRUE(korcam_fast_frame_read(cam, base.data()));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_STILL_EXPOSURE, 16, 0));
  ASSERT_TRUE(korcam_fast_frame_trigger(cam));
  ASSERT_TRUE(korcam_fast_frame_read(cam, longer.data()));
  KORCAM_FRAME_INFO info{};
  info.size = sizeof(info);
  ASSERT_TRUE(korcam_still_frame_info(cam, &info));
  EXPECT_FLOAT_EQ(info.exposure_ms, 16);
  EXPECT_EQ(info.width, w);
  ASSERT_TRUE(korcam_fast_frames_end(cam));

  auto s = snapshot(8, format);
  s.gain_red = 2;
  ASSERT_TRUE(begin(cam, s));
  ASSERT_TRUE(korcam_fast_frame_read(cam, red.data()));
  ASSERT_TRUE(korcam_fast_frames_end(cam));
  int doubled = 0;
  for (size_t i = 0; i < base.size(); ++i) {
    // Brighter pixels are left out because doubling could pass the 8-bit limit: 119 gives 238, but
    // 128 would need 256.
    if (base[i] >= 120) continue;
    EXPECT_NEAR(longer[i], 2 * base[i], 2) << i;
    // Index to row and column: with w = 128, i = 130 is row 1, column 2, which is sensor row 94
    // and a red site.
    const bool is_red = site(static_cast<int32_t>(i / w), static_cast<int32_t>(i % w), 0, 0, h) == 0;
    if (is_red) {
      EXPECT_NEAR(red[i], 2 * base[i], 2) << i;
      ++doubled;
    } else {
      EXPECT_EQ(red[i], base[i]) << i;
    }
  }
  // Without this the test would pass even if no red pixel had been dark enough to compare.
  EXPECT_GT(doubled, 0);
}

TEST(KorcamFastFrames, SixteenBitStillsNeedASixteenBitModel) {
  auto cam = attach_and_open("hd1m");
  const auto deep = make_format(0, 0, 640, 480, KORCAM_PIXEL_GREY16);
  EXPECT_FALSE(begin(cam, snapshot(5, deep)));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_NOT_SUPPORTED);
  std::vector<uint8_t> buf(640 * 480 * 2);
  // The refused begin() must not have entered the mode, so reading still fails until the 8-bit
  // request below succeeds.
  EXPECT_FALSE(korcam_fast_frame_read(cam, buf.data()));
  const auto shallow = make_format(0, 0, 640, 480);
  EXPECT_TRUE(begin(cam, snapshot(5, shallow)));
  EXPECT_TRUE(korcam_fast_frame_read(cam, buf.data()));
}

TEST(KorcamFastFrames, ReadTimesOut) {
  auto cam = attach_and_open("colour5m");
  // An exposure of 2000 ms against a time-out of 20 ms: the still cannot be due in time.
  auto s = snapshot(2000, make_format(0, 0, 640, 480));
  s.timeout_ms = 20;
  ASSERT_TRUE(begin(cam, s));
  std::vector<uint8_t> buf(640 * 480);
  EXPECT_FALSE(korcam_fast_frame_read(cam, buf.data()));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_TIMEOUT);
}

// A still due before the time-out, held up on the delivery thread (here by its callback, for four
// time-outs), is read: the host's delay is not the camera's.
TEST(KorcamFastFrames, ReadWaitsForAStillTheDeliveryThreadIsLateWith) {
  auto cam = attach_and_open("mono1m");
  auto hold = [](void*, uint8_t*, uint32_t) -> int32_t {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 1;
  };
  // Registered before begin(), which already sets off the first still.
  ASSERT_GE(korcam_add_still_callback(cam, hold, nullptr), 0);
  auto s = snapshot(1, make_format(0, 0, 640, 480));
  s.timeout_ms = 50;
  ASSERT_TRUE(begin(cam, s));
  std::vector<uint8_t> buf(640 * 480);
  EXPECT_TRUE(korcam_fast_frame_read(cam, buf.data())) << korcam_last_error();
}

TEST(KorcamFastFrames, AbortCancelsARead) {
  auto cam = attach_and_open("colour5m");
  ASSERT_TRUE(begin(cam, snapshot(3000, make_format(0, 0, 640, 480))));
  std::vector<uint8_t> buf(640 * 480);
  std::atomic<bool> done{false};
  int32_t result = -1, error = 0;
  std::thread reader([&] {
    result = korcam_fast_frame_read(cam, buf.data());
    // Taken on the reading thread right after the call. The main thread looks at result and error
    // only after join, so the plain integers need no lock.
    error = korcam_last_error();
    done = true;
  });
  // Repeated because an abort that comes before the reader is waiting may find nothing to cancel.
  while (!done) {
    korcam_abort_capture(cam);
    std::this_thread::yield();
  }
  reader.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, KORCAM_ERR_CANCELLED);
}

TEST(KorcamFastFrames, TheStreamPausesUntilFastFramesEnd) {
  auto cam = attach_and_open("mono1m");
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  ASSERT_TRUE(korcam_take_video(cam, 1, nullptr));
  ASSERT_TRUE(begin(cam, snapshot(1, make_format(0, 0, 640, 480))));
  // Keeps the expected failure short; the limit is replaced again before the stream is read at the
  // end.
  ASSERT_TRUE(korcam_set_timeout(cam, KORCAM_TIMEOUT_VIDEO, 300));
  EXPECT_FALSE(korcam_take_video(cam, 1, nullptr));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_TIMEOUT);
  std::vector<uint8_t> still(640 * 480);
  EXPECT_TRUE(korcam_fast_frame_read(cam, still.data()));
  ASSERT_TRUE(korcam_fast_frames_end(cam));
  ASSERT_TRUE(korcam_set_timeout(cam, KORCAM_TIMEOUT_VIDEO, 0));
  // Frames arrive again without a second start command, so ending the mode resumes the paused
  // stream.
  EXPECT_TRUE(korcam_take_video(cam, 1, nullptr));
  EXPECT_EQ(korcam_stream_state(cam, 0), KORCAM_STATE_NO_DISPLAY);
}

TEST(KorcamFastFrames, GrabFailureAppliesToStills) {
  auto cam = attach_and_open("mono1m:grab_fail=1");
  ASSERT_TRUE(begin(cam, snapshot(1, make_format(0, 0, 64, 64))));
  std::vector<uint8_t> buf(64 * 64);
  // With grab_fail=1 one still is delivered and the next read fails.
  EXPECT_TRUE(korcam_fast_frame_read(cam, buf.data()));
  EXPECT_FALSE(korcam_fast_frame_read(cam, buf.data()));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_GRAB_FAILED);
}
