/*
 * Controls exposure, gain, gamma, auto exposure, cooling and the live preview of the host's
 * current camera. The panel keeps copies of the exposure, gain and gamma values and their bounds;
 * sliders and text fields are drawn from these copies. User input goes into a copy, then into the
 * camera's parameters, then to the camera through the matching update call, and finally marks the
 * selected preset as changed. In the other direction Refresh reloads values and ranges,
 * RefreshValues only the values, and ShowExposure only the exposure. Refresh must have run with a
 * camera before typed values are applied, because they are clamped to the stored bounds.
 */
#include "acquire/panels/dlg_control_camera.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "acquire/model/panel_scales.h"
#include "acquire/panels/panel_icons.h"
#include "pellcam/pellcam.h"
#include "platform/ui/dialog.h"

namespace kp::acquire {

namespace {
// Exposure values are shown with three decimals, so 12.5 reads "12.500".
QString Ms(double v) { return QString::asprintf("%.3f", v); }
}  // namespace

CDlgControlCamera::CDlgControlCamera(CWorkspaceHost& host, QWidget* parent) : CCameraPanel(host, 177, parent) {
  m_exposureSlider = MakeSlider(kExposureSlider);
  m_gainSlider = MakeSlider(kGainSlider);
  m_gammaSlider = MakeSlider(kGammaSlider);
  m_targetSlider = MakeSlider(kTargetSlider);
  m_exposureMin = MakeEdit(kExposureMin, true);
  m_exposureValue = MakeEdit(kExposureValue);
  m_exposureMax = MakeEdit(kExposureMax, true);
  m_gainMin = MakeEdit(kGainMin, true);
  m_gainValue = MakeEdit(kGainValue);
  m_gainMax = MakeEdit(kGainMax, true);
  m_gammaMin = MakeEdit(kGammaMin, true);
  m_gammaValue = MakeEdit(kGammaValue);
  m_gammaMax = MakeEdit(kGammaMax, true);
  m_targetValue = MakeEdit(kTargetValue, true);
  m_temperature = MakeEdit(kTemperature, true);
  m_coolingIcon = new QLabel(this);
  kp::ui::SetControlId(m_coolingIcon, kCoolingIcon);
  m_coolingIcon->setPixmap(PanelIcon(254, 16).pixmap(16, 16));
  m_cooling = MakeCheckBox(kCooling, QStringLiteral("Enable camera cooling"));
  m_autoExposure = MakeCheckBox(kAutoExposure, QStringLiteral("Continuous Auto Exposure"));
  m_extended = MakeCheckBox(kExtended, QStringLiteral("Enable extended exposure"));
  m_binning = MakeCheckBox(kBinning, QStringLiteral("Enable 2x2 binning"));
  m_binning->setEnabled(false);
  m_preview = MakeButton(kPreview, QStringLiteral("Preview"));
  m_preview->setIconSize(QSize(24, 24));

  // Laid out for the narrow task pane: a title with the value, the slider,
  // then the bounds under its ends.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setVerticalSpacing(3);
  int row = 0;
  // Adds one quantity as three grid rows: title and value, slider, then the two bounds. It
  // captures row by reference and leaves it at the next free row; starting at 0, the value is in
  // row 0, the slider in row 1, the bounds in row 2, and row ends at 3.
  auto addQuantity = [&](const QString& title, QSlider* slider, QLineEdit* low, QLineEdit* value, QLineEdit* high) {
    grid->addWidget(new QLabel(title, this), row, 0, 1, 2);
    grid->addWidget(value, row++, 2);
    grid->addWidget(slider, row++, 0, 1, 3);
    grid->addWidget(low, row, 0);
    grid->addWidget(high, row++, 2);
  };
  addQuantity(QStringLiteral("Exposure (ms)"), m_exposureSlider, m_exposureMin, m_exposureValue, m_exposureMax);
  grid->addWidget(m_extended, row++, 0, 1, 3);
  grid->addWidget(m_autoExposure, row++, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Target"), this), row, 0, 1, 2);
  grid->addWidget(m_targetValue, row++, 2);
  grid->addWidget(m_targetSlider, row++, 0, 1, 3);
  addQuantity(QStringLiteral("Gain"), m_gainSlider, m_gainMin, m_gainValue, m_gainMax);
  addQuantity(QStringLiteral("Gamma"), m_gammaSlider, m_gammaMin, m_gammaValue, m_gammaMax);
  grid->addWidget(m_cooling, row++, 0, 1, 3);
  auto* temperatureRow = new QHBoxLayout;
  temperatureRow->addWidget(m_coolingIcon);
  temperatureRow->addWidget(m_temperature, 1);
  grid->addLayout(temperatureRow, row++, 0, 1, 3);
  grid->addWidget(m_binning, row++, 0, 1, 3);
  grid->addWidget(m_preview, row++, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  for (QLineEdit* e : {m_exposureMin, m_exposureMax, m_gainMin, m_gainMax, m_gammaMin, m_gammaMax, m_targetValue,
                       m_exposureValue, m_gainValue, m_gammaValue})
    e->setFixedWidth(64);

  // valueChanged also fires when code moves a slider, and OnSlider writes to the camera. Code that
  // merely displays a value therefore uses SetSliderQuietly instead of setValue.
  for (QSlider* s : {m_exposureSlider, m_gainSlider, m_gammaSlider, m_targetSlider}) {
    connect(s, &QSlider::valueChanged, this, [this, s](int p) { OnSlider(s, p); });
  }
  connect(m_exposureValue, &QLineEdit::editingFinished, this, [this] { OnExposureEdited(); });
  connect(m_gainValue, &QLineEdit::editingFinished, this, [this] { OnGainEdited(); });
  connect(m_gammaValue, &QLineEdit::editingFinished, this, [this] { OnGammaEdited(); });
  // The check boxes use clicked, which setChecked does not emit, so showing a camera state does
  // not run these handlers.
  connect(m_autoExposure, &QCheckBox::clicked, this, [this] { OnAutoExposure(); });
  connect(m_cooling, &QCheckBox::clicked, this, [this] { OnCooling(); });
  connect(m_extended, &QCheckBox::clicked, this, [this] { OnEnableExtended(); });
  connect(m_preview, &QPushButton::clicked, this, [this] { OnPreview(); });
}

void CDlgControlCamera::OnInitDialog() {
  Translate();
  Refresh();
  // The preview button is handled apart from Refresh, so opening the dialog has to set its icon
  // and visibility here.
  UpdatePreviewButton();
}

// Applies the stored exposure bounds and value to the slider. The three members must be set
// beforehand, and the range comes before the position because a slider limits its value to the
// range it has at that moment.
void CDlgControlCamera::SetExposureRange() {
  SetSliderRange(m_exposureSlider, ExposureToPosition(m_exposureLow), ExposureToPosition(m_exposureHigh), 10);
  SetSliderQuietly(m_exposureSlider, ExposureToPosition(m_exposure));
}

// Reloads everything, including the slider ranges, from the camera; without one the panel is
// disabled and its old contents stay. Use this when limits may have changed, since RefreshValues
// leaves them alone.
void CDlgControlCamera::Refresh() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) {
    setEnabled(false);
    return;
  }
  setEnabled(true);
  m_exposure = LoadField(cam->parameters.exposure);
  m_exposureLow = cam->minimum.exposure;
  m_exposureHigh = cam->maximum.exposure;
  SetExposureRange();
  m_extended->setEnabled(cam->extended_allowed != 0);
  // Extended exposure has no flag of its own here: it counts as on when the maximum in force
  // exceeds the camera's max_exposure.
  m_extended->setChecked(cam->maximum.exposure > cam->max_exposure.load());
  SetSliderRange(m_targetSlider, cam->minimum.auto_exposure_target, cam->maximum.auto_exposure_target, 16);
  SetSliderQuietly(m_targetSlider, LoadField(cam->parameters.auto_exposure_target));
  {
    const QSignalBlocker block(m_autoExposure);
    m_autoExposure->setChecked(LoadField(cam->parameters.auto_exposure) == 1);
  }
  // This reads the check box just set, so it has to follow it.
  ShowAutoExposureState();
  // The gain and its bounds pass through TruncateToHundredths for display; the camera's own
  // parameter is not written back.
  m_gain = static_cast<float>(TruncateToHundredths(cam->parameters.gain));
  m_gainLow = static_cast<float>(TruncateToHundredths(cam->minimum.gain));
  m_gainHigh = static_cast<float>(TruncateToHundredths(cam->maximum.gain));
  SetSliderRange(m_gainSlider, HundredthsToPosition(m_gainLow), HundredthsToPosition(m_gainHigh), 10);
  SetSliderQuietly(m_gainSlider, HundredthsToPosition(m_gain));
  m_gamma = cam->parameters.gamma;
  m_gammaLow = cam->minimum.gamma;
  m_gammaHigh = cam->maximum.gamma;
  SetSliderRange(m_gammaSlider, HundredthsToPosition(m_gammaLow), HundredthsToPosition(m_gammaHigh), 10);
  SetSliderQuietly(m_gammaSlider, HundredthsToPosition(m_gamma));
  // Without cooling support the box is cleared as well as disabled, which also keeps
  // ShowTemperature from showing a reading.
  if (cam->cooling_capable) {
    m_cooling->setEnabled(true);
    m_cooling->setChecked(cam->parameters.cooling == 1);
    m_coolingIcon->setVisible(m_cooling->isChecked());
  } else {
    m_cooling->setEnabled(false);
    m_cooling->setChecked(false);
    m_coolingIcon->setVisible(false);
  }
  // The fields come last because they are drawn from the members and from the target slider's
  // position, all set above.
  ShowFields();
}

// Takes over new parameter values, for instance after a preset was loaded, while keeping the
// slider ranges and bounds of the last Refresh.
void CDlgControlCamera::RefreshValues() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  m_exposure = LoadField(cam->parameters.exposure);
  SetSliderQuietly(m_exposureSlider, ExposureToPosition(m_exposure));
  SetSliderQuietly(m_targetSlider, LoadField(cam->parameters.auto_exposure_target));
  {
    const QSignalBlocker block(m_autoExposure);
    m_autoExposure->setChecked(LoadField(cam->parameters.auto_exposure) == 1);
  }
  ShowAutoExposureState();
  m_gain = cam->parameters.gain;
  SetSliderQuietly(m_gainSlider, HundredthsToPosition(m_gain));
  m_gamma = cam->parameters.gamma;
  SetSliderQuietly(m_gammaSlider, HundredthsToPosition(m_gamma));
  if (cam->cooling_capable) {
    m_cooling->setChecked(cam->parameters.cooling == 1);
  } else {
    m_cooling->setEnabled(false);
    m_cooling->setChecked(false);
  }
  ShowFields();
}

