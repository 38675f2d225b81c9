/*
 * Picks the folder and path a file dialog opens with. StartPath takes its folder from StartFolder,
 * which tries the remembered folder, the standard one and then home, and adds the remembered file
 * name.
 */
#include "capture/tools/files/start_folder.h"

#include <QDir>
#include <QFileInfo>

namespace kp::capture {

namespace {

bool Writable(const QString& folder) {
  const QFileInfo info(folder);
  return !folder.isEmpty() && info.isDir() && info.isWritable();
}

}  // namespace

QString StartFolder(const QString& last, QStandardPaths::StandardLocation kind) {
  const QFileInfo lastInfo(last);
  // A relative path would resolve against the working folder, so it is passed over.
  if (!last.isEmpty() && lastInfo.isAbsolute()) {
    const QString folder = lastInfo.isDir() ? lastInfo.absoluteFilePath() : lastInfo.absolutePath();
    if (Writable(folder)) return QDir::cleanPath(folder);
  }
  const QString own = QStandardPaths::writableLocation(kind);
  if (Writable(own)) return QDir::cleanPath(own);
  return QDir::homePath();
}

QString StartPath(const QString& last, QStandardPaths::StandardLocation kind) {
  const QString folder = StartFolder(last, kind);
  const QFileInfo lastInfo(last);
  const QString name = lastInfo.isDir() ? QString() : lastInfo.fileName();
  // The root folder already ends in a slash, hence the test before adding one.
  if (name.isEmpty() || name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')))
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  return QDir(folder).filePath(name);
}

}  // namespace kp::capture
