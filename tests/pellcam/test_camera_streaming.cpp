// Streaming threads, display frames and auto exposure.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "pellcam/test_camera_support.h"

using camtest::CameraTest;
using camtest::Property;
using camtest::SdkSpy;
using pellcam::CFrameSemaphore;
using pellcam::CPellixVision;

namespace {

// Runs the camera's streaming threads on simulated frames and checks what Preview leaves in the
// display buffer, from look-up table, histogram and overlay to failures and auto exposure.
// Expected pictures are built separately, by rendering a frame of the same simulated camera and
// converting it through the SDK; switching noise and stage movement off makes live frames match
// it. Where auto exposure runs on the streaming threads, the tests reach the shared parameters
// through Load and Store. The exposure arithmetic is tested by direct calls with auto exposure
// off.
template <typename T>
T Load(T& v) {
  return std::atomic_ref<T>(v).load();
}
// The parameters are plain fields, so an ordinary write while a streaming thread reads them would
// be a data race. Both arguments determine T: a float field needs 1.0f, as 1 would not compile.
template <typename T>
void Store(T& v, T x) {
  std::atomic_ref<T>(v).store(x);
}

// The frame the still camera delivers, converted as the live stream converts it.
std::vector<uint8_t> ExpectedFrame(CPellixVision& cam) {
  const int w = cam.frame_width, h = cam.frame_height;
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h), rgb(raw.size() * 3);
  EXPECT_TRUE(korcam_sim::render_frame(cam.camera, 0, raw.data()));
  // Live frames use the fast demosaic. The high-quality one gives different bytes, which the
  // reconverting test depends on.
  const KORCAM_CONVERSION c{KORCAM_DEMOSAIC_FAST, 1};
  korcam_convert_rgb24(cam.camera, rgb.data(), raw.data(), w, h, 0, &c);
  return rgb;
}

// Copies only the bytes of the current frame, three per pixel, as the buffer may be larger than
// that: 1280 x 1024 gives 3,932,160 bytes.
std::vector<uint8_t> Display(const CPellixVision& cam) {
  return {cam.display_buffer.begin(),
          cam.display_buffer.begin() + static_cast<ptrdiff_t>(cam.frame_width) * cam.frame_height * 3};
}

// Tests in which the streaming threads run beside the caller (the set run
// under ThreadSanitizer).
class StreamingTest : public CameraTest {};

}  // namespace

// ---- the semaphore ----

TEST(FrameSemaphore, DropsReleasesPastItsMaximum) {
  CFrameSemaphore s(0, 3);
  // Five releases against a maximum of 3 leave a count of 3, so three acquires succeed and the
  // fourth fails.
  for (int i = 0; i < 5; ++i) s.Release();
  EXPECT_EQ(s.Count(), 3);
  EXPECT_TRUE(s.TryAcquire());
  EXPECT_TRUE(s.TryAcquire());
  EXPECT_TRUE(s.TryAcquire());
  EXPECT_FALSE(s.TryAcquire());
}

TEST(FrameSemaphore, AcquireWaitsForARelease) {
  CFrameSemaphore s(0, 3);
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    s.Acquire();
    acquired = true;
  });
  // The result doesn't depend on which thread gets there first: a release made before the waiter
  // arrives stays in the count. If the wake-up were lost, the join would hang.
  s.Release();
  waiter.join();
  EXPECT_TRUE(acquired);
  EXPECT_EQ(s.Count(), 0);
}

// ---- display frames ----

TEST_F(StreamingTest, DisplayFramesArriveWithTheLookUpTableApplied) {
  // Without noise and stage movement every frame is the same, so it doesn't matter which one
  // Preview happens to show.
  Attach("colour1m:noise=0:stage=0");
  cam = Open();
  ASSERT_FALSE(name.empty());
  const std::vector<uint8_t> plain = ExpectedFrame(*cam);
  ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  EXPECT_TRUE(Display(*cam) == plain);

  // Inverted channels, applied.
  const int one = 1;
  const float x1 = 0.0f, y1 = 0.0f, x2 = 1.0f, y2 = 1.0f;
  lut.Set(&one, &x1, &y1, &x2, &y2, &one, &x1, &y1, &x2, &y2, &one, &x1, &y1, &x2, &y2);
  // Set only defines the curves; this separate switch makes the display use them.
  lut.Apply_Set(&one);
  std::vector<uint8_t> mapped = plain;
  lut.Map08(static_cast<int>(mapped.size() / 3), mapped.data());
  // Guards the test itself: if the table changed nothing, a display that ignored it would also
  // pass. The expected bytes come from Map08, so what is tested is that the display path agrees
  // with it.
  ASSERT_NE(mapped, plain);
  ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  EXPECT_TRUE(Display(*cam) == mapped);
}

