// What the console does at start-up and on its menu commands with stored settings: a missing
// flat-field file, cooling stored on, a settings file from another model, a failed flat-field
// calibration. Observed through the SDK spy on simulated cameras.
#include <QAction>

#include <filesystem>
#include <memory>

#include "capture/main/capture_fixture.h"
#include "capture/main/main_dialog.h"
#include "capture/model/still_processing.h"
#include "capture/main/sdk_spy.h"
#include "capture/model/camera_settings.h"
#include "capture/tools/engines/flat_field.h"
#include "resources/capture/ids.h"
#include "support/file_dialogs.h"

namespace kp::capture::test {
namespace {

namespace res = kp::capture::res;

// Checks how settings kept from an earlier run, and menu commands given afterwards, act on the
// camera, the flat-field engine and the menu. Stored values go in through KeepRecordAsLastSettings
// with a small edit function, after the camera is opened and before Start(), because the dialog
// picks them up while starting. Messages collect in boxes and camera writes in the SDK spy, and
// both are cleared between steps so that each check sees one step only. The last test needs no
// dialog and calls BuildConversionSetup on an open handle.
class CameraStartRules : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    SdkSpy::Get().Clear();
  }
  void TearDown() override {
    dialog.reset();
    // The spy is shared by the tests, so a refusal that was armed but not used up must not reach
    // the next one.
    SdkSpy::Get().failSetFormat = 0;
    SdkSpy::Get().Clear();
    CaptureTest::TearDown();
  }
  CMyDialog& Start() {
    dialog = std::make_unique<CMyDialog>();
    dialog->show();
    return *dialog;
  }
  // Clicks the menu item as the menu shows it.
  void Click(int command) {
    QAction* item = dialog->MenuAction(command);
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on without
    // the click having been made.
    ASSERT_NE(item, nullptr) << command;
    ASSERT_TRUE(item->isEnabled()) << command;
    item->trigger();
  }
  // Returns the whole recorded calls in order, not just their values, because the cooling checks
  // also need the flags.
  static std::vector<SpyCall> Writes(int32_t property) {
    std::vector<SpyCall> out;
    for (const SpyCall& c : SdkSpy::Get().Calls("set_property"))
      if (c.id == property) out.push_back(c);
    return out;
  }
  // The name is built from the model id in the current record, so the record must already hold the
  // camera in use. For model 421 it ends in "421.ffc".
  static std::string FlatFieldFile() {
    return (EditionStrings().flatFieldFolderPrefix + QString::number(CurrentSettings().cameraModelId) + ".ffc")
        .toStdString();
  }
  std::unique_ptr<CMyDialog> dialog;
};

TEST_F(CameraStartRules, StoredCorrectionWithoutItsGainFileWarnsAndStaysOff) {
  Attach("small:noise=0");
  OpenIntoSettings();
  KeepRecordAsLastSettings([](CCameraSettings& m) { m.flatFieldEnabled = 1; });
  // A file left by another test would let the correction start. Removing a file that does not
  // exist is no error.
  std::filesystem::remove(FlatFieldFile());
  CMyDialog& d = Start();
  ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
  EXPECT_EQ(boxes.texts[0], "Could not load last Flat Field Correction image. Flat Field Correction will be disabled.");
  EXPECT_EQ(boxes.captions[0], "WARNING");
  ASSERT_NE(d.FlatFieldEngine(), nullptr);
  EXPECT_FALSE(d.FlatFieldEngine()->IsStarted());
  EXPECT_FALSE(d.IsMenuItemChecked(res::ID_FFC_ENABLE));
  // Without a gain table there is nothing to switch on, so the item is disabled and not merely
  // unchecked.
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_FFC_ENABLE));
}

TEST_F(CameraStartRules, StoredCorrectionWithItsGainFileStartsWithoutAWord) {
  Attach("small:noise=0");
  OpenIntoSettings();
  {
    // This first dialog only produces the gain file: calibrate, then save the table under the name
    // the next start looks for. The block ends the life of the reference d together with its
    // dialog.
    CMyDialog& d = Start();
    ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_FFC_GENERATE));  // "Remove sample ..." answered OK
    ASSERT_TRUE(d.FlatFieldEngine()->HasTable());
    // The folder may not exist yet on a fresh machine, so it is created before the save.
    std::filesystem::create_directories(std::filesystem::path(FlatFieldFile()).parent_path());
    ASSERT_EQ(d.FlatFieldEngine()->SaveGains(FlatFieldFile()), 1);
    dialog.reset();
  }
  OpenIntoSettings();
  KeepRecordAsLastSettings([](CCameraSettings& m) { m.flatFieldEnabled = 1; });
  // Drops the "Remove sample" question of the calibration, so that the second start has to be
  // silent by itself.
  boxes.texts.clear();
  CMyDialog& d = Start();
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  EXPECT_TRUE(d.FlatFieldEngine()->IsStarted());
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_FFC_ENABLE));
  std::filesystem::remove(FlatFieldFile());
}

