// The main dialog: demo mode, camera start-up, menu state, zoom commands, the frame-rate display,
// engine pausing and the shut-down.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QToolBar>

#include <memory>

#include "capture/model/events.h"
#include "capture/model/exposure_control.h"
#include "capture/main/exposure_fields.h"
#include "capture/main/main_dialog.h"
#include "capture/model/mode_table.h"
#include "capture/main/path_text.h"
#include "capture/main/preview.h"
#include "capture/main/capture_fixture.h"
#include "resources/capture/ids.h"

namespace kp::capture::test {
namespace {

// A null widget or one that is not a combo box yields an empty list, because the loop condition
// tests the cast result first. A comparison with the expected rows then fails instead of crashing.
QStringList Items(QWidget* w) {
  QStringList out;
  auto* combo = qobject_cast<QComboBox*>(w);
  for (int i = 0; combo && i < combo->count(); ++i) out << combo->itemText(i);
  return out;
}

// The dialog is built in Start() and not in SetUp(), so that a test can first attach a camera or
// change CurrentSettings(), which the initialisation reads.
class MainDialog : public CaptureTest {
 protected:
  // The dialog is destroyed before the base tear-down, so its destructor still finds the fixture's
  // state in place.
  void TearDown() override {
    dialog.reset();
    CaptureTest::TearDown();
  }
  CMyDialog& Start() {
    dialog = std::make_unique<CMyDialog>();
    dialog->show();  // runs the dialog's initialisation
    return *dialog;
  }
  std::unique_ptr<CMyDialog> dialog;
};

// The camera-dependent commands are checked twice, in the menu and on the toolbar, because each
// keeps an enabled state of its own. Exit and About are the counter-check that not everything was
// grayed.
TEST_F(MainDialog, DemoModeDisablesTheCameraFunctions) {
  CurrentSettings().cameraPresent = 0;
  CMyDialog& d = Start();
  EXPECT_EQ(d.windowTitle(), "PELLIX CAPTURE");
  for (int id : {res::IDC_PREVIEW_RESOLUTION, res::IDC_CAPTURE_RESOLUTION}) {
    EXPECT_EQ(Items(d.GetDlgItem(id)), QStringList{"640 x 480"});
    EXPECT_FALSE(d.GetDlgItem(id)->isEnabled());
  }
  EXPECT_EQ(static_cast<QLabel*>(d.GetDlgItem(res::IDC_GAIN_TEXT))->text(), "0.0");
  for (int id : {res::ID_CAPTURE_IMAGE, res::ID_LOAD_SETTINGS, res::ID_ZOOM_100, res::ID_PREVIEW_FRAMERATE,
                 res::ID_RESTORE_PREVIEW_POSITION})
    EXPECT_FALSE(d.IsMenuItemEnabled(id)) << id;
  for (int id : {res::ID_CAPTURE_IMAGE, res::ID_FILE_SAVE, res::ID_WB_GLOBAL, res::ID_AVI_SETTINGS_BUTTON})
    EXPECT_FALSE(d.IsToolbarButtonEnabled(id)) << id;
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_APP_EXIT));
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_ABOUT));
  EXPECT_TRUE(d.IsToolbarButtonEnabled(res::ID_ABOUT));
  EXPECT_EQ(d.MenuAction(res::ID_ABOUT)->text(), "About PELLIX CAPTURE...");
  EXPECT_FALSE(d.MenuHasItem(res::ID_EXPORT_PRESET));
  // isVisibleTo(&d) asks about the toolbar relative to the dialog, so the answer does not depend
  // on the dialog itself being on screen.
  EXPECT_TRUE(d.ToolBar()->isVisibleTo(&d));
  EXPECT_EQ(d.Preview(), nullptr);
  EXPECT_EQ(d.ExposureControl(), nullptr);
  EXPECT_TRUE(boxes.texts.isEmpty());
  // done() takes the dialog's closing path directly; no exec() loop is running here that would
  // have to end first.
  d.done(1);
  EXPECT_FALSE(d.isVisible());
}

