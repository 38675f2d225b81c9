/*
 * Plays a movie held as one SDK handle inside a modal dialog. OnInitDialog opens the file,
 * ShowMovieInfo resets the controls for it, and OnPlayPause starts two timers: one moves the
 * slider and readouts and detects the end, the other copies the current frame into the picture
 * widget. The paused flag and the time/frame mode are shared by the handlers and decide what
 * UpdatePosition reads and what a slider value means. A new movie can be opened after the old one
 * is closed, because OpenMovie keeps a handle it already has.
 */
#include "capture/tools/video/avi_preview.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "capture/tools/video/movie_ui.h"
#include "platform/ui/message_box.h"

namespace kp::capture {
namespace {

const QString kMovieFilter = QStringLiteral("Movie RAW Files (*.kvi)|*.kvi|Movie Files (*.avi)|*.avi|");
const QString kOpenError =
    QStringLiteral("Could not open file. Please check if the file exists and is in the right format.");

QLabel* Label(QWidget* parent, const QString& text, int id) {
  auto* l = new QLabel(text, parent);
  kp::ui::SetControlId(l, id);
  return l;
}

}  // namespace

CMoviePicture::CMoviePicture(QWidget* parent) : QWidget(parent) {
  setMinimumSize(480, 360);
  // Qt does not erase the background with this attribute set, so paintEvent has to cover the whole
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMoviePicture::Refresh(KORCAM_MOVIE movie) {
  int32_t w = 0, h = 0;
  if (movie && korcam_movie_info(movie, &w, &h, nullptr, nullptr) && w > 0 && h > 0) {
    // The image is reallocated when the frame size changes, not for every frame. BGR888 has the
    // byte order of the copied rows, so no channel swap is needed.
    if (m_image.width() != w || m_image.height() != h) m_image = QImage(w, h, QImage::Format_BGR888);
    // The SDK gives rows bottom first; the image wants them top first.
    std::vector<uint8_t> rows(size_t(w) * h * 3);
    if (korcam_movie_read_frame(movie, rows.data())) {
      for (int y = 0; y < h; ++y)
        std::copy_n(rows.data() + size_t(h - 1 - y) * w * 3, size_t(w) * 3, m_image.scanLine(y));
    }
  } else {
    m_image = QImage();
  }
  update();
}

void CMoviePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (m_image.isNull()) return;
  // The largest size with the movie's aspect that fits, then centred: a 640x480 frame in a 480x400
  // widget becomes 480x360 with 20 black rows above and below.
  const QSize fit = m_image.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, m_image);
}

