// The main dialog's settings-file, flat-field and cooling commands on simulated cameras.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "capture/main/capture_fixture.h"
#include "capture/main/main_dialog.h"
#include "capture/model/current_settings.h"
#include "capture/model/settings_application.h"
#include "capture/tools/bitmap_overlay_dlg.h"
#include "capture/tools/engines/flat_field.h"
#include "capture/tools/engines/histogram_overlay.h"
#include "platform/korcamapi/korcamapi_sim.h"
#include "resources/capture/ids.h"

namespace kp::capture::test {
namespace {

namespace res = kp::capture::res;

// Each case attaches a simulated camera, opens it into the settings and then calls Start(). From
// there it works through menu clicks and checks the message boxes, the settings record and the
// state of the menu items.
class SettingsCommands : public CaptureTest {
 protected:
  // Destroying the dialog closes the camera, so it has to happen before the base class takes its
  // own set-up down.
  void TearDown() override {
    dialog.reset();
    CaptureTest::TearDown();
  }
  CMyDialog& Start() {
    dialog = std::make_unique<CMyDialog>();
    dialog->show();
    // The answer is read from nextFile at the moment of asking, so a case can set or change the
    // path after Start(). Saving and loading get the same path, whatever title or filter is
    // passed.
    dialog->chooseFile = [this](bool, const QString&, const QString&, const QString&) { return nextFile; };
    // Adds up the requested milliseconds without sleeping, which keeps the cases quick and lets
    // them check the exact delay.
    dialog->Controller().wait = [this](int ms) { waited += ms; };
    return *dialog;
  }
  // An empty name gives the scratch folder itself, with a trailing slash; the cases use that to
  // create and remove it. HOME must be set.
  QString Scratch(const QString& name) const {
    // Under the test process's own home: cases run side by side in processes of their own.
    return QString::fromStdString((std::filesystem::path(std::getenv("HOME")) / "settings_cmd").string()) + "/" + name;
  }
  std::unique_ptr<CMyDialog> dialog;
  QString nextFile;
  int waited = 0;
};

// Covers the round trip: save under a folder that does not exist, agree to create it, change the
// values, then load them back from the file.
TEST_F(SettingsCommands, SaveAsIntoANewFolderThenLoadBringsTheSettingsBack) {
  Attach("colour2m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CurrentSettingsRecord& s = CurrentSettings();
  // A "new" folder left from an earlier run would keep the question about creating it from
  // appearing. Only the parent is made again below.
  std::filesystem::remove_all(Scratch("").toStdString());
  std::filesystem::create_directories(Scratch("").toStdString());
  nextFile = Scratch("new/exp1.ptw");
  boxes.answers = {kp::ui::IDYES};
  s.red = 1.25f;
  s.gamma = 0.8f;
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_SAVE_SETTINGS_AS));
  // Stops the case here if no box came up, since the next lines index the first entry.
  ASSERT_FALSE(boxes.texts.isEmpty());
  EXPECT_EQ(boxes.texts[0],
            "Invalid Filename. Do you want to create the directory:\n" + Scratch("new/") + "\nFilename: exp1.ptw");
  EXPECT_EQ(boxes.captions[0], "Alert");
  ASSERT_TRUE(std::filesystem::exists(nextFile.toStdString()));
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_FILE_SAVE));
  EXPECT_EQ(qobject_cast<QLabel*>(d.GetDlgItem(res::IDC_SETTINGS_FILE))->text(), "exp1.ptw");

  // A week later: other values, then the file again.
  s.red = 2.0f;
  // Both values now differ from the saved 1.25 and 0.8, so the checks after loading can pass only
  // if the file was read.
  s.gamma = 1.0f;
  boxes.texts.clear();
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_LOAD_SETTINGS));
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  EXPECT_FLOAT_EQ(s.red, 1.25f);
  EXPECT_FLOAT_EQ(s.gamma, 0.8f);
  float v = 0;
  uint32_t flags = 0;
  // Asks the camera itself, which shows that loading also sends the values to the device and does
  // not just fill the record.
  korcam_get_property(s.camera, KORCAM_PROP_GAMMA, &v, &flags);
  EXPECT_FLOAT_EQ(v, 0.8f);
  EXPECT_EQ(d.CurrentSettingsPath(), nextFile);
  std::filesystem::remove_all(Scratch("").toStdString());
}

