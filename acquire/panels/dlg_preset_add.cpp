/*
 * Lays out one edit field, a warning label and an OK/Cancel row, and judges the typed name only
 * when OK is pressed. The preset list is held by reference, so it must outlive the dialog.
 */
#include "acquire/panels/dlg_preset_add.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "acquire/model/presets.h"
#include "resources/analysis/dialog_buttons.h"
#include "platform/ui/dialog.h"
#include "workspace/controls/localisation.h"

namespace kp::acquire {

CDlgPresetAdd::CDlgPresetAdd(const pellcam::CPresetList& presets, QWidget* parent)
    : QDialog(parent), m_presets(presets) {
  kp::ui::SetResourceId(this, 179);
  setWindowTitle(QStringLiteral("Preset Name"));
  m_name = new QLineEdit(this);
  kp::ui::SetControlId(m_name, kName);
  m_name->setMinimumWidth(220);
  m_warning = new QLabel(QStringLiteral("Please specify a unique name!"), this);
  kp::ui::SetControlId(m_warning, kWarning);
  m_warning->setStyleSheet(QStringLiteral("color: #b00000"));
  m_warning->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_name);
  layout->addWidget(m_warning);
  layout->addLayout(kp::analysis::res::MakeOkCancelRow(this));
}

// Reads the label's own hidden flag, so the answer holds even while the dialog is off screen,
// where isVisible would be false.
bool CDlgPresetAdd::WarningShown() const { return !m_warning->isHidden(); }

int CDlgPresetAdd::exec() {
  LangTranslateDialog(this, 179);
  return QDialog::exec();
}

void CDlgPresetAdd::accept() {
  // Stored before the check, so a refused name is also left in preset_name.
  preset_name = m_name->text();
  if (PresetNameTaken(m_presets, preset_name.toStdString())) {
    m_warning->show();
    return;
  }
  QDialog::accept();
}

}  // namespace kp::acquire
