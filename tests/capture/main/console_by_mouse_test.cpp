// The console as a person drives it: the main dialog shown modally as the program runs it, input sent
// by mouse and keyboard to the toolbar buttons, the menus, the live preview and the snapshot viewer.
// Clicks on the preview and the viewer go through their windows, as the window system delivers them:
// a window that a modal dialog blocks receives none.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMap>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "capture/main/capture_fixture.h"
#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/main/sdk_spy.h"
#include "capture/main/snapshot_viewer.h"
#include "capture/model/camera_rules.h"
#include "capture/tools/engines/flat_field.h"
#include "capture/tools/engines/histogram_overlay.h"
#include "capture/tools/files/saver_ui.h"
#include "capture/tools/saturation_overlay_dlg.h"
#include "capture/tools/video/avi_capture_dlg.h"
#include "capture/tools/video/movie_ui.h"
#include "platform/ui/dialog.h"
#include "resources/capture/ids.h"
#include "support/test_env.h"

namespace kp::capture::test {
namespace {

namespace fs = std::filesystem;
constexpr int kCeilingMs = 60000;  // only a hang reaches it

// Answers every modal dialog that opens over the main dialog by its Cancel, Close or OK button and
// keeps its title.
class ModalAnswerer {
 public:
  explicit ModalAnswerer(QWidget* main) : m_main(main) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(20);
  }
  QStringList titles;

 private:
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w == m_main) return;
    for (const QString want : {"Cancel", "Close", "OK"}) {
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || !b->isEnabled() || QString(b->text()).remove('&') != want) continue;
        titles << w->windowTitle();
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    }
  }
  QWidget* m_main;
  QTimer m_timer;
};

// A click as the window system delivers it: through the widget's window.
void ClickThroughWindow(QWidget* w, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
  QWindow* window = w->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(window, button, {}, w->mapTo(w->window(), at));
}

float Property(int32_t id) {
  float v = 0;
  uint32_t flags = 0;
  korcam_get_property(CurrentSettings().camera, id, &v, &flags);
  return v;
}

class ConsoleByMouse : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    SdkSpy::Get().Clear();
    folder = kp::test::TempRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    dialog.reset();  // saves the camera's settings
    ForgetCameraFiles();
    SdkSpy::Get().Clear();
    CaptureTest::TearDown();
  }
  // A fresh profile for the open camera model: no settings or flat-field file from another test, and
  // none left for the next.
  static void ForgetCameraFiles() {
    const QString model = QString::number(CurrentSettings().cameraModelId);
    fs::remove((EditionStrings().settingsFolderPrefix + model + ".ptw").toStdString());
    fs::remove((EditionStrings().flatFieldFolderPrefix + model + ".ffc").toStdString());
  }
  // The console as the program starts it: the camera open, the main dialog shown modally (what its
  // modal loop does before it runs).
  // The default camera is the simulator's default model.
  CMyDialog& Start(const std::string& camera = "colour5m") {
    Attach(camera);
    EXPECT_NE(OpenIntoSettings(), nullptr);
    ForgetCameraFiles();
    dialog = std::make_unique<CMyDialog>();
    dialog->setAttribute(Qt::WA_ShowModal, true);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return *dialog;
  }
  QWidget* Button(int id) { return dialog->ToolBar()->widgetForAction(dialog->Router().FindAction(id)); }
  void ClickButton(int id) {
    QWidget* b = Button(id);
    ASSERT_NE(b, nullptr) << id;
    ASSERT_TRUE(b->isEnabled()) << id;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  fs::path folder;
  std::unique_ptr<CMyDialog> dialog;
};

// The fault: every button but Help was disabled for good (built before the commands were there).
TEST_F(ConsoleByMouse, EveryToolbarButtonRunsItsCommandWithTheDefaultCamera) {
  CMyDialog& d = Start();
  ASSERT_TRUE(d.ToolBar()->isVisible());
  ModalAnswerer answers(&d);
  const CurrentSettingsRecord& s = CurrentSettings();
  KeepRecordAsLastSettings();
  const QString settings = d.LastSettingsPath();
  QStringList asked;
  d.chooseFile = [&](bool save, const QString&, const QString&, const QString&) {
    asked << (save ? "save" : "open");
    return settings;
  };
  const fs::path still = folder / "still.bmp";
  static_cast<CSaverUi*>(d.SaverUi())->SetChooser([&](QWidget*, const QString&, const QStringList&, int) {
    return QString::fromStdString(still.string());
  });
  korcam_set_property(s.camera, KORCAM_PROP_GAIN_RED, 3.0f, 0);

  struct Case {
    int id;
    std::function<void()> before;
    std::function<bool()> ran;
    QStringList says = {};  // the messages that are the command's result
  };
  const std::vector<Case> cases = {
      {res::ID_LOAD_SETTINGS, {}, [&] { return asked == QStringList{"open"} && d.CurrentSettingsPath() == settings; }},
      // Enabled once a settings file is in use.
      {res::ID_FILE_SAVE,
       [&] { fs::remove(settings.toStdString()); },
       [&] { return fs::exists(settings.toStdString()); },
       {"Are you sure you want to overwrite the settings?", "Settings saved."}},
      {res::ID_CAPTURE_IMAGE, {}, [&] { return d.SnapshotViewer() && d.SnapshotViewer()->isVisible(); }},
      // Enabled once there is a still.
      {res::ID_SAVE_IMAGE_AS, {}, [&] { return fs::exists(still); }},
      {res::ID_WB_GLOBAL,
       {},
       [&] { return Property(KORCAM_PROP_GAIN_RED) != 3.0f && s.red == Property(KORCAM_PROP_GAIN_RED); }},
      {res::ID_WB_SPOT, {}, [&] { return d.SpotArmed(); }},
      {res::ID_WB_MANUAL, {}, [&] { return answers.titles.contains("WB Manual Gain Adjustment"); }},
      {res::ID_WB_TARGET, {}, [&] { return answers.titles.contains("White Balance Target"); }},
      {res::ID_HUE_SATURATION, {}, [&] { return answers.titles.contains("Hue / Saturation"); }},
      {res::ID_BRIGHTNESS_CONTRAST, {}, [&] { return answers.titles.contains("Contrast / Brightness / Gamma"); }},
      {res::ID_FLIP_HORIZONTAL, {}, [&] { return s.horizontalMirror == 1 && Property(KORCAM_PROP_FLIP) == 1.0f; }},
      {res::ID_FLIP_VERTICAL, {}, [&] { return s.verticalFlip == 1 && Property(KORCAM_PROP_FLIP) == 3.0f; }},
      {res::ID_PREVIEW_HISTOGRAM, {}, [&] { return d.HistogramEngine() && d.HistogramEngine()->IsStarted(); }},
      {res::ID_AVI_SETTINGS_BUTTON, {}, [&] { return d.MovieDialog() && d.MovieDialog()->isVisible(); }},
      {res::ID_ABOUT, {}, [&] { return answers.titles.filter("About ").size() == 1; }},
  };
  // The table holds every button of the bar.
  QList<int> onBar;
  for (QAction* a : d.ToolBar()->actions())
    if (!a->isSeparator()) onBar << d.Router().IdOf(a);
  QList<int> inTable;
  for (const Case& c : cases) inTable << c.id;
  EXPECT_EQ(onBar, inTable);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.before) c.before();
    boxes.texts.clear();
    ClickButton(c.id);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(WaitFor(c.ran, kCeilingMs));
    EXPECT_EQ(boxes.texts, c.says) << boxes.texts.join("|").toStdString();
  }
}

