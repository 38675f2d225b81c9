/*
 * A change to a colour control passes through a Row, which holds one quantity's value in panel
 * units and the slider position derived from it. Camera to screen runs through ReadCamera and then
 * ShowFields; screen to camera starts in OnSlider, ApplyEdit or OnReset and ends in WriteCamera.
 * The row's position is set before its slider is moved, so OnSlider can tell a real move from an
 * echo. Refresh sets the slider ranges, and RefreshValues relies on them. The flip panel keeps no
 * copy and moves its two flags directly between the boxes and the camera.
 */
#include "acquire/panels/dlg_control_ex.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "acquire/model/panel_scales.h"
#include "pellcam/pellcam.h"
#include "platform/ui/dialog.h"

namespace kp::acquire {

namespace {
// Fixed limits in shown units, not read from the camera: on the panel's scale -100 is a camera
// contrast of 0 and 100 is a contrast of 2.
constexpr double kContrastLow = -100.0, kContrastHigh = 100.0;

// Cuts toward zero on both sides: 3.7 gives 3 and -3.7 gives -3.
int Truncated(double v) { return static_cast<int>(std::trunc(v)); }
}  // namespace

CDlgControlEx::CDlgControlEx(CWorkspaceHost& host, QWidget* parent) : CCameraPanel(host, 205, parent) {
  // The rows must follow the order of Quantity, because the loop index is cast to it and also
  // picks the title.
  const int ids[kQuantities][4] = {{kSaturationSlider, kSaturationMin, kSaturationValue, kSaturationMax},
                                   {kHueSlider, kHueMin, kHueValue, kHueMax},
                                   {kBrightnessSlider, kBrightnessMin, kBrightnessValue, kBrightnessMax},
                                   {kContrastSlider, kContrastMin, kContrastValue, kContrastMax}};
  const char* titles[kQuantities] = {"Saturation", "Hue", "Brightness", "Contrast"};
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setVerticalSpacing(3);
  for (int q = 0; q < kQuantities; ++q) {
    Row& r = m_rows[q];
    r.slider = MakeSlider(ids[q][0]);
    r.low = MakeEdit(ids[q][1], true);
    r.value = MakeEdit(ids[q][2]);
    r.high = MakeEdit(ids[q][3], true);
    for (QLineEdit* e : {r.low, r.value, r.high}) e->setFixedWidth(56);
    // Three grid rows per quantity: title and value, slider, limits. Brightness (q = 2) takes rows
    // 6 to 8, and Reset lands on row 12.
    grid->addWidget(new QLabel(QString::fromLatin1(titles[q]), this), 3 * q, 0, 1, 2);
    grid->addWidget(r.value, 3 * q, 2);
    grid->addWidget(r.slider, 3 * q + 1, 0, 1, 3);
    grid->addWidget(r.low, 3 * q + 2, 0);
    grid->addWidget(r.high, 3 * q + 2, 2);
    const auto quantity = static_cast<Quantity>(q);
    connect(r.slider, &QSlider::valueChanged, this, [this, quantity](int p) { OnSlider(quantity, p); });
    connect(r.value, &QLineEdit::editingFinished, this, [this, quantity] { OnEdited(quantity); });
  }
  m_rows[kContrast].min = kContrastLow;
  m_rows[kContrast].max = kContrastHigh;
  m_reset = MakeButton(kReset, QStringLiteral("Reset"));
  grid->addWidget(m_reset, 3 * kQuantities, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  connect(m_reset, &QPushButton::clicked, this, [this] { OnReset(); });
}

void CDlgControlEx::OnInitDialog() {
  Translate();
  Refresh();
}

// Saturation is the one quantity whose slider moves in hundredths, so 1.5 sits at 150. The others
// move in whole units: a hue of 12.7 sits at 12, and its fraction survives only in the row's v.
int CDlgControlEx::PositionOf(Quantity q, double v) const {
  return q == kSaturation ? HundredthsToPosition(v) : Truncated(v);
}

double CDlgControlEx::ValueOf(Quantity q, int position) const {
  return q == kSaturation ? PositionToHundredths(position) : static_cast<double>(position);
}

// Needs a camera; the callers check for one. Contrast is converted to shown units here, so the
// rest of the panel never handles the camera's scale until WriteCamera converts it back.
void CDlgControlEx::ReadCamera(Quantity q) {
  const pellcam::CImagingParameters& p = Camera()->parameters;
  Row& r = m_rows[q];
  switch (q) {
    case kSaturation: r.v = p.saturation; break;
    case kHue: r.v = p.hue; break;
    case kBrightness: r.v = p.brightness; break;
    default: r.v = ContrastToDisplay(p.contrast); break;
  }
  r.position = PositionOf(q, r.v);
  SetSliderQuietly(r.slider, r.position);
}

// Needs a camera too. The parameter is stored first, so that it is in place when its Update_
// operation runs.
void CDlgControlEx::WriteCamera(Quantity q) {
  pellcam::CPellixVision* cam = Camera();
  const double v = m_rows[q].v;
  switch (q) {
    case kSaturation:
      cam->parameters.saturation = static_cast<float>(v);
      cam->Update_Saturation();
      break;
    case kHue:
      cam->parameters.hue = static_cast<float>(v);
      cam->Update_Hue();
      break;
    case kBrightness:
      cam->parameters.brightness = static_cast<float>(v);
      cam->Update_Brightness();
      break;
    default:
      cam->parameters.contrast = static_cast<float>(DisplayToContrast(v));
      cam->Update_Contrast();
      break;
  }
}

void CDlgControlEx::Refresh() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) {
    setEnabled(false);
    return;
  }
  setEnabled(true);
  const float lows[3] = {cam->minimum.saturation, cam->minimum.hue, cam->minimum.brightness};
  const float highs[3] = {cam->maximum.saturation, cam->maximum.hue, cam->maximum.brightness};
  for (int q = 0; q < kQuantities; ++q) {
    Row& r = m_rows[q];
    // Contrast keeps the limits from the constructor. The test also protects the arrays: they have
    // three entries, and kContrast is index 3.
    if (q != kContrast) {
      r.min = lows[q];
      r.max = highs[q];
    }
    const auto quantity = static_cast<Quantity>(q);
    // The range goes before the value, because a slider clamps a new value to the range it has at
    // that moment.
    SetSliderRange(r.slider, PositionOf(quantity, r.min), PositionOf(quantity, r.max), 10);
    ReadCamera(quantity);
  }
  ShowFields();
}