TEST_F(CameraStartRules, CoolingStoredOnStartsTowardsZeroAndOnlyTheCommandSetsMinusFifteen) {
  Attach("cool1m");
  OpenIntoSettings();
  KeepRecordAsLastSettings([](CCameraSettings& m) { m.coolingOn = 1; });
  CMyDialog& d = Start();
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_COOLING_ON));
  // Both properties must end on the same pair: target 0.0 with the on flag. The -15.0 appears only
  // once the command is used.
  for (int32_t property : {KORCAM_PROP_TEMPERATURE, KORCAM_PROP_COOLING}) {
    const auto w = Writes(property);
    ASSERT_FALSE(w.empty()) << property;
    EXPECT_FLOAT_EQ(w.back().value, 0.0f) << property;
    EXPECT_EQ(w.back().flags, KORCAM_FLAG_COOLING_ON) << property;
  }
  // Clicked: off (towards -15.0, flags 0), clicked again: on towards -15.0.
  SdkSpy::Get().Clear();
  Click(res::ID_COOLING_ON);
  EXPECT_FALSE(d.IsMenuItemChecked(res::ID_COOLING_ON));
  ASSERT_EQ(Writes(KORCAM_PROP_COOLING).size(), 1u);
  // The target is the same for off and on; only the flags, 0 here and KORCAM_FLAG_COOLING_ON after
  // the next click, tell the two apart.
  EXPECT_FLOAT_EQ(Writes(KORCAM_PROP_COOLING)[0].value, -15.0f);
  EXPECT_EQ(Writes(KORCAM_PROP_COOLING)[0].flags, 0u);
  SdkSpy::Get().Clear();
  Click(res::ID_COOLING_ON);
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_COOLING_ON));
  ASSERT_EQ(Writes(KORCAM_PROP_COOLING).size(), 1u);
  EXPECT_FLOAT_EQ(Writes(KORCAM_PROP_COOLING)[0].value, -15.0f);
  EXPECT_EQ(Writes(KORCAM_PROP_COOLING)[0].flags, KORCAM_FLAG_COOLING_ON);
}

TEST_F(CameraStartRules, AFailedCoolingStartIsReportedAndTheItemStaysOn) {
  Attach("cool1m:fail=108");
  OpenIntoSettings();
  CMyDialog& d = Start();
  boxes.texts.clear();
  Click(res::ID_COOLING_ON);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith("Error ")) << boxes.texts[0].toStdString();
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_COOLING_ON));
  // The record follows the request and not the camera's result, so the item and the setting still
  // agree after the failure.
  EXPECT_EQ(CurrentSettings().coolingOn, 1);
}

TEST_F(CameraStartRules, ASettingsFileOfAnotherModelAnsweredYesComesInWithItsModelId) {
  // A colour camera of the x 2 gain rule loads a file saved by model 161, whose rule is + 0.4.
  Attach("colour5m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  // HOME has to be set: getenv gives null otherwise, and a path cannot be built from that.
  const std::string path = (std::filesystem::path(std::getenv("HOME")) / "other_model.ptw").string();
  {
    CCameraSettings m;
    // Starts from the open camera's own settings, so the file differs from them only in the fields
    // set below.
    FillModelFromCurrent(CurrentSettings(), m);
    m.cameraId = 161;
    // Keeps the colour format equal to the camera's, which leaves the model id as the difference
    // the question is about.
    m.colourFormat = static_cast<int32_t>(CurrentSettings().colourFormat);
    m.gain = 2.0f;
    m.contrast = 1.3f;
    ASSERT_EQ(m.Save(path), 1);
  }
  boxes.texts.clear();
  boxes.answers = {kp::ui::IDYES};
  SdkSpy::Get().Clear();
  // Arranged before the click, because the file dialog opens while the menu item is being handled.
  kp::test::AnswerFileDialog(QString::fromStdString(path));
  Click(res::ID_LOAD_SETTINGS);
  ASSERT_FALSE(boxes.texts.isEmpty());
  EXPECT_EQ(boxes.texts[0],
            "The PTW file you are loading was generated by a different camera model.\nThis may result in unstable "
            "camera settings. Do you wish to proceed?");
  EXPECT_EQ(d.CurrentSettingsPath(), QString::fromStdString(path));
  EXPECT_FLOAT_EQ(CurrentSettings().contrast, 1.3f);
  // The file's model id drove the gain rule: 2.0 + 0.4, not 2 x 2.0.
  const auto gains = Writes(KORCAM_PROP_GAIN);
  ASSERT_FALSE(gains.empty());
  EXPECT_FLOAT_EQ(gains.front().value, 2.4f);
  std::filesystem::remove(path);
}

TEST_F(CameraStartRules, AFailedCalibrationFromTheMenuLeavesNothingToEnableOrSave) {
  Attach("small:noise=0");
  OpenIntoSettings();
  CMyDialog& d = Start();
  // A first, successful calibration gives the engine a table, so that the failing one has
  // something to lose.
  Click(res::ID_FFC_GENERATE);
  ASSERT_TRUE(d.FlatFieldEngine()->HasTable());
  ASSERT_TRUE(d.IsMenuItemEnabled(res::ID_FFC_ENABLE));
  boxes.texts.clear();
  SdkSpy::Get().failSetFormat = 1;  // the calibration format is refused
  Click(res::ID_FFC_GENERATE);
  EXPECT_EQ(boxes.texts, QStringList({"Remove sample from the field of view and then press OK.",
                                      "Unable to set flat field frame."}));
  // The earlier table is gone as well, not kept as a fallback; Start(1) then answers -3.
  EXPECT_FALSE(d.FlatFieldEngine()->HasTable());
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_FFC_ENABLE));
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_FFC_SAVE));
  EXPECT_EQ(d.FlatFieldEngine()->Start(1), -3);
}

