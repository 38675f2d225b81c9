/*
 * Runs the preset list, the two white balance buttons and the capture button against the host's
 * current camera. The preset set lives in the camera object; the combo box mirrors it, and rows
 * and preset indexes must stay in step because a row number is passed straight to the camera as a
 * preset index. Calibration travels with a preset through the camera's parameters: it is copied in
 * before creating or updating, and read out after selecting. Each handler fetches the camera again
 * and returns without effect when there is none.
 */
#include "acquire/panels/dlg_capture.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

#include "acquire/model/presets.h"
#include "acquire/panels/dlg_preset_add.h"
#include "acquire/panels/panel_icons.h"
#include "pellcam/pellcam.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

namespace kp::acquire {

CDlgCapture::CDlgCapture(CWorkspaceHost& host, QWidget* parent) : CCameraPanel(host, 183, parent) {
  m_list = new QComboBox(this);
  kp::ui::SetControlId(m_list, kList);
  m_add = MakeButton(kAdd, QStringLiteral("Add"));
  m_remove = MakeButton(kRemove, QStringLiteral("Remove"));
  m_update = MakeButton(kUpdate, QStringLiteral("Update"));
  m_capture = MakeButton(kCapture, QStringLiteral("Capture"));
  m_whiteBalance = MakeButton(kWhiteBalance, QStringLiteral("White Balance"));
  m_areaWhiteBalance = MakeButton(kAreaWhiteBalance, QStringLiteral("Area WB"));
  m_capture->setIcon(PanelIcon(189, 32));
  m_capture->setIconSize(QSize(32, 32));
  m_capture->setMinimumHeight(44);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->addWidget(m_list, 0, 0, 1, 3);
  grid->addWidget(m_add, 1, 0);
  grid->addWidget(m_remove, 1, 1);
  grid->addWidget(m_update, 1, 2);
  grid->addWidget(m_capture, 2, 0, 1, 3);
  auto* balance = new QHBoxLayout;
  balance->addWidget(m_whiteBalance);
  balance->addWidget(m_areaWhiteBalance);
  grid->addLayout(balance, 3, 0, 1, 3);
  for (QPushButton* b : {m_add, m_remove, m_update, m_whiteBalance, m_areaWhiteBalance}) b->setMinimumWidth(0);

  connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(m_update, &QPushButton::clicked, this, [this] { OnUpdate(); });
  // QComboBox emits activated for a user's choice, not for setCurrentIndex, so filling the list
  // from code does not reach OnSelect and load a preset into the camera.
  connect(m_list, &QComboBox::activated, this, [this](int index) { OnSelect(index); });
  connect(m_whiteBalance, &QPushButton::clicked, this, [this] { OnWhiteBalance(); });
  connect(m_areaWhiteBalance, &QPushButton::clicked, this, [this] { OnAreaWhiteBalance(); });
  connect(m_capture, &QPushButton::clicked, this, [this] { OnCapture(); });
}

void CDlgCapture::OnInitDialog() {
  Translate();
  Refresh();
}

// Rebuilds the rows from the camera's presets. It uses the camera pointer unchecked, so the caller
// must have ruled out null, as Refresh does.
void CDlgCapture::FillList() {
  const pellcam::CPellixVision* cam = Camera();
  const QSignalBlocker block(m_list);
  m_list->clear();
  // The reported count is capped by the array's size, so a larger count cannot index past the end.
  const int count = std::min(cam->presets.count, static_cast<int>(cam->presets.items.size()));
  for (int i = 0; i < count; ++i)
    m_list->addItem(QString::fromStdString(cam->presets.items[static_cast<size_t>(i)].name));
  const int current = cam->presets.current;
  // A current index outside the filled rows shows as no selection: with 3 presets, 2 selects the
  // last row, while 3 or -1 selects nothing.
  m_list->setCurrentIndex(current >= 0 && current < count ? current : -1);
}

void CDlgCapture::Refresh() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) {
    setEnabled(false);
    return;
  }
  setEnabled(true);
  FillList();
  // The button states below depend on the list's rows and selection, so FillList has to run first.
  const bool any = m_list->count() > 0;
  m_list->setEnabled(any);
  m_remove->setEnabled(any && m_list->currentIndex() >= 0);
  m_update->setEnabled(false);
  const bool colour = cam->IsColorCamera() != 0;
  m_whiteBalance->setEnabled(colour);
  m_areaWhiteBalance->setEnabled(colour);
}

