// The main frame: worker messages, status panes, help pages, menus, language
// switching, context menus, child frames and toolbars.
#include <QAction>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QStyle>
#include <QTabBar>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "image/image_history.h"
#include "image/planar_image.h"
#include "platform/ui/dialog.h"
#include "resources/analysis/ids.h"
#include "workspace/app/test_app_fixture.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/doc_template.h"
#include "workspace/controls/localisation.h"
#include "workspace/controls/sliders.h"
#include "workspace/app/status_bar.h"
#include "workspace/controls/toolbars.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;
using kp::ui::SendMessage;

// The caller gets sole ownership. Tests that send the history in a message call release() on it,
// so from then on the receiver must take it over.
std::unique_ptr<kp::CImageHistory> MakeHistory(int width, int height) {
  auto image = std::make_unique<kp::CPlanarImage>();
  image->Create(width, height, 3);
  return std::make_unique<kp::CImageHistory>(6, std::move(image));
}

// Each call appends its own word, so a test can check which calls came, how often and in what
// order. Nothing clears the list by itself: a test that looks at one step empties it first.
struct FakePanels : kp::ICameraPanels {
  void ShowExposure() override { calls.push_back("exposure"); }
  void EnableUpdatePreset() override { calls.push_back("preset"); }
  void ShowTemperature() override { calls.push_back("temperature"); }
  void RefreshFromCamera() override { calls.push_back("refresh"); }
  std::vector<std::string> calls;
};

// The group number is used directly as the array index, so it must lie in 0 to 7. The tests work
// with groups 1 to 7; slot 0 is a spare that the frame is expected to leave alone.
struct FakeTaskPane : kp::ITaskPane {
  bool IsGroupCollapsed(int group) const override { return collapsed[static_cast<size_t>(group)]; }
  void SetGroupCollapsed(int group, bool c) override { collapsed[static_cast<size_t>(group)] = c; }
  void Retranslate() override { ++retranslated; }
  std::array<bool, 8> collapsed{};
  int retranslated = 0;
};

// A view that records what the frame hands the live window.
struct RecordingView : kp::CView {
  using kp::CView::CView;
  void OnStillGrabbed(int width, int height) override { grabbed = QSize(width, height); }
  // A default QSize is invalid (-1 by -1), so a message that never arrives can't pass for a real
  // size.
  QSize grabbed;
};

class MainFrameTest : public AppTest {
 protected:
  // The FirstInstance value must be in the profile before Start(), or the frame would come up as
  // on a first run, in Simple Mode. The navigator and the panels are attached after Start(), so
  // what happens during start-up is not recorded in them.
  void StartFrame() {
    SetProfileInt("Settings", "FirstInstance", 0);
    ASSERT_TRUE(Start());
    // Only the file name is kept, so expectations don't depend on the folder the test runs in.
    Frame().SetHelpNavigator([this](const QString& path) { pages << QFileInfo(path).fileName(); });
    Frame().SetCameraPanels(&panels);
  }
  // The window is looked up through the live view after pumping, not taken from the document call,
  // so the result also shows that the app can find it. It is null when there is no live view,
  // which is why callers assert on it before going on.
  kp::CChildFrame* OpenLiveWindow() {
    app_->DocTemplate()->OpenDocumentFile(QString());
    Pump();
    kp::CView* live = app_->FindLiveView();
    return live ? live->GetParentFrame() : nullptr;
  }
  QString Pane(int pane) { return Frame().StatusBar()->GetPaneText(pane); }
  // The titles keep their ampersands, so comparisons also cover the mnemonic letters.
  QStringList MenuTitles() {
    QStringList titles;
    for (QAction* a : Frame().menuBar()->actions()) titles << a->text();
    return titles;
  }

  QStringList pages;
  FakePanels panels;
  FakeTaskPane pane;  // outlives the frame
};

// ---- worker messages ----

TEST_F(MainFrameTest, FrameRateShowsFramesPerSecondAndIgnoresAZeroTime) {
  StartFrame();
  // The first parameter is the elapsed time in milliseconds and the second the number of frames:
  // 30 frames in 1500 ms is 30 / 1.5 = 20.00.
  SendMessage(&Frame(), kp::WM_FRAME_RATE, 1500, 30);
  EXPECT_EQ(Pane(0), "20.00 fps");
  SendMessage(&Frame(), kp::WM_FRAME_RATE, 0, 30);
  EXPECT_EQ(Pane(0), "20.00 fps") << "no time passed: the last rate stays";
  // Zero frames over a real time span is a valid measurement and replaces the old rate, unlike a
  // zero time, which can't be divided by.
  SendMessage(&Frame(), kp::WM_FRAME_RATE, 1000, 0);
  EXPECT_EQ(Pane(0), "0.00 fps");
  // A posted message waits in the queue until Pump() runs, so this covers the queued route as well
  // as the direct one: 30 frames in 3 s is 10.00.
  kp::ui::PostMessage(&Frame(), kp::WM_FRAME_RATE, 3000, 30);
  Pump();
  EXPECT_EQ(Pane(0), "10.00 fps");
}

TEST_F(MainFrameTest, CameraStatusShowsHelpAndRefreshesThePanels) {
  StartFrame();
  struct Case {
    kp::ui::WPARAM kind;
    kp::ui::LPARAM value;
    QStringList pages;
    std::vector<std::string> calls;
  };
  // The kind picks the reaction and the value only matters for kind 1, where 1 and 2 bring up a
  // help page and 3 does not, though all three show the exposure panel. Kinds 2 and 5 must leave
  // both records empty. Kind 0 is left to the next test, because it also closes the live window.
  const Case cases[] = {
      {1, 1, {"Welcome.htm"}, {"exposure"}},
      {1, 2, {"Welcome.htm"}, {"exposure"}},  // no ExposureLimit.htm here: the folder's welcome page
      {1, 3, {}, {"exposure"}},
      {2, 0, {}, {}},
      {3, 0, {}, {"preset"}},
      {4, 0, {}, {"temperature"}},
      {5, 0, {}, {}},
  };
  for (const Case& c : cases) {
    // Both records are emptied for each row, since the comparisons are for whole lists and would
    // otherwise include the rows before.
    pages.clear();
    panels.calls.clear();
    SendMessage(&Frame(), kp::WM_CAMERA_STATUS, c.kind, c.value);
    EXPECT_EQ(pages, c.pages) << c.kind << "/" << c.value;
    EXPECT_EQ(panels.calls, c.calls) << c.kind << "/" << c.value;
  }
}

