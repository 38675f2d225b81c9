// The exposure controls of the main dialog: the exposure, alternate exposure and AE target sliders,
// "Extended Range", "AEC", "Alt. Exp" and "Ext. FR".
#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include <cmath>
#include <cstdio>

#include "capture/main/exposure_fields.h"
#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/model/exposure_control.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"

namespace kp::capture {

namespace res = kp::capture::res;
using kp::ui::MessageBox;

namespace {

QSlider* Slider(CMyDialog* d, int id) { return qobject_cast<QSlider*>(d->GetDlgItem(id)); }
QCheckBox* Check(CMyDialog* d, int id) { return qobject_cast<QCheckBox*>(d->GetDlgItem(id)); }

void SetPosition(CMyDialog* d, int id, int position) {
  if (QSlider* s = Slider(d, id)) {
    const QSignalBlocker block(s);
    s->setValue(position);
  }
}

QString TargetText(float target) {
  char text[16];
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(target));
  return QString::fromLatin1(text);
}

}  // namespace

void CMyDialog::RegisterExposureControls() {
  for (int id : {res::IDC_EXPOSURE_SLIDER, res::IDC_ALT_EXPOSURE_SLIDER, res::IDC_AE_TARGET_SLIDER}) {
    QSlider* s = Slider(this, id);
    connect(s, &QSlider::valueChanged, this, [this, id, s](int p) { OnExposureSlider(id, p, !s->isSliderDown()); });
    connect(s, &QSlider::sliderReleased, this, [this, id, s] { OnExposureSlider(id, s->value(), true); });
  }
  connect(Check(this, res::IDC_EXTENDED_RANGE), &QCheckBox::clicked, this, [this] { OnExtendedRange(); });
  connect(Check(this, res::IDC_AEC), &QCheckBox::clicked, this, [this] { OnAutoExposure(); });
  connect(Check(this, res::IDC_ALT_EXPOSURE), &QCheckBox::clicked, this, [this] { OnAlternateExposure(); });
  connect(Check(this, res::IDC_ALT_REFRESH), &QCheckBox::clicked, this, [this] { RefreshAlternateExposure(); });
  connect(Check(this, res::IDC_EXTENDED_FRAME_RATE), &QCheckBox::clicked, this, [this] { OnExtendedFrameRate(); });
  // "AEC" waits for the camera's initialisation.
  EnableControl(res::IDC_AEC, false);
}