void CDlgControlEx::RefreshValues() {
  if (!Camera()) return;
  for (int q = 0; q < kQuantities; ++q) ReadCamera(static_cast<Quantity>(q));
  ShowFields();
}

void CDlgControlEx::ShowFields() {
  for (int q = 0; q < kQuantities; ++q) {
    Row& r = m_rows[q];
    if (q == kContrast) {
      ShowText(r.low, QString::number(static_cast<int>(r.min)));
      ShowText(r.high, QString::number(static_cast<int>(r.max)));
    } else {
      ShowText(r.low, FloatText(r.min));
      ShowText(r.high, FloatText(r.max));
    }
    ShowText(r.value, FloatText(r.v));
  }
}

void CDlgControlEx::OnSlider(Quantity q, int position) {
  if (!Camera()) return;
  Row& r = m_rows[q];
  // The comparison keeps typed fractions: with a hue of 12.7 the stored position is 12, so an
  // event for 12 leaves 12.7 alone, while a move to 13 makes the value exactly 13.
  if (position != r.position) {
    r.position = position;
    r.v = ValueOf(q, position);
    WriteCamera(q);
    ShowFields();
  }
  EnableUpdatePreset();
}

// Takes the text field as the source and brings row, slider and camera into line with it; 250
// typed for contrast becomes 100. It neither rewrites the text nor enables the preset update, so a
// caller handling all four quantities does both just once.
void CDlgControlEx::ApplyEdit(Quantity q) {
  Row& r = m_rows[q];
  r.v = ClampTyped(ReadNumber(r.value), r.min, r.max);
  r.position = PositionOf(q, r.v);
  SetSliderQuietly(r.slider, r.position);
  WriteCamera(q);
}

void CDlgControlEx::OnEdited(Quantity q) {
  if (!Camera()) return;
  ApplyEdit(q);
  ShowFields();
  EnableUpdatePreset();
}

void CDlgControlEx::ApplyEdits() {
  if (!Camera()) return;
  for (int q = 0; q < kQuantities; ++q) ApplyEdit(static_cast<Quantity>(q));
  ShowFields();
  EnableUpdatePreset();
}

void CDlgControlEx::OnReset() {
  if (!Camera()) return;
  // Panel units in the order of Quantity: saturation 1.0 puts its slider at 100, and contrast 0
  // reaches the camera as 1.0.
  const double neutral[kQuantities] = {1.0, 0.0, 0.0, 0.0};
  for (int q = 0; q < kQuantities; ++q) {
    Row& r = m_rows[q];
    r.v = neutral[q];
    r.position = PositionOf(static_cast<Quantity>(q), r.v);
    SetSliderQuietly(r.slider, r.position);
    WriteCamera(static_cast<Quantity>(q));
  }
  ShowFields();
  EnableUpdatePreset();
}

// ---- flip panel ----

CDlgControlGeometry::CDlgControlGeometry(CWorkspaceHost& host, QWidget* parent) : CCameraPanel(host, 186, parent) {
  auto* group = new QGroupBox(QStringLiteral("Flip"), this);
  m_horizontal = new QCheckBox(QStringLiteral("Horizontal"), group);
  m_vertical = new QCheckBox(QStringLiteral("Vertical"), group);
  kp::ui::SetControlId(m_horizontal, kHorizontal);
  kp::ui::SetControlId(m_vertical, kVertical);
  auto* inner = new QVBoxLayout(group);
  inner->addWidget(m_horizontal);
  inner->addWidget(m_vertical);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(group);
  // clicked is emitted for user clicks but not for setChecked, so RefreshValues can set the boxes
  // without writing back to the camera.
  connect(m_horizontal, &QCheckBox::clicked, this, [this] { OnFlip(); });
  connect(m_vertical, &QCheckBox::clicked, this, [this] { OnFlip(); });
}

void CDlgControlGeometry::OnInitDialog() {
  Translate();
  Refresh();
}

void CDlgControlGeometry::Refresh() {
  setEnabled(Camera() != nullptr);
  RefreshValues();
}

void CDlgControlGeometry::RefreshValues() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  m_horizontal->setChecked(cam->parameters.flip_h == 1);
  m_vertical->setChecked(cam->parameters.flip_v == 1);
}

void CDlgControlGeometry::OnFlip() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  // Either box writes both flags, since one Update_Flip serves the two directions.
  cam->parameters.flip_h = m_horizontal->isChecked() ? 1 : 0;
  cam->parameters.flip_v = m_vertical->isChecked() ? 1 : 0;
  cam->Update_Flip();
  EnableUpdatePreset();
}

}  // namespace kp::acquire
