// The analysis application.
//   Kp9 [file]              opens the file (with a camera and no file: the live window)
//   Kp9 --help | --version  prints the usage or the version, without a display (-h is --help);
//                           an unknown switch is refused with the usage line and status 2
// Test switches (tests, screenshots):
//   --test-paths            starts as usual, prints the data folders and what loaded from them, ends
//   --test-no-splash        starts without the splash window
//   --test-open-menu N      drops down menu N of the menu bar once the window shows
//   --test-menu-item M/I    chooses item I of menu M by its keys once the window shows
//   --test-open FILE@ZOOM   opens FILE and shows it at ZOOM percent (repeatable)
//   --test-command ID       runs command ID through the main frame after the files open (repeatable,
//                           one every 1.5 s)
//   --test-field-group FOV  loads the ".fov" file into the Field Group and shows its page
//   --test-field-dialog ID  then opens field 1 in a window and runs view command ID there: 33014
//                           starts the multi-focus run, 33053 composes fields 1-3 into the channels
#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>
#include <QTimer>

#include <cstdio>
#include <string>

#include "image/dialogs/dlg_combine.h"
#include "image/dialogs/dlg_efi_visual.h"
#include "platform/system/command_line.h"
#include "platform/system/memory.h"
#include "platform/ui/program_icon.h"
#include "platform/xgamma/xrandr_gamma.h"
#include "workspace/bars/field_group/vis_fields.h"
#include "workspace/bars/help/output_bar.h"
#include "workspace/bars/task_pane/task_pane.h"
#include "workspace/app/app.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/app/main_frame.h"
#include "workspace/controls/localisation.h"
#include "workspace/model/data_paths.h"

namespace {

// The usage line comes from the rules; the rest of --help follows it.
const kp::sys::CommandLineRules& Rules() {
  static const kp::sys::CommandLineRules rules{
      "Kp9",
      "[OPTION]... [FILE]",
      "The analysis application of the Kp9 imaging suite for optical microscopy.\n"
      "Opens FILE: a \".kpf\" document or a BMP, JPEG, TIFF or PNG picture. Without\n"
      "FILE and with a camera attached, it opens the camera's live window.\n"
      "\n"
      "  -h, --help     print this text and exit\n"
      "      --version  print the version and exit\n",
      KP_VERSION,
      {"--test-paths", "--test-no-splash"},
      {"--test-open-menu", "--test-open", "--test-command", "--test-field-group", "--test-field-dialog",
       "--test-menu-item"},
      1};
  return rules;
}

// What the running application found of its data: the folders and whether the language files and
// the Help Desk's first page were read from them.
void PrintDataReport(const kp::CMainFrame& frame) {
  std::printf("executable: %s\n", (kp::GetExeFolder() + kp::GetExeBaseName()).c_str());
  std::printf("data folder: %s\n", kp::GetProgramDataFolder().c_str());
  std::printf("language folder: %s\n", kp::GetLanguageFolder().c_str());
  std::string names;
  if (const kp::LangContext* lang = kp::LangGetContext()) {
    for (const auto& record : lang->languages) names += (names.empty() ? "" : ", ") + record->path;
  }
  std::printf("language files: %s\n", names.empty() ? "none" : names.c_str());
  const char* active = kp::LangGetActiveName();
  std::printf("active language: %s\n", active ? active : "none");
  const QDockWidget* dock = frame.Dock(kp::CMainFrame::kHelpDesk);
  const auto* help = dock ? dynamic_cast<const kp::COutputBar*>(dock->widget()) : nullptr;
  const QString page = help ? help->CurrentPage() : QString();
  const QString shown = help ? help->Browser()->toPlainText().simplified() : QString();
  std::printf("help page: %s\n", page.toUtf8().constData());
  std::printf("help text: %s\n", shown.isEmpty() ? "none" : shown.left(60).toUtf8().constData());
  std::printf("window icon: %s\n", kp::ui::ProgramIconOrigin(QApplication::windowIcon()).toUtf8().constData());
  std::fflush(stdout);
}

// Chooses the menu item at `path` ("Help/Manual") with the keys a person presses: the menu is
// dropped down from the menu bar (its items' states brought up to date), the item made current
// and Return pressed in the open menu.
void ChooseMenuItem(kp::CMainFrame& frame, const QString& path) {
  const auto plain = [](QString text) {
    return text.remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0).trimmed();
  };
  const QStringList names = path.split(QLatin1Char('/'));
  QMenu* menu = nullptr;
  for (QAction* top : frame.menuBar()->actions())
    if (top->menu() && names.size() == 2 && plain(top->text()) == names[0]) menu = top->menu();
  if (menu) frame.menuBar()->setActiveAction(menu->menuAction());
  QAction* item = nullptr;
  if (menu) {
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->isEnabled() && plain(a->text()) == names[1]) item = a;
  }
  if (!item) {
    std::fprintf(stderr, "Kp9: no enabled menu item %s\n", path.toUtf8().constData());
    QApplication::exit(1);
    return;
  }
  menu->setActiveAction(item);
  QApplication::postEvent(menu, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
  QApplication::postEvent(menu, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application object exists, so they need no display.
  if (const auto answer = kp::sys::CheckCommandLine(Rules(), argc, argv); answer.status >= 0)
    return kp::sys::PrintCommandLineAnswer(answer);
  kp::sys::TuneAllocatorForImages();
  QApplication qapp(argc, argv);
  // The window class the desktop entry's StartupWMClass names, however the program was started.
  QApplication::setApplicationName(QStringLiteral("Kp9"));
  QGuiApplication::setDesktopFileName(QStringLiteral("kp9"));
  QApplication::setWindowIcon(
      kp::ui::ProgramIcon(QStringLiteral("kp9"), QString::fromStdString(kp::GetProgramDataFolder() + "../icons")));
  QStringList arguments = QApplication::arguments();
  kp::CKp9App app;
  if (arguments.removeAll(QStringLiteral("--test-no-splash")) > 0) app.SetShowSplash(false);
  const bool reportPaths = arguments.removeAll(QStringLiteral("--test-paths")) > 0;
  if (reportPaths) app.SetShowSplash(false);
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

  QString menuItem;
  if (const qsizetype at = arguments.indexOf(QStringLiteral("--test-menu-item")); at >= 0 && at + 1 < arguments.size()) {
    menuItem = arguments[at + 1];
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
    if (reportPaths) {
      if (const kp::CMainFrame* frame = app.MainFrame()) PrintDataReport(*frame);
      return app.ExitInstance(0);
    }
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
    if (kp::CMainFrame* frame = app.MainFrame(); frame && !menuItem.isEmpty()) {
      QTimer::singleShot(0, frame, [frame, menuItem] { ChooseMenuItem(*frame, menuItem); });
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