struct Switch {
  int id;
  std::function<bool()> applied;  // the model and what it drives
};

// Switches on, off and on again (or the other way round from on): by the menu, by the toolbar
// button when the command has one, by the menu. Each time the item, the button and the model agree.
void SwitchThreeTimes(CMyDialog& d, const Switch& sw) {
  SCOPED_TRACE(sw.id);
  QAction* item = d.Router().FindAction(sw.id);
  ASSERT_NE(item, nullptr);
  QWidget* button = d.ToolBar()->widgetForAction(item);
  bool want = !sw.applied();
  for (int round = 0; round < 3; ++round) {
    if (round == 1 && button) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      ClickMenuItem(d.MenuBar(), item);
    }
    EXPECT_TRUE(WaitFor([&] { return sw.applied() == want; }, kCeilingMs)) << "round " << round;
    QApplication::processEvents();
    EXPECT_EQ(item->isChecked(), want) << "round " << round;
    if (auto* b = qobject_cast<QAbstractButton*>(button)) {
      EXPECT_EQ(b->isChecked(), want) << "round " << round;
    }
    want = !want;
  }
}

// The faults: Preview Histogram and Multiple Image Averaging could not be switched on, Enable
// Correction could not be switched off (the item toggled itself and the handler toggled it back).
TEST_F(ConsoleByMouse, EveryOnOffItemSwitchesOnOffAndOnAndItsButtonAgrees) {
  CMyDialog& d = Start();
  const CurrentSettingsRecord& s = CurrentSettings();
  // Enable Correction needs a gain table: made by its own menu item.
  ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_FFC_GENERATE));
  ASSERT_TRUE(d.FlatFieldEngine() && d.FlatFieldEngine()->HasTable());
  const Switch switches[] = {
      {res::ID_PREVIEW_FRAMERATE, [&] { return s.frameRateDisplay != 0 && d.Controller().FrameRateCallbackId() >= 0; }},
      {res::ID_PREVIEW_HISTOGRAM, [&] { return d.HistogramEngine() && d.HistogramEngine()->IsStarted(); }},
      {res::ID_AVERAGING, [&] { return s.averagingOn != 0; }},
      {res::ID_FFC_ENABLE, [&] { return d.FlatFieldEngine()->IsStarted(); }},
      {res::ID_KEEP_ON_TOP, [&] { return s.keepOnTop != 0 && d.windowFlags().testFlag(Qt::WindowStaysOnTopHint); }},
      {res::ID_SIXTEEN_BIT, [&] { return s.sixteenBitOutput != 0 && s.streamPixelFormat == 1; }},
      {res::ID_FLIP_HORIZONTAL,
       [&] { return s.horizontalMirror != 0 && (static_cast<int>(Property(KORCAM_PROP_FLIP)) & 1) != 0; }},
      {res::ID_FLIP_VERTICAL,
       [&] { return s.verticalFlip != 0 && (static_cast<int>(Property(KORCAM_PROP_FLIP)) & 2) != 0; }},
  };
  for (const Switch& sw : switches) SwitchThreeTimes(d, sw);
  // Correction running: no new gain table is made or loaded meanwhile.
  EXPECT_TRUE(d.FlatFieldEngine()->IsStarted());
  EXPECT_FALSE(d.Router().FindAction(res::ID_FFC_GENERATE)->isEnabled());
  EXPECT_TRUE(boxes.texts.filter("Callback").isEmpty());

  // Cooling On, on a camera with cooling.
  dialog.reset();
  ForgetCameraFiles();
  ResetCurrentSettings();
  CMyDialog& cooled = Start("cool1m");
  SwitchThreeTimes(cooled, {res::ID_COOLING_ON, [&] { return CurrentSettings().coolingOn != 0; }});
}