TEST_F(MainDialog, CommandsOfFeaturesNotBuiltYetArePresentAndDisabled) {
  CurrentSettings().cameraPresent = 0;
  CMyDialog& d = Start();
  // Present with their ids and texts.
  ASSERT_NE(d.MenuAction(res::ID_HIGHLIGHT_SATURATED), nullptr);
  // text() returns the raw string: the ampersand marks the mnemonic, and in the next check the
  // part after the tab is what a menu draws in its shortcut column.
  EXPECT_EQ(d.MenuAction(res::ID_HIGHLIGHT_SATURATED)->text(), "Highlight Saturated &Pixels...");
  EXPECT_EQ(d.MenuAction(res::ID_CAPTURE_IMAGE)->text(), "&Capture Image \tCtrl + G");
  // Built but needing a camera: grayed in demo mode; Open Image needs none.
  for (int id : {res::ID_CAMERA_RESET, res::ID_CAPTURE_IMAGE}) EXPECT_FALSE(d.IsMenuItemEnabled(id)) << id;
  EXPECT_TRUE(d.IsMenuItemEnabled(res::ID_OPEN_IMAGE));
  // Without a camera the capture guard refuses: nothing is shown (the grayed item cannot be clicked:
  // the guard behind it is checked on its own).
  d.Router().Execute(res::ID_CAPTURE_IMAGE);
  EXPECT_EQ(d.SnapshotViewer(), nullptr);
  // The menu bar: File, Camera, Options, Window, Help.
  QStringList titles;
  for (QAction* a : d.MenuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Camera", "&Options", "&Window", "&Help"}));
}

TEST_F(MainDialog, OneCameraStreamsIntoTheLivePreview) {
  Attach("mono1m:serial=31");
  OpenIntoSettings();
  KeepRecordAsLastSettings();
  CMyDialog& d = Start();
  const CurrentSettingsRecord& s = CurrentSettings();
  EXPECT_EQ(d.windowTitle(), "PELLIX CAPTURE - PELLIX 1.4 MP Mono - 31");
  // The rows run by falling width, with the binned modes in between. Binning 2x2 halves the
  // sensor, 1392 / 2 = 696 and 1040 / 2 = 520. The 4x4 row has 1392 / 4 = 348 columns but 256
  // lines, not the 260 that 1040 / 4 would give.
  const QStringList rows = {"1392 x 1040",
                            "1280 x 1024",
                            "1024 x 768",
                            "800 x 600",
                            "696 x 520 (binning 2x2) Mono",
                            "640 x 480",
                            "348 x 256 (binning 4x4) Mono"};
  EXPECT_EQ(Items(d.GetDlgItem(res::IDC_PREVIEW_RESOLUTION)), rows);
  EXPECT_EQ(Items(d.GetDlgItem(res::IDC_CAPTURE_RESOLUTION)), rows);
  EXPECT_EQ(static_cast<QComboBox*>(d.GetDlgItem(res::IDC_PREVIEW_RESOLUTION))->currentText(), "1392 x 1040");
  ASSERT_NE(d.ModeTable(), nullptr);
  ASSERT_NE(d.ExposureControl(), nullptr);
  EXPECT_FLOAT_EQ(s.exposure, 30.0f);

  CPreview* p = d.Preview();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->isVisible());
  // The SDK is asked which window the stream draws into. The answer must be this very object, not
  // just any visible preview.
  EXPECT_EQ(korcam_video_window(s.camera), static_cast<KORCAM_WINDOW>(p));
  EXPECT_EQ(p->FrameWidth(), 1392u);
  // Waiting for a second frame shows that the stream goes on after the first one.
  ASSERT_TRUE(WaitFor([&] { return p->FramesShown() >= 2; }));
  // Only the start of the title is compared, because a pixel count or a frame rate may follow the
  // camera's name.
  EXPECT_TRUE(p->windowTitle().startsWith("Live Preview (100%) - PELLIX 1.4 MP Mono - 31"));

  // No still has been captured yet, so the save commands stay gray although a camera is running.
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_SAVE_IMAGE_AS));
  EXPECT_FALSE(d.IsToolbarButtonEnabled(res::ID_SAVE_IMAGE_AS));
  EXPECT_FALSE(d.IsToolbarButtonEnabled(res::ID_FILE_SAVE));
  EXPECT_FALSE(d.MenuHasItem(res::ID_EXPORT_PRESET));
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_ZOOM_100));
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(MainDialog, ZoomCommandsAndThePreviewsOwnZoomKeepTheMenuInStep) {
  Attach("mono1m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CPreview* p = d.Preview();
  ASSERT_NE(p, nullptr);
  // 100 % is left out because it is the zoom at start, and 400 % because the preview's own menu
  // sets it further down. The list ends with 800 % so that the later step can see that mark
  // disappear.
  struct Case {
    int command;
    float zoom;
  } cases[] = {{res::ID_ZOOM_25, 0.25f}, {res::ID_ZOOM_50, 0.5f}, {res::ID_ZOOM_200, 2.0f}, {res::ID_ZOOM_800, 8.0f}};
  const int all[] = {res::ID_ZOOM_25,  res::ID_ZOOM_50,  res::ID_ZOOM_100,
                     res::ID_ZOOM_200, res::ID_ZOOM_400, res::ID_ZOOM_800};
  for (const Case& c : cases) {
    ASSERT_TRUE(d.Router().Execute(c.command));
    EXPECT_FLOAT_EQ(p->GetZoom(), c.zoom);
    // Comparing against all six items tests them as one exclusive group: after the 50 % command
    // its own item must be checked and the other five must not, including the one from the round
    // before.
    for (int id : all) EXPECT_EQ(d.IsMenuItemChecked(id), id == c.command) << c.command << " " << id;
  }
  // From the preview's own menu: 400 % checks its main-menu item, 75 % has none.
  p->OnContextZoom(res::ID_CTX_ZOOM_400);
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_ZOOM_400));
  EXPECT_FALSE(d.IsMenuItemChecked(res::ID_ZOOM_800));
  p->OnContextZoom(res::ID_CTX_ZOOM_75);
  EXPECT_FLOAT_EQ(p->GetZoom(), 0.75f);
  // A zoom without a main-menu item has to clear the group. Otherwise the mark would stay on 400 %
  // while the preview shows 75 %.
  for (int id : all) EXPECT_FALSE(d.IsMenuItemChecked(id)) << id;
}

TEST_F(MainDialog, ToolWindowEventsSetTheirMenuItems) {
  CurrentSettings().cameraPresent = 0;
  CMyDialog& d = Start();
  using Handler = int (CMyDialog::*)(int);
  // All handlers share one signature, so a table of member pointers can drive the same check for
  // each event and its menu item.
  struct Case {
    Handler handler;
    int item;
  } cases[] = {
      {&CMyDialog::OnAutoSaveCheckChanged, res::ID_AUTO_SAVING},
      {&CMyDialog::OnSaturationCheckChanged, res::ID_HIGHLIGHT_SATURATED},
      {&CMyDialog::OnOverlayCheck, res::ID_BITMAP_OVERLAY},
      {&CMyDialog::OnOverlayPreviewCheck, res::ID_OVERLAY_PREVIEW},
      {&CMyDialog::OnOverlayCaptureCheck, res::ID_OVERLAY_CAPTURE},
      {&CMyDialog::OnOverlayAlphaCheck, res::ID_OVERLAY_ALPHA},
  };
  for (const Case& c : cases) {
    CEvent<int> event;  // as a tool window declares it
    // Hook() ties the event to an object and a member function. Raise() calls it at once, which is
    // why the menu item is checked right after it without processing events.
    event.Hook(&d, c.handler);
    event.Raise(1);
    EXPECT_TRUE(d.IsMenuItemChecked(c.item)) << c.item;
    event.Raise(0);
    EXPECT_FALSE(d.IsMenuItemChecked(c.item)) << c.item;
    // Unhook() needs the same pair of object and handler that was hooked; 0 is the expected result
    // when the pair is found.
    EXPECT_EQ(event.Unhook(&d, c.handler), 0);
  }
  d.OnOverlayCheck(1);
  EXPECT_EQ(static_cast<QLabel*>(d.GetDlgItem(res::IDC_OVERLAY_LABEL))->text(), "Overlay Bitmap File (Enabled)");
  d.OnOverlayCheck(0);
  EXPECT_EQ(static_cast<QLabel*>(d.GetDlgItem(res::IDC_OVERLAY_LABEL))->text(), "Overlay Bitmap File (Disabled)");

  // The offer is set by hand, so no camera or captured image is needed. Closing the snapshot
  // window must then withdraw it and gray Save As with it.
  d.Controller().SetStillOffered(true);
  CEvent<> closed;
  closed.Hook(&d, &CMyDialog::OnSnapshotDlgClosed);
  closed.Raise();
  EXPECT_FALSE(d.Controller().StillOffered());
  EXPECT_FALSE(d.IsToolbarButtonEnabled(res::ID_SAVE_IMAGE_AS));
}

