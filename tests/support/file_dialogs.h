#pragma once
// Widget tests: answering the file dialog a command opens.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTimer>

namespace kp::test {

// Answers the next file dialog with `path` (accepted), once it is up.
inline void AnswerFileDialog(const QString& path) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, path] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    timer->stop();
    timer->deleteLater();
    // The dialog may offer a name of its own, selected in its list once the
    // folder is read; a selection would win over the typed text.
    d->selectFile(path);
    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    static_cast<QDialog*>(d)->accept();
  });
  timer->start();
}

}  // namespace kp::test