// The fault: the viewer had no owner and the main dialog's modal loop blocked it (its menus and close
// box took no clicks).
TEST_F(ConsoleByMouse, SnapshotViewerZoomsPansSavesAndClosesByClicks) {
  CMyDialog& d = Start();
  ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_CAPTURE_IMAGE));
  CViewSnapshotDlg* v = d.SnapshotViewer();
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
  QMenuBar* bar = v->MenuBar();
  QAction* zoom200 = v->MenuAction(CViewSnapshotDlg::ID_ZOOM_FIRST + 4);
  QMenu* zoomMenu = nullptr;
  for (QAction* top : bar->actions())
    if (top->menu() && top->menu()->actions().contains(zoom200)) zoomMenu = top->menu();
  ASSERT_NE(zoomMenu, nullptr);
  ClickThroughWindow(bar, bar->actionGeometry(zoomMenu->menuAction()).center());
  ASSERT_TRUE(WaitFor([&] { return zoomMenu->isVisible(); }, kCeilingMs));
  QTest::mouseClick(zoomMenu, Qt::LeftButton, {}, zoomMenu->actionGeometry(zoom200).center());
  EXPECT_FLOAT_EQ(v->GetZoom(), 2.0f);
  EXPECT_EQ(v->CheckedZoomItem(), CViewSnapshotDlg::ID_ZOOM_FIRST + 4);
  EXPECT_TRUE(v->windowTitle().endsWith(" - Zoom Level: 200%")) << v->windowTitle().toStdString();

  // Pan: the pan window frames the view; moving in it scrolls, a left click puts it away.
  QAction* pan = v->MenuAction(CViewSnapshotDlg::ID_PAN);
  ClickThroughWindow(bar, bar->actionGeometry(pan).center());
  ASSERT_NE(v->PanWindow(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return v->PanWindow()->isVisible(); }, kCeilingMs));
  const QPoint scrollBefore(v->ScrollX(), v->ScrollY());
  QTest::mouseMove(v->PanWindow()->windowHandle(), QPoint(150, 110));
  EXPECT_TRUE(WaitFor([&] { return QPoint(v->ScrollX(), v->ScrollY()) != scrollBefore; }, kCeilingMs));
  EXPECT_GT(v->ScrollX(), scrollBefore.x());
  QTest::mouseClick(v->PanWindow()->windowHandle(), Qt::LeftButton, {}, QPoint(150, 110));
  EXPECT_TRUE(WaitFor([&] { return !v->PanWindow()->isVisible(); }, kCeilingMs));

  // Save Image As from the viewer's File menu.
  const fs::path saved = folder / "viewer.bmp";
  static_cast<CSaverUi*>(d.SaverUi())->SetChooser([&](QWidget*, const QString&, const QStringList&, int) {
    return QString::fromStdString(saved.string());
  });
  QAction* save = v->MenuAction(CViewSnapshotDlg::ID_SAVE_IMAGE_AS);
  QMenu* fileMenu = bar->actions().front()->menu();
  ClickThroughWindow(bar, bar->actionGeometry(fileMenu->menuAction()).center());
  ASSERT_TRUE(WaitFor([&] { return fileMenu->isVisible(); }, kCeilingMs));
  QTest::mouseClick(fileMenu, Qt::LeftButton, {}, fileMenu->actionGeometry(save).center());
  EXPECT_TRUE(fs::exists(saved)) << boxes.texts.join("|").toStdString();

  // The close box: the viewer goes and Save Image As with it.
  v->close();
  EXPECT_TRUE(WaitFor([&] { return !v->isVisible(); }, kCeilingMs));
  EXPECT_FALSE(d.Router().FindAction(res::ID_SAVE_IMAGE_AS)->isEnabled());
  EXPECT_FALSE(Button(res::ID_SAVE_IMAGE_AS)->isEnabled());
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

// Mean red over green of the 16 x 16 patch around a point of the shown picture.
double RedOverGreen(const QImage& frame, const QPoint& at) {
  double r = 0, g = 0;
  for (int y = at.y() - 8; y < at.y() + 8; ++y)
    for (int x = at.x() - 8; x < at.x() + 8; ++x) {
      const QColor c = frame.pixelColor(x, y);
      r += c.red();
      g += c.green();
    }
  return g > 0 ? r / g : 0;
}

// The fault: a click on the preview while spot white balance was armed did nothing.
TEST_F(ConsoleByMouse, AClickOnThePreviewInSpotWhiteBalanceBalancesThatPatch) {
  CMyDialog& d = Start();
  CPreview* p = d.Preview();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
  // A strong red cast first.
  korcam_set_property(CurrentSettings().camera, KORCAM_PROP_GAIN_RED, 4.0f, 0);
  uint64_t shown = p->FramesShown();
  ASSERT_TRUE(WaitFor([&] { return p->FramesShown() > shown + 3; }, kCeilingMs));
  const QRect video = p->VideoPlacement();
  // The middle of the part of the picture the window shows (bars aside).
  const int bar = p->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QPoint at = video.intersected(QRect(0, 0, p->width() - bar, p->height() - bar)).center();
  // The picture point under the click (the window shows the frame scaled by the zoom).
  const QPoint inFrame((at.x() - video.left()) / p->GetZoom(), (at.y() - video.top()) / p->GetZoom());
  const double before = RedOverGreen(p->LastFrame(), inFrame);

  ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_WB_SPOT));
  ASSERT_TRUE(d.SpotArmed());
  EXPECT_EQ(p->cursor().shape(), Qt::CrossCursor);
  ClickThroughWindow(p, at);
  EXPECT_TRUE(WaitFor([&] { return !d.SpotArmed(); }, kCeilingMs));
  EXPECT_NE(Property(KORCAM_PROP_GAIN_RED), 4.0f);
  EXPECT_FLOAT_EQ(CurrentSettings().red, Property(KORCAM_PROP_GAIN_RED));
  shown = p->FramesShown();
  ASSERT_TRUE(WaitFor([&] { return p->FramesShown() > shown + 3; }, kCeilingMs));
  const double after = RedOverGreen(p->LastFrame(), inFrame);
  // Balanced towards white: red and green of the patch nearly equal, much nearer than before.
  EXPECT_LT(std::abs(std::log(after)), 0.5 * std::abs(std::log(before))) << before << " -> " << after;
}

