#pragma once
// The seven camera panels of the task pane's Imaging Control page as one
// set: it makes them, wires their calls to one another, registers itself
// with the workspace host as its camera panels and the capture options
// panel's MakeFileName as the host's capture file namer, and undoes both
// when it goes. The panels themselves belong to whoever shows them (the
// task pane); the set only points at them and copes with their deletion.
//
// Groups of the Imaging Control page: 1 capture, 2 camera, 3 capture
// options, 4 time lapse, 5 flip, 6 light source, 7 colour.
#include <QPointer>

#include <functional>
#include <memory>

#include "acquire/panels/camera_panel.h"
#include "acquire/panels/dlg_capture.h"
#include "acquire/panels/dlg_control_acquisition.h"
#include "acquire/panels/dlg_control_camera.h"
#include "acquire/panels/dlg_control_ex.h"
#include "acquire/panels/dlg_control_timer.h"
#include "acquire/panels/dlg_light.h"

namespace kp::acquire {

class CCameraPanels : public CCameraPanelsSink {
 public:
  static constexpr int kGroups = 7;

  // timer: the time-lapse clock (null: a window timer).
  CCameraPanels(CWorkspaceHost& host, PanelServices services, std::unique_ptr<ITickTimer> timer = nullptr);
  ~CCameraPanels() override;
  CCameraPanels(const CCameraPanels&) = delete;
  CCameraPanels& operator=(const CCameraPanels&) = delete;

  // The panel of group 1..7, to be put into the task pane (which then owns
  // it); null for another group or once it was deleted.
  QWidget* GroupPanel(int group) const;
  // Opens every panel: translated by its dialog id and filled from the
  // camera. Call once they are placed.
  void OnInitDialogs();

  // The Light Source dialog, modal.
  int RunLightSourceDialog(QWidget* parent);

  CDlgCapture* Capture() const { return m_capture; }
  CDlgControlCamera* CameraPanel() const { return m_camera; }
  CDlgControlAcquisition* Acquisition() const { return m_acquisition; }
  CDlgControlTimer* Timer() const { return m_timer; }
  CDlgControlGeometry* Geometry() const { return m_geometry; }
  CDlgLight* Light() const { return m_light; }
  CDlgControlEx* Colour() const { return m_colour; }

  // CCameraPanelsSink
  void UpdatePreviewButton() override;
  void ShowExposure() override;
  void ToggleAutoExposure() override;
  void OnSecondTick() override;
  void UpdateRecordState() override;
  void EnableUpdatePreset() override;
  void ShowTemperature() override;
  void Refresh() override;
  void SetPanelsEnabled(bool enabled) override;

 private:
  CWorkspaceHost& m_host;
  PanelServices m_services;
  PanelLinks m_links;
  QPointer<CDlgCapture> m_capture;
  QPointer<CDlgControlCamera> m_camera;
  QPointer<CDlgControlAcquisition> m_acquisition;
  QPointer<CDlgControlTimer> m_timer;
  QPointer<CDlgControlGeometry> m_geometry;
  QPointer<CDlgLight> m_light;
  QPointer<CDlgControlEx> m_colour;
};

}  // namespace kp::acquire
