/*
 * Checks the operations on a preset list and the copying of a calibration into and out of one
 * preset. Record and List build a small list in memory, a function under kp::acquire works on it,
 * and the test reads back the items, the count and the current index. Each test builds its own
 * data, so their order does not matter.
 */
#include "acquire/model/presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

pellcam::CImagingParameters Record(const std::string& name, float exposure, int flipH, int flipV) {
  pellcam::CImagingParameters p;
  p.name = name;
  p.exposure = exposure;
  p.flip_h = flipH;
  p.flip_v = flipV;
  return p;
}

pellcam::CPresetList List(std::vector<pellcam::CImagingParameters> items, int current) {
  pellcam::CPresetList list;
  list.items = std::move(items);
  // The size is read from list.items, since the parameter has been moved from by now. The count
  // must agree with the vector.
  list.count = static_cast<int>(list.items.size());
  list.current = current;
  return list;
}

// The three presets that stay have different flip pairs, so a flip left behind in its old slot
// would show.
TEST(RemovePreset, LaterPresetsMoveDownWithTheirOwnFlips) {
  pellcam::CPresetList list =
      List({Record("a", 10, 0, 0), Record("b", 20, 1, 0), Record("c", 30, 0, 1), Record("d", 40, 1, 1)}, 0);
  ASSERT_TRUE(kp::acquire::RemovePreset(list, 0));
  ASSERT_EQ(list.count, 3);
  // Preset 0 was the current one as well as the removed one, so afterwards no preset is current.
  EXPECT_EQ(list.current, -1);
  const struct {
    const char* name;
    float exposure;
    int h, v;
  } expected[] = {{"b", 20, 1, 0}, {"c", 30, 0, 1}, {"d", 40, 1, 1}};
  for (int i = 0; i < 3; ++i) {
    const pellcam::CImagingParameters& p = list.items[static_cast<size_t>(i)];
    EXPECT_EQ(p.name, expected[i].name);
    EXPECT_EQ(p.exposure, expected[i].exposure);
    EXPECT_EQ(p.flip_h, expected[i].h) << p.name;
    EXPECT_EQ(p.flip_v, expected[i].v) << p.name;
  }
}

TEST(RemovePreset, TheOnlyPresetLeavesAnEmptyList) {
  pellcam::CPresetList list = List({Record("only", 5, 1, 1)}, 0);
  ASSERT_TRUE(kp::acquire::RemovePreset(list, 0));
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.current, -1);
}

TEST(RemovePreset, AnIndexOutsideTheListChangesNothing) {
  pellcam::CPresetList list = List({Record("a", 1, 0, 0), Record("b", 2, 0, 0)}, 1);
  // With two presets the valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_FALSE(kp::acquire::RemovePreset(list, 2));
  EXPECT_FALSE(kp::acquire::RemovePreset(list, -1));
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.current, 1);
}

TEST(PresetNames, BlanksAroundANameDoNotMakeItNew) {
  const pellcam::CPresetList list = List({Record("  20x Objective ", 1, 0, 0), Record("Dark", 2, 0, 0)}, -1);
  // Both the stored and the typed name are trimmed at the ends. Case and inner blanks still count:
  // "dark" is not "Dark", and a second blank inside "20x  Objective" makes another name.
  const struct {
    const char* typed;
    bool taken;
  } cases[] = {{"20x Objective", true}, {"\t20x Objective  ", true}, {" Dark", true}, {"dark", false},
               {"20x  Objective", false}, {"", false}, {"Dark2", false}};
  for (const auto& c : cases) EXPECT_EQ(kp::acquire::PresetNameTaken(list, c.typed), c.taken) << '"' << c.typed << '"';
  EXPECT_EQ(kp::acquire::TrimBlanks(" \t a b \t"), "a b");
  EXPECT_EQ(kp::acquire::TrimBlanks("   "), "");
}

TEST(PresetNames, AnEmptyNameIsTakenOnlyWhenAPresetHasOne) {
  EXPECT_FALSE(kp::acquire::PresetNameTaken(List({Record("x", 1, 0, 0)}, -1), "  "));
  // The stored blank trims to nothing and so matches the empty typed name.
  EXPECT_TRUE(kp::acquire::PresetNameTaken(List({Record(" ", 1, 0, 0)}, -1), ""));
}

TEST(PresetCalibration, TravelsBothWays) {
  kp::CalibrationBlock c;
  // The five values differ from each other, so two fields swapped in either direction would fail.
  c.sampling_interval = 0.345;
  c.magnification = 40.0;
  c.linear_unit = "mm";
  c.square_unit = "mm2";
  c.microns_per_unit = 1000.0;
  pellcam::CImagingParameters p;
  kp::acquire::CalibrationToParameters(c, p);
  EXPECT_EQ(p.pixel_size, 0.345);
  EXPECT_EQ(p.magnification, 40.0);
  EXPECT_EQ(p.length_unit, "mm");
  EXPECT_EQ(p.area_unit, "mm2");
  EXPECT_EQ(p.unit_scale, 1000.0);
  kp::CalibrationBlock back;
  kp::acquire::ParametersToCalibration(p, back);
  EXPECT_EQ(back.sampling_interval, 0.345);
  EXPECT_EQ(back.magnification, 40.0);
  EXPECT_EQ(back.linear_unit, "mm");
  EXPECT_EQ(back.square_unit, "mm2");
  EXPECT_EQ(back.microns_per_unit, 1000.0);
}

}  // namespace
