// Streaming: the delivery thread, taken frames, callbacks, auto exposure, raw processing and the
// faults that stop a stream. Waits are for conditions with generous time-outs, never timings.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "sim_camera.h"

using korcam_test::attach_and_open;
using korcam_test::format_of;
using korcam_test::frame_bytes;
using korcam_test::make_format;
using korcam_test::render;

namespace {

// This is only the limit for a failing test. Waits end as soon as their condition holds, so a
// passing run does not sit it out.
constexpr auto kPatience = std::chrono::seconds(60);

// Counts frames delivered to a raw stream callback; the test waits for a count.
struct FrameCounter {
  // Guards frames and last_bytes, which the delivery thread writes while the test thread reads
  // them.
  std::mutex m;
  std::condition_variable cv;
  int frames = 0;
  uint32_t last_bytes = 0;

  // Static, because the library takes a plain function pointer; the object travels in the context
  // argument.
  static int32_t on_frame(void* context, uint8_t*, uint32_t bytes) {
    auto* self = static_cast<FrameCounter*>(context);
    std::lock_guard lock(self->m);
    ++self->frames;
    self->last_bytes = bytes;
    self->cv.notify_all();
    return 1;
  }
  bool wait_for(int n) {
    std::unique_lock lock(m);
    // The test is for at least n because several frames may arrive before the waiting thread
    // wakes. False means that the time ran out.
    return cv.wait_for(lock, kPatience, [&] { return frames >= n; });
  }
  int count() {
    std::lock_guard lock(m);
    return frames;
  }
};

KORCAM_FRAME_INFO video_info(KORCAM_HANDLE h) {
  KORCAM_FRAME_INFO info{};
  // The size must be filled in before the call. With a size of 0, korcam_process_raw_frame refuses
  // such a structure in a test below.
  info.size = sizeof(info);
  EXPECT_TRUE(korcam_video_frame_info(h, &info));
  return info;
}

// A small, fast format: 648 x 484 delivered, read at four times the full-frame rates.
void small_fast_format(KORCAM_HANDLE h) {
  // The 2, 2 halve the 1296 x 968 window in each direction, which gives the 648 x 484 that is
  // delivered.
  const auto f = make_format(0, 0, 1296, 968, 0, 2, 2);
  // A rate of 1000 is beyond what the camera can do and selects its fastest, 4 * 15 = 60 on
  // colour5m. ASSERT needs a function returning void, and a failure here leaves only this helper,
  // not the calling test.
  ASSERT_TRUE(korcam_set_format(h, &f, 1000));
}

// The vector must not be empty, or the result is not a number.
double MeanLevel(const std::vector<uint8_t>& v) {
  double s = 0;
  for (uint8_t x : v) s += x;
  return s / v.size();
}

}  // namespace

TEST(KorcamStream, TakenFramesAreTheRenderedFramesOfTheirNumbers) {
  auto cam = attach_and_open("colour5m");  // noise and stage on
  small_fast_format(cam);
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  // Sized after the format is set, because format_of reports the current one.
  std::vector<uint8_t> frame(frame_bytes(format_of(cam)));
  uint32_t last = 0;
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(korcam_take_video(cam, 1, frame.data()));
    const auto info = video_info(cam);
    EXPECT_EQ(info.width, 648);
    EXPECT_EQ(info.height, 484);
    EXPECT_EQ(info.flags & KORCAM_INFO_MOSAIC, KORCAM_INFO_MOSAIC);
    EXPECT_EQ(info.model_id, 453);
    if (k > 0) {
      // Numbers must rise but need not be consecutive, since the stream may deliver frames between
      // two takes.
      EXPECT_GT(info.frame_number, last);
    }
    last = info.frame_number;
    // The frame information describes the frame just taken. Rendering that number again gives the
    // same bytes even with noise on, so the noise depends on the frame number and not on the
    // moment of the call.
    EXPECT_EQ(frame, render(cam, info.frame_number)) << "frame " << k;
  }
}

// Without a stream, taking a frame and asking for its information fail with different errors: not
// streaming and no frame.
TEST(KorcamStream, TakeVideoNeedsARunningStream) {
  auto cam = attach_and_open("colour5m");
  std::vector<uint8_t> buf(frame_bytes(format_of(cam)));
  EXPECT_FALSE(korcam_take_video(cam, 1, buf.data()));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_NOT_STREAMING);
  KORCAM_FRAME_INFO info{};
  info.size = sizeof(info);
  EXPECT_FALSE(korcam_video_frame_info(cam, &info));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_NO_FRAME);
}

