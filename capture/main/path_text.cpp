#include "capture/main/path_text.h"

#include <QFontMetrics>
#include <QLabel>

namespace kp::capture {

QString FitPathText(QString path, int width, const std::function<int(const QString&)>& measure) {
  const QChar sep = QLatin1Char('/');
  qsizetype a = path.indexOf(sep) + 1;  // 0 when there is no separator
  qsizetype b = path.indexOf(sep, a);
  // Each pass moves a past one more separator, so the loop ends.
  while (width < measure(path)) {
    if (b < 0) {
      path.remove(0, a);
      break;
    }
    path.remove(a, b - a);
    path.insert(a, QStringLiteral(".."));
    a += 3;
    b = path.indexOf(sep, a);
  }
  return path;
}

void SetPathTextFitted(const QString& path, QLabel* control) {
  if (!control) return;
  const QFontMetrics metrics(control->font());
  control->setText(
      FitPathText(path, control->width(), [&metrics](const QString& text) { return metrics.horizontalAdvance(text); }));
}

}  // namespace kp::capture
