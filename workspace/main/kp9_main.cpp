// The analysis application.
//   Kp9 [file]              opens the file (with a camera and no file: the live window)
// Test switches (tests, screenshots):
//   --test-no-splash        starts without the splash window
//   --test-open-menu N      drops down menu N of the menu bar once the window shows
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "workspace/app.h"
#include "workspace/main_frame.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QStringList arguments = QApplication::arguments();
  kp::CKp9App app;
  if (arguments.removeAll(QStringLiteral("--test-no-splash")) > 0) app.SetShowSplash(false);
  int openMenu = -1;
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--test-open-menu")); at >= 0 && at + 1 < arguments.size()) {
    openMenu = arguments[at + 1].toInt();
    arguments.remove(at, 2);
  }

  int rc = 0;
  if (app.InitInstance(arguments)) {
    if (openMenu >= 0) {
      QTimer::singleShot(1000, &app, [&app, openMenu] {
        kp::CMainFrame* frame = app.MainFrame();
        if (QMenu* menu = frame ? frame->TopMenu(openMenu) : nullptr) {
          frame->menuBar()->setActiveAction(menu->menuAction());
        }
      });
    }
    rc = QApplication::exec();
  }
  return app.ExitInstance(rc);
}
