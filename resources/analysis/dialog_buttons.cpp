#include "acquire/panels/dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "platform/ui/dialog.h"
#include "resources/analysis/ids.h"
#include "resources/analysis/toolbars.h"

namespace kp::acquire {

namespace res = kp::analysis::res;

QHBoxLayout* MakeOkCancelRow(QDialog* dialog) {
  auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  kp::ui::SetControlId(ok, res::IDOK_CONTROL);
  kp::ui::SetControlId(cancel, res::IDCANCEL_CONTROL);
  ok->setIcon(res::IconResource(res::IDI_OK_BUTTON));
  cancel->setIcon(res::IconResource(res::IDI_CANCEL_BUTTON));
  ok->setIconSize(QSize(16, 16));
  cancel->setIconSize(QSize(16, 16));
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace kp::acquire
