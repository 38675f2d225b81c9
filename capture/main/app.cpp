/*
 * Starts the console and runs it to its end. RunPellixCapture sets up the QApplication, applies
 * the test switches and calls InitInstance, which lets ChooseCamera settle the camera and then
 * runs the main dialog modally. The steps share the current settings record, where ChooseCamera
 * leaves the camera handle, its model id and the presence flag. The QApplication has to exist
 * first, because ChooseCamera can already show message boxes and the chooser.
 */
#include "capture/main/app.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "capture/model/current_settings.h"
#include "capture/main/edition_strings.h"
#include "capture/main/main_dialog.h"
#include "capture/main/multiple_camera.h"
#include "capture/main/snapshot_viewer.h"
#include "resources/capture/ids.h"
#include "capture/model/supported_cameras.h"
#include "platform/system/folders.h"
#include "platform/ui/application_title.h"
#include "platform/ui/message_box.h"
#include "platform/ui/program_icon.h"

namespace kp::capture {

using kp::ui::MessageBox;

namespace {
// Test-only (--test-paths): report what started once the main dialog is up, then exit.
bool g_reportStartAndExit = false;
}  // namespace

bool CPellixCaptureApp::ChooseCamera() {
  // The edition strings must be initialised first, since the title on the next line is read from
  // them.
  EditionStrings().Init(0);
  kp::ui::SetApplicationTitle(EditionStrings().applicationTitle);
  CurrentSettingsRecord& s = CurrentSettings();
  const int32_t count = CountSupportedCameras();
  // Preset to the first camera: a single camera needs no chooser, and a cancelled chooser leaves
  // this value, so camera 1 is opened in both cases.
  s.chosenCamera = 1;
  s.cameraPresent = 1;
  if (count == 0) {
    MessageBox(nullptr, QStringLiteral("There is no camera plugged in. Running software in Demo mode."),
               QStringLiteral("Error"), kp::ui::MB_OK);
    // Clearing the flag skips the open step below; the function still returns true, so the main
    // dialog runs without a camera.
    s.cameraPresent = 0;
  } else if (count == -1) {
    MessageBox(nullptr, QStringLiteral("There was an internal error."), QStringLiteral("Error"), kp::ui::MB_OK);
    return false;
  } else if (count >= 2) {
    // As many records as there are cameras.
    const std::vector<KORCAM_VERSION> records = SupportedCameraRecords();
    s.serialList = MakeSerialList(records);
    if (!RunChooser(s.serialList, &s.chosenCamera)) return false;
  }
  if (s.cameraPresent) {
    s.camera = OpenSupportedCamera(s.chosenCamera);
    if (!s.camera) {
      // Nothing may reach the SDK with a null handle: run as without a camera.
      MessageBox(nullptr, QStringLiteral("The camera could not be opened. Running software in Demo mode."),
                 QStringLiteral("Error"), kp::ui::MB_OK);
      s.cameraPresent = 0;
    } else {
      korcam_camera_id(s.camera, &s.cameraModelId);
    }
  }
  return true;
}

bool CPellixCaptureApp::RunChooser(const std::string& serialList, int32_t* chosen) {
  CMultipleCamera chooser(serialList, chosen);
  chooser.exec();
  return true;
}

void CPellixCaptureApp::RunMainDialog() {
  CMyDialog dialog;
  if (g_reportStartAndExit) {
    // A zero timer fires only when exec runs the event loop, so the report is made after the
    // dialog has had its chance to show.
    QTimer::singleShot(0, &dialog, [&dialog] {
      const CurrentSettingsRecord& s = CurrentSettings();
      if (s.cameraPresent)
        std::printf("camera: model %d\n", static_cast<int>(s.cameraModelId));
      else
        std::printf("camera: none\n");
      std::printf("main dialog: %s\n", dialog.isVisible() ? "shown" : "hidden");
      std::printf("window icon: %s\n", kp::ui::ProgramIconOrigin(QApplication::windowIcon()).toUtf8().constData());
      std::fflush(stdout);
      dialog.Router().Execute(res::ID_APP_EXIT);
    });
  }
  // Test-only: commands run one after another once the dialog is up, for screenshots
  // ("capture", "pan", "viewerzoom=200", or a command id such as 32780).
  if (const char* show = std::getenv("PELLIX_CAPTURE_SHOW")) {
    const QStringList steps = QString::fromUtf8(show).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The steps are spaced 1500 ms apart: "capture,pan" captures at 1500 ms and pans at 3000 ms.
    int delay = 1500;
    for (const QString& step : steps) {
      // The step is copied because the list is destroyed before exec starts delivering the timers.
      // "viewerzoom=200" becomes a zoom factor of 2.0. Without a viewer, "pan" falls through to
      // the last branch, where toInt gives 0.
      QTimer::singleShot(delay, &dialog, [&dialog, step] {
        if (step == QLatin1String("capture"))
          dialog.Router().Execute(res::ID_CAPTURE_IMAGE);
        else if (step == QLatin1String("pan") && dialog.SnapshotViewer())
          dialog.SnapshotViewer()->ShowPan();
        else if (step.startsWith(QLatin1String("viewerzoom=")) && dialog.SnapshotViewer())
          dialog.SnapshotViewer()->ApplyZoom(step.section(QLatin1Char('='), 1).toDouble() / 100.0);
        else
          dialog.Router().Execute(step.toInt());
      });
      delay += 1500;
    }
  }
  dialog.exec();
}

bool CPellixCaptureApp::InitInstance() {
  if (!ChooseCamera()) return false;
  RunMainDialog();
  return false;
}

int CPellixCaptureApp::ExitInstance() { return 0; }

int RunPellixCapture(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The window class the desktop entry's StartupWMClass names; boxes keep the product's title.
  QApplication::setApplicationName(QStringLiteral("PellixCapture"));
  QGuiApplication::setDesktopFileName(QStringLiteral("pellixcapture"));
  QApplication::setWindowIcon(kp::ui::ProgramIcon(
      QStringLiteral("pellixcapture"),
      QString::fromStdString(kp::sys::ProgramDataFolder(kp::sys::ExecutableFolder()) + "/../icons")));
  // Message boxes and the chooser can open and close before the main dialog exists, and closing
  // the last of them must not end the application.
  QApplication::setQuitOnLastWindowClosed(false);
  g_reportStartAndExit = QApplication::arguments().contains(QStringLiteral("--test-paths"));
  // Test-only: where and at which zoom the live preview first opens ("x,y" or "x,y,zoom"), for
  // screenshots.
  if (const char* at = std::getenv("PELLIX_CAPTURE_PREVIEW_AT")) {
    // Empty parts are kept so that positions hold: "40,60,0.5" sets x 40, y 60 and zoom 0.5. Fewer
    // than two parts change nothing, and a zoom that does not parse reads as 0 and is ignored.
    const QStringList v = QString::fromUtf8(at).split(QLatin1Char(','));
    if (v.size() >= 2) {
      CurrentSettings().previewX = v[0].toInt();
      CurrentSettings().previewY = v[1].toInt();
    }
    if (v.size() >= 3 && v[2].toFloat() > 0) CurrentSettings().previewZoom = v[2].toFloat();
  }
  CPellixCaptureApp app;
  app.InitInstance();
  return app.ExitInstance();
}

}  // namespace kp::capture
