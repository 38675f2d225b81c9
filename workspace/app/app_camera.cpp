// The application's side of the live window: opening and closing it, Image
// Capture and Video Capture, and what happens when the live window ends.
#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "acquire/dialogs/dlg_crop.h"
#include "acquire/dialogs/dlg_manual_wb.h"
#include "acquire/model/capture_naming.h"
#include "platform/ui/message_box.h"
#include "workspace/controls/file_dialog.h"
#include "resources/analysis/ids.h"
#include "workspace/app/app.h"
#include "workspace/app/main_frame.h"
#include "workspace/doc/child_frame.h"
#include "workspace/doc/kp9_view.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

// Null without a live window, and also when the live document's first view is of another class;
// callers must test it.
CKp9View* LiveView(const CKp9App& app) { return dynamic_cast<CKp9View*>(app.FindLiveView()); }

}  // namespace

// Gives the views their camera dialogs and registers the two capture commands. The hooks hold this
// object, so the destructor replaces them with empty ones.
void CKp9App::RegisterCameraCommands() {
  CKp9View::CameraUi ui;
  ui.crop = [this](CKp9View& view, QRect& region) {
    CDlgCrop dialog(
        region, view.ImageSize(), [&view](const QRect& r) { view.SetRegion(r); }, m_camera.get(), &view);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // Written back after a cancel as well; the caller tells the two cases apart by the returned
    // flag. While the dialog is open, the callback above passes regions on to the view.
    region = dialog.Region();
    return ok;
  };
  ui.manual_white_balance = [this](CKp9View& view) {
    // The dialog takes the camera by reference, so there must be one before it is built.
    if (!m_camera) return;
    CDlgManualWB dialog(
        *m_camera,
        [this] {
          if (m_cameraPanels) m_cameraPanels->EnableUpdatePreset();
        },
        &view);
    dialog.exec();
  };
  CKp9View::SetCameraUi(std::move(ui));
  OnCommand(res::ID_CAMERA_CAPTURE, [this] { CaptureStill(); });
  OnUpdateCommandUI(res::ID_CAMERA_CAPTURE, [this](kp::ui::CCmdUI& ui) {
    ui.Enable(m_camera && LiveView(*this) && !StillCaptureRunning() && !IsMultispectralRunning());
  });
  OnCommand(res::ID_CAMERA_VIDEO, [this] { OnRecordVideo(); });
  OnUpdateCommandUI(res::ID_CAMERA_VIDEO, [this](kp::ui::CCmdUI& ui) {
    // Recording does not disable the command, since the same command stops it; the check mark
    // shows which of the two a click will do.
    ui.Enable(m_camera && LiveView(*this) && !StillCaptureRunning() && !IsMultispectralRunning());
    ui.SetCheck(m_recording ? 1 : 0);
  });
}

bool CKp9App::LiveWindowOpen() const { return FindLiveView() != nullptr; }

// Acts only when the wanted state differs from the present one. Opening does nothing without a
// camera or during a multispectral capture, the same limits that the New command has.
void CKp9App::SetLiveWindowOpen(bool open) {
  CView* live = FindLiveView();
  if (open && !live) {
    if (m_camera && !IsMultispectralRunning()) OnFileNew();
  } else if (!open && live) {
    if (CChildFrame* frame = live->GetParentFrame()) frame->close();
  }
}

bool CKp9App::StillCaptureRunning() const {
  CKp9View* live = LiveView(*this);
  return live && live->StillCaptureRunning();
}

