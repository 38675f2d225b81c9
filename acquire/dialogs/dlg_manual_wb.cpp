/*
 * Lets the user set three analog colour gains by slider or by text, and passes each change
 * straight to the camera. Both inputs meet in Store, which writes the camera's parameters and asks
 * it to update; each handler also brings the other control into line. A channel holds the gain
 * itself and the slider position in hundredths, and the two must be changed together. The
 * constructor remembers the gains it finds, and reject writes from those, while accept has nothing
 * left to send.
 */
#include "acquire/dialogs/dlg_manual_wb.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "pellcam/pellcam.h"
#include "platform/ui/dialog.h"
#include "resources/analysis/dialog_buttons.h"
#include "resources/analysis/ids.h"
#include "resources/analysis/toolbars.h"
#include "workspace/controls/localisation.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// Slider position of a gain, cut rather than rounded: 1.257 gives 125, although the edit shows it
// as 1.26.
int Hundredths(float v) { return static_cast<int>(std::trunc(v * 100.0f)); }

}  // namespace

CDlgManualWB::CDlgManualWB(pellcam::CPellixVision& camera, std::function<void()> onOk, QWidget* parent)
    : QDialog(parent), m_camera(camera), m_onOk(std::move(onOk)) {
  kp::ui::SetResourceId(this, kIddManualWb);
  setWindowTitle(QStringLiteral("Manual White Balance"));
  const char* names[3] = {"Red", "Green", "Blue"};
  const int sliders[3] = {kRedSlider, kGreenSlider, kBlueSlider};
  const int edits[3] = {kRedEdit, kGreenEdit, kBlueEdit};
  const int mins[3] = {kRedMin, kGreenMin, kBlueMin};
  const int maxs[3] = {kRedMax, kGreenMax, kBlueMax};
  const float lows[3] = {camera.minimum.gain_red, camera.minimum.gain_green1, camera.minimum.gain_blue};
  const float highs[3] = {camera.maximum.gain_red, camera.maximum.gain_green1, camera.maximum.gain_blue};
  auto* grid = new QGridLayout;
  for (int i = 0; i < 3; ++i) {
    Channel& c = m_channels[i];
    // The limits are copied once here; OnEdit clamps to these copies, and the slider range is made
    // from them.
    c.min = lows[i];
    c.max = highs[i];
    c.slider = new QSlider(Qt::Horizontal, this);
    c.slider->setMinimumWidth(220);
    c.edit = new QLineEdit(this);
    c.edit->setMaximumWidth(70);
    auto* low = new QLineEdit(QString::number(c.min, 'f', 2), this);
    auto* high = new QLineEdit(QString::number(c.max, 'f', 2), this);
    low->setReadOnly(true);
    high->setReadOnly(true);
    low->setMaximumWidth(60);
    high->setMaximumWidth(60);
    kp::ui::SetControlId(c.slider, sliders[i]);
    kp::ui::SetControlId(c.edit, edits[i]);
    kp::ui::SetControlId(low, mins[i]);
    kp::ui::SetControlId(high, maxs[i]);
    grid->addWidget(new QLabel(QString::fromLatin1(names[i]), this), i, 0);
    grid->addWidget(low, i, 1);
    grid->addWidget(c.slider, i, 2);
    grid->addWidget(high, i, 3);
    grid->addWidget(c.edit, i, 4);
    connect(c.slider, &QSlider::valueChanged, this, [this, i](int position) { OnSlider(i, position); });
    connect(c.edit, &QLineEdit::editingFinished, this, [this, i] { OnEdit(i); });
  }
  QHBoxLayout* buttons = res::MakeOkCancelRow(this, res::EnterKey::kEnterIgnored);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  pellcam::CImagingParameters& p = camera.parameters;
  // Taken at construction, not in exec, so Cancel returns to the gains of this moment.
  m_initialRed = p.gain_red;
  m_initialGreen1 = p.gain_green1;
  m_initialBlue = p.gain_blue;
  const float values[3] = {p.gain_red, p.gain_green1, p.gain_blue};
  for (int i = 0; i < 3; ++i) {
    Channel& c = m_channels[i];
    c.value = values[i];
    c.position = Hundredths(values[i]);
    // setRange and setValue can both emit valueChanged. Unblocked, that would reach OnSlider and
    // could replace the exact gain by its position in hundredths and send it to the camera just
    // for opening the dialog.
    const QSignalBlocker quiet(c.slider);
    c.slider->setRange(Hundredths(c.min), Hundredths(c.max));
    c.slider->setValue(c.position);
    ShowValue(i);
  }
  // With a single green the gain is still shown, but neither of its controls can change it.
  if (camera.single_green) {
    m_channels[1].slider->setEnabled(false);
    m_channels[1].edit->setEnabled(false);
  }
}

int CDlgManualWB::exec() {
  LangTranslateDialog(this, kIddManualWb);
  return QDialog::exec();
}

void CDlgManualWB::ShowValue(int channel) {
  m_channels[channel].edit->setText(QString::number(m_channels[channel].value, 'f', 2));
}

void CDlgManualWB::Store(int channel, float value) {
  pellcam::CImagingParameters& p = m_camera.parameters;
  if (channel == 0) p.gain_red = value;
  // The one green slider drives both green gains, so moving it makes them equal.
  if (channel == 1) p.gain_green1 = p.gain_green2 = value;
  if (channel == 2) p.gain_blue = value;
  m_camera.Update_AnalogColorGains();
}

void CDlgManualWB::OnSlider(int channel, int position) {
  Channel& c = m_channels[channel];
  // A position already recorded carries nothing new; returning here also keeps a finer typed gain,
  // such as 1.257 at position 125, from being cut to 1.25.
  if (position == c.position) return;
  c.position = position;
  c.value = position * 0.01f;
  Store(channel, c.value);
  ShowValue(channel);
}

void CDlgManualWB::OnEdit(int channel) {
  Channel& c = m_channels[channel];
  bool ok = false;
  float v = c.edit->text().toFloat(&ok);
  // Unreadable text falls back to the last gain, which ShowValue then puts back into the edit.
  if (!ok) v = c.value;
  // With limits 1 and 4, a typed 9.5 becomes 4, the edit shows 4.00 and the slider goes to 400.
  // std::clamp needs min not above max.
  c.value = std::clamp(v, c.min, c.max);
  ShowValue(channel);
  c.position = Hundredths(c.value);
  {
    // The slider only follows here. If its signal got through, OnSlider could not tell the move
    // from a user's, so the gain is sent once, by Store below.
    const QSignalBlocker quiet(c.slider);
    c.slider->setValue(c.position);
  }
  Store(channel, c.value);
}

void CDlgManualWB::accept() {
  // Runs before the dialog closes, when the chosen gains are already in the camera's parameters.
  if (m_onOk) m_onOk();
  QDialog::accept();
}

// QDialog also routes Esc and the window's close button here, so they act like Cancel.
void CDlgManualWB::reject() {
  // Each gain goes back to what it was, the second green included, so a
  // camera whose greens differ is left as it was found.
  pellcam::CImagingParameters& p = m_camera.parameters;
  p.gain_red = m_initialRed;
  // Both greens take the green found at opening (green 1, the one the slider shows).
  p.gain_green1 = m_initialGreen1;
  p.gain_green2 = m_initialGreen1;
  p.gain_blue = m_initialBlue;
  m_camera.Update_AnalogColorGains();
  QDialog::reject();
}

}  // namespace kp
