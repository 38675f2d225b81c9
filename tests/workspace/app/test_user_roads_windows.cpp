// User roads around the live window: the multispectral wizard run beside it
// by clicks, the window closed while the wizard runs, and the layout of the
// workspace kept from one run to the next.
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "acquire/multispectral/capture_page.h"
#include "acquire/multispectral/capture_wizard.h"
#include "acquire/multispectral/model/capture_set.h"
#include "platform/ui/dialog.h"
#include "resources/analysis/ids.h"
#include "resources/analysis/toolbars.h"
#include "user_road_fixture.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// Runs `act` once on the next modal dialog, when its show event arrives;
// after 60 s without one the road fails (only a hang gets there).
class OnNextModal : public QObject {
 public:
  explicit OnNextModal(std::function<void(QWidget*)> act) : m_act(std::move(act)) {
    qApp->installEventFilter(this);
    m_ceiling.setSingleShot(true);
    QObject::connect(&m_ceiling, &QTimer::timeout, [this] {
      if (!done) ADD_FAILURE() << "no modal dialog showed within a minute";
      qApp->removeEventFilter(this);
    });
    m_ceiling.start(kHangMs);
  }
  ~OnNextModal() override { qApp->removeEventFilter(this); }
  bool done = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!done && event->type() == QEvent::Show && widget && widget->isWindow() &&
        widget->windowModality() != Qt::NonModal) {
      done = true;
      qApp->removeEventFilter(this);
      // Answered once the dialog's own loop runs.
      QTimer::singleShot(0, widget, [this, widget] { m_act(widget); });
    }
    return false;
  }

 private:
  std::function<void(QWidget*)> m_act;
  QTimer m_ceiling;
};

class WindowRoadTest : public UserRoadTest {
 protected:
  // Two channels in use: the wizard has two channel pages and the composite.
  void WriteChannels() {
    kp::sys::Profile p(kProfileName);
    p.WriteProfileInt("COLOCALIZATION", "CHANNEL_COUNT", 2);
    for (int i = 0; i < 2; ++i) {
      const std::string n = std::to_string(i);
      p.WriteProfileString("COLOCALIZATION", "FLUOROPHORE-" + n, "F" + n);
      p.WriteProfileString("COLOCALIZATION", "DISPLAY_NAME-" + n, "N" + n);
      p.WriteProfileInt("COLOCALIZATION", "USE-" + n, 1);
    }
  }

  void StartLive() {
    WriteChannels();
    StartKp9("colour1m");
    ASSERT_NE(Live(), nullptr) << "no live window";
    ASSERT_TRUE(WaitUntil([this] { return Live() && Live()->Live()->FrameCount() >= 2; }));
  }

  kp::CKp9View* Live() { return dynamic_cast<kp::CKp9View*>(app_->FindLiveView()); }
  kp::CCoolPropertySheet* Wizard() { return dynamic_cast<kp::CCoolPropertySheet*>(app_->MultispectralSheet()); }

  // Camera > Multispectral Capture... and the wizard on screen.
  kp::CCoolPropertySheet* OpenWizard() {
    if (!Choose({"Camera", "Multispectral Capture..."})) return nullptr;
    if (!WaitUntil([this] { return Wizard() && Wizard()->isVisible() && Wizard()->ActivePage(); })) return nullptr;
    return Wizard();
  }

