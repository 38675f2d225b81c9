/*
 * Edits a private copy of the overlay settings and passes changes on at once through callbacks.
 * Clicks on the check boxes and position buttons run ReadSwitches, which collects the controls
 * into m_state and calls m_apply; the File button runs OnFile, which asks for a path through m_ask
 * and tries it with m_load. The caller can read the outcome from State().
 */
#include "workspace/dialogs/dlg_bitmap_overlay.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/message_box.h"
#include "workspace/controls/file_dialog.h"
#include "workspace/controls/localisation.h"

namespace kp {

using kp::ui::SetControlId;

CDlgBitmapOverlay::CDlgBitmapOverlay(BitmapOverlaySettings state,
                                     std::function<void(const BitmapOverlaySettings&)> applyFlags,
                                     std::function<bool(const std::string&)> load, QWidget* parent)
    : CDialog(kResourceId, parent),
      m_state(std::move(state)),
      m_apply(std::move(applyFlags)),
      m_load(std::move(load)) {
  setWindowTitle(QStringLiteral("Bitmap Overlay"));
  // Default path source, replaceable through SetPathAsker; any result but OK becomes an empty
  // string.
  m_ask = [this] {
    CFileDialogEx dlg(true, QStringLiteral("bmp"), QString(), OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                      QStringLiteral("Windows Bitmap (*.bmp)|*.bmp||"), this);
    return dlg.DoModal() == kp::ui::IDOK ? dlg.GetPathName() : QString();
  };
  auto* v = new QVBoxLayout(this);
  m_preview = new QCheckBox(QStringLiteral("Apply to Preview"), this);
  SetControlId(m_preview, kPreview);
  m_capture = new QCheckBox(QStringLiteral("Apply to Capture"), this);
  SetControlId(m_capture, kCapture);
  v->addWidget(m_preview);
  v->addWidget(m_capture);
  auto* group = new QGroupBox(QStringLiteral("Position"), this);
  auto* gv = new QVBoxLayout(group);
  m_position = new QButtonGroup(this);
  const char* texts[] = {"Top Left", "Bottom Left", "Top Right", "Bottom Right", "Center"};
  // The index i is at once the button's id in the group, the stored location and the place in
  // kPositions, so the three orders must match. For example, 1 is "Bottom Left" with control 1488.
  for (int i = 0; i < 5; ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(texts[i]), group);
    SetControlId(r, kPositions[i]);
    m_position->addButton(r, i);
    gv->addWidget(r);
    // clicked, unlike toggled, does not fire on setChecked, so filling the controls in
    // OnInitDialog does not call m_apply.
    connect(r, &QRadioButton::clicked, this, [this] { ReadSwitches(); });
  }
  v->addWidget(group);
  auto* row = new QHBoxLayout;
  m_path = new QLineEdit(this);
  m_path->setReadOnly(true);
  SetControlId(m_path, kPath);
  auto* file = new QPushButton(QStringLiteral("File"), this);
  SetControlId(file, kFile);
  row->addWidget(m_path, 1);
  row->addWidget(file);
  v->addLayout(row);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  SetControlId(box->button(QDialogButtonBox::Ok), 1);
  SetControlId(box->button(QDialogButtonBox::Cancel), 2);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  v->addWidget(box);
  connect(m_preview, &QCheckBox::clicked, this, [this] { ReadSwitches(); });
  connect(m_capture, &QCheckBox::clicked, this, [this] { ReadSwitches(); });
  connect(file, &QPushButton::clicked, this, [this] { OnFile(); });
}

void CDlgBitmapOverlay::OnInitDialog() {
  m_preview->setChecked(m_state.apply_to_preview != 0);
  m_capture->setChecked(m_state.apply_to_capture != 0);
  // A location outside 0 to 4 is shown as the first position; m_state keeps the old value until a
  // switch is clicked.
  if (auto* b = m_position->button(m_state.location >= 0 && m_state.location <= 4 ? m_state.location : 0))
    b->setChecked(true);
  m_path->setText(QString::fromStdString(m_state.bitmap_source));
}

void CDlgBitmapOverlay::ReadSwitches() {
  m_state.apply_to_preview = m_preview->isChecked() ? 1 : 0;
  m_state.apply_to_capture = m_capture->isChecked() ? 1 : 0;
  // checkedId() is -1 when no button is checked, which becomes 0 here.
  m_state.location = std::max(0, m_position->checkedId());
  if (m_apply) m_apply(m_state);
}

// Replaces the bitmap after a size hint the user must confirm. m_state changes only from the path
// request onward, so leaving at the hint keeps the current overlay.
void CDlgBitmapOverlay::OnFile() {
  QString text;
  // The built-in English text serves when the string is missing or empty.
  if (!LangLoadString(62048, text) || text.isEmpty()) {
    text = QStringLiteral("Please use a small-format bitmap (i.e. 200x200) for the overlay.");
  }
  if (kp::ui::MessageBox(this, text, QString(), kp::ui::MB_OKCANCEL | kp::ui::MB_ICONINFORMATION) != kp::ui::IDOK)
    return;
  // Cancelling the file dialog removes the overlay.
  m_state.bitmap_source = m_ask ? m_ask().toStdString() : std::string();
  // Override cursors stack, so each one set needs its restore; do not add a return between the two
  // calls.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool loaded = m_load && m_load(m_state.bitmap_source);
  QApplication::restoreOverrideCursor();
  // After a refused load the path is emptied, so neither the state nor the path field names a
  // bitmap that was not loaded.
  if (!loaded) m_state.bitmap_source.clear();
  m_path->setText(QString::fromStdString(m_state.bitmap_source));
}

}  // namespace kp
