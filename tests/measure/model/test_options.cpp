// Calibration, the grid dialog's values, the cell-count ranges and the value
// format, with the figures the options are documented with.
#include <gtest/gtest.h>

#include <cstring>

#include "measure/model/calibration.h"
#include "measure/model/cell_count_options.h"
#include "measure/model/grid_options.h"
#include "measure/model/measure_options.h"
#include "platform/system/profile.h"

namespace kp {
namespace {

// Checks how option values change form: numbers to text, a known length and its pixels to a
// sampling interval, dialog texts to grid positions, and cell-count settings to and from a
// profile. The grid tests depend on order: Open fills the texts from the stored values, the texts
// are then edited, and Accept or a change of type writes them back. Values out of range are pulled
// to the nearest limit, whereas unusable calibration entries are refused and change nothing.
TEST(ValueFormat, DecimalsAndSeparator) {
  // -0.125 is exact in binary and so a true tie, which goes to the even digit: -0.12, not -0.13.
  // The comma replaces the point and thousands are not grouped.
  const struct {
    double value;
    int decimals;
    bool comma;
    const char* text;
  } cases[] = {
      {12.5, 3, true, "12,500"},
      {10.6, 0, false, "11"},
      {-0.125, 2, false, "-0.12"},
      {1234.5678, 2, true, "1234,57"},
      {7.0, 20, false, "7.000000000000000"},  // at most 15 places
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMeasureValue(c.value, c.decimals, c.comma), c.text) << c.value;
}

TEST(Calibration, TwoClicksSetTheIntervalFromTheKnownLength) {
  // The interval is length times micrometres per unit divided by pixels: 0.1 mm x 1000 / 200 =
  // 0.5, and 1 mil x 25.4 / 25.4 = 1.0.
  const struct {
    const char* unit;
    double length, pixels, interval;
  } cases[] = {{"um", 100, 200, 0.5}, {"mm", 0.1, 200, 0.5}, {"mil", 1, 25.4, 1.0}};
  for (const auto& c : cases) {
    const UnitChoice* choice = nullptr;
    for (const UnitChoice& u : UnitChoices()) {
      if (std::strcmp(u.name, c.unit) == 0) choice = &u;
    }
    ASSERT_NE(choice, nullptr);
    CalibrationBlock block;
    TwoClickCalibration entered;
    entered.length = c.length;
    entered.linear_unit = choice->linear_unit;
    entered.square_unit = choice->square_unit;
    entered.microns_per_unit = choice->microns_per_unit;
    // 40 differs from the block's default of 100, so the check below shows that the entry was
    // really taken over.
    entered.magnification = 40;
    ASSERT_TRUE(ApplyTwoClickCalibration(block, entered, c.pixels)) << c.unit;
    EXPECT_DOUBLE_EQ(block.sampling_interval, c.interval) << c.unit;
    EXPECT_EQ(block.linear_unit, c.unit);
    EXPECT_DOUBLE_EQ(block.magnification, 40);
  }
}

TEST(Calibration, InchWritesInAndIn2) {
  // Inch has to stay the last choice for this lookup. Its name in the list, inch, differs from the
  // text written into results, in.
  const UnitChoice& inch = UnitChoices().back();
  EXPECT_STREQ(inch.name, "inch");
  EXPECT_STREQ(inch.linear_unit, "in");
  EXPECT_STREQ(inch.square_unit, "in2");
  EXPECT_DOUBLE_EQ(inch.microns_per_unit, 25400.0);
}

TEST(Calibration, RefusedEntriesLeaveTheBlockAsItWas) {
  // Each case spoils a single field of these defaults, and the last one passes them unchanged with
  // 0 pixels, so a refusal points to one cause.
  TwoClickCalibration good;
  const struct {
    const char* what;
    TwoClickCalibration entered;
    double pixels;
  } cases[] = {
      {"length 0",
       [&] {
         auto e = good;
         e.length = 0;
         return e;
       }(),
       100},
      {"unit of 0 um",
       [&] {
         auto e = good;
         e.microns_per_unit = 0;
         return e;
       }(),
       100},
      {"magnification 0",
       [&] {
         auto e = good;
         e.magnification = 0;
         return e;
       }(),
       100},
      {"no unit text",
       [&] {
         auto e = good;
         e.square_unit = std::string();
         return e;
       }(),
       100},
      {"same point", good, 0},
  };
  for (const auto& c : cases) {
    CalibrationBlock block;
    // 0.7 is set by hand so that an interval written before the refusal would show.
    block.sampling_interval = 0.7;
    EXPECT_FALSE(ApplyTwoClickCalibration(block, c.entered, c.pixels)) << c.what;
    EXPECT_DOUBLE_EQ(block.sampling_interval, 0.7) << c.what;
    EXPECT_DOUBLE_EQ(block.magnification, 100.0) << c.what;
  }
}

// The interval changes by old magnification over new: 1.0 x 100 / 400 = 0.25, then 2.0 x 10 / 20 =
// 1.0.
TEST(Calibration, MagnificationRescalesTheInterval) {
  CalibrationBlock block;
  block.sampling_interval = 1.0;
  EXPECT_TRUE(ChangeMagnification(block, 400));
  EXPECT_DOUBLE_EQ(block.sampling_interval, 0.25);
  block.magnification = 10;
  block.sampling_interval = 2.0;
  EXPECT_TRUE(ChangeMagnification(block, 20));
  EXPECT_DOUBLE_EQ(block.sampling_interval, 1.0);
  // 0 is stored but divides nothing; leaving 0 again does not make the interval 0.
  EXPECT_FALSE(ChangeMagnification(block, 0));
  EXPECT_DOUBLE_EQ(block.magnification, 0);
  // Scaling from the stored 0 would give 0 / 50 = 0 and lose the calibration, so the interval
  // stays at 1.0 and false tells that nothing was rescaled.
  EXPECT_FALSE(ChangeMagnification(block, 50));
  EXPECT_DOUBLE_EQ(block.sampling_interval, 1.0);
}

TEST(GridOptions, MetricTextsAreReadThroughTheUnitsPerPixel) {
  GridOptions g;
  g.units_per_pixel = 0.5;
  g.Open();
  // The unit is chosen before the texts are typed, because choosing it rewrites them.
  g.ChooseUnit(GridOptions::kMetric);
  g.x_text = std::string{"10"};
  g.y_text = std::string{"20"};
  g.spacing_text = std::string{"8"};
  g.Accept();
  // Metric entries are divided by the units per pixel: 10 / 0.5 = 20, 20 / 0.5 = 40 and 8 / 0.5 =
  // 16.
  EXPECT_EQ(g.origin_x[0], 20);
  EXPECT_EQ(g.origin_y[0], 40);
  EXPECT_EQ(g.spacing[0], 16);
}

TEST(GridOptions, SpacingBelowTwoBecomesTwoAndOpeningShowsPixels) {
  GridOptions g;
  g.unit = GridOptions::kMetric;
  g.type = GridOptions::kCircular;
  g.Open();
  // Open goes back to pixels even though metric was set before it, so the texts it fills in are
  // pixel values.
  EXPECT_EQ(g.unit, GridOptions::kPixel);
  EXPECT_EQ(g.spacing_text, "16");
  g.spacing_text = std::string{"1"};
  g.Accept();
  // Index 1 belongs to the circular grid and index 0 to the rectangular one, which keeps its 16:
  // accepting writes the shown type alone.
  EXPECT_EQ(g.spacing[1], 2);
  EXPECT_EQ(g.spacing[0], 16);
}

TEST(GridOptions, CentreOfAnOddImageRoundsDown) {
  GridOptions g;
  g.image_width = 1001;
  g.image_height = 755;
  g.Open();
  g.SetOrigin(4);
  // Whole-number halves: 1001 / 2 = 500 and 755 / 2 = 377.
  EXPECT_EQ(g.origin_x[0], 500);
  EXPECT_EQ(g.origin_y[0], 377);
  EXPECT_EQ(g.x_text, "500");
  g.ChooseUnit(GridOptions::kMetric);
  // The number stays 500 under the default units per pixel, but metric texts carry six decimals.
  EXPECT_EQ(g.x_text, "500.000000");
}

TEST(GridOptions, SwitchingTypeStoresTheShownValues) {
  GridOptions g;
  g.Open();
  g.x_text = std::string{"33"};
  // The typed 33 is stored for the type being left before the other type's values are shown; in
  // the opposite order it would be lost.
  g.ChooseType(GridOptions::kCircular);
  EXPECT_EQ(g.origin_x[0], 33);
  // The circular grid has an origin of its own, still 0.
  EXPECT_EQ(g.x_text, "0");
}

TEST(CellCountOptions, ValuesAreWrittenInTheirRanges) {
  kp::sys::Profile profile("cell-test");
  CellCountOptions o;
  o.tolerance_red = 150;
  o.closing = -3;
  o.font_size = 200;
  o.Save(profile);
  // Loading into a second object shows what was really written: 150 becomes 100, -3 becomes 0 and
  // 200 becomes 95, while the untouched green tolerance keeps its default of 11.
  const CellCountOptions back = CellCountOptions::Load(profile);
  EXPECT_EQ(back.tolerance_red, 100);
  EXPECT_EQ(back.closing, 0);
  EXPECT_EQ(back.font_size, 95);
  EXPECT_EQ(back.tolerance_green, 11);
}

TEST(CellCountOptions, StoredValuesOutsideTheirRangesAreReadIntoThem) {
  const struct {
    const char* key;
    int stored;
    // A pointer to member lets one loop check different fields against the key they are stored
    // under.
    int CellCountOptions::*field;
    int expected;
  } cases[] = {
      {"TOLERANCE_RED", -1, &CellCountOptions::tolerance_red, 0},
      {"TOLERANCE_GREEN", 101, &CellCountOptions::tolerance_green, 100},
      {"TOLERANCE_BLUE", -2147483647, &CellCountOptions::tolerance_blue, 0},
      {"TOLERANCE_BLUE", 100, &CellCountOptions::tolerance_blue, 100},
      {"CLOSING", 32, &CellCountOptions::closing, 31},
      {"CLOSING", -5, &CellCountOptions::closing, 0},
      {"CLOSING", 31, &CellCountOptions::closing, 31},
      {"FONT_SIZE", 4, &CellCountOptions::font_size, 5},
      {"FONT_SIZE", 96, &CellCountOptions::font_size, 95},
      {"FONT_SIZE", 2147483647, &CellCountOptions::font_size, 95},
  };
  for (const auto& c : cases) {
    kp::sys::Profile profile("cell-read-test");
    // Writes straight to the profile, because Save would already limit the value and the check
    // made while reading would go untested.
    profile.WriteProfileInt("CELL", c.key, c.stored);
    EXPECT_EQ(CellCountOptions::Load(profile).*c.field, c.expected) << c.key << " = " << c.stored;
    // Puts the default back, since the rows share one profile name and an odd value should not be
    // left for the next.
    profile.WriteProfileInt("CELL", c.key, CellCountOptions{}.*c.field);
  }
}

}  // namespace
}  // namespace kp