  static void ClickControl(QWidget* parent, int id) {
    auto* button = qobject_cast<QAbstractButton*>(kp::ui::FindControl(parent, id));
    ASSERT_NE(button, nullptr) << "no button " << id;
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << "button " << id << " not offered";
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Waits for `count` more frames in the live window than it has now.
  bool LiveAdvances(std::uint64_t count) {
    kp::CKp9View* live = Live();
    if (!live || !live->Live()) return false;
    const std::uint64_t from = live->Live()->FrameCount();
    return WaitUntil([this, from, count] { return Live() && Live()->Live()->FrameCount() >= from + count; });
  }

  // The 128 x 128 square at the centre of the live window's picture
  // matches the wizard's icon wherever the icon is opaque.
  bool ShowsWizardIcon() {
    QWidget* canvas = Canvas(Live());
    const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage icon = res::IconResource(res::IDI_MULTISPECTRAL_RUNNING)
                            .pixmap(128, 128)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    if (icon.size() != QSize(128, 128) || shown.width() < 128 || shown.height() < 128) return false;
    const QPoint corner((shown.width() - 128) / 2, (shown.height() - 128) / 2);
    int opaque = 0, same = 0;
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 128; ++x) {
        const QRgb want = icon.pixel(x, y);
        if (qAlpha(want) != 255) continue;
        ++opaque;
        const QRgb got = shown.pixel(corner + QPoint(x, y));
        if (std::abs(qRed(got) - qRed(want)) <= 2 && std::abs(qGreen(got) - qGreen(want)) <= 2 &&
            std::abs(qBlue(got) - qBlue(want)) <= 2)
          ++same;
      }
    }
    // Most of the square is the icon's own; every such pixel is shown.
    return opaque > 128 * 128 / 2 && same == opaque;
  }

  QStringList MenuTitles() {
    QStringList titles;
    for (QAction* a : Frame().menuBar()->actions()) {
      if (a->menu() && a->isVisible()) titles << Plain(a->text());
    }
    return titles;
  }

  QPushButton* WizardButton(const QString& text) {
    for (QPushButton* b : Wizard()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }

  QAction* ToolButtonAction(int toolbar, int command) {
    for (QAction* a : Frame().ToolBar(toolbar)->actions()) {
      if (a->data().toInt() == command) return a;
    }
    return nullptr;
  }
};

TEST_F(WindowRoadTest, TheWizardRunsBesideTheLiveWindowWhichShowsNewFramesAfterwards) {
  StartLive();
  // The channel settings looked at and kept with OK.
  OnNextModal settings([](QWidget* dialog) { ClickControl(dialog, 1); });
  ASSERT_TRUE(Choose({"Camera", "Multispectral Settings..."}));
  ASSERT_TRUE(WaitUntil([&] { return settings.done && !QApplication::activeModalWidget(); }));
  ASSERT_EQ(app_->Settings().channels.size(), 2u);

  kp::CCoolPropertySheet* wizard = OpenWizard();
  ASSERT_NE(wizard, nullptr) << "the wizard did not open";
  ASSERT_EQ(wizard->PageCount(), 3);
  QPointer<kp::CKp9View> live = Live();
  ASSERT_FALSE(live.isNull()) << "the live window was closed for the wizard";
  EXPECT_TRUE(live->isVisible());

  // Each channel: its preview comes, Capture, Next.
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(wizard->ActiveIndex(), page);
    // The page's preview shows a picture before Capture takes it.
    ASSERT_TRUE(WaitUntil([&] {
      const std::vector<std::uint8_t>& shown = wizard->Page(page)->Image8();
      return wizard->Page(page)->PreviewRunning() &&
             std::any_of(shown.begin(), shown.end(), [](std::uint8_t v) { return v != 0; });
    }));
    ClickControl(wizard->Page(page), 1097);
    ASSERT_TRUE(WaitUntil([&] { return app_->Multispectral().captured[static_cast<size_t>(page)] != 0; }));
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
  }
  ASSERT_EQ(wizard->ActiveIndex(), 2);
  ClickControl(wizard->Page(2), 1706);  // Composite
  ASSERT_TRUE(WaitUntil([&] { return app_->Multispectral().composite_ready != 0; }));

  // Finish without saving: asked, answered Yes; the wizard ends.
  QPointer<kp::CCoolPropertySheet> ending = wizard;
  QTest::mouseClick(wizard->FinishButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !app_->IsMultispectralRunning() && ending.isNull(); }));
  EXPECT_EQ(boxes.texts, QStringList{"Current image results have not been saved. Continue without saving?"});
  EXPECT_FALSE(app_->Camera()->outlet_owner.load() == std::this_thread::get_id()) << "still in outlet mode";

  // The same live window goes on with new frames.
  ASSERT_FALSE(live.isNull());
  EXPECT_EQ(Live(), live.data());
  EXPECT_TRUE(LiveAdvances(10)) << "no new frames after the wizard";
  EXPECT_TRUE(Enabled(res::ID_MULTISPECTRAL_CAPTURE));
}