TEST_F(SettingsCommands, AFileThatCannotBeLoadedIsNotTakenAsTheCurrentFile) {
  Attach("colour2m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  std::filesystem::create_directories(Scratch("").toStdString());
  nextFile = Scratch("broken.ptw");
  {
    // This camera's model id, but a version no reader knows.
    const int32_t head[2] = {99, CurrentSettings().cameraModelId};
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the dialog reads it. The 8 bytes are the two int32 values of head.
    std::ofstream(nextFile.toStdString(), std::ios::binary).write(reinterpret_cast<const char*>(head), 8);
  }
  // Kept to show that a refused file leaves the settings in use untouched.
  const float gamma = CurrentSettings().gamma;
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_LOAD_SETTINGS));
  ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
  EXPECT_EQ(boxes.texts[0], "The settings file you are trying to load is not valid.");
  // With no current path, plain Save has no file to write to and stays grey, so the broken file
  // cannot be overwritten by it.
  EXPECT_EQ(d.CurrentSettingsPath(), "");
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_FILE_SAVE));
  EXPECT_FLOAT_EQ(CurrentSettings().gamma, gamma);
  // The stream runs again all the same.
  EXPECT_EQ(korcam_stream_state(CurrentSettings().camera, 0), KORCAM_STATE_WINDOW);
  std::filesystem::remove_all(Scratch("").toStdString());
}

TEST_F(SettingsCommands, SettingsSavedIsShownOnlyWhenTheFileWasWritten) {
  Attach("colour2m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  std::filesystem::create_directories(Scratch("").toStdString());
  nextFile = Scratch("s.ptw");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_SAVE_SETTINGS_AS));
  // The folder exists and the file is new, so Save As asks nothing.
  ASSERT_TRUE(boxes.texts.isEmpty());
  // Answers the overwrite question that plain Save puts before writing. It is set again for the
  // second save below.
  boxes.answers = {kp::ui::IDYES};
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_FILE_SAVE));
  EXPECT_EQ(boxes.texts, QStringList({"Are you sure you want to overwrite the settings?", "Settings saved."}));
  // The file's place becomes a folder: writing fails and says so.
  std::filesystem::remove(nextFile.toStdString());
  // The file had to be removed first, because a folder cannot be created over it. A folder that
  // holds an entry can be neither opened for writing nor replaced by a rename.
  std::filesystem::create_directories((nextFile + "/x").toStdString());
  boxes.texts.clear();
  boxes.answers = {kp::ui::IDYES};
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_FILE_SAVE));
  EXPECT_EQ(boxes.texts,
            QStringList({"Are you sure you want to overwrite the settings?", "Could not save the settings file."}));
  std::filesystem::remove_all(Scratch("").toStdString());
}

