// The Control Panel and the status bar by mouse and keyboard: the wheel
// scrolls the panel, Stretch Histogram shows on the live picture, the status
// readouts are not cut, a notice stays readable while the frame rate comes
// in, and a time-lapse of three frames runs from the panel's own controls.
#include <QAbstractSlider>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "acquire/panels/dlg_control_acquisition.h"
#include "acquire/panels/dlg_control_camera.h"
#include "acquire/panels/dlg_control_timer.h"
#include "pellcam/live_lut.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "road_menus.h"
#include "support/file_dialogs.h"
#include "test_app_fixture.h"
#include "workspace/app/status_bar.h"
#include "workspace/bars/task_pane/task_pane.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/live_view.h"

namespace kptest {
namespace {

// The panels' time-lapse clock, moved by the test: a tick comes only when
// the clock is moved to or past its moment.
class HandTickTimer : public kp::acquire::ITickTimer {
 public:
  bool Start(int delayMs, std::function<void()> onTick) override {
    due_ = now_ + delayMs;
    tick_ = std::move(onTick);
    pending_ = true;
    return true;
  }
  void Stop() override { pending_ = false; }
  long long NowMs() const override { return now_; }
  // ms pass; a tick that falls due runs once (it may set the next one).
  void Advance(int ms) {
    now_ += ms;
    if (!pending_ || due_ > now_) return;
    pending_ = false;
    std::function<void()> tick = tick_;
    tick();
  }

