#pragma once
// Menu items chosen as a person chooses them: the title clicked on the menu
// bar, each item made current in its open menu, Right to open a submenu and
// Return on the last item. An item that opens a modal dialog returns only
// when that dialog closes; answer it with AppTest::WhenModal first.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTest>

namespace kptest {

// An item's text as the user reads it: no mnemonic marks, no shortcut.
inline QString PlainMenuText(QString text) {
  text.remove(QLatin1Char('&'));
  const qsizetype tab = text.indexOf(QLatin1Char('\t'));
  if (tab >= 0) text.truncate(tab);
  return text.trimmed();
}

inline QAction* MenuItemNamed(const QList<QAction*>& actions, const QString& text) {
  for (QAction* a : actions)
    if (!a->isSeparator() && PlainMenuText(a->text()) == text) return a;
  return nullptr;
}

inline void CloseMenus(QMenuBar* bar) {
  for (QAction* a : bar->actions())
    if (a->menu() && a->menu()->isVisible()) QTest::keyClick(a->menu(), Qt::Key_Escape);
  QApplication::processEvents();
}

// Chooses the item at `path` ({"Help", "Manual"}); false (menus closed) when
// an item is missing or disabled.
inline bool ChooseMenuItem(QMainWindow& frame, const QStringList& path) {
  QMenuBar* bar = frame.menuBar();
  QAction* top = MenuItemNamed(bar->actions(), path.value(0));
  if (!top || !top->menu()) return false;
  QMenu* menu = top->menu();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
  if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 10000)) return false;
  for (qsizetype i = 1; i < path.size(); ++i) {
    QAction* item = MenuItemNamed(menu->actions(), path[i]);
    if (!item || !item->isEnabled()) {
      CloseMenus(bar);
      return false;
    }
    menu->setActiveAction(item);
    if (i + 1 < path.size()) {
      QMenu* sub = item->menu();
      if (!sub) return CloseMenus(bar), false;
      QTest::keyClick(menu, Qt::Key_Right);
      if (!QTest::qWaitFor([sub] { return sub->isVisible(); }, 10000)) return CloseMenus(bar), false;
      menu = sub;
    } else {
      QTest::keyClick(menu, Qt::Key_Return);
    }
  }
  return true;
}

}  // namespace kptest
