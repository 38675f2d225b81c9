#pragma once
// The capture panel (dialog 183): the camera's presets (select, Add,
// Remove, Update), whole-image and area white balance, and the Capture
// button. A preset carries the application's calibration: it is copied
// into the camera's parameters before a preset is created or updated, and
// back out when one is selected.
//
// The list always shows the camera's presets in order with its `current`
// selected. Update is enabled after a camera change while a preset is
// selected, and disabled after Add, Update, Remove and a selection.
#include "acquire/panels/camera_panel.h"

class QComboBox;
class QPushButton;

namespace kp::acquire {

class CDlgCapture : public CCameraPanel {
 public:
  enum : int { kList = 1171, kAdd = 1172, kRemove = 1173, kUpdate = 1443, kCapture = 1097, kWhiteBalance = 1162,
               kAreaWhiteBalance = 1106 };

  CDlgCapture(CWorkspaceHost& host, QWidget* parent = nullptr);

  void OnInitDialog();
  void Refresh();
  // With a camera: Update enabled exactly when the list has a selection.
  void EnableUpdatePreset();

  void OnAdd();
  void OnRemove();
  void OnUpdate();
  void OnSelect(int index);
  void OnWhiteBalance();
  void OnAreaWhiteBalance();
  void OnCapture();

  QComboBox* List() const { return m_list; }

 private:
  void FillList();

  QComboBox* m_list;
  QPushButton* m_add;
  QPushButton* m_remove;
  QPushButton* m_update;
  QPushButton* m_capture;
  QPushButton* m_whiteBalance;
  QPushButton* m_areaWhiteBalance;
};

}  // namespace kp::acquire
