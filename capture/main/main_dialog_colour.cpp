// White balance (one shot on the whole frame or on a spot, by frame means for two models, manual
// gains, colour target) and the colour and tone dialogs of the main dialog.
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <vector>

#include "capture/main/colour_dialogs.h"
#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/model/white_balance.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"

namespace kp::capture {

namespace res = kp::capture::res;
using kp::ui::MessageBox;

namespace {

constexpr int32_t kGainIds[4] = {KORCAM_PROP_GAIN_RED, KORCAM_PROP_GAIN_GREEN1, KORCAM_PROP_GAIN_GREEN2,
                                 KORCAM_PROP_GAIN_BLUE};

void ReadGainsBack(CurrentSettingsRecord& s) {
  float* gains[4] = {&s.red, &s.green1, &s.green2, &s.blue};
  uint32_t flags = 0;
  for (int i = 0; i < 4; ++i) korcam_get_property(s.camera, kGainIds[i], gains[i], &flags);
}

}  // namespace

void CMyDialog::RegisterColourCommands() {
  OnCommand(res::ID_WB_GLOBAL, [this] { OnWhiteBalanceGlobal(); });
  OnCommand(res::ID_WB_SPOT, [this] { OnWhiteBalanceSpot(); });
  OnCommand(res::ID_WB_MANUAL, [this] { OnWhiteBalanceManual(); });
  OnCommand(res::ID_WB_TARGET, [this] { OnWhiteBalanceTarget(); });
  OnCommand(res::ID_BRIGHTNESS_CONTRAST, [this] { OnContrastGamma(); });
  OnCommand(res::ID_HUE_SATURATION, [this] { OnHueSaturation(); });
}

void CMyDialog::SettleWait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void CMyDialog::OnWhiteBalanceGlobal() {
  CurrentSettingsRecord& s = CurrentSettings();
  CanCapture();
  if (!s.camera) return;
  if (s.cameraModelId == 390 || s.cameraModelId == 422) {
    WhiteBalanceByFrameMeans();
    return;
  }
  const TargetRatios t = ComputeTargetRatios(s.wbTargetRed, s.wbTargetGreen, s.wbTargetBlue);
  const int settle = static_cast<int>(s.exposure * 6 + 150);
  for (int i = 0; i < 4; ++i) {
    korcam_white_balance_step(s.camera, t.redToGreen, t.blueToGreen, 0, 0, s.previewFormat.width,
                              s.previewFormat.height);
    SettleWait(settle);
  }
  korcam_white_balance(s.camera, t.redToGreen, t.blueToGreen, 0, 0, s.previewFormat.width, s.previewFormat.height);
  ReadGainsBack(s);
}

bool CMyDialog::SpotArmed() const { return CurrentSettings().spotArmed != 0; }

void CMyDialog::OnWhiteBalanceSpot() {
  CurrentSettingsRecord& s = CurrentSettings();
  s.spotArmed = s.spotArmed ? 0 : 1;
  if (CPreview* p = Preview()) p->ShowSpotArmed(s.spotArmed != 0);
}

void CMyDialog::WhiteBalanceSpotAt(int x, int y) {
  CurrentSettingsRecord& s = CurrentSettings();
  s.spotArmed = 0;
  CPreview* p = Preview();
  if (p) p->ShowSpotArmed(false);
  if (!s.camera) return;
  const float zoom = p ? p->GetZoom() : 1.0f;
  const SpotWindow w =
      ComputeSpotWindow(x, y, 0, 0, zoom, s.halvedHeight != 0, s.previewFormat.width, s.previewFormat.height);
  for (int32_t id : kGainIds) korcam_set_property(s.camera, id, 1.0f, 0);
  const TargetRatios t = ComputeTargetRatios(s.wbTargetRed, s.wbTargetGreen, s.wbTargetBlue);
  const int settle = static_cast<int>(s.exposure * 6 + 150);
  for (int i = 0; i < 4; ++i) {
    korcam_white_balance_step(s.camera, t.redToGreen, t.blueToGreen, w.left, w.top, w.width, w.height);
    SettleWait(settle);
  }
  korcam_white_balance(s.camera, t.redToGreen, t.blueToGreen, w.left, w.top, w.width, w.height);
  ReadGainsBack(s);
}

void CMyDialog::WhiteBalanceByFrameMeans() {
  CurrentSettingsRecord& s = CurrentSettings();
  korcam_set_property(s.camera, KORCAM_PROP_GAIN_GREEN1, 1.1f, 0);
  korcam_set_property(s.camera, KORCAM_PROP_GAIN_GREEN2, 1.1f, 0);
  SettleWait(700);
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  if (!korcam_get_format(s.camera, &f, &rate)) return;
  const int32_t w = f.width / std::max<int>(f.subsample_x, 1), h = f.height / std::max<int>(f.subsample_y, 1);
  const bool sixteen = f.pixel_format == KORCAM_PIXEL_GREY16;
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h), deep(sixteen ? static_cast<size_t>(w) * h * 2 : 0);
  float next[4] = {s.red, s.green1, s.green2, s.blue};
  for (int round = 0; round < 6; ++round) {
    bool ok;
    if (sixteen) {
      KORCAM_CONVERSION_SETUP setup{};
      BuildConversionSetup(s.camera, {KORCAM_DEMOSAIC_HIGH_QUALITY, static_cast<int32_t>(s.lightSource)}, &setup);
      const KORCAM_CONVERSION c{setup.demosaic, setup.colour_correction};
      ok = korcam_take_video(s.camera, 1, deep.data()) &&
           korcam_convert_grey8(s.camera, grey.data(), deep.data(), w, h, 1, &c);
    } else {
      ok = korcam_take_video(s.camera, 1, grey.data()) != 0;
    }
    // Without a frame there are no means to balance on.
    if (!ok) break;
    const MosaicMeans m = ComputeMosaicMeans(grey.data(), w, h);
    const float means[4] = {m.red, m.green1, m.green2, m.blue};
    float current[4] = {1, 1, 1, 1};
    uint32_t flags = 0;
    for (int i = 0; i < 4; ++i)
      if (!korcam_get_property(s.camera, kGainIds[i], &current[i], &flags)) current[i] = 1.0f;
    const float overall = (m.red + m.green1 + m.blue + m.green2) * 0.25f;
    for (int i = 0; i < 4; ++i) {
      float mn = 0, mx = 0, def = 0;
      uint32_t rf = 0;
      if (!korcam_property_range(s.camera, kGainIds[i], &mn, &mx, &def, &rf)) {
        MessageBox(this, QStringLiteral("Failed to get range of gain color"));
        mn = 1.0f;  // no range: the gain is not limited
        mx = 0.0f;
      }
      next[i] = FrameMeansGain(overall, current[i], means[i], mn, mx);
    }
    for (int i = 0; i < 4; ++i) korcam_set_property(s.camera, kGainIds[i], next[i], flags);
    SettleWait(600);
  }
  s.red = next[0];
  s.green1 = next[1];
  s.green2 = next[2];
  s.blue = next[3];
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
