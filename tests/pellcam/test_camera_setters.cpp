// The Update_ setters, frame-rate choice, taps and fast readout.
#include <functional>

#include "pellcam/test_camera_support.h"

using camtest::CameraTest;
using camtest::Property;
using camtest::PropertyWrite;
using camtest::PropertyWrites;
using camtest::SdkSpy;
using pellcam::CImagingParameters;
using pellcam::CPellixVision;

namespace {

// Drives CPellixVision through its settings and checks what reaches the simulated camera: which
// properties are written, in what order, and what the camera reports back. The tests attach models
// by name, open one through the fixture, change cam->parameters and call the matching Update_
// method. Wherever the spy's log is compared, it is cleared just before the action, so that writes
// made while opening don't count. One table of setters runs twice, because streamed and snapshot
// preview take the gains through different property ids.
constexpr uint32_t kWriteFlag = 0x80000000u;

// Setting and applying are separate steps: set only edits the parameters, and update pushes them
// to the camera. The two lists are compared as whole vectors, so their order is the required write
// order, and an empty list means that no property may be written.
struct Setter {
  const char* what;
  std::function<void(CImagingParameters&)> set;
  void (CPellixVision::*update)();
  std::vector<std::pair<int32_t, float>> streamed;  // properties written in streamed preview
  std::vector<std::pair<int32_t, float>> snapshot;  // ... and in snapshot preview
};

const std::vector<Setter>& Setters() {
  static const std::vector<Setter> table = {
      {"gain", [](auto& p) { p.gain = 3.5f; }, &CPellixVision::Update_Gain, {{40, 3.5f}}, {{51, 3.5f}}},
      {"analog colour gains",
       [](auto& p) {
         // Four different values make a swapped channel show. The lists follow the write order
         // red, green1, green2, blue, so the streamed ids run 41, 43, 44, 42 and not in numeric
         // order.
         p.gain_red = 1.5f;
         p.gain_green1 = 0.75f;
         p.gain_green2 = 0.8f;
         p.gain_blue = 2.5f;
       },
       &CPellixVision::Update_AnalogColorGains,
       {{41, 1.5f}, {43, 0.75f}, {44, 0.8f}, {42, 2.5f}},
       {{52, 1.5f}, {53, 0.75f}, {54, 0.8f}, {55, 2.5f}}},
      {"digital colour gains",
       [](auto& p) {
         // The digital gains have no counterpart in snapshot preview, so the empty second list
         // demands that the update writes nothing there.
         p.digital_red = 1.25f;
         p.digital_green = 0.5f;
         p.digital_blue = 3.0f;
       },
       &CPellixVision::Update_DigitalColorGains,
       {{72, 1.25f}, {73, 0.5f}, {74, 3.0f}},
       {}},
      {"gamma", [](auto& p) { p.gamma = 0.45f; }, &CPellixVision::Update_Gamma, {{5, 0.45f}}, {{5, 0.45f}}},
      {"contrast", [](auto& p) { p.contrast = 1.75f; }, &CPellixVision::Update_Contrast, {{1, 1.75f}}, {{1, 1.75f}}},
      {"brightness",
       [](auto& p) { p.brightness = -12.0f; },
       &CPellixVision::Update_Brightness,
       {{0, -12.0f}},
       {{0, -12.0f}}},
      {"saturation", [](auto& p) { p.saturation = 1.6f; }, &CPellixVision::Update_Saturation, {{3, 1.6f}}, {{3, 1.6f}}},
      {"hue", [](auto& p) { p.hue = 45.0f; }, &CPellixVision::Update_Hue, {{2, 45.0f}}, {{2, 45.0f}}},
      {"flip", [](auto& p) { p.flip_h = 1; }, &CPellixVision::Update_Flip, {{66, 3.0f}}, {{66, 3.0f}}},
  };
  return table;
}

// Checks each setting twice: the value read back shows that the camera took it, and the log shows
// that nothing else was written, nothing was left out and the order held. Parameters set by
// earlier rows stay set, so an update that wrote another row's property would fail here.
void ExpectReached(CPellixVision& cam, const Setter& s, bool snapshot) {
  SdkSpy::Get().Clear();
  s.set(cam.parameters);
  (cam.*s.update)();
  const auto& props = snapshot ? s.snapshot : s.streamed;
  std::vector<PropertyWrite> expected;
  for (const auto& [id, value] : props) {
    expected.push_back({id, value, kWriteFlag});
    EXPECT_FLOAT_EQ(Property(cam.camera, id), value) << s.what << " property " << id;
  }
  EXPECT_EQ(PropertyWrites(SdkSpy::Get().Calls()), expected) << s.what << (snapshot ? " in snapshot" : "");
}

}  // namespace

