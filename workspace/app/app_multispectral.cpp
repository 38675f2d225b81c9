/*
 * Runs the multispectral channel dialog and starts the capture wizard. A start pauses the live
 * view, disables the camera panels, puts the camera in outlet mode and sets up the capture set, in
 * that order; a failed setup undoes these steps in reverse. The wizard is not modal: the start
 * returns while it is open, and its end comes back as a message to the main frame.
 */
#include "workspace/app/app_multispectral.h"

#include <QGuiApplication>
#include <QScreen>

#include "acquire/multispectral/capture_wizard.h"
#include "acquire/multispectral/dlg_channel.h"
#include "acquire/multispectral/model/capture_set.h"
#include "platform/system/profile.h"
#include "platform/ui/messages.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "workspace/app/app.h"
#include "workspace/app/main_frame.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/model/settings.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// The application's list is replaced only when the dialog is accepted, so Cancel leaves the
// channels as they were.
void OnMultispectralSettings(CKp9App& app) {
  CDlgChannel dlg(app.MainFrame());
  dlg.List() = app.Settings().channels;
  if (dlg.exec() == QDialog::Accepted) app.Settings().channels = dlg.List();
}

// A 32-bit screen gives 4 and a 24-bit one 3; without a screen the answer is 3 as well.
int ScreenBytesPerPixel() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen && screen->depth() > 24 ? 4 : 3;
}

}  // namespace

bool StartMultispectralCapture(CKp9App& app) {
  pellcam::CPellixVision* camera = app.Camera();
  // Refuses without a message, on the same three conditions that grey the command in
  // RegisterMultispectralCommands; a change to one belongs in the other too.
  if (!camera || app.IsMultispectralRunning() || UsedChannelCount(app.Settings().channels) == 0) return false;
  // Outlet mode stops the live frames: the live window stops reading them
  // first (a read would wait for ever) and stays open, showing the wizard runs.
  auto* live = dynamic_cast<CKp9View*>(app.FindLiveView());
  if (live) live->SetLivePaused(true);
  if (CCameraPanelsSink* panels = app.CameraPanels()) panels->SetPanelsEnabled(false);
  sys::Profile& profile = sys::AppProfile();
  profile.WriteProfileInt("COLOCAL_ZOOM_PERCENTAGES", "COUNT", 0);
  const MultispectralSettings ms = LoadMultispectralSettings(profile);
  camera->EnterOutletMode(ms.preview_method, static_cast<float>(ms.preview_exposure_range), ms.bit_depth);
  const CalibrationBlock& cal = app.Calibration();
  CMultispectralCapture& set = app.Multispectral();
  // Setup receives the address of the application's channel list, not a list of its own. The
  // settings command is greyed while a capture runs, which keeps the dialog from replacing that
  // list.
  if (!set.Setup(&app.Settings().channels, camera->sensor_width, camera->sensor_height, cal.sampling_interval,
                 cal.sampling_interval, cal.magnification, ScreenBytesPerPixel())) {
    // The camera leaves outlet mode before the live view is resumed, because a read in that mode
    // would never return.
    camera->LeaveOutletMode();
    if (CCameraPanelsSink* panels = app.CameraPanels()) panels->SetPanelsEnabled(true);
    if (live) live->SetLivePaused(false);
    kp::ui::MessageBox(app.MainFrame(),
                       QStringLiteral("There is not enough memory for the multispectral capture of %1 x %2 pixels.")
                           .arg(camera->sensor_width)
                           .arg(camera->sensor_height),
                       QString(), kp::ui::MB_ICONERROR);
    return false;
  }
  WizardSettings settings;
  settings.bit_depth = ms.bit_depth;
  settings.preview_method = ms.preview_method;
  settings.preview_exposure_range = ms.preview_exposure_range;
  auto* wizard = new CCoolPropertySheet(camera, set, settings, app.MainFrame());
  CMainFrame* frame = app.MainFrame();
  // Posting lets the wizard's callback return before the frame ends the capture. A non-zero value
  // makes the frame start a new capture at once.
  wizard->ended = [frame](int again) {
    if (frame) kp::ui::PostMessage(frame, WM_MULTISPECTRAL_ENDED, static_cast<kp::ui::WPARAM>(again), 0);
  };
  // The sheet is registered before the redraw below, so the live view finds it when it paints.
  app.SetMultispectralSheet(wizard);
  if (live) live->Redraw();  // now with the wizard's icon
  wizard->show();
  return true;
}

void RegisterMultispectralCommands(CKp9App& app) {
  app.OnCommand(res::ID_MULTISPECTRAL_SETTINGS, [&app] { OnMultispectralSettings(app); });
  app.OnUpdateCommandUI(res::ID_MULTISPECTRAL_SETTINGS,
                        [&app](kp::ui::CCmdUI& ui) { ui.Enable(!app.IsMultispectralRunning()); });
  app.OnCommand(res::ID_MULTISPECTRAL_CAPTURE, [&app] { StartMultispectralCapture(app); });
  app.OnUpdateCommandUI(res::ID_MULTISPECTRAL_CAPTURE, [&app](kp::ui::CCmdUI& ui) {
    ui.Enable(app.Camera() != nullptr && !app.IsMultispectralRunning() &&
              UsedChannelCount(app.Settings().channels) > 0);
  });
}

}  // namespace kp
