// The main dialog's camera set-up beyond the stream: gain and tone at initialisation, the resolution
// lists and lock and the gain slider.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <cstdio>

#include "capture/main/exposure_fields.h"
#include "capture/main/main_dialog.h"
#include "capture/main/preview.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/model/exposure_control.h"
#include "capture/model/mode_table.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"
#include "resources/capture/toolbar.h"

namespace kp::capture {

using kp::ui::MessageBox;

// Both resolution lists must exist before this runs, because they are connected without a null
// check, while the lock button and gain slider are skipped when the dialog lacks them. The lists
// use activated, which Qt emits only for a user's choice. The slider uses valueChanged, which
// setValue and setRange also emit, so code that moves the slider has to block its signals.
void CMyDialog::RegisterCameraCommands() {
  OnCommand(res::ID_CAMERA_RESET, [this] { m_controller.Execute(res::ID_CAMERA_RESET); });
  OnCommand(res::ID_CAPTURE_IMAGE, [this] { m_controller.Execute(res::ID_CAPTURE_IMAGE); });
  OnCommand(res::ID_SAVE_IMAGE_AS, [this] { OnSaveImageAs(this); });
  OnCommand(res::ID_OPEN_IMAGE, [this] { OnOpenImage(); });
  OnCommand(res::ID_RESTORE_IMAGE_POSITION, [this] { OnRestoreViewerPosition(); });
  OnCommand(res::ID_AUTO_SAVING, [this] { OnAutoSaving(); });
  connect(m_previewList, &QComboBox::activated, this, [this](int) { OnPreviewResolution(); });
  connect(m_captureList, &QComboBox::activated, this, [this](int) { OnCaptureResolution(); });
  if (auto* lock = qobject_cast<QPushButton*>(GetDlgItem(res::IDC_LOCK)))
    connect(lock, &QPushButton::clicked, this, [this] { OnResolutionLock(); });
  if (auto* gain = qobject_cast<QSlider*>(GetDlgItem(res::IDC_GAIN_SLIDER)))
    connect(gain, &QSlider::valueChanged, this, [this](int p) { OnGainSlider(p); });
}

// Reads the stored gain, not the slider, so after a refused change the label still shows the value
// in the settings. A gain of 1.5 reads "1.50".
void CMyDialog::ShowGain() {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(CurrentSettings().gain));
  if (auto* l = qobject_cast<QLabel*>(GetDlgItem(res::IDC_GAIN_TEXT))) l->setText(QString::fromLatin1(text));
}

void CMyDialog::ShowGainControls() {
  if (auto* slider = qobject_cast<QSlider*>(GetDlgItem(res::IDC_GAIN_SLIDER))) {
    // Without the block, setting the range or value would call OnGainSlider and send a gain change
    // back to the controller.
    const QSignalBlocker block(slider);
    // The range comes first because setValue clamps to it: with an old maximum of 10, position 40
    // would end up at 10.
    slider->setRange(0, CurrentSettings().gainSliderSteps);
    slider->setValue(m_controller.GainSliderPosition());
  }
  ShowGain();
}

// The index is -1 when the list has no selection, and it is passed on unchecked.
void CMyDialog::OnPreviewResolution() { m_controller.ChoosePreviewRow(m_previewList->currentIndex()); }

void CMyDialog::OnCaptureResolution() { m_controller.ChooseCaptureRow(m_captureList->currentIndex()); }

void CMyDialog::ShowResolutionRows() {
  const CModeTable* table = ModeTable();
  if (!table) return;
  // The lists are refilled only when their rows changed: a list is not emptied under its own
  // activation.
  auto show = [](QComboBox* list, const std::vector<ModeRow>& rows, int chosen) {
    const QSignalBlocker block(list);
    // Equal counts keep the row index below in bounds; 3 items against 4 rows refill at once,
    // without comparing labels.
    bool same = list->count() == static_cast<int>(rows.size());
    for (int i = 0; same && i < list->count(); ++i)
      same = list->itemText(i) == QString::fromStdString(rows[static_cast<size_t>(i)].label);
    if (!same) {
      list->clear();
      for (const ModeRow& r : rows) list->addItem(QString::fromStdString(r.label));
    }
    // A negative row means no choice to show, so the list keeps its current selection.
    if (chosen >= 0) list->setCurrentIndex(chosen);
  };
  show(m_previewList, table->PreviewRows(), m_controller.PreviewRow());
  show(m_captureList, table->CaptureRows(), m_controller.CaptureRow());
  ShowResolutionLock();
}

void CMyDialog::OnResolutionLock() { m_controller.ToggleResolutionLock(); }

void CMyDialog::OnGainSlider(int position) {
  const CConsoleController::GainResult r = m_controller.SetGainFromSlider(position);
  if (r == CConsoleController::GainResult::kUnchanged) return;
  // A refused gain: the slider follows what the camera kept.
  if (r == CConsoleController::GainResult::kRefused)
    if (auto* slider = qobject_cast<QSlider*>(GetDlgItem(res::IDC_GAIN_SLIDER))) {
      // Keeps the corrected position from re-entering this handler as a new gain request.
      const QSignalBlocker block(slider);
      slider->setValue(m_controller.GainSliderPosition());
    }
  ShowGain();
}

}  // namespace kp::capture
