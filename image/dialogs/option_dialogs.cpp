/*
 * Builds the image dialogs in code and moves their values between public members and controls. A
 * constructor makes the controls and gives them their ids, OnInitDialog copies the members into
 * them, and accept copies them back. Typed entries pass through CheckInt or CheckFloat into locals
 * first; the members are assigned and CDialog::accept is called once all checks have passed, so a
 * refused entry leaves the members as they were and the dialog open. The screen gamma dialog
 * differs: it changes its member and calls back during the slider moves, and reject undoes that.
 */
#include "image/dialogs/option_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "image/dialogs/ok_cancel.h"
#include "platform/ui/message_box.h"

namespace kp {

using kp::ui::SetControlId;

namespace {

QLineEdit* Edit(int id, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  SetControlId(e, id);
  return e;
}

// Six significant digits hide the noise of widening a float: 0.1f becomes 0.10000000149 as a
// double but shows as "0.1".
QString Number(double v) { return QString::number(v, 'g', 6); }

// The data-exchange failure: the message, then the edit gets the focus.
bool Fail(QWidget* dlg, QLineEdit* edit, const QString& text) {
  kp::ui::MessageBox(dlg, text, QString(), kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
  edit->setFocus();
  edit->selectAll();
  return false;
}

// On failure this passes on the false from Fail, so checks chained with || stop at the first bad
// edit and the user gets one message at a time.
bool CheckInt(QWidget* dlg, QLineEdit* edit, int lo, int hi, int& value) {
  if (ExchangeInt(edit->text(), lo, hi, value)) return true;
  return Fail(dlg, edit, QStringLiteral("Please enter an integer between %1 and %2.").arg(lo).arg(hi));
}

bool CheckFloat(QWidget* dlg, QLineEdit* edit, double lo, double hi, float& value) {
  if (ExchangeFloat(edit->text(), lo, hi, value)) return true;
  return Fail(dlg, edit, QStringLiteral("Please enter a number between %1 and %2.").arg(lo).arg(hi));
}

// The group id of a button is its place in the list, so checkedId() is directly the stored index;
// the control id is firstId plus that place. With firstId 1642 the third text gets group id 2 and
// control id 1644.
QButtonGroup* Radios(QWidget* dlg, QBoxLayout* layout, int firstId, std::initializer_list<const char*> texts) {
  auto* group = new QButtonGroup(dlg);
  int i = 0;
  for (const char* t : texts) {
    auto* r = new QRadioButton(QString::fromUtf8(t), dlg);
    SetControlId(r, firstId + i);
    group->addButton(r, i++);
    layout->addWidget(r);
  }
  return group;
}

}  // namespace

// Both bounds are inclusive and surrounding blanks are ignored. Empty text, "3.5" and a number too
// large for an int all fail in toInt, before the range is looked at.
bool ExchangeInt(const QString& text, int lo, int hi, int& value) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok || v < lo || v > hi) return false;
  value = v;
  return true;
}

bool ExchangeFloat(const QString& text, double lo, double hi, float& value) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !(v >= lo && v <= hi)) return false;
  value = static_cast<float>(v);
  return true;
}

// ---- flat field ----

CDlgFlat::CDlgFlat(QWidget* parent) : CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("Options for Flat-Field Correction"));
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Homogenous Radius"), m_radiusEdit = Edit(kRadius, this));
  v->addLayout(form);
  AddOkCancel(this, v);
}

void CDlgFlat::OnInitDialog() { m_radiusEdit->setText(QString::number(m_radius)); }

void CDlgFlat::accept() {
  int r = m_radius;
  if (!CheckInt(this, m_radiusEdit, 3, 256, r)) return;
  m_radius = r;
  CDialog::accept();
}

// ---- unsharp ----

