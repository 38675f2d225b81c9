/*
 * Builds a row with an OK and a Cancel button, gives them their control ids and icons, and
 * connects their clicks to the dialog's accept and reject.
 */
#include "resources/analysis/dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "platform/ui/dialog.h"
#include "resources/analysis/ids.h"
#include "resources/analysis/toolbars.h"

namespace kp::analysis::res {

QHBoxLayout* MakeOkCancelRow(QDialog* dialog, EnterKey enter) {
  auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  kp::ui::SetControlId(ok, IDOK_CONTROL);
  kp::ui::SetControlId(cancel, IDCANCEL_CONTROL);
  ok->setIcon(IconResource(IDI_OK_BUTTON));
  cancel->setIcon(IconResource(IDI_CANCEL_BUTTON));
  ok->setIconSize(QSize(16, 16));
  cancel->setIconSize(QSize(16, 16));
  if (enter == EnterKey::kEnterAccepts) {
    ok->setDefault(true);
  } else {
    // Push buttons in a QDialog are auto-default from the start, so Enter could press one of them
    // unless both are switched off.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
  }
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // The row is returned without a parent; the caller has to add it to a layout of the dialog,
  // which then owns it.
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace kp::analysis::res
