/*
 * Runs two separate jobs from one panel. For the time lapse, OnStart turns the fields into
 * settings and hands them to CTimeLapse, which works on the tick timer and calls back to take a
 * still, to ask whether one is still being taken, and to have ShowState redraw the buttons and
 * status. For video, the panel only forwards requests to the hooks in Services() and shows what
 * UpdateRecordState and OnSecondTick are called with. Reset returns both halves to their starting
 * state.
 */
#include "acquire/panels/dlg_control_timer.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>

#include "acquire/panels/panel_icons.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

namespace kp::acquire {

namespace {

// The panel's window timer: precise, so that a frame is not moved by the
// coarse timers' rounding.
class WindowTickTimer : public ITickTimer {
 public:
  // The QTimer belongs to owner, not to this wrapper, but its lambda captures the wrapper, so no
  // tick may be delivered once the wrapper is gone.
  explicit WindowTickTimer(QObject* owner) : m_timer(new QTimer(owner)) {
    // One Start gives one tick; a series has to call Start again for the next.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
      if (m_onTick) m_onTick();
    });
  }
  // A second call replaces the callback and restarts the delay, so at most one tick is pending.
  // The result is false if the timer did not become active.
  bool Start(int delayMs, std::function<void()> onTick) override {
    m_onTick = std::move(onTick);
    m_timer->start(delayMs);
    return m_timer->isActive();
  }
  void Stop() override { m_timer->stop(); }
  long long NowMs() const override {
    // The steady clock does not jump when the system time is changed. Its origin is arbitrary, so
    // only differences between two readings mean anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  QTimer* m_timer;
  std::function<void()> m_onTick;
};

}  // namespace

CDlgControlTimer::CDlgControlTimer(CWorkspaceHost& host, QWidget* parent, std::unique_ptr<ITickTimer> timer)
    : CCameraPanel(host, 185, parent), m_timer(timer ? std::move(timer) : std::make_unique<WindowTickTimer>(this)) {
  // The series keeps using *m_timer, so the timer must exist first and go last. ShowState touches
  // buttons created further down, so the series must not be started before they exist.
  m_series = std::make_unique<CTimeLapse>(
      *m_timer, [this] { Host().CaptureStill(CWorkspaceHost::CaptureBy::kSeries); },
      [this] { return Host().StillCaptureRunning(); }, [this] { ShowState(); });
  m_interval = MakeEdit(kInterval);
  m_duration = MakeEdit(kDuration);
  m_status = MakeEdit(kStatus, true);
  m_recordSeconds = MakeEdit(kRecordSeconds, true);
  m_start = MakeButton(kStart, QStringLiteral("Start"));
  m_abort = MakeButton(kAbort, QStringLiteral("Abort"));
  m_video = MakeButton(kVideo, QStringLiteral("Video Capture"));
  m_folder = MakeButton(kFolder, QString());
  m_video->setIconSize(QSize(24, 24));
  m_folder->setIcon(PanelIcon(283));
  m_folder->setIconSize(QSize(24, 24));

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->addWidget(new QLabel(QStringLiteral("Interval"), this), 0, 0);
  grid->addWidget(m_interval, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("(s)"), this), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Duration"), this), 1, 0);
  grid->addWidget(m_duration, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("(s)"), this), 1, 2);
  grid->addWidget(m_start, 2, 0);
  grid->addWidget(m_abort, 2, 1, 1, 2);
  grid->addWidget(m_status, 3, 0, 1, 3);
  grid->addWidget(m_video, 4, 0, 1, 2);
  grid->addWidget(m_folder, 4, 2);
  grid->addWidget(m_recordSeconds, 5, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
  connect(m_abort, &QPushButton::clicked, this, [this] { OnAbort(); });
  connect(m_video, &QPushButton::clicked, this, [this] { OnVideoCapture(); });
  connect(m_folder, &QPushButton::clicked, this, [this] { OnFolder(); });
}

// The series goes before its timer.
CDlgControlTimer::~CDlgControlTimer() { m_series.reset(); }

void CDlgControlTimer::OnInitDialog() {
  Translate();
  Reset();
}

void CDlgControlTimer::ShowFields(const TimeLapseSettings& s) {
  ShowText(m_duration, FloatText(s.duration));
  ShowText(m_interval, FloatText(s.interval));
}

void CDlgControlTimer::Reset() {
  // Abort comes first, so that anything it reports through ShowState is overwritten by the
  // starting state set below.
  m_series->Abort();
  ShowFields(LoadTimeLapseSettings());
  m_status->clear();
  m_start->setEnabled(true);
  m_abort->setEnabled(false);
  UpdateRecordState();
  setEnabled(Camera() != nullptr);
}

// With 3 taken of 10, 1 skipped and 42 seconds left, the pieces are "3/10 ", a loaded text, " 1
// skipped.", " 42s " and a second loaded text. The skipped part appears only above zero.
QString CDlgControlTimer::StatusText() const {
  const CTimeLapse& s = *m_series;
  QString text = QString::asprintf("%i/%i ", s.Taken(), s.Total()) + LoadText(61133);
  if (s.Skipped() > 0) text += QString::asprintf(" %i skipped.", s.Skipped());
  text += QString::asprintf(" %is ", s.SecondsToGo()) + LoadText(61134);
  return text;
}

void CDlgControlTimer::ShowState() {
  const bool running = m_series->Running();
  m_start->setEnabled(!running);
  m_abort->setEnabled(running);
  if (!running) {
    m_status->clear();
  } else if (m_series->Done() > 0) {
    // Until the first still is done, the status line is left as it was.
    m_status->setText(StatusText());
  }
}

void CDlgControlTimer::OnStart() {
  // Enter arrives here through OnOk even while the Start button is disabled, so a running series
  // has to be tested for again.
  if (!Camera() || m_series->Running()) return;
  // The order is duration, then interval, the reverse of the fields on the panel.
  TimeLapseSettings s{ReadNumber(m_duration), ReadNumber(m_interval)};
  RaiseToOneSecond(s);
  // The adjusted numbers go back into the fields before saving, so what is shown, stored and run
  // is the same.
  ShowFields(s);
  SaveTimeLapseSettings(s);
  if (!m_series->Start(s)) {
    kp::ui::MessageBox(this, LoadText(61077), QString(), kp::ui::MB_OK);
  }
}

void CDlgControlTimer::OnAbort() {
  if (!Camera()) return;
  m_series->Abort();
}

void CDlgControlTimer::OnVideoCapture() {
  if (!Camera()) return;
  if (Services() && Services()->record_video) Services()->record_video();
}

void CDlgControlTimer::UpdateRecordState() {
  // Missing services or an unset hook count as not recording.
  const bool recording = Services() && Services()->is_recording && Services()->is_recording();
  m_recordSeconds->setVisible(recording);
  m_video->setIcon(PanelIcon(recording ? 194 : 195));
  // The count restarts on every call, so a call in the middle of a recording sets the shown
  // seconds back.
  m_seconds = 0;
}

void CDlgControlTimer::OnSecondTick() {
  // Seconds are counted by calls, not measured; the first call shows "1 s".
  ++m_seconds;
  ShowText(m_recordSeconds, QString::asprintf("%i s", m_seconds));
}

void CDlgControlTimer::OnFolder() {
  if (!Services() || !Services()->open_folder) return;
  std::string folder = Services()->recording_folder ? Services()->recording_folder() : std::string();
  // An unset hook and an empty answer both fall back to the folder for captured stills.
  if (folder.empty()) folder = Host().Settings().capture_options.folder;
  Services()->open_folder(folder);
}

}  // namespace kp::acquire
