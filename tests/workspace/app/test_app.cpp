// Start-up and shut-down of the analysis application with 0, 1 and several
// cameras, the first and the second run.
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <vector>

#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "workspace/app/test_app_fixture.h"
#include "workspace/doc/child_frame.h"
#include "workspace/dialogs/dlg_multicam.h"
#include "workspace/doc/doc_template.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/controls/toolbars.h"
#include "support/test_env.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// Start-up succeeds without a camera. The frame then shows the five-menu bar it uses when no
// document is open, the picture buffers stay empty, and both locks exist all the same, so code
// that takes them need not ask for a camera first.
TEST_F(AppTest, WithoutCameraOpensTheEmptyFrameWithCameraCommandsDisabled) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(app_->Camera(), nullptr);
  EXPECT_TRUE(app_->CameraName().empty());
  EXPECT_TRUE(Frame().isVisible());
  EXPECT_TRUE(Frame().isMaximized());
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_EQ(Frame().CurrentMenuId(), res::IDR_MAINFRAME);
  EXPECT_EQ(Frame().menuBar()->actions().size(), 5);
  EXPECT_FALSE(Enabled(res::ID_FILE_NEW)) << "no camera: no live window";
  EXPECT_TRUE(app_->DisplayBuffer().empty());
  ASSERT_NE(app_->DocumentLock(), nullptr);
  ASSERT_NE(app_->CameraLock(), nullptr);
}

TEST_F(AppTest, OneCameraOpensItWithoutChooserAndShowsTheLiveWindow) {
  // The simulated cameras have to be set before Start, because the application connects to them
  // while it starts.
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m:serial=4242"));
  ASSERT_TRUE(Start());
  ASSERT_NE(app_->Camera(), nullptr);
  EXPECT_NE(app_->CameraName().find(" sn4242"), std::string::npos) << app_->CameraName();
  EXPECT_EQ(app_->NewWindowSize(), QSize(1280, 1024));
  // The buffers are sized for one full picture of 1280 x 1024 = 1,310,720 pixels: 4 bytes each for
  // display (5,242,880), 6 for the 48-bit copy and 3 for the 24-bit one. The row buffer holds a
  // single line at 6 bytes a pixel, 7,680 bytes.
  EXPECT_EQ(app_->DisplayBuffer().size(), size_t{1280} * 1024 * 4);
  EXPECT_EQ(app_->Buffer48().size(), size_t{1280} * 1024 * 6);
  EXPECT_EQ(app_->RowBuffer().size(), size_t{1280} * 6);
  EXPECT_EQ(app_->Buffer24().size(), size_t{1280} * 1024 * 3);

  ASSERT_EQ(WindowCount(), 1) << "the live window opens at start-up";
  kp::CView* live = app_->FindLiveView();
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->GetDocument()->GetImageHistory(), nullptr);
  EXPECT_EQ(Frame().CurrentMenuId(), res::IDR_KP9TYPE);
  EXPECT_EQ(Frame().menuBar()->actions().size(), 12);
  // Only one live window may exist, so the command that opens it is disabled while it is there.
  // Closing the window enables the command again and brings back the frame's own menu; running the
  // command then opens a new live window.
  EXPECT_FALSE(Enabled(res::ID_FILE_NEW)) << "the live window is open";

  live->GetParentFrame()->close();
  Pump();
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_EQ(app_->FindLiveView(), nullptr);
  EXPECT_EQ(Frame().CurrentMenuId(), res::IDR_MAINFRAME);
  EXPECT_TRUE(Enabled(res::ID_FILE_NEW));

  ASSERT_TRUE(Frame().Router().Execute(res::ID_FILE_NEW));
  Pump();
  EXPECT_EQ(WindowCount(), 1);
  EXPECT_NE(app_->FindLiveView(), nullptr);
}