TEST_F(CameraStartRules, TheConversionSetupCarriesTheCamerasFlipsAndToneOrTheirDefaults) {
  Attach("colour5m");
  KORCAM_HANDLE cam = OpenIntoSettings();
  const struct {
    int32_t property;
    float value;
  } values[] = {{KORCAM_PROP_FLIP, 2.0f},       {KORCAM_PROP_HUE, 10.0f},        {KORCAM_PROP_SATURATION, 1.25f},
                {KORCAM_PROP_LEVEL_GAIN, 2.0f}, {KORCAM_PROP_BLACK_LEVEL, 5.0f}, {KORCAM_PROP_SHARPNESS, 1.5f}};
  for (const auto& v : values) ASSERT_TRUE(korcam_set_property(cam, v.property, v.value, 0)) << v.property;
  KORCAM_CONVERSION_SETUP setup{};
  // Set to a nonzero value so that the check for 0 below proves the field is written and not just
  // left alone.
  setup.reserved = 7;
  EXPECT_EQ(BuildConversionSetup(cam, {3, 2}, &setup), 1);
  // 44 fits the eleven members checked here at four bytes each.
  EXPECT_EQ(setup.size, 44);
  EXPECT_EQ(setup.demosaic, 3);
  EXPECT_EQ(setup.colour_correction, 2);
  EXPECT_EQ(setup.flip_x, 0);  // 2: bit 1 only
  EXPECT_EQ(setup.flip_y, 1);
  EXPECT_FLOAT_EQ(setup.hue, 10.0f);
  EXPECT_FLOAT_EQ(setup.saturation, 1.25f);
  EXPECT_EQ(setup.reserved, 0);
  EXPECT_FLOAT_EQ(setup.level_gain, 2.0f);
  EXPECT_FLOAT_EQ(setup.black_level, 5.0f);
  EXPECT_FLOAT_EQ(setup.sharpness, 1.5f);
  korcam_close(cam);
  CurrentSettings().camera = nullptr;

  // None of the six readable: saturation 1.0, hue 0.0, 69 0.0, 70 0.0, 71 1.0, no flip.
  Attach("colour5m:fail=66:fail=2:fail=3:fail=69:fail=70:fail=71");
  cam = OpenIntoSettings();
  // The same setup is used again on purpose: it still holds hue 10.0, sharpness 1.5 and the rest,
  // so each default has to be written over an old value.
  EXPECT_EQ(BuildConversionSetup(cam, {0, 14}, &setup), 1);
  EXPECT_EQ(setup.demosaic, 0);
  EXPECT_EQ(setup.colour_correction, 14);
  EXPECT_EQ(setup.flip_x, 0);
  EXPECT_EQ(setup.flip_y, 0);
  EXPECT_FLOAT_EQ(setup.hue, 0.0f);
  EXPECT_FLOAT_EQ(setup.saturation, 1.0f);
  EXPECT_FLOAT_EQ(setup.level_gain, 1.0f);
  EXPECT_FLOAT_EQ(setup.black_level, 0.0f);
  EXPECT_FLOAT_EQ(setup.sharpness, 0.0f);
}

}  // namespace
}  // namespace kp::capture::test
