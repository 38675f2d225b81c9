/*
 * Runs the option, lookup table, zoom, help and image adjustment commands through the frame's
 * router and checks what they leave in the settings, the profile, the windows and the image. A
 * test with a dialog first hands WhenModal a handler that fills in the controls and presses a
 * button, then executes the command, which opens the dialog and lets the handler run. Results are
 * read after Execute returns, while state that exists only during the dialog is copied into locals
 * by the handler. Profile values that the application reads at start must be written before
 * StartApp(), and values saved at exit are read after Stop().
 */
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>

#include <vector>

#include <QDockWidget>
#include <QImage>
#include <QFileInfo>

#include "image/dialogs/adjust_dialogs.h"
#include "image/dialogs/option_dialogs.h"
#include "image/image_history.h"
#include "workspace/bars/histogram/histogram_bar.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/app/option_commands.h"
#include "workspace/controls/zoom_wnd.h"
#include "workspace/dialogs/sheet_settings.h"
#include "platform/system/screen_gamma.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "test_app_fixture.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// Takes the place of the real screen for as long as it lives and keeps each ramp it is given, in
// order. Create it before StartApp() to catch the ramp set at start, and call Stop() while it is
// still in scope to catch the one set at exit.
class FakeScreen : public kp::sys::ScreenGammaService {
 public:
  FakeScreen() { kp::sys::SetScreenGammaService(this); }
  ~FakeScreen() override { kp::sys::SetScreenGammaService(nullptr); }
  bool SetRamp(const kp::sys::GammaRamp& ramp) override {
    ramps.push_back(ramp);
    return true;
  }
  std::vector<kp::sys::GammaRamp> ramps;
};

class OptionCommandsTest : public AppTest {
 protected:
  // Has to return void, because ASSERT_TRUE leaves the function with a plain return. The profile
  // value is written first so that it is there when the application starts.
  void StartApp() {
    SetProfileInt("Settings", "FirstInstance", 0);
    ASSERT_TRUE(Start());
  }
  // The id must belong to a QLineEdit in this dialog: qobject_cast gives null for any other
  // widget, and the result is used at once. The new text replaces the old.
  static void Type(QWidget* dlg, int id, const QString& text) {
    qobject_cast<QLineEdit*>(kp::ui::FindControl(dlg, id))->setText(text);
  }
  // Works for radio buttons as well as push buttons, since both are QAbstractButton. In these
  // tests id 1 confirms a dialog and id 2 cancels it. A disabled button ignores click(), so a
  // dialog that refuses its input would stay open.
  static void Press(QWidget* dlg, int id) { qobject_cast<QAbstractButton*>(kp::ui::FindControl(dlg, id))->click(); }
};

TEST_F(OptionCommandsTest, ConfirmedUnsharpOptionsAreLiveAndSavedAtExit) {
  StartApp();
  WhenModal([](QWidget* dlg) {
    Type(dlg, kp::CDlgUnsharp::kRadius, "21");
    Type(dlg, kp::CDlgUnsharp::kLatitude, "0.29");
    Press(dlg, 1);
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_OPTIONS_UNSHARP));
  EXPECT_EQ(app_->Settings().unsharp.radius, 21);
  EXPECT_FLOAT_EQ(app_->Settings().unsharp.latitude, 0.29f);
  Stop();
  EXPECT_EQ(ProfileInt("UNSHARP", "RADIUS"), 21);
  // The latitude is stored as a whole percentage: 0.29 x 100 = 29. The float nearest to 0.29 lies
  // slightly below it, so cutting off a product computed in double would store 28.
  EXPECT_EQ(ProfileInt("UNSHARP", "_PERCENTAGE_LATITUDE"), 29);
}

