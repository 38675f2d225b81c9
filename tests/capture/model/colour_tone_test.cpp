// The colour and tone dialogs' camera side on simulated cameras, against the figures of their
// description: slider positions, what a move, Reset and Initialize write, and what is reported.
// No Qt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/model/camera_fixture.h"
#include "capture/model/colour_tone.h"

namespace kp::capture::test {
namespace {

// The helpers read and write the camera directly, past the classes under test, so a test can
// compare what reached the camera with what the settings record holds. Reports are collected in
// reported, and an empty list means nothing was reported.
class ColourTone : public CameraTest {
 protected:
  // The camera at enumeration position 1 of that list, open in the current settings.
  CurrentSettingsRecord& Open(const std::string& camera) {
    Attach(camera);
    OpenIntoSettings();
    return CurrentSettings();
  }
  static float Read(int32_t prop) {
    // A failed read does not end the test, so the starting value -999 makes the comparisons that
    // follow fail visibly.
    float v = -999;
    uint32_t flags = 0;
    EXPECT_TRUE(korcam_get_property(CurrentSettings().camera, prop, &v, &flags)) << prop;
    return v;
  }
  static void Write(int32_t prop, float v) {
    ASSERT_TRUE(korcam_set_property(CurrentSettings().camera, prop, v, 0)) << prop;
  }
  ToneReport Reporter() {
    return [this](const std::string& text) { reported.push_back(text); };
  }
  std::vector<std::string> reported;
};

// The 0.5 for rounding is always added, also below zero, so contrast 0.5 opens at -49: -50 + 0.5 =
// -49.5, cut towards zero. Reset leaves out the 0.5 and gives -50 for the same contrast.
TEST_F(ColourTone, ContrastPositionsAreRoundedAtOpeningAndNotAfterReset) {
  Open("small");
  // Contrast c > 1: trunc(min((c - 1) x 25 + 0.5, 100)); else trunc(max((c - 1) x 100 + 0.5, -100)).
  const struct {
    float contrast;
    int32_t position;
  } cases[] = {{2.0f, 25}, {0.5f, -49}, {5.0f, 100}, {1.0f, 0}};
  for (const auto& k : cases) {
    Write(KORCAM_PROP_CONTRAST, k.contrast);
    // The position is worked out when the object is created, so each contrast needs a new one
    // after the camera has been written.
    CToneCurve tone(CurrentSettings(), Reporter());
    EXPECT_FLOAT_EQ(CurrentSettings().contrast, k.contrast);
    EXPECT_EQ(tone.Position(CToneCurve::kContrast), k.position) << k.contrast;
  }
  Write(KORCAM_PROP_CONTRAST, 0.5f);
  CToneCurve tone(CurrentSettings(), Reporter());
  ASSERT_TRUE(tone.Move(CToneCurve::kContrast, 60));  // p / 25 + 1
  // 60 / 25 + 1 = 3.4.
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_CONTRAST), 3.4f);
  tone.Reset();
  EXPECT_EQ(tone.Position(CToneCurve::kContrast), -50);
  // Reset returns to the value found at opening and writes it to the camera.
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_CONTRAST), 0.5f);
  EXPECT_TRUE(reported.empty());
}

TEST_F(ColourTone, BrightnessAndGammaFollowTheirSlidersAndInitializeRestoresTheDefaults) {
  CurrentSettingsRecord& s = Open("small");
  s.gamma = 1.5f;
  CToneCurve tone(s, Reporter());
  // The stored gamma goes to the camera at opening.
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAMMA), 1.5f);
  // Gamma positions are 25 per unit, cut to a whole number: 1.5 x 25 = 37.5 gives 37, and 2.0
  // gives 50.
  EXPECT_EQ(tone.Position(CToneCurve::kGamma), 37);
  ASSERT_TRUE(tone.Move(CToneCurve::kBrightness, -37));
  EXPECT_FLOAT_EQ(s.brightness, -37.0f);
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_BRIGHTNESS), -37.0f);
  ASSERT_TRUE(tone.Move(CToneCurve::kGamma, 50));
  EXPECT_FLOAT_EQ(s.gamma, 2.0f);
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAMMA), 2.0f);
  // The value's own position writes nothing.
  EXPECT_FALSE(tone.Move(CToneCurve::kGamma, 50));
  EXPECT_FALSE(tone.Move(CToneCurve::kBrightness, -37));
  tone.Initialize();
  EXPECT_EQ(tone.Position(CToneCurve::kContrast), 0);
  EXPECT_EQ(tone.Position(CToneCurve::kBrightness), 0);
  EXPECT_EQ(tone.Position(CToneCurve::kGamma), 37);
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_CONTRAST), 1.0f);
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_BRIGHTNESS), 0.0f);
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAMMA), 1.5f);
  EXPECT_TRUE(reported.empty());
}

TEST_F(ColourTone, ARefusedContrastIsReportedAndTheStoredValueIsTheSlidersOwn) {
  // With fail=1 the camera refuses to set or get the contrast, while the slider keeps working on
  // the stored value.
  CurrentSettingsRecord& s = Open("small:fail=1");
  s.contrast = 1.3f;
  CToneCurve tone(s, Reporter());
  EXPECT_FLOAT_EQ(s.contrast, 1.3f);  // no range: the stored value stays
  tone.Move(CToneCurve::kContrast, -20);
  // The order shows the steps of a move: the value is written first, then read back, and each
  // refusal is reported separately.
  EXPECT_EQ(reported, (std::vector<std::string>{"Failed to set the contrast.", "Failed to get the contrast."}));
  // With no value read back, the slider's own result is kept: -20 / 100 + 1 = 0.8.
  EXPECT_FLOAT_EQ(s.contrast, 0.8f);  // p / 100 + 1
}