// Separate curves per channel, through the fast mapping and the portable one.
TEST_F(StreamingTest, DisplayFramesTakeEachChannelThroughItsOwnTable) {
  Attach("colour1m:noise=0:stage=0");
  cam = Open();
  ASSERT_FALSE(name.empty());
  const std::vector<uint8_t> plain = ExpectedFrame(*cam);
  const int no = 0, yes = 1;
  const float z = 0.0f, o = 1.0f, a = 0.2f, b = 0.7f, c = 0.9f, d = 0.3f;
  // Three unlike curves, so that mixed-up channels show: an inverted full-range line, a falling
  // line from (0.2, 0.7) to (0.9, 0.3), and a rising one from (0, 0.2) to (0.7, 1).
  lut.Set(&yes, &z, &z, &o, &o, &no, &a, &b, &c, &d, &no, &z, &a, &b, &o);
  lut.Apply_Set(&yes);
  std::vector<uint8_t> mapped = plain;
  lut.Map08(static_cast<int>(mapped.size() / 3), mapped.data());
  ASSERT_NE(mapped, plain);
  for (const bool portable : {false, true}) {
    // The variable is changed while the camera is already open, so the second pass reaches the
    // portable loop only if the library looks at it again after the first frame. It is removed
    // afterwards so that later tests get the fast mapping.
    if (portable) setenv("PELLCAM_PLAIN_LUT", "1", 1);
    ASSERT_EQ(cam->Preview(0, 0, 0), 1);
    EXPECT_TRUE(Display(*cam) == mapped) << (portable ? "portable loop" : "fast mapping");
    unsetenv("PELLCAM_PLAIN_LUT");
  }
}

TEST_F(StreamingTest, HistogramCountsTheFrameBeforeTheLookUpTable) {
  Attach("colour1m:noise=0:stage=0");
  cam = Open();
  const std::vector<uint8_t> plain = ExpectedFrame(*cam);
  const int one = 1;
  lut.Apply_Set(&one);
  const float x1 = 0.2f, y1 = 0.0f, x2 = 0.4f, y2 = 1.0f, zero = 0;
  const int no = 0;
  // Steep curves, which would clearly shift the counts if the histogram were taken after the
  // mapping.
  lut.Set(&no, &x1, &y1, &x2, &y2, &no, &zero, &zero, &x2, &y2, &no, &x1, &y1, &x2, &y2);
  ASSERT_EQ(cam->Preview(1, 0, 0), 1);

  pellcam::CHistogram reference;
  reference.Generate(reinterpret_cast<const pellcam::RGBTRIPLE*>(plain.data()), static_cast<int>(plain.size() / 3));
  std::lock_guard<std::mutex> guard(histogram.lock);
  EXPECT_EQ(histogram.type, 3);
  // The total counts pixels, 1,310,720 for the full sensor, not bytes.
  EXPECT_EQ(histogram.total, 1280 * 1024);
  EXPECT_EQ(histogram.counts, reference.counts);
  EXPECT_EQ(histogram.image, reference.image);
}

TEST_F(StreamingTest, SkippingConsumesAFrameAndLeavesTheDisplay) {
  Attach("colour1m");
  cam = Open();
  // A known filling, so that any write to the display buffer can be seen.
  std::fill(cam->display_buffer.begin(), cam->display_buffer.end(), 0x5A);
  const int before = cam->display_slot;
  ASSERT_EQ(cam->Preview(1, 1, 0), 1);
  EXPECT_NE(cam->display_slot, before);
  EXPECT_TRUE(std::all_of(cam->display_buffer.begin(), cam->display_buffer.end(), [](uint8_t b) { return b == 0x5A; }));
  std::lock_guard<std::mutex> guard(histogram.lock);
  // The histogram was requested as well, but skipping wins: the frame is consumed and not counted.
  EXPECT_EQ(histogram.total, 0);
}