TEST_F(MainFrameTest, CameraFailureShowsTheErrorPageAndClosesTheLiveWindow) {
  StartFrame();
  SendMessage(&Frame(), kp::WM_CAMERA_STATUS, 0, 0);
  EXPECT_EQ(pages, QStringList{"CameraError.htm"}) << "without a live window only the page";

  ASSERT_NE(OpenLiveWindow(), nullptr);
  // Drops the page from the first message and any page shown while the live window opened, so that
  // the list below holds only the answer to the second failure.
  pages.clear();
  kp::ui::PostMessage(&Frame(), kp::WM_CAMERA_STATUS, 0, 0);
  Pump();
  EXPECT_EQ(pages, QStringList{"CameraError.htm"});
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_EQ(app_->FindLiveView(), nullptr);
}

TEST_F(MainFrameTest, OpenImageOpensAWindowForTheHistoryUnderACopyOfTheTitle) {
  SetProfileInt("Settings", "MDITabs", 0);  // free windows keep their size
  StartFrame();
  std::unique_ptr<kp::CImageHistory> history = MakeHistory(640, 480);
  // Kept only to compare addresses later. After release() below, this pointer owns nothing and
  // must not be deleted here.
  kp::CImageHistory* raw = history.get();
  auto title = std::make_unique<QString>(QStringLiteral("MAX"));
  // The two parameters follow different ownership rules. The history is released into the message
  // and belongs to the receiver, while the title is only lent for the length of the call. Since
  // SendMessage returns after the handler has run, the title is still valid whenever the handler
  // reads it.
  EXPECT_EQ(SendMessage(&Frame(), kp::WM_OPEN_IMAGE, reinterpret_cast<kp::ui::WPARAM>(history.release()),
                        reinterpret_cast<kp::ui::LPARAM>(title.get())),
            1);
  title.reset();  // the sender frees its title on return
  ASSERT_EQ(WindowCount(), 1);
  kp::CChildFrame* frame = Frame().ActiveChildFrame();
  ASSERT_NE(frame, nullptr);
  kp::CDocument* doc = frame->GetActiveView()->GetDocument();
  EXPECT_EQ(doc->GetImageHistory(), raw) << "the history passes to the new document";
  EXPECT_EQ(doc->GetTitle(), "MAX *");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(frame->windowTitle(), "MAX *");
  // The remembered size is that of the image, not of the window. The window itself is scaled: 640
  // x 480 has its longer side brought to 800, giving 800 x 600 before scroll bars and borders are
  // added.
  EXPECT_EQ(app_->NewWindowSize(), QSize(640, 480));
  EXPECT_EQ(frame->size(), kp::CChildFrame::InitialSize({640, 480}));
  EXPECT_EQ(Frame().CurrentMenuId(), res::IDR_KP9TYPE);

  const QString alt = QStringLiteral("Stitched");
  SendMessage(&Frame(), kp::WM_OPEN_IMAGE_ALT, reinterpret_cast<kp::ui::WPARAM>(MakeHistory(64, 64).release()),
              reinterpret_cast<kp::ui::LPARAM>(&alt));
  // Here the second parameter is a plain number, not a pointer to a title. It counts from zero
  // while the title counts from one, so 2 becomes "Field-3".
  SendMessage(&Frame(), kp::WM_OPEN_FIELD, reinterpret_cast<kp::ui::WPARAM>(MakeHistory(64, 64).release()), 2);
  QStringList titles;
  for (kp::CDocument* d : app_->DocTemplate()->GetDocuments()) titles << d->GetTitle();
  // The list follows the order of opening, and each title ends in a star because images opened
  // this way start out modified.
  EXPECT_EQ(titles, (QStringList{"MAX *", "Stitched *", "Field-3 *"}));
}

TEST_F(MainFrameTest, StillGrabbedGoesToTheLiveView) {
  StartFrame();
  kp::ui::PostMessage(&Frame(), kp::WM_STILL_GRABBED, 800, 600);
  Pump();  // no live window: nothing happens
  // The view factory has to be in place before the live window opens, as a view that already
  // exists would not be replaced by the recording one.
  app_->DocTemplate()->SetFactories({}, [](kp::CDocument* d, QWidget* p) { return new RecordingView(d, p); }, {});
  ASSERT_NE(OpenLiveWindow(), nullptr);
  kp::ui::PostMessage(&Frame(), kp::WM_STILL_GRABBED, 1280, 1024);
  Pump();
  // The cast fails unless the live view was made by the factory above, so it guards against
  // reading the record of some other view.
  auto* view = dynamic_cast<RecordingView*>(app_->FindLiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->grabbed, QSize(1280, 1024));
}

TEST_F(MainFrameTest, DevicePlugInConnectsTheCameraAndOpensTheLiveWindow) {
  StartFrame();
  // With nothing plugged in the message is still answered with 1, but no camera is opened and no
  // panel is touched.
  EXPECT_EQ(SendMessage(&Frame(), kp::WM_DEVICECHANGE), 1);
  EXPECT_EQ(app_->Camera(), nullptr);
  EXPECT_TRUE(panels.calls.empty());

  // The simulated device takes its serial number from this text, which is why "sn505" is looked
  // for in the camera name below.
  ASSERT_TRUE(korcam_sim::plug("colour1m:serial=505"));
  EXPECT_EQ(SendMessage(&Frame(), kp::WM_DEVICECHANGE), 1);
  Pump();
  ASSERT_NE(app_->Camera(), nullptr);
  EXPECT_NE(app_->CameraName().find("sn505"), std::string::npos);
  // The live window's own camera status (the temperature every sixth frame)
  // may follow once it streams.
  auto refreshes = [this] { return std::count(panels.calls.begin(), panels.calls.end(), std::string("refresh")); };
  ASSERT_FALSE(panels.calls.empty());
  // Only the first entry and the number of refreshes are checked, not the whole list, because
  // calls from the running stream may be added at any moment.
  EXPECT_EQ(panels.calls.front(), "refresh");
  EXPECT_EQ(refreshes(), 1);
  EXPECT_EQ(pages, QStringList{"Welcome.htm"});
  EXPECT_NE(app_->FindLiveView(), nullptr);
  EXPECT_EQ(WindowCount(), 1);

  panels.calls.clear();
  // The same message now finds a camera already connected. Without that check each device change
  // would refresh the panels again.
  SendMessage(&Frame(), kp::WM_DEVICECHANGE);
  EXPECT_EQ(refreshes(), 0) << "a camera is open: nothing more";
}

