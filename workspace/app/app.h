#pragma once
// The analysis application object: start-up (profile, camera connection,
// locks, languages, splash window, settings, data paths, document template,
// main frame, command line) and shut-down, and the state every window
// shares: the camera object, the live look-up table, histogram and overlay
// objects lent to it, the settings, the calibration, the capture state and
// the document and camera locks.
//
// There is one instance; it does not own the QApplication (main() makes that
// first). Call order: InitInstance; when it returns true, run the event loop;
// then ExitInstance in every case (also after a failed start-up, as the
// framework does). User-interface thread only, except the locks and what the
// camera library documents.
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "pellcam/pellcam.h"
#include "platform/ui/commands.h"
#include "workspace/doc/workspace_host.h"
#include "workspace/model/calibration_block.h"
#include "workspace/model/settings.h"

namespace kp::sys {
class Profile;
}

namespace kp {

class CDlgMultiCam;
class CMultispectralCapture;
class CDocument;
class CImageHistory;
class CMainFrame;
class CMultiDocTemplate;
class CView;

// Gives the localisation service the application's string table (once per
// process) and its menu loader. The application object does this itself.
void RegisterAnalysisResources();

// MDI tab settings, kept with the bar workspace's state.
struct MdiTabSettings {
  bool tabs = true;
  bool icons = true;
  int location = 0;       // 1 top, 0 bottom
  int caption_style = 0;  // "ControlBarCaption"
};

// The stored tab settings: the switches on when non-zero, the location top
// only when 1 (anything else is the bottom, as the frame shows it).
MdiTabSettings LoadMdiTabSettings(const kp::sys::Profile& profile);

class CKp9App : public QObject, public kp::ui::CCmdTarget, public CWorkspaceHost {
 public:
  CKp9App();
  ~CKp9App() override;
  CKp9App(const CKp9App&) = delete;
  CKp9App& operator=(const CKp9App&) = delete;

  // The application object, or null when none exists.
  static CKp9App* Get();

  // The application's message map is filled by the command modules too.
  using CCmdTarget::OnCommand;
  using CCmdTarget::OnUpdateCommandUI;

  // Start-up; `arguments` as QCoreApplication::arguments() (program first).
  // False ends the program before the event loop: the chooser was
  // cancelled, the frame could not be made, or a named file did not open.
  bool InitInstance(const QStringList& arguments);
  // Shut-down; returns exitCode. Writes back only what start-up read.
  int ExitInstance(int exitCode = 0);

  // The splash window at start-up (on by default; tests switch it off).
  void SetShowSplash(bool show) { m_showSplash = show; }
  // Shows the splash window for 2000 ms without waiting for it.
  void ShowSplash();

  // Looks for cameras, opens one (the chooser when several are attached) and
  // loads its settings. False only when the user cancels the chooser.
  bool ConnectCamera();
  // Stores the camera's settings and deletes the camera object.
  void DisconnectCamera();

  // A camera name as one file-name component: characters other than
  // letters, digits, blank, '.', '-' and '_' become '_', and a name that is
  // empty or only dots becomes "_".
  static std::string CameraFileName(const std::string& cameraName);

  // ---- shared state ----
  pellcam::CPellixVision* Camera() const override { return m_camera.get(); }
  std::string CameraName() const override { return m_cameraName; }
  pellcam::CLiveLut& LiveLut() override { return m_lut; }
  pellcam::CHistogram& Histogram(int index) override { return *m_histograms[static_cast<size_t>(index & 1)]; }
  pellcam::CBitmapOverlay& Overlay() { return m_overlay; }
  CKp9Settings& Settings() override { return m_settings; }
  CalibrationBlock& Calibration() override { return m_calibration; }
  MdiTabSettings& TabSettings() { return m_tabs; }
  // Null before start-up created them and after shut-down deleted them.
  std::recursive_mutex* DocumentLock() const override { return m_documentLock.get(); }
  std::recursive_mutex* CameraLock() const override { return m_cameraLock.get(); }
  int CompressorIndex() const { return m_compressorIndex; }
  void SetCompressorIndex(int index) { m_compressorIndex = index; }
  bool IsRecording() const override { return m_recording; }
  bool IsMultispectralRunning() const override { return m_multispectralSheet != nullptr; }
  // The one capture set of the multispectral wizard, and the open wizard.
  CMultispectralCapture& Multispectral() { return *m_multispectral; }
  QObject* MultispectralSheet() const { return m_multispectralSheet; }
  void SetMultispectralSheet(QObject* sheet) { m_multispectralSheet = sheet; }
  bool IsFirstInstance() const { return m_firstInstance; }

  // Frame buffers of the camera (empty without a camera): display, 48-bit,
  // row and 24-bit buffer.
  std::vector<uint8_t>& DisplayBuffer() { return m_frameBuffers[0]; }
  std::vector<uint8_t>& Buffer48() { return m_frameBuffers[1]; }
  std::vector<uint8_t>& RowBuffer() { return m_frameBuffers[2]; }
  std::vector<uint8_t>& Buffer24() { return m_frameBuffers[3]; }