TEST(KorcamStream, StreamStateAndWindowFollowTheMode) {
  auto cam = attach_and_open("mono1m");
  // The address of any local will do as a window handle here, because the test only compares it.
  int window_object = 0;
  KORCAM_WINDOW window = &window_object;
  struct Case {
    int32_t mode;
    int32_t state;
    bool has_window;
  };
  // The order matters: the modes follow one another on the same stream, and stopping comes last to
  // show that the window is forgotten. The window is passed each time, yet plain START must not
  // report it.
  const Case cases[] = {
      {KORCAM_STREAM_START, KORCAM_STATE_NO_DISPLAY, false},
      {KORCAM_STREAM_WINDOW, KORCAM_STATE_WINDOW, true},
      {KORCAM_STREAM_WINDOW_SECOND, KORCAM_STATE_WINDOW_SECOND, true},
      {KORCAM_STREAM_STOP, KORCAM_STATE_STOPPED, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(korcam_stream_control(cam, c.mode, window)) << c.mode;
    EXPECT_EQ(korcam_stream_state(cam, 0), c.state) << c.mode;
    EXPECT_EQ(korcam_video_window(cam), c.has_window ? window : nullptr) << c.mode;
  }
  EXPECT_FALSE(korcam_stream_control(cam, 3, nullptr));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_INVALID_ARGUMENT);
}

TEST(KorcamStream, StreamCallbacksRunForEveryFrameUntilRemoved) {
  auto cam = attach_and_open("colour5m");
  small_fast_format(cam);
  FrameCounter counter;
  const int32_t id = korcam_add_stream_callback(cam, &FrameCounter::on_frame, &counter);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  ASSERT_TRUE(counter.wait_for(5));
  EXPECT_EQ(counter.last_bytes, 648u * 484u);
  float fps = 0;
  ASSERT_TRUE(korcam_frame_rate_now(cam, &fps));
  EXPECT_GT(fps, 0.0f);

  ASSERT_TRUE(korcam_remove_stream_callback(cam, id));
  // The count is read after the removal and must not move while three more frames are taken. So
  // the stream goes on without the callback, and no call is still under way when the removal
  // returns.
  const int after_removal = counter.count();
  // A null buffer waits for the frames without copying them.
  ASSERT_TRUE(korcam_take_video(cam, 3, nullptr));
  EXPECT_EQ(counter.count(), after_removal);
  // An id is used up by its removal, so a second attempt finds no callback.
  EXPECT_FALSE(korcam_remove_stream_callback(cam, id));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_NO_CALLBACK);
}

TEST(KorcamStream, RawCallbacksMayChangeTheFrameBeforeItIsTaken) {
  auto cam = attach_and_open("mono1m");
  auto fill = [](void*, uint8_t* frame, uint32_t bytes) -> int32_t {
    std::memset(frame, 7, bytes);
    return 1;
  };
  // Added before the start, so that the first frame is already overwritten when it is taken.
  ASSERT_GE(korcam_add_stream_callback(cam, fill, nullptr), 0);
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  std::vector<uint8_t> buf(frame_bytes(format_of(cam)));
  ASSERT_TRUE(korcam_take_video(cam, 1, buf.data()));
  EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t v) { return v == 7; }));
}

namespace {

// Captures each raw frame, then checks that the processed frame of the same delivery is its
// conversion (preview quality 1: fast demosaicing; no light source).
struct ProcessedCheck {
  KORCAM_HANDLE cam = nullptr;
  int32_t w = 0, h = 0;
  // These two are used only inside the callbacks and need no lock. The counters below are also
  // read by the test and are guarded by m.
  std::vector<uint8_t> raw, expected;
  std::mutex m;
  std::condition_variable cv;
  // Both arrays are indexed by the pixel format's value, so a format with a value above 6 would
  // not fit.
  int seen[7] = {};
  uint32_t bytes[7] = {};
  int mismatches = 0;