void CDlgCapture::EnableUpdatePreset() {
  if (!Camera()) return;
  m_update->setEnabled(m_list->currentIndex() >= 0);
}

// Creates a preset from the camera's present parameters under the name entered in the dialog;
// cancelling leaves the camera and the list untouched.
void CDlgCapture::OnAdd() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  CDlgPresetAdd dialog(cam->presets, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The name as typed (the dialog checked it without the blanks around it).
  const std::string name = dialog.preset_name.toStdString();
  // Calibration must be in the parameters before Create_Preset, which is given nothing but the
  // name.
  CalibrationToParameters(Host().Calibration(), cam->parameters);
  cam->Create_Preset(name);
  {
    const QSignalBlocker block(m_list);
    // The new row goes last and is selected, without refilling the list.
    m_list->addItem(QString::fromStdString(name));
    m_list->setCurrentIndex(m_list->count() - 1);
  }
  m_update->setEnabled(false);
  m_remove->setEnabled(true);
  m_list->setEnabled(true);
}

// Asks for confirmation, then removes the camera's current preset and the selected row. Afterwards
// nothing is selected, so Update and Remove are disabled until another preset is chosen or added.
void CDlgCapture::OnRemove() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  if (kp::ui::MessageBox(this, LoadText(61150), QString(), kp::ui::MB_OKCANCEL) != kp::ui::IDOK) return;
  const int selected = m_list->currentIndex();
  if (selected < 0) return;
  RemovePreset(cam->presets, cam->presets.current);
  {
    const QSignalBlocker block(m_list);
    m_list->removeItem(selected);
    m_list->setCurrentIndex(-1);
  }
  m_update->setEnabled(false);
  m_remove->setEnabled(false);
  m_list->setEnabled(m_list->count() > 0);
}

void CDlgCapture::OnUpdate() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam || m_list->currentIndex() < 0) return;
  if (kp::ui::MessageBox(this, LoadText(61149), QString(), kp::ui::MB_OKCANCEL) != kp::ui::IDOK) return;
  CalibrationToParameters(Host().Calibration(), cam->parameters);
  cam->Update_Preset();
  m_update->setEnabled(false);
}

// Loads a preset into the camera and spreads the result. The order matters: the calibration is
// read from the parameters after the preset is selected, and the callbacks run last so that they
// find both in their new state. Either callback may be unset.
void CDlgCapture::OnSelect(int index) {
  pellcam::CPellixVision* cam = Camera();
  if (!cam || index < 0) return;
  cam->Select_Preset(index);
  ParametersToCalibration(cam->parameters, Host().Calibration());
  m_update->setEnabled(false);
  m_remove->setEnabled(true);
  if (Links() && Links()->refresh_values) Links()->refresh_values();
  if (Services() && Services()->calibration_changed) Services()->calibration_changed();
}

void CDlgCapture::OnWhiteBalance() {
  pellcam::CPellixVision* cam = Camera();
  if (!cam) return;
  // Override cursors are stacked in Qt, so this one needs exactly one matching restore, or the
  // wait cursor would stay on for the whole application.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cam->WhiteBalance(nullptr);
  QApplication::restoreOverrideCursor();
  EnableUpdatePreset();
}

// Needs an open live window as well as a camera; the work itself is handed to the
// area_white_balance service, if one is set.
void CDlgCapture::OnAreaWhiteBalance() {
  if (!Camera() || !Host().LiveWindowOpen()) return;
  if (Services() && Services()->area_white_balance) Services()->area_white_balance();
}

void CDlgCapture::OnCapture() {
  if (!Camera()) return;
  Host().CaptureStill();
}

}  // namespace kp::acquire
