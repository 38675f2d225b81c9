#pragma once
// The light source as the camera's colour conversion uses it
// (`parameters`.`light_source`, 0 .. 5): the task pane's panel (dialog 204)
// and the modal "Light Source" dialog (182). Neither writes a camera
// property: the conversion reads the field for every frame.
#include <QDialog>

#include "acquire/panels/camera_panel.h"

class QButtonGroup;

namespace kp::acquire {

// Radio buttons in light-source order: Fluorescent, Daylight,
// Incandescent, Xenon, Halogen, LED.
inline constexpr int kLightSources = 6;
inline constexpr int kLightControlIds[kLightSources] = {1202, 1047, 1049, 1203, 1204, 1205};

class CDlgLight : public CCameraPanel {
 public:
  CDlgLight(CWorkspaceHost& host, QWidget* parent = nullptr);

  void OnInitDialog();
  // Enabled with a camera and showing its light source; disabled without.
  void RefreshFromCamera();
  // Shows the camera's light source (enabled state untouched).
  void RefreshValues();
  int Selection() const;

 private:
  void OnClicked(int source);
  QButtonGroup* m_group;
};

class CDlgKelvin : public QDialog {
 public:
  // refreshPanel: the task pane's light panel shows the camera's value;
  // enableUpdatePreset: the capture panel's EnableUpdatePreset.
  CDlgKelvin(CWorkspaceHost& host, std::function<void()> refreshPanel, std::function<void()> enableUpdatePreset,
             QWidget* parent = nullptr);

  int selection = 0;
  int initial = 0;

  int exec() override;
  void accept() override;
  void reject() override;

 private:
  void OnClicked(int source);
  CWorkspaceHost& m_host;
  std::function<void()> m_refreshPanel;
  std::function<void()> m_enableUpdatePreset;
  QButtonGroup* m_group;
};

}  // namespace kp::acquire