CDlgUnsharp::CDlgUnsharp(QWidget* parent) : CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("Options for Unsharp"));
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Mask Radius"), m_radiusEdit = Edit(kRadius, this));
  form->addRow(QStringLiteral("Latitude Reduction"), m_latitudeEdit = Edit(kLatitude, this));
  form->addRow(QStringLiteral("High Boost"), m_highEdit = Edit(kHigh, this));
  form->addRow(QStringLiteral("Combine"), m_combineEdit = Edit(kCombine, this));
  v->addLayout(form);
  AddOkCancel(this, v);
}

void CDlgUnsharp::OnInitDialog() {
  m_radiusEdit->setText(QString::number(m_radius));
  m_latitudeEdit->setText(Number(m_latitude));
  m_highEdit->setText(Number(m_high));
  m_combineEdit->setText(Number(m_combine));
}

// All four edits are parsed before a member is written. A radius of 20 with a Combine of 2
// therefore stops at the last check and m_radius keeps its old value.
void CDlgUnsharp::accept() {
  int r = m_radius;
  float l = m_latitude, h = m_high, c = m_combine;
  if (!CheckInt(this, m_radiusEdit, 3, 256, r) || !CheckFloat(this, m_latitudeEdit, 0, 2, l) ||
      !CheckFloat(this, m_highEdit, 0, 10, h) || !CheckFloat(this, m_combineEdit, 0, 1, c)) {
    return;
  }
  m_radius = r;
  m_latitude = l;
  m_high = h;
  m_combine = c;
  CDialog::accept();
}

// ---- increments ----

CDlgIncr::CDlgIncr(QWidget* parent) : CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("Increments"));
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto box = [this](int id) {
    auto* s = new QSpinBox(this);
    // The range makes checks in accept unnecessary, since the box cannot hold a value outside it.
    // A member of 200 is shown as 128, and OK then stores 128.
    s->setRange(kMin, kMax);
    SetControlId(s, id);
    return s;
  };
  form->addRow(QStringLiteral("Intensity"), m_intensityBox = box(kIntensity));
  form->addRow(QStringLiteral("Saturation"), m_saturationBox = box(kSaturation));
  form->addRow(QStringLiteral("Hue"), m_hueBox = box(kHue));
  v->addLayout(form);
  AddOkCancel(this, v);
}

void CDlgIncr::OnInitDialog() {
  m_intensityBox->setValue(m_intensity);
  m_saturationBox->setValue(m_saturation);
  m_hueBox->setValue(m_hue);
}

void CDlgIncr::accept() {
  m_intensity = m_intensityBox->value();
  m_saturation = m_saturationBox->value();
  m_hue = m_hueBox->value();
  CDialog::accept();
}

// ---- screen gamma ----

CDlgGammaScreen::CDlgGammaScreen(std::function<void(int)> apply, QWidget* parent)
    : CDialog(kResourceId, parent), m_apply(std::move(apply)) {
  setWindowTitle(QStringLiteral("Screen Gamma"));
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  m_slider = new QSlider(Qt::Horizontal, this);
  SetControlId(m_slider, kSlider);
  m_slider->setRange(1, kMaxGamma);
  m_slider->setPageStep(10);
  m_slider->setSingleStep(1);
  m_value = Edit(kValue, this);
  m_value->setReadOnly(true);
  m_value->setMaximumWidth(70);
  row->addWidget(m_slider, 1);
  row->addWidget(m_value);
  v->addLayout(row);
  AddOkCancel(this, v);
  // Connected after setRange, which lifts a new slider from 0 to 1 and signals that change;
  // connected earlier, OnSlider would overwrite m_gamma with 1 and use m_value before it is set.
  connect(m_slider, &QSlider::valueChanged, this, [this](int p) { OnSlider(p); });
}

// Sets the gamma that Cancel returns to as well as the current one, without applying it. Call it
// before the dialog is shown, because OnInitDialog is what places the slider.
bool CDlgGammaScreen::SetGamma(int g) {
  if (g <= 0 || g > 500) return false;
  m_start = m_gamma = g;
  return true;
}