TEST_F(WindowRoadTest, DuringTheWizardTheLiveWindowShowsItsIconAndOffersNothingThatReadsTheCamera) {
  StartLive();
  EXPECT_FALSE(ShowsWizardIcon()) << "the icon before the wizard";
  ASSERT_NE(OpenWizard(), nullptr);
  ASSERT_NE(Live(), nullptr) << "the live window was closed for the wizard";
  // The live window is the active one: its menus and buttons are the ones offered.
  Frame().MdiArea()->setActiveSubWindow(Live()->GetParentFrame());
  ASSERT_TRUE(WaitUntil([this] { return ShowsWizardIcon(); }, 10000)) << "no wizard icon in the live window";
  if (const char* dir = std::getenv("KP_SHOT_DIR")) {
    Frame().grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/kp9-live-window-during-wizard.png"));
  }

  // What the commands offer while the wizard holds the camera.
  struct Case {
    QStringList path;
    bool enabled;
  };
  const Case cases[] = {
      {{"File", "New for Video Preview"}, false},
      {{"Camera", "Image Capture"}, false},
      {{"Camera", "Video Capture"}, false},
      {{"Camera", "Multispectral Capture..."}, false},
      {{"Camera", "Multispectral Settings..."}, false},
      {{"Camera", "Bitmap Overlay..."}, false},
      {{"Camera", "White Balance"}, false},
      {{"Camera", "Subsampled"}, false},
      {{"Edit", "Copy"}, false},
      {{"File", "Save"}, false},
      {{"File", "Save As..."}, false},
      {{"View", "Fit to Window"}, true},
  };
  for (const Case& c : cases) {
    QAction* item = Item(c.path);
    ASSERT_NE(item, nullptr) << c.path.join(" > ").toStdString();
    EXPECT_EQ(item->isEnabled(), c.enabled) << c.path.join(" > ").toStdString();
  }
  // The toolbar's Copy and Save follow on the idle update.
  QAction* copy = ToolButtonAction(res::IDR_TOOLBAR_STANDARD, res::ID_EDIT_COPY);
  QAction* save = ToolButtonAction(res::IDR_TOOLBAR_STANDARD, res::ID_FILE_SAVE);
  ASSERT_TRUE(copy && save);
  EXPECT_TRUE(WaitUntil([&] { return !copy->isEnabled() && !save->isEnabled(); }, 10000));
  // Ctrl+C on the live window does nothing while the wizard runs (no hang, no picture).
  QApplication::clipboard()->clear();
  QTest::keyClick(Frame().windowHandle(), Qt::Key_C, Qt::ControlModifier);
  Pump();
  EXPECT_TRUE(QApplication::clipboard()->image().isNull());

  // Cancel: the icon goes, frames come and Copy and Save are back.
  QPushButton* cancel = WizardButton(QStringLiteral("Cancel"));
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([this] { return !app_->IsMultispectralRunning(); }));
  EXPECT_TRUE(LiveAdvances(5));
  EXPECT_TRUE(WaitUntil([this] { return !ShowsWizardIcon(); }, 10000));
  EXPECT_TRUE(WaitUntil([&] { return copy->isEnabled() && save->isEnabled(); }, 10000));
  EXPECT_TRUE(Item({"Edit", "Copy"})->isEnabled());
}

// Camera > Crosshairs: two lines of 64 pixels in the project style's colour through the centre of the
// live picture; chosen again, they go.
TEST_F(WindowRoadTest, CrosshairsFromTheCameraMenuCrossTheLivePicturesCentre) {
  StartLive();
  // A colour the picture does not hold.
  app_->Settings().annotation_styles[4].line_color = 0xFF00FF;
  // Longest runs of the crosshair's colour in one row and in one column of the canvas.
  auto runs = [this] {
    const QImage shown = Canvas(Live())->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int row = 0, column = 0;
    for (int y = 0; y < shown.height(); ++y) {
      int n = 0;
      for (int x = 0; x < shown.width(); ++x) n += shown.pixel(x, y) == qRgb(255, 0, 255);
      row = std::max(row, n);
    }
    for (int x = 0; x < shown.width(); ++x) {
      int n = 0;
      for (int y = 0; y < shown.height(); ++y) n += shown.pixel(x, y) == qRgb(255, 0, 255);
      column = std::max(column, n);
    }
    return std::pair{row, column};
  };
  // The whole picture in the window, so its centre is on screen.
  ASSERT_TRUE(Choose({"View", "Fit to Window"}));
  EXPECT_EQ(runs(), (std::pair{0, 0}));
  ASSERT_TRUE(Choose({"Camera", "Crosshairs"}));
  EXPECT_TRUE(Item({"Camera", "Crosshairs"})->isChecked());
  EXPECT_TRUE(WaitUntil([&] { return runs() == std::pair{64, 64}; }, 10000)) << runs().first << " x " << runs().second;
  ASSERT_TRUE(Choose({"Camera", "Crosshairs"}));
  EXPECT_FALSE(Item({"Camera", "Crosshairs"})->isChecked());
  EXPECT_TRUE(WaitUntil([&] { return runs() == std::pair{0, 0}; }, 10000));
}

