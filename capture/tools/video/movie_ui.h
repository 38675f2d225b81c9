#pragma once
// The file questions and desktop hand-over of the movie windows, behind one replaceable service so
// tests answer them without a file dialog. User-interface thread only.
#include <QString>

class QWidget;

namespace kp::capture {

// Resource ids of the movie windows.
constexpr int IDD_AVI_CAPTURE = 169;
constexpr int IDD_AVI_PROGRESS = 170;
constexpr int IDD_AVI_PREVIEW = 171;
constexpr int IDD_AVI_CONVERTER = 174;

class IMovieFiles {
 public:
  virtual ~IMovieFiles() = default;
  // An open (or save) question with a filter in the "Text (*.x)|*.x|" form. Returns the chosen path,
  // or an empty string when cancelled.
  virtual QString AskOpen(QWidget* parent, const QString& filter) = 0;
  virtual QString AskSave(QWidget* parent, const QString& filter) = 0;
  // Opens path with the desktop's default program, as a path (no shell). False when that failed.
  virtual bool OpenWithDesktop(const QString& path) = 0;
};

// The current service (the Qt one unless a test set another); null restores the Qt one.
IMovieFiles& MovieFiles();
void SetMovieFiles(IMovieFiles* files);

// "Text (*.x)|*.x|Other (*.y)|*.y||" as a Qt filter list ("Text (*.x);;Other (*.y)").
QString QtFilter(const QString& filter);

// Debug output of the movie windows (standard error).
void MovieDebug(const QString& line);

}  // namespace kp::capture