TEST_F(AppTest, WithoutStoredCompressorTheMjpegCompressorIsChosen) {
  ASSERT_TRUE(korcam_sim::set_cameras("mono1m:serial=77"));
  ASSERT_TRUE(Start());
  std::vector<std::string> names;
  int unused = 0;
  app_->Camera()->Encoders(&names, &unused);
  const auto mjpeg = std::find(names.begin(), names.end(), "MJPEG Compressor");
  // The expected index is worked out from the camera's own encoder list, since its contents and
  // order are not fixed here; -1 stands for a list without the MJPEG compressor. The same value
  // must reach the profile at exit.
  const int expected = mjpeg == names.end() ? -1 : static_cast<int>(mjpeg - names.begin());
  EXPECT_EQ(app_->CompressorIndex(), expected);
  Stop();
  EXPECT_EQ(ProfileInt("COMPRESSOR", "INDEX"), expected);
}

TEST_F(AppTest, CameraSettingsAreStoredUnderTheCameraNameAtExit) {
  ASSERT_TRUE(korcam_sim::set_cameras("mono1m:serial=77"));
  // Stored before Start, so the automatic choice of a compressor has to give way to it.
  SetProfileInt("COMPRESSOR", "INDEX", 2);
  ASSERT_TRUE(Start());
  EXPECT_EQ(app_->CompressorIndex(), 2) << "a stored choice is kept";
  // Copied before Stop, because it names the profile section that the checks below read after the
  // application has shut down.
  const std::string name = app_->CameraName();
  ASSERT_FALSE(name.empty());
  Stop();
  EXPECT_EQ(ProfileInt(name.c_str(), "PRESET_INDEX"), -1);
  EXPECT_EQ(ProfileInt(name.c_str(), "ALTERNATE_LIST_LENGTH"), 0);
  EXPECT_EQ(ProfileInt("COMPRESSOR", "INDEX"), 2);
}

TEST_F(AppTest, AFileNamedOnTheCommandLineOpensByItsAbsolutePath) {
  // With no camera there is no live window, so the one window counted below can only be the
  // file's.
  ASSERT_TRUE(korcam_sim::set_cameras(""));
  const QString file = QString::fromStdString((kp::test::DataDir() / "test-pattern-640x480.png").string());
  ASSERT_TRUE(QFileInfo(file).isAbsolute());
  // The first argument takes the place of the program name, as in argv; the file follows the
  // option that suppresses the splash screen.
  ASSERT_TRUE(Start({QStringLiteral("Kp9"), QStringLiteral("--test-no-splash"), file}));
  EXPECT_EQ(WindowCount(), 1);
}

TEST_F(AppTest, StoredJpegQualityReachesTheCameraAtConnection) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m"));
  SetProfileInt("JPEG", "QUALITY_INDEX", 2);
  ASSERT_TRUE(Start());
  float quality = 0.0f;
  uint32_t flags = 0;
  // Reads the value back from the camera rather than from the application's settings, which proves
  // that it was really sent.
  ASSERT_EQ(korcam_get_property(app_->Camera()->camera, KORCAM_PROP_JPEG_QUALITY, &quality, &flags), 1);
  EXPECT_EQ(quality, 85.0f);  // indices 1..4 give 95, 85, 70, 50
}

TEST_F(AppTest, SeveralCamerasOpenTheOneChosen) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m:serial=11,mono1m:serial=22,colour1m:serial=33"));
  QStringList listed;
  // Must be registered before Start: the chooser is modal, so Start does not return until
  // something closes it. The failed assertion would leave only this lambda, not the test.
  WhenModal([&](QWidget* modal) {
    auto* chooser = dynamic_cast<kp::CDlgMultiCam*>(modal);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Multiple Cameras Detected"));
    for (int i = 0; i < chooser->List()->count(); ++i) listed << chooser->List()->itemText(i);
    EXPECT_EQ(chooser->List()->currentIndex(), 0);
    // Index 1 is the second camera, serial 22. It is a different model from the other two, so the
    // window size of 1392 x 1040 confirms the choice along with the name.
    chooser->List()->setCurrentIndex(1);
    chooser->accept();
  });
  ASSERT_TRUE(Start());
  EXPECT_EQ(listed, (QStringList{"11", "22", "33"}));
  ASSERT_NE(app_->Camera(), nullptr);
  EXPECT_NE(app_->CameraName().find(" sn22"), std::string::npos) << app_->CameraName();
  EXPECT_EQ(app_->NewWindowSize(), QSize(1392, 1040));
}