 private:
  long long now_ = 5000;  // any origin
  long long due_ = 0;
  bool pending_ = false;
  std::function<void()> tick_;
};

class PanelRoads : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    kp::CMainFrame::SetTimeLapseTimerForTest([this] {
      auto timer = std::make_unique<HandTickTimer>();
      clock_ = timer.get();
      return timer;
    });
  }
  void TearDown() override {
    kp::CKpStatusBar::SetNoticeMsForTest(0);
    AppTest::TearDown();
  }
  kp::CKp9View* Live() { return dynamic_cast<kp::CKp9View*>(app_->FindLiveView()); }
  bool StartWithLiveWindow(QStringList arguments = {QStringLiteral("Kp9")}) {
    if (!korcam_sim::set_cameras("colour1m") || !Start(arguments)) return false;
    return QTest::qWaitFor([this] { return Live() && Live()->Live() && Live()->Live()->FrameCount() >= 2; }, 60000);
  }
  // Opens collapsed groups until `panel` shows.
  void Reveal(QWidget* panel) {
    kp::CTaskPane* pane = Frame().ControlPanel();
    for (int g = 1; g <= 7 && !panel->isVisible(); ++g) {
      if (!pane->IsGroupCollapsed(g)) continue;
      QTest::mouseClick(pane->findChild<QToolButton*>(QStringLiteral("Group%1").arg(g)), Qt::LeftButton);
      if (!panel->isVisible())
        QTest::mouseClick(pane->findChild<QToolButton*>(QStringLiteral("Group%1").arg(g)), Qt::LeftButton);
    }
  }
  static void Wheel(QWidget* w, int delta) {
    const QPoint at = w->rect().center();
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
  }
  // The Camera Control panel's gamma slider, its group opened; null when the panel is missing.
  QAbstractSlider* RevealGammaSlider() {
    auto* camera = FindPanel<kp::acquire::CDlgControlCamera>();
    if (!camera) return nullptr;
    Reveal(camera);
    return qobject_cast<QAbstractSlider*>(kp::ui::FindControl(camera, kp::acquire::CDlgControlCamera::kGammaSlider));
  }
  // The panels have no meta-object of their own: found by their C++ type.
  template <class T>
  T* FindPanel() {
    for (QWidget* w : Frame().findChildren<QWidget*>())
      if (auto* p = dynamic_cast<T*>(w)) return p;
    return nullptr;
  }
  static int TextWidth(const QLabel* l) { return l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->indent(); }
  // Shows the time-lapse panel and types the series' interval and duration
  // (seconds) into it by double-click, select-all and keys.
  kp::acquire::CDlgControlTimer* TypeSeries(const char* interval, const char* duration) {
    auto* timer = FindPanel<kp::acquire::CDlgControlTimer>();
    if (!timer) {
      ADD_FAILURE() << "no time-lapse panel";
      return nullptr;
    }
    Reveal(timer);
    if (!QTest::qWaitFor([timer] { return timer->isVisible(); }, 60000)) {
      ADD_FAILURE() << "the time-lapse panel never showed";
      return nullptr;
    }
    for (auto [id, text] : {std::pair{kp::acquire::CDlgControlTimer::kInterval, interval},
                            std::pair{kp::acquire::CDlgControlTimer::kDuration, duration}}) {
      auto* edit = qobject_cast<QLineEdit*>(kp::ui::FindControl(timer, id));
      if (!edit) {
        ADD_FAILURE() << "no field " << id;
        return nullptr;
      }
      QTest::mouseDClick(edit, Qt::LeftButton);
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    return timer;
  }
  // Moves the time-lapse clock a second at a time until the series ends;
  // each frame's image window is waited for before the clock moves on.
  // The clock times of the frames taken, from the clock at the call.
  std::vector<long long> RunSeries(const kp::acquire::CTimeLapse& series) {
    std::vector<long long> frames;
    if (!clock_) return frames;
    const long long start = clock_->NowMs();
    const int windows = WindowCount();
    for (int second = 0; series.Running() && second < 1000; ++second) {
      const int taken = series.Taken();
      clock_->Advance(1000);
      if (series.Taken() == taken) continue;
      frames.push_back(clock_->NowMs() - start);
      const int expected = windows + static_cast<int>(frames.size());
      if (!WaitFor([&] { return WindowCount() >= expected && !app_->StillCaptureRunning(); })) {
        ADD_FAILURE() << "frame " << frames.size() << " did not arrive";
        break;
      }
    }
    return frames;
  }
  HandTickTimer* clock_ = nullptr;  // the running frame's, owned by its time-lapse panel
};

TEST_F(PanelRoads, TheWheelOverTheControlPanelScrollsItAndMovesOnlyAFocusedSlider) {
  ASSERT_TRUE(StartWithLiveWindow());
  Frame().showNormal();
  Frame().resize(1000, 560);  // the panel overflows
  QAbstractSlider* gamma = RevealGammaSlider();
  ASSERT_NE(gamma, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(gamma->isVisible(), 60000);
  auto* area = Frame().ControlPanel()->findChild<QScrollArea*>(QStringLiteral("ImagingControl"));
  ASSERT_NE(area, nullptr);
  QScrollBar* bar = area->verticalScrollBar();
  QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 60000);
  bar->setValue(bar->maximum() / 2);
  const int gammaBefore = gamma->value(), scrollBefore = bar->value();

  Wheel(gamma, -120);  // away from the user: down the panel
  EXPECT_EQ(gamma->value(), gammaBefore) << "the wheel moved the slider under the pointer";
  EXPECT_GT(bar->value(), scrollBefore) << "the panel did not scroll";

  // Clicked, the slider has the focus and the wheel is its own.
  Frame().activateWindow();
  QTRY_VERIFY_WITH_TIMEOUT(Frame().isActiveWindow(), 60000);
  QTest::mouseClick(gamma, Qt::LeftButton, {}, gamma->rect().center());
  QTRY_VERIFY_WITH_TIMEOUT(gamma->hasFocus(), 60000);
  const int gammaClicked = gamma->value(), scrollClicked = bar->value();
  Wheel(gamma, 120);
  EXPECT_NE(gamma->value(), gammaClicked);
  EXPECT_EQ(bar->value(), scrollClicked);
}

TEST_F(PanelRoads, StretchHistogramAloneChangesThePicture) {
  ASSERT_TRUE(StartWithLiveWindow());
  pellcam::CLiveLut& lut = app_->LiveLut();
  ASSERT_EQ(lut.applied, 0);
  ASSERT_TRUE(ChooseMenuItem(Frame(), {"Camera", "Stretch Histogram"}));
  // The stretched tables reach the picture: the LUT is applied and no longer the identity.
  QTRY_VERIFY_WITH_TIMEOUT(lut.applied == 1, 60000);
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        std::lock_guard<std::recursive_mutex> hold(lut.lock);
        return lut.red_x1 > 0.0f || lut.red_x2 < 1.0f;
      }(),
      60000);
  // Off again: the LUT stays as the user sees it.
  ASSERT_TRUE(ChooseMenuItem(Frame(), {"Camera", "Stretch Histogram"}));
  EXPECT_FALSE(Live()->Live()->StretchHistogram());
  EXPECT_EQ(lut.applied, 1);
}