// ---- status panes and services ----

TEST_F(MainFrameTest, CursorPixelReadsTheBufferInsideTheImageOnly) {
  StartFrame();
  // 2 x 2 pixels, blue, green, red.
  const uint8_t bgr[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The buffer is read as rows from the top without padding, three bytes a pixel. Pixel (1, 1) of
  // a 2-wide image is number 1 * 2 + 1 = 3 and starts at byte 9, so blue is 10, green 11 and red
  // 12. Panes 7 and 8 show the image size.
  Frame().ShowCursorPixel(1, 1, 2, 2, bgr);
  EXPECT_EQ(Pane(1), "x:1");
  EXPECT_EQ(Pane(2), "y:1");
  EXPECT_EQ(Pane(3), "R=12");
  EXPECT_EQ(Pane(4), "G=11");
  EXPECT_EQ(Pane(5), "B=10");
  EXPECT_EQ(Pane(7), "X=2");
  EXPECT_EQ(Pane(8), "Y=2");
  // Valid columns are 0 and 1, so x = 2 is the first one outside. Without the range check this
  // would read the first pixel of the next row and show R=9 instead of 0.
  Frame().ShowCursorPixel(2, 0, 2, 2, bgr);
  EXPECT_EQ(Pane(3), "R=0");
  Frame().ShowCursorPixel(-1, 0, 2, 2, bgr);
  EXPECT_EQ(Pane(4), "G=0");
  // A null buffer gives zero colours even for a position inside the image, while the position
  // itself is still shown.
  Frame().ShowCursorPixel(0, 0, 2, 2, nullptr);
  EXPECT_EQ(Pane(5), "B=0");
  EXPECT_EQ(Pane(1), "x:0");
}

TEST_F(MainFrameTest, ZoomAndCalibrationPanes) {
  StartFrame();
  Frame().ShowZoomText("150%");
  EXPECT_EQ(Pane(6), "150%");
  app_->Calibration().linear_unit = "mm";
  // The lengths are passed in microns and divided by this factor: 2500 / 1000 shows as 2.50 and
  // 1250 / 1000 as 1.25. The unit text is shown as it stands and isn't used to work out the
  // factor.
  app_->Calibration().microns_per_unit = 1000.0;
  Frame().ShowCalibration(40.0, 2500.0, 1250.0);
  EXPECT_EQ(Pane(9), "mm");
  EXPECT_EQ(Pane(10), "40.00X");
  EXPECT_EQ(Pane(11), "W=2.50");
  EXPECT_EQ(Pane(12), "H=1.25");
}

TEST(StatusBar, PaneWidthsAreTheWidthUnitsTimesSevenPointTwo) {
  // The products are cut off, not rounded: 8 units give 8 * 7.2 = 57.6 and a width of 57, and 6
  // units give 43.2 and 43. Entry 0 is only a filler that keeps the index equal to the pane
  // number, as the loop starts at pane 1.
  const int expected[] = {0, 43, 43, 43, 43, 43, 36, 57, 57, 43, 50, 72, 72};
  kp::CKpStatusBar bar;
  for (int pane = 1; pane < kp::CKpStatusBar::kPaneCount; ++pane) {
    EXPECT_EQ(kp::CKpStatusBar::PaneWidth(pane), expected[pane]) << pane;
    // Checks that the real widget got the computed width and not just that the formula is right.
    EXPECT_EQ(bar.Pane(pane)->width(), expected[pane]) << pane;
  }
}

TEST_F(MainFrameTest, ZoomSliderIsClampedTo1To400) {
  StartFrame();
  // Both limits are tried from each side: 0 and -20 end at 1, 401 ends at 400, and the limits
  // themselves pass unchanged.
  const std::pair<int, int> cases[] = {{0, 1}, {-20, 1}, {1, 1}, {250, 250}, {400, 400}, {401, 400}};
  for (const auto& [percent, expected] : cases) {
    Frame().SetZoomSlider(percent);
    // The position is read by command number, without a particular slider object, so this shows
    // that the frame's value reached the one stored for the command.
    EXPECT_EQ(kp::CBCGSliderButton::GetPos(res::ID_ZOOM_SLIDER), expected) << percent;
  }
}

TEST_F(MainFrameTest, HelpPagesFallBackToTheWelcomePageOfTheLanguageFolder) {
  StartFrame();
  const QString folder = QString::fromStdString((exeDir_ / "Guide" / "English").string()) + "/";
  EXPECT_EQ(Frame().HelpPagePath("CameraError.htm"), folder + "CameraError.htm");
  EXPECT_EQ(Frame().HelpPagePath("Calibrate.htm"), folder + "Welcome.htm");
  // This path leads to a page that exists, yet the welcome page is returned. A name with folder
  // parts must not be followed, even when it ends up back in the same folder.
  EXPECT_EQ(Frame().HelpPagePath("../English/CameraError.htm"), folder + "Welcome.htm");
  pages.clear();
  Frame().ShowHelpPage("ExposureLimit.htm");
  EXPECT_EQ(pages, QStringList{"Welcome.htm"});
}

// ---- menus ----

TEST_F(MainFrameTest, MenuFollowsWhetherAnImageWindowIsOpen) {
  StartFrame();
  EXPECT_EQ(MenuTitles(), (QStringList{"&File", "&Camera", "F&ield", "&View", "&Help"}));
  kp::CChildFrame* live = OpenLiveWindow();
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(MenuTitles(), (QStringList{"&File", "&Edit", "&Camera", "&View", "&Adjust", "E&nhance", "F&ield",
                                       "&Measure", "Ann&otate", "&Database", "&Window", "&Help"}));
  // Menus are counted from zero, so 11 is the last of the twelve listed above. The same menu has
  // another index when no image window is open, as the bar then has only five entries.
  QMenu* help = Frame().TopMenu(11);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->actions().last()->text(), "&About PELLIX DADAVAV...");
  live->close();
  Pump();
  EXPECT_EQ(Frame().CurrentMenuId(), res::IDR_MAINFRAME);
}

