#pragma once
// The OK and Cancel row the image dialogs end with (control ids 1 and 2, as the callers expect).
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "platform/ui/dialog.h"

namespace kp {

inline void AddOkCancel(QDialog* dlg, QBoxLayout* layout) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
  kp::ui::SetControlId(box->button(QDialogButtonBox::Ok), 1);
  kp::ui::SetControlId(box->button(QDialogButtonBox::Cancel), 2);
  QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
  layout->addWidget(box);
}

}  // namespace kp