  static int32_t on_raw(void* context, uint8_t* frame, uint32_t bytes) {
    auto* self = static_cast<ProcessedCheck*>(context);
    self->raw.assign(frame, frame + bytes);
    return 1;
  }
  static int32_t on_processed(void* context, uint8_t* frame, uint32_t bytes, int32_t format) {
    auto* self = static_cast<ProcessedCheck*>(context);
    // Only the 24-bit frames are compared with a conversion of their own; the other formats are
    // just counted and measured. Without a raw frame there is nothing to compare with.
    if (format == KORCAM_PIXEL_RGB24 && !self->raw.empty()) {
      self->expected.resize(bytes);
      const KORCAM_CONVERSION conversion{KORCAM_DEMOSAIC_FAST, KORCAM_CORRECTION_NONE};
      if (!korcam_convert_rgb24(self->cam, self->expected.data(), self->raw.data(), self->w, self->h, 0, &conversion) ||
          std::memcmp(self->expected.data(), frame, bytes) != 0) {
        // Taken only for the counter, after the slow conversion. It must be released before the
        // lock below, because a std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(self->m);
        ++self->mismatches;
      }
    }
    std::lock_guard lock(self->m);
    ++self->seen[format];
    self->bytes[format] = bytes;
    self->cv.notify_all();
    return 1;
  }
};

}  // namespace

TEST(KorcamStream, ProcessedFrameCallbacksGetTheConvertedFrameInTheirFormat) {
  auto cam = attach_and_open("colour5m");
  small_fast_format(cam);
  int32_t processed = -1;
  ASSERT_TRUE(korcam_processed_format(cam, &processed));
  EXPECT_EQ(processed, KORCAM_PIXEL_RGB24);
  ProcessedCheck check;
  check.cam = cam;
  check.w = 648;
  check.h = 484;
  ASSERT_GE(korcam_add_stream_callback(cam, &ProcessedCheck::on_raw, &check), 0);
  // One object serves all three formats, and the format argument tells the calls apart.
  for (int32_t format : {KORCAM_PIXEL_GREY8, KORCAM_PIXEL_RGB24, KORCAM_PIXEL_RGB32}) {
    ASSERT_GE(korcam_add_frame_callback(cam, &ProcessedCheck::on_processed, &check, format), 0);
  }
  // 48-bit output does not match this camera's 8-bit stream and is refused with -1, where accepted
  // callbacks get an id of 0 or more.
  EXPECT_EQ(korcam_add_frame_callback(cam, &ProcessedCheck::on_processed, &check, KORCAM_PIXEL_RGB48), -1);
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_WINDOW, nullptr));
  {
    // Held while the counters are checked, and released at the end of the block. If it were still
    // held at the stop below, on_processed would block on it while the stop waits for the delivery
    // thread.
    std::unique_lock lock(check.m);
    ASSERT_TRUE(check.cv.wait_for(lock, kPatience, [&] {
      return check.seen[KORCAM_PIXEL_GREY8] >= 3 && check.seen[KORCAM_PIXEL_RGB24] >= 3 &&
             check.seen[KORCAM_PIXEL_RGB32] >= 3;
    }));
    EXPECT_EQ(check.mismatches, 0);
    // The sizes follow from 1, 3 and 4 bytes per pixel.
    EXPECT_EQ(check.bytes[KORCAM_PIXEL_GREY8], 648u * 484u);
    EXPECT_EQ(check.bytes[KORCAM_PIXEL_RGB24], 648u * 484u * 3);
    EXPECT_EQ(check.bytes[KORCAM_PIXEL_RGB32], 648u * 484u * 4);
  }
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_STOP, nullptr));

  auto mono = attach_and_open("mono1m");
  ASSERT_TRUE(korcam_processed_format(mono, &processed));
  EXPECT_EQ(processed, KORCAM_PIXEL_GREY8);
}