TEST_F(MainFrameTest, MenuItemsTakeTheirStateFromTheCommandRoute) {
  StartFrame();
  QMenu* file = Frame().TopMenu(0);
  ASSERT_NE(file, nullptr);
  QAction* newItem = nullptr;
  // Each menu item carries its command number in data(), so it can be found whatever its text or
  // language.
  for (QAction* a : file->actions()) {
    if (a->data().toInt() == res::ID_FILE_NEW) newItem = a;
  }
  ASSERT_NE(newItem, nullptr);
  EXPECT_EQ(newItem->shortcut(), QKeySequence("Ctrl+N"));
  // Enabled states are brought up to date when the menu is about to open. The menu isn't really
  // shown here, so the signal is sent by hand; without it the item could still have an old state.
  emit file->aboutToShow();
  EXPECT_FALSE(newItem->isEnabled()) << "no camera";
  EXPECT_EQ(newItem->statusTip(), "Open the live window of the camera");
}

TEST_F(MainFrameTest, BarsPopupOfTheViewMenuIsFilledFromTheBarsMenu) {
  StartFrame();
  // Index 3 is View only in the short menu without an image window: File, Camera, Field, View,
  // Help.
  QMenu* view = Frame().TopMenu(3);
  ASSERT_NE(view, nullptr);
  QMenu* bars = view->actions().first()->menu();
  ASSERT_NE(bars, nullptr);
  emit bars->aboutToShow();
  QStringList items;
  for (QAction* a : bars->actions()) items << a->text();
  EXPECT_EQ(items, (QStringList{"&Toolbars", "&Auxiliary Windows", "", "Si&mple Mode", "&Enable All"}));
}

TEST_F(MainFrameTest, RightClickOnTheWindowBackgroundShowsTheBarsMenu) {
  StartFrame();
  QStringList shown;
  // The menu runs its own event loop while the event below is being handled, so sendEvent doesn't
  // return until it closes. This timer is queued first and fires inside that loop, where it notes
  // the items and closes the menu. Without it the test would hang.
  QTimer::singleShot(0, [&] {
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : popup->actions()) shown << a->text();
      popup->close();
    }
  });
  // The area's viewport is the widget that gets mouse events on the background, so the event has
  // to go there and not to the area itself.
  QWidget* background = Frame().MdiArea()->viewport();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), background->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(background, &event);
  EXPECT_EQ(shown, (QStringList{"&Toolbars", "&Auxiliary Windows", "", "Si&mple Mode", "&Enable All"}));
}

TEST_F(MainFrameTest, RightClickOnATabRemembersItsWindowWhileTheTabMenuIsOpen) {
  SetProfileInt("Settings", "MDITabs", 1);
  StartFrame();
  const QString first = QStringLiteral("first");
  const QString second = QStringLiteral("second");
  SendMessage(&Frame(), kp::WM_OPEN_IMAGE, reinterpret_cast<kp::ui::WPARAM>(MakeHistory(64, 64).release()),
              reinterpret_cast<kp::ui::LPARAM>(&first));
  SendMessage(&Frame(), kp::WM_OPEN_IMAGE, reinterpret_cast<kp::ui::WPARAM>(MakeHistory(64, 64).release()),
              reinterpret_cast<kp::ui::LPARAM>(&second));
  Pump();
  // The tab bar is a child that the MDI area creates for its tabbed mode, which is why the tab
  // setting must be stored before the frame starts.
  auto* tabs = Frame().MdiArea()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(Frame().ActiveChildFrame()->windowTitle(), "second *");

  QString remembered;
  QStringList shown;
  QTimer::singleShot(0, [&] {
    // The remembered window has to be read from inside the menu's event loop. After sendEvent
    // returns it is already null, as the last check shows.
    if (QMdiSubWindow* w = Frame().RememberedTabWindow()) remembered = w->windowTitle();
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : popup->actions()) shown << a->text();
      popup->close();
    }
  });
  // Tab 0 belongs to the first window while the second is active, so a handler that simply took
  // the active window would fail here.
  const QPoint onFirst = tabs->tabRect(0).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, onFirst, tabs->mapToGlobal(onFirst));
  QApplication::sendEvent(tabs, &event);
  EXPECT_EQ(remembered, "first *") << "the right-clicked tab, not the active window";
  EXPECT_EQ(shown, (QStringList{"&Close", "&Save", "Save &As...", "", "Tab &Icons", "Tabs on &Top", "Tabs at &Bottom",
                                "", "Image &Window Tabs"}));
  EXPECT_EQ(Frame().RememberedTabWindow(), nullptr) << "forgotten when the menu closes";
}

// ---- view modes ----

// The item of a command in View > Toolbars and Auxiliary Windows, as the
// user finds it: every popup on the way is opened, so its items are updated.
QAction* BarsMenuItem(kp::CMainFrame& frame, int id) {
  QMenu* view = frame.TopMenu(3);
  if (!view || view->actions().isEmpty() || !view->actions().first()->menu()) return nullptr;
  // A std::function is used because the lambda calls itself for nested popups. The search goes
  // depth first and returns the first match. An entry that opens a popup is only searched, never
  // returned, even if it has a command number of its own.
  std::function<QAction*(QMenu*)> find = [&](QMenu* menu) -> QAction* {
    // The signal comes before the actions are read, because opening a popup may fill it as well as
    // refresh its ticks.
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
      if (a->menu()) {
        if (QAction* found = find(a->menu())) return found;
      } else if (a->data().toInt() == id) {
        return a;
      }
    }
    return nullptr;
  };
  return find(view->actions().first()->menu());
}

// Each pair ties the command that switches a toolbar to the number under which the frame holds
// that toolbar; the two are different numbers.
const int kToolBarItems[][2] = {{res::ID_VIEW_TOOLBAR, res::IDR_TOOLBAR_STANDARD},
                                {res::ID_VIEW_PROCESSING_TOOLBAR, res::IDR_TOOLBAR_PROCESSING},
                                {res::ID_VIEW_MEASUREMENT_TOOLBAR, res::IDR_TOOLBAR_MEASUREMENT},
                                {res::ID_VIEW_ANNOTATION_TOOLBAR, res::IDR_TOOLBAR_ANNOTATION}};
// Docking bars need no pairs: the same number finds the bar through Dock() and its item in the
// menu.
const int kDockItems[] = {kp::CMainFrame::kControlPanel,      kp::CMainFrame::kHelpDesk,   kp::CMainFrame::kDatabase,
                          kp::CMainFrame::kMeasurementResult, kp::CMainFrame::kPhotometry, kp::CMainFrame::kHistogram};