// The fault: Escape ended the program, also when it only closed a menu.
// Submenus take their state from the controller when their menu opens: on a mono camera White
// Balance and Light Source Type are gray; "AEC" grays Light Source Frequency until it is off again.
TEST_F(ConsoleByMouse, SubmenusShowTheControllersStateWhenTheirMenuOpens) {
  CMyDialog& d = Start("mono1m");
  QMenuBar* bar = d.MenuBar();
  // The submenu action holding the command, and the top menu holding it.
  auto submenuOf = [&](int id, QMenu** top) -> QAction* {
    QAction* item = d.Router().FindAction(id);
    for (QAction* t : bar->actions())
      for (QAction* a : t->menu()->actions())
        if (a->menu() && a->menu()->actions().contains(item)) {
          *top = t->menu();
          return a;
        }
    return nullptr;
  };
  auto openAndClose = [&](QMenu* top) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top->menuAction()).center());
    ASSERT_TRUE(WaitFor([&] { return top->isVisible(); }, kCeilingMs));
    QTest::keyClick(top, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !top->isVisible(); }, kCeilingMs));
  };
  QMenu *camera = nullptr, *options = nullptr;
  QAction* balance = submenuOf(res::ID_WB_GLOBAL, &camera);
  QAction* light = submenuOf(res::ID_LIGHT_INCANDESCENT, &options);
  QAction* frequency = submenuOf(res::ID_FREQ_60, &options);
  ASSERT_TRUE(balance && light && frequency);
  openAndClose(camera);
  EXPECT_FALSE(balance->isEnabled());
  openAndClose(options);
  EXPECT_FALSE(light->isEnabled());
  EXPECT_TRUE(frequency->isEnabled());
  auto* aec = qobject_cast<QCheckBox*>(d.GetDlgItem(res::IDC_AEC));
  ASSERT_NE(aec, nullptr);
  QTest::mouseClick(aec, Qt::LeftButton, {}, QPoint(8, aec->height() / 2));
  ASSERT_EQ(CurrentSettings().autoExposure, 1);
  openAndClose(options);
  EXPECT_FALSE(frequency->isEnabled());
  QTest::mouseClick(aec, Qt::LeftButton, {}, QPoint(8, aec->height() / 2));
  ASSERT_EQ(CurrentSettings().autoExposure, 0);
  openAndClose(options);
  EXPECT_TRUE(frequency->isEnabled());
}

TEST_F(ConsoleByMouse, EscapeWithAMenuOpenClosesOnlyTheMenu) {
  CMyDialog& d = Start();
  QMenuBar* bar = d.MenuBar();
  QMenu* file = bar->actions().front()->menu();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
  ASSERT_TRUE(WaitFor([&] { return file->isVisible(); }, kCeilingMs));
  QTest::keyClick(file, Qt::Key_Escape);
  EXPECT_TRUE(WaitFor([&] { return !file->isVisible(); }, kCeilingMs));
  // More Escapes reach the menu bar and then the dialog: the console keeps running.
  for (int i = 0; i < 3; ++i) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &d;
    QTest::keyClick(target, Qt::Key_Escape);
  }
  QApplication::processEvents();
  EXPECT_TRUE(d.isVisible());
  EXPECT_NE(CurrentSettings().camera, nullptr);
}

