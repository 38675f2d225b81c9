#pragma once
// What documents and views need of the application and its main frame. The
// application object and the main frame implement these; documents and views
// never include them, so the document layer builds and tests on its own and
// a test can hand a view a host of its own.
//
// User-interface thread only, except DocumentLock, which the live thread
// takes while it draws.
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "workspace/model/calibration_block.h"
#include "workspace/model/settings.h"

class QWidget;

namespace pellcam {
class CBitmapOverlay;
class CHistogram;
class CLiveLut;
class CPellixVision;
}  // namespace pellcam

namespace kp {

class CDocument;
class CFieldList;
class CImageHistory;
class CMeasureRecordList;
struct MaskStatistics;
class CKpToolBar;
class CMultiDocTemplate;

// The main frame's status panes and tool bars as views use them.
class CFrameHost {
 public:
  virtual ~CFrameHost() = default;
  // The window that message boxes of documents and views are parented to.
  virtual QWidget* HostWindow() = 0;
  // The tool bar of resource id `resourceId`, or null.
  virtual CKpToolBar* ToolBar(int resourceId) const = 0;
  // Cursor position and the pixel's red, green and blue (0 outside the
  // image or without a buffer; rows of width x 3 bytes, blue, green, red).
  virtual void ShowCursorPixel(int x, int y, int width, int height, const uint8_t* bgr) = 0;
  virtual void ShowZoomText(const QString& text) = 0;
  virtual void ShowCalibration(double magnification, double width, double height) = 0;
  virtual void SetZoomSlider(int percent) = 0;

  // Shows a page of the help desk ("Welcome.htm" when it is missing).
  virtual void ShowHelpPage(const QString& page) {}

  // The measurement result bar: refills it from `records`, appends a row for
  // their last record, or empties it. The main frame's bar shows them.
  virtual void ShowResults(const CMeasureRecordList& records) {}
  virtual void AppendLastResult(const CMeasureRecordList& records) {}
  virtual void ClearResults() {}
  // Writes the result bar's rows to a spreadsheet file and opens it; false
  // (after saying so) when the file could not be written.
  virtual bool ExportResults() { return false; }
  // The statistics bar: the two mask records of a still image, or nothing.
  virtual void ShowStatistics(const MaskStatistics& statistics) {}
  virtual void ClearStatistics() {}
  // The application's histogram `index` (0 live, 1 still) was refilled: the
  // histogram bar repaints from it.
  virtual void HistogramReady(int index) {}
};

// The camera panels of the task pane as the live window, the main frame and
// the multispectral wizard reach them. The panels implement it and register
// with the host; every call is a no-op where a panel does not care.
class CCameraPanelsSink {
 public:
  virtual ~CCameraPanelsSink() = default;
  // The live window opened or closed.
  virtual void UpdatePreviewButton() {}
  // Auto exposure changed the camera's exposure.
  virtual void ShowExposure() {}
  // The live view's auto-exposure command.
  virtual void ToggleAutoExposure() {}
  // The live view's one-second timer while recording.
  virtual void OnSecondTick() {}
  virtual void UpdateRecordState() {}
  virtual void EnableUpdatePreset() {}
  virtual void ShowTemperature() {}
  // A camera was connected after start-up: every panel reloads.
  virtual void Refresh() {}
  // All seven panels at once (the wizard disables them while it runs).
  virtual void SetPanelsEnabled(bool enabled) {}
};

// The shared state of the application as documents and views use it.
class CWorkspaceHost {
 public:
  virtual ~CWorkspaceHost() = default;
  // Null without a camera.
  virtual pellcam::CPellixVision* Camera() const = 0;
  virtual pellcam::CLiveLut& LiveLut() = 0;
  // index 0 or 1 (taken modulo 2).
  virtual pellcam::CHistogram& Histogram(int index) = 0;
  virtual CKp9Settings& Settings() = 0;
  virtual CalibrationBlock& Calibration() = 0;
  // Null before start-up made it and after shut-down.
  virtual std::recursive_mutex* DocumentLock() const = 0;
  virtual void SetNewWindowSize(QSize size) = 0;
  virtual CMultiDocTemplate* DocTemplate() const = 0;
  // A new window for the history under `title` + " *", marked modified.
  virtual CDocument* OpenImageAsDocument(std::unique_ptr<CImageHistory> history, const QString& title) = 0;
  // Null before the main frame exists.
  virtual CFrameHost* FrameHost() const = 0;
  // The Field Group list; null where there is none.
  virtual CFieldList* FieldList() const { return nullptr; }

  // The live camera window: whether it is open; opens or closes it.
  virtual bool LiveWindowOpen() const { return false; }
  virtual void SetLiveWindowOpen(bool open) {}
  // The Image Capture command, and whether a still capture runs now. A
  // time-lapse series captures unattended: it is never stopped by a prompt.
  enum class CaptureBy { kUser, kSeries };
  virtual void CaptureStill(CaptureBy by = CaptureBy::kUser) {}
  virtual bool StillCaptureRunning() const { return false; }
  // Names the file of the next still (video false) or recording (video
  // true); an empty name means no file. Set by the capture options panel.
  using CaptureNamer = std::function<std::string(bool video)>;
  // A file just opened or saved heads the File menu's recent list.
  virtual void AddToRecentFileList(const QString& path) {}
  virtual void SetCaptureNamer(CaptureNamer namer) {}
  // The camera panels, or null before they exist.
  virtual CCameraPanelsSink* CameraPanels() const { return nullptr; }
  virtual void SetCameraPanels(CCameraPanelsSink* panels) {}

  // The lock held around every display-frame read of the camera and every
  // call that changes the camera's stream (region, decimation, white
  // balance); null where there is none.
  virtual std::recursive_mutex* CameraLock() const { return nullptr; }
  // The live window has stopped its threads and is closing; cameraFailed:
  // its last frame failed, so the camera is to be disconnected.
  virtual void LiveWindowClosed(bool cameraFailed) {}
  virtual bool IsRecording() const { return false; }
  // The connected camera's name (the live window's title and tags file);
  // empty without a camera.
  virtual std::string CameraName() const { return std::string(); }
  // The multispectral capture wizard runs: the live window's camera
  // commands and still capture wait for it.
  virtual bool IsMultispectralRunning() const { return false; }
  // Ends the wizard when it runs: it closes, the camera leaves outlet mode
  // and the live window reads frames again.
  virtual void EndMultispectralCapture() {}
};

}  // namespace kp
