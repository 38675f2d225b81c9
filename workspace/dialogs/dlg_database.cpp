/*
 * Builds two dialogs that edit a struct owned by the caller through a reference. In both, the
 * constructor creates and lays out the controls, OnInitDialog copies the struct into them, and
 * accept is the one place that writes back, so closing the dialog by another route keeps the
 * caller's data. The struct must outlive its dialog. In the database chooser the radio buttons
 * also decide which path controls are enabled, and the browse handlers change only the edit boxes,
 * not the stored paths.
 */
#include "workspace/dialogs/dlg_database.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "workspace/controls/file_dialog.h"
#include "workspace/model/data_paths.h"

namespace kp {

namespace res = kp::analysis::res;
using kp::ui::SetControlId;

namespace {
// Used both for the picker's display and for the stored text, so the two agree. MM is the month
// and mm the minutes; HH counts 00 to 23, so 2 pm is written as 14.
constexpr char kDateFormat[] = "yyyy-MM-dd HH:mm:ss";

// The parent owns the button, so callers keep the plain pointer and must not delete it.
QPushButton* Button(QWidget* parent, const QString& text, int id) {
  auto* b = new QPushButton(text, parent);
  SetControlId(b, id);
  return b;
}
}  // namespace

// ---- CDlgAddImageToDB ----

CDlgAddImageToDB::CDlgAddImageToDB(DbRecordTexts& texts, QWidget* parent)
    : kp::ui::CDialog(res::IDD_ADD_IMAGE_TO_DB, parent),
      m_texts(texts),
      m_caption(new QLineEdit(this)),
      m_author(new QLineEdit(this)),
      m_description(new QLineEdit(this)),
      m_date(new QDateTimeEdit(QDateTime::currentDateTime(), this)) {
  setWindowTitle(QStringLiteral("Database"));
  QFont font = this->font();
  // Tahoma is tried first; the inherited family is the fallback where it is not installed.
  font.setFamilies({QStringLiteral("Tahoma"), font.family()});
  setFont(font);
  SetControlId(m_caption, res::IDC_DB_CAPTION);
  SetControlId(m_author, res::IDC_DB_AUTHOR);
  SetControlId(m_description, res::IDC_DB_DESCRIPTION);
  SetControlId(m_date, res::IDC_DB_DATE);
  m_date->setDisplayFormat(QString::fromLatin1(kDateFormat));
  m_date->setCalendarPopup(true);
  m_caption->setMinimumWidth(180);

  auto* add = Button(this, QStringLiteral("Add"), res::IDOK_CONTROL);
  // Enter pressed in one of the edit boxes triggers this button and so accepts the dialog.
  add->setDefault(true);
  connect(add, &QPushButton::clicked, this, &CDlgAddImageToDB::accept);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Caption"), this), 0, 0);
  grid->addWidget(m_caption, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Date"), this), 0, 2);
  grid->addWidget(m_date, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Author"), this), 1, 0);
  grid->addWidget(m_author, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Description"), this), 2, 0, 1, 4);
  grid->addWidget(m_description, 3, 0, 1, 4);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(add);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

// The date is not loaded: the picker keeps the moment of construction, and a date already in the
// texts is replaced on accept.
void CDlgAddImageToDB::OnInitDialog() {
  m_caption->setText(m_texts.caption);
  m_author->setText(m_texts.author);
  m_description->setText(m_texts.description);
}

void CDlgAddImageToDB::accept() {
  m_texts.caption = m_caption->text();
  m_texts.author = m_author->text();
  m_texts.description = m_description->text();
  m_texts.date = m_date->dateTime().toString(QString::fromLatin1(kDateFormat));
  // The base call closes the dialog, so it comes last, when the texts are complete.
  kp::ui::CDialog::accept();
}

// ---- CDlgChooseDB ----

CDlgChooseDB::CDlgChooseDB(AppDataPaths& paths, QWidget* parent)
    : kp::ui::CDialog(res::IDD_CHOOSE_DB, parent),
      m_paths(paths),
      m_useDefault(new QRadioButton(QStringLiteral("Use local default"), this)),
      m_useOther(new QRadioButton(QStringLiteral("Use other MS Access file"), this)),
      m_name(new QLineEdit(this)),
      m_folder(new QLineEdit(this)),
      m_browseName(Button(this, QStringLiteral("..."), res::IDC_DB_BROWSE_NAME)),
      m_browseFolder(Button(this, QStringLiteral("..."), res::IDC_DB_BROWSE_FOLDER)) {
  setWindowTitle(QStringLiteral("Settings for Database"));
  QFont font = this->font();
  font.setFamilies({QStringLiteral("Tahoma"), font.family()});
  setFont(font);
  SetControlId(m_useDefault, res::IDC_DB_USE_DEFAULT);
  SetControlId(m_useOther, res::IDC_DB_USE_OTHER);
  SetControlId(m_name, res::IDC_DB_NAME);
  SetControlId(m_folder, res::IDC_DB_IMAGE_FOLDER);
  m_name->setMinimumWidth(280);
  m_browseName->setFixedWidth(32);
  m_browseFolder->setFixedWidth(32);
  // The two radio buttons share a parent and exclude each other, so a switch in either direction
  // toggles this one and a single connection is enough.
  connect(m_useDefault, &QRadioButton::toggled, this, [this] { UpdateControls(); });
  connect(m_browseName, &QPushButton::clicked, this, [this] { BrowseDatabase(); });
  connect(m_browseFolder, &QPushButton::clicked, this, [this] { BrowseFolder(); });

  auto* ok = Button(this, QStringLiteral("OK"), res::IDOK_CONTROL);
  auto* cancel = Button(this, QStringLiteral("Cancel"), res::IDCANCEL_CONTROL);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDlgChooseDB::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgChooseDB::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(m_useDefault, 0, 0, 1, 3);
  grid->addWidget(m_useOther, 1, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Database Name:"), this), 2, 0);
  grid->addWidget(m_name, 2, 1);
  grid->addWidget(m_browseName, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Image File Folder:"), this), 3, 0);
  grid->addWidget(m_folder, 3, 1);
  grid->addWidget(m_browseFolder, 3, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

void CDlgChooseDB::OnInitDialog() {
  // The boxes show paths only for a database of the user's choice; with the default in use they
  // stay empty.
  if (m_paths.useDefault) {
    m_useDefault->setChecked(true);
    m_name->clear();
    m_folder->clear();
  } else {
    m_useOther->setChecked(true);
    m_name->setText(QString::fromStdString(m_paths.databasePath));
    m_folder->setText(QString::fromStdString(m_paths.imageFolder));
  }
  // Needed although toggled is connected: a radio button starts unchecked, so checking m_useOther
  // does not change m_useDefault and sends no signal from it.
  UpdateControls();
}

// Disabling a box keeps its text, so switching to the default and back loses nothing that was
// typed.
void CDlgChooseDB::UpdateControls() {
  const bool other = !m_useDefault->isChecked();
  // The casts give the braced list a single element type; a mix of line edit and button pointers
  // would not compile.
  for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_folder),
                     static_cast<QWidget*>(m_browseName), static_cast<QWidget*>(m_browseFolder)}) {
    w->setEnabled(other);
  }
}

void CDlgChooseDB::BrowseDatabase() {
  CFileDialogEx dialog(true, QStringLiteral("*.mdb"), QString(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       QStringLiteral("MDB Files (*.mdb)|*.mdb|All Files (*.*)|*.*||"), QApplication::activeWindow());
  if (dialog.DoModal() == kp::ui::IDOK) m_name->setText(dialog.GetPathName());
}

// The chooser starts at the folder now in the box.
void CDlgChooseDB::BrowseFolder() {
  const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Choose image files path:"),
                                                           m_folder->text(), QFileDialog::ShowDirsOnly);
  // An empty result means the user cancelled, so the earlier entry is kept.
  if (!folder.isEmpty()) m_folder->setText(folder);
}

void CDlgChooseDB::accept() {
  m_paths.useDefault = m_useDefault->isChecked() ? 1 : 0;
  // With the default chosen, the path and folder already in the struct are left as they stand.
  if (m_paths.useDefault == 0) {
    m_paths.databasePath = m_name->text().toStdString();
    std::string folder = m_folder->text().toStdString();
    // Adds the separator only where it is missing: "img" becomes "img/", "img/" stays as it is and
    // an empty entry becomes "/". The empty test must come first, because back() on an empty
    // string is undefined.
    if (folder.empty() || folder.back() != '/') folder += '/';
    m_paths.imageFolder = folder;
  }
  kp::ui::CDialog::accept();
}

}  // namespace kp
