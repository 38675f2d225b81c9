/*
 * Provides an editable or list-only combo box for toolbars that reports to the outermost window by
 * posted WM_COMMAND messages. CFindComboButton holds the shared text and item list and creates one
 * CFindComboBox per toolbar; edits and picks flow back into m_text, while SetText and AddItem push
 * changes out to the existing boxes.
 */
#include "workspace/controls/zoom_box.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"

namespace kp {

// ------------------------------------------------------------ CFindComboBox

CFindComboBox::CFindComboBox(int commandId, QWidget* parent) : QComboBox(parent), m_id(commandId) {
  // A typed value is handed to the command, not added to the list by the box.
  setInsertPolicy(QComboBox::NoInsert);
}

// Climbs past intermediate windows, such as a floating toolbar, where QWidget::window() would
// stop. Null when the box has no parent.
QWidget* CFindComboBox::Frame() const {
  QWidget* top = nullptr;
  for (QWidget* p = parentWidget(); p; p = p->parentWidget()) top = p;
  return top;
}

void CFindComboBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (QWidget* frame = Frame()) {
        ui::PostMessage(frame, WM_COMMAND, static_cast<ui::WPARAM>(m_id), reinterpret_cast<ui::LPARAM>(this));
      }
      // The base class is skipped and the key accepted, so neither the combo box nor a parent acts
      // on Enter as well.
      event->accept();
      return;
    case Qt::Key_Escape:
      if (QWidget* frame = Frame()) frame->setFocus(Qt::OtherFocusReason);
      event->accept();
      return;
    default:
      QComboBox::keyPressEvent(event);
  }
}

// ------------------------------------------------------------ CFindComboButton

CFindComboButton::CFindComboButton(int commandId, const QIcon& image, uint32_t style, int width, QObject* parent)
    : QWidgetAction(parent), m_id(commandId), m_style(style), m_width(width) {
  setIcon(image);
}

QWidget* CFindComboButton::createWidget(QWidget* parent) {
  auto* box = new CFindComboBox(m_id, parent);
  ui::SetControlId(box, m_id);
  box->setEditable((m_style & CBS_DROPDOWN) != 0);
  box->setFixedWidth(m_width);
  box->addItems(m_items);
  // Adding items makes the first one current; this undoes it, and the edit text is set afterwards.
  // Both come before the connections below, so the setup cannot overwrite m_text.
  box->setCurrentIndex(-1);
  if (box->isEditable()) box->setEditText(m_text);
  // An item accepted from the list.
  QObject::connect(box, &QComboBox::activated, box, [this, box](int) {
    // A list-only box has no edit text to signal a change, so the pick is stored here.
    m_text = box->currentText();
    if (QWidget* frame = box->Frame()) {
      ui::PostMessage(frame, WM_COMMAND, static_cast<ui::WPARAM>(m_id), 0);
    }
  });
  // Keeps typed text in m_text, so a box created later starts with it.
  QObject::connect(box, &QComboBox::editTextChanged, box, [this](const QString& text) { m_text = text; });
  return box;
}

QList<CFindComboBox*> CFindComboButton::Boxes() const {
  QList<CFindComboBox*> boxes;
  for (QWidget* w : createdWidgets()) {
    // CFindComboBox has no Q_OBJECT macro, so qobject_cast cannot be used.
    if (auto* b = dynamic_cast<CFindComboBox*>(w)) boxes.push_back(b);
  }
  return boxes;
}

CFindComboBox* CFindComboButton::GetComboBox() const {
  const auto boxes = Boxes();
  return boxes.isEmpty() ? nullptr : boxes.front();
}

QString CFindComboButton::GetText() const {
  if (const CFindComboBox* box = GetComboBox()) return box->currentText();
  return m_text;
}

void CFindComboButton::SetText(const QString& text) {
  m_text = text;
  for (CFindComboBox* box : Boxes()) {
    if (box->isEditable()) {
      box->setEditText(text);
    } else {
      // A text not in the list gives -1, which clears the selection.
      box->setCurrentIndex(box->findText(text));
    }
  }
}

void CFindComboButton::AddItem(const QString& text) {
  if (m_items.contains(text)) return;
  m_items.push_back(text);
  for (CFindComboBox* box : Boxes()) {
    // The first item added to an empty box becomes current and would replace what the user typed,
    // so the text is saved and put back.
    const QString shown = box->currentText();
    box->addItem(text);
    if (box->isEditable()) box->setEditText(shown);
  }
}

}  // namespace kp
