/*
 * Keeps a dialog responsive while a blocking capture runs, and carries progress and Cancel between
 * the threads. RunWhileShowing puts the work on a worker thread and holds the user-interface
 * thread in a local event loop. Progress is stored in shared state first, then a posted message
 * makes the dialog read it. Cancel travels the other way through flags and signals, and
 * RunWhileShowing hides the dialog only when the work itself has returned.
 */
#include "capture/main/progress_dialogs.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

namespace kp::capture {

namespace {

std::function<void(QWidget*)>& ShownHook() {
  static std::function<void(QWidget*)> hook;
  return hook;
}

QLabel* AddTextAndCancel(kp::ui::CDialog* dialog, int textId, const QString& text, std::function<void()> cancel) {
  auto* layout = new QVBoxLayout(dialog);
  auto* label = new QLabel(text, dialog);
  label->setAlignment(Qt::AlignCenter);
  label->setMinimumWidth(280);
  kp::ui::SetControlId(label, textId);
  layout->addWidget(label);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, std::move(cancel));
  layout->addWidget(buttons);
  return label;
}

}  // namespace

int32_t OnCaptureProgress(void* context, int32_t phase, int32_t percent) {
  auto* c = static_cast<CaptureProgressContext*>(context);
  if (c->cancelled.load()) return 0;
  if (c->phase.load() == phase && c->percent.load() == percent) return 1;
  c->phase = phase;
  c->percent = percent;
  // ready is tested before dialog because showEvent stores them in the opposite order, so a set
  // ready means a valid pointer. Progress that arrives earlier is stored but not posted.
  if (c->ready.load() && c->dialog) kp::ui::PostMessage(c->dialog, CKoProgress::kMsgProgress, 0, 0);
  return 1;
}

CKoProgress::CKoProgress(CaptureProgressContext* context, QWidget* parent)
    : kp::ui::CDialog(kIdd, parent), m_context(context) {
  setWindowTitle(QStringLiteral("Image Capture Progress"));
  m_text = AddTextAndCancel(this, kText, QStringLiteral("Preparing to Capture...\n\nAvoid Moving Camera."),
                            [this] { OnCancelPressed(); });
  kp::ui::OnMessage(this, kMsgProgress, [this](kp::ui::WPARAM, kp::ui::LPARAM) {
    // A progress message may still be queued when Cancel is pressed; without this test it would
    // overwrite the cancelling text.
    if (m_context->cancelled.load()) return kp::ui::LRESULT{0};
    const int32_t phase = m_context->phase.load(), percent = m_context->percent.load();
    // Phase 0 at 40 percent reads "Acquiring Images: 40 %" with processing at 0 %; in another
    // phase acquiring counts as finished and the percentage belongs to processing.
    m_text->setText(phase == 0 ? QStringLiteral("Acquiring Images: %1 %\n\nProcessing: 0 %").arg(percent)
                               : QStringLiteral("Acquiring Images: 100 %\n\nProcessing: %1 %").arg(percent));
    return kp::ui::LRESULT{1};
  });
}

void CKoProgress::showEvent(QShowEvent* event) {
  kp::ui::CDialog::showEvent(event);
  m_context->dialog = this;
  m_context->ready = 1;
}

QString CKoProgress::Text() const { return m_text->text(); }

void CKoProgress::OnCancelPressed() {
  m_text->setText(QStringLiteral("Cancelling the capture. Please wait."));
  m_context->cancelled = 1;
  if (m_context->abortEnabled) korcam_abort_capture(m_context->camera);
}

CWaitDialog::CWaitDialog(const QString& caption, const QString& text, CancelSignal* cancel, QWidget* parent)
    : kp::ui::CDialog(kIdd, parent), m_cancel(cancel) {
  setWindowTitle(caption);
  m_text = AddTextAndCancel(this, kText, text, [this] { OnCancelPressed(); });
  kp::ui::OnMessage(this, kMsgText, [this](kp::ui::WPARAM, kp::ui::LPARAM) {
    QMutexLocker lock(&m_pendingMutex);
    m_text->setText(m_pending);
    return kp::ui::LRESULT{1};
  });
}

void CWaitDialog::SetText(const std::string& text) {
  {
    // The lock ends before the message is posted. Two quick calls may leave two messages queued,
    // and both then show the newer text.
    QMutexLocker lock(&m_pendingMutex);
    m_pending = QString::fromStdString(text);
  }
  kp::ui::PostMessage(this, kMsgText, 0, 0);
}

QString CWaitDialog::Text() const { return m_text->text(); }

void CWaitDialog::OnCancelPressed() {
  // Set before the signal, so that a thread woken by it already finds Cancelled() true.
  m_cancelled = true;
  if (m_cancel) m_cancel->Set();
}

void RunWhileShowing(QWidget* dialog, const std::function<void()>& work) {
  // Without a dialog the take blocks the user-interface thread, as a short take may.
  if (!dialog) {
    work();
    return;
  }
  std::atomic<bool> done{false};
  QEventLoop loop;
  QPointer<QEventLoop> guard(&loop);
  std::thread worker([&] {
    work();
    done = true;
    // Queued, so quit runs on the thread that owns the loop. done is set first: if showing the
    // dialog already consumed the quit, the loop below is not entered at all.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  if (dialog) {
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    if (ShownHook()) ShownHook()(dialog);
  }
  while (!done.load()) loop.exec();
  // The worker uses done and loop by reference, even after setting done, so it must end before
  // they go out of scope.
  worker.join();
  // Messages the worker posted last are handled before the dialog goes.
  QCoreApplication::processEvents();
  if (dialog) dialog->hide();
}

void SetShownDialogHook(std::function<void(QWidget*)> hook) { ShownHook() = std::move(hook); }

}  // namespace kp::capture
