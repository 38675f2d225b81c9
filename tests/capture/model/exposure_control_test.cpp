// Exposure and frame-rate control on simulated cameras.
#include <gtest/gtest.h>

#include "capture/model/exposure_control.h"
#include "capture/model/camera_fixture.h"

namespace kp::capture::test {
namespace {

// The three lists are parallel: entry i holds a rate, the longest exposure it admits and whether
// it may be used. For 300 ms the rate 30 (100 ms) is too fast, and 7.5 (500 ms) is the fastest
// that still fits, so the index is 1. The exposures 100 and 500 lie exactly on a maximum, which
// still counts as admitted.
TEST(ExposureRateChoice, FastestUsableRateThatAdmitsTheExposure) {
  const std::vector<float> rates = {1, 7.5f, 30}, maxima = {2000, 500, 100};
  const std::vector<int32_t> all = {1, 1, 1};
  struct Case {
    float exposure;
    int32_t index;
  } cases[] = {{300, 1}, {1500, 0}, {50, 2}, {100, 2}, {500, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(CExposureControl::ChooseRateIndex(c.exposure, rates, maxima, all), c.index) << c.exposure;
  // Unusable rates are skipped; with none usable the slowest rate is taken.
  EXPECT_EQ(CExposureControl::ChooseRateIndex(50, rates, maxima, {1, 1, 0}), 1);
  EXPECT_EQ(CExposureControl::ChooseRateIndex(50, rates, maxima, {0, 0, 0}), 0);
  // The same rates in descending order: the fallback looks for the lowest rate, not for index 0,
  // so it lands on the last entry.
  EXPECT_EQ(CExposureControl::ChooseRateIndex(50, {30, 7.5f, 1}, {100, 500, 2000}, {0, 0, 0}), 2);
  // Empty lists have no slowest rate to fall back on, so callers must be ready for -1 as an index.
  EXPECT_EQ(CExposureControl::ChooseRateIndex(50, {}, {}, {}), -1);
}

class ExposureControl : public CameraTest {
 protected:
  // Keeps the handle in the fixture so that TearDown can close it. The check does not stop the
  // test, so a failed open goes on with a null camera.
  KORCAM_HANDLE Open(const char* model) {
    Attach(model);
    camera = korcam_open(1);
    EXPECT_NE(camera, nullptr);
    return camera;
  }
  // The camera is closed before the base class tears down. A test that closes it itself must reset
  // the handle to null, or it would be closed twice.
  void TearDown() override {
    if (camera) korcam_close(camera);
    CameraTest::TearDown();
  }
  // Rate and Exposure ask the camera itself rather than the CExposureControl under test, so a
  // setting that was recorded but never sent shows up as a difference.
  float Rate() {
    KORCAM_FRAME_FORMAT f{};
    float rate = 0;
    korcam_get_format(camera, &f, &rate);
    return rate;
  }
  float Exposure() {
    float v = 0;
    uint32_t flags = 0;
    korcam_get_property(camera, KORCAM_PROP_EXPOSURE, &v, &flags);
    return v;
  }
  KORCAM_HANDLE camera = nullptr;
};

TEST_F(ExposureControl, MeasuresTheLongestExposureOfEveryRate) {
  Open("colour5m");  // full sensor: 1.875, 3.75, 7.5 and 15 frames per second
  CExposureControl ec(camera);
  ASSERT_EQ(ec.GetRateCount(), 4);
  EXPECT_FLOAT_EQ(ec.Rates()[0], 1.875f);
  EXPECT_FLOAT_EQ(ec.RateMaximum()[0], 2000.0f);
  // At 15 frames per second one frame lasts 1000 / 15 = 66.67 ms, which bounds the exposure.
  EXPECT_NEAR(ec.RateMaximum()[3], 1000.0f / 15, 0.01);
  EXPECT_FLOAT_EQ(ec.maximumVideoExposure, 2000.0f);
  // Each rate's window starts where the next faster rate's ends.
  EXPECT_NEAR(ec.RateMinimum()[0], ec.RateMaximum()[1], 0.01);
  // No faster rate exists above the last entry, so its window reaches down to 0.
  EXPECT_FLOAT_EQ(ec.RateMinimum()[3], 0.0f);
  // Starts at the fastest rate.
  EXPECT_EQ(ec.GetRateIndex(), 3);
  EXPECT_FLOAT_EQ(Rate(), 15.0f);
  EXPECT_FLOAT_EQ(ec.stillMaximum, 10000.0f);
}

TEST_F(ExposureControl, ExposureInsideTheRateWindowKeepsTheRateAndTheStream) {
  Open("colour5m");
  CExposureControl ec(camera);
  ASSERT_TRUE(korcam_stream_control(camera, KORCAM_STREAM_START, nullptr));
  // 30 ms lies within the 0 to 66.67 ms window of the current rate, so only the exposure is sent
  // and the result is 1.
  EXPECT_EQ(ec.SetExposure(30.0f, 0), 1);
  EXPECT_FLOAT_EQ(Exposure(), 30.0f);
  EXPECT_FLOAT_EQ(Rate(), 15.0f);
  EXPECT_EQ(korcam_stream_state(camera, 0), KORCAM_STATE_NO_DISPLAY);
}

TEST_F(ExposureControl, LongerExposuresMoveTheStreamToASlowerRate) {
  Open("colour5m");
  CExposureControl ec(camera);
  int window = 0;
  ASSERT_TRUE(korcam_stream_control(camera, KORCAM_STREAM_WINDOW, &window));
  // The cases build on each other, because each starts at the rate the previous one left. 100 ms
  // exceeds the 66.67 ms of 15 frames per second and moves to 7.5. 1500 ms gives 1 because 300 ms
  // had already moved the camera to 1.875, and 50 ms returns to the fastest rate.
  struct Case {
    float exposure;
    int32_t result;
    float rate;
  } cases[] = {{100, 2, 7.5f}, {300, 2, 1.875f}, {1500, 1, 1.875f}, {50, 2, 15.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(ec.SetExposure(c.exposure, 0), c.result) << c.exposure;
    EXPECT_FLOAT_EQ(Rate(), c.rate) << c.exposure;
    EXPECT_FLOAT_EQ(Exposure(), c.exposure) << c.exposure;
    // The stream runs again into the same window.
    EXPECT_EQ(korcam_stream_state(camera, 0), KORCAM_STATE_WINDOW);
    EXPECT_EQ(korcam_video_window(camera), &window);
  }
}

TEST_F(ExposureControl, ExposuresAboveTheMaximumAreClampedOrRefused) {
  Open("colour5m");
  CExposureControl ec(camera);
  // A small excess is clamped and a larger one refused: 0.05 ms over the maximum of 2000 ms is
  // taken as 2000, while 0.2 ms over gives 0.
  EXPECT_NE(ec.SetExposure(2000.05f, 0), 0);
  EXPECT_FLOAT_EQ(Exposure(), 2000.0f);
  EXPECT_EQ(ec.SetExposure(2000.2f, 0), 0);
  EXPECT_NE(ec.SetExposure(-5.0f, 0), 0);
  EXPECT_FLOAT_EQ(ec.minimumExposure, 0.0f);
  // The camera's own minimum applies to what it really takes.
  EXPECT_LE(Exposure(), 0.11f);
}

TEST_F(ExposureControl, Model1271RunsAtTenOrFifteenFramesPerSecondAfterARateChange) {
  Open("fast2m");
  CExposureControl ec(camera);
  EXPECT_EQ(ec.SetExposure(300.0f, 0), 2);
  // The recorded index and the camera's real rate differ on this model, so the rate cannot be
  // looked up in the table from the index.
  EXPECT_EQ(ec.GetRateIndex(), 0);  // the table's choice is recorded
  EXPECT_FLOAT_EQ(Rate(), 10.0f);
  ec.SetFastMode(1);
  EXPECT_EQ(ec.SetExposure(30.0f, 0), 2);
  EXPECT_FLOAT_EQ(Rate(), 15.0f);
  EXPECT_FLOAT_EQ(ec.stillMaximum, 2000.0f);
}

TEST_F(ExposureControl, WithNoUsableRateTheSlowestIsChosen) {
  Open("colour5m");
  CExposureControl ec(camera);
  const int32_t none[4] = {0, 0, 0, 0};
  ASSERT_EQ(ec.SetRateEnabled(none, 4), 1);
  // The list must have one entry for each of the four rates; a shorter one is refused.
  EXPECT_EQ(ec.SetRateEnabled(none, 3), 0);
  EXPECT_EQ(ec.SetExposure(100.0f, 0), 2);
  EXPECT_EQ(ec.GetRateIndex(), 0);
  EXPECT_FLOAT_EQ(Rate(), 1.875f);
}

TEST_F(ExposureControl, FrozenRateKeepsTheFormatAndRefusesRateChanges) {
  Open("colour5m");
  CExposureControl ec(camera);
  ec.SetFrozen(1);
  EXPECT_EQ(ec.SetFrameRate(3.75f), 0);
  EXPECT_EQ(ec.SelectRate(0), 0);
  // The result is 2 although 100 ms does not fit the frozen rate and the camera stays at 15, so a
  // 2 alone does not prove that the format changed.
  EXPECT_EQ(ec.SetExposure(100.0f, 0), 2);
  EXPECT_FLOAT_EQ(Rate(), 15.0f);
}

TEST_F(ExposureControl, WithoutARateListNothingIndexesAnEmptyTable) {
  CExposureControl ec(nullptr);  // every SDK call fails
  EXPECT_EQ(ec.GetRateCount(), 0);
  EXPECT_TRUE(ec.Rates().empty());
  EXPECT_EQ(ec.SetExposure(0.0f, 0), 0);
  EXPECT_EQ(ec.SelectRate(1), 0);
  // The two getters report a failed read as -1, whereas stillMaximum falls back to 0.
  EXPECT_FLOAT_EQ(ec.GetExposure(), -1.0f);
  EXPECT_FLOAT_EQ(ec.GetFrameRate(), -1.0f);
  EXPECT_FLOAT_EQ(ec.stillMaximum, 0.0f);
}

TEST_F(ExposureControl, StillTimeOutIsLongerOnSlowReadoutCameras) {
  struct Case {
    const char* model;
    bool slow;
    float timeout;
  } cases[] = {{"slow3m_b", true, 8000.0f}, {"slow3m", true, 8000.0f}, {"colour5m", false, 7000.0f}};
  for (const Case& c : cases) {
    Open(c.model);
    CExposureControl ec(camera);
    EXPECT_EQ(ec.IsSlowReadout(), c.slow) << c.model;
    EXPECT_FLOAT_EQ(ec.CaptureTimeout(1000.0f), c.timeout) << c.model;
    if (c.slow) {
      EXPECT_FLOAT_EQ(ec.stillMaximum, 5000.0f) << c.model;  // none reported
    }
    // Each case attaches another model, so the old camera is closed first and the handle cleared
    // for TearDown.
    korcam_close(camera);
    camera = nullptr;
  }
}

}  // namespace
}  // namespace kp::capture::test