TEST_F(PanelRoads, StatusReadoutsAreWholeAndACutNoticeOutlastsTheFrameRate) {
  // A picture of the sensor's width, with sides that the window cuts.
  const fs::path picture = root_ / "wide.png";
  QImage wide(2593, 1945, QImage::Format_RGB888);
  wide.fill(QColor(90, 120, 150));
  ASSERT_TRUE(wide.save(QString::fromStdString(picture.string())));
  kp::CKpStatusBar::SetNoticeMsForTest(10 * 60 * 1000);
  ASSERT_TRUE(korcam_sim::set_cameras("colour1m"));
  ASSERT_TRUE(Start({QStringLiteral("Kp9"), QString::fromStdString(picture.string())}));
  QTRY_COMPARE_WITH_TIMEOUT(WindowCount(), 1, 60000);
  ASSERT_TRUE(ChooseMenuItem(Frame(), {"File", "New for Video Preview"}));
  QTRY_VERIFY_WITH_TIMEOUT(Live() && Live()->Live() && Live()->Live()->FrameCount() >= 2, 60000);
  kp::CKpStatusBar* status = Frame().StatusBar();
  QTRY_VERIFY_WITH_TIMEOUT(status->currentMessage().contains(QLatin1String("cut from 2593 x 1945")), 60000);
  const QString notice = status->currentMessage();

  // Two frame-rate reports later the notice still stands.
  const std::uint64_t frames = Live()->Live()->FrameCount();
  QTRY_VERIFY_WITH_TIMEOUT(Live()->Live()->FrameCount() >= frames + 61, 60000);
  QApplication::processEvents();
  EXPECT_EQ(status->currentMessage(), notice);

  // The picture's readouts, the widest ones included, show whole.
  QMdiSubWindow* still = nullptr;
  for (QMdiSubWindow* w : Frame().MdiArea()->subWindowList())
    if (w->windowTitle().contains(QLatin1String("wide"))) still = w;
  ASSERT_NE(still, nullptr);
  Frame().MdiArea()->setActiveSubWindow(still);
  QTRY_VERIFY_WITH_TIMEOUT(status->GetPaneText(11).startsWith(QLatin1String("W=")), 60000);
  for (int pane = 1; pane < kp::CKpStatusBar::kPaneCount; ++pane) {
    const QLabel* l = status->Pane(pane);
    EXPECT_LE(TextWidth(l), l->contentsRect().width()) << pane << ": " << l->text().toStdString();
  }
}

