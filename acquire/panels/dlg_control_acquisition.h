#pragma once
// The capture options panel (dialog 178): averaging, subsampling or pixel
// shift, destination, the file name scheme and switches of a still capture
// (profile section CAPTURE_OPTIONS, kept in the application's settings),
// and the camera's alternate exposure and gain pairs. Every option is
// written into the settings as soon as its control changes. MakeFileName
// names every capture file (see acquire/model/capture_naming.h).
#include <string>

#include "acquire/model/capture_naming.h"
#include "acquire/panels/camera_panel.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace kp::acquire {

class CDlgControlAcquisition : public CCameraPanel {
 public:
  enum : int {
    kAverage1 = 1163, kResample1 = 1167, kLevelGroup = 1222,
    kToFile = 1099, kToFieldGroup = 1102, kToBoth = 1118,
    kFullField = 1116, kPreview = 1120, kVerify = 1131, kIncrement = 1132, kBit16 = 1301, kSnapshot = 1618,
    kAlternate = 1311,
    kFileName = 1100, kChoose = 1101,
    kAlternateList = 1625, kAlternateExposure = 1621, kAlternateGain = 1622, kMaxExposure = 1626,
    kMaxGain = 1627, kAddAlternate = 1623, kRemoveAlternate = 1624,
  };

  CDlgControlAcquisition(CWorkspaceHost& host, QWidget* parent = nullptr);

  void OnInitDialog();
  void Refresh();
  // The next still (video false) or recording (video true) file name; the
  // name field shows the still name.
  std::string MakeFileName(bool video);
  void UpdateModeLabel();
  void UpdateOptionStates();
  // How "..." finds out whether a file exists (tests replace it).
  void SetFileExists(FileExistsFn exists) { m_exists = std::move(exists); }

  void OnOk() override { ApplyAlternateEdits(); }
  void OnCancel() override { ApplyAlternateEdits(); }
  void ApplyAlternateEdits();
  void OnChooseFile();
  // The chosen path of "..." taken as the dialog would return it.
  void AcceptChosenFile(const QString& path);
  void OnAddAlternate();
  void OnRemoveAlternate();
  void OnSelectAlternate(int index);

 private:
  CaptureOptions& Options() const;
  void ReadControls();
  void ShowControls();
  void FillAlternates();
  void ShowAlternate();
  float MaxAlternateExposure() const;
  float MaxAlternateGain() const;

  QGroupBox* m_levelGroup;
  QButtonGroup* m_average;
  QButtonGroup* m_resample;
  QButtonGroup* m_to;
  QCheckBox* m_fullField;
  QCheckBox* m_preview;
  QCheckBox* m_verify;
  QCheckBox* m_increment;
  QCheckBox* m_bit16;
  QCheckBox* m_snapshot;
  QCheckBox* m_alternate;
  QLineEdit* m_fileName;
  QPushButton* m_choose;
  QComboBox* m_alternates;
  QLineEdit* m_alternateExposure;
  QLineEdit* m_alternateGain;
  QLineEdit* m_maxExposure;
  QLineEdit* m_maxGain;
  QPushButton* m_addAlternate;
  QPushButton* m_removeAlternate;
  FileExistsFn m_exists = FileExists;
};

}  // namespace kp::acquire