TEST_F(MainFrameTest, FirstRunReachesEveryToolbarAndBarThroughTheViewMenuAlsoAfterARestart) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // StartFrame() can't be used here, because it marks the first run as already done.
    ASSERT_TRUE(Start());  // a fresh profile: the first run opens in Simple Mode
    for (const auto& [command, toolbar] : kToolBarItems) {
      SCOPED_TRACE(command);
      QWidget* bar = Frame().ToolBar(toolbar);
      ASSERT_FALSE(bar->isVisible());
      QAction* item = BarsMenuItem(Frame(), command);
      ASSERT_NE(item, nullptr);
      EXPECT_TRUE(item->isEnabled());
      EXPECT_FALSE(item->isChecked());
      item->trigger();
      EXPECT_TRUE(bar->isVisible());
      // The item is looked up again instead of reading the old pointer, since it is the lookup
      // that opens the menus and so refreshes the tick.
      EXPECT_TRUE(BarsMenuItem(Frame(), command)->isChecked());
      BarsMenuItem(Frame(), command)->trigger();
      EXPECT_FALSE(bar->isVisible());
    }
    for (int dock : kDockItems) {
      SCOPED_TRACE(dock);
      QDockWidget* bar = Frame().Dock(dock);
      const bool shown = bar->isVisible();
      // On a first run only the control panel is shown. Every bar is switched and then switched
      // back, so the layout at the end equals the one at the start and the same checks hold after
      // the restart.
      EXPECT_EQ(shown, dock == kp::CMainFrame::kControlPanel);
      QAction* item = BarsMenuItem(Frame(), dock);
      ASSERT_NE(item, nullptr);
      EXPECT_TRUE(item->isEnabled());
      EXPECT_EQ(item->isChecked(), shown);
      item->trigger();
      EXPECT_EQ(bar->isVisible(), !shown);
      BarsMenuItem(Frame(), dock)->trigger();
    }
    for (int command : {res::ID_VIEW_SIMPLE_MODE, res::ID_VIEW_ENABLE_ALL}) {
      QAction* item = BarsMenuItem(Frame(), command);
      ASSERT_NE(item, nullptr);
      EXPECT_TRUE(item->isEnabled()) << command;
    }
    // The second run restores the bars as the first one left them: hidden.
    Stop();
  }
}

TEST_F(MainFrameTest, EnableAllShowsEveryBarAndTabsAndSimpleModeKeepsOnlyTheControlPanel) {
  StartFrame();
  // Starting with every group collapsed makes each group that gets opened stand out in the results
  // below.
  pane.collapsed.fill(true);
  Frame().SetTaskPane(&pane);
  BarsMenuItem(Frame(), res::ID_VIEW_SIMPLE_MODE)->trigger();
  Pump();
  EXPECT_EQ(Frame().MdiArea()->viewMode(), QMdiArea::SubWindowView);
  EXPECT_FALSE(Frame().StatusBar()->isVisible());
  for (const auto& [command, toolbar] : kToolBarItems) EXPECT_FALSE(Frame().ToolBar(toolbar)->isVisible());
  for (int dock : kDockItems) EXPECT_EQ(Frame().Dock(dock)->isVisible(), dock == kp::CMainFrame::kControlPanel);
  // Simple Mode opens groups 1 and 2 and leaves 3 to 7 collapsed. Slot 0 keeps its starting value,
  // as it is no group.
  EXPECT_EQ(pane.collapsed, (std::array<bool, 8>{true, false, false, true, true, true, true, true}));

  BarsMenuItem(Frame(), res::ID_VIEW_ENABLE_ALL)->trigger();
  Pump();
  EXPECT_EQ(Frame().MdiArea()->viewMode(), QMdiArea::TabbedView);
  EXPECT_TRUE(app_->TabSettings().tabs);
  EXPECT_TRUE(Frame().StatusBar()->isVisible());
  EXPECT_TRUE(Frame().menuBar()->isVisible());
  for (const auto& [command, toolbar] : kToolBarItems) EXPECT_TRUE(Frame().ToolBar(toolbar)->isVisible());
  for (int dock : kDockItems) EXPECT_TRUE(Frame().Dock(dock)->isVisible()) << dock;
  // Enable All must open the remaining groups too, so no group may still be collapsed.
  for (int group = 1; group <= 7; ++group) EXPECT_FALSE(pane.collapsed[static_cast<size_t>(group)]) << group;
}

// The menu a right click on a toolbar or a bar's caption shows.
TEST_F(MainFrameTest, BarContextMenuTicksTheShownBarsAndSwitchesThem) {
  StartFrame();
  Frame().Dock(kp::CMainFrame::kPhotometry)->hide();
  // The call goes through the base class but is virtual, so it reaches the frame's own menu. Qt
  // hands ownership of this menu to the caller, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(static_cast<QMainWindow&>(Frame()).createPopupMenu());
  ASSERT_NE(menu, nullptr);
  std::map<int, QAction*> items;
  // Collects the commands of all nested popups by number. Entries with number 0, such as
  // separators, are skipped. No aboutToShow is sent here, so the ticks checked below must already
  // be right when the menu is returned.
  std::function<void(QMenu*)> collect = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu())
        collect(a->menu());
      else if (a->data().toInt() != 0)
        items[a->data().toInt()] = a;
    }
  };
  collect(menu.get());
  ASSERT_TRUE(items.count(kp::CMainFrame::kPhotometry));
  ASSERT_TRUE(items.count(res::ID_VIEW_TOOLBAR));
  EXPECT_TRUE(items[kp::CMainFrame::kPhotometry]->isEnabled());
  EXPECT_FALSE(items[kp::CMainFrame::kPhotometry]->isChecked());
  EXPECT_TRUE(items[res::ID_VIEW_TOOLBAR]->isChecked());
  items[kp::CMainFrame::kPhotometry]->trigger();
  EXPECT_TRUE(Frame().Dock(kp::CMainFrame::kPhotometry)->isVisible());
  items[res::ID_VIEW_TOOLBAR]->trigger();
  EXPECT_FALSE(Frame().ToolBar(res::IDR_TOOLBAR_STANDARD)->isVisible());
}