TEST_F(OptionCommandsTest, CancelledOptionDialogsChangeNothing) {
  StartApp();
  const struct {
    int command, control;
  } cases[] = {{res::ID_OPTIONS_FLATFIELD, kp::CDlgFlat::kRadius}, {res::ID_OPTIONS_UNSHARP, kp::CDlgUnsharp::kRadius}};
  // Both dialogs are cancelled in the same session, so a 99 that slipped through from either one
  // would show in the checks below.
  for (const auto& c : cases) {
    WhenModal([&](QWidget* dlg) {
      Type(dlg, c.control, "99");
      Press(dlg, 2);
    });
    ASSERT_TRUE(Frame().Router().Execute(c.command));
  }
  EXPECT_EQ(app_->Settings().still_ffc.radius, 31);
  EXPECT_EQ(app_->Settings().unsharp.radius, 11);
}

TEST_F(OptionCommandsTest, FlatFieldRadiusReachesTheSettingsAndIncrementsTheirs) {
  StartApp();
  WhenModal([](QWidget* dlg) {
    Type(dlg, kp::CDlgFlat::kRadius, "64");
    Press(dlg, 1);
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_OPTIONS_FLATFIELD));
  EXPECT_EQ(app_->Settings().still_ffc.radius, 64);
  WhenModal([](QWidget* dlg) {
    qobject_cast<QSpinBox*>(kp::ui::FindControl(dlg, kp::CDlgIncr::kHue))->setValue(40);
    Press(dlg, 1);
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_OPTIONS_INCREMENTS));
  EXPECT_EQ(app_->Settings().increments.hue, 40);
  // Confirming the dialog must write back the controls nobody touched with the values they had.
  EXPECT_EQ(app_->Settings().increments.intensity, 16);
}

TEST_F(OptionCommandsTest, ScreenGammaIsAppliedStoredAtMostFourHundredAndResetAtExit) {
  FakeScreen screen;
  SetProfileInt("OPERATION", "SCREEN_GAMMA", 150);
  StartApp();
  // Guards the next line, as back() on an empty vector is undefined.
  ASSERT_FALSE(screen.ramps.empty());
  EXPECT_EQ(screen.ramps.back(), kp::sys::ScreenGammaRamp(150)) << "the stored gamma is applied at start";
  WhenModal([](QWidget* dlg) {
    // 450 lies between the two limits: the dialog accepts it, but the stored value stops at 400.
    // The ramp and the profile therefore differ after OK, 450 against 400.
    qobject_cast<QSlider*>(kp::ui::FindControl(dlg, kp::CDlgGammaScreen::kSlider))->setValue(450);
    Press(dlg, 1);
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_OPTIONS_SCREEN_GAMMA));
  EXPECT_EQ(screen.ramps.back(), kp::sys::ScreenGammaRamp(450)) << "the screen keeps what the slider showed";
  // Read before Stop(), so the value has to be written when the dialog is confirmed and not only
  // at exit.
  EXPECT_EQ(ProfileInt("OPERATION", "SCREEN_GAMMA"), 400);
  Stop();
  EXPECT_EQ(screen.ramps.back(), kp::sys::ScreenGammaRamp(100));
}

TEST_F(OptionCommandsTest, AStoredScreenGammaOutsideOneToFiveHundredOpensNothing) {
  SetProfileInt("OPERATION", "SCREEN_GAMMA", 600);
  StartApp();
  bool shown = false;
  // The handler is there for the failing case: if a dialog did open, it would note that and cancel
  // it, so the test would not hang in a modal loop. The command itself still counts as executed.
  WhenModal(
      [&](QWidget* dlg) {
        shown = true;
        Press(dlg, 2);
      },
      5);
  ASSERT_TRUE(Frame().Router().Execute(res::ID_OPTIONS_SCREEN_GAMMA));
  Pump();
  EXPECT_FALSE(shown);
}

