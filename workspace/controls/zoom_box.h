#pragma once
// The zoom-percentage box of the main toolbar: an editable combo box
// (CFindComboBox) held by a toolbar button (CFindComboButton) of one command.
// Add the button to a toolbar with QToolBar::addAction; each toolbar gets a
// box of its own.
//
// - Enter in the box posts WM_COMMAND (wParam the command id, lParam the box
//   as a pointer) to the box's outermost window (the main frame) and is
//   consumed; the typed text stays for the command handler to read.
// - Escape gives the focus back to that window; nothing is sent.
// - Picking an item from the list posts WM_COMMAND (command id, lParam 0) to
//   the same window.
// Messages go through kp::ui::PostMessage. GUI thread only.
#include <QComboBox>
#include <QWidgetAction>

#include <cstdint>

#include "workspace/controls/sliders.h"  // WM_COMMAND

namespace kp {

inline constexpr int ID_ZOOM_COMBO = 33100;
inline constexpr uint32_t CBS_DROPDOWN = 0x0002;  // an edit field with a list

class CFindComboBox : public QComboBox {
 public:
  CFindComboBox(int commandId, QWidget* parent);
  int CommandId() const { return m_id; }
  // The window that receives the command: the outermost window above the box.
  QWidget* Frame() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int m_id;
};

class CFindComboButton : public QWidgetAction {
 public:
  // `style` CBS_DROPDOWN gives an editable box; width in pixels.
  CFindComboButton(int commandId, const QIcon& image, uint32_t style, int width, QObject* parent = nullptr);

  int CommandId() const { return m_id; }
  int Width() const { return m_width; }

  // The text of the boxes (all boxes of this button show the same one).
  QString GetText() const;
  void SetText(const QString& text);
  // Appends an item to every box's list unless the list has it already.
  void AddItem(const QString& text);

  QList<CFindComboBox*> Boxes() const;
  CFindComboBox* GetComboBox() const;

 protected:
  QWidget* createWidget(QWidget* parent) override;

 private:
  int m_id;
  uint32_t m_style;
  int m_width;
  QString m_text;
  QStringList m_items;
};

}  // namespace kp