TEST_F(ColourTone, HueAndSaturationMoveLinearlyInTheirRangesOrAreDisabledWithoutOne) {
  CurrentSettingsRecord& s = Open("small");
  // Set before opening, so that Reset has a value to return to that differs from Initialize's 1.0.
  Write(KORCAM_PROP_SATURATION, 2.0f);
  {
    CHueSaturation hs(s, Reporter());
    // Hue -180..180 over 360 steps, saturation 0..2 over 200.
    EXPECT_EQ(hs.Position(CHueSaturation::kHue), 180);
    EXPECT_EQ(hs.Position(CHueSaturation::kSaturation), 200);
    ASSERT_TRUE(hs.Move(CHueSaturation::kSaturation, 150));
    // 150 of 200 steps over a range of 2 gives 1.5. Likewise hue 270 gives -180 + 270 = 90.
    EXPECT_FLOAT_EQ(Read(KORCAM_PROP_SATURATION), 1.5f);
    ASSERT_TRUE(hs.Move(CHueSaturation::kHue, 270));
    EXPECT_FLOAT_EQ(Read(KORCAM_PROP_HUE), 90.0f);
    hs.Reset();
    EXPECT_FLOAT_EQ(Read(KORCAM_PROP_SATURATION), 2.0f);
    EXPECT_FLOAT_EQ(Read(KORCAM_PROP_HUE), 0.0f);
    hs.Initialize();
    EXPECT_FLOAT_EQ(s.saturation, 1.0f);
    EXPECT_EQ(hs.Position(CHueSaturation::kSaturation), 100);
    EXPECT_FLOAT_EQ(Read(KORCAM_PROP_SATURATION), 1.0f);
  }
  EXPECT_TRUE(reported.empty());
  // A monochrome camera has neither: both rows disabled at hue 0 and saturation 1, nothing moves.
  korcam_close(s.camera);
  // The first camera is closed before the record is reset, because the fixture's TearDown closes
  // only the handle the record holds at the end.
  ResetCurrentSettings();
  CurrentSettingsRecord& m = Open("mono1m");
  // Neither value is neutral, so the checks below show that opening replaces them when the camera
  // has no range.
  m.hue = 33.0f;
  m.saturation = 0.2f;
  CHueSaturation mono(m, Reporter());
  for (int i : {CHueSaturation::kHue, CHueSaturation::kSaturation}) {
    EXPECT_FALSE(mono.Row(i).enabled) << i;
    EXPECT_FALSE(mono.Move(i, 10)) << i;
  }
  EXPECT_FLOAT_EQ(m.hue, 0.0f);
  EXPECT_FLOAT_EQ(m.saturation, 1.0f);
  EXPECT_TRUE(reported.empty());
}

TEST_F(ColourTone, ManualGreenMovesBothGreensAndInitializeSetsEveryGainToOne) {
  CurrentSettingsRecord& s = Open("small");
  CManualGains gains(s, Reporter());
  // 0.25..4 over 400 steps: 1.0 at trunc(0.75 / 3.75 x 400) = 80.
  for (int i : {CManualGains::kRed, CManualGains::kGreen, CManualGains::kBlue}) EXPECT_EQ(gains.Position(i), 80) << i;
  ASSERT_TRUE(gains.Move(CManualGains::kGreen, 200));
  // 0.25 + 200 / 400 x 3.75 = 2.125, and the one green slider writes it to both green channels.
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN_GREEN1), 2.125f);
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN_GREEN2), 2.125f);
  ASSERT_TRUE(gains.Move(CManualGains::kRed, 0));
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN_RED), 0.25f);
  EXPECT_FALSE(gains.Move(CManualGains::kRed, 0));
  gains.Initialize();
  for (int32_t prop : {KORCAM_PROP_GAIN_RED, KORCAM_PROP_GAIN_GREEN1, KORCAM_PROP_GAIN_GREEN2, KORCAM_PROP_GAIN_BLUE})
    EXPECT_FLOAT_EQ(Read(prop), 1.0f) << prop;
  ASSERT_TRUE(gains.Move(CManualGains::kBlue, 400));
  gains.Reset();
  // Reset brings blue back from 4.0 to its value at opening, 1.0.
  EXPECT_FLOAT_EQ(Read(KORCAM_PROP_GAIN_BLUE), 1.0f);
  EXPECT_TRUE(reported.empty());
}

TEST_F(ColourTone, ManualGainsReportInvalidRangesAndRefusedWrites) {
  // Without colour gains: red and blue report their invalid ranges (in the order read); green is
  // disabled at 1.0 without a word.
  CurrentSettingsRecord& m = Open("mono1m");
  // Set away from 1.0 so that the replacement at opening can be seen.
  m.green1 = 2.0f;
  {
    CManualGains gains(m, Reporter());
    EXPECT_EQ(reported,
              (std::vector<std::string>{"The red gain readings are invalid", "The blue gain readings are invalid"}));
    EXPECT_FALSE(gains.Row(CManualGains::kGreen).enabled);
    EXPECT_FLOAT_EQ(m.green1, 1.0f);
  }
  korcam_close(m.camera);
  ResetCurrentSettings();
  // The next check compares the whole list, so the two messages from the monochrome camera must go
  // first.
  reported.clear();
  // Here fail=44 refuses the second green gain alone. The move still returns true and the first
  // green is written without a report, so the single message names the channel that failed.
  CurrentSettingsRecord& s = Open("small:fail=44");
  CManualGains gains(s, Reporter());
  ASSERT_TRUE(gains.Move(CManualGains::kGreen, 120));
  EXPECT_EQ(reported, std::vector<std::string>{"Failed to set the green 2 gain."});
}

}  // namespace
}  // namespace kp::capture::test