// Redraws every number from the stored copies. The auto exposure target has no copy, so its slider
// must be in place before this is called.
void CDlgControlCamera::ShowFields() {
  ShowText(m_exposureMin, FloatText(m_exposureLow));
  ShowText(m_exposureValue, Ms(m_exposure));
  ShowText(m_exposureMax, FloatText(m_exposureHigh));
  ShowText(m_gainMin, FloatText(m_gainLow));
  ShowText(m_gainValue, FloatText(m_gain));
  ShowText(m_gainMax, FloatText(m_gainHigh));
  ShowText(m_gammaMin, FloatText(m_gammaLow));
  ShowText(m_gammaValue, FloatText(m_gamma));
  ShowText(m_gammaMax, FloatText(m_gammaHigh));
  ShowText(m_targetValue, QString::number(m_targetSlider->value()));
}

// Makes manual exposure and the auto exposure target mutually exclusive: with the box checked only
// the target slider can be moved, otherwise only the exposure slider and its field.
void CDlgControlCamera::ShowAutoExposureState() {
  const bool on = m_autoExposure->isChecked();
  m_exposureSlider->setEnabled(!on);
  m_exposureValue->setEnabled(!on);
  m_targetSlider->setEnabled(on);
}

// Follows an exposure changed elsewhere. The slider is moved quietly, so the value read from the
// camera is not sent back to it as a user change.
void CDlgControlCamera::ShowExposure() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  m_exposure = LoadField(cam->parameters.exposure);
  ShowText(m_exposureValue, Ms(m_exposure));
  SetSliderQuietly(m_exposureSlider, ExposureToPosition(m_exposure));
}

