#pragma once
// Menu resources of the capture console: the main menu (131) and the live preview's context menu
// (198), as trees of items, and a builder that turns a tree into Qt menus.
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace kp::capture::res {

enum MenuFlags : unsigned { kNone = 0, kGrayed = 1, kChecked = 2, kSeparator = 4 };

struct MenuItem {
  int id = 0;             // command id; 0 for popups and separators
  const char* text = "";  // "&" marks the mnemonic; a tab separates the shortcut text
  unsigned flags = kNone;
  std::vector<MenuItem> popup;  // non-empty: a popup menu
};

// Menu 131: the popups File, Camera, Options, Window and Help, in this order (positions 0 to 4).
const MenuItem& MainMenu();
// Menu 198: one popup with the zoom items 25 % to 800 %.
const MenuItem& PreviewContextMenu();

// Makes the action of a command item; called once per command item of the tree.
using ActionFactory = std::function<QAction*(int id, const QString& text)>;

// Fills bar with the popups of root. Each command item gets the action the factory returns, with
// the resource's grayed and checked state applied (checked items become checkable). Grayed popups
// are disabled.
void BuildMenuBar(QMenuBar* bar, const MenuItem& root, const ActionFactory& factory);
// Fills menu with the items of popup (recursively).
void BuildMenu(QMenu* menu, const MenuItem& popup, const ActionFactory& factory);

// The popup at this position of a menu bar or menu (separators count as positions), or null.
QMenu* SubMenuAt(QMenuBar* bar, int position);
QMenu* SubMenuAt(QMenu* menu, int position);

}  // namespace kp::capture::res
