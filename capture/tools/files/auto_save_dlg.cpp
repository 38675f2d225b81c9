/*
 * Edits the naming template and the on/off state of automatic saving, which the borrowed saver
 * owns. UpdateControls splits the saver's template into folder, prefix and type; ComposeTemplate
 * joins them again, and accept writes the result back. Ticking the box only checks the entries and
 * raises an event, while the saver is switched on in accept. Cancel undoes a changed on/off state
 * by comparing it with the state noted at the last UpdateControls, so the controls need refilling
 * before the dialog is shown again.
 */
#include "capture/tools/files/auto_save_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/message_box.h"

namespace kp::capture {

CAutoSaveDlg::CAutoSaveDlg(QWidget* parent, CImageSaver* saver, bool sixteenBit, bool rawDisabled)
    : kp::ui::CDialog(kIdd, parent), m_saver(saver), m_sixteenBit(sixteenBit), m_rawDisabled(rawDisabled) {
  setWindowTitle(QStringLiteral("Auto-Saving"));
  auto* layout = new QVBoxLayout(this);
  m_enable = new QCheckBox(QStringLiteral("Enable Auto-Saving"), this);
  m_overwrite = new QCheckBox(QStringLiteral("Overwrite Files"), this);
  layout->addWidget(m_enable);
  auto* grid = new QGridLayout;
  m_start = new QLineEdit(this);
  m_digits = new QLineEdit(this);
  m_prefix = new QLineEdit(this);
  m_prefix->setMaxLength(1024);
  m_type = new QComboBox(this);
  m_folderText = new QLabel(this);
  auto* setFolder = new QPushButton(QStringLiteral("Set Folder ..."), this);
  // Keeps Enter in an edit field from pressing this button and opening the folder chooser.
  setFolder->setAutoDefault(false);
  int r = 0;
  grid->addWidget(new QLabel(QStringLiteral("Start Value:"), this), r, 0);
  grid->addWidget(m_start, r++, 1);
  grid->addWidget(new QLabel(QStringLiteral("Digits Appended to File Name:"), this), r, 0);
  grid->addWidget(m_digits, r++, 1);
  grid->addWidget(setFolder, r++, 0);
  grid->addWidget(new QLabel(QStringLiteral("Folder:"), this), r, 0);
  grid->addWidget(m_folderText, r++, 1);
  grid->addWidget(new QLabel(QStringLiteral("File Name:"), this), r, 0);
  grid->addWidget(m_prefix, r++, 1);
  grid->addWidget(new QLabel(QStringLiteral("File Extension:"), this), r, 0);
  grid->addWidget(m_type, r++, 1);
  layout->addLayout(grid);
  layout->addWidget(m_overwrite);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CAutoSaveDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CAutoSaveDlg::reject);
  layout->addWidget(buttons);
  // Clicked fires for user action only, so the setChecked calls in the handlers do not re-enter
  // OnEnableClicked.
  connect(m_enable, &QCheckBox::clicked, this, [this] { OnEnableClicked(); });
  connect(setFolder, &QPushButton::clicked, this, [this] { OnSetFolder(); });
  // The type list must be filled first, since UpdateControls looks up the saver's extension in it.
  FillTypes();
  UpdateControls();
}

void CAutoSaveDlg::FillTypes() {
  m_type->clear();
  QStringList types{QStringLiteral("tif")};
  if (!m_sixteenBit) types << QStringLiteral("bmp") << QStringLiteral("jpg");
  if (!m_rawDisabled) types << QStringLiteral("raw");
  // Sorting decides the default, as index 0 is selected: bmp for 8-bit, raw for 16-bit, or tif for
  // 16-bit with raw disabled.
  types.sort();
  m_type->addItems(types);
  m_type->setCurrentIndex(0);
}

// Refilling drops the current choice and selects the first type; UpdateControls would bring back
// the saver's own.
void CAutoSaveDlg::SetSixteenBitMode(bool sixteenBit) {
  m_sixteenBit = sixteenBit;
  FillTypes();
}

void CAutoSaveDlg::SetFolder(const QString& folder) {
  m_folder = folder;
  m_folderText->setText(folder);
}