TEST_F(CameraTest, EverySetterReachesTheCameraInStreamedPreview) {
  Attach("colour1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  for (const auto& s : Setters()) ExpectReached(*cam, s, false);
}

TEST_F(CameraTest, EverySetterReachesTheStillPropertiesInSnapshotPreview) {
  Attach("colour1m");
  cam = Open();
  // 600 ms lies above the 500 ms limit of streamed preview. The assertion on snapshot_preview
  // matters because in the wrong mode every gain row would be compared with the wrong list.
  cam->parameters.exposure = 600.0f;
  cam->Update_ExposureTime();
  ASSERT_EQ(cam->snapshot_preview, 1);
  for (const auto& s : Setters()) ExpectReached(*cam, s, true);
}

TEST_F(CameraTest, FlipCodesAndSingleGreenModels) {
  Attach("hd1m");  // one green gain
  cam = Open();
  ASSERT_FALSE(name.empty());
  // The code is 2 when flip_v is 0, plus 1 when flip_h is set: {1, 0} gives 2 + 1 = 3, and {1, 1}
  // gives 0 + 1 = 1. With neither flip the code is therefore 2, not 0.
  const struct {
    int h, v;
    float code;
  } flips[] = {{0, 0, 2.0f}, {1, 0, 3.0f}, {0, 1, 0.0f}, {1, 1, 1.0f}};
  for (const auto& f : flips) {
    cam->parameters.flip_h = f.h;
    cam->parameters.flip_v = f.v;
    cam->Update_Flip();
    EXPECT_EQ(Property(cam->camera, KORCAM_PROP_FLIP), f.code) << f.h << f.v;
  }
  SdkSpy::Get().Clear();
  cam->Update_AnalogColorGains();
  cam->Update_DigitalColorGains();
  std::vector<int32_t> ids;
  for (const auto& w : PropertyWrites(SdkSpy::Get().Calls())) ids.push_back(w.id);
  // Both analog greens (43, 44) and the digital green (73) are left out; only red and blue are
  // written. The limits of 1 below leave the analog green gains no range to move in.
  EXPECT_EQ(ids, (std::vector<int32_t>{41, 42, 72, 74}));
  EXPECT_EQ(cam->minimum.gain_green1, 1.0f);
  EXPECT_EQ(cam->maximum.gain_green2, 1.0f);
}

TEST_F(CameraTest, CoolingIsSwitchedOnlyOnCooledModels) {
  Attach("cool1m,colour1m");
  cam = Open(1);
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(cam->maximum.cooling, 1);
  uint32_t flags = 0;
  cam->parameters.cooling = 1;
  cam->Update_Cooling();
  // Cooling is read from the flags that come back with the property, so the value itself is
  // ignored.
  Property(cam->camera, KORCAM_PROP_COOLING, &flags);
  EXPECT_EQ(flags, KORCAM_FLAG_COOLING_ON);
  cam->parameters.cooling = 0;
  cam->Update_Cooling();
  Property(cam->camera, KORCAM_PROP_COOLING, &flags);
  EXPECT_EQ(flags, 0u);
  // Assigning the next camera directly would construct it while this one still existed, and both
  // would share the fixture's look-up table, histogram, overlay and name.
  cam.reset();

  cam = Open(2);
  SdkSpy::Get().Clear();
  cam->parameters.cooling = 1;
  cam->Update_Cooling();
  EXPECT_TRUE(PropertyWrites(SdkSpy::Get().Calls()).empty());
}

TEST_F(CameraTest, ExposureChoosesTheSlowestRateWhosePeriodFits) {
  Attach("colour1m");  // 60, 30, 15, 7.5 fps at full sensor
  cam = Open();
  // The period must fit within the exposure. At 50 ms the periods of 60 fps (16.7 ms) and 30 fps
  // (33.3 ms) fit but that of 15 fps (66.7 ms) doesn't, so 30 fps is chosen. The index counts from
  // 1; it is 0 when no period fits, as at 16 ms, and the speed is then the fastest rate. The cases
  // jump up and down, so the rate has to change in both directions.
  const struct {
    float exposure;
    int rateIndex;
    double fps;
  } cases[] = {{50.0f, 2, 30.0}, {10.0f, 0, 60.0}, {200.0f, 4, 7.5}, {100.0f, 3, 15.0}, {16.0f, 0, 60.0}};
  for (const auto& c : cases) {
    cam->parameters.exposure = c.exposure;
    cam->Update_ExposureTime();
    EXPECT_EQ(cam->rate_index, c.rateIndex) << c.exposure;
    EXPECT_EQ(cam->Speed(), c.fps) << c.exposure;
    EXPECT_EQ(Property(cam->camera, KORCAM_PROP_EXPOSURE), c.exposure);
    EXPECT_EQ(cam->last_exposure, c.exposure);
  }
}

TEST_F(CameraTest, ExposureCrossingTheLimitSwitchesBetweenStreamedAndSnapshotPreview) {
  Attach("colour1m");
  cam = Open();
  // The gains are assigned without calling their updates. They reach the camera only because a
  // change of preview mode writes them again from the parameters.
  cam->parameters.gain = 2.0f;
  cam->parameters.gain_red = 1.5f;
  cam->parameters.exposure = 400.0f;
  cam->Update_ExposureTime();
  ASSERT_EQ(cam->snapshot_preview, 0);

  SdkSpy::Get().Clear();
  cam->parameters.exposure = 600.0f;
  cam->Update_ExposureTime();
  EXPECT_EQ(cam->snapshot_preview, 1);
  auto calls = SdkSpy::Get().Calls();
  ASSERT_FALSE(calls.empty());
  // Fast frames must begin before anything else that the spy records, and the snapshot handed over
  // already carries the new exposure.
  EXPECT_EQ(calls[0].fn, "fast_begin");
  EXPECT_EQ(calls[0].snapshot.exposure_ms, 600.0f);
  EXPECT_EQ(calls[0].snapshot.timeout_ms, 3600.0f);
  EXPECT_EQ(calls[0].snapshot.format.width, 1280);
  // The still exposure goes first, then the overall gain and the four colour gains. The untouched
  // ones are written too, at 1.
  const std::vector<PropertyWrite> toSnapshot = {{50, 600.0f, kWriteFlag}, {51, 2.0f, kWriteFlag},
                                                 {52, 1.5f, kWriteFlag},   {53, 1.0f, kWriteFlag},
                                                 {54, 1.0f, kWriteFlag},   {55, 1.0f, kWriteFlag}};
  EXPECT_EQ(PropertyWrites(calls), toSnapshot);
  EXPECT_EQ(cam->Preview(0, 0, 0), 1);  // frames keep coming, now as fast frames

  cam->parameters.exposure = 700.0f;  // still above: only the still exposure changes
  SdkSpy::Get().Clear();
  cam->Update_ExposureTime();
  EXPECT_EQ(PropertyWrites(SdkSpy::Get().Calls()), (std::vector<PropertyWrite>{{50, 700.0f, kWriteFlag}}));

  SdkSpy::Get().Clear();
  cam->parameters.exposure = 500.0f;  // at the limit is streamed again
  cam->Update_ExposureTime();
  EXPECT_EQ(cam->snapshot_preview, 0);
  calls = SdkSpy::Get().Calls();
  ASSERT_FALSE(calls.empty());
  // Fast frames have to end before any streamed property is written.
  EXPECT_EQ(calls[0].fn, "fast_end");
  auto writes = PropertyWrites(calls);
  ASSERT_GE(writes.size(), 2u);
  // Only the first two writes and the last are pinned: streamed exposure, gain, and digital blue
  // at the end. Red gain is checked by reading it back, so the order in between is left open.
  EXPECT_EQ(writes[0], (PropertyWrite{20, 500.0f, kWriteFlag}));
  EXPECT_EQ(writes[1], (PropertyWrite{40, 2.0f, kWriteFlag}));
  EXPECT_EQ(writes.back(), (PropertyWrite{74, 1.0f, kWriteFlag}));
  EXPECT_EQ(Property(cam->camera, KORCAM_PROP_GAIN_RED), 1.5f);
  EXPECT_EQ(cam->Preview(0, 0, 0), 1);
}

TEST_F(CameraTest, TapModelsSwitchTapsAtTheirThreshold) {
  Attach("tap1m");  // dual tap below 100 ms
  cam = Open();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(Property(cam->camera, KORCAM_PROP_TAP_MODE), 1.0f);
  // Kept as a copy, since the rate list is replaced whenever the tap mode changes.
  const float fastest = cam->rates.front();
  cam->parameters.exposure = 150.0f;
  cam->Update_ExposureTime();
  EXPECT_EQ(Property(cam->camera, KORCAM_PROP_TAP_MODE), 0.0f);
  EXPECT_LT(cam->rates.front(), fastest);  // the rate list was read again for one tap
  cam->parameters.exposure = 20.0f;
  cam->Update_ExposureTime();
  EXPECT_EQ(Property(cam->camera, KORCAM_PROP_TAP_MODE), 1.0f);
  EXPECT_EQ(cam->rates.front(), fastest);

  // At 20 ms the exposure alone would select dual tap, so single tap here comes from switching
  // multi-tap off.
  cam->EnableMultiTap(0);
  EXPECT_EQ(cam->multi_tap, 0);
  EXPECT_EQ(Property(cam->camera, KORCAM_PROP_TAP_MODE), 0.0f);
  SdkSpy::Get().Clear();
  cam->EnableMultiTap(0);  // no change, nothing done
  EXPECT_TRUE(SdkSpy::Get().Calls().empty());
}

TEST_F(CameraTest, RateSwitchingModelsChangeRateAtTheirThreshold) {
  Attach("slow3m");  // 8 fps fast, 2 fps at 380 ms and more
  cam = Open();
  ASSERT_FALSE(name.empty());
  cam->parameters.exposure = 400.0f;
  cam->Update_ExposureTime();
  EXPECT_EQ(cam->Speed(), 2.0);
  EXPECT_EQ(Property(cam->camera, KORCAM_PROP_EXPOSURE), 400.0f);
  cam->parameters.exposure = 100.0f;
  cam->Update_ExposureTime();
  EXPECT_EQ(cam->Speed(), 8.0);
  // One frame period at 8 fps less 1 ms: 125 - 1 = 124 ms.
  EXPECT_EQ(cam->_critical_exposure_time(), 1000.0f / 8.0f - 1.0f);
}

TEST_F(CameraTest, VeryFastReadoutOnTheModelsThatOfferIt) {
  Attach("fast2m,colour1m");
  cam = Open(1);
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(cam->GetVeryFast(), 1);
  cam->SetVeryFast(1);
  EXPECT_EQ(cam->fast_rate, 15.0f);
  EXPECT_EQ(cam->Speed(), 15.0);
  cam->SetVeryFast(0);
  EXPECT_EQ(cam->Speed(), 10.0);
  cam.reset();

  cam = Open(2);
  EXPECT_EQ(cam->GetVeryFast(), 0);
  SdkSpy::Get().Clear();
  cam->SetVeryFast(1);
  // Stricter than looking at property writes: a model without the mode must cause no recorded SDK
  // call of any kind.
  EXPECT_TRUE(SdkSpy::Get().Calls().empty());
}

TEST_F(CameraTest, JpegQualityIndexSelectsTheCompressionLevel) {
  Attach("colour1m");
  cam = Open();
  ASSERT_FALSE(name.empty());
  const struct {
    int index;
    float quality;
  } cases[] = {{0, 99.0f}, {1, 95.0f}, {2, 85.0f}, {3, 70.0f}, {4, 50.0f}, {5, 99.0f}, {-1, 99.0f}};
  for (const auto& c : cases) {
    SdkSpy::Get().Clear();
    cam->JpegQuality(c.index);
    EXPECT_EQ(PropertyWrites(SdkSpy::Get().Calls()), (std::vector<PropertyWrite>{{256, c.quality, kWriteFlag}}))
        << "index " << c.index;
  }
}