void CDlgGammaScreen::OnInitDialog() {
  {
    // With the signals blocked, filling the slider does not reach OnSlider, so the value text has
    // to be written separately below.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(m_gamma);
  }
  m_value->setText(QString::number(m_gamma / 100.0, 'f', 2));
}

// The position is the gamma times 100, so 145 shows as "1.45". m_gamma is updated before the
// callback runs, so GetGamma already agrees with what is being applied.
void CDlgGammaScreen::OnSlider(int position) {
  if (position == m_gamma) return;
  m_gamma = position;
  m_value->setText(QString::number(m_gamma / 100.0, 'f', 2));
  if (m_apply) m_apply(m_gamma);
}

// Applies the starting gamma even if the slider was not moved, and restores m_gamma so that
// GetGamma reports it after Cancel.
void CDlgGammaScreen::reject() {
  if (m_apply) m_apply(m_start);
  m_gamma = m_start;
  CDialog::reject();
}

// ---- JPEG ----

CDlgJpeg::CDlgJpeg(QWidget* parent) : CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("JPEG Options"));
  auto* v = new QVBoxLayout(this);
  m_group = Radios(this, v, kFirstRadio, {"Best", "Good", "Moderate", "Average", "Limited"});
  AddOkCancel(this, v);
}

void CDlgJpeg::OnInitDialog() {
  // An index out of range picks the nearest end: 7 checks "Limited", and OK then stores 4.
  if (auto* b = m_group->button(std::clamp(m_index, 0, 4))) b->setChecked(true);
}

void CDlgJpeg::accept() {
  // checkedId() is -1 when no button is checked; that is stored as 0.
  m_index = std::max(0, m_group->checkedId());
  CDialog::accept();
}

// ---- LUT definition ----

CDlgLut::CDlgLut(QWidget* parent) : CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("Define Lookup Table"));
  auto* v = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("x1"), this), 0, 0);
  grid->addWidget(m_x1Edit = Edit(kX1, this), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("y1"), this), 0, 2);
  grid->addWidget(m_y1Edit = Edit(kY1, this), 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("x2"), this), 1, 0);
  grid->addWidget(m_x2Edit = Edit(kX2, this), 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("y2"), this), 1, 2);
  grid->addWidget(m_y2Edit = Edit(kY2, this), 1, 3);
  v->addLayout(grid);
  m_invertBox = new QCheckBox(QStringLiteral("Invert"), this);
  SetControlId(m_invertBox, kInvert);
  // Uses clicked because setChecked in OnInitDialog does not emit it; with toggled, opening the
  // dialog with m_invert set would flip the y values again.
  connect(m_invertBox, &QCheckBox::clicked, this, [this] { OnInvert(); });
  v->addWidget(m_invertBox);
  m_group = Radios(this, v, kFirstChannel, {"All Channels", "Red", "Green", "Blue"});
  v->addWidget(new QLabel(QString::fromUtf8(kRule), this));
  AddOkCancel(this, v);
}

// Note the argument order: both x values, then both y values. The gap is strict, so x1 0 with x2
// 0.1 is refused. y1 may exceed y2, which gives a falling curve.
bool CDlgLut::IsValid(float x1, float x2, float y1, float y2) {
  auto unit = [](float f) { return f >= 0.0f && f <= 1.0f; };
  return unit(x1) && unit(x2) && unit(y1) && unit(y2) && x2 - x1 > 0.1f;
}

void CDlgLut::OnInitDialog() {
  m_x1Edit->setText(Number(m_x1));
  m_x2Edit->setText(Number(m_x2));
  m_y1Edit->setText(Number(m_y1));
  m_y2Edit->setText(Number(m_y2));
  m_invertBox->setChecked(m_invert);
  if (auto* b = m_group->button(std::clamp(m_channel, 0, 3))) b->setChecked(true);
}

