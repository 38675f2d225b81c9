// The main frame's camera panels: the seven panels of the Control Panel's
// Imaging Control page, the frame's hooks into them and the Light Source
// command that opens their modal companion.
#include <QDesktopServices>
#include <QDockWidget>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "acquire/panels/camera_panels.h"
#include "pellcam/pellcam.h"
#include "platform/ui/dialog.h"
#include "resources/analysis/ids.h"
#include "workspace/app/app.h"
#include "workspace/app/main_frame.h"
#include "workspace/bars/task_pane/task_pane.h"
#include "workspace/doc/kp9_view.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// The frame's view of the panel set.
class FramePanels : public ICameraPanels {
 public:
  explicit FramePanels(acquire::CCameraPanels& panels) : m_panels(panels) {}
  void ShowExposure() override { m_panels.ShowExposure(); }
  void EnableUpdatePreset() override { m_panels.EnableUpdatePreset(); }
  void ShowTemperature() override { m_panels.ShowTemperature(); }
  void RefreshFromCamera() override { m_panels.Refresh(); }

 private:
  acquire::CCameraPanels& m_panels;
};

// The area white balance tool of the image view.
constexpr int kAreaWhiteBalanceTool = 11;

std::function<std::unique_ptr<acquire::ITickTimer>()>& TimeLapseTimerMaker() {
  static std::function<std::unique_ptr<acquire::ITickTimer>()> make;
  return make;
}

}  // namespace

void CMainFrame::SetTimeLapseTimerForTest(std::function<std::unique_ptr<acquire::ITickTimer>()> make) {
  TimeLapseTimerMaker() = std::move(make);
}

void CMainFrame::CreateCameraPanels() {
  if (!m_controlPanel) return;
  acquire::PanelServices services;
  services.is_recording = [this] { return m_app.IsRecording(); };
  services.record_video = [this] { m_router->Execute(res::ID_CAMERA_VIDEO); };
  services.recording_folder = [this] { return m_app.RecordingFolder(); };
  services.open_folder = [](const std::string& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
  };
  services.area_white_balance = [this] {
    if (auto* view = dynamic_cast<CKp9View*>(m_app.FindLiveView())) view->SelectMeasureTool(kAreaWhiteBalanceTool);
  };
  services.calibration_changed = [this] {
    if (auto* view = dynamic_cast<CKp9View*>(m_app.GetActiveImageView())) view->ShowImageSize();
  };
  const auto& makeTimer = TimeLapseTimerMaker();
  m_cameraPanelSet =
      std::make_unique<acquire::CCameraPanels>(m_app, std::move(services), makeTimer ? makeTimer() : nullptr);
  for (int g = 1; g <= acquire::CCameraPanels::kGroups; ++g)
    m_controlPanel->SetGroupWidget(g, m_cameraPanelSet->GroupPanel(g));
  m_cameraPanelSet->OnInitDialogs();
  // The pane is at least as wide as its widest panel (with the scroll bar
  // and the groups' margins beside it).
  int widest = 0;
  for (int g = 1; g <= acquire::CCameraPanels::kGroups; ++g)
    widest = std::max(widest, m_cameraPanelSet->GroupPanel(g)->minimumSizeHint().width());
  if (QDockWidget* dock = Dock(kControlPanel)) resizeDocks({dock}, {std::max(220, widest + 40)}, Qt::Horizontal);
  m_cameraPanelAdapter = std::make_unique<FramePanels>(*m_cameraPanelSet);
  SetCameraPanels(m_cameraPanelAdapter.get());
  // After a language change the panels are translated again; the capture
  // options panel then puts its mode label back.
  auto* acquisition = m_cameraPanelSet->Acquisition();
  for (int g = 1; g <= acquire::CCameraPanels::kGroups; ++g) {
    QWidget* panel = m_cameraPanelSet->GroupPanel(g);
    std::function<void()> after;
    if (panel == acquisition) after = [acquisition] { acquisition->UpdateModeLabel(); };
    AddTranslatedDialog(panel, static_cast<unsigned>(kp::ui::ResourceId(panel)), std::move(after));
  }

  OnCommand(res::ID_CAMERA_LIGHT_SOURCE, [this] {
    if (m_app.Camera() && m_cameraPanelSet) m_cameraPanelSet->RunLightSourceDialog(this);
  });
  // Offered as White Balance is: a colour camera live, no still, no wizard.
  OnUpdateCommandUI(res::ID_CAMERA_LIGHT_SOURCE, [this](kp::ui::CCmdUI& ui) {
    pellcam::CPellixVision* camera = m_app.Camera();
    ui.Enable(camera && camera->IsColorCamera() && m_app.LiveWindowOpen() && !m_app.StillCaptureRunning() &&
              !m_app.IsMultispectralRunning());
  });

  // Test-only switch for looking at the panels (scripts/screenshot):
  // KP9_SHOW=imaging shows the Imaging Control page with every group open;
  // light-source and preset-name open those dialogs.
  if (const char* show = std::getenv("KP9_SHOW")) {
    QTimer::singleShot(1500, this, [this, what = std::string(show)] {
      if (what == "imaging") {
        m_controlPanel->SetActivePage(1);
        for (int g = 1; g <= acquire::CCameraPanels::kGroups; ++g) m_controlPanel->SetGroupCollapsed(g, false);
      } else if (what == "light-source") {
        m_router->Execute(res::ID_CAMERA_LIGHT_SOURCE);
      } else if (what == "preset-name" && m_cameraPanelSet && m_cameraPanelSet->Capture()) {
        m_controlPanel->SetActivePage(1);
        m_cameraPanelSet->Capture()->OnAdd();
      }
    });
  }
}

}  // namespace kp