void CMyDialog::OnExposureSlider(int id, int p, bool endScroll) {
  CurrentSettingsRecord& s = CurrentSettings();
  CExposureControl* ec = s.exposureControl;
  if (!s.camera || !ec) return;
  s.exposureMinimum = ec->minimumExposure;
  s.exposureMaximum = ec->maximumVideoExposure;
  const float m = m_controller.ExposureLimit();
  const int log = s.autoExposure ? 0 : 1;
  if (id == res::IDC_EXPOSURE_SLIDER) {
    if (s.autoExposure) return;
    if (p != ValueToSliderPos(s.exposure, s.exposureMinimum, m, kSliderSteps, log, kSliderK)) {
      float e = SliderPosToValue(p, s.exposureMinimum, m, kSliderSteps, log, kSliderK);
      const float period = FlickerPeriod(s.lightFrequency);
      if (period > 0)
        e = RoundToLightFrequency(e, s.lightFrequency, std::max(1, static_cast<int32_t>(m / period)));
      else
        e = std::min(e, m);
      s.exposure = e;
      float zoom = 0;
      const int32_t r = SetExposureReported(e, &zoom);
      if (r == 0) m_controller.ReadBackExposure();
      if (r == 2)
        if (CPreview* pv = Preview()) pv->ReapplyZoom(zoom);
      ShowExposure(s.exposure);
      if (s.captureFollowsPreview) {
        s.alternateExposure = s.exposure;
        SetPosition(
            this, res::IDC_ALT_EXPOSURE_SLIDER,
            ValueToSliderPos(s.alternateExposure, s.exposureMinimum, m_controller.AlternateLimit(), kSliderSteps, 1, kSliderK));
        ShowAlternateExposure(s.alternateExposure);
      }
    }
    if (endScroll)
      SetPosition(this, id, ValueToSliderPos(s.exposure, s.exposureMinimum, m, kSliderSteps, log, kSliderK));
  } else if (id == res::IDC_ALT_EXPOSURE_SLIDER) {
    float a = m_controller.AlternateLimit();
    if (ec->stillMaximum == -1.0f && !s.captureFollowsPreview)
      a = (s.cameraModelId == 160 && s.extendedRange) ? s.exposureMaximum : s.exposureSliderCeiling + 1.0f;
    if (p != ValueToSliderPos(s.alternateExposure, s.exposureMinimum, a, kSliderSteps, 1, kSliderK)) {
      float alt = SliderPosToValue(p, s.exposureMinimum, a, kSliderSteps, 1, kSliderK);
      alt = std::min(RoundToLightFrequency(alt, s.lightFrequency), a);
      s.alternateExposure = alt;
      ShowAlternateExposure(alt);
      if (s.captureFollowsPreview) {
        s.exposure = alt;
        SetPosition(this, res::IDC_EXPOSURE_SLIDER,
                    ValueToSliderPos(s.exposure, s.exposureMinimum, m, kSliderSteps, log, kSliderK));
        ShowExposure(s.exposure);
        float zoom = 0;
        const int32_t r = SetExposureReported(s.exposure, &zoom);
        if (r == 0) m_controller.ReadBackExposure();
        if (r == 2)
          if (CPreview* pv = Preview()) pv->ReapplyZoom(zoom);
      }
    }
    if (endScroll)
      SetPosition(this, id, ValueToSliderPos(s.alternateExposure, s.exposureMinimum, a, kSliderSteps, 1, kSliderK));
  } else if (id == res::IDC_AE_TARGET_SLIDER) {
    if (p == LinearValueToSliderPos(s.aeTarget, 0.0f, 255.0f, kSliderSteps)) return;
    const float target = LinearSliderPosToValue(p, 0.0f, 255.0f, kSliderSteps);
    const CConsoleController::GainResult r = m_controller.SetAeTarget(target);
    if (r == CConsoleController::GainResult::kUnchanged) return;
    // A refused target: the thumb goes back to the stored one.
    if (r == CConsoleController::GainResult::kRefused)
      SetPosition(this, id, LinearValueToSliderPos(s.aeTarget, 0.0f, 255.0f, kSliderSteps));
    if (auto* l = qobject_cast<QLabel*>(GetDlgItem(res::IDC_AE_TARGET_TEXT))) l->setText(TargetText(s.aeTarget));
  }
  m_controller.UpdateTapMode();
}

void CMyDialog::OnExtendedRange() {
  CurrentSettingsRecord& s = CurrentSettings();
  CExposureControl* ec = s.exposureControl;
  if (!ec) return;
  s.exposureMinimum = ec->minimumExposure;
  s.exposureMaximum = ec->maximumVideoExposure;
  const bool checked = Check(this, res::IDC_EXTENDED_RANGE)->isChecked();
  s.extendedRange = checked ? 1 : 0;
  if (!checked) {
    s.exposureSliderCeiling = s.exposureMaximum < 500.0f ? static_cast<int32_t>(s.exposureMaximum) : 500;
    if (s.cameraModelId == 1271) s.exposureSliderCeiling = 394;
    if (s.exposure > s.exposureSliderCeiling) {
      s.exposure = static_cast<float>(s.exposureSliderCeiling);
      if (!ec->SetExposure(s.exposure, s.autoExposure ? KORCAM_FLAG_CAMERA_AE : 0u)) {
        MessageBox(this, QStringLiteral("Failed to set exposure."));
        m_controller.ReadBackExposure();
      }
    }
  }
  ShowExposureOnInit();
}