// Stopping the stream or taking a frame inside a callback would make the delivery thread wait for
// itself, so both must fail with a busy error at once. Reading a property there still works.
TEST(KorcamStream, CallbacksCannotWaitForTheirOwnThread) {
  auto cam = attach_and_open("mono1m");
  struct Result {
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    int32_t stop_error = 0, take_error = 0, property_ok = 0;
    KORCAM_HANDLE cam = nullptr;
  } r;
  r.cam = cam;
  auto cb = [](void* context, uint8_t*, uint32_t) -> int32_t {
    auto* r = static_cast<Result*>(context);
    const int32_t stopped = korcam_stream_control(r->cam, KORCAM_STREAM_STOP, nullptr);
    // Each error is fetched straight after its call, before the next library call can replace it.
    const int32_t stop_error = stopped ? 0 : korcam_last_error();
    const int32_t taken = korcam_take_video(r->cam, 1, nullptr);
    const int32_t take_error = taken ? 0 : korcam_last_error();
    float gain = 0;
    const int32_t property_ok = korcam_get_property(r->cam, KORCAM_PROP_GAIN, &gain, nullptr);
    std::lock_guard lock(r->m);
    // Only the first call's results are kept; later calls just raise the count.
    if (r->calls++ == 0) {
      r->stop_error = stop_error;
      r->take_error = take_error;
      r->property_ok = property_ok;
    }
    r->cv.notify_all();
    return 1;
  };
  ASSERT_GE(korcam_add_stream_callback(cam, cb, &r), 0);
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  std::unique_lock lock(r.m);
  // A second call shows that the refused stop left the stream running.
  ASSERT_TRUE(r.cv.wait_for(lock, kPatience, [&] { return r.calls >= 2; }));
  EXPECT_EQ(r.stop_error, KORCAM_ERR_BUSY);
  EXPECT_EQ(r.take_error, KORCAM_ERR_BUSY);
  EXPECT_EQ(r.property_ok, 1);
}

TEST(KorcamStream, TakeVideoTimesOut) {
  auto cam = attach_and_open("colour5m");
  const auto f = format_of(cam);
  // At the slowest rate with an exposure of 2000 ms, no frame can be due within the 50 ms
  // time-out.
  ASSERT_TRUE(korcam_set_format(cam, &f, 1.875f));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 2000, 0));
  ASSERT_TRUE(korcam_set_timeout(cam, KORCAM_TIMEOUT_VIDEO, 50));
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  EXPECT_FALSE(korcam_take_video(cam, 1, nullptr));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_TIMEOUT);
}

// A simulated camera makes its pixels on the host: on a loaded machine that may take longer than the
// time-out, which a real sensor's read-out never depends on.
TEST(KorcamStream, TakeVideoDoesNotCountTheSimulationsPixelMakingAsLateness) {
  // The simulation is slowed by twice the time-out of 1000, and the take must succeed all the
  // same.
  auto cam = attach_and_open("mono1m:slow=2000");
  ASSERT_TRUE(korcam_set_timeout(cam, KORCAM_TIMEOUT_VIDEO, 1000));
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  EXPECT_TRUE(korcam_take_video(cam, 1, nullptr)) << korcam_last_error();
}

// The delivery thread of a simulated camera can be held up by the host (a starved thread, a
// callback): a frame due before the time-out is still the camera's, however late the thread hands it
// over. The callback holds the first frame for four time-outs.
TEST(KorcamStream, TakeVideoWaitsForAFrameTheDeliveryThreadIsLateWith) {
  auto cam = attach_and_open("mono1m");
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 1, 0));
  ASSERT_TRUE(korcam_set_timeout(cam, KORCAM_TIMEOUT_VIDEO, 50));
  std::atomic<bool> held{false};
  auto hold = [](void* context, uint8_t*, uint32_t) -> int32_t {
    // The exchange returns the old value, so only the first call sleeps: 200 ms, against a
    // time-out of 50 ms.
    if (!static_cast<std::atomic<bool>*>(context)->exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 1;
  };
  ASSERT_GE(korcam_add_stream_callback(cam, hold, &held), 0);
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  EXPECT_TRUE(korcam_take_video(cam, 1, nullptr)) << korcam_last_error();
}

TEST(KorcamStream, AbortWakesAWaitingTake) {
  auto cam = attach_and_open("colour5m");
  // The long exposure keeps the take waiting, so that it is the abort that ends it and not a
  // frame.
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 2000, 0));
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  std::atomic<bool> done{false};
  // Plain integers are enough, because the taker writes them before it ends and the test reads
  // them after the join.
  int32_t result = -1, error = 0;
  std::thread taker([&] {
    result = korcam_take_video(cam, 1, nullptr);
    error = korcam_last_error();
    done = true;
  });
  // The take may not be waiting yet: abort until it returns.
  while (!done) {
    korcam_abort_capture(cam);
    std::this_thread::yield();
  }
  taker.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, KORCAM_ERR_CANCELLED);
}