TEST_F(AppTest, CancellingTheChooserEndsStartUpAndKeepsTheStoredSettings) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m:serial=11,mono1m:serial=22"));
  // Both values are stored before the start that fails. If Stop wrote out the application's
  // initial values, these would be overwritten.
  kp::sys::Profile(kProfileName).WriteProfileString("CAPTURE_OPTIONS", "NAME", "Specimen");
  kp::sys::Profile(kProfileName).WriteProfileString("Settings", "DBPath", "/data/lab.mdb");
  WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  EXPECT_FALSE(Start());
  EXPECT_EQ(app_->MainFrame(), nullptr);
  EXPECT_EQ(app_->Camera(), nullptr);
  Stop();
  // Shut-down after a failed start writes back nothing it never read.
  EXPECT_EQ(ProfileString("CAPTURE_OPTIONS", "NAME"), "Specimen");
  EXPECT_EQ(ProfileString("Settings", "DBPath"), "/data/lab.mdb");
}

TEST_F(AppTest, CameraThatCannotBeOpenedLeavesTheProgramWithoutCamera) {
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m:open_fail"));
  // A camera that fails to open does not stop the program, unlike a cancelled chooser: Start still
  // returns true and the frame opens without a live window.
  ASSERT_TRUE(Start());
  EXPECT_EQ(app_->Camera(), nullptr);
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_FALSE(Enabled(res::ID_FILE_NEW));
}

TEST_F(AppTest, TheDialogsLentToTheViewsGoWithTheApplication) {
  ASSERT_TRUE(Start());
  // These callbacks belong to the view class, not to a single view, so they would outlast the
  // application and call into it unless the shut-down empties them. They are checked as set first,
  // so that the later checks prove a change.
  ASSERT_TRUE(kp::CKp9View::GetCameraUi().crop);
  ASSERT_TRUE(kp::CKp9View::GetMeasureUi().make_tool);
  Stop();
  // A view made after the shutdown (a region drag, a measure tool) reaches nothing of it.
  EXPECT_FALSE(kp::CKp9View::GetCameraUi().crop);
  EXPECT_FALSE(kp::CKp9View::GetCameraUi().manual_white_balance);
  EXPECT_FALSE(kp::CKp9View::GetMeasureUi().make_tool);
}

TEST_F(AppTest, ScreenBelow24BitsRefusesToStart) {
  kp::ui::RecordingMessageBoxes boxes;
  // Any depth below 24 is refused; 16 stands for such a screen. The recorder is created first, so
  // the message is captured instead of waiting for a click.
  kp::CMainFrame::SetScreenColourDepthForTest(16);
  EXPECT_FALSE(Start());
  EXPECT_EQ(app_->MainFrame(), nullptr);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0],
            "Please set color quality of your computer display to 24- Or 32-bit and re-start this program!");
  EXPECT_EQ(boxes.captions[0], "PELLIX DADAVAV");
}

TEST_F(AppTest, SettingsThatCannotBeSavedAtExitAreReported) {
  ASSERT_TRUE(Start());
  // A folder where the profile file goes: the file cannot be replaced.
  const fs::path profile = kp::sys::Profile::PathFor(kProfileName);
  fs::remove(profile);
  // A directory at the profile's own path makes saving fail, since a file cannot be put in place
  // of a directory.
  fs::create_directories(profile);
  // Created after Start, so only messages from the shut-down are counted.
  kp::ui::RecordingMessageBoxes boxes;
  Stop();
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith("The settings could not be saved.\n")) << boxes.texts[0].toStdString();
  EXPECT_TRUE(boxes.texts[0].endsWith(QString::fromStdString(profile.string()))) << boxes.texts[0].toStdString();
  // Removes the directory, which would otherwise block saving to the same profile path afterwards.
  fs::remove_all(profile);
}