  // The image size a new window is sized for.
  QSize NewWindowSize() const { return m_newWindowSize; }
  void SetNewWindowSize(QSize size) override { m_newWindowSize = size; }

  CMainFrame* MainFrame() const { return m_mainFrame.get(); }
  CMultiDocTemplate* DocTemplate() const override { return m_template.get(); }
  CFrameHost* FrameHost() const override;
  CFieldList* FieldList() const override;

  // ---- windows ----
  // The first view of the first document without an image history, or null.
  CView* FindLiveView() const;
  // The first view of the active image window's document, or null.
  CView* GetActiveImageView() const;
  // A new window for the history under `title` + " *", marked modified.
  CDocument* OpenImageAsDocument(std::unique_ptr<CImageHistory> history, const QString& title) override;
  // A document file shown under `title` (also its database caption); null
  // when its image part cannot be read.
  CDocument* OpenDocumentWithTitle(const QString& title, const QString& path);
  // Opens a file through the document template; false when nothing opened.
  bool OpenFileByExtension(const QString& path);
  // Ends a running multispectral capture: the wizard is destroyed, the camera
  // leaves outlet mode, the camera panels are enabled again and the live
  // window reads frames again.
  void EndMultispectralCapture() override;

  // ---- live window and capture (app_camera.cpp) ----
  bool LiveWindowOpen() const override;
  void SetLiveWindowOpen(bool open) override;
  // Image Capture: a still from the live window, its file named by the
  // capture namer; nothing without a live window, while a still runs or
  // while a multispectral capture runs.
  void CaptureStill(CaptureBy by = CaptureBy::kUser) override;
  // The file of the next still (TO file or both): the automatic name, or the
  // user's choice when names are verified, when a 16-bit still needs a TIFF
  // name, or when the automatic name is taken. Empty without a capture panel
  // (the still then goes to a document only); none when the user cancels.
  std::optional<QString> ChooseCaptureFileName(CaptureBy by = CaptureBy::kUser);
  bool StillCaptureRunning() const override;
  void SetCaptureNamer(CaptureNamer namer) override { m_captureNamer = std::move(namer); }
  CCameraPanelsSink* CameraPanels() const override { return m_cameraPanels; }
  void SetCameraPanels(CCameraPanelsSink* panels) override { m_cameraPanels = panels; }
  void LiveWindowClosed(bool cameraFailed) override;
  // Video Capture: starts or stops recording the live frames.
  void OnRecordVideo();
  const std::string& RecordingFolder() const { return m_recordingFolder; }

  // ---- recent files (four, newest first) ----
  const QStringList& RecentFiles() const { return m_recentFiles; }
  void AddToRecentFileList(const QString& path) override;

  // ---- bar workspace ----
  void LoadCustomState();
  void SaveCustomState();

 private:
  void OnFileNew();
  void RegisterCameraCommands();  // app_camera.cpp
  void OnOpenRecentFile(int id);
  bool ProcessCommandLine(const QStringList& arguments);
  void LoadRecentFiles();
  // False when the list could not be written.
  bool SaveRecentFiles();
  void AllocateFrameBuffers();
  LiveSettingsObjects LiveObjects();

  // camera and the objects lent to it (the camera is destroyed first)
  pellcam::CLiveLut m_lut;
  std::array<std::unique_ptr<pellcam::CHistogram>, 2> m_histograms;
  pellcam::CBitmapOverlay m_overlay;
  std::unique_ptr<pellcam::CPellixVision> m_camera;
  std::string m_cameraName;
  std::array<std::vector<uint8_t>, 4> m_frameBuffers;

  CKp9Settings m_settings;
  CalibrationBlock m_calibration;
  MdiTabSettings m_tabs;
  int m_compressorIndex = -1;
  bool m_recording = false;
  QObject* m_multispectralSheet = nullptr;
  std::unique_ptr<CMultispectralCapture> m_multispectral;
  CaptureNamer m_captureNamer;
  CCameraPanelsSink* m_cameraPanels = nullptr;
  std::string m_recordingFolder;
  QSize m_newWindowSize{800, 600};
  QStringList m_recentFiles;

  std::unique_ptr<std::recursive_mutex> m_documentLock;
  std::unique_ptr<std::recursive_mutex> m_cameraLock;

  std::unique_ptr<CMultiDocTemplate> m_template;
  std::unique_ptr<CMainFrame> m_mainFrame;

  bool m_showSplash = true;
  bool m_firstInstance = true;
  // What start-up read, so that shut-down writes back only that.
  bool m_languagesStarted = false;
  bool m_settingsLoaded = false;
  bool m_pathsLoaded = false;
  bool m_recentLoaded = false;
};

}  // namespace kp
