/*
 * Keeps control and resource ids as dynamic properties on widgets, and initialises each dialog
 * once, open hook first and OnInitDialog second, on CreateHidden or the first show, whichever
 * comes earlier.
 */
#include "platform/ui/dialog.h"

#include <QVariant>

namespace kp::ui {

namespace {
const char kControlId[] = "kp_control_id";
const char kResourceId[] = "kp_resource_id";
DialogHook& Hook() {
  static DialogHook hook;
  return hook;
}
}  // namespace

void SetControlId(QWidget* control, int id) { control->setProperty(kControlId, id); }

int ControlId(const QObject* control) {
  const QVariant v = control->property(kControlId);
  return v.isValid() ? v.toInt() : 0;
}

QWidget* FindControl(const QWidget* parent, int id) {
  // Widgets without an id report 0, so searching for 0 finds the first unnumbered descendant.
  for (QWidget* w : parent->findChildren<QWidget*>()) {
    if (ControlId(w) == id) return w;
  }
  return nullptr;
}

void SetResourceId(QWidget* widget, int id) { widget->setProperty(kResourceId, id); }

int ResourceId(const QWidget* widget) {
  const QVariant v = widget->property(kResourceId);
  return v.isValid() ? v.toInt() : 0;
}

void SetDialogOpenHook(DialogHook hook) { Hook() = std::move(hook); }

void RunDialogOpenHook(QWidget* dialog) {
  if (Hook()) Hook()(dialog, ResourceId(dialog));
}

CDialog::CDialog(int resourceId, QWidget* parent) : QDialog(parent) { SetResourceId(this, resourceId); }

void CDialog::CreateHidden() {
  if (m_initialised) return;
  // Set before the calls below, so that a hook or OnInitDialog that shows the dialog does not
  // start the initialisation again.
  m_initialised = true;
  RunDialogOpenHook(this);
  OnInitDialog();
}

void CDialog::showEvent(QShowEvent* event) {
  CreateHidden();
  QDialog::showEvent(event);
}

}  // namespace kp::ui
