#pragma once
// Menu resources of the analysis application as trees of items, and a builder that turns one into
// a Qt menu. Menus:
//   128  no image window open: File, Camera, Field, View, Help
//   129  an image window open: File, Edit, Camera, View, Adjust, Enhance, Field, Measure,
//        Annotate, Database, Window, Help
//   131  bars menu (one popup: Toolbars, Auxiliary Windows, Simple Mode, Enable All)
//   157  MDI tab context menu (one popup)
//   107  Field Group list context menu (one popup)
// The View menu is popup 3 of 128 and 129 (the language popup is appended there); the last item
// of the Help menu is the About item.
#include <vector>

class QMenu;

namespace kp::analysis::res {

enum MenuFlags : unsigned { kNone = 0, kGrayed = 1, kChecked = 2, kSeparator = 4 };

struct MenuItem {
  int id = 0;             // command id; 0 for popups and separators
  const char* text = "";  // UTF-8; "&" marks the mnemonic, a tab separates the shortcut text
  unsigned flags = kNone;
  std::vector<MenuItem> popup;  // non-empty: a popup menu
};

// The resource of that id, or null.
const MenuItem* FindMenu(int menuId);

// Builds the menu of that id as a QMenu (the caller owns it): each top-level popup of the resource
// is a sub-menu action of the result. A command item is an action whose data() is its id and whose
// text is the resource text; grayed items are disabled, checked ones checkable and checked.
// Null for an unknown id. Suitable as the localisation service's menu loader.
QMenu* BuildMenu(unsigned menuId);

}  // namespace kp::analysis::res
