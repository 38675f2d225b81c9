#pragma once
// The icon of a program's windows: its icon from the desktop's icon theme, as the desktop entry
// names it, else the same pictures compiled into the program (":/bundled/hicolor/<size>/apps/",
// put there by the build), so that no window shows the toolkit's own logo.
#include <QIcon>
#include <QString>

namespace kp::ui {

// `name`: the icon's theme name ("kp9"). `treeIcons`: the share/icons folder of the installed
// tree the program runs from, searched before the desktop's own folders so that a tree installed
// or moved outside them finds its icons; ignored when it does not exist.
QIcon ProgramIcon(const QString& name, const QString& treeIcons);

// Where the program's icon came from, for reports: "theme <name>", "compiled in" or "none".
QString ProgramIconOrigin(const QIcon& icon);

}  // namespace kp::ui