void CAutoSaveDlg::UpdateControls() {
  const QString t = QString::fromStdString(m_saver->Naming().Template());
  if (!t.isEmpty()) {
    const int slash = t.lastIndexOf(QLatin1Char('/'));
    // Assumes a dot and a three-letter extension: "/a/b/img.tif" has its last slash at 4, leaving
    // "img.tif" and, with four characters cut, "img". The minimum keeps the cut within names
    // shorter than four characters. Without a slash the index is -1, so the whole text is the name
    // and the folder is empty.
    m_prefix->setText(t.mid(slash + 1).chopped(std::min<int>(4, t.size() - slash - 1)));
    SetFolder(t.left(slash + 1));
    const int i = m_type->findText(t.right(3).toLower());
    // A type missing from the list, such as jpg in 16-bit mode, leaves the selection as it was.
    if (i >= 0) m_type->setCurrentIndex(i);
  }
  m_overwrite->setChecked(m_saver->Naming().Overwrite() != 0);
  m_start->setText(QString::number(m_saver->Naming().Counter()));
  m_digits->setText(QString::number(m_saver->Naming().Digits()));
  m_enable->setChecked(m_saver->AutoSaveOn() != 0);
  // Setting the check box in code emits no click, so the check and the event are triggered by
  // hand.
  OnEnableClicked();
  // Read after the call above, which may have switched the saver off for lack of a usable name.
  m_enableAtShow = m_saver->AutoSaveOn();
}

std::string CAutoSaveDlg::ComposeTemplate() const {
  const QString prefix = m_prefix->text();
  // An empty result is the signal for "not usable" that OnEnableClicked and accept test.
  if (prefix.isEmpty() || m_folder.isEmpty() || !IsSafePrefix(prefix.toStdString())) return {};
  QString folder = m_folder;
  // The separator is added only when absent: folders taken from a template end in a slash, while
  // chosen ones may not.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return (folder + prefix + QLatin1Char('.') + m_type->currentText()).toStdString();
}

void CAutoSaveDlg::OnEnableClicked() {
  int state = m_enable->isChecked() ? 1 : 0;
  if (state && ComposeTemplate().empty()) {
    kp::ui::MessageBox(this, QStringLiteral("Please select a valid path and filename before enabling auto-saving."),
                       QStringLiteral("ERROR"));
    m_enable->setChecked(false);
    m_saver->DisableAutoSave();
    state = 0;
  }
  EventAutoSaveCheckChanged.Raise(state);
}

void CAutoSaveDlg::OnSetFolder() {
  const QString chosen =
      m_chooseFolder ? m_chooseFolder(this, m_folder) : QFileDialog::getExistingDirectory(this, QString(), m_folder);
  m_folder = chosen;
  if (!chosen.isEmpty()) m_folderText->setText(chosen);
}

void CAutoSaveDlg::accept() {
  const std::string t = ComposeTemplate();
  if (t.empty() && m_enable->isChecked()) {
    kp::ui::MessageBox(this, QStringLiteral("Path or filename is invalid. Disabling auto-saving."),
                       QStringLiteral("ERROR"));
    // Unticking here sends the code below into the branch that stores the naming values without
    // enabling the saver.
    m_enable->setChecked(false);
    m_saver->DisableAutoSave();
    EventAutoSaveCheckChanged.Raise(0);
  }
  if (setImageFileName) setImageFileName(t);
  // Text that is not a number converts to 0.
  const int32_t start = m_start->text().toInt();
  const int32_t digits = m_digits->text().toInt();
  const int32_t overwrite = m_overwrite->isChecked() ? 1 : 0;
  if (m_enable->isChecked()) {
    m_saver->EnableAutoSave(t, start, digits, overwrite);
  } else {
    m_saver->Naming().Set(t, start, digits, overwrite);
    m_saver->DisableAutoSave();
  }
  // Hiding rather than destroying keeps the controls and their contents for the next show.
  hide();
  setResult(QDialog::Accepted);
}

void CAutoSaveDlg::reject() {
  const int now = m_enable->isChecked() ? 1 : 0;
  if (now != m_enableAtShow) {
    EventAutoSaveCheckChanged.Raise(m_enableAtShow);
    if (m_enableAtShow)
      m_saver->EnableAutoSave(m_saver->Naming().Template(), m_saver->Naming().Counter(), m_saver->Naming().Digits(),
                              m_saver->Naming().Overwrite());
    else
      m_saver->DisableAutoSave();
  }
  hide();
  setResult(QDialog::Rejected);
}

}  // namespace kp::capture
