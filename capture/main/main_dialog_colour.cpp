// White balance (the controller balances; the spot is armed on the preview) and the colour and tone
// dialogs of the main dialog.
#include <QEventLoop>
#include <QTimer>

#include "capture/main/colour_dialogs.h"
#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/model/white_balance.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"

namespace kp::capture {

// Ties the white balance, colour and tone commands to their actions. Global balance goes straight
// to the controller, spot balance is armed here and completed by a later call with the clicked
// point, and the other commands open modal dialogs on the stack.
void CMyDialog::RegisterColourCommands() {
  OnCommand(res::ID_WB_GLOBAL, [this] { m_controller.Execute(res::ID_WB_GLOBAL); });
  OnCommand(res::ID_WB_SPOT, [this] { OnWhiteBalanceSpot(); });
  OnCommand(res::ID_WB_MANUAL, [this] { OnWhiteBalanceManual(); });
  OnCommand(res::ID_WB_TARGET, [this] { OnWhiteBalanceTarget(); });
  OnCommand(res::ID_BRIGHTNESS_CONTRAST, [this] { OnContrastGamma(); });
  OnCommand(res::ID_HUE_SATURATION, [this] { OnHueSaturation(); });
}

// Waits in a nested event loop, so timers and repaints go on while the caller stands still. User
// input is held back until the loop ends, so no click or key can start another command halfway
// through the caller's work.
void CMyDialog::SettleWait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool CMyDialog::SpotArmed() const { return CurrentSettings().spotArmed != 0; }

void CMyDialog::OnWhiteBalanceSpot() {
  const bool armed = m_controller.ToggleSpotArmed();
  if (CPreview* p = Preview()) p->ShowSpotArmed(armed);
}

void CMyDialog::WhiteBalanceSpotAt(int x, int y) {
  CPreview* p = Preview();
  if (p) p->ShowSpotArmed(false);
  // With no preview window the point is passed at zoom 1.0, that is, unscaled.
  m_controller.WhiteBalanceSpotAt(x, y, p ? p->GetZoom() : 1.0f);
}

void CMyDialog::OnWhiteBalanceManual() {
  CGain dlg(this);
  dlg.exec();
}

void CMyDialog::OnWhiteBalanceTarget() {
  CWBTarget dlg(this);
  dlg.exec();
  if (QWidget* swatch = GetDlgItem(res::IDC_WB_TARGET)) swatch->update();
}

void CMyDialog::OnContrastGamma() {
  CContrast dlg(this);
  dlg.exec();
}

void CMyDialog::OnHueSaturation() {
  CHueSat dlg(this);
  dlg.exec();
}

}  // namespace kp::capture
