#pragma once
// Dialogs that know their resource id and controls that know their control id,
// so the localisation service can translate a dialog by its ids when it opens.
#include <QApplication>
#include <QDialog>

#include <functional>

namespace kp::ui {

// Control ids are kept as a dynamic property of the widget.
void SetControlId(QWidget* control, int id);
// 0 when the widget has none.
int ControlId(const QObject* control);
// The first descendant of parent with that control id, or null.
QWidget* FindControl(const QWidget* parent, int id);

// A control of class W (a button or box taking its text and parent) with its control id.
template <class W>
W* MakeControl(QWidget* parent, const char* text, int id) {
  auto* w = new W(QString::fromUtf8(text), parent);
  SetControlId(w, id);
  return w;
}

// The wait cursor for the life of the object.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Resource id of a dialog or property page (any widget).
void SetResourceId(QWidget* widget, int id);
int ResourceId(const QWidget* widget);

// Called once for every CDialog just before it is first shown; the
// localisation service installs its translator here.
using DialogHook = std::function<void(QWidget* dialog, int resourceId)>;
void SetDialogOpenHook(DialogHook hook);
void RunDialogOpenHook(QWidget* dialog);

class CDialog : public QDialog {
 public:
  CDialog(int resourceId, QWidget* parent = nullptr);

  int GetResourceId() const { return ResourceId(this); }
  // A modeless dialog made hidden: initialised now (open hook, OnInitDialog), as the window system
  // initialises a dialog when it is made, so state its owner sets afterwards is not overwritten
  // when the dialog is first shown. Does nothing on an initialised dialog.
  void CreateHidden();
  QWidget* GetDlgItem(int controlId) const { return FindControl(this, controlId); }

 protected:
  // Runs once before the first show, after the hook has translated the dialog.
  virtual void OnInitDialog() {}
  void showEvent(QShowEvent* event) override;

 private:
  bool m_initialised = false;
};

}  // namespace kp::ui