// Follows the menu through its states: without a table only generating is possible, with one the
// correction can be enabled and saved, and while it is enabled no new table can be generated.
TEST_F(SettingsCommands, FlatFieldGenerateEnableAndBinningRefusal) {
  Attach("small:noise=0");
  OpenIntoSettings();
  CMyDialog& d = Start();
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_FFC_ENABLE));
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_FFC_GENERATE));
  EXPECT_EQ(boxes.texts, QStringList{"Remove sample from the field of view and then press OK."});
  ASSERT_NE(d.FlatFieldEngine(), nullptr);
  EXPECT_TRUE(d.FlatFieldEngine()->HasTable());
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_FFC_ENABLE));
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_FFC_SAVE));
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_FFC_ENABLE));
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_FFC_ENABLE));
  // Greyed while the correction runs, so the table in use is not replaced under it.
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_FFC_GENERATE));
  EXPECT_TRUE(d.FlatFieldEngine()->IsStarted());
  // The same item switches the correction off again, and the table stays, so generating is offered
  // once more.
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_FFC_ENABLE));
  EXPECT_FALSE(d.IsMenuItemChecked(res::ID_FFC_ENABLE));
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_FFC_GENERATE));

  // 2 x 2 with the binning bit: refused; the same factor sub-sampling is allowed.
  CurrentSettings().previewFormat.factorX = 2;
  // Written straight into the record, with no call to the camera. The correction is off at this
  // point, so the item is enabled and the refusal comes from the command itself.
  CurrentSettings().previewFormat.flagX = 1;
  boxes.texts.clear();
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_FFC_GENERATE));
  EXPECT_EQ(boxes.texts, QStringList{"It is not possible to generate the flat field frame while in binning mode."});
  EXPECT_EQ(boxes.captions.back(), "PELLIX CAPTURE");
}

TEST_F(SettingsCommands, CoolingStartsTowardsItsTargetAndAFailedSwitchIsReportedButStaysOn) {
  Attach("cool1m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CurrentSettingsRecord& s = CurrentSettings();
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_COOLING_ON));
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_COOLING_ON));
  EXPECT_EQ(s.coolingOn, 1);
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_COOLING_ON));
  // Switching on also sets the target, with no visit to the cooling settings.
  EXPECT_FLOAT_EQ(s.coolingTarget, -15.0f);
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_COOLING_ON));
  EXPECT_EQ(s.coolingOn, 0);
  // The temperature display with cooling off waits a second, then reports.
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_COOLING_SETTINGS));
  // The total since Start(), so this also shows that switching cooling on and off asked for no
  // wait.
  EXPECT_EQ(waited, 1000);
  ASSERT_FALSE(boxes.texts.isEmpty());
  EXPECT_TRUE(boxes.texts.back().startsWith("Current Temperature: ")) << boxes.texts.back().toStdString();
  EXPECT_TRUE(boxes.texts.back().endsWith(" deg. C"));
  // Property 108 refused: the error is shown; the flag and the item stay on.
  ASSERT_TRUE(korcam_sim::configure(1, "fail=108"));
  boxes.texts.clear();
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_COOLING_ON));
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith("Error ")) << boxes.texts[0].toStdString();
  // The flag follows the user's choice and not the camera's answer, so the next click would switch
  // cooling off.
  EXPECT_EQ(s.coolingOn, 1);
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_COOLING_ON));
}

// Runs the dialog twice on one camera: the first run leaves a settings file and a gain table
// behind at exit, the second must pick both up without any click.
TEST_F(SettingsCommands, LastSettingsAndTheGainTableAreKeptAtExitAndBackAtTheNextStart) {
  Attach("small:noise=0");
  OpenIntoSettings();
  {
    // The block ends the life of this reference along with the dialog, which is destroyed inside
    // it.
    CMyDialog& d = Start();
    CurrentSettings().contrast = 1.7f;
    ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_FFC_GENERATE));
    ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_FFC_ENABLE));
    ASSERT_TRUE(d.IsMenuItemChecked(res::ID_FFC_ENABLE));
    d.SetHistogram(true);
    dialog.reset();  // exit: the camera is closed
  }
  // The file name is the folder prefix plus the camera's model id, so each model has its own last
  // settings; the gain table below is named the same way.
  EXPECT_TRUE(std::filesystem::exists(
      (EditionStrings().settingsFolderPrefix + QString::number(CurrentSettings().cameraModelId) + ".ptw")
          .toStdString()));
  EXPECT_TRUE(std::filesystem::exists(
      (EditionStrings().flatFieldFolderPrefix + QString::number(CurrentSettings().cameraModelId) + ".ffc")
          .toStdString()));
  // Both values are changed in memory, so that the later checks can pass only through the file and
  // not through what the record still held.
  CurrentSettings().contrast = 1.0f;
  CurrentSettings().histogramOn = 0;
  // The first dialog closed the camera on its way out, so it must be opened again before the
  // second one starts.
  OpenIntoSettings();
  CMyDialog& d = Start();
  EXPECT_FLOAT_EQ(CurrentSettings().contrast, 1.7f);
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_PREVIEW_HISTOGRAM));
  ASSERT_NE(d.FlatFieldEngine(), nullptr);
  EXPECT_TRUE(d.FlatFieldEngine()->HasTable());
  // The correction was on at exit, so it is running again and not merely loaded.
  EXPECT_TRUE(d.FlatFieldEngine()->IsStarted());
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_FFC_ENABLE));
}