TEST_F(OptionCommandsTest, DefineWritesTheCurveOfTheEditedChannel) {
  StartApp();
  // Makes green the edited channel, which is the one the dialog starts on. The dialog handler
  // below picks no channel itself.
  ASSERT_TRUE(Frame().Router().Execute(res::ID_LUT_GREEN));
  WhenModal([](QWidget* dlg) {
    Type(dlg, kp::CDlgLut::kX1, "0.2");
    Type(dlg, kp::CDlgLut::kX2, "0.7");
    Type(dlg, kp::CDlgLut::kY1, "0.1");
    Type(dlg, kp::CDlgLut::kY2, "0.9");
    Press(dlg, 1);
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_LUT_DEFINE));
  int inv[3];
  float x1[3], y1[3], x2[3], y2[3];
  // Get fills one group of five values for each channel, here in the order red, green, blue, so
  // index 1 is green.
  app_->LiveLut().Get(&inv[0], &x1[0], &y1[0], &x2[0], &y2[0], &inv[1], &x1[1], &y1[1], &x2[1], &y2[1], &inv[2], &x1[2],
                      &y1[2], &x2[2], &y2[2]);
  EXPECT_FLOAT_EQ(x1[1], 0.2f);
  EXPECT_FLOAT_EQ(x2[1], 0.7f);
  EXPECT_FLOAT_EQ(y1[1], 0.1f);
  EXPECT_FLOAT_EQ(y2[1], 0.9f);
  EXPECT_FLOAT_EQ(x1[0], 0.0f) << "red untouched";
  EXPECT_FLOAT_EQ(x2[2], 1.0f) << "blue untouched";
}

TEST_F(OptionCommandsTest, DefineWritesTheChannelChosenInTheDialogAndKeepsTheEditedOne) {
  StartApp();
  ASSERT_TRUE(Frame().Router().Execute(res::ID_LUT_GREEN));
  WhenModal([](QWidget* dlg) {
    // Typed before the channel is switched, so 0.3 has to survive the switch and end up in blue.
    Type(dlg, kp::CDlgLut::kX1, "0.3");
    Press(dlg, kp::CDlgLut::kFirstChannel + 3);  // "Blue"
    Press(dlg, 1);
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_LUT_DEFINE));
  // Starts at -1 so that a call that writes nothing cannot pass for a channel. Channel numbers run
  // one ahead of the array indexes: green is 2 in Channel_Get but 1 in the arrays, and blue is 3
  // in the dialog but 2 here.
  int inv[3], channel = -1;
  float x1[3], y1[3], x2[3], y2[3];
  app_->LiveLut().Get(&inv[0], &x1[0], &y1[0], &x2[0], &y2[0], &inv[1], &x1[1], &y1[1], &x2[1], &y2[1], &inv[2], &x1[2],
                      &y1[2], &x2[2], &y2[2]);
  app_->LiveLut().Channel_Get(&channel);
  EXPECT_FLOAT_EQ(x1[2], 0.3f) << "blue written";
  EXPECT_FLOAT_EQ(x1[1], 0.0f) << "green untouched";
  EXPECT_EQ(channel, 2) << "the edited channel does not change";
}

}  // namespace
}  // namespace kptest

namespace kptest {
namespace {

TEST_F(OptionCommandsTest, SettingsSheetShowsItsHelpPageAndCancelLeavesAHiddenBarHidden) {
  StartApp();
  QStringList pages;
  // Keeps just the file name, so the check does not depend on the folder the help pages are in.
  Frame().SetHelpNavigator([&](const QString& path) { pages << QFileInfo(path).fileName(); });
  Frame().ApplyEnableAll();
  Pump();
  QDockWidget* histogram = Frame().Dock(kp::CMainFrame::kHistogram);
  // The bar must be showing at this point, or finding it hidden later would prove nothing.
  ASSERT_FALSE(histogram->isHidden());
  bool hiddenWhileOpen = false;
  WhenModal([&](QWidget* dlg) {
    auto* sheet = static_cast<kp::CSheetSettings*>(dlg);
    sheet->Tabs()->setCurrentIndex(1);
    Press(dlg, 1530);
    // Sampled while the sheet is open, because the state after Cancel cannot tell when the bar was
    // hidden.
    hiddenWhileOpen = histogram->isHidden();
    Press(dlg, 2);
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_HELP_SETTINGS));
  EXPECT_EQ(pages, QStringList{"Welcome.htm"}) << "Settings.htm is missing here, so the frame falls back";
  EXPECT_TRUE(hiddenWhileOpen);
  EXPECT_TRUE(histogram->isHidden()) << "Cancel brings no bar back";
}

TEST_F(OptionCommandsTest, SettingsSheetOkWritesTheOperationPage) {
  StartApp();
  WhenModal([](QWidget* dlg) {
    Type(dlg, kp::CSheetSettings::kSteps, "40");
    Press(dlg, 1);
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_HELP_SETTINGS));
  // The 40 typed above is not stored as it stands: the profile holds 16 after OK.
  EXPECT_EQ(ProfileInt("OPERATION", "STEP_COUNT"), 16);
}

}  // namespace
}  // namespace kptest