TEST_F(AppTest, SavedSettingsAtExitShowNoMessage) {
  ASSERT_TRUE(Start());
  kp::ui::RecordingMessageBoxes boxes;
  Stop();
  EXPECT_TRUE(boxes.texts.isEmpty());
  // "<absent>" is what ProfileString gives for a missing key, so this shows that the settings were
  // written and that the silence does not come from skipping the save.
  EXPECT_NE(ProfileString("Settings", "DBPath"), "<absent>");
}

TEST_F(AppTest, FirstRunIsInSimpleModeAndClosingStoresTheWindowState) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app_->IsFirstInstance());
  EXPECT_EQ(Frame().MdiArea()->viewMode(), QMdiArea::SubWindowView) << "tabs are off on the first run";
  EXPECT_TRUE(Frame().menuBar()->isVisible());
  EXPECT_FALSE(Frame().statusBar()->isVisible());
  // On the first run the four toolbars, the status bar and five of the docks are hidden; the
  // control panel is the dock that stays.
  for (int bar : {res::IDR_TOOLBAR_STANDARD, res::IDR_TOOLBAR_PROCESSING, res::IDR_TOOLBAR_MEASUREMENT,
                  res::IDR_TOOLBAR_ANNOTATION}) {
    EXPECT_FALSE(Frame().ToolBar(bar)->isVisible()) << bar;
  }
  for (int dock : {kp::CMainFrame::kHelpDesk, kp::CMainFrame::kDatabase, kp::CMainFrame::kMeasurementResult,
                   kp::CMainFrame::kPhotometry, kp::CMainFrame::kHistogram}) {
    EXPECT_FALSE(Frame().Dock(dock)->isVisible()) << dock;
  }
  EXPECT_TRUE(Frame().Dock(kp::CMainFrame::kControlPanel)->isVisible());

  // The user brings back the Standard toolbar, then leaves a normal window.
  Frame().ToolBar(res::IDR_TOOLBAR_STANDARD)->show();
  // The window starts maximised, so it has to be made normal for MainWindowMaximized to be stored
  // as 0.
  Frame().showNormal();
  Stop();
  EXPECT_EQ(ProfileInt("Settings", "FirstInstance"), 0);
  EXPECT_EQ(ProfileInt("Settings", "MainWindowMaximized"), 0);
  EXPECT_EQ(ProfileInt("Settings", "MDITabs"), 0);

  // The second start reads what the first one stored. FirstInstance is now 0, yet the annotation
  // toolbar stays hidden because the saved layout decides, not the defaults for later runs.
  ASSERT_TRUE(Start());
  EXPECT_FALSE(app_->IsFirstInstance());
  EXPECT_FALSE(Frame().isMaximized());
  EXPECT_TRUE(Frame().ToolBar(res::IDR_TOOLBAR_STANDARD)->isVisible()) << "the stored layout is restored";
  EXPECT_FALSE(Frame().ToolBar(res::IDR_TOOLBAR_ANNOTATION)->isVisible());
}

TEST_F(AppTest, LaterRunsKeepTheStoredTabSettingsAndShowEveryBar) {
  // Marks this as a later run without storing a toolbar layout. The bars then appear by default,
  // in contrast to the second start of the previous test, which had a layout to restore.
  SetProfileInt("Settings", "FirstInstance", 0);
  SetProfileInt("Settings", "MDITabs", 1);
  SetProfileInt("Settings", "MDITabLocation", 1);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame().MdiArea()->viewMode(), QMdiArea::TabbedView);
  // A stored location of 1 puts the tabs at the top, and the exit must write back the same 1
  // rather than Qt's own number.
  EXPECT_EQ(Frame().MdiArea()->tabPosition(), QTabWidget::North);
  EXPECT_TRUE(Frame().statusBar()->isVisible());
  EXPECT_TRUE(Frame().ToolBar(res::IDR_TOOLBAR_ANNOTATION)->isVisible());
  EXPECT_TRUE(Frame().Dock(kp::CMainFrame::kHelpDesk)->isVisible());
  Stop();
  EXPECT_EQ(ProfileInt("Settings", "MDITabs"), 1);
  EXPECT_EQ(ProfileInt("Settings", "MDITabLocation"), 1);
}

