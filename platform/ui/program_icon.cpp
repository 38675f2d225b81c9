/*
 * Looks a program's icon up in the desktop's icon theme, after adding the installed tree's folder
 * to the search paths, and passes the compiled-in pictures along as the fallback. The origin
 * report later tells the two apart by the icon's theme name.
 */
#include "platform/ui/program_icon.h"

#include <QDir>
#include <QFileInfo>

namespace kp::ui {

QIcon ProgramIcon(const QString& name, const QString& treeIcons) {
  if (!treeIcons.isEmpty() && QFileInfo(treeIcons).isDir()) {
    const QString folder = QDir::cleanPath(QFileInfo(treeIcons).absoluteFilePath());
    QStringList paths = QIcon::themeSearchPaths();
    // The search paths belong to the whole process, so this check keeps repeated calls from adding
    // the folder again.
    if (!paths.contains(folder)) {
      paths.prepend(folder);
      QIcon::setThemeSearchPaths(paths);
    }
  }
  QIcon bundled;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const QString file = QStringLiteral(":/bundled/hicolor/%1x%1/apps/%2.png").arg(size).arg(name);
    if (QFileInfo::exists(file)) bundled.addFile(file, QSize(size, size));
  }
  return QIcon::fromTheme(name, bundled);
}

QString ProgramIconOrigin(const QIcon& icon) {
  if (icon.isNull()) return QStringLiteral("none");
  // Only an icon the theme supplied carries its name.
  return icon.name().isEmpty() ? QStringLiteral("compiled in") : QStringLiteral("theme ") + icon.name();
}

}  // namespace kp::ui