void CMyDialog::OnAutoExposure() {
  CurrentSettingsRecord& s = CurrentSettings();
  CExposureControl* ec = s.exposureControl;
  if (!s.camera || !ec) return;
  const uint32_t flags = m_controller.ExposureRangeFlags();
  const bool on = Check(this, res::IDC_AEC)->isChecked();
  auto* label = qobject_cast<QLabel*>(GetDlgItem(res::IDC_EXPOSURE_LABEL));
  if (on) {
    s.autoExposure = 1;
    for (int id : {res::IDC_EXTENDED_RANGE, res::IDC_EXPOSURE_MIN, res::IDC_EXPOSURE_SEC, res::IDC_EXPOSURE_MSEC,
                   res::IDC_EXPOSURE_SLIDER})
      ShowControl(id, false);
    ShowControl(res::IDC_AE_TARGET_TEXT, true);
    ShowControl(res::IDC_AE_TARGET_SLIDER, true);
    for (int id : {res::IDC_ALT_EXPOSURE_MIN, res::IDC_ALT_EXPOSURE_SEC, res::IDC_ALT_EXPOSURE_MSEC,
                   res::IDC_ALT_EXPOSURE_SLIDER})
      EnableControl(id, !s.captureFollowsPreview);
    ShowAlternateExposure(s.alternateExposure);
    if (label) label->setText(QStringLiteral("Brightness Target:"));
    if (m_controller.StartAutoExposure(flags)) {
      SetPosition(this, res::IDC_AE_TARGET_SLIDER, LinearValueToSliderPos(s.aeTarget, 0.0f, 255.0f, kSliderSteps));
      if (auto* l = qobject_cast<QLabel*>(GetDlgItem(res::IDC_AE_TARGET_TEXT))) l->setText(TargetText(s.aeTarget));
    }
  } else {
    s.autoExposure = 0;
    for (int id : {res::IDC_EXTENDED_RANGE, res::IDC_EXPOSURE_MIN, res::IDC_EXPOSURE_SEC, res::IDC_EXPOSURE_MSEC,
                   res::IDC_EXPOSURE_SLIDER})
      ShowControl(id, true);
    // "Extended Range" stays hidden on cameras whose maximum is within the normal range.
    if (s.exposureMaximum <= 500.0f) ShowControl(res::IDC_EXTENDED_RANGE, false);
    ShowControl(res::IDC_AE_TARGET_TEXT, false);
    ShowControl(res::IDC_AE_TARGET_SLIDER, false);
    if (label) label->setText(QStringLiteral("Exposure (ms):"));
    const float reached = ec->GetExposure();
    if (reached >= 0) s.exposure = reached;
    if (static_cast<int32_t>(s.exposure) > s.exposureSliderCeiling && s.exposureMaximum > 500.0f) {
      Check(this, res::IDC_EXTENDED_RANGE)->setChecked(true);
      OnExtendedRange();
    }
    m_controller.StopAutoExposure(flags);
    ShowExposureOnInit();
    EnableControl(res::IDC_ALT_EXPOSURE_SLIDER, true);
  }
  m_controller.UpdateTapMode();
}

void CMyDialog::OnAlternateExposure() {
  CurrentSettingsRecord& s = CurrentSettings();
  s.captureFollowsPreview = s.captureFollowsPreview ? 0 : 1;
  Check(this, res::IDC_ALT_EXPOSURE)->setChecked(!s.captureFollowsPreview);
  RefreshAlternateExposure();
}

void CMyDialog::RefreshAlternateExposure() {
  CurrentSettingsRecord& s = CurrentSettings();
  const bool enable = !(s.autoExposure && s.captureFollowsPreview);
  for (int id :
       {res::IDC_ALT_EXPOSURE_MIN, res::IDC_ALT_EXPOSURE_SEC, res::IDC_ALT_EXPOSURE_MSEC, res::IDC_ALT_EXPOSURE_SLIDER})
    EnableControl(id, enable);
  if (s.captureFollowsPreview) s.alternateExposure = s.exposure;
  SetPosition(this, res::IDC_ALT_EXPOSURE_SLIDER,
              ValueToSliderPos(s.alternateExposure, s.exposureMinimum, m_controller.AlternateLimit(), kSliderSteps, 1, kSliderK));
  ShowAlternateExposure(s.alternateExposure);
}

void CMyDialog::OnExtendedFrameRate() {
  CurrentSettingsRecord& s = CurrentSettings();
  CExposureControl* ec = s.exposureControl;
  if (!ec || !IsExtendedFrameRateModel(s.cameraModelId)) return;
  const bool fast = Check(this, res::IDC_EXTENDED_FRAME_RATE)->isChecked();
  ec->SetFastMode(fast ? 1 : 0);
  if (s.cameraModelId == 1271) ec->ChangeFrameRate(fast ? 15.0f : 10.0f);
  m_controller.UpdateTapMode();
  if (s.autoExposure) OnAutoExposure();
}

void CMyDialog::InitExtendedFrameRate() {
  CurrentSettingsRecord& s = CurrentSettings();
  if (!s.exposureControl) return;
  Check(this, res::IDC_EXTENDED_FRAME_RATE)->setChecked(s.exposureControl->fastMode != 0);
  OnExtendedFrameRate();
}

}  // namespace kp::capture
