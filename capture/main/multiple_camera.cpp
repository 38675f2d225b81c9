/*
 * Builds a small modal-style chooser in code and fills its list from the comma-separated serials
 * when the dialog is initialised. The row left selected goes back through the caller's pointer, so
 * that pointer must stay valid until the dialog has closed.
 */
#include "capture/main/multiple_camera.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "capture/model/supported_cameras.h"
#include "resources/capture/ids.h"

namespace kp::capture {

CMultipleCamera::CMultipleCamera(const std::string& serialList, int32_t* chosen, QWidget* parent)
    : kp::ui::CDialog(res::IDD_MULTIPLE_CAMERA, parent), m_serialList(serialList), m_chosen(chosen) {
  setWindowTitle(QStringLiteral("Dialog"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Select Serial No. of Camera to Use"), this));
  m_list = new QListWidget(this);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  kp::ui::SetControlId(m_list, res::IDC_CAMERA_LIST);
  layout->addWidget(m_list);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  kp::ui::SetControlId(ok, res::IDOK);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

void CMultipleCamera::OnInitDialog() {
  m_list->clear();
  for (const std::string& serial : SplitSerialList(m_serialList))
    m_list->addItem(QStringLiteral("Serial Number: %1").arg(QString::fromStdString(serial)));
  if (m_list->count() > 0) m_list->setCurrentRow(0);
}

void CMultipleCamera::OnOK() {
  const int row = m_list->currentRow();
  // Rows count from 0 and the result from 1, so the third line gives 3. With an empty list
  // currentRow() is -1 and the caller's value is kept.
  if (row >= 0 && m_chosen) *m_chosen = row + 1;
  accept();
}

}  // namespace kp::capture
