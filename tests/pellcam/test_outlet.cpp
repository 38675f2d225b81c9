// Outlet mode: the camera lock held from entry to exit, the three modes'
// exposures and gains, previews and captures in 8 and 16 bits, grey output,
// the 16-bit fall-back and failed frames.
#include <algorithm>
#include <cstring>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pellcam/test_stills_support.h"

using camtest::CameraTest;
using camtest::Property;
using camtest::PropertyWrite;
using camtest::SdkCall;
using camtest::SdkSpy;
using stilltest::FrameTap;
using stilltest::TapScope;

namespace {

constexpr uint32_t kWrite = 0x80000000u;

class OutletTest : public CameraTest {
 protected:
  void OpenCamera(const std::string& list) {
    Attach(list);
    cam = Open();
    ASSERT_FALSE(name.empty());
    const size_t n = static_cast<size_t>(cam->pixels) * 3;
    rgb24.assign(n, 0x5A);
    rgb48.assign(n, 0x5A5A);
  }
  uint8_t* Out48() { return reinterpret_cast<uint8_t*>(rgb48.data()); }
  void Note(const std::string& event) {
    std::lock_guard<std::mutex> guard(orderLock);
    order.push_back(event);
  }
  // A thread that waits for the camera lock and notes when it has it.
  std::thread LockProbe(std::latch& started) {
    return std::thread([this, &started] {
      started.count_down();
      std::lock_guard<std::recursive_mutex> guard(cam->camera_lock);
      Note("probe");
    });
  }
  std::vector<uint8_t> Convert24(const std::vector<uint8_t>& raw, bool sixteen, int highQuality) {
    std::vector<uint8_t> out(rgb24.size());
    const KORCAM_CONVERSION c = cam->_conversion(highQuality, 1);
    EXPECT_TRUE(
        korcam_convert_rgb24(cam->camera, out.data(), raw.data(), cam->sensor_width, cam->sensor_height, sixteen, &c));
    return out;
  }
  std::vector<uint16_t> Convert48(const std::vector<uint8_t>& raw) {
    std::vector<uint16_t> out(rgb48.size());
    const KORCAM_CONVERSION c = cam->_conversion(1, 1);
    EXPECT_TRUE(
        korcam_convert_rgb48(cam->camera, out.data(), raw.data(), cam->sensor_width, cam->sensor_height, 1, &c));
    return out;
  }
  KORCAM_FRAME_INFO LastStill() {
    KORCAM_FRAME_INFO info{};
    info.size = sizeof info;
    EXPECT_TRUE(korcam_still_frame_info(cam->camera, &info));
    return info;
  }
  static std::vector<PropertyWrite> StillWrites() {
    std::vector<PropertyWrite> out;
    for (const auto& w : camtest::PropertyWrites(SdkSpy::Get().Calls()))
      if (w.id == KORCAM_PROP_STILL_EXPOSURE || w.id == KORCAM_PROP_STILL_GAIN) out.push_back(w);
    return out;
  }

  std::vector<uint8_t> rgb24;
  std::vector<uint16_t> rgb48;
  std::mutex orderLock;
  std::vector<std::string> order;
};

}  // namespace

// ---- the camera lock ----

// Threads that want the camera lock wait from Enter to Leave, while the
// outlet calls of either thread go on.
TEST_F(OutletTest, HoldsTheCameraLockFromEnterToLeave) {
  OpenCamera("colour1m");
  ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  cam->EnterOutletMode(0, 100.0f, 8);
  std::latch started(2);
  std::thread setter([&] {
    started.count_down();
    cam->Update_Flip();  // takes the camera lock
    Note("flip");
  });
  std::thread probe = LockProbe(started);
  started.wait();
  int previewed = 0;
  std::thread preview([&] { previewed = cam->OutletPreview(rgb24.data()); });
  preview.join();
  EXPECT_EQ(previewed, 1);
  EXPECT_EQ(cam->OutletCapture(Out48(), 10.0f, 1.0f, 0), 1);
  EXPECT_EQ(cam->OutletPreview(rgb24.data()), 1);
  Note("leave");
  cam->LeaveOutletMode();
  setter.join();
  probe.join();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], "leave");
  EXPECT_EQ(cam->Preview(0, 0, 0), 1);  // live frames flow again
}

// Leave on another thread, or without Enter, changes nothing; Enter again on
// the entering thread does not hold the lock twice.
TEST_F(OutletTest, OnlyTheEnteringThreadLeaves) {
  OpenCamera("colour1m");
  cam->LeaveOutletMode();
  cam->EnterOutletMode(0, 100.0f, 8);
  cam->EnterOutletMode(0, 100.0f, 8);
  std::thread other([&] { cam->LeaveOutletMode(); });
  other.join();
  std::latch started(1);
  std::thread probe = LockProbe(started);
  started.wait();
  EXPECT_EQ(cam->OutletPreview(rgb24.data()), 1);  // still in fast frames
  Note("leave");
  cam->LeaveOutletMode();
  probe.join();
  EXPECT_EQ(order, (std::vector<std::string>{"leave", "probe"}));
}