// The fault: 2 of 9 stills ended in "There was a time-out error capturing the Image." because each
// frame was waited for only two frame times and a second, however long the exposure and the switch.
TEST_F(ConsoleByMouse, CapturedFramesAreWaitedForAsLongAsTheExposureNeeds) {
  CMyDialog& d = Start();
  const float e = CurrentSettings().exposure;
  SdkSpy::Get().Clear();
  ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_CAPTURE_IMAGE));
  ASSERT_TRUE(WaitFor([&] { return d.SnapshotViewer() && d.SnapshotViewer()->isVisible(); }, kCeilingMs));
  // Every take ran under a video time-out of at least the still's (exposure x 2 + 5000 ms), and the
  // automatic one came back afterwards.
  float timeout = 0;  // 0: automatic
  int takes = 0;
  for (const SpyCall& c : SdkSpy::Get().Calls()) {
    if (c.fn == "set_timeout" && c.id == KORCAM_TIMEOUT_VIDEO) timeout = c.value;
    if (c.fn == "take_video") {
      ++takes;
      EXPECT_GE(timeout, 2.0f * e + 5000.0f);
    }
  }
  EXPECT_GT(takes, 0);
  EXPECT_EQ(timeout, 0.0f);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {

// The items of a menu bar, each with whether a person can reach it: its own and every enclosing
// menu's entry enabled.
QList<QPair<QAction*, bool>> Items(QMenuBar* bar) {
  QList<QPair<QAction*, bool>> out;
  std::function<void(QMenu*, bool)> walk = [&](QMenu* m, bool reachable) {
    for (QAction* a : m->actions()) {
      if (a->isSeparator()) continue;
      if (a->menu())
        walk(a->menu(), reachable && a->isEnabled());
      else
        out << qMakePair(a, reachable && a->isEnabled());
    }
  };
  for (QAction* top : bar->actions()) {
    if (top->menu())
      walk(top->menu(), top->isEnabled());
    else if (!top->isSeparator())
      out << qMakePair(top, top->isEnabled());  // an item on the bar itself ("&Pan")
  }
  return out;
}

// Every enabled item of the main dialog's menus, its toolbar and the viewer's menus runs by a click
// without an error; the items that stay disabled are the ones listed, for the reasons given.
TEST_F(ConsoleByMouse, CensusEveryEnabledItemRunsWithoutError) {
  CMyDialog& d = Start();
  ModalAnswerer answers(&d);
  d.chooseFile = [](bool, const QString&, const QString&, const QString&) { return QString(); };  // cancelled
  d.Controller().wait = [](int) {};
  static_cast<CSaverUi*>(d.SaverUi())->SetChooser([](QWidget*, const QString&, const QStringList&, int) {
    return QString();  // cancelled
  });
  // With the default camera, before anything ran.
  const QMap<int, QString> disabledWhy = {
      {res::ID_FILE_SAVE, "no settings file loaded or saved yet"},
      {res::ID_SAVE_IMAGE_AS, "no still captured yet"},
      {res::ID_FFC_ENABLE, "no flat-field gain table yet"},
      {res::ID_FFC_SAVE, "no flat-field gain table yet"},
      {res::ID_COOLING_ON, "the camera has no cooling"},
      {res::ID_COOLING_SETTINGS, "the camera has no cooling"},
      {res::ID_OVERLAY_PREVIEW, "no bitmap overlay in use"},
      {res::ID_OVERLAY_CAPTURE, "no bitmap overlay in use"},
      {res::ID_OVERLAY_ALPHA, "no bitmap overlay in use"},
      {res::ID_SHARPEN_NONE, "the Sharpen Captured Image submenu is grayed: sharpening is not offered"},
      {res::ID_SHARPEN_SUBTLE, "the Sharpen Captured Image submenu is grayed: sharpening is not offered"},
      {res::ID_SHARPEN_MODERATE, "the Sharpen Captured Image submenu is grayed: sharpening is not offered"},
      {res::ID_SHARPEN_STRONG, "the Sharpen Captured Image submenu is grayed: sharpening is not offered"},
  };
  // Items that open a modal dialog (answered by its Cancel or Close), and its title.
  const QMap<int, QString> opens = {
      {res::ID_WB_MANUAL, "WB Manual Gain Adjustment"},
      {res::ID_WB_TARGET, "White Balance Target"},
      {res::ID_HUE_SATURATION, "Hue / Saturation"},
      {res::ID_BRIGHTNESS_CONTRAST, "Contrast / Brightness / Gamma"},
      {res::ID_AVERAGING_SETTINGS, "Multiple Image Averaging"},
      {res::ID_ABOUT, "About PELLIX CAPTURE"},
  };
  // Items whose result is a message, and the message.
  const QMap<int, QString> says = {
      {res::ID_FFC_GENERATE, "Remove sample from the field of view and then press OK."},
      {res::ID_CAMERA_RESET, "This will reset the camera.  OK to continue?"},
  };
  const QList<QPair<QAction*, bool>> items = Items(d.MenuBar());
  QStringList disabled, expected;
  for (const auto& [a, reachable] : items)
    if (!reachable)
      disabled
          << QString("%1 %2: %3").arg(d.Router().IdOf(a)).arg(a->text(), disabledWhy.value(d.Router().IdOf(a), "?"));
  for (auto it = disabledWhy.begin(); it != disabledWhy.end(); ++it)
    expected << QString("%1 %2: %3").arg(it.key()).arg(d.Router().FindAction(it.key())->text(), it.value());
  disabled.sort();
  expected.sort();
  EXPECT_EQ(disabled, expected) << disabled.join("\n").toStdString();

  QAction* exitItem = d.Router().FindAction(res::ID_APP_EXIT);
  for (const auto& [a, reachable] : items) {
    const int id = d.Router().IdOf(a);
    if (!reachable || a == exitItem) continue;
    SCOPED_TRACE(id);
    boxes.texts.clear();
    const qsizetype answered = answers.titles.size();
    ClickMenuItem(d.MenuBar(), a);
    QApplication::processEvents();
    if (opens.contains(id)) {
      EXPECT_EQ(answers.titles.mid(answered), QStringList{opens.value(id)}) << a->text().toStdString();
    }
    EXPECT_EQ(boxes.texts, says.contains(id) ? QStringList{says.value(id)} : QStringList{}) << a->text().toStdString();
    ASSERT_TRUE(d.isVisible());
  }
  // The one toolbar button that is not also a menu item.
  boxes.texts.clear();
  ClickButton(res::ID_AVI_SETTINGS_BUTTON);
  EXPECT_TRUE(boxes.texts.isEmpty());

  // The viewer's menus (Capture Image above has shown it).
  CViewSnapshotDlg* v = d.SnapshotViewer();
  ASSERT_NE(v, nullptr);
  v->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
  const QMap<int, QString> viewerSays = {
      {CViewSnapshotDlg::ID_OPEN_IMAGE,
       "You haven't saved the current image.\nIf you continue it will be discarded.\nOK to continue?"},
  };
  for (const auto& [a, reachable] : Items(v->MenuBar())) {
    const int id = a->data().toInt();
    SCOPED_TRACE(id);
    ASSERT_TRUE(reachable);
    boxes.texts.clear();
    QMenuBar* bar = v->MenuBar();
    QMenu* holder = nullptr;
    for (QAction* top : bar->actions())
      if (top->menu() && top->menu()->actions().contains(a)) holder = top->menu();
    if (holder) {
      ClickThroughWindow(bar, bar->actionGeometry(holder->menuAction()).center());
      ASSERT_TRUE(WaitFor([&] { return holder->isVisible(); }, kCeilingMs));
      QTest::mouseClick(holder, Qt::LeftButton, {}, holder->actionGeometry(a).center());
    } else {
      ClickThroughWindow(bar, bar->actionGeometry(a).center());
    }
    if (v->PanWindow() && v->PanWindow()->isVisible()) QTest::mouseClick(v->PanWindow(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(boxes.texts, viewerSays.contains(id) ? QStringList{viewerSays.value(id)} : QStringList{})
        << a->text().toStdString();
  }

  // The tool windows have neither menus nor toolbars: their buttons are their own tests' matter.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == &d || w == v || w == d.Preview() || !w->isVisible() || qobject_cast<QMenu*>(w)) continue;
    EXPECT_TRUE(w->findChildren<QMenuBar*>().isEmpty()) << w->windowTitle().toStdString();
    EXPECT_TRUE(w->findChildren<QToolBar*>().isEmpty()) << w->windowTitle().toStdString();
  }

  // Exit last: the console ends and keeps its settings.
  ClickMenuItem(d.MenuBar(), exitItem);
  EXPECT_TRUE(WaitFor([&] { return !d.isVisible(); }, kCeilingMs));
  EXPECT_TRUE(fs::exists(d.LastSettingsPath().toStdString()));
}

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {

// The fault: tool windows opened over the main dialog, one on top of the other.
TEST_F(ConsoleByMouse, ToolWindowsOpenBesideTheMainDialogNotOnIt) {
  CMyDialog& d = Start();
  ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_FOCUS_METER));
  ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_HIGHLIGHT_SATURATED));
  QList<QWidget*> tools;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &d && w != d.Preview() && w->isVisible() && !qobject_cast<QMenu*>(w) && w->windowType() != Qt::ToolTip)
      tools << w;
  ASSERT_EQ(tools.size(), 2);
  for (QWidget* w : tools) {
    EXPECT_FALSE(w->frameGeometry().intersects(d.frameGeometry())) << w->windowTitle().toStdString();
    EXPECT_TRUE(d.screen()->geometry().contains(w->frameGeometry())) << w->windowTitle().toStdString();
  }
  EXPECT_FALSE(tools[0]->frameGeometry().intersects(tools[1]->frameGeometry()));
}

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {

// A check box or radio button takes a click on its box or its text, not on the empty rest of its row.
void ClickCheckBox(QAbstractButton* box) {
  ASSERT_NE(box, nullptr);
  QStyleOptionButton option;
  option.initFrom(box);
  option.text = box->text();
  const auto indicator = qobject_cast<QRadioButton*>(box) ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator;
  QTest::mouseClick(box, Qt::LeftButton, {}, box->style()->subElementRect(indicator, &option, box).center());
}

// A white, saturated field at gain 6.2 as a person sets it up: the gain slider moved by its keys,
// the overlay opened from its menu item and switched on by its box. On a fresh profile the built-in
// settings hand the overlay "View colors" and "Display pixel count" off (both 0): highlighting then
// runs but neither repaints nor counts, and the two boxes are there to be ticked. Ticked, every
// saturated pixel of the preview (all three channels in the band 239 to 255) is painted in the colour
// of the checked button, "Red" on the built-in settings, and the title gives their count. The fault:
// "Red" painted blue and "Blue" painted red (the ramps were written red first; the frames are blue
// first).
TEST_F(ConsoleByMouse, SaturationOverlayPaintsTheSaturatedFieldInTheNamedColour) {
  CMyDialog& d = Start();
  auto* slider = qobject_cast<QSlider*>(d.GetDlgItem(res::IDC_GAIN_SLIDER));
  ASSERT_NE(slider, nullptr);
  slider->setFocus();
  const auto gainText = [&] { return qobject_cast<QLabel*>(d.GetDlgItem(res::IDC_GAIN_TEXT))->text(); };
  for (int i = 0; i < 2 * slider->maximum() && gainText().toDouble() < 6.195; ++i)
    QTest::keyClick(slider, gainText().toDouble() < 6.0 ? Qt::Key_PageUp : Qt::Key_Right);
  while (gainText().toDouble() > 6.205) QTest::keyClick(slider, Qt::Key_Left);
  ASSERT_EQ(gainText(), "6.20");
  // The console shows half the camera's gain on this model.
  EXPECT_NEAR(Property(KORCAM_PROP_GAIN), CameraGainFromDisplay(CurrentSettings().cameraModelId, 6.2f), 0.01f);

  ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_HIGHLIGHT_SATURATED));
  CSaturationOverlayDlg* sat = d.SaturationDialog();
  ASSERT_NE(sat, nullptr);
  ASSERT_TRUE(WaitFor([&] { return sat->isVisible(); }, kCeilingMs));
  const auto box = [&](int id) { return qobject_cast<QAbstractButton*>(sat->GetDlgItem(id)); };
  ClickCheckBox(box(CSaturationOverlayDlg::IDC_HIGHLIGHT));
  ASSERT_TRUE(sat->HighlightChecked());
  EXPECT_TRUE(d.Router().FindAction(res::ID_HIGHLIGHT_SATURATED)->isChecked());
  for (int id : {CSaturationOverlayDlg::IDC_VIEW_COLOURS, CSaturationOverlayDlg::IDC_DISPLAY_COUNT}) {
    EXPECT_FALSE(box(id)->isChecked()) << id;
    ASSERT_TRUE(box(id)->isEnabled()) << id;
    ClickCheckBox(box(id));
    EXPECT_TRUE(box(id)->isChecked()) << id;
  }
  EXPECT_EQ(sat->Engine().recolour.load(), 1);
  EXPECT_EQ(sat->Engine().reportCount.load(), 1);
  EXPECT_TRUE(box(CSaturationOverlayDlg::IDC_RED)->isChecked());

  CPreview* p = d.Preview();
  ASSERT_NE(p, nullptr);
  // The colour each button paints, as the preview shows it (red, green, blue): the ramp's top; the
  // band's low end gets at most 50 in the other two channels.
  struct Colour {
    int button;
    const char* name;
    std::function<bool(QRgb)> painted;
  };
  const auto near = [](int v, int want) { return std::abs(v - want) <= 50; };
  const Colour colours[] = {
      {-1, "Red (the built-in settings)", [&](QRgb c) { return qRed(c) == 255 && near(qGreen(c), 0) && near(qBlue(c), 0); }},
      {CSaturationOverlayDlg::IDC_GREEN, "Green",
       [&](QRgb c) { return qGreen(c) == 255 && near(qRed(c), 0) && near(qBlue(c), 0); }},
      {CSaturationOverlayDlg::IDC_BLUE, "Blue",
       [&](QRgb c) { return qBlue(c) == 255 && near(qRed(c), 0) && near(qGreen(c), 0); }},
      {CSaturationOverlayDlg::IDC_BLACK, "Black", [](QRgb c) { return (c & 0xFFFFFF) == 0; }},
      {CSaturationOverlayDlg::IDC_RED, "Red",
       [&](QRgb c) { return qRed(c) == 255 && near(qGreen(c), 0) && near(qBlue(c), 0); }},
  };
  for (const Colour& colour : colours) {
    SCOPED_TRACE(colour.name);
    if (colour.button >= 0) {
      ClickCheckBox(box(colour.button));
      ASSERT_TRUE(box(colour.button)->isChecked());
    }
    const uint64_t before = p->FramesShown();
    ASSERT_TRUE(WaitFor([&] { return p->FramesShown() >= before + 3 && p->SaturatedPixelCount() > 0; }, kCeilingMs));
    const QImage frame = p->LastFrame().convertToFormat(QImage::Format_RGB32);
    int64_t inBand = 0, painted = 0;
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) {
        const QRgb c = frame.pixel(x, y);
        inBand += qRed(c) >= 239 && qGreen(c) >= 239 && qBlue(c) >= 239;
        painted += colour.painted(c);
      }
    }
    const int64_t pixels = int64_t{frame.width()} * frame.height();
    EXPECT_EQ(inBand, 0) << "saturated pixels left unpainted, of " << pixels;
    EXPECT_GT(painted, pixels / 2) << "the white field is most of the picture";
    EXPECT_TRUE(p->windowTitle().contains("Sat. Pixel count:")) << p->windowTitle().toStdString();
  }
}

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {

// Options > Multiple Image Settings... opens its dialog; the count typed there and confirmed by OK is
// the one averaging uses (a count over the maximum is held at 15).
TEST_F(ConsoleByMouse, MultipleImageSettingsTakesTheCountTypedIntoItsDialog) {
  CMyDialog& d = Start();
  for (const auto& [typedText, stored] : {std::pair{"4", 4}, std::pair{"40", 15}}) {
    const char* typed = typedText;  // a copy the dialog's poll can capture (clang 14 cannot capture bindings)
    SCOPED_TRACE(typed);
    QString title;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w == &d) return;
      poll.stop();
      title = w->windowTitle();
      auto* edit = qobject_cast<QLineEdit*>(kp::ui::FindControl(w, 1114));
      if (!edit) {
        w->close();
        return;
      }
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, typed);
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (QString(b->text()).remove('&') == "OK") QTest::mouseClick(b, Qt::LeftButton);
    });
    poll.start(20);
    ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_AVERAGING_SETTINGS));
    ASSERT_TRUE(WaitFor([&] { return !title.isEmpty() && QApplication::activeModalWidget() == &d; }, kCeilingMs));
    EXPECT_EQ(title, "Multiple Image Averaging");
    EXPECT_EQ(CurrentSettings().averagingCount, stored);
  }
}

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {

// The preview's place on a 1600 x 1000 desktop. The faults: every zoom change sized the window to
// the whole desktop from where it stood, so the window manager pushed it back onto the screen, to
// the left edge and under the main dialog (after a capture, a settings load, a preview resolution
// change, the movie player's close); a kept place under the main dialog was taken as it stood; and
// at start the window, placed before its frame was known, reached below the screen's bottom.
const QRect kDesk(0, 0, 1600, 1000);

// What is wrong with the preview's place: empty when its frame lies inside the desktop (a window
// manager has no cause to move it) and off the main dialog.
std::string PlaceFaults(CMyDialog& d, CPreview& p) {
  std::ostringstream out;
  const QRect frame = p.frameGeometry(), main = d.frameGeometry();
  const auto text = [](const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  };
  if (!kDesk.contains(frame)) out << "the preview (" << text(frame) << ") reaches beyond the desktop; ";
  if (frame.intersects(main)) out << "the preview (" << text(frame) << ") lies under the main dialog (" << text(main) << ")";
  return out.str();
}

class PreviewPlace : public ConsoleByMouse {
 protected:
  void SetUp() override {
    CPreview::SetDesktopStandIn(kDesk);
    ConsoleByMouse::SetUp();
  }
  void TearDown() override {
    ConsoleByMouse::TearDown();
    CPreview::SetDesktopStandIn(QRect());
  }
};

struct Road {
  const char* name;
  // The road, driven by clicks; true when the preview is to stay where it stood.
  std::function<bool(const fs::path& folder, CMyDialog&)> drive;
};

class PreviewRoads : public PreviewPlace, public ::testing::WithParamInterface<Road> {};

const Road kRoads[] = {
    {"CaptureByTheToolbar",
     [](const fs::path& folder, CMyDialog& d) {
       QTest::mouseClick(d.ToolBar()->widgetForAction(d.Router().FindAction(res::ID_CAPTURE_IMAGE)), Qt::LeftButton);
       EXPECT_TRUE(WaitFor([&] { return d.SnapshotViewer() && d.SnapshotViewer()->isVisible(); }, kCeilingMs));
       return true;
     }},
    {"CaptureByTheMenu",
     [](const fs::path&, CMyDialog& d) {
       ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_CAPTURE_IMAGE));
       EXPECT_TRUE(WaitFor([&] { return d.SnapshotViewer() && d.SnapshotViewer()->isVisible(); }, kCeilingMs));
       return true;
     }},
    {"SaveSettingsAsThenLoadThem",
     [](const fs::path& folder, CMyDialog& d) {
       const QString path = QString::fromStdString((folder / "mine.ptw").string());
       d.chooseFile = [&](bool, const QString&, const QString&, const QString&) { return path; };
       ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_SAVE_SETTINGS_AS));
       EXPECT_TRUE(fs::exists(path.toStdString()));
       ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_LOAD_SETTINGS));
       EXPECT_EQ(d.CurrentSettingsPath(), path);
       return true;
     }},
    {"LoadSettingsKeptUnderTheMainDialog",
     [](const fs::path& folder, CMyDialog& d) {
       const QString path = QString::fromStdString((folder / "under.ptw").string());
       WriteSettingsFile(path.toStdString(), [](CCameraSettings& m) {
         m.livePreviewLeft = m.livePreviewTop = 10;
         m.livePreviewWidth = 640;
         m.livePreviewHeight = 480;
       });
       d.chooseFile = [&](bool, const QString&, const QString&, const QString&) { return path; };
       ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_LOAD_SETTINGS));
       EXPECT_EQ(d.CurrentSettingsPath(), path);
       return false;  // the file's place is taken, but not under the main dialog
     }},
    {"ChangeThePreviewResolution",
     [](const fs::path&, CMyDialog& d) {
       auto* list = qobject_cast<QComboBox*>(d.GetDlgItem(res::IDC_PREVIEW_RESOLUTION));
       const uint32_t width = d.Preview()->FrameWidth();
       QTest::mouseClick(list, Qt::LeftButton);
       EXPECT_TRUE(WaitFor([&] { return list->view()->isVisible(); }, kCeilingMs));
       // The next row down: smaller, still larger than the room beside the main dialog. (The open list
       // takes no click this soon after opening: it would read as the end of a double click.)
       EXPECT_EQ(list->currentIndex(), 0);
       QTest::keyClick(list->view(), Qt::Key_Down);
       QTest::keyClick(list->view(), Qt::Key_Return);
       EXPECT_TRUE(WaitFor([&] { return d.Preview()->FrameWidth() != width; }, kCeilingMs));
       return true;
     }},
    {"PlayAMovieAndCloseThePlayer",
     [](const fs::path& folder, CMyDialog& d) {
       const fs::path movie = folder / "grey.kvi";
       WriteGreyKvi(movie, 64, 48, 5, 10.0f);
       // The player asks for the movie (none recorded yet); its Close button ends it.
       struct OneMovie : IMovieFiles {
         QString path;
         QString AskOpen(QWidget*, const QString&) override { return path; }
         QString AskSave(QWidget*, const QString&) override { return {}; }
         bool OpenWithDesktop(const QString&) override { return false; }
       } files;
       files.path = QString::fromStdString(movie.string());
       SetMovieFiles(&files);
       ModalAnswerer answers(&d);
       QTest::mouseClick(d.GetDlgItem(res::IDC_PLAY), Qt::LeftButton);
       EXPECT_TRUE(WaitFor([&] { return answers.titles.contains("PELLIX CAPTURE AVI Preview"); }, kCeilingMs))
           << answers.titles.join("|").toStdString();
       SetMovieFiles(nullptr);
       EXPECT_TRUE(WaitFor([&] { return d.Preview()->isVisible(); }, kCeilingMs));
       return true;
     }},
};