TEST(KorcamStream, ANewFormatTakesEffectWhileStreaming) {
  auto cam = attach_and_open("colour5m");
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  ASSERT_TRUE(korcam_take_video(cam, 1, nullptr));
  small_fast_format(cam);
  // Holds 313632 bytes, just one frame of the new format. The first take after the change must
  // already deliver that size, as a full frame would not fit.
  std::vector<uint8_t> buf(648 * 484);
  ASSERT_TRUE(korcam_take_video(cam, 1, buf.data()));
  EXPECT_EQ(video_info(cam).width, 648);
}

TEST(KorcamStream, GrabFailureInjected) {
  // Two frames come through and the third fails.
  auto cam = attach_and_open("mono1m:grab_fail=2");
  small_fast_format(cam);
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  EXPECT_TRUE(korcam_take_video(cam, 2, nullptr));
  EXPECT_FALSE(korcam_take_video(cam, 1, nullptr));
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_GRAB_FAILED);

  auto other = attach_and_open("mono1m");
  small_fast_format(other);
  ASSERT_TRUE(korcam_stream_control(other, KORCAM_STREAM_START, nullptr));
  ASSERT_TRUE(korcam_take_video(other, 2, nullptr));
  // The count starts again when the fault is set: the two frames taken before do not matter, one
  // more succeeds and the next fails.
  ASSERT_TRUE(korcam_sim::configure(1, "grab_fail=1"));
  EXPECT_TRUE(korcam_take_video(other, 1, nullptr)) << "counted from now";
  EXPECT_FALSE(korcam_take_video(other, 1, nullptr));
}

TEST(KorcamStream, UnplugWhileStreaming) {
  auto cam = attach_and_open("mono1m:unplug=3,colour5m");
  small_fast_format(cam);
  FrameCounter counter;
  ASSERT_GE(korcam_add_stream_callback(cam, &FrameCounter::on_frame, &counter), 0);
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  // The loop runs until the take fails. It may see fewer than 3 frames, because some can pass
  // between two takes, but the callback must have counted exactly 3.
  int taken = 0;
  while (korcam_take_video(cam, 1, nullptr)) ++taken;
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_DEVICE_REMOVED);
  EXPECT_LE(taken, 3);
  EXPECT_EQ(counter.count(), 3);
  // The other camera, colour5m, is still attached. The handle of the removed one stays open, but
  // asking for its state gives -1 and the same error.
  EXPECT_EQ(korcam_camera_count(), 1);
  EXPECT_EQ(korcam_stream_state(cam, 0), -1);
  EXPECT_EQ(korcam_last_error(), KORCAM_ERR_DEVICE_REMOVED);
}

TEST(KorcamStream, AutoExposureReachesTheTargetInWholeFlickerPeriods) {
  auto cam = attach_and_open("colour5m");
  small_fast_format(cam);  // 60 fps: exposures up to 16.7 ms
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_GAIN, 4, 0));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 0.5f, 0));
  // The last argument is the flicker period in milliseconds; 0 leaves the exposure free to take
  // any value.
  ASSERT_TRUE(korcam_auto_exposure_on(cam, 110, 0, 0, 0, 0, 0.0f));
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  std::vector<uint8_t> buf(648 * 484);
  double m = 0;
  // The exposure needs some frames to settle, so up to 100 are taken, ending early once the mean
  // is within 12 of the target.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(korcam_take_video(cam, 1, buf.data()));
    m = MeanLevel(buf);
    if (std::abs(m - 110) < 12) break;
  }
  EXPECT_NEAR(m, 110, 12);

  // With a period of 5 ms and a frame time of 16.7 ms, the exposure can settle on 5, 10 or 15 ms.
  ASSERT_TRUE(korcam_auto_exposure_on(cam, 110, 0, 0, 0, 0, 5.0f));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 0.5f, 0));  // far off: it must adjust
  ASSERT_TRUE(korcam_take_video(cam, 6, nullptr));
  const float e = korcam_test::property(cam, KORCAM_PROP_EXPOSURE);
  EXPECT_NEAR(std::fmod(e, 5.0f), 0.0f, 1e-3) << e;

  // Switched off before the exposure is written, since otherwise the next frames could change it
  // again.
  ASSERT_TRUE(korcam_auto_exposure_off(cam));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 1.0f, 0));
  ASSERT_TRUE(korcam_take_video(cam, 4, nullptr));
  EXPECT_EQ(korcam_test::property(cam, KORCAM_PROP_EXPOSURE), 1.0f) << "off: the exposure stays";
}

