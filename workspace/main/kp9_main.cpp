// The analysis application.
//   Kp9 [file]              opens the file (with a camera and no file: the live window)
// Test switches (tests, screenshots):
//   --test-no-splash        starts without the splash window
//   --test-open-menu N      drops down menu N of the menu bar once the window shows
//   --test-open FILE@ZOOM   opens FILE and shows it at ZOOM percent (repeatable)
//   --test-command ID       runs command ID through the main frame after the files open (repeatable,
//                           one every 1.5 s)
//   --test-field-group FOV  loads the ".fov" file into the Field Group and shows its page
//   --test-field-dialog ID  then opens field 1 in a window and runs view command ID there: 33014
//                           starts the multi-focus run, 33053 composes fields 1-3 into the channels
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "image/dialogs/dlg_combine.h"
#include "image/dialogs/dlg_efi_visual.h"
#include "platform/system/memory.h"
#include "platform/xgamma/xrandr_gamma.h"
#include "workspace/bars/field_group/vis_fields.h"
#include "workspace/bars/task_pane/task_pane.h"
#include "workspace/app/app.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/app/main_frame.h"

int main(int argc, char** argv) {
  kp::sys::TuneAllocatorForImages();
  QApplication qapp(argc, argv);
  QStringList arguments = QApplication::arguments();
  kp::CKp9App app;
  if (arguments.removeAll(QStringLiteral("--test-no-splash")) > 0) app.SetShowSplash(false);
  int openMenu = -1;
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--test-open-menu"));
      at >= 0 && at + 1 < arguments.size()) {
    openMenu = arguments[at + 1].toInt();
    arguments.remove(at, 2);
  }

  QList<QPair<QString, int>> opens;
  for (qsizetype at; (at = arguments.indexOf(QStringLiteral("--test-open"))) >= 0;) {
    const QString request = at + 1 < arguments.size() ? arguments[at + 1] : QString();
    arguments.remove(at, std::min<qsizetype>(2, arguments.size() - at));
    const qsizetype sign = request.lastIndexOf(QLatin1Char('@'));
    if (sign > 0) opens.append({request.left(sign), request.mid(sign + 1).toInt()});
  }
  QList<int> commands;
  for (qsizetype at; (at = arguments.indexOf(QStringLiteral("--test-command"))) >= 0;) {
    if (at + 1 < arguments.size()) commands.append(arguments[at + 1].toInt());
    arguments.remove(at, std::min<qsizetype>(2, arguments.size() - at));
  }

  QString fieldGroup;
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--test-field-group"));
      at >= 0 && at + 1 < arguments.size()) {
    fieldGroup = arguments[at + 1];
    arguments.remove(at, 2);
  }

  int fieldDialog = 0;
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--test-field-dialog"));
      at >= 0 && at + 1 < arguments.size()) {
    fieldDialog = arguments[at + 1].toInt();
    arguments.remove(at, 2);
  }

  // The screen's gamma ramp is set through XRandR when the window system is X
  // and the display offers CRTC gamma; otherwise the screen gamma is a no-op.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) kp::sys::InstallXRandrScreenGamma();

  int rc = 0;
  if (app.InitInstance(arguments)) {
    if (kp::CMainFrame* frame = app.MainFrame(); frame && !fieldGroup.isEmpty() && frame->ControlPanel()) {
      frame->FieldList()->LoadFov(fieldGroup);
      frame->ControlPanel()->SetActivePage(0);
      if (fieldDialog != 0) {
        QTimer::singleShot(500, &app, [frame, fieldDialog] {
          frame->FieldList()->SelectItem(0);
          frame->FieldList()->OpenSelected();
          QTimer::singleShot(700, frame, [frame] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* focus = dynamic_cast<kp::CDlgEfiVisual*>(modal)) focus->OnStart();
            if (auto* combine = dynamic_cast<kp::CDlgCombine*>(modal)) {
              const int sources[3] = {1, 5, 9};  // red of field 1, green of 2, blue of 3
              for (int c = 0; c < 3; ++c) {
                combine->SelectChannel(c);
                combine->ChooseSource(sources[c]);
              }
              combine->ApplyLog();
            }
          });
          frame->Router().Execute(fieldDialog);
        });
      }
    }
    for (const auto& [path, zoom] : opens) {
      if (!app.OpenFileByExtension(path)) continue;
      QApplication::processEvents();
      if (auto* view = dynamic_cast<kp::CKp9View*>(app.GetActiveImageView())) view->SetZoom(zoom, true, true);
    }
    // One command every 1.5 s, so that a still or a dialog can finish first.
    for (qsizetype i = 0; i < commands.size(); ++i) {
      QTimer::singleShot(500 + 1500 * static_cast<int>(i), &app, [&app, id = commands[i]] {
        if (kp::CMainFrame* frame = app.MainFrame()) frame->Router().Execute(id);
      });
    }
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
