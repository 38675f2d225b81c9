#pragma once
// The capture console's main window: a modal dialog (resource 102) with menu 131 and toolbar 1016
// that owns the open camera for the program's lifetime, creates the live preview and the camera's
// helpers, routes every command by its id and keeps the preview stream and the frame engines in
// step. It is the view of the console's controller (capture/model/console_controller.h): every
// command's enabled and checked state and the work of the commands that change settings are the
// controller's; a command's menu item and toolbar button are one action that shows the controller's
// state after every command, before a menu opens and on an idle timer (main_dialog_commands.cpp).
//
// GUI thread only, except kMsgFrameTick, which SDK threads post.
#include <QHash>

#include <cstdint>
#include <memory>
#include <functional>

#include "capture/tools/engines/frame_engine.h"
#include "capture/model/console_controller.h"
#include "capture/model/image_saver.h"
#include "capture/model/long_exposure.h"
#include "capture/tools/tool_window_state.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/ui/commands.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"

class QAction;
class QComboBox;
class QMenuBar;
class QToolBar;
class QVBoxLayout;

namespace kp::capture {

class CBitmapOverlayDlg;
class CExposureControl;
class CFlatField;
class CFocusMeterDlg;
class CHistogramOverlay;
class CModeTable;
class CPreview;
class CViewSnapshotDlg;
class CAutoSaveDlg;
class CAVICaptureDlg;
class CAVIConverterDlg;
class CSaturationOverlayDlg;

class CMyDialog : public kp::ui::CDialog,
                  public kp::ui::CCmdTarget,
                  private IConsoleListener,
                  private IEngineStatus,
                  private IConsoleHost {
 public:
  // Posted by the frame-rate display callback: the preview refreshes its title.
  static constexpr unsigned kMsgFrameTick = kp::ui::WM_APP + 1;
  static constexpr int kDefaultEngineWaitMs = 3000;

  explicit CMyDialog(QWidget* parent = nullptr);
  ~CMyDialog() override;

  // Bracket every stream, format, rate or capture-mode change. PauseAllEngines returns 1, or 0 when
  // an engine was still busy when the wait limit ran out (the caller carries on).
  int32_t PauseAllEngines() override;
  int32_t ResumeAllEngines() override;
  // Moves the dialog to the saved main window position when it lies strictly inside the desktop,
  // else to (0, 0).
  void PlaceMainWindow() override;
  // The controller's capture guard (a camera, the exposure fields committed).
  bool CanCapture() { return m_controller.CaptureGuard(); }
  void CreateToolWindows() override;
  // Apply the "_default" settings file (the controller reads the colour format first).
  void LoadDefaultSettings() override;
  // "<settings folder prefix><camera model id>.ptw".
  QString LastSettingsPath() const;
  // Creates the preview window when missing and starts the stream into it; the SDK's result.
  int32_t StartPreview() override;
  void OnRestoreMainPosition();
  // Shows a tool window on top; the first time, beside the main dialog where no other window of
  // the console lies (tool windows do not pile up on the main dialog).
  void ShowToolWindow(QWidget* window);
  // A place on the desktop for a window of that frame size that covers neither the main dialog nor
  // the shown windows of the console (the live preview only when it leaves room); null when none.
  QPoint FreePlaceFor(const QSize& frame, const QWidget* window) const;

  // Exposure fields (minutes : seconds : milliseconds). A commit takes the typed exposure, rounded to
  // the light frequency and limited, into the camera; values out of range are reported ("ERROR"),
  // the fields show the current value again, and the result is false.
  bool CommitExposureFields();
  bool CommitAlternateExposureFields();
  // Fill the field rows with a value in ms, limited to the row's maximum; 1.
  int ShowExposure(float ms);
  int ShowAlternateExposure(float ms);
  void ShowExposureTime(int minutesId, int secondsId, int millisecondsId, float ms, float maximum);

  // Handlers of the tool windows' events (hooked by whoever creates the source).
  int OnSnapshotDlgClosed();
  int OnAutoSaveCheckChanged(int on);
  int OnPixelCount(int count);
  int OnSaturationCheckChanged(int on);
  int OnOverlayCheck(int on);
  int OnOverlayPreviewCheck(int on);
  int OnOverlayCaptureCheck(int on);
  int OnOverlayAlphaCheck(int on);
  // The overlay items are offered while the bitmap overlay dialog's "Use bitmap overlay" box is
  // checked; the argument is not used.
  int OnOverlayUsableChanged(int);
  // Shows the current settings' overlay bitmap path in 1051, shortened to fit.
  int OnLoadedBitmapPath(int);
  // The bitmap overlay dialog's state, read by the enable handlers (not owned; null: none).
  void SetBitmapOverlayState(const IBitmapOverlayState* state) { m_bitmapOverlay = state; }

  int OnZoomLevelChanged(float zoom);
  void OnRestorePreviewPosition();

  void BuildCameraDetails();
  void SetUpSystemMenuAndIcons() override;
  void OnAbout();

  // Menu items of menu 131 and the buttons of toolbar 1016, by command id, as they show now.
  bool IsMenuItemEnabled(int id) const;
  bool IsMenuItemChecked(int id) const;
  // True while the item is in the menu bar (not removed).
  bool MenuHasItem(int id) const;
  QAction* MenuAction(int id) const;
  bool IsToolbarButtonEnabled(int id) const;
  QMenuBar* MenuBar() const { return m_menuBar; }
  QToolBar* ToolBar() const { return m_toolBar; }
  // Shows every command's state as its rule computes it from the model now.
  void RefreshCommandStates() override;
  kp::ui::CommandRouter& Router() { return m_router; }
  CConsoleController& Controller() { return m_controller; }

  CPreview* Preview() const;
  CModeTable* ModeTable() const;
  CExposureControl* ExposureControl() const;
  FrameEngineSlots& Engines() { return m_engines; }
  void SetEngineWaitLimit(int ms) { m_engineWaitMs = ms; }

  // ---- camera set-up, resolutions, gain (main_dialog_camera.cpp) ----
  // The row chosen in 1034 (preview) or 1037 (capture) to the controller.
  void OnPreviewResolution();
  void OnCaptureResolution();
  void OnResolutionLock();
  // The gain slider moved to position.
  void OnGainSlider(int position);
  // Shows the stored gain in 1039 ("%.2f", rounded once).
  void ShowGain();

  // ---- exposure controls (main_dialog_exposure.cpp) ----
  // A slider moved (1024 exposure, 1027 alternate exposure, 1028 AE target); endScroll puts the
  // thumb on the rounded value. The controller's rules; the checkboxes forward to it too.
  void OnExposureSlider(int id, int position, bool endScroll);

  // ---- white balance and the colour dialogs (main_dialog_colour.cpp) ----
  // Arms (or disarms) the spot balance: the next left click in the live preview's picture runs it.
  void OnWhiteBalanceSpot();
  bool SpotArmed() const;
  // The spot balance around the picture under the preview's client point (x, y).
  void WhiteBalanceSpotAt(int x, int y);
  void OnWhiteBalanceManual();
  void OnWhiteBalanceTarget();
  void OnContrastGamma();
  void OnHueSaturation();
  // Waits ms while the windows keep painting (no user input is taken meanwhile).
  static void SettleWait(int ms);

  // ---- options: multiple image settings (main_dialog_options.cpp) ----
  void OnMultipleImageSettings();

  // ---- movies, movie conversion, preset export (main_dialog_movies.cpp) ----
  // Registers Record, Play, AVI Capture Settings, Convert AVI File and the preset export.
  void RegisterMovieCommands();
  // The movie recording and conversion windows; null until first opened.
  CAVICaptureDlg* MovieDialog();
  CAVIConverterDlg* ConverterDialog();
  // The current movie and conversion settings to the windows that exist (controls refreshed), and
  // back from them.
  void GiveMovieSettings() override;
  void TakeMovieSettings();
  // ---- stills (still_capture.cpp); Capture Image is the controller's ----
  // Save Image As of the last still; parent: the window whose menu was used.
  void OnSaveImageAs(QWidget* parent);
  void OnOpenImage();
  void OnRestoreViewerPosition();
  // The viewer's first showing at its default place goes where it covers no other window.
  void PlaceViewerFirstTime(CViewSnapshotDlg* viewer);
  // Options > Auto-Saving...: the modeless dialog, created on first use.
  void OnAutoSaving();
  CAutoSaveDlg* AutoSaveDialog() const { return m_autoSaveDlg; }
  CImageSaver* ImageSaver() override;
  CViewSnapshotDlg* SnapshotViewer() const;
  // The still saver's questions and messages (tests replace the file chooser).
  ISaverUi* SaverUi();
  void SetLongExposureLimits(const LongExposureLimits& limits) { m_controller.SetLongExposureLimits(limits); }

  // Runs the destruction steps now (once); the dialog's end and its destructor call it too.
  void OnDestroy();

  // ---- settings files, tool windows and the flat-field engine (main_dialog_tools.cpp) ----
  void OnFocusMeter();
  void SetHistogram(bool on);
  void OnHighlightSaturated();
  void OnBitmapOverlayCommand();
  // Top-most or not, without moving or resizing the window.
  void PlaceTopmost(bool on) override;
  // More/Less (1038): flips the compact-layout flag and lays the dialog out for it.
  void OnMoreLess();
  // Compact: only the part down to the More/Less button ("&More >>"); full: everything down to the
  // overlay file name ("&Less <<"). Sized to its content at the stored main-window position.
  void LayoutMoreLess() override;
  // Registers the live preview's frame callback again after the engines', so that it shows what
  // they drew; the argument is not used.
  int ReattachPreview(int);
  QString CurrentSettingsPath() const { return QString::fromStdString(m_controller.SettingsFile()); }
  CSaturationOverlayDlg* SaturationDialog() const;
  CBitmapOverlayDlg* BitmapOverlayDialog() const;
  CFocusMeterDlg* FocusMeterDialog() const;
  CHistogramOverlay* HistogramEngine() const;
  CFlatField* FlatFieldEngine() const;
  // File dialogs of these commands: (save, proposed file, filter, default extension) -> the chosen
  // full path, empty on Cancel. Tests replace it.
  std::function<QString(bool save, const QString& proposed, const QString& filter, const QString& extension)>
      chooseFile;

 protected:
  void OnInitDialog() override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The controller's settings files (tests replace them): non-zero when applied, or written.
  virtual int ApplySettingsFile(const QString& path, int useDefaults);
  virtual int SaveSettingsFile(const QString& path);

 public:
  void done(int result) override;

 private:
  void BuildControls(QVBoxLayout* layout);
  void BuildMenus();
  void BuildToolbar();
  void EnableControl(int id, bool enable) override;
  void ShowControl(int id, bool show) override;
  // The Lock button's icon shows the resolution lock.
  void ShowResolutionLock();
  void ConnectExposureFields();
  // Reads a field as an integer or a float; an empty field is written back as "0".
  // The field's text; an empty field and one that reads "0" are written back as "0" first.
  std::string ReadExposureField(int id);
  void RegisterCameraCommands();
  void RegisterOptionCommands();
  void RegisterExposureControls();
  void RegisterColourCommands();
  // Every command shows the controller's state (main_dialog_commands.cpp).
  void RegisterCommandStates();
  void ShowSubmenuStates();
  // IConsoleListener: the controller's changes shown.
  void SettingsChanged(Change change) override;
  void ToolSwitchSet(ToolSwitch which, bool on) override;
  void Message(const std::string& text, const std::string& caption) override;
  void FrameTick() override;
  // IEngineStatus.
  bool HistogramOn() const override;
  bool FlatFieldHasTable() const override;
  bool FlatFieldOn() const override;
  // IConsoleHost: the windows of the controller's camera sequences (still_capture.cpp).
  bool CommitExposure(bool alternate) override;
  void HoldFlatField(bool hold) override;
  KORCAM_WINDOW PreviewWindow() override;
  void SetBusy(bool busy) override;
  bool RunWithProgress(bool show, bool abortEnabled, const std::function<void(const Progress&)>& take) override;
  void RunLongExposure(const std::function<void(ILongExposureUi*, CancelSignal*)>& take) override;
  void BlendCaptureOverlay(LastStill& still) override;
  void ShowStill() override;
  void ShowResolutionRows() override;
  // (main_dialog_tools.cpp)
  void GiveWindowSettings(bool defaults) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void KeepWindowPlaces() override;
  // (main_dialog.cpp) start-up and exit
  bool LoadSettingsFile(const std::string& path, bool useDefaults) override;
  bool WriteSettingsFile(const std::string& path) override;
  void KeepPreviewWindow() override;
  void CloseWindows() override;
  // (still_capture.cpp) Open Image's viewer
  bool CreateSnapshotViewer(int32_t clientWidth, int32_t clientHeight) override;
  bool OpenImageInViewer() override;
  void ShowSnapshotViewer() override;
  void TakeToolWindowSettings(CCameraSettings& m) override;
  bool AskOkCancel(const std::string& text, const std::string& caption) override;
  std::string ChooseFile(bool save, const std::string& proposed, const std::string& filter,
                         const std::string& extension) override;
  IFlatFieldCorrection* FlatField() override;
  // (main_dialog_movies.cpp)
  IMovieRecorder* MovieRecorder() override;
  void ShowSampleWidth(bool streamChanged) override;
  // (main_dialog_exposure.cpp)
  void ShowExposureControls() override;
  void PlaceSlider(ExposureSlider which, int32_t position) override;
  void ShowExposureValue(ExposureSlider which, float value) override;
  float PreviewZoom() override;
  void GiveBackPreviewZoom(float zoom, bool reapply) override;
  // (main_dialog.cpp, main_dialog_camera.cpp, main_dialog_tools.cpp) camera initialisation
  void ShowTitleAndToolBar(bool withCamera) override;
  void CheckControl(int id, bool checked) override;
  void ShowPlaceholders(const std::string& gainText, const std::string& resolution) override;
  void ShowGainControls() override;
  void SetCommandText(int id, const std::string& text) override;
  void RefreshAutoSaveWindow() override;
  void ApplyZoom(float zoom) override;
  void ShowPreview(const PreviewPlace& place) override;
  bool RestoreToolWindows() override;
  void ReattachToolWindows() override;
  void RemoveCommand(int id) override;

  CConsoleController m_controller;
  kp::ui::CommandRouter m_router;
  QMenuBar* m_menuBar = nullptr;
  QToolBar* m_toolBar = nullptr;
  QHash<int, QAction*> m_toolbarActions;
  QComboBox* m_previewList = nullptr;
  QComboBox* m_captureList = nullptr;
  FrameEngineSlots m_engines;
  int m_engineWaitMs = kDefaultEngineWaitMs;
  bool m_committing = false;  // a commit is running (its message box takes the focus)
  const IBitmapOverlayState* m_bitmapOverlay = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QWidget* m_details = nullptr;  // the part below More/Less
  CAutoSaveDlg* m_autoSaveDlg = nullptr;
  std::unique_ptr<ISaverUi> m_saverUi;

  // main_dialog_tools.cpp
  void RegisterToolCommands();
  void CreateEngineTools();
  void DestroyEngineTools();
  struct EngineTools;
  EngineTools* m_tools = nullptr;
};

}  // namespace kp::capture