// A camera in snapshot preview leaves its fast frames for the outlet's
// full-sensor ones and gets its live fast frames back on leaving.
TEST_F(OutletTest, SnapshotPreviewResumesAfterLeave) {
  OpenCamera("colour1m");
  cam->PreviewInSnapshotMode(1);
  SdkSpy::Get().Clear();
  cam->EnterOutletMode(0, 100.0f, 8);
  cam->LeaveOutletMode();
  std::vector<SdkCall> fast;
  for (const auto& c : SdkSpy::Get().Calls())
    if (c.fn == "fast_begin" || c.fn == "fast_end") fast.push_back(c);
  ASSERT_EQ(fast.size(), 4u);
  EXPECT_EQ(fast[0].fn, "fast_end");
  EXPECT_EQ(fast[1].fn, "fast_begin");
  EXPECT_EQ(fast[1].snapshot.format.width, cam->sensor_width);
  EXPECT_EQ(fast[1].snapshot.format.height, cam->sensor_height);
  EXPECT_EQ(fast[2].fn, "fast_end");
  EXPECT_EQ(fast[3].fn, "fast_begin");
  const KORCAM_FRAME_FORMAT live = cam->_format();
  EXPECT_EQ(std::memcmp(&fast[3].snapshot.format, &live, sizeof live), 0);
  EXPECT_EQ(cam->snapshot_preview, 1);
  cam->PreviewInSnapshotMode(0);
}

// ---- modes ----

// Mode 2 caps the camera's exposure and makes up the rest by scaling preview
// samples; a capture exposes the full time at its own gain.
TEST_F(OutletTest, ExposureSimulationCapsTheCameraAndScalesThePreview) {
  OpenCamera("colour1m");
  cam->EnterOutletMode(2, 10.0f, 8);
  cam->OutletGain(1.5f);
  cam->OutletExpo(40.0f);
  EXPECT_FLOAT_EQ(cam->outlet_exposure, 40.0f);
  EXPECT_FLOAT_EQ(Property(cam->camera, KORCAM_PROP_STILL_EXPOSURE), 10.0f);
  {
    TapScope tap;
    ASSERT_EQ(cam->OutletPreview(rgb24.data()), 1);
    const auto frames = FrameTap::Get().Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FLOAT_EQ(LastStill().exposure_ms, 10.0f);
    std::vector<uint8_t> scaled(frames[0]);
    for (auto& v : scaled) v = static_cast<uint8_t>(std::min(v * 4, 255));
    EXPECT_TRUE(rgb24 == Convert24(scaled, false, 0));
  }
  {
    TapScope tap;
    SdkSpy::Get().Clear();
    ASSERT_EQ(cam->OutletCapture(Out48(), 40.0f, 2.0f, 0), 1);
    const auto frames = FrameTap::Get().Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FLOAT_EQ(LastStill().exposure_ms, 40.0f);
    EXPECT_FLOAT_EQ(LastStill().gain, 2.0f);
    const std::vector<PropertyWrite> expected = {{KORCAM_PROP_STILL_EXPOSURE, 40.0f, kWrite},
                                                 {KORCAM_PROP_STILL_GAIN, 2.0f, kWrite},
                                                 {KORCAM_PROP_STILL_GAIN, 1.5f, kWrite},
                                                 {KORCAM_PROP_STILL_EXPOSURE, 10.0f, kWrite}};
    EXPECT_EQ(StillWrites(), expected);
    // 8-bit samples fill the high bytes of the 48-bit capture.
    const std::vector<uint8_t> high = Convert24(frames[0], false, 1);
    std::vector<uint16_t> expectedPixels(high.size());
    std::transform(high.begin(), high.end(), expectedPixels.begin(), [](uint8_t v) { return v << 8; });
    EXPECT_TRUE(rgb48 == expectedPixels);
  }
  cam->LeaveOutletMode();
}

