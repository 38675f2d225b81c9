/*
 * Supplies the movie windows with file dialogs and desktop opening through one switchable service
 * object. Callers go through MovieFiles, which falls back to the built-in Qt version. That version
 * remembers the last chosen path between questions.
 */
#include "capture/tools/video/movie_ui.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <cstdio>

#include "capture/tools/files/start_folder.h"

namespace kp::capture {
namespace {

class QtMovieFiles : public IMovieFiles {
 public:
  // Both questions open in the folder last chosen, else the user's videos folder, with an empty name.
  QString AskOpen(QWidget* parent, const QString& filter) override {
    return Chosen(QFileDialog::getOpenFileName(parent, QString(), Folder(), QtFilter(filter), nullptr,
                                               QFileDialog::ReadOnly));
  }
  QString AskSave(QWidget* parent, const QString& filter) override {
    // The overwrite question is asked for the final name, after numbering and extension.
    return Chosen(QFileDialog::getSaveFileName(parent, QString(), Folder(), QtFilter(filter), nullptr,
                                               QFileDialog::DontConfirmOverwrite));
  }
  bool OpenWithDesktop(const QString& path) override {
    // A relative path is made absolute first, so the file URL is complete.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  }

 private:
  QString Folder() const { return StartFolder(m_last, QStandardPaths::MoviesLocation); }
  QString Chosen(const QString& path) {
    // A cancelled dialog returns an empty path, which must not wipe the remembered one.
    if (!path.isEmpty()) m_last = path;
    return path;
  }
  QString m_last;
};

QtMovieFiles g_qt;
IMovieFiles* g_files = nullptr;

}  // namespace

IMovieFiles& MovieFiles() { return g_files ? *g_files : g_qt; }
// The pointer is borrowed: the object has to live until another one or null is set.
void SetMovieFiles(IMovieFiles* files) { g_files = files; }

QString QtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList out;
  // Texts sit at even places, patterns at odd ones; Qt reads the pattern from the text's
  // parentheses. A trailing text without a pattern is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i];
  return out.join(QStringLiteral(";;"));
}

void MovieDebug(const QString& line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); }

}  // namespace kp::capture