TEST_F(MainDialog, SwitchingHighlightingOffPostsMinusOneToThePreview) {
  Attach("mono1m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CPreview* p = d.Preview();
  ASSERT_NE(p, nullptr);
  CEvent<int> pixelCount;
  pixelCount.Hook(&d, &CMyDialog::OnPixelCount);
  pixelCount.Raise(42);
  // The dialog posts the count to the preview as a message, so neither the count nor the title
  // changes until the event queue has run.
  QCoreApplication::processEvents();
  EXPECT_EQ(p->SaturatedPixelCount(), 42);
  EXPECT_TRUE(p->windowTitle().endsWith(" - Sat. Pixel count:42")) << p->windowTitle().toStdString();
  pixelCount.Raise(-1);
  QCoreApplication::processEvents();
  // -1 stands for "no count" and takes the text out of the title. A count of 0 is a real result
  // and would still be shown.
  EXPECT_EQ(p->SaturatedPixelCount(), -1);
  EXPECT_FALSE(p->windowTitle().contains("Sat. Pixel"));
}

// Uses the Router to switch the display on and off by command id, and reads the result from the
// preview's title.
TEST_F(MainDialog, FrameRateDisplayPutsAMovingRateInThePreviewTitle) {
  Attach("mono1m:stage=4");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CPreview* p = d.Preview();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(d.Router().Execute(res::ID_PREVIEW_FRAMERATE));
  EXPECT_TRUE(d.IsMenuItemChecked(res::ID_PREVIEW_FRAMERATE));
  EXPECT_GE(d.Controller().FrameRateCallbackId(), 0);
  // The rate has one decimal and is anchored to the end of the title, because it is the last part
  // even when a pixel count is shown.
  const QRegularExpression fps(" - ([0-9]+\\.[0-9]) FPS$");
  // A set keeps different texts only: seeing the same rate ten times leaves one entry. Two entries
  // therefore show that the rate is worked out again while the stream runs, not written once.
  QSet<QString> rates;
  ASSERT_TRUE(WaitFor([&] {
    const auto m = fps.match(p->windowTitle());
    // "0.0" does not count as a rate, so a display that merely starts at zero and then stands
    // still cannot pass with a single real value.
    if (m.hasMatch() && m.captured(1) != "0.0") rates.insert(m.captured(1));
    return rates.size() >= 2;
  })) << p->windowTitle().toStdString();

  ASSERT_TRUE(d.Router().Execute(res::ID_PREVIEW_FRAMERATE));
  EXPECT_FALSE(d.IsMenuItemChecked(res::ID_PREVIEW_FRAMERATE));
  // Title updates may still be queued when the command returns; they are handled first, so that a
  // late one cannot bring the rate back after the check.
  QCoreApplication::processEvents();
  EXPECT_FALSE(p->windowTitle().contains("FPS"));
}

// As a click in the Options menu: the checkable item toggles itself before
// the handler runs, and the display must still go on, then off.
TEST_F(MainDialog, PreviewFramerateClickedInTheMenuSwitchesOnAndOff) {
  Attach("mono1m:stage=4");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CPreview* p = d.Preview();
  ASSERT_NE(p, nullptr);
  // The test needs the action object itself, since trigger() on it goes the way of a mouse click,
  // including Qt's own change of the check mark.
  QAction* item = d.Router().FindAction(res::ID_PREVIEW_FRAMERATE);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  ASSERT_FALSE(item->isChecked());

  item->trigger();
  EXPECT_TRUE(item->isChecked());
  // The check mark alone proves little, because Qt sets it before the handler runs. The setting
  // and the callback id show what the handler really did, and all three must agree.
  EXPECT_EQ(CurrentSettings().frameRateDisplay, 1);
  EXPECT_GE(d.Controller().FrameRateCallbackId(), 0);
  const QRegularExpression fps(" - ([0-9]+\\.[0-9]) FPS$");
  ASSERT_TRUE(WaitFor([&] {
    const auto m = fps.match(p->windowTitle());
    return m.hasMatch() && m.captured(1) != "0.0";
  })) << p->windowTitle().toStdString();

  item->trigger();
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(CurrentSettings().frameRateDisplay, 0);
  // -1 means that no frame-rate callback is registered with the stream, while registered ones have
  // ids from 0 up.
  EXPECT_EQ(d.Controller().FrameRateCallbackId(), -1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(p->windowTitle().contains("FPS"));
}

TEST_F(MainDialog, ClosedPreviewComesBackWithRestoreLivePreviewPosition) {
  Attach("mono1m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CPreview* p = d.Preview();
  ASSERT_NE(p, nullptr);
  // The preview is moved away first, so the position checked at the end must come from the restore
  // command and not from where it happened to stand.
  p->move(200, 100);
  // Closing hides the preview but does not delete it, so p stays valid for the rest of the test.
  p->close();
  EXPECT_FALSE(p->isVisible());
  ASSERT_TRUE(d.Router().Execute(res::ID_RESTORE_PREVIEW_POSITION));
  EXPECT_TRUE(p->isVisible());
  // The desktop's corner, where the main dialog stands: the preview comes back beside it, to its
  // right at the top or below it at the left edge.
  const QRect main = d.frameGeometry();
  // frameGeometry() includes the title bar and borders, so the windows may not overlap even with
  // their frames.
  EXPECT_FALSE(p->frameGeometry().intersects(main));
  const QPoint at = p->frameGeometry().topLeft();
  // QRect::right() is the last column inside the rectangle, hence the + 1. A main dialog 400 wide
  // at x = 0 has right() = 399, and the preview then starts at 400. The same holds for bottom().
  EXPECT_TRUE(at == QPoint(main.right() + 1, 0) || at == QPoint(0, main.bottom() + 1)) << at.x() << "," << at.y();
}

TEST_F(MainDialog, EnterNeverClosesAndRestoreMovesTheDialogToTheOrigin) {
  CurrentSettings().cameraPresent = 0;
  // A stored position away from the origin is needed, or the later move to 0, 0 would change
  // nothing that can be seen.
  CurrentSettings().mainX = 40;
  CurrentSettings().mainY = 30;
  CMyDialog& d = Start();
  EXPECT_EQ(d.pos(), QPoint(40, 30));
  // A QDialog by default answers Return by pressing its default button, which could close the
  // window. The event is sent to the dialog itself to check that it stays open.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&d, &enter);
  EXPECT_TRUE(d.isVisible());
  ASSERT_TRUE(d.Router().Execute(res::ID_RESTORE_MAIN_POSITION));
  EXPECT_EQ(d.pos(), QPoint(0, 0));
  // The command also writes the new position to the settings, so the old one does not come back at
  // the next start.
  EXPECT_EQ(CurrentSettings().mainX, 0);
}

TEST_F(MainDialog, CtrlRRestoresThePositionWhilePlainKeysReachTheControls) {
  CurrentSettings().cameraPresent = 0;
  CurrentSettings().mainX = 40;
  CurrentSettings().mainY = 30;
  CMyDialog& d = Start();
  d.activateWindow();
  // Qt matches a window's shortcuts while that window is active, so the keys must wait for the
  // activation. 60000 ms is the upper limit of the wait, not a fixed delay.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d, 60000));
  ASSERT_EQ(d.pos(), QPoint(40, 30));
  // The plain key goes first as the counter-check: if R alone moved the dialog, the check with
  // Ctrl would prove nothing.
  QTest::keyClick(&d, Qt::Key_R);
  EXPECT_EQ(d.pos(), QPoint(40, 30));
  QTest::keyClick(&d, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(d.pos(), QPoint(0, 0));
}

TEST_F(MainDialog, UsbOneCameraIsWarnedAboutAndStillStarts) {
  Attach("colour5m:interface=1");
  OpenIntoSettings();
  CMyDialog& d = Start();
  // This has to be an ASSERT, because index 0 on the next line would be out of range on an empty
  // list.
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], "The camera does not support USB1.1.  Plug it into a USB2.0 port.");
  EXPECT_EQ(boxes.captions[0], "Error - Initializing");
  // The message is a warning and not a refusal: start-up goes on and still creates the preview.
  EXPECT_NE(d.Preview(), nullptr);
}

TEST_F(MainDialog, PixelShiftCameraIsAlwaysLockedAndOffersTheShiftCaptureRows) {
  Attach("shift1m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  EXPECT_TRUE(d.Controller().PixelShiftMode());
  EXPECT_TRUE(d.Controller().ResolutionLock());
  // The lock is fixed for this camera, so its control is hidden instead of offering a choice that
  // has no effect.
  EXPECT_FALSE(d.GetDlgItem(res::IDC_LOCK)->isVisibleTo(&d));
  // The Jitterex rows are the 1280 x 1024 base times 1, 2, 3 and 4, for example 3 x 1280 = 3840
  // and 3 x 1024 = 3072.
  EXPECT_EQ(Items(d.GetDlgItem(res::IDC_CAPTURE_RESOLUTION)),
            (QStringList{"1280 x 1024 Demosaic", "1280 x 1024 Jitterex", "2560 x 2048 Jitterex", "3840 x 3072 Jitterex",
                         "5120 x 4096 Jitterex"}));
}

TEST_F(MainDialog, ARowWiderThanTheSensorIsCutAndThePreviewShowsWhatTheCameraDelivers) {
  // Model 1555 starts at its full 1920 x 1456 sensor, which no row matches, so its first row,
  // "1936 x 1456", is chosen: wider than the sensor.
  Attach("tap3m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CPreview* p = d.Preview();
  ASSERT_NE(p, nullptr);
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  // The format is read back from the camera and not from the chosen row, since the two differ
  // here: the row asks for 1936 columns and the camera delivers 1920, 16 fewer.
  ASSERT_TRUE(korcam_get_format(CurrentSettings().camera, &f, &rate));
  EXPECT_EQ(f.width, 1920);
  // The preview must take its width from the delivered format. With the row's 1936 it would expect
  // lines longer than those in the frame.
  EXPECT_EQ(p->FrameWidth(), 1920u);
  // The list goes on naming the chosen row, although the picture is narrower.
  EXPECT_EQ(static_cast<QComboBox*>(d.GetDlgItem(res::IDC_PREVIEW_RESOLUTION))->currentText(), "1936 x 1456");
  ASSERT_TRUE(WaitFor([&] { return p->FramesShown() >= 1; }));
}

TEST_F(MainDialog, SavedPositionOnTheDesktopEdgeIsNotKept) {
  CurrentSettings().cameraPresent = 0;
  // An x of 0 counts as lying on the edge, and the position is dropped as a whole: y = 50 goes
  // back to 0 as well. A position such as 40, 30, with both values inside, is kept.
  CurrentSettings().mainX = 0;
  CurrentSettings().mainY = 50;
  CMyDialog& d = Start();
  EXPECT_EQ(d.pos(), QPoint(0, 0));
  CurrentSettings().mainX = 100000;  // off every screen
  CurrentSettings().mainY = 50;
  // Calling the placement directly runs the check again with the new values, without building a
  // second dialog.
  d.PlaceMainWindow();
  EXPECT_EQ(d.pos(), QPoint(0, 0));
}

// An engine stand-in that records pause calls and reports busy for a number of reads.
class StubEngine : public IFrameEngine {
 public:
  // The log belongs to the test and is shared by its engines, so the entries of different engines
  // stand in the order of the calls.
  StubEngine(std::string name, std::vector<std::string>* log, int busyReads)
      : m_name(std::move(name)), m_log(log), m_busyReads(busyReads) {}
  int32_t Pause(int32_t pause) override {
    m_log->push_back(m_name + (pause ? "-pause" : "-resume"));
    return 1;
  }
  // Each read while busy uses up one count: an engine created with 3 answers true three times and
  // false from the fourth read on. A count of 0 is idle from the start.
  bool IsBusy() const override {
    if (m_busyReads < 0) return true;  // a callback that never returns
    if (m_busyReads == 0) return false;
    --m_busyReads;
    return true;
  }

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
  // Mutable because IsBusy() is const in the interface but has to count its reads.
  mutable int m_busyReads;
};

TEST_F(MainDialog, EnginesArePausedAndResumedInOrderAndTheWaitEnds) {
  CurrentSettings().cameraPresent = 0;
  // The dialog is not shown, so its initialisation does not run and the slots hold just what the
  // test puts in.
  CMyDialog d;
  std::vector<std::string> log;
  // The flat engine is busy for three reads, so PauseAllEngines() has to poll until it is idle and
  // must still report success.
  StubEngine saturation("saturation", &log, 0), overlay("overlay", &log, 0), flat("flat", &log, 3),
      histogram("histogram", &log, 0), focus("focus", &log, 0);
  d.Engines() = FrameEngineSlots{&saturation, &overlay, &flat, &histogram, &focus};
  EXPECT_EQ(d.PauseAllEngines(), 1);
  EXPECT_EQ(d.ResumeAllEngines(), 1);
  // Pausing follows the order of the slots. Resuming does the same except for flat, which comes
  // last, after focus.
  EXPECT_EQ(log, (std::vector<std::string>{"saturation-pause", "overlay-pause", "flat-pause", "histogram-pause",
                                           "focus-pause", "saturation-resume", "overlay-resume", "histogram-resume",
                                           "focus-resume", "flat-resume"}));

  // This engine stays busy for ever, so the wait can end only by the limit set below, and the
  // result is then 0. The empty slots around it must be skipped.
  StubEngine stuck("stuck", &log, -1);
  d.Engines() = FrameEngineSlots{nullptr, nullptr, nullptr, &stuck, nullptr};
  d.SetEngineWaitLimit(30);
  EXPECT_EQ(d.PauseAllEngines(), 0);
  // The engines were declared after the dialog and are destroyed before it. Emptying the slots
  // keeps the dialog's destructor from reaching engines that no longer exist.
  d.Engines() = FrameEngineSlots{};
}

TEST_F(MainDialog, ClosingStopsTheStreamClosesTheCameraAndKeepsThePreviewPlace) {
  Attach("mono1m");
  // The handle is copied here because the settings record holds null after the exit, and the last
  // check still needs the old value.
  KORCAM_HANDLE camera = OpenIntoSettings();
  CMyDialog& d = Start();
  ASSERT_NE(d.Preview(), nullptr);
  // Calls the handler of the preview's zoom event directly, so there is a value other than the
  // default that must survive the exit.
  d.OnZoomLevelChanged(0.5f);
  KORCAM_HANDLE watcher = korcam_open(1);  // a second handle sees the camera's state
  ASSERT_NE(watcher, nullptr);
  ASSERT_TRUE(d.Router().Execute(res::ID_APP_EXIT));
  EXPECT_FALSE(d.isVisible());
  const CurrentSettingsRecord& s = CurrentSettings();
  // The record shares these pointers with other code, so the shut-down must set them to null and
  // not leave them pointing at closed or deleted objects.
  EXPECT_EQ(s.camera, nullptr);
  EXPECT_EQ(s.preview, nullptr);
  EXPECT_EQ(s.modeTable, nullptr);
  EXPECT_EQ(s.exposureControl, nullptr);
  EXPECT_FLOAT_EQ(s.previewZoom, 0.5f);
  // The stream state comes through the second handle, as the dialog's own can no longer be used
  // for a question.
  EXPECT_EQ(korcam_stream_state(watcher, 0), KORCAM_STATE_STOPPED);
  EXPECT_FALSE(korcam_camera_id(camera, nullptr));  // the dialog's handle is closed
  korcam_close(watcher);
}

// ---- exposure fields, the capture guard, settings files and shut-down ----

QString Text(CMyDialog& d, int id) { return static_cast<QLineEdit*>(d.GetDlgItem(id))->text(); }

// Types into a field as the user does: the old text replaced.
void Type(CMyDialog& d, int id, const QString& text) { static_cast<QLineEdit*>(d.GetDlgItem(id))->setText(text); }

// The key goes to the field and not to the dialog, so the test covers the field's handling and
// also whether the key reaches the dialog afterwards.
void PressEnter(CMyDialog& d, int id) { QTest::keyClick(d.GetDlgItem(id), Qt::Key_Return); }

// Sends the focus event directly and does not move the focus. This works without an active window
// and lets the caller choose the reason, which decides whether the field is committed.
void LeaveField(CMyDialog& d, int id, Qt::FocusReason reason = Qt::TabFocusReason) {
  QFocusEvent out(QEvent::FocusOut, reason);
  QApplication::sendEvent(d.GetDlgItem(id), &out);
}

// Asks the camera itself, so a test can tell a value that was only stored in the settings from one
// that was really sent.
float CameraExposure() {
  float v = 0;
  uint32_t flags = 0;
  korcam_get_property(CurrentSettings().camera, KORCAM_PROP_EXPOSURE, &v, &flags);
  return v;
}

TEST_F(MainDialog, ExposureFieldsShowTheExposureAndEnterCommitsATypedValue) {
  Attach("mono1m");  // 2000 ms at most; without extended range 500 ms
  OpenIntoSettings();
  KeepRecordAsLastSettings();
  CMyDialog& d = Start();
  const CurrentSettingsRecord& s = CurrentSettings();
  EXPECT_FLOAT_EQ(d.Controller().ExposureLimit(), 500.0f);
  EXPECT_EQ(Text(d, res::IDC_EXPOSURE_MIN), "0");
  EXPECT_EQ(Text(d, res::IDC_EXPOSURE_SEC), "0");
  EXPECT_EQ(Text(d, res::IDC_EXPOSURE_MSEC), "30");
  EXPECT_EQ(Text(d, res::IDC_ALT_EXPOSURE_MSEC), "30");
  // Under a second of range, minutes and seconds cannot be typed.
  EXPECT_FALSE(d.GetDlgItem(res::IDC_EXPOSURE_MIN)->isEnabled());
  EXPECT_FALSE(d.GetDlgItem(res::IDC_EXPOSURE_SEC)->isEnabled());
  EXPECT_TRUE(d.GetDlgItem(res::IDC_EXPOSURE_MSEC)->isEnabled());

  Type(d, res::IDC_EXPOSURE_MSEC, "120");
  PressEnter(d, res::IDC_EXPOSURE_MSEC);
  EXPECT_TRUE(d.isVisible());  // Enter in a field does not close the dialog either
  EXPECT_FLOAT_EQ(s.exposure, 120.0f);
  EXPECT_FLOAT_EQ(CameraExposure(), 120.0f);
  // The capture exposure follows, and both sliders sit on the value.
  EXPECT_FLOAT_EQ(s.alternateExposure, 120.0f);
  EXPECT_EQ(Text(d, res::IDC_ALT_EXPOSURE_MSEC), "120");
  // The expected position is worked out with the scale function and the 500 ms limit in force, so
  // the test stays valid when the number of steps or the curve constant changes.
  const int position = ValueToSliderPos(120.0f, s.exposureMinimum, 500.0f, kSliderSteps, 1, kSliderK);
  EXPECT_EQ(static_cast<QSlider*>(d.GetDlgItem(res::IDC_EXPOSURE_SLIDER))->value(), position);
  EXPECT_EQ(static_cast<QSlider*>(d.GetDlgItem(res::IDC_ALT_EXPOSURE_SLIDER))->value(), position);

  // Too long: refused, reported, and the fields show the exposure in force again.
  Type(d, res::IDC_EXPOSURE_MSEC, "600");
  PressEnter(d, res::IDC_EXPOSURE_MSEC);
  // The count is asserted before the texts are read by index. It also shows that the accepted
  // value of 120 raised no message.
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_EQ(boxes.texts[0], "Please enter a duration between 0 and 500 milliseconds.");
  EXPECT_EQ(boxes.captions[0], "ERROR");
  EXPECT_EQ(Text(d, res::IDC_EXPOSURE_MSEC), "120");
  EXPECT_FLOAT_EQ(CameraExposure(), 120.0f);
}

TEST_F(MainDialog, TextThatIsNotANumberIsRefusedAndTheExposureKept) {
  Attach("mono1m");  // 500 ms without extended range
  OpenIntoSettings();
  // With the capture exposure on its own, a text committed to the wrong group of fields would show
  // up as a change in the other value.
  CurrentSettings().captureFollowsPreview = 0;
  KeepRecordAsLastSettings();
  CMyDialog& d = Start();
  const CurrentSettingsRecord& s = CurrentSettings();
  const float alternate = s.alternateExposure;
  const QString alternateSeconds = Text(d, res::IDC_ALT_EXPOSURE_SEC);
  // "40ms" starts with a valid number and must still be refused as a whole, not read as 40. The
  // last case shows that the message names the unit and the range of the field concerned: the
  // alternate exposure goes up to 10 s.
  const struct {
    int field;
    const char* text;
    const char* message;
  } cases[] = {
      {res::IDC_EXPOSURE_MSEC, "abc", "Please enter a milliseconds value between 0 and 500."},
      {res::IDC_EXPOSURE_MSEC, "40ms", "Please enter a milliseconds value between 0 and 500."},
      {res::IDC_ALT_EXPOSURE_SEC, "two", "Please enter a seconds value between 0 and 10."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared in each round, so the count of 1 below belongs to this case alone.
    boxes.texts.clear();
    Type(d, c.field, c.text);
    PressEnter(d, c.field);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], c.message);
    EXPECT_EQ(boxes.captions[0], "ERROR");
    EXPECT_FLOAT_EQ(s.exposure, 30.0f);
    EXPECT_FLOAT_EQ(s.alternateExposure, alternate);
    EXPECT_FLOAT_EQ(CameraExposure(), 30.0f);
    EXPECT_EQ(Text(d, res::IDC_EXPOSURE_MSEC), "30");
    EXPECT_EQ(Text(d, res::IDC_ALT_EXPOSURE_SEC), alternateSeconds);
  }
}

TEST_F(MainDialog, LeavingAFieldCommitsItRoundedToTheLightFrequency) {
  Attach("mono1m");
  OpenIntoSettings();
  CurrentSettings().extendedRange = 1;  // up to the camera's 2000 ms
  // 1 s and 504 ms make 1504 ms, which is rounded to 1500, a whole number of 50 Hz periods (75 x
  // 20 ms). The result is split again into 1 and 500 for the fields.
  CurrentSettings().lightFrequency = 50;
  KeepRecordAsLastSettings();
  CMyDialog& d = Start();
  const CurrentSettingsRecord& s = CurrentSettings();
  EXPECT_TRUE(d.GetDlgItem(res::IDC_EXPOSURE_SEC)->isEnabled());
  Type(d, res::IDC_EXPOSURE_SEC, "1");
  Type(d, res::IDC_EXPOSURE_MSEC, "504");
  // Leaving one field commits the whole group: the seconds typed before count too, although that
  // field never got a focus event.
  LeaveField(d, res::IDC_EXPOSURE_MSEC);
  EXPECT_FLOAT_EQ(s.exposure, 1500.0f);
  EXPECT_FLOAT_EQ(CameraExposure(), 1500.0f);
  EXPECT_EQ(Text(d, res::IDC_EXPOSURE_SEC), "1");
  EXPECT_EQ(Text(d, res::IDC_EXPOSURE_MSEC), "500");
  // A menu opening over the field leaves it alone; an emptied field reads as 0.
  Type(d, res::IDC_EXPOSURE_SEC, "");
  // Opening a popup takes the focus only for a moment. Committing then would replace the user's
  // unfinished text with 0.
  LeaveField(d, res::IDC_EXPOSURE_SEC, Qt::PopupFocusReason);
  EXPECT_EQ(Text(d, res::IDC_EXPOSURE_SEC), "");
  LeaveField(d, res::IDC_EXPOSURE_SEC);
  // The empty seconds count as 0, so 0 x 1000 + 500 gives 500 ms.
  EXPECT_FLOAT_EQ(s.exposure, 500.0f);
  EXPECT_EQ(Text(d, res::IDC_EXPOSURE_SEC), "0");
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(MainDialog, AlternateFieldsCommitTheCaptureExposureUpToTheStillMaximum) {
  Attach("mono1m");  // still exposures up to 10 s
  OpenIntoSettings();
  CurrentSettings().captureFollowsPreview = 0;
  KeepRecordAsLastSettings();
  CMyDialog& d = Start();
  const CurrentSettingsRecord& s = CurrentSettings();
  EXPECT_FLOAT_EQ(d.Controller().AlternateLimit(), 10000.0f);
  Type(d, res::IDC_ALT_EXPOSURE_SEC, "5");
  // The milliseconds still show the old 30, so they must be set as well; otherwise the sum would
  // be 5030.
  Type(d, res::IDC_ALT_EXPOSURE_MSEC, "0");
  PressEnter(d, res::IDC_ALT_EXPOSURE_SEC);
  EXPECT_FLOAT_EQ(s.alternateExposure, 5000.0f);
  EXPECT_FLOAT_EQ(s.exposure, 30.0f);  // the preview keeps its own
  EXPECT_FLOAT_EQ(CameraExposure(), 30.0f);
  // 12 s and 0 ms make 12000 ms, above the limit of 10000. The value is refused and the field goes
  // back to 5, the last one accepted.
  Type(d, res::IDC_ALT_EXPOSURE_SEC, "12");
  LeaveField(d, res::IDC_ALT_EXPOSURE_SEC);
  ASSERT_EQ(boxes.texts.size(), 1);
  // With a limit above one second the message gives the range in seconds; the 500 ms limit of the
  // preview is given in milliseconds.
  EXPECT_EQ(boxes.texts[0], "Please enter a duration between 0 and 10.000 seconds.");
  EXPECT_EQ(Text(d, res::IDC_ALT_EXPOSURE_SEC), "5");
}

TEST_F(MainDialog, WithoutACameraLeavingTheFieldsCommitsNothing) {
  CurrentSettings().cameraPresent = 0;
  CMyDialog& d = Start();
  for (int id : {res::IDC_EXPOSURE_MSEC, res::IDC_ALT_EXPOSURE_MSEC}) {
    Type(d, id, "50");
    LeaveField(d, id);
    PressEnter(d, id);
    // The text stays as typed. Without a camera the fields are neither committed nor set back to
    // the exposure in force.
    EXPECT_EQ(Text(d, id), "50");
  }
  EXPECT_FLOAT_EQ(CurrentSettings().exposure, 30.0f);
  EXPECT_TRUE(boxes.texts.isEmpty());
  EXPECT_FALSE(d.CanCapture());
}

TEST_F(MainDialog, CaptureGuardCommitsTheFieldsThatAreInUse) {
  Attach("mono1m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  CurrentSettingsRecord& s = CurrentSettings();
  // Each case names the fields that count. Automatic exposure takes the preview fields out, so
  // their 600 raises no message; a capture that follows the preview takes out the alternate ones.
  // When both groups count, a refusal of the first ends the check, so there is at most one
  // message.
  struct Case {
    int autoExposure, follows;
    const char *exposureMs, *alternateMs;
    bool canCapture;
    int messages;
  } cases[] = {
      {0, 1, "40", "40", true, 0},  {0, 1, "600", "40", false, 1},  // the exposure fields are refused
      {0, 0, "40", "-5", false, 1},                                 // then the alternate ones
      {1, 1, "600", "-5", true, 0},  // automatic exposure with a following capture: nothing to commit
      {1, 0, "600", "70", true, 0}, {1, 0, "600", "-5", false, 1},
  };
  for (const Case& c : cases) {
    boxes.texts.clear();
    s.autoExposure = c.autoExposure;
    s.captureFollowsPreview = c.follows;
    // Neither Enter nor a change of focus follows, so it is CanCapture() that has to read and
    // commit what is in the fields.
    Type(d, res::IDC_EXPOSURE_MSEC, c.exposureMs);
    Type(d, res::IDC_ALT_EXPOSURE_MSEC, c.alternateMs);
    EXPECT_EQ(d.CanCapture(), c.canCapture) << c.autoExposure << c.follows << c.exposureMs << c.alternateMs;
    EXPECT_EQ(boxes.texts.size(), c.messages) << c.autoExposure << c.follows << c.exposureMs << c.alternateMs;
  }
  // The 70 comes from the second last case. The last one offered -5, which was refused and must
  // leave the accepted value alone.
  EXPECT_FLOAT_EQ(s.alternateExposure, 70.0f);
}

// Records the settings files the dialog applies and saves.
class SettingsRecordingDialog : public CMyDialog {
 public:
  QStringList applied, saved;

 protected:
  // Path and flag are joined into one string so that a single comparison covers both. No file is
  // touched, and 1 tells the dialog that loading worked.
  int ApplySettingsFile(const QString& path, int useDefaults) override {
    applied << path + QStringLiteral(" ") + QString::number(useDefaults);
    return 1;
  }
  int SaveSettingsFile(const QString& path) override {
    saved << path;
    return 1;
  }
};

TEST_F(MainDialog, SettingsFilesAreNamedByTheCameraModelAndSavedAtExit) {
  Attach("tap3m");
  OpenIntoSettings();
  SettingsRecordingDialog d;
  // The initialisation runs in show(), when the object is complete, so the overrides above are
  // reached. Virtual calls from the base constructor would not get to them.
  d.show();
  const QString prefix = EditionStrings().settingsFolderPrefix;
  EXPECT_TRUE(prefix.endsWith("/TWAIN_32/PELLIX/PellixLastSettings"));
  // One file and no other is applied at start. Its name is the prefix, the model number and the
  // extension, so each model has settings of its own.
  EXPECT_EQ(d.applied, QStringList{prefix + "1555.ptw 1"});
  d.LoadDefaultSettings();
  EXPECT_EQ(d.applied.last(), prefix + "_default.ptw 1");
  // Loading the defaults writes nothing; the file is saved when the dialog closes, under the name
  // read at start and not under the default one.
  EXPECT_TRUE(d.saved.isEmpty());
  d.done(1);
  EXPECT_EQ(d.saved, QStringList{prefix + "1555.ptw"});
}

TEST_F(MainDialog, DemoModeNeitherLoadsNorSavesSettings) {
  CurrentSettings().cameraPresent = 0;
  SettingsRecordingDialog d;
  // Start and exit both run in full, so the empty lists show that each of the two steps was
  // skipped.
  d.show();
  d.done(1);
  EXPECT_TRUE(d.applied.isEmpty());
  EXPECT_TRUE(d.saved.isEmpty());
}

TEST_F(MainDialog, ACooledCameraIsLeftWithItsCoolingOff) {
  Attach("cool1m");
  OpenIntoSettings();
  CMyDialog& d = Start();
  // The dialog closes its handle on exit, so a second one is needed to read the camera's state
  // afterwards.
  KORCAM_HANDLE watcher = korcam_open(1);
  ASSERT_NE(watcher, nullptr);
  ASSERT_TRUE(korcam_set_property(watcher, KORCAM_PROP_COOLING, -10.0f, KORCAM_FLAG_COOLING_ON));
  float v = 0;
  uint32_t flags = 0;
  ASSERT_TRUE(korcam_get_property(watcher, KORCAM_PROP_COOLING, &v, &flags));
  // Makes sure that cooling is really on before the exit. Without this a flag of 0 at the end
  // could just mean that it was never switched on.
  ASSERT_EQ(flags, KORCAM_FLAG_COOLING_ON);
  ASSERT_TRUE(d.Router().Execute(res::ID_APP_EXIT));
  ASSERT_TRUE(korcam_get_property(watcher, KORCAM_PROP_COOLING, &v, &flags));
  EXPECT_EQ(flags, 0u);
  korcam_close(watcher);
}

// The bitmap overlay dialog's "Use bitmap overlay" box.
struct OverlayBox : IBitmapOverlayState {
  bool checked = false;
  bool UseOverlayChecked() const override { return checked; }
};

TEST_F(MainDialog, OverlayItemsAreEnabledWhileTheOverlayIsInUse) {
  CurrentSettings().cameraPresent = 0;
  CMyDialog& d = Start();
  // Three separate events hooked to one handler: a change in any of them makes the dialog decide
  // anew about all three menu items.
  CEvent<int> preview, capture, alpha;
  preview.Hook(&d, &CMyDialog::OnOverlayUsableChanged);
  capture.Hook(&d, &CMyDialog::OnOverlayUsableChanged);
  alpha.Hook(&d, &CMyDialog::OnOverlayUsableChanged);
  const int items[] = {res::ID_OVERLAY_PREVIEW, res::ID_OVERLAY_CAPTURE, res::ID_OVERLAY_ALPHA};
  OverlayBox box;
  for (const bool checked : {true, false}) {
    box.checked = checked;
    d.SetBitmapOverlayState(&box);
    // The events carry 0 in both rounds, yet the items must follow the box. What decides is the
    // state object; the event is just the signal to look at it.
    for (CEvent<int>* e : {&preview, &capture, &alpha}) e->Raise(0);
    for (int id : items) EXPECT_EQ(d.IsMenuItemEnabled(id), checked) << id;
  }
  box.checked = true;
  d.SetBitmapOverlayState(&box);
  preview.Raise(1);
  // The item must be enabled here, so that finding it gray after the next step is a real change.
  ASSERT_TRUE(d.IsMenuItemEnabled(res::ID_OVERLAY_PREVIEW));
  // This also leaves the dialog without a pointer to box, a local that ends before the fixture
  // destroys the dialog.
  d.SetBitmapOverlayState(nullptr);  // no overlay dialog: grayed
  preview.Raise(1);
  EXPECT_FALSE(d.IsMenuItemEnabled(res::ID_OVERLAY_PREVIEW));
}

TEST_F(MainDialog, LoadedOverlayPathIsShownShortenedToFit) {
  CurrentSettings().cameraPresent = 0;
  CMyDialog& d = Start();
  auto* label = static_cast<QLabel*>(d.GetDlgItem(res::IDC_OVERLAY_FILE));
  const QFontMetrics metrics(label->font());
  // The width is measured from the expected text in the label's own font, so the result does not
  // depend on the fonts of the machine. With one folder name more left in full, the path would be
  // too wide.
  const int width = metrics.horizontalAdvance("/../../../../2024/microscope/graticule.bmp");
  label->setFixedWidth(width);
  const QString longPath = "/home/someone/pictures/overlays/2024/microscope/graticule.bmp";
  CurrentSettings().overlayPath = longPath.toStdString();
  CEvent<int> loaded;
  loaded.Hook(&d, &CMyDialog::OnLoadedBitmapPath);
  loaded.Raise(1);
  EXPECT_EQ(label->text(), "/../../../../2024/microscope/graticule.bmp");
  CurrentSettings().overlayPath = "/a/b.bmp";
  loaded.Raise(1);
  EXPECT_EQ(label->text(), "/a/b.bmp");
  // An empty path must clear the label, not leave the last file name standing.
  CurrentSettings().overlayPath.clear();  // a cancelled choice
  loaded.Raise(1);
  EXPECT_EQ(label->text(), "");
}

}  // namespace
}  // namespace kp::capture::test
