/*
 * Offers a list of serial numbers and reports the choice as an index. exec refills the list from
 * the public fields before showing the dialog, so they must be set first, and one object can be
 * run again with new serials. accept and reject set the result before the dialog closes.
 */
#include "workspace/dialogs/dlg_multicam.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/ui/dialog.h"
#include "resources/analysis/ids.h"
#include "resources/analysis/toolbars.h"

namespace kp {

namespace res = kp::analysis::res;

CDlgMultiCam::CDlgMultiCam(QWidget* parent) : QDialog(parent), m_list(new QComboBox(this)) {
  kp::ui::SetResourceId(this, res::IDD_MULTI_CAM);
  setWindowTitle(QStringLiteral("Multiple Cameras Detected"));
  auto* prompt = new QLabel(QStringLiteral("Please select 1 camera by serial number"), this);
  kp::ui::SetControlId(prompt, res::IDC_CAMERA_PROMPT);
  kp::ui::SetControlId(m_list, res::IDC_CAMERA_LIST);
  m_list->setMinimumWidth(160);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  kp::ui::SetControlId(ok, res::IDOK_CONTROL);
  kp::ui::SetControlId(cancel, res::IDCANCEL_CONTROL);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDlgMultiCam::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgMultiCam::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addWidget(m_list);
  layout->addLayout(buttons);
}

void CDlgMultiCam::OnInitDialog() {
  if (auto* ok = qobject_cast<QPushButton*>(kp::ui::FindControl(this, res::IDOK_CONTROL))) {
    ok->setIcon(res::IconResource(res::IDI_OK_BUTTON));
  }
  if (auto* cancel = qobject_cast<QPushButton*>(kp::ui::FindControl(this, res::IDCANCEL_CONTROL))) {
    cancel->setIcon(res::IconResource(res::IDI_CANCEL_BUTTON));
  }
  m_list->clear();
  if (serial_count <= 0) return;
  // Limits the count to the array's size: 200 cameras would list the first 128.
  const int count = std::min(serial_count, kMaxSerials);
  // Items keep the array's order, so the list index is also the index into serials.
  for (int i = 0; i < count; ++i) m_list->addItem(QString::number(serials[static_cast<size_t>(i)]));
  m_list->setCurrentIndex(0);
  chosen = 0;
}

// QDialog has no OnInitDialog hook of its own, so it is called here on each run.
int CDlgMultiCam::exec() {
  OnInitDialog();
  return QDialog::exec();
}

void CDlgMultiCam::accept() {
  chosen = m_list->currentIndex();
  QDialog::accept();
}

// 0 is also the first camera's index, so a caller must detect a cancel by exec's result, not by
// chosen.
void CDlgMultiCam::reject() {
  chosen = 0;
  QDialog::reject();
}

}  // namespace kp