TEST_F(StreamingTest, TheNewestConvertedFrameIsShown) {
  Attach("colour1m:noise=0");  // the stage moves: frames differ
  cam = Open();
  // With nobody pulling, the grab thread fills two slots and then keeps
  // replacing its third; both filled slots get converted.
  while (cam->rgb_ready.Count() < 2) std::this_thread::yield();
  const size_t slot = cam->rgb_slot_bytes;
  // Slot 0 was filled first and holds the older frame; slot 1 starts rgb_slot_bytes further on.
  // Both are copied before Preview runs, because taking frames frees the slots for new ones.
  const std::vector<uint8_t> older(cam->rgb_ring.begin(), cam->rgb_ring.begin() + slot);
  const std::vector<uint8_t> newer(cam->rgb_ring.begin() + slot, cam->rgb_ring.begin() + 2 * slot);
  ASSERT_NE(older, newer);
  ASSERT_EQ(cam->display_slot, 0);
  ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  EXPECT_TRUE(Display(*cam) == newer);
  EXPECT_EQ(cam->display_slot, 2);  // past the skipped frame and the one shown
}

TEST_F(StreamingTest, ReconvertingUsesTheHighQualityDemosaic) {
  Attach("colour1m:noise=0:stage=0");
  cam = Open();
  const int w = cam->frame_width, h = cam->frame_height;
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h), rgb(raw.size() * 3);
  ASSERT_TRUE(korcam_sim::render_frame(cam->camera, 0, raw.data()));
  const KORCAM_CONVERSION high{KORCAM_DEMOSAIC_HIGH_QUALITY, 1};
  korcam_convert_rgb24(cam->camera, rgb.data(), raw.data(), w, h, 0, &high);
  // If both demosaics gave the same picture, the final comparison would prove nothing.
  ASSERT_NE(rgb, ExpectedFrame(*cam));
  ASSERT_EQ(cam->Preview(0, 0, 1), 1);
  EXPECT_TRUE(Display(*cam) == rgb);
}

TEST_F(StreamingTest, OverlayIsStampedOnTheDisplayExceptItsWhite) {
  Attach("colour1m:noise=0:stage=0");
  cam = Open();
  const std::vector<uint8_t> plain = ExpectedFrame(*cam);
  const int s = pellcam::CBitmapOverlay::kUnitSlot, ow = 8, oh = 4;
  overlay.width[s] = ow;
  overlay.height[s] = oh;
  overlay.pixels[s] = new uint8_t[ow * oh * 3];
  for (int i = 0; i < ow * oh; ++i) {
    uint8_t* p = overlay.pixels[s] + i * 3;
    // The third byte carries the pixel's index, so an overlay shifted by even one pixel is
    // noticed.
    p[0] = 10, p[1] = 20, p[2] = static_cast<uint8_t>(i);
  }
  std::memset(overlay.pixels[s], 255, 3);  // the first pixel is white: transparent
  overlay.placement = 3;                   // bottom right of the sensor
  overlay.loaded = 1;
  overlay.on_preview = 1;
  ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  const std::vector<uint8_t> shown = Display(*cam);
  const int W = 1280, H = 1024;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const size_t at = (static_cast<size_t>(y) * W + x) * 3;
      // Position within the overlay, whose top left corner lies at (1272, 1020). Frame pixel
      // (1273, 1020) gives ox = 1, oy = 0 and so overlay pixel 1. No upper bound is needed, as the
      // overlay ends at the edge of the frame.
      const int ox = x - (W - ow), oy = y - (H - oh);
      const bool inside = ox >= 0 && oy >= 0 && !(ox == 0 && oy == 0);
      const uint8_t* want = inside ? overlay.pixels[s] + (oy * ow + ox) * 3 : plain.data() + at;
      if (std::memcmp(shown.data() + at, want, 3) != 0) {
        ADD_FAILURE() << "pixel " << x << ", " << y;
        // Stops at the first wrong pixel; a misplaced picture could otherwise report over a
        // million failures.
        return;
      }
    }
  }
}

