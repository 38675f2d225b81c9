// The state of the main dialog's on/off commands, each computed in one place from the console's
// model (the current settings, the camera, the engines). The menu item and the toolbar button of a
// command are one action and show this state; the handlers change the model, never the item.
#include "capture/main/main_dialog.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/tools/engines/flat_field.h"
#include "capture/tools/engines/histogram_overlay.h"
#include "resources/capture/ids.h"

namespace kp::capture {

namespace res = kp::capture::res;

namespace {

bool CameraOpen() {
  const CurrentSettingsRecord& s = CurrentSettings();
  return s.cameraPresent && s.camera;
}

}  // namespace

void CMyDialog::RegisterCommandStates() {
  using Test = std::function<bool()>;
  // enabled and, for a switch, checked.
  auto rule = [this](int id, Test enabled, Test checked) {
    OnUpdateCommandUI(id, [enabled = std::move(enabled), checked = std::move(checked)](kp::ui::CCmdUI& ui) {
      ui.Enable(enabled());
      if (checked) ui.SetCheck(checked() ? 1 : 0);
    });
  };
  const Test camera = CameraOpen;
  const Test always = [] { return true; };
  auto flag = [](int CurrentSettingsRecord::*field) {
    return [field] { return CurrentSettings().*field != 0; };
  };

  rule(res::ID_PREVIEW_FRAMERATE, camera, flag(&CurrentSettingsRecord::frameRateDisplay));
  rule(res::ID_KEEP_ON_TOP, always, flag(&CurrentSettingsRecord::keepOnTop));
  rule(res::ID_SIXTEEN_BIT, camera, flag(&CurrentSettingsRecord::sixteenBitOutput));
  rule(res::ID_FLIP_HORIZONTAL, camera, flag(&CurrentSettingsRecord::horizontalMirror));
  rule(res::ID_FLIP_VERTICAL, camera, flag(&CurrentSettingsRecord::verticalFlip));
  rule(res::ID_PREVIEW_HISTOGRAM, camera, [this] { return HistogramEngine() && HistogramEngine()->IsStarted(); });

  // Averaging is not offered for a pixel-shift capture row.
  const Test averagingOffered = [] { return CameraOpen() && CurrentSettings().pixelShiftIndex < 1; };
  rule(res::ID_AVERAGING, averagingOffered, flag(&CurrentSettingsRecord::averagingOn));
  rule(res::ID_AVERAGING_SETTINGS, averagingOffered, nullptr);

  // Flat field: correction needs a gain table; while it runs no new table is made or loaded.
  const Test table = [this] { return CameraOpen() && FlatFieldEngine() && FlatFieldEngine()->HasTable(); };
  const Test correcting = [this] { return FlatFieldEngine() && FlatFieldEngine()->IsStarted(); };
  rule(res::ID_FFC_ENABLE, table, correcting);
  rule(res::ID_FFC_SAVE, table, nullptr);
  rule(res::ID_FFC_GENERATE, [correcting] { return CameraOpen() && !correcting(); }, nullptr);
  rule(res::ID_FFC_LOAD, [correcting] { return CameraOpen() && !correcting(); }, nullptr);

  // Cooling is offered only on the cooled models.
  const Test cooled = [] { return CameraOpen() && IsCoolingModel(CurrentSettings().cameraModelId); };
  rule(res::ID_COOLING_ON, cooled, flag(&CurrentSettingsRecord::coolingOn));
  rule(res::ID_COOLING_SETTINGS, cooled, nullptr);
}

void CMyDialog::RefreshCommandStates() { m_router.UpdateAll(); }

}  // namespace kp::capture