namespace kptest {
namespace {

TEST_F(OptionCommandsTest, ZoomPreviewCommandShowsTheMagnifierAndTicks) {
  StartApp();
  auto* zoom = Frame().findChild<kp::CZoomWnd*>();
  ASSERT_NE(zoom, nullptr);
  EXPECT_FALSE(zoom->isVisible());
  EXPECT_EQ(Frame().Router().Query(res::ID_VIEW_ZOOM_PREVIEW).m_check, 0);
  ASSERT_TRUE(Frame().Router().Execute(res::ID_VIEW_ZOOM_PREVIEW));
  EXPECT_TRUE(zoom->isVisible());
  EXPECT_EQ(Frame().Router().Query(res::ID_VIEW_ZOOM_PREVIEW).m_check, 1);
  // Closes the window directly, without the command. The tick must go too, so it has to follow the
  // window's real state and not a count of how often the command ran.
  zoom->close();
  EXPECT_EQ(Frame().Router().Query(res::ID_VIEW_ZOOM_PREVIEW).m_check, 0);
}

}  // namespace
}  // namespace kptest

namespace kptest {
namespace {

TEST_F(OptionCommandsTest, ManualAndOnlineHelpOpenWithTheDesktopHandler) {
  StartApp();
  fs::create_directories(fs::path(kp::GetManualPath()).parent_path());
  WriteFile(kp::GetManualPath(), "%PDF-1.4\n");
  std::vector<QUrl> opened;
  // Records the addresses instead of launching a program, and returns true to report each as
  // opened. The order matters below: the manual is first, the online page second.
  kp::SetShellOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_HELP_MANUAL));
  ASSERT_TRUE(Frame().Router().Execute(res::ID_HELP_ONLINE));
  // Removed before the checks, because the lambda refers to the local `opened`, which ends with
  // the test.
  kp::SetShellOpener(nullptr);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(opened[0].isLocalFile());
  EXPECT_EQ(opened[0].toLocalFile(), QFileInfo(QString::fromStdString(kp::GetManualPath())).absoluteFilePath());
  EXPECT_EQ(opened[1], QUrl("https://www.example.com/pellix-dadavav/support"));
  EXPECT_TRUE(Enabled(res::ID_APP_ABOUT));
}

}  // namespace
}  // namespace kptest

namespace kptest {
namespace {

TEST_F(OptionCommandsTest, TheOverlayBitmapLoadsIntoTheOverlayAndARefusedOneEmptiesThePath) {
  StartApp();
  QImage logo(200, 150, QImage::Format_RGB888);
  logo.fill(Qt::red);
  const QString good = QString::fromStdString((root_ / "logo.bmp").string());
  ASSERT_TRUE(logo.save(good, "BMP"));
  ASSERT_TRUE(kp::LoadOverlayBitmap(*app_, good.toStdString()));
  EXPECT_EQ(app_->Overlay().loaded, 1);
  // The picture is 200 pixels wide, so a width of 52 shows that the overlay holds a scaled copy.
  EXPECT_EQ(app_->Overlay().width[0], 52);
  EXPECT_EQ(app_->Settings().bitmap_overlay.bitmap_source, good.toStdString());
  // Comes after a good load on purpose: there is now an overlay and a path for the refused file to
  // clear.
  EXPECT_FALSE(kp::LoadOverlayBitmap(*app_, (root_ / "missing.bmp").string()));
  EXPECT_EQ(app_->Overlay().loaded, 0);
  EXPECT_EQ(app_->Settings().bitmap_overlay.bitmap_source, "");
}

}  // namespace
}  // namespace kptest