TEST_F(StreamingTest, OverlayIsPlacedByTheRegionEachFrameWasGrabbedFrom) {
  Attach("colour1m:noise=0:stage=0");
  cam = Open();
  const int s = pellcam::CBitmapOverlay::kUnitSlot, ow = 8, oh = 4, W = 1280, H = 1024;
  overlay.width[s] = ow;
  overlay.height[s] = oh;
  overlay.pixels[s] = new uint8_t[ow * oh * 3];
  for (int i = 0; i < ow * oh; ++i) {
    uint8_t* p = overlay.pixels[s] + i * 3;
    p[0] = 10, p[1] = 20, p[2] = static_cast<uint8_t>(i);
  }
  overlay.placement = 3;  // bottom right of the sensor: inside both regions
  overlay.loaded = 1;
  overlay.on_preview = 1;
  const pellcam::CRect whole{0, 0, W, H}, corner{640, 512, W, H};
  // The region changes on another thread while frames of both are in the rings.
  std::atomic<bool> cropping{true};
  std::thread cropper([&] {
    // Odd rounds crop to the corner and even ones restore the whole sensor. The last round, 12, is
    // even, and the final check of the width relies on that.
    for (int i = 1; i <= 12; ++i) {
      pellcam::CRect r = i % 2 ? corner : whole;
      cam->Crop(&r);
    }
    cropping = false;
  });
  // A few frames past the last crop show its region.
  std::string fault;
  // The count of frames starts only once the cropping has ended, so the loop covers all the crops
  // and five frames more. Problems are kept in a string instead of asserted, because returning
  // before the join would destroy a running std::thread and end the program.
  for (int after = 0; after < 5 && fault.empty(); after += cropping ? 0 : 1) {
    if (cam->Preview(0, 0, 0) != 1) {
      fault = "no display frame";
      break;
    }
    const pellcam::FrameGeometry g = cam->display_geometry;
    // Origin and size must belong to the same region; a mixture means that a frame was paired with
    // the geometry of another.
    const bool isCorner = g.x == corner.left && g.y == corner.top && g.width == corner.Width() &&
                          g.height == corner.Height() && g.region_width == corner.Width();
    const bool isWhole = g.x == 0 && g.y == 0 && g.width == W && g.height == H && g.region_height == H;
    if (!isCorner && !isWhole) {
      fault = "a frame of neither region: " + std::to_string(g.x) + ", " + std::to_string(g.y);
      break;
    }
    for (int i = 0; i < ow * oh && fault.empty(); ++i) {
      // Goes from sensor to frame coordinates by subtracting the frame's origin. Overlay pixel 0
      // is at (1272, 1020) in a whole frame and at (632, 508) in a corner frame.
      const int x = W - ow + i % ow - g.x, y = H - oh + i / ow - g.y;
      const uint8_t* shown = cam->display_buffer.data() + (static_cast<size_t>(y) * g.width + x) * 3;
      if (std::memcmp(shown, overlay.pixels[s] + i * 3, 3) != 0)
        fault = "overlay pixel " + std::to_string(i) + " missing in a frame " + std::to_string(g.width) + " wide";
    }
  }
  cropper.join();
  EXPECT_EQ(fault, "");
  EXPECT_EQ(cam->display_geometry.width, W);
}

// ---- failures ----

TEST_F(StreamingTest, CameraUnpluggedWhileStreamingStopsTheDisplayFrames) {
  Attach("colour1m");
  cam = Open();
  ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  korcam_sim::unplug(1);
  // Frames grabbed or converted before the camera went may still be shown.
  int frames = 0;
  while (cam->Preview(0, 0, 0) && frames < 10) ++frames;
  // A few frames may still be in the rings. The cap of 10 in the loop keeps the test from running
  // on if the display never stops.
  EXPECT_LE(frames, 3);
  EXPECT_EQ(cam->running, 0);
  EXPECT_EQ(cam->Preview(0, 0, 0), 0);
  cam.reset();  // ends without waiting for the camera
}