TEST_F(PanelRoads, ATimeLapseOfThreeFramesFromThePanel) {
  ASSERT_TRUE(StartWithLiveWindow());
  // A series numbers its files, as a user sets it up: without numbering every frame after the first
  // finds its name taken and asks for another.
  auto* options = FindPanel<kp::acquire::CDlgControlAcquisition>();
  ASSERT_NE(options, nullptr);
  Reveal(options);
  QTRY_VERIFY_WITH_TIMEOUT(options->isVisible(), 60000);
  auto* increment =
      qobject_cast<QCheckBox*>(kp::ui::FindControl(options, kp::acquire::CDlgControlAcquisition::kIncrement));
  ASSERT_NE(increment, nullptr);
  if (!increment->isChecked()) QTest::mouseClick(increment, Qt::LeftButton, {}, QPoint(8, increment->height() / 2));
  ASSERT_TRUE(increment->isChecked());
  // Three frames, one every 3 s.
  kp::acquire::CDlgControlTimer* timer = TypeSeries("3", "6");
  ASSERT_NE(timer, nullptr);
  const int windows = WindowCount();
  // Messages the capture may show are answered, not counted: they are not this road's.
  kp::ui::RecordingMessageBoxes boxes;
  QTest::mouseClick(qobject_cast<QWidget*>(kp::ui::FindControl(timer, kp::acquire::CDlgControlTimer::kStart)),
                    Qt::LeftButton);
  const kp::acquire::CTimeLapse& series = timer->Series();
  ASSERT_TRUE(series.Running());
  ASSERT_NE(clock_, nullptr);
  EXPECT_EQ(series.Total(), 3);
  // The moments asked for lie on the start's 3 s grid.
  const long long first = series.NextDueMs();
  EXPECT_EQ(first, clock_->NowMs() + 3000);
  // A frame comes on its moment, never sooner: never closer than the interval.
  EXPECT_EQ(RunSeries(series), (std::vector<long long>{3000, 6000, 9000}));
  EXPECT_FALSE(series.Running());
  EXPECT_EQ(series.NextDueMs(), first + 9000);  // the end moment, after the third frame
  EXPECT_EQ(series.Taken(), 3);
  EXPECT_EQ(series.Skipped(), 0);
  EXPECT_EQ(WindowCount(), windows + 3);
}

// A series with the capture options as a fresh profile has them (no
// numbering, no verifying): the first frame takes the automatic name, each
// later frame the next free number; no frame asks for a name or replaces
// another.
TEST_F(PanelRoads, ATimeLapseWithTheDefaultCaptureOptionsKeepsEveryFrameWithoutAsking) {
  ASSERT_TRUE(StartWithLiveWindow());
  const kp::CaptureOptions& options = app_->Settings().capture_options;
  ASSERT_EQ(options.increment_file_name, 0);
  ASSERT_EQ(options.verify_file_name, 0);
  const fs::path folder = fs::path(app_->ChooseCaptureFileName()->toStdString()).parent_path();
  ASSERT_FALSE(folder.empty());
  kp::acquire::CDlgControlTimer* timer = TypeSeries("3", "6");
  ASSERT_NE(timer, nullptr);
  // A prompt for a name would stop the series: recorded and cancelled.
  QStringList asked;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&asked] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      asked << d->windowTitle();
      d->reject();
    }
  });
  watch.start(10);
  kp::ui::RecordingMessageBoxes boxes;
  QTest::mouseClick(qobject_cast<QWidget*>(kp::ui::FindControl(timer, kp::acquire::CDlgControlTimer::kStart)),
                    Qt::LeftButton);
  const kp::acquire::CTimeLapse& series = timer->Series();
  ASSERT_TRUE(series.Running());
  EXPECT_EQ(RunSeries(series), (std::vector<long long>{3000, 6000, 9000}));
  EXPECT_FALSE(series.Running());
  EXPECT_EQ(series.Taken(), 3);
  EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
  // The files are written on the capture thread: each frame's file appears.
  for (const char* name : {"Image.bmp", "Image-000001.bmp", "Image-000002.bmp"})
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(folder / name); }, 60000)) << name;
}