namespace kptest {
namespace {

TEST_F(OptionCommandsTest, AStillImageWindowShowsItsHistogramInTheBar) {
  StartApp();
  auto* bar = dynamic_cast<kp::CHistogramBar*>(Frame().Dock(kp::CMainFrame::kHistogram)->widget());
  ASSERT_NE(bar, nullptr);
  Pump();
  // Taken after Pump() so that pending painting is done and the picture is a fair base for the
  // comparison.
  const QImage before = bar->Curve()->grab().toImage();
  QImage halves(64, 64, QImage::Format_RGB888);
  halves.fill(QColor(40, 40, 40));
  // Turns the upper half light, which leaves 2048 pixels at 220 and 2048 at 40, two separate peaks
  // in the histogram.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) halves.setPixelColor(x, y, QColor(220, 220, 220));
  }
  const QString path = QString::fromStdString((root_ / "halves.png").string());
  ASSERT_TRUE(halves.save(path));
  ASSERT_TRUE(app_->OpenFileByExtension(path));
  Pump();
  EXPECT_EQ(bar->Curve()->HistogramIndex(), 1) << "the bar follows the still image's histogram";
  const QImage after = bar->Curve()->grab().toImage();
  // The loop reads both pictures at the same coordinates, so their sizes must match.
  ASSERT_EQ(after.size(), before.size());
  int changed = 0;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) changed += after.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
  }
  EXPECT_GT(changed, 1000) << "the 128 x 128 histogram picture is painted under the curve";
}

TEST_F(OptionCommandsTest, CancelledInteractiveAdjustmentLeavesImageAndUndoAndRemovesThePreview) {
  StartApp();
  QImage grey(64, 48, QImage::Format_RGB888);
  grey.fill(QColor(128, 128, 128));
  const QString path = QString::fromStdString((root_ / "grey.png").string());
  ASSERT_TRUE(grey.save(path));
  ASSERT_TRUE(app_->OpenFileByExtension(path));
  Pump();
  auto* view = dynamic_cast<kp::CKp9View*>(app_->GetActiveImageView());
  ASSERT_NE(view, nullptr);
  bool previewInView = false;
  // Moves the slider before cancelling, so there is a real change to discard. An untouched dialog
  // would leave the pixel at 128 anyway.
  WhenModal([&](QWidget* dlg) {
    previewInView = view->ShowsAdjustPreview();
    qobject_cast<QSlider*>(kp::ui::FindControl(dlg, kp::CDlgInteractive::kIntensity))->setValue(-100);
    Press(dlg, 2);
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_ADJUST_INTERACTIVE));
  EXPECT_TRUE(previewInView);
  EXPECT_FALSE(view->ShowsAdjustPreview());
  EXPECT_EQ(view->DisplayImage().pixelColor(10, 10).red(), 128);
  EXPECT_FALSE(view->GetDocument()->GetImageHistory()->CanUndo());
}