TEST_F(StreamingTest, AFailedGrabClosesTheStreamAndALaterStartOpensIt) {
  // The fixed serial makes the name of the defaults file known for the check further down.
  Attach("colour1m:serial=31");
  cam = Open();
  ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  korcam_sim::configure(1, "grab_fail=0");
  int frames = 0;
  while (cam->Preview(0, 0, 0) && frames < 10) ++frames;
  EXPECT_LE(frames, 3);
  EXPECT_EQ(cam->Preview(0, 0, 0), 0);
  // The camera object still exists here, so it was the failed grab that closed the stream, not the
  // destructor.
  EXPECT_EQ(korcam_stream_state(cam->camera, 0), KORCAM_STATE_STOPPED);
  cam.reset();
  // The defaults are there even though streaming had already failed when the object was destroyed.
  EXPECT_TRUE(std::filesystem::exists(DefaultFile(31)));

  // A count this high keeps the failure out of reach, so the same simulated camera can stream for
  // a new object.
  korcam_sim::configure(1, "grab_fail=1000000000");
  cam = Open();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(korcam_stream_state(cam->camera, 0), KORCAM_STATE_NO_DISPLAY);
  EXPECT_EQ(cam->Preview(0, 0, 0), 1);
  EXPECT_EQ(cam->Preview(0, 0, 0), 1);
}

// ---- auto exposure ----

