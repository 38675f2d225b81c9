/*
 * Creates the seven camera panels, connects them to one another and to the workspace host, and
 * passes the application's calls on to the right panel. A camera change in one panel reaches the
 * others through m_links, whose callbacks lead back into this object. The host gets a pointer to
 * this object and a file namer, both withdrawn on destruction. The constructor does not initialise
 * the dialogs, so the owner calls OnInitDialogs separately.
 */
#include "acquire/panels/camera_panels.h"

namespace kp::acquire {

CCameraPanels::CCameraPanels(CWorkspaceHost& host, PanelServices services, std::unique_ptr<ITickTimer> timer)
    : m_host(host), m_services(std::move(services)) {
  m_capture = new CDlgCapture(host);
  m_camera = new CDlgControlCamera(host);
  m_acquisition = new CDlgControlAcquisition(host);
  m_timer = new CDlgControlTimer(host, nullptr, std::move(timer));
  m_geometry = new CDlgControlGeometry(host);
  m_light = new CDlgLight(host);
  m_colour = new CDlgControlEx(host);

  // The callbacks capture this and the panels keep pointers to m_links and m_services, so the
  // object must stay at one address.
  m_links.enable_update_preset = [this] { EnableUpdatePreset(); };
  m_links.refresh_values = [this] {
    if (m_geometry) m_geometry->RefreshValues();
    if (m_camera) m_camera->RefreshValues();
    if (m_light) m_light->RefreshValues();
    if (m_colour) m_colour->RefreshValues();
  };
  m_links.light_refresh_values = [this] {
    if (m_light) m_light->RefreshValues();
  };
  for (int g = 1; g <= kGroups; ++g) {
    // The cast relies on GroupPanel returning a CCameraPanel for each group from 1 to kGroups; a
    // new group needs its case there too.
    auto* panel = static_cast<CCameraPanel*>(GroupPanel(g));
    panel->SetLinks(&m_links);
    panel->SetServices(&m_services);
  }
  m_host.SetCameraPanels(this);
  m_host.SetCaptureNamer([this](bool video) { return m_acquisition ? m_acquisition->MakeFileName(video) : std::string(); });
}

CCameraPanels::~CCameraPanels() {
  // The host is detached before any panel is deleted, so it can't reach a panel through this
  // object during the teardown.
  m_host.SetCameraPanels(nullptr);
  m_host.SetCaptureNamer({});
  // Panels nobody took are ours to delete.
  for (int g = 1; g <= kGroups; ++g) {
    QWidget* panel = GroupPanel(g);
    // A panel with a parent is left to that parent, as Qt deletes children with it; deleting it
    // here too would compete with that ownership.
    if (panel && !panel->parent()) delete panel;
  }
}

QWidget* CCameraPanels::GroupPanel(int group) const {
  switch (group) {
    case 1: return m_capture;
    case 2: return m_camera;
    case 3: return m_acquisition;
    case 4: return m_timer;
    case 5: return m_geometry;
    case 6: return m_light;
    case 7: return m_colour;
    default: return nullptr;
  }
}

void CCameraPanels::OnInitDialogs() {
  if (m_capture) m_capture->OnInitDialog();
  if (m_camera) m_camera->OnInitDialog();
  if (m_acquisition) m_acquisition->OnInitDialog();
  if (m_timer) m_timer->OnInitDialog();
  if (m_geometry) m_geometry->OnInitDialog();
  if (m_light) m_light->OnInitDialog();
  if (m_colour) m_colour->OnInitDialog();
}

int CCameraPanels::RunLightSourceDialog(QWidget* parent) {
  // The dialog gets the same two callbacks the panels use, so it can update the light panel and
  // the preset button while exec runs.
  CDlgKelvin dialog(m_host, m_links.light_refresh_values, m_links.enable_update_preset, parent);
  return dialog.exec();
}

void CCameraPanels::UpdatePreviewButton() {
  if (m_camera) m_camera->UpdatePreviewButton();
}

void CCameraPanels::ShowExposure() {
  if (m_camera) m_camera->ShowExposure();
}

void CCameraPanels::ToggleAutoExposure() {
  if (m_camera) m_camera->ToggleAutoExposure();
}

void CCameraPanels::OnSecondTick() {
  if (m_timer) m_timer->OnSecondTick();
}

void CCameraPanels::UpdateRecordState() {
  if (m_timer) m_timer->UpdateRecordState();
}

void CCameraPanels::EnableUpdatePreset() {
  if (m_capture) m_capture->EnableUpdatePreset();
}

void CCameraPanels::ShowTemperature() {
  if (m_camera) m_camera->ShowTemperature();
}

void CCameraPanels::Refresh() {
  if (m_capture) m_capture->Refresh();
  if (m_timer) m_timer->Reset();
  if (m_camera) {
    m_camera->Refresh();
    m_camera->UpdatePreviewButton();
  }
  if (m_geometry) m_geometry->Refresh();
  if (m_acquisition) m_acquisition->Refresh();
  if (m_light) m_light->RefreshFromCamera();
  if (m_colour) m_colour->Refresh();
}

void CCameraPanels::SetPanelsEnabled(bool enabled) {
  // Asking for enabled panels without a camera still disables them, so this has to be called again
  // once a camera is there.
  for (int g = 1; g <= kGroups; ++g)
    if (QWidget* panel = GroupPanel(g)) panel->setEnabled(enabled && m_host.Camera() != nullptr);
}

}  // namespace kp::acquire
