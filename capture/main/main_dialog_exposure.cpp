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

using kp::ui::MessageBox;

namespace {

// Connects the exposure sliders and check boxes to the controller and shows the controller's
// answers in them. User input goes out through OnExposureSlider and the clicked handlers; values
// come back through PlaceSlider, ShowExposureValue and ShowExposureControls. The way back must not
// look like user input, so slider signals are blocked while a position is set, and the boxes
// listen to clicks, which setChecked does not emit.
QSlider* Slider(CMyDialog* d, int id) { return qobject_cast<QSlider*>(d->GetDlgItem(id)); }
QCheckBox* Check(CMyDialog* d, int id) { return qobject_cast<QCheckBox*>(d->GetDlgItem(id)); }

void SetPosition(CMyDialog* d, int id, int position) {
  if (QSlider* s = Slider(d, id)) {
    // Without the blocker, setValue would emit valueChanged and the controller would get its own
    // position back as a user's move.
    const QSignalBlocker block(s);
    s->setValue(position);
  }
}

QString TargetText(float target) {
  char text[16];
  // Rounds to a whole number: 127.6 gives "128". The buffer holds 15 characters and the
  // terminator; longer text would be cut.
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(target));
  return QString::fromLatin1(text);
}

int SliderId(ExposureSlider which) {
  switch (which) {
    case ExposureSlider::kExposure:
      return res::IDC_EXPOSURE_SLIDER;
    case ExposureSlider::kAlternate:
      return res::IDC_ALT_EXPOSURE_SLIDER;
    case ExposureSlider::kAeTarget:
      break;
  }
  // Serves the AE target and also a value outside the enumeration, so the function returns an id
  // in every case.
  return res::IDC_AE_TARGET_SLIDER;
}

// The reverse of SliderId. An id that is neither of the two exposure sliders counts as the AE
// target.
ExposureSlider SliderOf(int id) {
  if (id == res::IDC_EXPOSURE_SLIDER) return ExposureSlider::kExposure;
  if (id == res::IDC_ALT_EXPOSURE_SLIDER) return ExposureSlider::kAlternate;
  return ExposureSlider::kAeTarget;
}

}  // namespace

void CMyDialog::RegisterExposureControls() {
  for (int id : {res::IDC_EXPOSURE_SLIDER, res::IDC_ALT_EXPOSURE_SLIDER, res::IDC_AE_TARGET_SLIDER}) {
    // The slider is used without a null check, so the dialog's controls must exist before this
    // method runs.
    QSlider* s = Slider(this, id);
    s->setRange(0, static_cast<int>(kSliderSteps));
    s->setPageStep(10);
    // While the user drags, moves are reported with endScroll false; a change by key or page step
    // has no drag and counts as final at once. Dragging from 10 to 12 may give (11, false) and
    // (12, false), and the release below then adds (12, true).
    connect(s, &QSlider::valueChanged, this, [this, id, s](int p) { OnExposureSlider(id, p, !s->isSliderDown()); });
    connect(s, &QSlider::sliderReleased, this, [this, id, s] { OnExposureSlider(id, s->value(), true); });
  }
  auto clicked = [this](int id, auto work) {
    QCheckBox* box = Check(this, id);
    connect(box, &QCheckBox::clicked, this, [box, work] { work(box->isChecked()); });
  };
  clicked(res::IDC_EXTENDED_RANGE, [this](bool on) { m_controller.SetExtendedRange(on); });
  clicked(res::IDC_AEC, [this](bool on) { m_controller.SetAutoExposure(on); });
  // The box's own state is ignored: the controller flips its setting, and ShowExposureControls
  // sets the box from the result.
  clicked(res::IDC_ALT_EXPOSURE, [this](bool) { m_controller.ToggleAlternateExposure(); });
  clicked(res::IDC_ALT_REFRESH, [this](bool) { m_controller.RefreshAlternateExposure(); });
  clicked(res::IDC_EXTENDED_FRAME_RATE, [this](bool on) { m_controller.SetExtendedFrameRate(on); });
  // "AEC" waits for the camera's initialisation.
  EnableControl(res::IDC_AEC, false);
}

void CMyDialog::OnExposureSlider(int id, int position, bool endScroll) {
  m_controller.MoveSlider(SliderOf(id), position, endScroll);
}

// ---- IConsoleHost: the exposure controls ----

void CMyDialog::PlaceSlider(ExposureSlider which, int32_t position) { SetPosition(this, SliderId(which), position); }

void CMyDialog::ShowExposureValue(ExposureSlider which, float value) {
  switch (which) {
    case ExposureSlider::kExposure:
      ShowExposure(value);
      break;
    case ExposureSlider::kAlternate:
      ShowAlternateExposure(value);
      break;
    case ExposureSlider::kAeTarget:
      if (auto* l = qobject_cast<QLabel*>(GetDlgItem(res::IDC_AE_TARGET_TEXT))) l->setText(TargetText(value));
      break;
  }
}

float CMyDialog::PreviewZoom() {
  const CurrentSettingsRecord& s = CurrentSettings();
  // The live window's zoom comes first; the stored one stands in while no preview is open.
  return s.preview ? s.preview->GetZoom() : s.previewZoom;
}

void CMyDialog::GiveBackPreviewZoom(float zoom, bool reapply) {
  CPreview* p = Preview();
  if (!p) return;
  if (reapply)
    p->ReapplyZoom(zoom);
  else
    p->SetZoom(zoom);
}

void CMyDialog::ShowExposureControls() {
  // One snapshot feeds the whole method, so the controls agree with each other.
  const ExposureControlsState c = m_controller.ExposureControls();
  for (int id : {res::IDC_EXPOSURE_MIN, res::IDC_EXPOSURE_SEC, res::IDC_EXPOSURE_MSEC, res::IDC_EXPOSURE_SLIDER})
    ShowControl(id, c.exposureShown);
  ShowControl(res::IDC_EXTENDED_RANGE, c.extendedRangeShown);
  // The AE target controls appear exactly when the exposure fields are hidden.
  ShowControl(res::IDC_AE_TARGET_TEXT, !c.exposureShown);
  ShowControl(res::IDC_AE_TARGET_SLIDER, !c.exposureShown);
  if (auto* label = qobject_cast<QLabel*>(GetDlgItem(res::IDC_EXPOSURE_LABEL)))
    label->setText(QString::fromStdString(c.exposureLabel));
  EnableControl(res::IDC_EXPOSURE_MIN, c.minutes);
  EnableControl(res::IDC_EXPOSURE_SEC, c.seconds);
  EnableControl(res::IDC_ALT_EXPOSURE_MIN, c.alternateMinutes);
  EnableControl(res::IDC_ALT_EXPOSURE_SEC, c.alternateSeconds);
  // Milliseconds and slider follow the alternate exposure as a whole, while minutes and seconds
  // have flags of their own.
  EnableControl(res::IDC_ALT_EXPOSURE_MSEC, c.alternateEnabled);
  EnableControl(res::IDC_ALT_EXPOSURE_SLIDER, c.alternateEnabled);
  ShowControl(res::IDC_EXTENDED_FRAME_RATE, c.extendedFrameRateShown);
  EnableControl(res::IDC_EXTENDED_FRAME_RATE, c.extendedFrameRateShown);
  Check(this, res::IDC_EXTENDED_FRAME_RATE)->setChecked(c.extendedFrameRateOn);
  Check(this, res::IDC_EXTENDED_RANGE)->setChecked(c.extendedRangeOn);
  Check(this, res::IDC_ALT_EXPOSURE)->setChecked(c.alternateOn);
}

}  // namespace kp::capture
