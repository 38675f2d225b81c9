/*
 * Translates between a scale bar's rectangle and the centre-and-size numbers of a dialog, and runs
 * that dialog on one bar. The constructor fills the controls from the bar, the stored rectangle
 * and a tick state shared by all instances; accept() carries them back. The bar holds its length
 * multiplied by m_micronsPerUnit, so the constructor divides by that factor and accept()
 * multiplies by it.
 */
#include "measure/tools/dlg_micrometer.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cstdio>
#include <cstdlib>

#include "measure/tools/draw_property.h"
#include "platform/ui/dialog.h"

namespace kp {

// Dividing by -2 averages top and bottom and turns the axis over in one step. The height keeps its
// sign: top -40 and bottom -60 give y 50 and height -20.
MicrometerPosition PositionFromRect(const DrawRect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / -2, std::abs(r.right - r.left), r.bottom - r.top};
}

// Undoes PositionFromRect: y 50 and height -20 give top 10 - 50 = -40 and bottom -60 again. A
// negative width counts as positive, so left never exceeds right.
DrawRect RectFromPosition(const MicrometerPosition& p) {
  const int width = std::abs(p.width);
  DrawRect r;
  r.left = p.x - width / 2;
  r.top = p.height / -2 - p.y;
  r.right = r.left + width;
  r.bottom = r.top + p.height;
  return r;
}

// One flag for the whole process, handed out by reference so that accept() can assign to it; the
// next dialog starts with that state.
bool& CDlgMicrometer::UseLastPosition() {
  static bool use = false;
  return use;
}

CDlgMicrometer::CDlgMicrometer(QWidget* parent, CDrawMicrometer& target, double micronsPerUnit, const std::string& unit,
                               const DrawRect& stored)
    : ui::CDialog(kResourceId, parent),
      m_target(target),
      m_micronsPerUnit(micronsPerUnit > 0 ? micronsPerUnit : 1.0),
      m_unit(unit) {
  setWindowTitle(QStringLiteral("Micrometer"));
  setObjectName(QStringLiteral("DlgMicrometer"));
  auto* form = new QFormLayout(this);
  m_length = new QLineEdit(this);
  m_length->setObjectName(QStringLiteral("Length"));
  ui::SetControlId(m_length, kLength);
  m_length->setValidator(new QDoubleValidator(0, 1e12, 6, m_length));
  m_length->setText(QString::number(target.m_length / m_micronsPerUnit, 'g', 10));
  auto* unitEdit = new QLineEdit(QString::fromStdString(unit), this);
  unitEdit->setReadOnly(true);
  ui::SetControlId(unitEdit, kUnit);
  form->addRow(QStringLiteral("Length"), m_length);
  form->addRow(QString(), unitEdit);
  m_show = new QCheckBox(QStringLiteral("Show textual description"), this);
  m_show->setObjectName(QStringLiteral("ShowText"));
  ui::SetControlId(m_show, kShowText);
  m_show->setChecked(target.m_showText != 0);
  form->addRow(m_show);
  m_useLast = new QCheckBox(QStringLiteral("Use last position"), this);
  m_useLast->setObjectName(QStringLiteral("UseLast"));
  ui::SetControlId(m_useLast, kUseLast);
  m_useLast->setChecked(UseLastPosition());
  form->addRow(m_useLast);
  const MicrometerPosition p = PositionFromRect(stored);
  auto spin = [this, form](const char* name, int value, int id) {
    auto* s = new QSpinBox(this);
    s->setObjectName(QString::fromLatin1(name));
    ui::SetControlId(s, id);
    // The range comes before the value: a spin box starts at 0 to 99 and would turn a height of
    // -20 into 0.
    s->setRange(-1000000, 1000000);
    s->setValue(value);
    form->addRow(QString::fromLatin1(name), s);
    return s;
  };
  m_x = spin("X", p.x, kX);
  m_width = spin("Width", p.width, kWidth);
  m_y = spin("Y", p.y, kY);
  m_height = spin("Height", p.height, kHeight);
  connect(m_useLast, &QCheckBox::toggled, this, [this] { EnablePosition(); });
  // Setting the tick above happened before the signal was connected, so the first state has to be
  // applied by hand, once the four spin boxes exist.
  EnablePosition();
  auto* lineFont = new QPushButton(QStringLiteral("Line && Font"), this);
  ui::SetControlId(lineFont, kLineFont);
  connect(lineFont, &QPushButton::clicked, this, [this] { EditObjectProperties(this, m_target); });
  form->addRow(lineFont);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ui::SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
  ui::SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

void CDlgMicrometer::EnablePosition() {
  const bool on = m_useLast->isChecked();
  for (QSpinBox* s : {m_x, m_y, m_width, m_height}) s->setEnabled(on);
}

void CDlgMicrometer::accept() {
  // Text that is no number, an empty field included, reads as 0.
  const double length = m_length->text().toDouble();
  char text[64];
  // %g keeps six significant digits in the label only; m_length gets the full value. With 1000
  // microns per unit and unit "mm", 12.5 gives the text "12.5 mm" and a length of 12500.
  std::snprintf(text, sizeof text, "%g ", length);
  m_target.ClearLines();
  m_target.AddLine(text + m_unit);
  m_target.m_length = m_micronsPerUnit * length;
  m_target.m_showText = m_show->isChecked() ? 1 : 0;
  UseLastPosition() = m_useLast->isChecked();
  if (UseLastPosition()) {
    m_target.m_rect = RectFromPosition({m_x->value(), m_y->value(), m_width->value(), m_height->value()});
  }
  ui::CDialog::accept();
}

}  // namespace kp