TEST_F(MainFrameTest, AuxiliaryWindowCaptionsSwitchTheSizingBarsCaptionText) {
  StartFrame();
  QAction* item = nullptr;
  for (QAction* a : Frame().TopMenu(3)->actions()) {
    if (a->data().toInt() == res::ID_VIEW_BAR_CAPTIONS) item = a;
  }
  ASSERT_NE(item, nullptr) << "in the View menu";
  emit Frame().TopMenu(3)->aboutToShow();
  EXPECT_TRUE(item->isEnabled());
  EXPECT_TRUE(item->isChecked());
  // The control panel is left out on purpose: it keeps its caption when the others lose theirs, as
  // checked separately below.
  const std::pair<int, const char*> bars[] = {{kp::CMainFrame::kHelpDesk, "Help Desk"},
                                              {kp::CMainFrame::kDatabase, "Database"},
                                              {kp::CMainFrame::kMeasurementResult, "Measurement"},
                                              {kp::CMainFrame::kPhotometry, "Photometry"},
                                              {kp::CMainFrame::kHistogram, "Histogram"}};
  item->trigger();
  EXPECT_EQ(Frame().Router().Query(res::ID_VIEW_BAR_CAPTIONS).m_check, 0);
  for (const auto& [id, caption] : bars) EXPECT_EQ(Frame().Dock(id)->windowTitle(), "") << caption;
  EXPECT_EQ(Frame().Dock(kp::CMainFrame::kControlPanel)->windowTitle(), "Control Panel") << "not a sizing bar";
  // A language switch brings new captions; their text stays off.
  SendMessage(&Frame(), kp::WM_RETRANSLATE);
  for (const auto& [id, caption] : bars) EXPECT_EQ(Frame().Dock(id)->windowTitle(), "") << caption;
  // The same action is used after the language message, so retranslating must update the existing
  // menu item and not delete and replace it.
  item->trigger();
  EXPECT_EQ(Frame().Router().Query(res::ID_VIEW_BAR_CAPTIONS).m_check, 1);
  for (const auto& [id, caption] : bars) EXPECT_EQ(Frame().Dock(id)->windowTitle(), caption);
}

TEST_F(MainFrameTest, LeavingFullScreenBringsBackExactlyWhatWasShown) {
  StartFrame();
  // Everything is shown first and then two bars are hidden. Only this mix can tell a true restore
  // from code that just shows every bar again on leaving full screen.
  Frame().ApplyEnableAll();
  Frame().ToolBar(res::IDR_TOOLBAR_PROCESSING)->hide();
  Frame().Dock(kp::CMainFrame::kPhotometry)->hide();
  // The state is noted instead of assumed, so the check after leaving holds whether the frame
  // started maximised or not.
  const bool maximised = Frame().isMaximized();

  ASSERT_TRUE(Frame().Router().Execute(res::ID_VIEW_FULL_SCREEN));
  Pump();
  EXPECT_TRUE(Frame().IsFullScreen());
  EXPECT_EQ(Frame().Router().Query(res::ID_VIEW_FULL_SCREEN).m_check, 1);
  EXPECT_TRUE(Frame().windowState() & Qt::WindowFullScreen);
  EXPECT_TRUE(Frame().menuBar()->isVisible()) << "the menu bar stays";
  EXPECT_FALSE(Frame().StatusBar()->isVisible());
  for (const auto& [command, toolbar] : kToolBarItems) EXPECT_FALSE(Frame().ToolBar(toolbar)->isVisible());
  for (int dock : kDockItems) EXPECT_FALSE(Frame().Dock(dock)->isVisible()) << dock;
  // Full screen also turns the tabs off, so the tabbed mode is part of what has to be saved and
  // brought back.
  EXPECT_EQ(Frame().MdiArea()->viewMode(), QMdiArea::SubWindowView);

  ASSERT_TRUE(Frame().Router().Execute(res::ID_VIEW_FULL_SCREEN));
  Pump();
  EXPECT_FALSE(Frame().IsFullScreen());
  EXPECT_EQ(Frame().Router().Query(res::ID_VIEW_FULL_SCREEN).m_check, 0);
  EXPECT_FALSE(Frame().windowState() & Qt::WindowFullScreen);
  EXPECT_EQ(Frame().isMaximized(), maximised);
  EXPECT_TRUE(Frame().StatusBar()->isVisible());
  EXPECT_FALSE(Frame().ToolBar(res::IDR_TOOLBAR_PROCESSING)->isVisible()) << "hidden before, hidden after";
  EXPECT_FALSE(Frame().Dock(kp::CMainFrame::kPhotometry)->isVisible()) << "hidden before, hidden after";
  EXPECT_TRUE(Frame().ToolBar(res::IDR_TOOLBAR_STANDARD)->isVisible());
  EXPECT_TRUE(Frame().Dock(kp::CMainFrame::kHistogram)->isVisible());
  EXPECT_EQ(Frame().MdiArea()->viewMode(), QMdiArea::TabbedView);
}