void CDlgLut::OnInvert() {
  float y1 = 0, y2 = 0;
  if (!CheckFloat(this, m_y1Edit, 0, 1, y1) || !CheckFloat(this, m_y2Edit, 0, 1, y2)) return;
  m_y1Edit->setText(Number(1.0 - y1));
  m_y2Edit->setText(Number(1.0 - y2));
}

void CDlgLut::accept() {
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  if (!CheckFloat(this, m_x1Edit, 0, 1, x1) || !CheckFloat(this, m_x2Edit, 0, 1, x2) ||
      !CheckFloat(this, m_y1Edit, 0, 1, y1) || !CheckFloat(this, m_y2Edit, 0, 1, y2)) {
    return;
  }
  // A curve the look-up table would refuse is reported here, never dropped later.
  if (!IsValid(x1, x2, y1, y2)) {
    // The edits have passed their range checks by now, so what failed is the distance between x1
    // and x2; hence the focus on x2.
    Fail(this, m_x2Edit, QString::fromUtf8(kRule));
    return;
  }
  m_x1 = x1;
  m_x2 = x2;
  m_y1 = y1;
  m_y2 = y2;
  m_invert = m_invertBox->isChecked();
  m_channel = std::max(0, m_group->checkedId());
  CDialog::accept();
}

// ---- spherical aberration ----

CDlgDeblur::CDlgDeblur(QWidget* parent) : CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("Options for Spherical Aberration Correction"));
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  m_slider = new QSlider(Qt::Horizontal, this);
  SetControlId(m_slider, kSlider);
  m_slider->setRange(1, 200);
  m_slider->setPageStep(10);
  m_slider->setSingleStep(1);
  m_value = Edit(kValue, this);
  m_value->setReadOnly(true);
  m_value->setMaximumWidth(60);
  row->addWidget(m_slider, 1);
  row->addWidget(m_value);
  v->addLayout(row);
  auto* labels = new QHBoxLayout;
  labels->addWidget(new QLabel(QStringLiteral("More Clarity"), this));
  labels->addStretch(1);
  labels->addWidget(new QLabel(QStringLiteral("No Effect (100)"), this));
  labels->addStretch(1);
  labels->addWidget(new QLabel(QStringLiteral("Less Noise"), this));
  v->addLayout(labels);
  AddOkCancel(this, v);
  connect(m_slider, &QSlider::valueChanged, this, [this](int p) {
    // Moves go to m_shown alone; m_strength is written in accept, so Cancel has nothing to undo.
    m_shown = p;
    m_value->setText(QString::number(p));
  });
}

void CDlgDeblur::OnInitDialog() {
  m_shown = std::clamp(m_strength, 1, 200);
  m_slider->setValue(m_shown);
  // Needed because setValue signals only a change: the slider already stands at 1 after setRange,
  // so a strength of 1 would leave the text empty.
  m_value->setText(QString::number(m_shown));
}

void CDlgDeblur::accept() {
  m_strength = m_shown;
  CDialog::accept();
}

// ---- window size ----

CDlgWindowSize::CDlgWindowSize(QWidget* parent) : CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("Window Size"));
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Width in Pixels"), m_widthEdit = Edit(kWidth, this));
  form->addRow(QStringLiteral("Height in Pixels"), m_heightEdit = Edit(kHeight, this));
  v->addLayout(form);
  AddOkCancel(this, v);
}

void CDlgWindowSize::OnInitDialog() {
  m_widthEdit->setText(QString::number(m_width));
  m_heightEdit->setText(QString::number(m_height));
}

void CDlgWindowSize::accept() {
  int w = m_width, h = m_height;
  // Both sizes must pass before either is stored, so a good width with a bad height changes
  // nothing.
  if (!CheckInt(this, m_widthEdit, 64, 3000, w) || !CheckInt(this, m_heightEdit, 64, 3000, h)) return;
  m_width = w;
  m_height = h;
  CDialog::accept();
}

}  // namespace kp
