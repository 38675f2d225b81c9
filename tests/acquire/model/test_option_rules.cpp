/*
 * Tests the rules behind the capture options and camera panels without opening a window. Option
 * states are worked out from the destination, file type, field and pixel shift, and switches that
 * have become impossible are cleared in the same call. Alternate exposure and gain pairs are
 * clamped, compared with the list and then made current. The scale functions turn values into
 * slider positions and back, with some loss from whole positions.
 */
#include <gtest/gtest.h>

#include <string>

#include "acquire/model/alternates.h"
#include "acquire/model/capture_option_rules.h"
#include "acquire/model/panel_scales.h"

namespace {

using kp::CaptureOptions;

struct RuleCase {
  const char* what;
  // In the cases, destination 0 is a file, 1 is Field Group and 2 is both.
  int full_field, to, resample;
  const char* extension;
  int shift_kind;
  // The expected states. The first three also tell whether the switch itself survives the call.
  bool bit16, alternate, snapshot, levels;
};

class OptionRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(OptionRules, SwitchesArePossibleOnlyWhereTheRulesAllow) {
  const RuleCase& c = GetParam();
  CaptureOptions o;
  o.full_field = c.full_field;
  o.to = c.to;
  o.resample_level = c.resample;
  o.extension = c.extension;
  // All three switches start on, so a rule that forgets to clear one leaves a 1 behind and fails.
  o.bit16 = o.alternate = o.snapshot = 1;
  const kp::acquire::OptionStates s = kp::acquire::ApplyOptionStates(o, c.shift_kind);
  EXPECT_EQ(s.bit16_possible, c.bit16) << c.what;
  EXPECT_EQ(s.alternate_possible, c.alternate) << c.what;
  EXPECT_EQ(s.snapshot_possible, c.snapshot) << c.what;
  EXPECT_EQ(s.levels_enabled, c.levels) << c.what;
  // Impossible switches are cleared, possible ones kept.
  EXPECT_EQ(o.bit16, c.bit16 ? 1 : 0) << c.what;
  EXPECT_EQ(o.alternate, c.alternate ? 1 : 0) << c.what;
  EXPECT_EQ(o.snapshot, c.snapshot ? 1 : 0) << c.what;
}

// 16-bit needs full field, tif or raw, a destination that includes a file, and no shift that rules
// it out. Alternates and levels depend on full field alone. Shift kind 1 rules out 16-bit and
// snapshot in any case, kind 2 only when the resample index is not 0: index 0 keeps both and index
// 2 loses both.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionRules,
    ::testing::Values(
        //       what                            full to res ext  shift  16    alt    snap   levels
        RuleCase{"tif to file, full field", 1, 0, 0, "tif", 0, true, true, true, true},
        RuleCase{"raw to both", 1, 2, 0, "raw", 0, true, true, true, true},
        RuleCase{"Field Group clears 16-bit", 1, 1, 0, "tif", 0, false, true, true, true},
        RuleCase{"jpg makes 16-bit impossible", 1, 0, 0, "jpg", 0, false, true, true, true},
        RuleCase{"bmp neither", 1, 0, 0, "bmp", 0, false, true, true, true},
        RuleCase{"not full field: no 16-bit, no alternate, no levels", 0, 0, 0, "tif", 0, false, false, true, false},
        RuleCase{"every still pixel shift", 1, 0, 0, "tif", 1, false, true, false, true},
        RuleCase{"shift kind 2 at factor index 0", 1, 0, 0, "tif", 2, true, true, true, true},
        RuleCase{"shift kind 2 subsampled", 1, 0, 2, "tif", 2, false, true, false, true}));

// The comparison is exact: upper case, a longer spelling or a trailing blank is enough for a
// refusal.
TEST(CaptureExtensions, OnlyTheFiveTypesAreAccepted) {
  for (const char* ok : {"kpf", "bmp", "jpg", "tif", "raw"}) EXPECT_TRUE(kp::acquire::IsCaptureExtension(ok)) << ok;
  for (const char* bad : {"png", "TIF", "jpeg", "", "tiff", "bmp "}) EXPECT_FALSE(kp::acquire::IsCaptureExtension(bad)) << bad;
}

// ---- alternate pairs ----

TEST(Alternates, AnEmptyNameIsMadeFromTheValues) {
  kp::CameraSettings c;
  // The last argument holds the upper limits for exposure and gain. Besides extending the list, a
  // successful call makes the new pair the current one.
  ASSERT_TRUE(kp::acquire::AddAlternate(c, "", 250.0f, 2.0f, {500.0f, 16.0f}));
  ASSERT_EQ(c.alternates.size(), 1u);
  EXPECT_EQ(c.alternates[0].title, "250 ms x 2");
  EXPECT_EQ(c.alternate_exposure_time, 250.0f);
  EXPECT_EQ(c.alternate_gain, 2.0f);
}