TEST_P(PreviewRoads, ThePreviewStaysInsideTheScreenBesideTheMainDialog) {
  CMyDialog& d = Start();
  CPreview* p = d.Preview();
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
  // At start: beside the main dialog, the whole window on the screen.
  EXPECT_EQ(PlaceFaults(d, *p), "") << "at start";
  const QPoint was = p->frameGeometry().topLeft();
  const bool stays = GetParam().drive(folder, d);
  if (HasFatalFailure()) return;
  QApplication::processEvents();
  EXPECT_EQ(PlaceFaults(d, *p), "") << "after the road";
  if (stays) {
    EXPECT_EQ(p->frameGeometry().topLeft(), was);
  }
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Roads, PreviewRoads, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kp::capture::test

namespace kp::capture::test {
namespace {

// The faults: Load Camera Settings and Save Settings As opened in the program's own folder
// (read-only once installed); Save Image As and Record opened in the process's working folder, Save
// Image As with "*.bmp" typed into the name box.
TEST_F(ConsoleByMouse, FileQuestionsOpenInTheUsersOwnFolders) {
  const QDir home = QDir::home();
  for (const char* sub : {"Documents", "Pictures", "Videos"}) ASSERT_TRUE(home.mkpath(sub));
  CMyDialog& d = Start();
  // Each file question: the folder and the name box it opens with; answered by its Cancel button.
  QStringList asked;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* question = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!question || !question->isVisible()) return;
    auto* name = question->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = question->findChild<QDialogButtonBox*>();
    if (!name || !buttons) return;
    asked << question->directory().absolutePath() + " | " + name->text();
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  });
  poll.start(20);
  const QString settingsName = EditionStrings().settingsTitle + ".ptw";
  struct Case {
    const char* what;
    std::function<void()> ask;
    QString opens;  // folder | name box
  };
  const Case cases[] = {
      {"Load Camera Settings", [&] { ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_LOAD_SETTINGS)); },
       home.filePath("Documents") + " | " + settingsName},
      {"Save Settings As", [&] { ClickMenuItem(d.MenuBar(), d.Router().FindAction(res::ID_SAVE_SETTINGS_AS)); },
       home.filePath("Documents") + " | " + settingsName},
      {"Save Image As",
       [&] {
         ClickButton(res::ID_CAPTURE_IMAGE);
         ASSERT_TRUE(WaitFor([&] { return Button(res::ID_SAVE_IMAGE_AS)->isEnabled(); }, kCeilingMs));
         ClickButton(res::ID_SAVE_IMAGE_AS);
       },
       home.filePath("Pictures") + " | "},
      {"Record", [&] { QTest::mouseClick(d.GetDlgItem(res::IDC_RECORD), Qt::LeftButton); },
       home.filePath("Videos") + " | "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    c.ask();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(WaitFor([&] { return !asked.isEmpty() && QApplication::activeModalWidget() == &d; }, kCeilingMs));
    EXPECT_EQ(asked.join(" || ").toStdString(), c.opens.toStdString());
  }
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

}  // namespace
}  // namespace kp::capture::test
