/*
 * Shows a message while a movie is recorded or converted. The seconds given to the constructor
 * pick the mode in OnInitDialog: below 1 the text stands still, otherwise a timer drives OnTick.
 * Each tick either updates the text or, once the time is up, ends the dialog.
 */
#include "capture/tools/video/avi_capture_progress.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "capture/model/movie_rules.h"
#include "capture/tools/video/movie_ui.h"

namespace kp::capture {

CAVICaptureProgress::CAVICaptureProgress(QWidget* parent, int seconds, const QString& text)
    : kp::ui::CDialog(IDD_AVI_PROGRESS, parent), m_seconds(seconds), m_text(text) {
  auto* layout = new QVBoxLayout(this);
  m_label = new QLabel(this);
  m_label->setAlignment(Qt::AlignCenter);
  m_label->setMinimumWidth(380);
  m_label->setWordWrap(true);
  layout->addWidget(m_label);
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  layout->addWidget(m_cancel, 0, Qt::AlignCenter);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  m_timer = new QTimer(this);
  m_timer->setInterval(1000);
  connect(m_timer, &QTimer::timeout, this, [this] { OnTick(); });
}

void CAVICaptureProgress::OnInitDialog() {
  setWindowTitle(QStringLiteral("Pellix Capture"));
  if (m_seconds < 1) {
    m_label->setText(m_text);
    m_cancel->hide();
    return;
  }
  m_label->setText(QString::fromStdString(ProgressStartText(m_text.toStdString(), m_seconds)));
  m_cancel->show();
  m_elapsed = 0;
  m_timer->start();
}

void CAVICaptureProgress::OnTick() {
  // Tested before the count moves: the first tick works with 0 and leaves Elapsed() at 1. Stopping
  // the timer keeps later ticks from accepting again.
  if (ProgressFinished(m_elapsed, m_seconds)) {
    m_timer->stop();
    accept();
    return;
  }
  m_label->setText(QString::fromStdString(ProgressTickText(m_text.toStdString(), m_elapsed, m_seconds)));
  ++m_elapsed;
}

QString CAVICaptureProgress::LabelText() const { return m_label->text(); }
// isHidden reports the button's own state, so the dialog need not be on screen.
bool CAVICaptureProgress::CancelVisible() const { return !m_cancel->isHidden(); }

}  // namespace kp::capture