// Converts a slider position to its quantity, stores it and applies it. Each value is stored
// before the update call, because those calls take no argument and so depend on the parameters.
// The slider pointer decides the branch, so a new slider needs its own case here.
void CDlgControlCamera::OnSlider(QSlider* slider, int position) {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  if (slider == m_exposureSlider) {
    m_exposure = static_cast<float>(PositionToExposure(position));
    StoreField(cam->parameters.exposure, m_exposure);
    cam->Update_ExposureTime();
    ShowText(m_exposureValue, Ms(m_exposure));
  } else if (slider == m_targetSlider) {
    // The camera's auto exposure reads the field; nothing to apply.
    StoreField(cam->parameters.auto_exposure_target, position);
    ShowText(m_targetValue, QString::number(position));
  } else if (slider == m_gainSlider) {
    m_gain = static_cast<float>(PositionToHundredths(position));
    cam->parameters.gain = m_gain;
    cam->Update_Gain();
    ShowText(m_gainValue, FloatText(m_gain));
  } else if (slider == m_gammaSlider) {
    m_gamma = static_cast<float>(PositionToHundredths(position));
    cam->parameters.gamma = m_gamma;
    cam->Update_Gamma();
    ShowText(m_gammaValue, FloatText(m_gamma));
  }
  EnableUpdatePreset();
}

