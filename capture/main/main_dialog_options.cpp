// Options of the main dialog: the commands the controller runs (light frequency, preview and capture
// quality, light source, flips, averaging, sharpening), the averaging settings dialog and the sample
// width the stream follows.
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

#include "capture/main/exposure_fields.h"
#include "capture/main/main_dialog.h"
#include "capture/tools/engines/flat_field.h"
#include "capture/tools/focus_meter_dlg.h"
#include "capture/main/preview.h"
#include "capture/tools/files/auto_save_dlg.h"
#include "capture/model/camera_rules.h"
#include "capture/model/current_settings.h"
#include "capture/model/exposure_control.h"
#include "capture/model/still_rules.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"

namespace kp::capture {

using kp::ui::MessageBox;

namespace {

// Dialog 137 "Multiple Image Averaging".
class CMultipleImage : public kp::ui::CDialog {
 public:
  static constexpr int kIdd = 137;
  static constexpr int kEdit = 1114;
  explicit CMultipleImage(QWidget* parent) : kp::ui::CDialog(kIdd, parent) {
    setWindowTitle(QStringLiteral("Multiple Image Averaging"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Number of images to average:"), this));
    m_edit = new QLineEdit(this);
    // Gives the field its numeric id, so that it can be found by number like a control from a
    // dialog resource.
    kp::ui::SetControlId(m_edit, kEdit);
    // Shows the current count, so pressing OK without typing hands the same number back to the
    // parser.
    m_edit->setText(QString::number(CurrentSettings().averagingCount));
    row->addWidget(m_edit);
    row->addWidget(new QLabel(QStringLiteral("(Max 15)"), this));
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
  }
  // Runs for OK, since the button box's signal reaches this override through the virtual
  // QDialog::accept. The count is stored before the dialog closes; Cancel goes to reject and
  // leaves the record as it was.
  void accept() override {
    // The field has no validator, so any text can arrive here, empty text included, and what it
    // becomes is up to ParseAveragingCount. The temporary UTF-8 buffer lives until the call has
    // returned.
    CurrentSettings().averagingCount = ParseAveragingCount(m_edit->text().toUtf8().constData());
    kp::ui::CDialog::accept();
  }

 private:
  QLineEdit* m_edit;
};

}  // namespace

void CMyDialog::RegisterOptionCommands() {
  // The controller does these.
  for (int id : {res::ID_FREQ_60, res::ID_FREQ_50, res::ID_FREQ_DC, res::ID_PREVIEW_SPEED, res::ID_PREVIEW_QUALITY,
                 res::ID_CAPTURE_SPEED, res::ID_CAPTURE_QUALITY, res::ID_LIGHT_FLUORESCENT, res::ID_LIGHT_DAYLIGHT,
                 res::ID_LIGHT_INCANDESCENT, res::ID_LIGHT_HALOGEN, res::ID_LIGHT_LED, res::ID_AVERAGING,
                 res::ID_SHARPEN_NONE, res::ID_SHARPEN_SUBTLE, res::ID_SHARPEN_MODERATE, res::ID_SHARPEN_STRONG,
                 res::ID_FLIP_HORIZONTAL, res::ID_FLIP_VERTICAL})
    OnCommand(id, [this, id] { m_controller.Execute(id); });
  // Not in the list above, because this command opens a dialog here instead of going to the
  // controller.
  OnCommand(res::ID_AVERAGING_SETTINGS, [this] { OnMultipleImageSettings(); });
}

void CMyDialog::OnMultipleImageSettings() {
  // The dialog reads and writes the settings record itself, so the result of exec is not needed.
  CMultipleImage dlg(this);
  dlg.exec();
}

// Passes the sample width on to windows already open. The focus meter needs the pixel format just
// when the stream changed, and one created later gets it in its constructor; the auto-save dialog
// is told on each call.
void CMyDialog::ShowSampleWidth(bool streamChanged) {
  const CurrentSettingsRecord& s = CurrentSettings();
  if (streamChanged)
    if (CFocusMeterDlg* focus = FocusMeterDialog()) focus->SelectPixelLayout(s.streamPixelFormat);
  if (m_autoSaveDlg) m_autoSaveDlg->SetSixteenBitMode(s.sixteenBitOutput != 0);
}

}  // namespace kp::capture