TEST_F(OptionCommandsTest, ImageGammaPreviewsThenAppliesTheChosenGammaToTheImage) {
  StartApp();
  QImage grey(64, 48, QImage::Format_RGB888);
  grey.fill(QColor(128, 128, 128));
  const QString path = QString::fromStdString((root_ / "grey.png").string());
  ASSERT_TRUE(grey.save(path));
  ASSERT_TRUE(app_->OpenFileByExtension(path));
  Pump();
  ASSERT_TRUE(Enabled(res::ID_ADJUST_IMAGE_GAMMA));
  ASSERT_TRUE(Enabled(res::ID_ADJUST_INTERACTIVE));
  auto* view = dynamic_cast<kp::CKp9View*>(app_->GetActiveImageView());
  ASSERT_NE(view, nullptr);
  // Counts the bars that are not explicitly hidden. isHidden() does not depend on whether the
  // parent windows are on screen, as isVisible() would.
  auto barsShown = [view] {
    int shown = 0;
    for (QScrollBar* bar : view->findChildren<QScrollBar*>()) shown += bar->isHidden() ? 0 : 1;
    return shown;
  };
  ASSERT_EQ(barsShown(), 2);
  bool previewInView = false;
  // Starts at -1, so a handler that never ran cannot pass for the expected 0.
  int barsWhilePreviewing = -1;
  QColor adjusted, unadjusted;
  WhenModal([&](QWidget* dlg) {
    previewInView = view->ShowsAdjustPreview();
    barsWhilePreviewing = barsShown();
    qobject_cast<QSlider*>(kp::ui::FindControl(dlg, kp::CDlgGammaImage::kSlider))->setValue(50);
    // Draws into the back buffer right away, so the pixels read next reflect the new slider value
    // without waiting for a paint event. OK is pressed only after sampling, because the preview
    // goes with the dialog.
    view->DrawView(nullptr);
    // The preview at the top left, the unadjusted picture from the centre.
    const QSize client = view->ClientSize();
    adjusted = view->BackBuffer().pixelColor(3, 3);
    unadjusted = view->BackBuffer().pixelColor(client.width() / 2 + 3, client.height() / 2 + 3);
    Press(dlg, 1);
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_ADJUST_IMAGE_GAMMA));
  EXPECT_TRUE(previewInView);
  EXPECT_EQ(barsWhilePreviewing, 0) << "scroll bars hidden while the preview shows";
  EXPECT_NEAR(adjusted.red(), 64, 2);
  EXPECT_NEAR(unadjusted.red(), 128, 2);
  EXPECT_FALSE(view->ShowsAdjustPreview());
  EXPECT_EQ(barsShown(), 2) << "scroll bars back after the dialog";
  const QImage after = view->DisplayImage();
  // 255 x (128/255)^2 = 64.25: gamma 0.5 squares the normalised value.
  EXPECT_NEAR(after.pixelColor(10, 10).red(), 64, 1);
  EXPECT_TRUE(view->GetDocument()->IsModified());
}

}  // namespace
}  // namespace kptest

namespace kptest {
namespace {

TEST_F(OptionCommandsTest, WindowSizeGivesTheImageWindowTheEnteredClientSize) {
  StartApp();
  QImage grey(64, 48, QImage::Format_RGB888);
  grey.fill(Qt::gray);
  const QString path = QString::fromStdString((root_ / "grey.png").string());
  ASSERT_TRUE(grey.save(path));
  ASSERT_TRUE(app_->OpenFileByExtension(path));
  Pump();
  kp::CView* view = app_->GetActiveImageView();
  ASSERT_NE(view, nullptr);
  kp::CChildFrame* frame = view->GetParentFrame();
  ASSERT_NE(frame, nullptr);
  // The size command is not offered for a maximised window, as the end of this test shows, so the
  // window is restored first.
  frame->showNormal();
  Pump();
  ASSERT_TRUE(Enabled(res::ID_VIEW_WINDOW_SIZE));
  WhenModal([](QWidget* dlg) {
    Type(dlg, kp::CDlgWindowSize::kWidth, "320");
    Type(dlg, kp::CDlgWindowSize::kHeight, "200");
    Press(dlg, 1);
  });
  ASSERT_TRUE(Frame().Router().Execute(res::ID_VIEW_WINDOW_SIZE));
  // The entered size applies to the widget inside the frame, so the frame with its borders may be
  // larger. The window also moves to the top left corner.
  EXPECT_EQ(frame->widget()->size(), QSize(320, 200));
  EXPECT_EQ(frame->pos(), QPoint(0, 0));
  frame->showMaximized();
  Pump();
  EXPECT_FALSE(Enabled(res::ID_VIEW_WINDOW_SIZE)) << "not for a maximised window";
}

}  // namespace
}  // namespace kptest
