/*
 * Builds the About box in two stages. The constructor lays out an empty logo, three empty labels
 * and the buttons, and gives them control ids; OnInitDialog later finds the labels by those ids
 * and fills them from the edition strings. The details text and the camera state are handed in by
 * the caller and kept for the Details button.
 */
#include "capture/main/about_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "capture/main/edition_strings.h"
#include "capture/model/current_settings.h"
#include "capture/tools/files/send_mail.h"
#include "platform/ui/message_box.h"
#include "resources/capture/ids.h"
#include "resources/capture/toolbar.h"

namespace kp::capture {

CAboutDlg::CAboutDlg(const QString& details, bool cameraOpen, QWidget* parent)
    : kp::ui::CDialog(res::IDD_ABOUTBOX, parent), m_details(details), m_cameraOpen(cameraOpen) {
  auto* grid = new QGridLayout(this);
  m_logo = new QLabel(this);
  kp::ui::SetControlId(m_logo, res::IDC_ABOUT_LOGO);
  // The logo spans the three text rows in column 0; the buttons go below them in row 3, across
  // both columns.
  grid->addWidget(m_logo, 0, 0, 3, 1, Qt::AlignTop);
  const struct {
    int id;
    int row;
  } texts[] = {{res::IDC_ABOUT_PRODUCT, 0}, {res::IDC_ABOUT_VERSION, 1}, {res::IDC_ABOUT_LEGAL, 2}};
  // No member points to these labels, so OnInitDialog relies on the ids set here to reach them.
  for (const auto& t : texts) {
    auto* label = new QLabel(this);
    kp::ui::SetControlId(label, t.id);
    grid->addWidget(label, t.row, 1);
  }
  auto* buttons = new QHBoxLayout;
  m_detailsButton = new QPushButton(QStringLiteral("&Details"), this);
  m_sendEmail = new QPushButton(QStringLiteral("Send &Email"), this);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  kp::ui::SetControlId(m_detailsButton, res::IDC_ABOUT_DETAILS);
  kp::ui::SetControlId(m_sendEmail, res::IDC_ABOUT_SEND_EMAIL);
  kp::ui::SetControlId(close, res::IDCANCEL);
  close->setDefault(true);
  buttons->addWidget(m_detailsButton);
  buttons->addWidget(m_sendEmail);
  buttons->addStretch();
  buttons->addWidget(close);
  grid->addLayout(buttons, 3, 0, 1, 2);
  connect(m_detailsButton, &QPushButton::clicked, this, [this] { OnDetails(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // The handle is read at the click, not when the box is built, so the report gets the camera the
  // settings hold at that moment.
  connect(m_sendEmail, &QPushButton::clicked, this,
          [this] { SendCameraReport(this, CurrentSettings().camera, EditionStrings().supportAddress); });
}

void CAboutDlg::OnInitDialog() {
  const CEditionStrings& e = EditionStrings();
  setWindowTitle(QStringLiteral("About ") + e.productTitle);
  // The casts are unchecked: each id must belong to a QLabel made in the constructor.
  static_cast<QLabel*>(GetDlgItem(res::IDC_ABOUT_PRODUCT))->setText(e.productTitle + QStringLiteral(" Application"));
  static_cast<QLabel*>(GetDlgItem(res::IDC_ABOUT_LEGAL))->setText(e.legalNotice);
  static_cast<QLabel*>(GetDlgItem(res::IDC_ABOUT_VERSION))->setText(e.versionText);
  if (e.aboutLogoControlId != 0) m_logo->setPixmap(res::LogoPixmap());
  if (!m_cameraOpen) m_detailsButton->setEnabled(false);
}

void CAboutDlg::OnDetails() {
  kp::ui::MessageBox(this, m_details, QStringLiteral("Camera / System Details"), kp::ui::MB_OK);
  m_logo->setPixmap(res::LogoPixmap());
  m_logo->repaint();
}

}  // namespace kp::capture
