/*
 * Shows the project tag settings in a dialog and gathers the edited result in `values`, a copy
 * made on construction. Check boxes, text fields and radio buttons reach that copy only in
 * accept(), while a newly loaded logo goes into it at once. A caller should therefore take
 * `values` over only after the dialog was accepted. The logo travels from OpenBitmapFile() through
 * LoadLogo() into `values`, and paintEvent() draws it from there.
 */
#include "measure/tools/dlg_project.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/message_box.h"

namespace kp {

namespace {

// Ties a check box's control id to the settings member it edits, so that accept() can store the
// boxes in one loop.
struct CheckField {
  int id;
  const char* text;
  int ProjectSettings::*field;
};
// These ids must match the ones the constructor passes to Check(). A box added there but not here
// would show its setting and never save it.
constexpr CheckField kChecks[] = {
    {1569, "<DATE>", &ProjectSettings::date_enable},       {1570, "<TIME>", &ProjectSettings::time_enable},
    {1568, "<TITLE>", &ProjectSettings::title_enable},     {1567, "<USER>", &ProjectSettings::user_enable},
    {1566, "<PROJECT>", &ProjectSettings::project_enable}, {1572, "<OVERLAY>", &ProjectSettings::overlay_enable},
    {1571, "<FILENAME>", &ProjectSettings::filename},      {1612, "Full path", &ProjectSettings::full_path},
    {1613, "Hide inactive tags", &ProjectSettings::hide_inactive},
    {1486, "Enable", &ProjectSettings::tags_enabled}};

}  // namespace

// Returns a reference to one shared function object, so assigning to it changes the file dialog
// for every CProject from then on.
std::function<QString(QWidget*, const QString&)>& CProject::FileDialog() {
  static std::function<QString(QWidget*, const QString&)> dialog = [](QWidget* parent, const QString& start) {
    return QFileDialog::getOpenFileName(parent, QString(), start, QStringLiteral("Bitmap (*.bmp)"));
  };
  return dialog;
}

CProject::CProject(QWidget* parent, const ProjectSettings& settings) : ui::CDialog(257, parent), values(settings) {
  setWindowTitle(QStringLiteral("Project"));
  setObjectName(QStringLiteral("Project"));
  auto* grid = new QGridLayout(this);
  auto* tags = new QGroupBox(QStringLiteral("Tags"), this);
  auto* tg = new QGridLayout(tags);
  auto edit = [tags](int id, const std::string& text) {
    auto* e = new QLineEdit(QString::fromStdString(text), tags);
    ui::SetControlId(e, id);
    return e;
  };
  tg->addWidget(Check(1566, "<PROJECT>", values.project_enable), 0, 0);
  tg->addWidget(m_project = edit(1573, values.project_string), 0, 1);
  tg->addWidget(Check(1567, "<USER>", values.user_enable), 1, 0);
  tg->addWidget(m_user = edit(1574, values.user_string), 1, 1);
  tg->addWidget(Check(1568, "<TITLE>", values.title_enable), 2, 0);
  tg->addWidget(m_title = edit(1575, values.title_string), 2, 1);
  m_project->setObjectName(QStringLiteral("ProjectText"));
  m_user->setObjectName(QStringLiteral("UserText"));
  m_title->setObjectName(QStringLiteral("TitleText"));

  // The setting's value serves as the button's id within its group, so checkedId() later gives
  // back the number to store, such as 1 for "mm/dd/yyyy".
  auto radio = [tags](QButtonGroup* group, int id, const char* text, int value) {
    auto* r = new QRadioButton(QString::fromLatin1(text), tags);
    ui::SetControlId(r, id);
    group->addButton(r, value);
    return r;
  };
  // Date and time radio buttons share one parent; without separate groups Qt would let only one of
  // the four be checked.
  m_date = new QButtonGroup(this);
  m_time = new QButtonGroup(this);
  tg->addWidget(Check(1569, "<DATE>", values.date_enable), 3, 0);
  tg->addWidget(radio(m_date, 1576, "yyyy-mm-dd", 0), 3, 1);
  tg->addWidget(radio(m_date, 1577, "mm/dd/yyyy", 1), 3, 2);
  tg->addWidget(Check(1570, "<TIME>", values.time_enable), 4, 0);
  tg->addWidget(radio(m_time, 1578, "12h", 0), 4, 1);
  tg->addWidget(radio(m_time, 1579, "24h", 1), 4, 2);
  // button() returns null for a stored format that has no radio button; the group then starts with
  // nothing checked.
  if (QAbstractButton* b = m_date->button(values.date_format)) b->setChecked(true);
  if (QAbstractButton* b = m_time->button(values.time_format)) b->setChecked(true);
  tg->addWidget(Check(1571, "<FILENAME>", values.filename), 5, 0);
  tg->addWidget(Check(1612, "Full path", values.full_path), 5, 1);
  tg->addWidget(Check(1572, "<OVERLAY>", values.overlay_enable), 6, 0);
  auto* open = new QPushButton(QStringLiteral("Open Bitmap File"), tags);
  open->setObjectName(QStringLiteral("OpenBitmap"));
  ui::SetControlId(open, 1101);
  connect(open, &QPushButton::clicked, this, [this] { OpenBitmapFile(); });
  tg->addWidget(open, 6, 1);
  grid->addWidget(tags, 0, 0, 1, 2);

  m_frame = new QLabel(this);
  m_frame->setObjectName(QStringLiteral("LogoFrame"));
  ui::SetControlId(m_frame, 1581);
  m_frame->setFrameShape(QFrame::Box);
  m_frame->setMinimumSize(160, 100);
  grid->addWidget(m_frame, 1, 0, 1, 2);
  grid->addWidget(Check(1613, "Hide inactive tags", values.hide_inactive), 2, 0);
  grid->addWidget(Check(1486, "Enable", values.tags_enabled), 2, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  grid->addWidget(buttons, 3, 0, 1, 2);
}

// The box is created as a child of the dialog; adding it to the layout of the "Tags" group moves
// it under that group.
QCheckBox* CProject::Check(int id, const char* text, int value) {
  auto* c = new QCheckBox(QString::fromLatin1(text), this);
  c->setChecked(value != 0);
  ui::SetControlId(c, id);
  return c;
}

void CProject::accept() {
  for (const CheckField& f : kChecks) {
    // A control that is not found, or is no check box, leaves its setting as it was.
    if (auto* c = qobject_cast<QCheckBox*>(GetDlgItem(f.id))) values.*(f.field) = c->isChecked() ? 1 : 0;
  }
  values.project_string = m_project->text().toStdString();
  values.user_string = m_user->text().toStdString();
  values.title_string = m_title->text().toStdString();
  // checkedId() is -1 when nothing is checked, which is stored as format 0.
  values.date_format = std::max(0, m_date->checkedId());
  values.time_format = std::max(0, m_time->checkedId());
  QDialog::accept();
}

void CProject::OpenBitmapFile() {
  const QString path = FileDialog()(this, QString::fromStdString(values.overlay_string));
  // Cancelling keeps the logo the user already has.
  if (path.isEmpty()) return;
  // The result needs no test: LoadLogo() has reported a failure itself and left the old logo in
  // place, so the repaint below shows the right picture either way.
  LoadLogo(path);
  update();
}

// Reads into local variables first and touches `values` only after success, so path, size and
// pixels always change together. A file that yields no pixels counts as a failure too.
bool CProject::LoadLogo(const QString& path) {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  if (!ReadProjectLogo(path.toStdString(), width, height, pixels) || pixels.empty()) {
    ui::MessageBox(this, QStringLiteral("The bitmap \"%1\" could not be loaded as a logo.").arg(path), QString(),
                   ui::MB_OK | ui::MB_ICONWARNING);
    return false;
  }
  values.overlay_string = path.toStdString();
  values.logo_width = width;
  values.logo_height = height;
  values.logo_pixels = std::move(pixels);
  return true;
}

QImage CProject::LogoImage() const {
  if (values.logo_pixels.empty() || values.logo_width <= 0 || values.logo_height <= 0) return {};
  // QImage uses the buffer in place, without copying or checking its length. It must hold width *
  // 4 * height bytes: 64000 for a logo of 160 by 100.
  const QImage rows(values.logo_pixels.data(), values.logo_width, values.logo_height, values.logo_width * 4,
                    QImage::Format_RGB32);
  // Bottom row first: mirrored it stands upright.
  return rows.mirrored(false, true);
}

void CProject::paintEvent(QPaintEvent* event) {
  // The dialog paints before its children, so the logo lies beneath the label, which adds only its
  // box on top.
  QDialog::paintEvent(event);
  const QImage logo = LogoImage();
  if (logo.isNull()) return;
  QPainter p(this);
  // The label is a direct child of the dialog, so its geometry is already in the painter's
  // coordinates.
  const QRect frame = m_frame->geometry();
  p.setClipRect(frame);
  // The logo is drawn at its own size, not scaled. One 200 pixels wide in a frame of 160 loses
  // about 20 pixels on either side to the clip.
  p.drawImage(frame.center() - QPoint(logo.width() / 2, logo.height() / 2), logo);
}

}  // namespace kp