TEST_F(SettingsCommands, OverlayMenuItemsSwitchTheOverlayDialogAndItsEngine) {
  Attach("colour2m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CBitmapOverlayDlg* o = d.BitmapOverlayDialog();
  ASSERT_NE(o, nullptr);
  // Without "Use bitmap overlay" the items are grey and the dialog reports nothing in use.
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_OVERLAY_PREVIEW));
  auto* use = qobject_cast<QAbstractButton*>(o->GetDlgItem(CBitmapOverlayDlg::IDC_USE_OVERLAY));
  // setChecked() does not emit clicked(), so the handler is called by hand below, once the box is
  // checked and the path is set.
  use->setChecked(true);
  o->Engine().overlayPath = "/nonexistent.bmp";  // a path is set, so no file dialog is asked for
  o->OnUseOverlay();
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_OVERLAY_PREVIEW));
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_BITMAP_OVERLAY));
  EXPECT_EQ(qobject_cast<QLabel*>(d.GetDlgItem(res::IDC_OVERLAY_LABEL))->text(), "Overlay Bitmap File (Enabled)");
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_OVERLAY_PREVIEW));
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_OVERLAY_PREVIEW));
  // The menu item and the dialog's own check box show one state, so a click on the menu must
  // change the box too.
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(o->GetDlgItem(CBitmapOverlayDlg::IDC_ON_PREVIEW))->isChecked());
  EXPECT_TRUE(o->Engine().IsStarted());
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_OVERLAY_PREVIEW));
  EXPECT_FALSE(d.IsMenuItemChecked(res::ID_OVERLAY_PREVIEW));
  EXPECT_FALSE(o->Engine().IsStarted());
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_OVERLAY_CAPTURE));
  // Capture is switched separately from preview, which is off again at this point.
  EXPECT_TRUE(o->IsCaptureChecked());
}

TEST_F(SettingsCommands, PreviewHistogramItemFollowsTheEngine) {
  Attach("colour2m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_PREVIEW_HISTOGRAM));
  // Checked after the click and before the pointer is used.
  ASSERT_NE(d.HistogramEngine(), nullptr);
  EXPECT_TRUE(d.HistogramEngine()->IsStarted());
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_PREVIEW_HISTOGRAM));
  // The set of engines must hold the very object the menu item switches, not a second one.
  EXPECT_EQ(d.Engines().histogram, d.HistogramEngine());
  ClickMenuItem(d.MenuBar(), d.MenuAction(res::ID_PREVIEW_HISTOGRAM));
  // Switching off stops the engine but keeps the object, so the pointer is still valid here.
  EXPECT_FALSE(d.HistogramEngine()->IsStarted());
  EXPECT_FALSE(d.IsMenuItemChecked(res::ID_PREVIEW_HISTOGRAM));
}

// The counterpart to the cooling case above: on this model both items stay grey from the start.
TEST_F(SettingsCommands, CoolingIsOfferedOnlyOnCooledModels) {
  Attach("mono1m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_COOLING_ON));
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_COOLING_SETTINGS));
}

}  // namespace
}  // namespace kp::capture::test
