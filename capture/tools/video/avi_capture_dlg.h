#pragma once
// The movie dialog (resource 169, "AVI Capture Settings"): the recording's file name, kind, duration,
// previewing and file numbering, and the recording itself (started and stopped by the main dialog's
// Record command). Kinds: 0 "8-bit raw KVI" (the SDK's movie renamed), 1 "24-bit Standard AVI",
// 2 "32-bit Standard AVI", 3 "XVid AVI" (listed only when the SDK can write it), converted from the raw
// recording. The recording goes to the final name with ".tmp" in place of its extension; a recording
// is never lost: a failed conversion or rename keeps that file and says where it is.
// User-interface thread only.
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/korcamapi/korcamapi.h"
#include "platform/ui/dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kp::capture {

class CMovieRecorder;

struct MovieSettings {
  int32_t kind = 0;
  QString fileName;
  int32_t duration = 0;  // 15, 30, 60, -1 unlimited, or any other positive number
  int32_t captureWhilePreviewing = 0;
  int32_t fileIndexOn = 0;
  int16_t indexStart = 0;
  int16_t indexInterval = 1;
};

class CAVICaptureDlg : public kp::ui::CDialog {
  // A meta-object of its own, so that findChild tells it from the console's other dialogs.
  Q_OBJECT

 public:
  enum : int {
    IDC_FILE_NAME = 1001,
    IDC_BROWSE = 1002,
    IDC_KIND = 1003,
    IDC_15 = 1004,
    IDC_30 = 1005,
    IDC_60 = 1006,
    IDC_OTHER = 1007,
    IDC_OTHER_SECONDS = 1008,
    IDC_UNLIMITED = 1009,
    IDC_PREVIEWING = 1010,
    IDC_INDEX_ON = 1011,
    IDC_INDEX_START = 1012,
    IDC_INDEX_INTERVAL = 1013,
    IDC_PLAY = 1014,
    IDC_PLAY_SHELL = 1015,
    IDC_CLOSE = 1016,
    IDC_RECORD = 1017
  };

  // preview: the live preview window (hidden while recording without display); window: the same
  // window as the SDK knows it. camera: the console's open camera.
  CAVICaptureDlg(QWidget* parent, QWidget* preview, KORCAM_WINDOW window, KORCAM_HANDLE camera);
  ~CAVICaptureDlg() override;

  void SetSettings(const MovieSettings& s);
  MovieSettings GetSettings() const;
  void UpdateControls();

  // The main dialog's Record command while idle: 0 when it ended before any recording step, else 1;
  // done is 1 after a timed recording, a rejected duration or a failed start (Record shows idle).
  int StartRecording(int& done);
  // Record while an unlimited recording runs.
  int StopRecording();
  int OnPlay();
  void OnRecord();
  void OnBrowse();
  void OnFileTypeChanged();
  void OnPlayInShell();
  void OnClose();

  bool Recording() const { return m_recording != 0; }
  const QString& LastRecordedFile() const { return m_lastRecorded; }
  int32_t IndexCounter() const { return m_indexCounter; }
  bool XvidListed() const;
  // 16-bit output refuses recording (read when a recording starts).
  void SetSixteenBitOutput(bool on) { m_sixteenBit = on; }

 protected:
  void OnInitDialog() override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void ReadControls();
  void RefreshIndexControls();
  void SetRecordingUi(bool idle);
  bool Question(const QString& text);
  // Renames or converts the recording (temp) into the final file.
  void FinishFile(const std::string& temp, const std::string& final);
  void RestartDisplay();
  bool StopStream();
  std::string IndexedFinalName(const std::string& name) const;

  QWidget* m_preview;
  KORCAM_WINDOW m_window;
  KORCAM_HANDLE m_camera;
  int32_t m_recording = 0;
  QString m_fileName;
  QString m_lastRecorded;
  std::unique_ptr<CMovieRecorder> m_recorder;
  int32_t m_kind = 0;
  int32_t m_duration = 0;
  int32_t m_previewing = 0;
  int32_t m_indexOn = 0;
  int16_t m_indexStart = 0;
  int16_t m_indexInterval = 1;
  int32_t m_indexCounter = 0;
  bool m_sixteenBit = false;
  std::string m_finalName, m_tempName;  // of the running unlimited recording

  QLineEdit* m_name;
  QComboBox* m_kindList;
  QRadioButton* m_d15;
  QRadioButton* m_d30;
  QRadioButton* m_d60;
  QRadioButton* m_other;
  QRadioButton* m_unlimited;
  QLineEdit* m_otherSeconds;
  QCheckBox* m_previewBox;
  QCheckBox* m_indexBox;
  QLineEdit* m_start;
  QLineEdit* m_interval;
  QPushButton* m_playShell;
  QPushButton* m_record;
};

}  // namespace kp::capture
