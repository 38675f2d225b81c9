// The long exposure against the simulated camera: frames in order, Cancel, and a camera that stops
// answering.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "capture/model/camera_fixture.h"
#include "capture/model/long_exposure.h"

namespace kp::capture::test {
namespace {

// Collects the progress texts. The lock covers SetText while a take runs; the test reads the list
// without it, which is fine only once CaptureLongExposure has returned.
class RecordingUi : public ILongExposureUi {
 public:
  void SetText(const std::string& text) override {
    std::lock_guard lock(mutex);
    texts.push_back(text);
  }
  std::mutex mutex;
  std::vector<std::string> texts;
};

class LongExposure : public CameraTest {
 protected:
  // Takes the frame format from the camera in the current settings, so OpenIntoSettings has to
  // come first. Unity colour gains leave the channels unweighted.
  KORCAM_SNAPSHOT Snapshot(float exposure) {
    KORCAM_SNAPSHOT s{};
    s.exposure_ms = exposure;
    s.gain = 2.0f;
    s.gain_red = s.gain_blue = s.gain_green1 = s.gain_green2 = 1.0f;
    float rate = 0;
    EXPECT_TRUE(korcam_get_format(CurrentSettings().camera, &s.format, &rate));
    return s;
  }
  // Counts one byte per delivered pixel, so it fits 8-bit formats only. The window is in sensor
  // pixels, hence the division: 1376 x 1040 with a factor of 2 gives 688 x 520 = 357760 bytes.
  static size_t FrameBytes(const KORCAM_SNAPSHOT& s) {
    return static_cast<size_t>(s.format.width / s.format.subsample_x) * (s.format.height / s.format.subsample_y);
  }
};

TEST_F(LongExposure, TakesEveryFrameOneAfterAnother) {
  Attach("colour1m:noise=0:stage=0");
  KORCAM_HANDLE cam = OpenIntoSettings();
  const KORCAM_SNAPSHOT snap = Snapshot(20.0f);
  const size_t bytes = FrameBytes(snap);
  // All frames share one block, with frame i starting at i * bytes. A smaller buffer would be
  // overrun by the later frames.
  std::vector<uint8_t> buffer(3 * bytes, 0xEE);
  RecordingUi ui;
  CancelSignal cancel;
  const LongExposureResult r = CaptureLongExposure(cam, snap, 3, buffer.data(), &ui, &cancel);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.error, 0);
  // Each frame holds a picture: the marker value no longer fills it.
  for (int i = 0; i < 3; ++i) {
    const auto first = buffer.begin() + static_cast<long>(i * bytes);
    // One changed byte is enough to pass, so this shows that the frame was written, not that its
    // picture is right.
    EXPECT_NE(std::count(first, first + static_cast<long>(bytes), 0xEE), static_cast<long>(bytes)) << i;
  }
  ASSERT_FALSE(ui.texts.empty());
  EXPECT_EQ(ui.texts.front().substr(0, 17), "0 frame captured,");
  EXPECT_NE(ui.texts.front().find("seconds before\nthe next frame is captured"), std::string::npos);
  // Fast-frame mode is left: the stream format can be used again.
  EXPECT_TRUE(korcam_stream_control(cam, KORCAM_STREAM_START, nullptr));
}

TEST_F(LongExposure, CancelEndsTheTakeAndLeavesFastFrameMode) {
  Attach("colour1m");
  KORCAM_HANDLE cam = OpenIntoSettings();
  const KORCAM_SNAPSHOT snap = Snapshot(300.0f);
  std::vector<uint8_t> buffer(3 * FrameBytes(snap));
  CancelSignal cancel;
  // Camera time stands still: no frame can end the take, only the cancel.
  korcam_sim::drive_clock(true);
  // The signal may be set before the take begins or while it waits; both must end it with the same
  // error.
  std::thread canceller([&] { cancel.Set(); });
  const LongExposureResult r = CaptureLongExposure(cam, snap, 3, buffer.data(), nullptr, &cancel);
  canceller.join();
  // The clock has to run again before the snapshot below, which needs 300 ms of camera time. Its
  // success shows that the cancelled take left the camera usable.
  korcam_sim::drive_clock(false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, KORCAM_ERR_CANCELLED);
  EXPECT_TRUE(korcam_take_snapshot(cam, &snap, buffer.data()));
}

TEST_F(LongExposure, ACameraThatStopsAnsweringEndsWithATimeOut) {
  Attach("colour1m:stall");
  KORCAM_HANDLE cam = OpenIntoSettings();
  const KORCAM_SNAPSHOT snap = Snapshot(20.0f);
  std::vector<uint8_t> buffer(2 * FrameBytes(snap));
  CancelSignal cancel;
  // Short limits keep the test quick, since the stalled camera makes the take wait until its time
  // runs out.
  LongExposureLimits limits;
  limits.frameGraceMs = 200;
  limits.pollMs = 50;
  const LongExposureResult r = CaptureLongExposure(cam, snap, 2, buffer.data(), nullptr, &cancel, limits);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, KORCAM_ERR_TIMEOUT);
}

}  // namespace
}  // namespace kp::capture::test