TEST_F(WindowRoadTest, ClosingTheLiveWindowEndsTheWizardFirst) {
  StartLive();
  kp::CCoolPropertySheet* wizard = OpenWizard();
  ASSERT_NE(wizard, nullptr);
  ASSERT_NE(Live(), nullptr) << "the live window was closed for the wizard";
  QPointer<kp::CCoolPropertySheet> open = wizard;
  ASSERT_TRUE(WaitUntil([&] { return wizard->Page(0)->PreviewRunning(); }));

  // The live window's tab closed by File > Close.
  Frame().MdiArea()->setActiveSubWindow(Live()->GetParentFrame());
  ASSERT_TRUE(Choose({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([this] { return Live() == nullptr; }));
  EXPECT_TRUE(open.isNull()) << "the wizard outlived the live window";
  EXPECT_FALSE(app_->IsMultispectralRunning());
  ASSERT_NE(app_->Camera(), nullptr) << "the camera was let go";
  EXPECT_FALSE(app_->Camera()->outlet_owner.load() == std::this_thread::get_id()) << "still in outlet mode";
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();

  // The camera is free again: a new live window shows frames.
  ASSERT_TRUE(Choose({"File", "New for Video Preview"}));
  ASSERT_TRUE(WaitUntil([this] { return Live() != nullptr; }));
  EXPECT_TRUE(LiveAdvances(5));
}

TEST_F(WindowRoadTest, ARestartKeepsTheLayoutWithTheLiveWindowAsTheActiveTab) {
  StartLive();
  ASSERT_EQ(Frame().MdiArea()->viewMode(), QMdiArea::TabbedView);
  // The user hides the Image Annotation toolbar, then leaves by File > Exit.
  ASSERT_TRUE(Choose({"View", "Toolbars and Auxiliary Windows", "Toolbars", "Image Annotation"}));
  ASSERT_TRUE(WaitUntil([this] { return !Frame().ToolBar(res::IDR_TOOLBAR_ANNOTATION)->isVisible(); }, 10000));
  std::set<int> shown;
  for (int bar : {res::IDR_TOOLBAR_STANDARD, res::IDR_TOOLBAR_PROCESSING, res::IDR_TOOLBAR_MEASUREMENT,
                  res::IDR_TOOLBAR_ANNOTATION}) {
    if (Frame().ToolBar(bar)->isVisible()) shown.insert(bar);
  }
  ASSERT_TRUE(Choose({"File", "Exit"}));
  ASSERT_TRUE(WaitUntil([this] { return !Frame().isVisible(); }));
  Stop();

  StartKp9("colour1m");
  ASSERT_NE(Live(), nullptr);
  QMdiArea* area = Frame().MdiArea();
  EXPECT_EQ(area->viewMode(), QMdiArea::TabbedView);
  QTabBar* tabs = area->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return tabs->isVisible() && tabs->count() == 1; }, 10000))
      << "tabs " << tabs->count() << (tabs->isVisible() ? " shown" : " hidden");
  QMdiSubWindow* window = Live()->GetParentFrame();
  EXPECT_TRUE(WaitUntil([&] { return area->activeSubWindow() == window; }, 10000))
      << "the live window is not the active tab";
  EXPECT_TRUE(WaitUntil([&] { return window->isMaximized(); }, 10000)) << "the live window floats in the tabbed area";
  const QStringList image = {"File",  "Edit",    "Camera",   "View",     "Adjust", "Enhance",
                             "Field", "Measure", "Annotate", "Database", "Window", "Help"};
  EXPECT_EQ(MenuTitles().join('|'), image.join('|')) << "the image window's menus";
  for (int bar : {res::IDR_TOOLBAR_STANDARD, res::IDR_TOOLBAR_PROCESSING, res::IDR_TOOLBAR_MEASUREMENT,
                  res::IDR_TOOLBAR_ANNOTATION}) {
    EXPECT_EQ(Frame().ToolBar(bar)->isVisible(), shown.count(bar) == 1) << bar;
  }
  EXPECT_TRUE(LiveAdvances(5));
}

}  // namespace
}  // namespace kptest
