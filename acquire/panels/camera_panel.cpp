/*
 * Gives the camera panels their common keyboard handling, control creation and quiet value
 * updates. A derived panel builds its children through the Make helpers, which parent them to the
 * panel and tag them with their ids. Values the program sets go through the signal-blocking
 * helpers, so showing a camera value is not taken for a user's edit.
 */
#include "acquire/panels/camera_panel.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "platform/ui/dialog.h"
#include "workspace/controls/localisation.h"

namespace kp::acquire {

CCameraPanel::CCameraPanel(CWorkspaceHost& host, int dialogId, QWidget* parent)
    : QWidget(parent), m_host(host), m_dialogId(dialogId) {
  kp::ui::SetResourceId(this, dialogId);
}

void CCameraPanel::Translate() { LangTranslateDialog(this, static_cast<unsigned>(m_dialogId)); }

void CCameraPanel::EnableUpdatePreset() const {
  // The links stay null until SetLinks is called, and a link itself may be empty.
  if (m_links && m_links->enable_update_preset) m_links->enable_update_preset();
}

void CCameraPanel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnOk();
      event->accept();
      return;
    case Qt::Key_Escape:
      OnCancel();
      event->accept();
      return;
    // Keys not handled here go to QWidget, which leaves them for the parent.
    default:
      QWidget::keyPressEvent(event);
  }
}

// A panel shows no context menu.
void CCameraPanel::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

QSlider* CCameraPanel::MakeSlider(int id) {
  auto* slider = new QSlider(Qt::Horizontal, this);
  kp::ui::SetControlId(slider, id);
  slider->setSingleStep(1);
  return slider;
}

QLineEdit* CCameraPanel::MakeEdit(int id, bool readOnly) {
  auto* edit = new QLineEdit(this);
  kp::ui::SetControlId(edit, id);
  edit->setReadOnly(readOnly);
  edit->setMinimumWidth(48);
  return edit;
}

QPushButton* CCameraPanel::MakeButton(int id, const QString& text) {
  auto* button = new QPushButton(text, this);
  kp::ui::SetControlId(button, id);
  return button;
}

QCheckBox* CCameraPanel::MakeCheckBox(int id, const QString& text) {
  auto* box = new QCheckBox(text, this);
  kp::ui::SetControlId(box, id);
  return box;
}

double ReadNumber(const QLineEdit* edit) {
  bool ok = false;
  const double v = edit->text().trimmed().toDouble(&ok);
  return ok ? v : 0.0;
}

void ShowText(QLineEdit* edit, const QString& text) {
  const QSignalBlocker block(edit);
  edit->setText(text);
}

void SetSliderQuietly(QSlider* slider, int position) {
  const QSignalBlocker block(slider);
  // Qt limits the position to the slider's current range, so a new range has to be set first.
  slider->setValue(position);
}

void SetSliderRange(QSlider* slider, int low, int high, int page) {
  const QSignalBlocker block(slider);
  // A new range can move the current value, which would emit valueChanged without the blocker. A
  // high below low collapses the range to low.
  slider->setRange(low, std::max(low, high));
  slider->setPageStep(page);
  slider->setSingleStep(1);
}

// Six significant digits: 0.125 shows as "0.125", 1234567 as "1.23457e+06".
QString FloatText(double value) { return QString::number(value, 'g', 6); }

QString LoadText(unsigned id) {
  QString text;
  LangLoadString(id, text);
  return text;
}

}  // namespace kp::acquire