TEST_F(CameraTest, MeanIntensityTakesTheBrightestOfEachTwoByTwoBlock) {
  Attach("colour1m");
  cam = Open();
  // The block maxima are added, multiplied by 4 and divided by all pixels, in integers: two blocks
  // give (10 + 200) * 4 / 8 = 105. Pixels left over at an odd edge add nothing but still count in
  // the divisor, so the odd height gives 8 * 4 / 6 = 5.
  const struct {
    const char* what;
    int w, h;
    std::vector<uint8_t> raw;
    int mean;
  } cases[] = {
      {"one block", 2, 2, {1, 2, 3, 40}, 40},
      {"two blocks", 4, 2, {0, 0, 0, 10, 200, 0, 0, 0}, (10 + 200) * 4 / 8},
      {"odd height leaves the last row out", 2, 3, {0, 8, 0, 0, 255, 255}, 8 * 4 / 6},
      {"odd width leaves the last column out", 3, 2, {0, 0, 255, 9, 0, 255}, 9 * 4 / 6},
      {"all dark", 2, 2, {0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cam->_mean_intensity(c.raw.data(), c.w, c.h), c.mean) << c.what;
  // 2 x 2 maxima of 255 over a whole frame do not overflow the sum.
  std::vector<uint8_t> bright(static_cast<size_t>(4096) * 4096, 255);
  // There are 2048 x 2048 blocks; 4 times the sum of their maxima is 4,278,190,080, beyond a
  // signed 32-bit integer.
  EXPECT_EQ(cam->_mean_intensity(bright.data(), 4096, 4096), 255);
}

TEST_F(CameraTest, ExposureAdjustmentScalesTowardsTheTargetUpToTheLimit) {
  Attach("colour1m");
  cam = Open();  // auto exposure is off: only this test thread adjusts
  const struct {
    float exposure;
    int target, mean;
    float limit;
    float result;
    int limitHit;
  } cases[] = {
      {100.0f, 100, 200, 400.0f, 50.0f, 0},
      {10.0f, 155, 1, 200.0f, 200.0f, 1},     // a mean of 0 below the target: scaled by target / 1
      {0.01f, 155, 1, 400.0f, 7.75f, 0},      // very short exposures start from 0.05 ms
      {100.0f, 100, 100, 400.0f, 100.0f, 0},  // close enough: nothing changes
      {100.0f, 100, 99, 400.0f, 100.0f * 100 / 99, 0},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that a flag set by the one before can't be mistaken for a new hit.
    cam->ae_limit_hit = 0;
    cam->ae_time_limit = c.limit;
    cam->parameters.exposure = c.exposure;
    cam->parameters.auto_exposure_target = c.target;
    cam->_adjust_exposure_time(c.mean);
    EXPECT_FLOAT_EQ(cam->parameters.exposure, c.result) << c.exposure << " " << c.mean;
    EXPECT_EQ(cam->ae_limit_hit, c.limitHit) << c.exposure << " " << c.mean;
  }
  // Shows that the adjustment was also sent to the camera, not just stored in the parameters.
  EXPECT_FLOAT_EQ(Property(cam->camera, KORCAM_PROP_EXPOSURE), 100.0f * 100 / 99);

  // Too bright at a long exposure: first cut to one frame period of the fastest rate.
  cam->parameters.exposure = 100.0f;
  // Returns 1 when it shortened the exposure and 0 when there was nothing to cut. The fastest rate
  // of 60 fps gives 1000 / 60 - 1, about 15.7 ms.
  EXPECT_EQ(cam->_reset_exposure_time(), 1);
  EXPECT_FLOAT_EQ(cam->parameters.exposure, 1000.0f / 60.0f - 1.0f);
  EXPECT_EQ(cam->_reset_exposure_time(), 0);
}

TEST_F(StreamingTest, AutoExposureStopsAtItsTimeLimit) {
  Attach("colour1m");
  cam = Open();
  cam->ae_time_limit = 3.0f;
  Store(cam->parameters.exposure, 1.0f);
  cam->Update_ExposureTime();
  Store(cam->parameters.auto_exposure_target, 250);
  // Switched on last, so that the streaming threads find the starting exposure, the limit and the
  // target already in place.
  Store(cam->parameters.auto_exposure, 1);
  for (int i = 0; i < 100 && !cam->ae_limit_hit; ++i) ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  EXPECT_EQ(cam->ae_limit_hit, 1);
  Store(cam->parameters.auto_exposure, 0);
  // Read only after auto exposure is off. The exposure must stop exactly at the limit, not merely
  // below it.
  EXPECT_EQ(Load(cam->parameters.exposure), 3.0f);
  cam->ae_limit_hit = 0;  // the application clears it after reporting
}

TEST_F(StreamingTest, AutoExposureShortensAnOverexposedPicture) {
  Attach("colour1m");
  cam = Open();
  Store(cam->parameters.exposure, 400.0f);
  cam->Update_ExposureTime();
  Store(cam->parameters.auto_exposure_target, 10);
  Store(cam->parameters.auto_exposure, 1);
  // Ends at the first reduction, so only the direction of the change is tested, not the exposure
  // finally reached.
  for (int i = 0; i < 100 && Load(cam->parameters.exposure) >= 400.0f; ++i) ASSERT_EQ(cam->Preview(0, 0, 0), 1);
  Store(cam->parameters.auto_exposure, 0);
  EXPECT_LT(Load(cam->parameters.exposure), 400.0f);
}

TEST_F(StreamingTest, ExposureUpdatesFromTheCallerAndAutoExposureAreSerialised) {
  Attach("colour1m");
  cam = Open();
  Store(cam->parameters.auto_exposure_target, 128);
  Store(cam->parameters.auto_exposure, 1);
  std::atomic<bool> stop{false};
  std::thread live([&] {
    // Keeps taking frames so that auto exposure has work to do while the main thread applies its
    // own exposures; it also ends if Preview fails.
    while (!stop && cam->Preview(0, 0, 0)) {
    }
  });
  for (int i = 0; i < 40; ++i) {
    Store(cam->parameters.exposure, i % 2 ? 20.0f : 70.0f);
    cam->Update_ExposureTime();
  }
  Store(cam->parameters.auto_exposure, 0);
  stop = true;
  live.join();
  // The streaming threads are still alive after the join. Holding the camera lock keeps an
  // exposure update from coming between the two reads. Which side wrote last can't be foretold, so
  // the camera is compared with last_exposure and not with a fixed number.
  std::lock_guard<std::recursive_mutex> guard(cam->camera_lock);
  // What was applied last is what the camera has.
  EXPECT_EQ(Property(cam->camera, KORCAM_PROP_EXPOSURE), cam->last_exposure);
}
