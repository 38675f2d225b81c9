#pragma once
// The progress window of timed recordings and conversions (resource 170, caption "Pellix Capture").
// With seconds below 1 it only shows its text (conversions, shown modeless); otherwise it counts the
// seconds on a one-second timer and ends with OK after the last one, or with Cancel.
#include <QString>

#include "platform/ui/dialog.h"

class QLabel;
class QPushButton;
class QTimer;

namespace kp::capture {

class CAVICaptureProgress : public kp::ui::CDialog {
 public:
  CAVICaptureProgress(QWidget* parent, int seconds, const QString& text);

  // One timer tick; the timer calls it every second.
  void OnTick();
  int Elapsed() const { return m_elapsed; }
  QString LabelText() const;
  bool CancelVisible() const;

 protected:
  void OnInitDialog() override;

 private:
  int m_seconds;
  int m_elapsed = 0;
  QString m_text;
  QLabel* m_label;
  QPushButton* m_cancel;
  QTimer* m_timer;
};

}  // namespace kp::capture