// Pairs are compared by value, so a new title does not make a new pair. The comparison comes after
// clamping: a gain of 99 with a limit of 4 becomes 4 and matches the listed pair.
TEST(Alternates, APairListedAlreadyIsNotAddedAndTheCurrentPairStays) {
  kp::CameraSettings c;
  kp::acquire::AddAlternate(c, "bright", 100.0f, 4.0f, {500.0f, 16.0f});
  // The current pair is moved away from the listed one, so that a refused call which still
  // selected the pair would be noticed.
  c.alternate_exposure_time = 7.0f;
  c.alternate_gain = 1.5f;
  EXPECT_FALSE(kp::acquire::AddAlternate(c, "again", 100.0f, 4.0f, {500.0f, 16.0f}));
  EXPECT_EQ(c.alternates.size(), 1u);
  EXPECT_EQ(c.alternate_exposure_time, 7.0f);
  EXPECT_EQ(c.alternate_gain, 1.5f);
  // Equal only after clamping counts as equal too.
  EXPECT_FALSE(kp::acquire::AddAlternate(c, "", 100.0f, 99.0f, {500.0f, 4.0f}));
}

// The lower limits are fixed at 0 for exposure and 1 for gain, while the upper ones come from the
// caller. So 0.2 becomes 1, -3 becomes 0 and 40 becomes 16.
TEST(Alternates, ValuesAreClampedIntoTheLimits) {
  kp::CameraSettings c;
  ASSERT_TRUE(kp::acquire::AddAlternate(c, "x", 900.0f, 0.2f, {500.0f, 16.0f}));
  EXPECT_EQ(c.alternates[0].exposure_time, 500.0f);
  EXPECT_EQ(c.alternates[0].gain, 1.0f);
  ASSERT_TRUE(kp::acquire::AddAlternate(c, "y", -3.0f, 40.0f, {500.0f, 16.0f}));
  EXPECT_EQ(c.alternates[1].exposure_time, 0.0f);
  EXPECT_EQ(c.alternates[1].gain, 16.0f);
}

TEST(Alternates, RemoveAndSelectWorkOnTheGivenPairOnly) {
  kp::CameraSettings c;
  kp::acquire::AddAlternate(c, "a", 10.0f, 1.0f, {500.0f, 16.0f});
  kp::acquire::AddAlternate(c, "b", 20.0f, 2.0f, {500.0f, 16.0f});
  kp::acquire::AddAlternate(c, "c", 30.0f, 3.0f, {500.0f, 16.0f});
  // Three pairs have indexes 0 to 2, so 3 is refused and the list stays whole.
  EXPECT_FALSE(kp::acquire::RemoveAlternate(c, 3));
  EXPECT_TRUE(kp::acquire::RemoveAlternate(c, 1));
  ASSERT_EQ(c.alternates.size(), 2u);
  // Removing the middle pair moves the later one down, so an index kept from before the removal
  // may now mean another pair.
  EXPECT_EQ(c.alternates[1].title, "c");
  // Adding "c" made 30 and 3 current, so reading 10 and 1 afterwards shows that the selection took
  // effect.
  EXPECT_TRUE(kp::acquire::SelectAlternate(c, 0));
  EXPECT_EQ(c.alternate_exposure_time, 10.0f);
  EXPECT_EQ(c.alternate_gain, 1.0f);
  EXPECT_FALSE(kp::acquire::SelectAlternate(c, -1));
}

// ---- slider scales, with the figures the panels are specified by ----

TEST(PanelScales, ExposurePositions) {
  // The scale is logarithmic: 44 x log10(1 + exposure), cut to a whole position. Adding 1 lets an
  // exposure of 0 sit at position 0. For 500 this gives 118.79 and so 118, which turns back into
  // about 479.6, so a round trip through the slider can lower a value. Negative input also gives
  // 0.
  EXPECT_EQ(kp::acquire::ExposureToPosition(0.0), 0);
  EXPECT_EQ(kp::acquire::ExposureToPosition(500.0), 118);
  EXPECT_EQ(kp::acquire::ExposureToPosition(2000.0), 145);
  EXPECT_NEAR(kp::acquire::PositionToExposure(118), 479.638, 0.001);  // 10^(118/44) - 1
  EXPECT_EQ(kp::acquire::ExposureToPosition(-5.0), 0);
}

TEST(PanelScales, ColourScales) {
  EXPECT_EQ(kp::acquire::HundredthsToPosition(1.37), 137);
  EXPECT_DOUBLE_EQ(kp::acquire::PositionToHundredths(250), 2.5);
  // Cut, not rounded: rounding would show 4.00 for 3.999.
  EXPECT_DOUBLE_EQ(kp::acquire::TruncateToHundredths(3.999), 3.99);
  // Contrast 1 is the neutral middle, shown as 0. The display value is a percentage around it, so
  // 100 gives 1 + 100 / 100 = 2 and -100 gives 0.
  EXPECT_DOUBLE_EQ(kp::acquire::ContrastToDisplay(1.0), 0.0);
  EXPECT_DOUBLE_EQ(kp::acquire::DisplayToContrast(100.0), 2.0);
  EXPECT_DOUBLE_EQ(kp::acquire::DisplayToContrast(-100.0), 0.0);
  EXPECT_DOUBLE_EQ(kp::acquire::ClampTyped(150.0, -100.0, 100.0), 100.0);
  EXPECT_DOUBLE_EQ(kp::acquire::ClampTyped(-150.0, -100.0, 100.0), -100.0);
}

}  // namespace