// Reads the typed exposure, clamps it to the stored bounds, applies it and moves the slider to
// match. The camera is used unchecked, so callers must test Camera() first; the same holds for
// ApplyGain and ApplyGamma.
void CDlgControlCamera::ApplyExposure() {
  pellcam::CPellixVision* cam = Camera();
  m_exposure = static_cast<float>(ClampTyped(ReadNumber(m_exposureValue), m_exposureLow, m_exposureHigh));
  StoreField(cam->parameters.exposure, m_exposure);
  cam->Update_ExposureTime();
  SetSliderQuietly(m_exposureSlider, ExposureToPosition(m_exposure));
}

void CDlgControlCamera::ApplyGain() {
  pellcam::CPellixVision* cam = Camera();
  m_gain = static_cast<float>(ClampTyped(ReadNumber(m_gainValue), m_gainLow, m_gainHigh));
  cam->parameters.gain = m_gain;
  cam->Update_Gain();
  SetSliderQuietly(m_gainSlider, HundredthsToPosition(m_gain));
}

void CDlgControlCamera::ApplyGamma() {
  pellcam::CPellixVision* cam = Camera();
  m_gamma = static_cast<float>(ClampTyped(ReadNumber(m_gammaValue), m_gammaLow, m_gammaHigh));
  cam->parameters.gamma = m_gamma;
  cam->Update_Gamma();
  SetSliderQuietly(m_gammaSlider, HundredthsToPosition(m_gamma));
}

void CDlgControlCamera::OnExposureEdited() {
  if (!Camera()) return;
  ApplyExposure();
  // The fields are rewritten after applying, so an out-of-range entry is replaced by the value
  // actually used.
  ShowFields();
  EnableUpdatePreset();
}

void CDlgControlCamera::OnGainEdited() {
  if (!Camera()) return;
  ApplyGain();
  ShowFields();
  EnableUpdatePreset();
}

void CDlgControlCamera::OnGammaEdited() {
  if (!Camera()) return;
  ApplyGamma();
  ShowFields();
  EnableUpdatePreset();
}

// Applies all typed values in one go. The exposure is left out while auto exposure is on, because
// its field is then disabled and its text is not a user's entry.
void CDlgControlCamera::ApplyEdits() {
  if (!Camera()) return;
  if (!m_autoExposure->isChecked()) ApplyExposure();
  ApplyGain();
  ApplyGamma();
  ShowFields();
  EnableUpdatePreset();
}

