// The engines on a streaming simulated camera: frames arrive on the SDK's delivery thread while the
// user-interface thread pauses, resumes, changes settings and stops. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "capture/tools/engines/bitmap_overlay.h"
#include "capture/tools/engines/flat_field.h"
#include "capture/tools/engines/focus_meter.h"
#include "capture/tools/engines/histogram_overlay.h"
#include "capture/tools/engines/saturation_overlay.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace kp::capture::test {
namespace {

// Polls until done() holds or 60 s pass (a guard against hanging, not a measure of speed).
template <class F>
bool WaitFor(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct EngineThreads : ::testing::Test {
  KORCAM_HANDLE camera = nullptr;
  void SetUp() override {
    ASSERT_TRUE(korcam_sim::set_cameras("small:noise=0:stage=0"));
    camera = korcam_open(1);
    ASSERT_NE(camera, nullptr);
    korcam_set_property(camera, KORCAM_PROP_EXPOSURE, 1.0f, 0);
  }
  void TearDown() override {
    if (camera) {
      korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
      korcam_close(camera);
    }
  }
};

TEST_F(EngineThreads, AllEnginesPauseResumeAndStopWhileFramesArrive) {
  EngineEnv env = DefaultEngineEnv();
  CFlatField flat(camera, nullptr, nullptr, env);
  ASSERT_EQ(flat.Calibrate(), 1);
  korcam_stream_control(camera, KORCAM_STREAM_START, nullptr);

  CSaturationOverlay saturation(camera, nullptr, env);
  std::atomic<int> counts{0};
  saturation.EventPixelCount = [&](int32_t) { ++counts; };
  CHistogramOverlay histogram(camera, nullptr, env);
  histogram.SetColours(0, 0, 255, 255, 255, 0);
  CBitmapOverlayEngine overlay(camera, nullptr, env);
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  ASSERT_TRUE(korcam_get_format(camera, &f, &rate));
  CFocusMeter focus(camera, f.width, f.height, 0);
  std::atomic<int> posts{0};
  focus.post = [&](int32_t) { ++posts; };

  ASSERT_EQ(saturation.Start(), 1);
  ASSERT_EQ(histogram.Start(), 1);
  ASSERT_EQ(overlay.Start(), 1);
  ASSERT_EQ(flat.Start(1), 1);
  ASSERT_EQ(focus.AddCallback(), 1);
  IFrameEngine* all[] = {&saturation, &overlay, &flat, &histogram, &focus};

  for (int round = 0; round < 5; ++round) {
    const int seen = counts.load(), posted = posts.load();
    ASSERT_TRUE(WaitFor([&] { return counts.load() > seen && posts.load() > posted; }));
    // The pause-all of a stream change: pause, wait for idle, change, resume.
    for (IFrameEngine* e : all) e->Pause(1);
    ASSERT_TRUE(WaitFor([&] {
      for (IFrameEngine* e : all)
        if (e->IsBusy()) return false;
      return true;
    }));
    saturation.SetColourRamp(50, 255, 50, 0, 255, 0);
    overlay.SetPlacement(round % 3, 1);
    for (IFrameEngine* e : all) e->Pause(0);
    // Settings changed while running.
    saturation.recolour = round % 2;
    overlay.SetAlpha(10.0f * round);
  }
  EXPECT_EQ(saturation.Stop(), 1);
  EXPECT_EQ(histogram.Stop(), 1);
  EXPECT_EQ(overlay.Stop(), 1);
  EXPECT_EQ(flat.Stop(), 1);
  EXPECT_EQ(focus.RemoveCallback(), 1);
  EXPECT_EQ(flat.Detach(), 1);
}

}  // namespace
}  // namespace kp::capture::test
