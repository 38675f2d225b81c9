/*
 * Edits print layout options held in the dialog itself: the caller sets m_options before running
 * it and reads them afterwards. OnInitDialog turns the values into texts and selections; accept
 * parses the three numbers before storing anything, so a bad entry leaves the options whole and
 * the dialog open.
 */
#include "workspace/dialogs/dlg_option_print.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/ui/message_box.h"

namespace kp {

using kp::ui::SetControlId;

CDlgOptionPrint::CDlgOptionPrint(QWidget* parent) : CDialog(kResourceId, parent) {
  setWindowTitle(QStringLiteral("Image Layout"));
  auto* v = new QVBoxLayout(this);
  m_alignment = new QButtonGroup(this);
  const struct {
    const char* text;
    int id;
  } radios[] = {{"AAA (All Images Automatically Aligned)", kAll},
                {"CAP (Current Image Absolutely Positioned)", kCap},
                {"CFP (Current Image Fit to Paper)", kFit}};
  int i = 0;
  for (const auto& r : radios) {
    auto* b = new QRadioButton(QString::fromUtf8(r.text), this);
    SetControlId(b, r.id);
    // The group id is the position in the list, 0 to 2, and is the alignment value itself; the
    // control id is separate. Reordering the radios would change what a given alignment means.
    m_alignment->addButton(b, i++);
    v->addWidget(b);
  }
  auto edit = [this](int id) {
    auto* e = new QLineEdit(this);
    SetControlId(e, id);
    return e;
  };
  auto* zoomGroup = new QGroupBox(QStringLiteral("Zoom for AAA and CAP"), this);
  auto* zf = new QFormLayout(zoomGroup);
  zf->addRow(m_zoom = edit(kZoom));
  v->addWidget(zoomGroup);
  auto* disp = new QGroupBox(QStringLiteral("Displacement for CAP"), this);
  auto* df = new QFormLayout(disp);
  df->addRow(QStringLiteral("Horizontal"), m_x = edit(kX));
  df->addRow(QStringLiteral("Vertical"), m_y = edit(kY));
  m_unit = new QComboBox(this);
  m_unit->addItems({QStringLiteral("mm"), QStringLiteral("inch")});
  SetControlId(m_unit, kUnit);
  df->addRow(m_unit);
  v->addWidget(disp);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  SetControlId(box->button(QDialogButtonBox::Ok), 1);
  SetControlId(box->button(QDialogButtonBox::Cancel), 2);
  // The base member is named, but accept is virtual, so OK still runs the override below.
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  v->addWidget(box);
}

void CDlgOptionPrint::OnInitDialog() {
  m_x->setText(QString::number(m_options.x));
  m_y->setText(QString::number(m_options.y));
  // Six significant digits are shown, so 33.3333333 appears as 33.3333 and OK stores that shorter
  // number.
  m_zoom->setText(QString::number(m_options.zoom, 'g', 6));
  // A value out of range picks the nearest button: 7 selects the third.
  if (auto* b = m_alignment->button(std::clamp(m_options.alignment, 0, 2))) b->setChecked(true);
  m_unit->setCurrentIndex(std::clamp(m_options.unit, 0, 1));
}

void CDlgOptionPrint::accept() {
  bool okX = false, okY = false, okZoom = false;
  const int x = m_x->text().trimmed().toInt(&okX);
  const int y = m_y->text().trimmed().toInt(&okY);
  const double zoom = m_zoom->text().trimmed().toDouble(&okZoom);
  // Finds the first unreadable entry in the order horizontal, vertical, zoom, so one message
  // appears at a time. "12.5" fails for a displacement but is a valid zoom.
  QLineEdit* bad = !okX ? m_x : !okY ? m_y : !okZoom ? m_zoom : nullptr;
  if (bad) {
    kp::ui::MessageBox(
        this, bad == m_zoom ? QStringLiteral("Please enter a number.") : QStringLiteral("Please enter an integer."),
        QString(), kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
    bad->setFocus();
    return;
  }
  m_options.x = x;
  m_options.y = y;
  m_options.zoom = zoom;
  // checkedId gives -1 when no button is checked, which becomes 0 here.
  m_options.alignment = std::max(0, m_alignment->checkedId());
  m_options.unit = m_unit->currentIndex();
  CDialog::accept();
}

}  // namespace kp