TEST(KorcamStream, InCameraAutoExposureRunsWhileItsFlagIsSet) {
  auto cam = attach_and_open("tap3m");
  const auto f = make_format(0, 0, 1920, 1456, 0, 4, 4);  // 120 fps
  ASSERT_TRUE(korcam_set_format(cam, &f, 1000));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_AE_TARGET, 100, KORCAM_FLAG_CAMERA_AE));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_GAIN, 8, 0));
  // The flag on this write is what starts the camera's own control; korcam_auto_exposure_on is not
  // called. A value above 0.2 after six frames shows that the camera has adjusted it.
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 0.2f, KORCAM_FLAG_CAMERA_AE));
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  ASSERT_TRUE(korcam_take_video(cam, 6, nullptr));
  const float adjusted = korcam_test::property(cam, KORCAM_PROP_EXPOSURE);
  EXPECT_GT(adjusted, 0.2f);
  // The same value written without the flag stops the control, so it must now stay exactly as it
  // is.
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 0.2f, 0));
  ASSERT_TRUE(korcam_take_video(cam, 6, nullptr));
  EXPECT_EQ(korcam_test::property(cam, KORCAM_PROP_EXPOSURE), 0.2f);
}

TEST(KorcamStream, RawProcessingRemovesTheColumnOffsetsOfFastReadout) {
  auto cam = attach_and_open("mono11m:noise=0:stage=0");  // rates 1, 2, 4, 8 at full height
  const auto window = make_format(0, 0, 512, 2672);
  ASSERT_TRUE(korcam_set_format(cam, &window, 8));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 30, 0));
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
  std::vector<uint8_t> fast(512 * 2672);
  ASSERT_TRUE(korcam_take_video(cam, 1, fast.data()));
  // Kept for later: its frame number lets the same frame be rendered again, and its flags tell the
  // processing what to remove.
  const auto info = video_info(cam);
  ASSERT_EQ(info.flags & KORCAM_INFO_COLUMN_OFFSETS, KORCAM_INFO_COLUMN_OFFSETS);
  ASSERT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_STOP, nullptr));

  // The rendering follows the current format, so at rate 1 it gives the same frame without the
  // offsets, as a reference.
  ASSERT_TRUE(korcam_set_format(cam, &window, 1));  // slowest rate: no offsets
  const auto clean = render(cam, info.frame_number);
  // The two must differ first, or the equality after processing would prove nothing.
  EXPECT_NE(fast, clean);
  // Works in place. The camera is already at its slowest rate here, so it is the flags in info,
  // not the current format, that call for the correction.
  ASSERT_TRUE(korcam_process_raw_frame(cam, fast.data(), &info));
  EXPECT_EQ(fast, clean);

  // A copy with the offset flag cleared, to show that an unmarked frame is left alone.
  KORCAM_FRAME_INFO plain = info;
  plain.flags &= ~KORCAM_INFO_COLUMN_OFFSETS;
  auto untouched = clean;
  ASSERT_TRUE(korcam_process_raw_frame(cam, untouched.data(), &plain));
  EXPECT_EQ(untouched, clean) << "frames without offsets stay as they are";
  plain.size = 0;
  EXPECT_FALSE(korcam_process_raw_frame(cam, untouched.data(), &plain));
}

TEST(KorcamStream, ClosingTheLastHandleStopsTheStream) {
  ASSERT_TRUE(korcam_sim::set_cameras("mono1m"));
  // Opened directly because the test closes the handle itself; the second handle is left to the
  // Camera wrapper.
  KORCAM_HANDLE h = korcam_open(1);
  ASSERT_NE(h, nullptr);
  FrameCounter counter;
  ASSERT_GE(korcam_add_stream_callback(h, &FrameCounter::on_frame, &counter), 0);
  ASSERT_TRUE(korcam_stream_control(h, KORCAM_STREAM_START, nullptr));
  ASSERT_TRUE(counter.wait_for(1));
  ASSERT_TRUE(korcam_close(h));
  // Read after the close, so an equal count later shows that no callback ran once the close had
  // returned.
  const int at_close = counter.count();
  korcam_test::Camera again(korcam_open(1));
  EXPECT_EQ(korcam_stream_state(again, 0), KORCAM_STATE_STOPPED);
  EXPECT_EQ(counter.count(), at_close) << "the callback went with its handle";
}
