// The analysis application.
//   Kp9 [file]            opens the file (with a camera and no file: the live window)
//   --test-no-splash      starts without the splash window (tests, screenshots)
#include <QApplication>

#include "workspace/app.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QStringList arguments = QApplication::arguments();
  kp::CKp9App app;
  if (arguments.removeAll(QStringLiteral("--test-no-splash")) > 0) app.SetShowSplash(false);

  int rc = 0;
  if (app.InitInstance(arguments)) rc = QApplication::exec();
  return app.ExitInstance(rc);
}