// Stores the box's state as 1 or 0 in the camera's parameters; no update call follows, so the new
// state takes effect through the field alone.
void CDlgControlCamera::OnAutoExposure() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  StoreField(cam->parameters.auto_exposure, m_autoExposure->isChecked() ? 1 : 0);
  ShowAutoExposureState();
  EnableUpdatePreset();
}

// Flips the box from code, for a toggle that does not come from a click on it. setChecked emits no
// clicked signal, so OnAutoExposure is called directly to store the new state.
void CDlgControlCamera::ToggleAutoExposure() {
  if (!Camera()) return;
  {
    const QSignalBlocker block(m_autoExposure);
    m_autoExposure->setChecked(!m_autoExposure->isChecked());
  }
  OnAutoExposure();
}

void CDlgControlCamera::OnCooling() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  // The parameter is set before Update_Cooling, which takes no argument.
  cam->parameters.cooling = m_cooling->isChecked() ? 1 : 0;
  cam->Update_Cooling();
  // Switching off clears the last reading at once; switching on leaves the field to
  // ShowTemperature.
  if (!m_cooling->isChecked()) m_temperature->clear();
  m_coolingIcon->setVisible(m_cooling->isChecked());
  EnableUpdatePreset();
}

// Shows the temperature with two decimals, so -10.5 reads "-10.50". The camera is asked only if it
// exists, can cool and has the box checked; in any other case the reading and the icon disappear.
void CDlgControlCamera::ShowTemperature() {
  pellcam::CPellixVision* cam = Camera();
  if (cam && cam->cooling_capable && m_cooling->isChecked()) {
    m_temperature->setText(QString::asprintf("%.2f", cam->DegreeCelsius()));
    m_coolingIcon->setVisible(true);
  } else {
    m_temperature->clear();
    m_coolingIcon->setVisible(false);
  }
}

// Switches the upper exposure limit between the extended and the normal maximum. Raising it leaves
// the current exposure alone; lowering it may have to shorten the exposure.
void CDlgControlCamera::OnEnableExtended() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  if (m_extended->isChecked()) {
    cam->maximum.exposure = cam->extended_max_exposure;
  } else {
    // The limit is loaded once, so the new maximum, the comparison and the stored exposure all use
    // the same number.
    const float limit = cam->max_exposure.load();
    cam->maximum.exposure = limit;
    // With a limit of 5000, an exposure of 20000 becomes 5000 and one of 300 stays. This comes
    // before the slider is rebuilt, so the position set there fits the new range.
    if (LoadField(cam->parameters.exposure) > limit) StoreField(cam->parameters.exposure, limit);
    cam->Update_ExposureTime();
  }
  m_exposure = LoadField(cam->parameters.exposure);
  m_exposureLow = cam->minimum.exposure;
  m_exposureHigh = cam->maximum.exposure;
  SetExposureRange();
  ShowFields();
}

// Toggles the live window according to the host's state, not the button's. The icon is not touched
// here; UpdatePreviewButton derives it from the same state.
void CDlgControlCamera::OnPreview() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  CWorkspaceHost& host = Host();
  if (!host.LiveWindowOpen()) {
    // The sensor size is passed on before opening, so the host already has it when the window is
    // created.
    host.SetNewWindowSize(QSize(cam->sensor_width, cam->sensor_height));
    host.SetLiveWindowOpen(true);
  } else {
    host.SetLiveWindowOpen(false);
  }
}

// Hides the button when there is no camera to preview; otherwise the icon tells whether the live
// window is open (295) or closed (294). It must be called again whenever that state changes.
void CDlgControlCamera::UpdatePreviewButton() {
  if (!Camera()) {
    m_preview->hide();
    return;
  }
  m_preview->show();
  m_preview->setIcon(PanelIcon(Host().LiveWindowOpen() ? 295 : 294));
}

}  // namespace kp::acquire