TEST_F(MainFrameTest, TabOptionsWorkOnlyWhileTabsAreOn) {
  SetProfileInt("Settings", "MDITabs", 0);
  StartFrame();
  for (int id : {res::ID_TAB_ICONS, res::ID_TABS_TOP, res::ID_TABS_BOTTOM}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_EQ(Frame().Router().Query(res::ID_VIEW_TABS).m_check, 0);

  ASSERT_TRUE(Frame().Router().Execute(res::ID_VIEW_TABS));
  EXPECT_EQ(Frame().MdiArea()->viewMode(), QMdiArea::TabbedView);
  EXPECT_EQ(Frame().Router().Query(res::ID_VIEW_TABS).m_check, 1);
  for (int id : {res::ID_TAB_ICONS, res::ID_TABS_TOP, res::ID_TABS_BOTTOM}) EXPECT_TRUE(Enabled(id)) << id;

  ASSERT_TRUE(Frame().Router().Execute(res::ID_TABS_TOP));
  EXPECT_EQ(Frame().MdiArea()->tabPosition(), QTabWidget::North);
  EXPECT_EQ(Frame().Router().Query(res::ID_TABS_TOP).m_check, 1);
  EXPECT_EQ(Frame().Router().Query(res::ID_TABS_BOTTOM).m_check, 0);
  ASSERT_TRUE(Frame().Router().Execute(res::ID_TABS_BOTTOM));
  EXPECT_EQ(Frame().MdiArea()->tabPosition(), QTabWidget::South);
  // In the settings, location 0 stands for tabs at the bottom.
  EXPECT_EQ(app_->TabSettings().location, 0);

  // The starting value is read first, so the checks hold whichever way the icons are set by
  // default.
  const bool icons = app_->TabSettings().icons;
  ASSERT_TRUE(Frame().Router().Execute(res::ID_TAB_ICONS));
  EXPECT_EQ(app_->TabSettings().icons, !icons);
  EXPECT_EQ(Frame().Router().Query(res::ID_TAB_ICONS).m_check, icons ? 0 : 1);
  // The application is stopped before the profile is read, so that settings written on the way out
  // are included.
  Stop();
  EXPECT_EQ(ProfileInt("Settings", "MDITabs"), 1);
  EXPECT_EQ(ProfileInt("Settings", "MDITabIcons"), icons ? 0 : 1);
}

TEST_F(MainFrameTest, CloseInTheTabMenuClosesTheRightClickedWindow) {
  SetProfileInt("Settings", "MDITabs", 1);
  StartFrame();
  const QString first = QStringLiteral("first");
  const QString second = QStringLiteral("second");
  for (const QString* title : {&first, &second}) {
    SendMessage(&Frame(), kp::WM_OPEN_IMAGE, reinterpret_cast<kp::ui::WPARAM>(MakeHistory(64, 64).release()),
                reinterpret_cast<kp::ui::LPARAM>(title));
  }
  // Images opened by message count as modified. Clearing the flag lets the window close without a
  // question about saving. The window title keeps its star all the same, which is why "second *"
  // is expected at the end.
  for (kp::CDocument* doc : app_->DocTemplate()->GetDocuments()) doc->SetModifiedFlag(false);
  Pump();
  EXPECT_FALSE(Enabled(res::ID_TAB_CLOSE)) << "no tab was right-clicked";
  auto* tabs = Frame().MdiArea()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  QTimer::singleShot(0, [&] {
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : popup->actions()) {
        if (a->data().toInt() == res::ID_TAB_CLOSE) {
          EXPECT_TRUE(a->isEnabled());
          // The item is made current and then chosen with the Return key instead of trigger(), so
          // the command runs as it does for a user and the popup ends its event loop.
          popup->setActiveAction(a);
        }
      }
      QTest::keyClick(popup, Qt::Key_Return);
    }
  });
  const QPoint onFirst = tabs->tabRect(0).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, onFirst, tabs->mapToGlobal(onFirst));
  QApplication::sendEvent(tabs, &event);
  Pump();
  ASSERT_EQ(WindowCount(), 1);
  EXPECT_EQ(Frame().MdiArea()->subWindowList().first()->windowTitle(), "second *");
}

// ---- language switching ----

TEST_F(MainFrameTest, SwitchingTheLanguageRetranslatesMenusToolbarsAndOpenDialogs) {
  // The file must be there before the frame starts, as the language menu is built from what is
  // found. In [MENU], ID renames the item and PID the menu holding it. In the string table the
  // backslash and n stand as two characters, and split the text into status tip and tooltip.
  WriteFile(exeDir_ / "Language" / "Kp9Deu.lng",
            "[Info]\r\nLanguage=Deutsch\r\nLanguageID=$0407\r\nProduct=Kp9\r\n"
            "[MENU]\r\nID57601=&Oeffnen...\r\nPID57601=&Datei\r\n"
            "[STRINGTABLE]\r\nID61096=Standardleiste\r\nID61093=Hilfe\r\n"
            "ID57601=Eine Datei oeffnen\\nOeffnen\r\nID57345=Bereit\r\n"
            "[DLG_555]\r\nCAPTION=Testdialog\r\nID1001=Knopf\r\n");
  StartFrame();
  Frame().SetTaskPane(&pane);
  kp::ui::CDialog dialog(555, &Frame());
  auto* button = new QPushButton(QStringLiteral("Button"), &dialog);
  kp::ui::SetControlId(button, 1001);
  dialog.setWindowTitle(QStringLiteral("Test dialog"));
  dialog.show();
  Frame().AddTranslatedDialog(&dialog, 555);
  int after = 0;
  // The dialog is registered a second time with a callback, which must run exactly once per
  // switch. The first registration shows that the callback may be left out.
  Frame().AddTranslatedDialog(&dialog, 555, [&] { ++after; });

  EXPECT_EQ(MenuTitles().first(), "&File");
  EXPECT_EQ(Frame().ToolBar(res::IDR_TOOLBAR_STANDARD)->windowTitle(), "Standard");

  // The user picks "Deutsch" from View > Language.
  QMenu* language = kp::LangGetContext()->languageMenu;
  ASSERT_NE(language, nullptr);
  ASSERT_EQ(language->actions().size(), 1);
  EXPECT_EQ(language->menuAction()->text(), "&Language");
  language->actions().first()->trigger();
  Pump();

  EXPECT_EQ(MenuTitles().first(), "&Datei");
  QAction* open = nullptr;
  for (QAction* a : Frame().TopMenu(0)->actions()) {
    if (a->data().toInt() == res::ID_FILE_OPEN) open = a;
  }
  ASSERT_NE(open, nullptr);
  // The language file has only the item's text. The shortcut after the tab is added from the
  // command, so translators don't have to repeat it.
  EXPECT_EQ(open->text(), "&Oeffnen...\tCtrl+O");
  EXPECT_EQ(open->statusTip(), "Eine Datei oeffnen");
  EXPECT_EQ(Frame().ToolBar(res::IDR_TOOLBAR_STANDARD)->windowTitle(), "Standardleiste");
  QString tip;
  ASSERT_TRUE(Frame().ToolBar(res::IDR_TOOLBAR_STANDARD)->OnUserToolTip(res::ID_FILE_OPEN, tip));
  EXPECT_EQ(tip, "Oeffnen");
  EXPECT_EQ(Frame().Dock(kp::CMainFrame::kHelpDesk)->windowTitle(), "Hilfe");
  EXPECT_EQ(dialog.windowTitle(), "Testdialog");
  EXPECT_EQ(button->text(), "Knopf");
  EXPECT_EQ(after, 1);
  EXPECT_EQ(pane.retranslated, 1);
  EXPECT_EQ(pages.last(), "Welcome.htm");
  EXPECT_EQ(Pane(0), "Bereit");
  // The hexadecimal number from the file's [Info] section is stored as the current language.
  EXPECT_EQ(ProfileInt("Settings", "CurrentLanguage"), 0x0407);
}

// ---- closing ----

