#pragma once
// The dialogs shown while still capture waits on the camera: the capture progress dialog (168,
// "Image Capture Progress") fed by the SDK's progress callback, and the long exposure's wait dialog
// (129) with its countdown. Both have Cancel.
//
// Threads: Qt widgets live on the user-interface thread, so the roles are turned round: the blocking
// take runs on a worker thread (RunWhileShowing) while the user-interface thread shows the dialog,
// application-modal, in a local event loop. The worker and the SDK's threads reach the dialogs only
// through the context's atomics and posted messages.
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

#include "capture/model/long_exposure.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"

class QLabel;

namespace kp::capture {

// Shared by a capture, its progress dialog and the SDK's progress callback. Each field is written by
// one side only: ready and cancelled by the dialog, phase and percent by the SDK thread.
struct CaptureProgressContext {
  std::atomic<int32_t> ready{0};
  std::atomic<int32_t> cancelled{0};
  std::atomic<int32_t> phase{-1};
  std::atomic<int32_t> percent{-1};
  QWidget* dialog = nullptr;
  KORCAM_HANDLE camera = nullptr;
  int32_t abortEnabled = 0;  // Cancel also aborts the SDK's waiting calls
};

// The SDK's progress callback: 0 once Cancel was pressed; a pair equal to the last one is not
// passed on; otherwise stores it and posts kMsgProgress to the dialog when it is up.
int32_t OnCaptureProgress(void* context, int32_t phase, int32_t percent);

class CKoProgress : public kp::ui::CDialog {
 public:
  static constexpr int kIdd = 168;
  static constexpr int kText = 1031;
  static constexpr unsigned kMsgClose = 32771;
  static constexpr unsigned kMsgProgress = 32772;

  CKoProgress(CaptureProgressContext* context, QWidget* parent = nullptr);
  QString Text() const;
  // Cancel: the text says so, cancelled is set and (abort enabled) the SDK's waits are woken.
  void OnCancelPressed();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override { OnCancelPressed(); }

 private:
  CaptureProgressContext* m_context;
  QLabel* m_text;
};

// The long exposure's wait dialog; SetText may be called from any thread.
class CWaitDialog : public kp::ui::CDialog, public ILongExposureUi {
 public:
  static constexpr int kIdd = 129;
  static constexpr int kText = 1004;
  static constexpr unsigned kMsgText = kp::ui::WM_APP;

  CWaitDialog(const QString& caption, const QString& text, CancelSignal* cancel, QWidget* parent = nullptr);
  void SetText(const std::string& text) override;
  QString Text() const;
  bool Cancelled() const { return m_cancelled.load(); }
  void OnCancelPressed();

 protected:
  void reject() override { OnCancelPressed(); }

 private:
  CancelSignal* m_cancel;
  std::atomic<bool> m_cancelled{false};
  QLabel* m_text;
  QMutex m_pendingMutex;  // guards m_pending, the newest text from the capturing thread
  QString m_pending;
};

// Runs work on a worker thread while dialog is shown application-modal; returns when the work has
// ended, with the dialog hidden. Without a dialog the work runs here, blocking. A test hook may watch
// the dialog while it shows.
void RunWhileShowing(QWidget* dialog, const std::function<void()>& work);
// Called with each dialog RunWhileShowing shows, on the user-interface thread (tests).
void SetShownDialogHook(std::function<void(QWidget*)> hook);

}  // namespace kp::capture