TEST_F(AppTest, RecentFilesAreKeptBetweenRuns) {
  kp::sys::Profile(kProfileName).WriteProfileString("Recent File List", "File1", "/images/a.kpf");
  kp::sys::Profile(kProfileName).WriteProfileString("Recent File List", "File2", "/images/b.tif");
  ASSERT_TRUE(Start());
  EXPECT_EQ(app_->RecentFiles(), (QStringList{"/images/a.kpf", "/images/b.tif"}));
  // The command ids count from zero: + 1 is the second file, which exists, and + 2 the third,
  // which does not.
  EXPECT_TRUE(Enabled(res::ID_FILE_MRU_FILE1 + 1));
  EXPECT_FALSE(Enabled(res::ID_FILE_MRU_FILE1 + 2));
  // A file already in the list moves to the front instead of appearing twice: a, b becomes b, a,
  // and adding c gives c, b, a. A duplicate would show up as File4.
  app_->AddToRecentFileList("/images/b.tif");
  app_->AddToRecentFileList("/images/c.png");
  Stop();
  EXPECT_EQ(ProfileString("Recent File List", "File1"), "/images/c.png");
  EXPECT_EQ(ProfileString("Recent File List", "File2"), "/images/b.tif");
  EXPECT_EQ(ProfileString("Recent File List", "File3"), "/images/a.kpf");
  EXPECT_EQ(ProfileString("Recent File List", "File4"), "<absent>");
}

TEST(CameraFileName, KeepsSafeCharactersAndReplacesTheRest) {
  // Path separators, the colon, the star and the newline each become one underscore, so a camera
  // name cannot lead into another folder. Dots inside a longer name stay, but "." and "..", which
  // name folders, and the empty name become "_". Replacement works byte by byte: the last letter
  // of the final case is two bytes in UTF-8 and gives two underscores.
  const std::pair<std::string, std::string> cases[] = {
      {"5.0 MP colour sn1001", "5.0 MP colour sn1001"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"a\\b:c*d", "a_b_c_d"},
      {"line\nbreak", "line_break"},
      {"..", "_"},
      {".", "_"},
      {"", "_"},
      {"Kamera \xC3\xBC", "Kamera __"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kp::CKp9App::CameraFileName(in), out) << in;
}

TEST(MdiTabSettingsRead, StoredValuesAreReadAsTheFrameShowsThem) {
  const std::string name = "kp-mdi-tabs-read";
  // Any number other than 0 turns a flag on, so 7 and -1 both read as true. For the location only
  // 1 is kept; 2, -1 and 2147483647 all fall back to 0.
  const struct {
    int tabs, icons, location;
    bool want_tabs, want_icons;
    int want_location;
  } cases[] = {
      {1, 1, 1, true, true, 1},     {0, 0, 0, false, false, 0},  {7, -1, 2, true, true, 0},
      {0, 5, -1, false, true, 0},   {1, 0, 2147483647, true, false, 0},
  };
  for (const auto& c : cases) {
    // Starts each case without a profile file, so no value from the previous case can be read by
    // mistake.
    std::filesystem::remove(kp::sys::Profile::PathFor(name));
    kp::sys::Profile profile(name);
    profile.WriteProfileInt("Settings", "MDITabs", c.tabs);
    profile.WriteProfileInt("Settings", "MDITabIcons", c.icons);
    profile.WriteProfileInt("Settings", "MDITabLocation", c.location);
    const kp::MdiTabSettings s = kp::LoadMdiTabSettings(profile);
    EXPECT_EQ(s.tabs, c.want_tabs) << c.tabs;
    EXPECT_EQ(s.icons, c.want_icons) << c.icons;
    EXPECT_EQ(s.location, c.want_location) << c.location;
  }
  std::filesystem::remove(kp::sys::Profile::PathFor(name));
}

}  // namespace
}  // namespace kptest
