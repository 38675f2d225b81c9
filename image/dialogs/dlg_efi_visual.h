#pragma once
// The "Multi-Focus Composition" dialog (resource 206): starts the multi-focus
// worker over the Field Group, shows each slice's shift and time, the
// progress and the time left, and aborts the run. It can be closed only
// while no run is in progress, so the job and the Field Group outlive the
// worker.
//
// The worker reports with sent messages (it waits until each is handled):
// kFocusProgress (wParam slice i, lParam count N), kFocusDone, and
// kFocusStopped (wParam slice reached, lParam 1 aborted / 0 invalid input).
// The dialog handles each, then calls the view's hook of the same name.
//
// User-interface thread, except the worker.
#include <QString>

#include <functional>
#include <thread>

#include "image/compose/multi_focus.h"
#include "image/field_list.h"
#include "platform/ui/dialog.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kp {

class CDlgEfiVisual : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 206;
  static constexpr int kStepLabel = 1288, kStepEdit = 1287, kStartButton = 1289, kSliceList = 1293, kStatus = 1294,
                       kProgress = 1295;
  static constexpr unsigned kFocusDone = 0x0400 + 210;
  static constexpr unsigned kFocusStopped = 0x0400 + 211;
  static constexpr unsigned kFocusProgress = 0x0400 + 212;

  // What the view does on the worker's reports (after the dialog's own part).
  struct ViewHooks {
    std::function<void(int slice, int count)> progress;
    std::function<void()> done;
    std::function<void(int slice, bool aborted)> stopped;
  };

  // job: alive for the whole modal run; its field reader and count are set
  // here from `fields`. text: the string table (ids 61128..61138).
  CDlgEfiVisual(MultiFocusJob& job, const CFieldList& fields, std::function<QString(unsigned)> text, ViewHooks hooks,
                QWidget* parent = nullptr);
  ~CDlgEfiVisual() override;

  bool IsRunning() const { return m_running; }
  // Start while idle, abort while running (the Start/Abort button).
  void OnStart();
  QString StatusText() const;
  QTableWidget* SliceList() const { return m_list; }
  QProgressBar* Progress() const { return m_progress; }
  QPushButton* StartButton() const { return m_start; }
  QLineEdit* StepEdit() const { return m_step; }

  void reject() override;

 protected:
  void OnInitDialog() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnProgress(int slice, int count);
  void OnFinished(const QString& status, bool backToStart);
  void JoinWorker();

  MultiFocusJob& m_job;
  const CFieldList& m_fields;
  std::function<QString(unsigned)> m_text;
  ViewHooks m_hooks;
  QLineEdit* m_step = nullptr;
  QPushButton* m_start = nullptr;
  QTableWidget* m_list = nullptr;
  QLineEdit* m_status = nullptr;
  QProgressBar* m_progress = nullptr;
  bool m_running = false;
  int m_count = 0;
  std::thread m_worker;
};

}  // namespace kp