// Mode 1 exposes exposure x gain at unity gain, then restores the outlet's.
TEST_F(OutletTest, UnityGainCaptureExposesTheProductAtGainOne) {
  OpenCamera("colour2m");  // its gains go down to 1
  cam->EnterOutletMode(1, 0.0f, 16);
  ASSERT_EQ(cam->outlet_bits, 16);
  cam->OutletExpo(30.0f);
  cam->OutletGain(3.0f);
  TapScope tap;
  SdkSpy::Get().Clear();
  ASSERT_EQ(cam->OutletCapture(Out48(), 20.0f, 2.0f, 0), 1);
  EXPECT_FLOAT_EQ(LastStill().exposure_ms, 40.0f);
  EXPECT_FLOAT_EQ(LastStill().gain, 1.0f);
  const std::vector<PropertyWrite> expected = {{KORCAM_PROP_STILL_EXPOSURE, 40.0f, kWrite},
                                               {KORCAM_PROP_STILL_GAIN, 1.0f, kWrite},
                                               {KORCAM_PROP_STILL_GAIN, 3.0f, kWrite},
                                               {KORCAM_PROP_STILL_EXPOSURE, 30.0f, kWrite}};
  EXPECT_EQ(StillWrites(), expected);
  const auto frames = FrameTap::Get().Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].size(), static_cast<size_t>(cam->pixels) * 2);
  EXPECT_TRUE(rgb48 == Convert48(frames[0]));
  cam->LeaveOutletMode();
}

// Mode 0 without a grab converts the frame the last preview took.
TEST_F(OutletTest, CaptureWithoutGrabUsesTheLastPreviewFrame) {
  OpenCamera("colour1m");
  cam->EnterOutletMode(0, 0.0f, 16);
  TapScope tap;
  ASSERT_EQ(cam->OutletPreview(rgb24.data()), 1);
  ASSERT_EQ(cam->OutletCapture(Out48(), 10.0f, 1.0f, 1), 1);
  const auto frames = FrameTap::Get().Frames();
  ASSERT_EQ(frames.size(), 1u);  // the capture read no frame
  EXPECT_TRUE(rgb48 == Convert48(frames[0]));
  EXPECT_TRUE(rgb24 == Convert24(frames[0], true, 0));
  cam->LeaveOutletMode();
}

// A frame that cannot be read is reported and leaves the output as it was,
// and a capture without grab has no preview frame to fall back on.
TEST_F(OutletTest, FailedFramesAreReportedAndNotReused) {
  OpenCamera("colour1m");
  cam->EnterOutletMode(0, 0.0f, 8);
  TapScope tap;
  ASSERT_EQ(cam->OutletPreview(rgb24.data()), 1);
  const std::vector<uint8_t> first = rgb24;
  FrameTap::Get().FailTake(1);
  EXPECT_EQ(cam->OutletPreview(rgb24.data()), 0);
  EXPECT_TRUE(rgb24 == first);
  EXPECT_EQ(cam->OutletCapture(Out48(), 10.0f, 1.0f, 1), 0);
  EXPECT_TRUE(std::all_of(rgb48.begin(), rgb48.end(), [](uint16_t v) { return v == 0x5A5A; }));
  FrameTap::Get().FailTake(2);
  EXPECT_EQ(cam->OutletCapture(Out48(), 10.0f, 1.0f, 0), 0);
  EXPECT_TRUE(std::all_of(rgb48.begin(), rgb48.end(), [](uint16_t v) { return v == 0x5A5A; }));
  cam->LeaveOutletMode();
}

// ---- sample depth and grey output ----

TEST_F(OutletTest, SixteenBitsFallBackToEightWithoutSixteenBitFrames) {
  OpenCamera("hd1m");
  SdkSpy::Get().Clear();
  cam->EnterOutletMode(0, 0.0f, 16);
  EXPECT_EQ(cam->outlet_bits, 8);
  std::vector<int32_t> formats;
  for (const auto& c : SdkSpy::Get().Calls())
    if (c.fn == "fast_begin") formats.push_back(c.snapshot.format.pixel_format);
  EXPECT_EQ(formats, (std::vector<int32_t>{KORCAM_PIXEL_GREY16, KORCAM_PIXEL_GREY8}));
  EXPECT_EQ(cam->OutletPreview(rgb24.data()), 1);
  cam->LeaveOutletMode();
}

// Grey output comes in the colour output's row order: on a mono camera, whose
// colour conversion gives three equal samples, both modes show one picture.
TEST_F(OutletTest, GreyOutputMatchesTheColourPictureOfAMonoCamera) {
  OpenCamera("mono1m:noise=0:stage=0");
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    cam->EnterOutletMode(0, 0.0f, bits);
    ASSERT_EQ(cam->outlet_bits, bits);
    std::vector<uint8_t> preview[2];
    std::vector<uint16_t> capture[2];
    for (int mono : {0, 1}) {
      cam->SetMonoMode(mono);
      ASSERT_EQ(cam->OutletPreview(rgb24.data()), 1);
      ASSERT_EQ(cam->OutletCapture(Out48(), 10.0f, 1.0f, 1), 1);
      preview[mono] = rgb24;
      capture[mono] = rgb48;
    }
    cam->SetMonoMode(0);
    EXPECT_TRUE(preview[0] == preview[1]);
    EXPECT_TRUE(capture[0] == capture[1]);
    cam->LeaveOutletMode();
  }
}