TEST_F(MainFrameTest, ClosingStoresMaximisedStateAndTaskGroups) {
  StartFrame();
  // Slot 0 is the spare, so group 1 is the second value. Groups 1 to 7 read 0, 1, 0, 1, 1, 1, 0,
  // which is the expected list below, where group g is at index g - 1.
  pane.collapsed = {false, false, true, false, true, true, true, false};
  Frame().SetTaskPane(&pane);
  ASSERT_NE(OpenLiveWindow(), nullptr);
  // The task pane's groups are read while the frame closes, so the pane has to be attached and
  // alive at this point.
  Frame().close();
  Pump();
  EXPECT_EQ(WindowCount(), 0) << "closing the frame closes every document";
  EXPECT_EQ(ProfileInt("Settings", "MainWindowMaximized"), 1);
  const int expected[] = {0, 1, 0, 1, 1, 1, 0};
  for (int group = 1; group <= 7; ++group) {
    const std::string key = "Group" + std::to_string(group);
    EXPECT_EQ(ProfileInt("Settings", key.c_str()), expected[group - 1]) << key;
  }
  Stop();
  EXPECT_EQ(ProfileInt("Settings", "FirstInstance"), 0);
}

// ---- child frame and toolbars ----

TEST(ChildFrame, LongerImageSideStartsAt800Pixels) {
  // The scroll bar width depends on the style in use, so it is asked for here and not written as a
  // number.
  const int sb = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The longer side becomes 800 and the other follows in proportion, for small images as well as
  // large ones: 400 x 300 grows to 800 x 600. Fractions are cut off: 333 * 800 / 1000 = 266.4
  // gives 266. Scroll bar and border are added afterwards, with 12 across and 38 down.
  const std::pair<QSize, QSize> cases[] = {
      {{1600, 1200}, {800 + sb + 12, 600 + sb + 38}}, {{400, 300}, {800 + sb + 12, 600 + sb + 38}},
      {{1000, 100}, {800 + sb + 12, 80 + sb + 38}},   {{100, 1000}, {80 + sb + 12, 800 + sb + 38}},
      {{333, 1000}, {266 + sb + 12, 800 + sb + 38}},
  };
  for (const auto& [image, outer] : cases) EXPECT_EQ(kp::CChildFrame::InitialSize(image), outer) << image.width();
}

TEST(ChildFrame, ClientAreaStaysAtLeast132Pixels) {
  // The document is declared first so that it outlives the frame, as locals are destroyed in
  // reverse order and the view in the frame refers to it.
  kp::CDocument doc;
  kp::CChildFrame frame(QSize(640, 480));
  frame.SetView(new kp::CView(&doc, &frame));
  frame.show();
  // The request is far below the limit, so the frame has to refuse it. The checks look at the
  // inner widget, because the minimum applies to the client area and not to the outer size.
  frame.resize(20, 20);
  EXPECT_GE(frame.widget()->width(), kp::CChildFrame::kMinClient);
  EXPECT_GE(frame.widget()->height(), kp::CChildFrame::kMinClient);
}

TEST(Toolbars, TooltipIsTheSecondPartOfTheCommandString) {
  // This test runs without the application fixture, so the command strings have to be registered
  // here before a toolbar can look them up.
  kp::RegisterAnalysisResources();
  kp::CKpToolBar bar;
  struct Case {
    int id;
    bool found;
    QString tip;
  };
  // A command counts as found when its string exists, even if it has no tooltip part. Number 0 is
  // accepted too and gives no text, while an unknown number is reported as not found.
  const Case cases[] = {
      {res::ID_MEASURE_CALIPER, true, "Point to Point"},
      {res::ID_FIELD_PANORAMA, true, ""},  // the string has no line break
      {res::ID_ZOOM_SLIDER_LABEL, true, "Adjust window zoom using the slider on the left"},
      {0, true, ""},
      {40000, false, ""},
  };
  for (const Case& c : cases) {
    // The old text shows whether the call really writes its result: a found command without a
    // tooltip must clear it. For a command that isn't found the text is not checked.
    QString tip = QStringLiteral("stale");
    EXPECT_EQ(bar.OnUserToolTip(c.id, tip), c.found) << c.id;
    if (c.found) {
      EXPECT_EQ(tip, c.tip) << c.id;
    }
  }
}

TEST(Toolbars, LabelButtonKeepsItsNormalColourWhenDisabled) {
  QToolBar bar;
  auto* label = new kp::CMyToolbarLabel(0, QStringLiteral("Search in"), &bar);
  bar.addAction(label);
  label->setEnabled(false);
  // The action creates its widget when it is added to a bar, so the label can only be fetched
  // through the bar and after addAction().
  auto* widget = qobject_cast<QLabel*>(bar.widgetForAction(label));
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->text(), "Search in");
  EXPECT_FALSE(widget->isEnabled());
  // The label really is disabled, but its palette uses the active text colour for the disabled
  // state too, so it isn't drawn grey.
  EXPECT_EQ(widget->palette().color(QPalette::Disabled, QPalette::WindowText),
            widget->palette().color(QPalette::Active, QPalette::WindowText));
  EXPECT_FALSE(label->IsEditable());
}

TEST_F(MainFrameTest, ToolbarsHoldTheirResourceButtonsInOrder) {
  StartFrame();
  auto ids = [](QToolBar* bar) {
    std::vector<int> out;
    // Separators are written as 0, so the expected lists check the grouping of the buttons as well
    // as their order.
    for (QAction* a : bar->actions()) out.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return out;
  };
  EXPECT_EQ(ids(Frame().ToolBar(res::IDR_TOOLBAR_MEASUREMENT)),
            (std::vector<int>{32847, 32846, 32873, 32845, 32843, 32844, 0, 32840, 32842, 0, 32834, 32836, 0, 32848, 0,
                              32861}));
  const std::vector<int> standard = ids(Frame().ToolBar(res::IDR_TOOLBAR_STANDARD));
  // An assertion and not just an expectation, because the lines below index into the list and
  // would read past the end of a shorter one. The positions count separators too.
  ASSERT_GE(standard.size(), 12u);
  EXPECT_EQ(standard[8], res::ID_ZOOM_SLIDER);
  EXPECT_EQ(standard[10], res::ID_ZOOM_COMBO);
  // The action itself must be of the slider class; the right command number alone would also fit a
  // plain button.
  EXPECT_NE(dynamic_cast<kp::CBCGSliderButton*>(Frame().ToolBar(res::IDR_TOOLBAR_STANDARD)->actions()[8]), nullptr);
  EXPECT_FALSE(Frame().ToolBar(res::IDR_TOOLBAR_IMAGE)->isVisible());
}

}  // namespace
}  // namespace kptest
