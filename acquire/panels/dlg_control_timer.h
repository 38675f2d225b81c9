#pragma once
// The time-lapse panel (dialog 185): a series of stills every interval for
// the duration (acquire/model/time_lapse.h), the Video Capture button with
// the seconds the recording has run, and the button that opens the
// recordings' folder. Enter starts the series, Escape aborts it.
#include <memory>

#include "acquire/model/time_lapse.h"
#include "acquire/panels/camera_panel.h"

class QPushButton;

namespace kp::acquire {

class CDlgControlTimer : public CCameraPanel {
 public:
  enum : int { kInterval = 1107, kDuration = 1108, kStatus = 1071, kRecordSeconds = 1639, kStart = 1, kAbort = 2,
               kVideo = 1632, kFolder = 1640 };

  // timer: the series' clock; null for a window timer of the panel's own.
  CDlgControlTimer(CWorkspaceHost& host, QWidget* parent = nullptr, std::unique_ptr<ITickTimer> timer = nullptr);
  ~CDlgControlTimer() override;

  void OnInitDialog();
  // Stops a running series and reloads the settings.
  void Reset();
  void UpdateRecordState();
  void OnSecondTick();

  void OnOk() override { OnStart(); }
  void OnCancel() override { OnAbort(); }
  void OnStart();
  void OnAbort();
  void OnVideoCapture();
  void OnFolder();

  const CTimeLapse& Series() const { return *m_series; }
  QString StatusText() const;

 private:
  void ShowState();
  void ShowFields(const TimeLapseSettings& s);

  std::unique_ptr<ITickTimer> m_timer;
  std::unique_ptr<CTimeLapse> m_series;
  QLineEdit* m_interval;
  QLineEdit* m_duration;
  QLineEdit* m_status;
  QLineEdit* m_recordSeconds;
  QPushButton* m_start;
  QPushButton* m_abort;
  QPushButton* m_video;
  QPushButton* m_folder;
  int m_seconds = 0;
};

}  // namespace kp::acquire
