/*
 * Fills toolbars from lists of command ids and supplies their tooltips from the localised command
 * strings. LoadToolBar adds the router's actions; each addition reaches actionEvent, which puts an
 * event filter on the new button, and eventFilter later answers tooltip requests through
 * CommandIdOf and OnUserToolTip. CMyToolbarLabel is a separate action that appears as plain text.
 */
#include "workspace/controls/toolbars.h"

#include <QAction>
#include <QActionEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QToolButton>
#include <QToolTip>

#include "platform/ui/commands.h"
#include "resources/analysis/toolbars.h"
#include "workspace/controls/localisation.h"

namespace kp {

namespace res = kp::analysis::res;

CKpToolBar::CKpToolBar(QWidget* parent) : QToolBar(parent) { setIconSize(QSize(16, 16)); }

// An empty list returns before anything is changed. Otherwise the buttons are appended to what the
// bar already holds.
bool CKpToolBar::LoadToolBar(int toolbarId, kp::ui::CommandRouter& router) {
  const std::vector<int>& buttons = res::ToolbarButtons(toolbarId);
  if (buttons.empty()) return false;
  m_resourceId = toolbarId;
  for (int id : buttons) {
    if (id == 0) {
      addSeparator();
      continue;
    }
    // The action is shared, so an icon or text set here shows wherever else it is used.
    QAction* action = router.Action(id);
    const QIcon icon = res::CommandIcon(id);
    if (!icon.isNull()) {
      action->setIcon(icon);
    } else if (action->text().isEmpty()) {
      QString text;
      // A string without a line break gives true with an empty text, hence the second test; the
      // whole string is then used.
      if (OnUserToolTip(id, text) && !text.isEmpty()) {
        action->setText(text);
      } else {
        LangLoadString(static_cast<unsigned>(id), text);
        action->setText(text);
      }
    }
    addAction(action);
  }
  return true;
}

bool CKpToolBar::OnUserToolTip(int commandId, QString& text) const {
  text.clear();
  if (commandId == 0) return true;
  QString full;
  if (!LangLoadString(static_cast<unsigned>(commandId), full)) return false;
  const qsizetype nl = full.indexOf(QLatin1Char('\n'));
  // Takes the part between the first and second line breaks: "A\nB\nC" gives "B".
  if (nl >= 0) text = full.mid(nl + 1).section(QLatin1Char('\n'), 0, 0);
  return true;
}

int CKpToolBar::CommandIdOf(const QWidget* button) const {
  // Widgets that are not tool buttons, such as the QLabel of a CMyToolbarLabel, give 0 and so get
  // no tooltip.
  const auto* tool = qobject_cast<const QToolButton*>(button);
  if (!tool || !tool->defaultAction()) return 0;
  bool ok = false;
  const int id = tool->defaultAction()->data().toInt(&ok);
  return ok ? id : 0;
}

void CKpToolBar::actionEvent(QActionEvent* event) {
  // The base class creates the button, so it must run before widgetForAction can find it.
  QToolBar::actionEvent(event);
  if (event->type() == QEvent::ActionAdded) {
    if (QWidget* w = widgetForAction(event->action())) w->installEventFilter(this);
  }
}

bool CKpToolBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* button = qobject_cast<QWidget*>(watched);
    QString text;
    if (button && OnUserToolTip(CommandIdOf(button), text) && !text.isEmpty()) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, button);
    } else {
      QToolTip::hideText();
    }
    // Consumed even without a text, so that Qt does not show the action's own tooltip.
    return true;
  }
  return QToolBar::eventFilter(watched, event);
}

CMyToolbarLabel::CMyToolbarLabel(int commandId, const QString& text, QObject* parent)
    : QWidgetAction(parent), m_commandId(commandId) {
  setText(text);
  setData(commandId);
}

QWidget* CMyToolbarLabel::createWidget(QWidget* parent) {
  auto* label = new QLabel(text(), parent);
  label->setMargin(2);
  // Drawn as if enabled whatever the command's state.
  QPalette pal = label->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::Window}) {
    pal.setColor(QPalette::Disabled, role, pal.color(QPalette::Active, role));
  }
  label->setPalette(pal);
  // With the label as context, the connection ends when that label is destroyed.
  connect(this, &QAction::changed, label, [this, label] { label->setText(text()); });
  return label;
}

}  // namespace kp