// With the keyboard focus on a Control Panel slider, Ctrl+F4 closes the
// active picture window, not the live window, and leaves the slider alone.
TEST_F(PanelRoads, CtrlF4FromAControlPanelSliderClosesTheActivePicture) {
  ASSERT_TRUE(StartWithLiveWindow());
  QImage picture(160, 120, QImage::Format_RGB888);
  picture.fill(QColor(120, 160, 200));
  const QString path = QString::fromStdString((root_ / "plain.png").string());
  ASSERT_TRUE(picture.save(path));
  kp::test::AnswerFileDialog(path);
  ASSERT_TRUE(ChooseMenuItem(Frame(), {"File", "Open..."}));
  QTRY_COMPARE_WITH_TIMEOUT(WindowCount(), 2, 60000);
  QTRY_VERIFY_WITH_TIMEOUT(Frame().ActiveChildFrame() && Frame().ActiveChildFrame()->windowTitle() == path, 60000);

  QAbstractSlider* gamma = RevealGammaSlider();
  ASSERT_NE(gamma, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(gamma->isVisible() && gamma->isEnabled(), 60000);
  Frame().activateWindow();
  QTRY_VERIFY_WITH_TIMEOUT(Frame().isActiveWindow(), 60000);
  QTest::mouseClick(gamma, Qt::LeftButton, {}, gamma->rect().center());
  QTRY_VERIFY_WITH_TIMEOUT(gamma->hasFocus(), 60000);
  const int value = gamma->value();

  kp::ui::RecordingMessageBoxes boxes;
  QTest::keyClick(Frame().windowHandle(), Qt::Key_F4, Qt::ControlModifier);
  QTRY_COMPARE_WITH_TIMEOUT(WindowCount(), 1, 60000);
  EXPECT_NE(Live(), nullptr) << "the live window closed instead";
  for (QMdiSubWindow* w : Frame().MdiArea()->subWindowList()) EXPECT_NE(w->windowTitle(), path);
  EXPECT_EQ(gamma->value(), value);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

// The time-lapse panel on its own window timer, as the product runs it.
class RealTimerRoads : public PanelRoads {
 protected:
  void SetUp() override {
    PanelRoads::SetUp();
    kp::CMainFrame::SetTimeLapseTimerForTest({});
  }
};

// Interval 1 s, duration 5 s: six frames. Once, right after the first
// frame's window shows, the window thread is kept busy until 400 ms past the
// moment after next, as a loaded machine keeps it. The schedule's record (its
// own clock) shows no two frames closer than the interval, all six frames
// taken or skipped, and the panel said how many it skipped.
TEST_F(RealTimerRoads, ATimeLapseUnderLoadKeepsFramesAnIntervalApartAndSaysWhatItSkipped) {
  ASSERT_TRUE(StartWithLiveWindow());
  kp::acquire::CDlgControlTimer* timer = TypeSeries("1", "5");
  ASSERT_NE(timer, nullptr);
  auto* status = qobject_cast<QLineEdit*>(kp::ui::FindControl(timer, kp::acquire::CDlgControlTimer::kStatus));
  ASSERT_NE(status, nullptr);
  QStringList said;
  QObject::connect(status, &QLineEdit::textChanged, [&said](const QString& text) {
    if (!text.isEmpty()) said << text;
  });
  const kp::acquire::CTimeLapse& series = timer->Series();
  bool heldUp = false;
  QObject::connect(Frame().MdiArea(), &QMdiArea::subWindowActivated, [&](QMdiSubWindow* w) {
    if (heldUp || !w || !series.Running() || series.Taken() < 1) return;
    heldUp = true;
    const long long until = series.NextDueMs() + 1400;
    while (series.NowMs() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  kp::ui::RecordingMessageBoxes boxes;
  QTest::mouseClick(qobject_cast<QWidget*>(kp::ui::FindControl(timer, kp::acquire::CDlgControlTimer::kStart)),
                    Qt::LeftButton);
  ASSERT_TRUE(series.Running());
  EXPECT_EQ(series.Total(), 6);
  ASSERT_TRUE(WaitFor([&] { return !series.Running(); }));
  ASSERT_TRUE(WaitFor([&] { return !app_->StillCaptureRunning(); }));
  EXPECT_TRUE(heldUp);

  const std::vector<kp::acquire::CTimeLapse::Frame>& record = series.Record();
  ASSERT_EQ(record.size(), 6u);
  EXPECT_EQ(series.Taken() + series.Skipped(), 6);
  EXPECT_GE(series.Skipped(), 1) << "a moment passed while the thread was held";
  long long last = -1;
  for (const auto& frame : record) {
    if (!frame.taken) continue;
    if (last >= 0) EXPECT_GE(frame.atMs - last, 1000) << "frames " << last << " and " << frame.atMs;
    last = frame.atMs;
  }
  ASSERT_FALSE(said.isEmpty());
  EXPECT_TRUE(said.last().contains(QString::asprintf(" %i skipped.", series.Skipped()))) << said.last().toStdString();
}

}  // namespace
}  // namespace kptest
