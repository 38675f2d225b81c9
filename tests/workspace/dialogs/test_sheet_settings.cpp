/*
 * Checks the operation settings' limits and the settings sheet that edits them, with a real
 * profile as the store. The first tests call the clamp and the load directly; the sheet tests set
 * controls by number, press OK or Cancel, and read the profile back. Reads use -1 as the default,
 * so -1 means that the key was not written. Some controls bypass OK and Cancel and act on the
 * fixture's host at once.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <map>

#include "platform/system/profile.h"
#include "platform/ui/message_box.h"
#include "support/test_env.h"
#include "workspace/dialogs/sheet_settings.h"

namespace kp {
namespace {

// Each row breaks one or two limits and leaves the other values alone, so a clamp that touches a
// neighbour fails too. The second row, for example, turns 0 fields into 1 and 5000 MB into 1024.
// The time limit has a lower bound of 1, while 90000 passes unchanged.
TEST(OperationValues, StoredFormsAreClamped) {
  const struct {
    const char* what;
    OperationPageValues in;
    OperationPageValues out;
  } cases[] = {
      {"defaults kept", {9, 128, 6, 100, 500, 0, 1, 0}, {9, 128, 6, 100, 500, 0, 1, 0}},
      {"0 fields, 5000 MB", {0, 5000, 6, 100, 500, 0, 1, 0}, {1, 1024, 6, 100, 500, 0, 1, 0}},
      {"3 MB, 300 fields", {300, 3, 6, 100, 500, 0, 1, 0}, {256, 6, 6, 100, 500, 0, 1, 0}},
      {"undo 0", {9, 128, 0, 100, 500, 0, 1, 0}, {9, 128, 1, 100, 500, 0, 1, 0}},
      {"undo 17", {9, 128, 17, 100, 500, 0, 1, 0}, {9, 128, 16, 100, 500, 0, 1, 0}},
      {"gamma 0", {9, 128, 6, 0, 500, 0, 1, 0}, {9, 128, 6, 1, 500, 0, 1, 0}},
      {"gamma 450", {9, 128, 6, 450, 500, 0, 1, 0}, {9, 128, 6, 400, 500, 0, 1, 0}},
      {"time limit 0", {9, 128, 6, 100, 0, 0, 1, 0}, {9, 128, 6, 100, 1, 0, 1, 0}},
      {"time limit large kept", {9, 128, 6, 100, 90000, 0, 1, 0}, {9, 128, 6, 100, 90000, 0, 1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampOperationValues(c.in), c.out) << c.what;
}

TEST(OperationValues, StoredValuesOutsideTheirRangesAreReadIntoThem) {
  const std::string name = "kp-operation-values-read";
  const struct {
    const char* section;
    const char* key;
    int stored;
    // A pointer to member lets each row name the field its key is read into, so one loop covers
    // them all.
    int OperationPageValues::*field;
    int expected;
  } cases[] = {
      {"OPERATION", "FIELD_COUNT", 0, &OperationPageValues::field_count, 1},
      {"OPERATION", "FIELD_COUNT", -2147483647, &OperationPageValues::field_count, 1},
      {"OPERATION", "FIELD_COUNT", 257, &OperationPageValues::field_count, 256},
      {"OPERATION", "FIELD_COUNT", 256, &OperationPageValues::field_count, 256},
      {"OPERATION", "FIELD_SPACE", 5, &OperationPageValues::field_space, 6},
      {"OPERATION", "FIELD_SPACE", -1, &OperationPageValues::field_space, 6},
      {"OPERATION", "FIELD_SPACE", 2147483647, &OperationPageValues::field_space, 1024},
      {"OPERATION", "FIELD_SPACE", 6, &OperationPageValues::field_space, 6},
      {"OPERATION", "STEP_COUNT", 100, &OperationPageValues::step_count, 16},
      {"OPERATION", "SCREEN_GAMMA", -4, &OperationPageValues::screen_gamma, 1},
      {"OPERATION", "TIME_LIMIT", -500, &OperationPageValues::time_limit, 1},
  };
  for (const auto& c : cases) {
    // Starts each row from an empty profile; a key left by the row before would otherwise be read
    // along with this one.
    std::filesystem::remove(kp::sys::Profile::PathFor(name));
    kp::sys::Profile profile(name);
    profile.WriteProfileInt(c.section, c.key, c.stored);
    EXPECT_EQ(LoadOperationValues(profile).*c.field, c.expected) << c.key << " = " << c.stored;
  }
  std::filesystem::remove(kp::sys::Profile::PathFor(name));
}

// Gives each test its own folder and profile, named after the test, and a host whose callbacks
// work on plain members. Tests can thus see at once what the sheet did to the bars and the encoder
// index.
class SettingsSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    root = kp::test::TempRoot() /
           ("sheet-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    name = "kp-sheet-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off may have left its profile behind, and stored values would replace
    // the defaults the tests expect.
    std::filesystem::remove(kp::sys::Profile::PathFor(name));
    profile = std::make_unique<kp::sys::Profile>(name);
    for (int id : CSheetSettings::kInterfaceChecks) visible[id] = true;
    host.bar_visible = [this](int id) { return visible[id]; };
    host.show_bar = [this](int id, bool on) { visible[id] = on; };
    // The sheet gets a pointer to the fixture's own member, so the fixture has to outlive the
    // sheet; each test keeps its sheet as a local for that reason.
    host.encoder_index = &encoder;
  }
  void TearDown() override {
    std::filesystem::remove(kp::sys::Profile::PathFor(name));
    std::filesystem::remove_all(root);
  }
  QLineEdit* Edit(QWidget* d, int id) { return qobject_cast<QLineEdit*>(kp::ui::FindControl(d, id)); }
  std::filesystem::path root;
  std::string name;
  std::unique_ptr<kp::sys::Profile> profile;
  std::map<int, bool> visible;
  int encoder = 3;
  SettingsSheetHost host;
};

TEST_F(SettingsSheet, OkStoresTheClampedOperationValues) {
  CSheetSettings sheet(host, *profile);
  sheet.show();
  EXPECT_EQ(Edit(&sheet, CSheetSettings::kFields)->text(), "9");
  Edit(&sheet, CSheetSettings::kFields)->setText("0");
  Edit(&sheet, CSheetSettings::kMemory)->setText("5000");
  Edit(&sheet, CSheetSettings::kTimeLimit)->setText("0");
  qobject_cast<QAbstractButton*>(kp::ui::FindControl(&sheet, 1))->click();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(profile->GetProfileInt("OPERATION", "FIELD_COUNT", -1), 1);
  EXPECT_EQ(profile->GetProfileInt("OPERATION", "FIELD_SPACE", -1), 1024);
  EXPECT_EQ(profile->GetProfileInt("OPERATION", "TIME_LIMIT", -1), 1);
  // This field was not edited, yet it is stored with its default of 6: OK writes the page's
  // values, not just the changed ones.
  EXPECT_EQ(profile->GetProfileInt("OPERATION", "STEP_COUNT", -1), 6);
  EXPECT_EQ(profile->GetProfileInt("MULTISPECTRAL", "BIT_DEPTH", -1), -1) << "page never shown: not written";
}

TEST_F(SettingsSheet, WithoutACameraTheEncoderListIsEmptyAndTheFrameRateBoxHidden) {
  CSheetSettings sheet(host, *profile);
  sheet.show();
  EXPECT_EQ(qobject_cast<QComboBox*>(kp::ui::FindControl(&sheet, CSheetSettings::kEncoder))->count(), 0);
  EXPECT_FALSE(kp::ui::FindControl(&sheet, CSheetSettings::kQuick)->isVisible());
}

TEST_F(SettingsSheet, InterfacePageActsAtOnceAndCancelKeepsIt) {
  CSheetSettings sheet(host, *profile);
  sheet.show();
  // Brings the interface page to the front before its controls are used.
  sheet.Tabs()->setCurrentIndex(1);
  auto* histogram = qobject_cast<QCheckBox*>(kp::ui::FindControl(&sheet, 1530));
  EXPECT_TRUE(histogram->isChecked());
  histogram->click();
  EXPECT_FALSE(visible[1530]) << "hidden at once";
  // Enable All comes before Simple Mode, so the cleared box 1519 below is the work of Simple Mode.
  qobject_cast<QAbstractButton*>(kp::ui::FindControl(&sheet, CSheetSettings::kEnableAll))->click();
  qobject_cast<QAbstractButton*>(kp::ui::FindControl(&sheet, CSheetSettings::kSimpleMode))->click();
  EXPECT_TRUE(qobject_cast<QCheckBox*>(kp::ui::FindControl(&sheet, 1524))->isChecked());
  EXPECT_FALSE(qobject_cast<QCheckBox*>(kp::ui::FindControl(&sheet, 1519))->isChecked());
  visible[1526] = false;  // as the frame's Simple Mode would
  encoder = 7;            // as a selection in the encoder list would
  // Cancel must not restore the state from when the sheet opened, neither for the bars nor for the
  // encoder index.
  qobject_cast<QAbstractButton*>(kp::ui::FindControl(&sheet, 2))->click();
  EXPECT_FALSE(visible[1530]) << "Cancel brings no bar back";
  EXPECT_FALSE(visible[1526]);
  EXPECT_EQ(encoder, 7);
}

TEST_F(SettingsSheet, ExposureRangeOutsideTenToThousandKeepsTheSheetOpen) {
  kp::ui::RecordingMessageBoxes boxes;
  CSheetSettings sheet(host, *profile);
  sheet.show();
  sheet.Tabs()->setCurrentIndex(2);
  EXPECT_EQ(Edit(&sheet, CSheetSettings::kExposureRange)->text(), "100");
  Edit(&sheet, CSheetSettings::kExposureRange)->setText("5");
  // A valid change beside the bad range: the refused OK keeps the sheet open, and the change is
  // still there for the second OK.
  qobject_cast<QComboBox*>(kp::ui::FindControl(&sheet, CSheetSettings::kBitDepth))->setCurrentIndex(1);
  qobject_cast<QAbstractButton*>(kp::ui::FindControl(&sheet, 1))->click();
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(profile->GetProfileInt("MULTISPECTRAL", "PREVIEW_EXPOSURE_RANGE", -1), -1);
  // 1000 is the upper limit itself and must be accepted, which shows that the range includes its
  // end.
  Edit(&sheet, CSheetSettings::kExposureRange)->setText("1000");
  qobject_cast<QAbstractButton*>(kp::ui::FindControl(&sheet, 1))->click();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(profile->GetProfileInt("MULTISPECTRAL", "PREVIEW_EXPOSURE_RANGE", -1), 1000);
  // The profile gets the depth itself, 8, and not the list index 1 that was selected.
  EXPECT_EQ(profile->GetProfileInt("MULTISPECTRAL", "BIT_DEPTH", -1), 8);
}

}  // namespace
}  // namespace kp