std::optional<QString> CKp9App::ChooseCaptureFileName(CaptureBy by) {
  const CaptureOptions& o = m_settings.capture_options;
  const QString automatic = m_captureNamer ? QString::fromStdString(m_captureNamer(false)) : QString();
  if (automatic.isEmpty()) return automatic;  // no capture panel: the still goes to a document only
  // Lower case lets a stored "TIF" match the comparisons below.
  const QString extension = QString::fromStdString(o.extension).toLower();
  // 16-bit full-field stills are always TIFF.
  const bool tiffOnly = o.full_field != 0 && o.bit16 != 0;
  // For example, a 16-bit full-field still with the extension "jpg" prompts even when name
  // checking is off, because the file has to be a TIFF.
  bool ask = o.verify_file_name != 0 || (tiffOnly && extension != QStringLiteral("tif"));
  // A taken automatic name (numbering off) is asked for like a verified one,
  // so a capture neither replaces a picture unasked nor is refused. A series
  // runs unattended: its frame takes the next free number instead.
  if (!ask && QFileInfo::exists(automatic)) {
    if (by != CaptureBy::kSeries) {
      ask = true;
    } else {
      // Numbering is switched on in a copy, so the user's own setting stays off. Only the count
      // goes back into the settings, for the next frame to continue from.
      CaptureOptions numbered = o;
      numbered.increment_file_name = 1;
      const std::string name = kp::acquire::MakeCaptureFileNames(numbered, false).still;
      m_settings.capture_options.count = numbered.count;
      return QString::fromStdString(name);
    }
  }
  if (!ask) return automatic;
  // Pairs of label and pattern separated by bars. The sequence of the four types must match the
  // order list below, which turns the extension into a filter position.
  const QString filter = tiffOnly ? QStringLiteral("TIFF (*.tif)|*.tif||")
                                  : QStringLiteral(
                                        "PELLIX DADAVAV (*.kpf)|*.kpf|Windows Bitmap (*.bmp)|*.bmp|JPEG "
                                        "(*.jpg)|*.jpg|TIFF (*.tif)|*.tif||");
  CFileDialogEx dialog(false, tiffOnly ? QStringLiteral("tif") : extension, QString::fromStdString(o.name),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, m_mainFrame.get());
  dialog.m_ofn.lpstrInitialDir = QFileInfo(automatic).absolutePath();
  if (!tiffOnly) {
    const QStringList order = {QStringLiteral("kpf"), QStringLiteral("bmp"), QStringLiteral("jpg"),
                               QStringLiteral("tif")};
    // Filter positions start at one: "jpg" is at index 2 and selects 3. An unknown extension gives
    // -1, so 0, which is raised to 1, the kpf entry.
    dialog.m_ofn.nFilterIndex = std::max(1, static_cast<int>(order.indexOf(extension)) + 1);
  }
  // Distinct from an empty name: no value means the user cancelled, whereas an empty name lets the
  // still go on to a document.
  if (dialog.DoModal() != kp::ui::IDOK) return std::nullopt;
  return dialog.GetPathName();
}

void CKp9App::CaptureStill(CaptureBy by) {
  CKp9View* live = LiveView(*this);
  // Repeats the checks of the menu state, because this method can also be called directly, without
  // the menu.
  if (!m_camera || !live || live->StillCaptureRunning() || IsMultispectralRunning()) return;
  QString path;
  const int to = m_settings.capture_options.to;
  // Only targets 0 and 2 involve a file. For other values no name is sought and the view receives
  // an empty path.
  if (to == 0 || to == 2) {
    const std::optional<QString> chosen = ChooseCaptureFileName(by);
    if (!chosen) return;  // the prompt was cancelled: nothing is grabbed
    path = *chosen;
  }
  live->CaptureStill(path);
}

// Works as a toggle: a running recording is stopped, otherwise a new one starts under the name the
// capture namer gives for a video. With no namer, or an empty name, nothing starts.
void CKp9App::OnRecordVideo() {
  CKp9View* live = LiveView(*this);
  if (!m_camera || !live) return;
  if (m_recording) {
    m_camera->LeaveCapture();
    m_recording = false;
    live->SetRecordingTimer(false);
  } else {
    const std::string path = m_captureNamer ? m_captureNamer(true) : std::string();
    if (path.empty()) return;
    // Tested before EnterCapture, so an existing video is left as it is and the user is told.
    if (QFileInfo::exists(QString::fromStdString(path))) {
      kp::ui::MessageBox(
          m_mainFrame.get(),
          QStringLiteral("The file already exists and was not replaced:\n%1").arg(QString::fromStdString(path)),
          QString(), kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
      return;
    }
    m_camera->EnterCapture(path, m_compressorIndex);
    // An empty avi_path after EnterCapture is the sign that no file was opened. The recording flag
    // and the timer are therefore set only in the other branch.
    if (m_camera->avi_path.empty()) {
      kp::ui::MessageBox(m_mainFrame.get(),
                         QStringLiteral("The video could not be written to\n%1").arg(QString::fromStdString(path)),
                         QString(), kp::ui::MB_OK | kp::ui::MB_ICONWARNING);
    } else {
      m_recording = true;
      m_recordingFolder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
      live->SetRecordingTimer(true);
    }
  }
  // Also reached after a failed start, so the panels show the true state again; the early returns
  // above have changed nothing.
  if (m_cameraPanels) m_cameraPanels->UpdateRecordState();
}

void CKp9App::LiveWindowClosed(bool cameraFailed) {
  // The recording ends first, while the camera object still exists; DisconnectCamera below deletes
  // it.
  if (m_recording) {
    if (m_camera) m_camera->LeaveCapture();
    m_recording = false;
    if (m_cameraPanels) m_cameraPanels->UpdateRecordState();
  }
  if (cameraFailed) {
    // After a failure the camera is given up for good here: its settings are stored, m_camera
    // becomes null and the commands that test it are disabled.
    DisconnectCamera();
    if (m_cameraPanels) m_cameraPanels->SetPanelsEnabled(false);
  }
}

}  // namespace kp