CAVIPreview::CAVIPreview(QWidget* parent, const QString& path)
    : kp::ui::CDialog(IDD_AVI_PREVIEW, parent), m_path(path) {
  setWindowTitle(QStringLiteral("PELLIX CAPTURE AVI Preview"));
  auto* layout = new QVBoxLayout(this);
  auto* infoGrid = new QGridLayout;
  infoGrid->addWidget(new QLabel(QStringLiteral("FILE PATH"), this), 0, 0);
  m_pathText = Label(this, QString(), IDC_PATH);
  m_pathText->setMinimumWidth(360);
  infoGrid->addWidget(m_pathText, 0, 1);
  infoGrid->addWidget(new QLabel(QStringLiteral("AVI INFORMATION"), this), 1, 0);
  m_info = Label(this, QString(), IDC_INFO);
  infoGrid->addWidget(m_info, 1, 1);
  layout->addLayout(infoGrid);

  m_picture = new CMoviePicture(this);
  kp::ui::SetControlId(m_picture, IDC_PICTURE);
  layout->addWidget(m_picture, 1);

  m_frameText = Label(this, QStringLiteral("0 / 0"), IDC_FRAME);
  layout->addWidget(m_frameText, 0, Qt::AlignCenter);
  m_slider = new QSlider(Qt::Horizontal, this);
  kp::ui::SetControlId(m_slider, IDC_SLIDER);
  layout->addWidget(m_slider);
  auto* under = new QHBoxLayout;
  auto* rangeLeft = new QVBoxLayout;
  rangeLeft->addWidget(Label(this, QStringLiteral("0"), IDC_RANGE_FRAME));
  rangeLeft->addWidget(Label(this, QStringLiteral("00:00:000"), IDC_RANGE_TIME));
  under->addLayout(rangeLeft);
  under->addStretch();
  m_time = Label(this, QStringLiteral("00:00:000"), IDC_TIME);
  under->addWidget(m_time);
  m_total = Label(this, QString(), IDC_TOTAL);
  under->addWidget(m_total);
  under->addStretch();
  m_frameCountText = Label(this, QString(), IDC_FRAME_COUNT);
  under->addWidget(m_frameCountText);
  layout->addLayout(under);

  auto* buttons = new QHBoxLayout;
  m_play = new QPushButton(this);
  kp::ui::SetControlId(m_play, IDC_PLAY);
  m_stop = new QPushButton(style()->standardIcon(QStyle::SP_MediaStop), QString(), this);
  kp::ui::SetControlId(m_stop, IDC_STOP);
  buttons->addWidget(m_play);
  buttons->addWidget(m_stop);
  m_showTime = new QRadioButton(QStringLiteral("Display Time"), this);
  kp::ui::SetControlId(m_showTime, IDC_SHOW_TIME);
  m_showFrames = new QRadioButton(QStringLiteral("Display Frame Position"), this);
  kp::ui::SetControlId(m_showFrames, IDC_SHOW_FRAMES);
  buttons->addWidget(m_showTime);
  buttons->addWidget(m_showFrames);
  buttons->addStretch();
  auto* browse = new QPushButton(QStringLiteral("Browse"), this);
  kp::ui::SetControlId(browse, IDC_BROWSE);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  buttons->addWidget(browse);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  SetPlayIcon(kPlayIcon);

  m_timer = new QTimer(this);
  m_paint = new QTimer(this);
  // Position and picture have separate timers, since m_timer runs at the interval from
  // PlayerTimerInterval and m_paint at one derived from the frame rate. OnPlayPause starts both
  // and every stop path has to halt both.
  connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
  connect(m_paint, &QTimer::timeout, this, [this] { m_picture->Refresh(m_movie); });
  connect(m_play, &QPushButton::clicked, this, [this] { OnPlayPause(); });
  connect(m_stop, &QPushButton::clicked, this, [this] { OnStop(); });
  // actionTriggered comes from user actions, not from setValue, so OnTimer and Rewind can move the
  // slider without causing a seek.
  connect(m_slider, &QSlider::actionTriggered, this, [this] {
    // The slider's new position is set after the action; read it then.
    QTimer::singleShot(0, this, [this] { OnSlider(m_slider->value()); });
  });
  connect(m_showTime, &QRadioButton::clicked, this, [this] { OnShowTime(); });
  connect(m_showFrames, &QRadioButton::clicked, this, [this] { OnShowFrames(); });
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

CAVIPreview::~CAVIPreview() { CloseMovie(); }

bool CAVIPreview::TimerRunning() const { return m_timer->isActive(); }

void CAVIPreview::SetPlayIcon(int id) {
  m_playIcon = id;
  m_play->setIcon(style()->standardIcon(id == kPauseIcon ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

// The dialog is closed through queued calls, so reject runs from the event loop after this method
// has returned.
void CAVIPreview::OnInitDialog() {
  if (!QFileInfo(m_path).isFile()) {
    const QString chosen = MovieFiles().AskOpen(this, kMovieFilter);
    if (chosen.isEmpty()) {
      QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
      return;
    }
    m_path = chosen;
  }
  if (m_path.isEmpty() || !OpenMovie()) {
    if (m_path.isEmpty()) kp::ui::MessageBox(this, kOpenError, QStringLiteral("ERROR"));
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    return;
  }
  ShowMovieInfo();
  // ShowMovieInfo leaves the player paused, so this toggle starts playback. OnBrowse makes no such
  // call, and a movie chosen there waits for the Play button.
  OnPlayPause();
}

// Does nothing when a movie is already held. Without a CloseMovie first, a changed m_path would
// still leave the old movie open.
bool CAVIPreview::OpenMovie() {
  if (!m_movie) m_movie = korcam_movie_open(m_path.toUtf8().constData());
  return m_movie != nullptr;
}

void CAVIPreview::CloseMovie() {
  korcam_movie_close(m_movie);
  // The null handle lets OpenMovie open again and makes the timer, slider and play handlers return
  // early.
  m_movie = nullptr;
}

// Needs an open movie. Duration and frame count are read before the slider range and timer
// interval derived from them, and they stay in members for the mode switches and the end test.
void CAVIPreview::ShowMovieInfo() {
  m_paused = 1;
  SetPlayIcon(kPlayIcon);
  m_frameMode = 0;
  m_showTime->setChecked(true);
  m_time->show();
  m_frameText->hide();

  korcam_movie_duration(m_movie, &m_duration.minutes, &m_duration.seconds, &m_duration.milliseconds,
                        &m_duration.microseconds);
  float fps = 0;
  korcam_movie_frame_rate(m_movie, &fps);
  korcam_movie_frame_count(m_movie, &m_frameCount);
  int32_t w = 0, h = 0, kind = -1, bits = 0;
  korcam_movie_info(m_movie, &w, &h, &kind, &bits);
  m_durationUs = ToMicroseconds(m_duration);

  m_total->setText(QString::fromStdString(TotalTimeText(m_duration)));
  m_time->setText(QStringLiteral("00:00:00"));
  m_frameText->setText(QStringLiteral("0 / %1").arg(m_frameCount));
  m_info->setText(QString::fromStdString(MovieDescription(w, h, kind, bits, fps)));
  m_pathText->setText(QFontMetrics(m_pathText->font()).elidedText(m_path, Qt::ElideMiddle, 360));
  m_pathText->setToolTip(m_path);
  m_frameCountText->setText(QString::number(m_frameCount));

  // Microsecond positions beyond the slider's int range are shown in milliseconds' steps.
  m_slider->setRange(0, static_cast<int>(std::min<int64_t>(m_durationUs, INT32_MAX)));
  m_slider->setPageStep(1);
  m_slider->setValue(0);
  korcam_movie_seek_frame(m_movie, 0);
  m_interval = PlayerTimerInterval(m_duration, m_frameCount);
  // Repaint interval in milliseconds: 24 frames per second gives 41, rates above about 66 are held
  // at 15, and rates below 1 at 1000. Without a known rate it is 40.
  const int paint = fps > 0 ? std::clamp(static_cast<int>(1000.0f / fps), 15, 1000) : 40;
  m_paint->setInterval(paint);
  m_picture->Refresh(m_movie);
}

// The argument is a verb that completes the sentence, as in "The movie could not pause." The error
// code is read before anything else can replace it.
void CAVIPreview::ControlFailed(const char* what) {
  const int32_t error = korcam_last_error();
  MovieDebug(QStringLiteral("Error: %1").arg(error));
  MovieDebug(QStringLiteral("The movie could not %1.").arg(QLatin1String(what)));
  kp::ui::MessageBox(this, QStringLiteral("The movie could not %1. Error: %2").arg(QLatin1String(what)).arg(error),
                     QStringLiteral("ERROR"));
}

void CAVIPreview::AttachDisplay() {
  // The window handed to the SDK is the picture widget itself, so it has to outlive playback.
  if (!korcam_movie_control(m_movie, 1, static_cast<KORCAM_WINDOW>(m_picture))) ControlFailed("play");
}

void CAVIPreview::OnPlayPause() {
  if (!m_movie) return;
  // m_paused must be 0 before the first tick, or UpdatePosition would show and read both positions
  // instead of the chosen one.
  if (m_paused) {
    m_timer->start(m_interval);
    m_paint->start();
    SetPlayIcon(kPauseIcon);
    m_paused = 0;
    AttachDisplay();
  } else {
    if (!korcam_movie_control(m_movie, 2, nullptr)) ControlFailed("pause");
    m_paused = 1;
    SetPlayIcon(kPlayIcon);
    m_timer->stop();
    m_paint->stop();
    // The paint timer is off by now, so this refresh brings the picture to the frame where
    // playback paused.
    m_picture->Refresh(m_movie);
  }
}

void CAVIPreview::OnStop() {
  // The SDK is asked to pause only while playing; a stop in the paused state just rewinds.
  if (m_movie && !m_paused) {
    if (!korcam_movie_control(m_movie, 2, nullptr)) ControlFailed("pause");
  }
  m_paused = 1;
  SetPlayIcon(kPlayIcon);
  m_timer->stop();
  m_paint->stop();
  // m_paused is already 1 here, so the UpdatePosition inside Rewind refreshes both readouts to the
  // start position.
  Rewind();
}

void CAVIPreview::Rewind() {
  if (m_movie) korcam_movie_seek_frame(m_movie, 0);
  m_slider->setValue(0);
  UpdatePosition();
  m_picture->Refresh(m_movie);
}

// While paused both readouts are shown and read; while playing, just the one of the current mode.
// m_positionUs therefore stays at its last value during playback in frame mode.
void CAVIPreview::UpdatePosition() {
  if (m_paused) {
    m_frameText->show();
    m_time->show();
  } else {
    m_frameText->setVisible(m_frameMode != 0);
    m_time->setVisible(m_frameMode == 0);
  }
  if (!m_movie) return;
  if (m_frameMode || m_paused) {
    korcam_movie_frame_position(m_movie, &m_frame);
    m_frameText->setText(QString::number(m_frame));
  }
  if (!m_frameMode || m_paused) {
    korcam_movie_time_position(m_movie, &m_position.minutes, &m_position.seconds, &m_position.milliseconds,
                               &m_position.microseconds);
    m_positionUs = ToMicroseconds(m_position);
    m_time->setText(QString::fromStdString(TimeText(m_position)));
  }
}

// UpdatePosition runs first because the slider below takes m_positionUs in time mode. The slider's
// unit follows the mode: frames or microseconds.
void CAVIPreview::OnTimer() {
  if (!m_movie) {
    m_timer->stop();
    return;
  }
  UpdatePosition();
  // Frame position read in both modes: the end is the last frame, whichever readout is shown.
  korcam_movie_frame_position(m_movie, &m_frame);
  const QSignalBlocker block(m_slider);
  // The limit keeps the cast within int: 2147483647 microseconds are about 35 minutes 47 seconds,
  // and later positions leave the slider at that value.
  m_slider->setValue(static_cast<int>(m_frameMode ? m_frame : std::min<int64_t>(m_positionUs, INT32_MAX)));
  // OnStop also rewinds, so a movie that reaches its end returns to frame 0 and waits paused.
  if (PlayerAtEnd(m_frame, m_frameCount)) OnStop();
}

void CAVIPreview::OnSlider(int p) {
  if (!m_movie) return;
  if (m_frameMode) {
    korcam_movie_seek_frame(m_movie, p);
  } else {
    const MovieTime t = SplitMicroseconds(p);
    korcam_movie_seek_time(m_movie, t.minutes, t.seconds, t.milliseconds, t.microseconds);
  }
  UpdatePosition();
  // During playback the paint timer fetches the new frame; while paused nothing else would.
  if (m_paused) m_picture->Refresh(m_movie);
}

// The mode flag, the slider range and the readout have to change together, since OnTimer and
// OnSlider interpret the slider by m_frameMode. When paused, UpdatePosition shows the time label
// again.
void CAVIPreview::OnShowFrames() {
  m_frameMode = 1;
  m_showFrames->setChecked(true);
  m_time->hide();
  m_frameText->show();
  m_slider->setRange(0, static_cast<int>(std::min<int64_t>(m_frameCount, INT32_MAX)));
  m_slider->setPageStep(1);
  UpdatePosition();
}

void CAVIPreview::OnShowTime() {
  m_frameMode = 0;
  m_showTime->setChecked(true);
  m_time->show();
  m_frameText->hide();
  m_slider->setRange(0, static_cast<int>(std::min<int64_t>(m_durationUs, INT32_MAX)));
  // In microseconds, so a page step moves the slider by one second.
  m_slider->setPageStep(1000000);
  UpdatePosition();
}

// m_path and the open movie are replaced after the checks have passed, so a cancelled or rejected
// choice leaves the current movie in use.
void CAVIPreview::OnBrowse() {
  const QString chosen = MovieFiles().AskOpen(this, kMovieFilter);
  if (chosen.isEmpty() || !(chosen.endsWith(QStringLiteral(".kvi")) || chosen.endsWith(QStringLiteral(".avi")))) return;
  // Looks at the file name alone, not its folders: "clip..kvi" is refused.
  if (QFileInfo(chosen).fileName().contains(QStringLiteral(".."))) {
    kp::ui::MessageBox(this, QStringLiteral("File format should be *.kvi or *.avi."), QStringLiteral("ERROR"));
    return;
  }
  m_pathText->setText(QFontMetrics(m_pathText->font()).elidedText(chosen, Qt::ElideMiddle, 360));
  if (!QFileInfo(chosen).isFile()) {
    kp::ui::MessageBox(this, QStringLiteral("Invalid file name."), QStringLiteral("ERROR"));
    return;
  }
  m_path = chosen;
  // The old movie's timer must not run on while no movie is open.
  m_timer->stop();
  m_paint->stop();
  m_paused = 1;
  SetPlayIcon(kPlayIcon);
  CloseMovie();
  if (!OpenMovie()) {
    kp::ui::MessageBox(this, kOpenError, QStringLiteral("ERROR"));
    // Clears the last picture of the closed movie. The dialog stays open without a movie, and
    // Browse can choose another.
    m_picture->Refresh(nullptr);
    return;
  }
  ShowMovieInfo();
}

}  // namespace kp::capture
