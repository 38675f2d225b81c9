#pragma once
// The capture console's behaviour without widgets: for every command of the main dialog's menu and
// toolbar, whether it is offered (enabled), whether it shows a check mark, and what it does to the
// current settings and the camera. The main dialog is its view: it shows State(id) on the command's
// one action, forwards a command to Execute(id) and does only the window work the listener asks for
// (dialogs, file choosers, placing windows). The controller reads the facts of the tool layer it
// cannot see (frame engines, tool-window switches) through IEngineStatus and the Set... calls.
//
// Commands whose work is only a window (a tool window, a colour dialog) have only their rule here:
// Execute returns false for them and the view shows the window. The camera sequences are here too
// (Capture Image, Camera Reset, the resolution lists, the sample width, the exposure controls and
// their state, the settings files, flat-field correction, cooling, movie recording, start-up, camera
// initialisation and exit); they reach the windows they need (frame engines, progress dialogs, questions,
// file choosers, the viewer, the tool windows' own settings) through IConsoleHost.
//
// User-interface thread only, except IConsoleListener::FrameTick (an SDK thread).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/model/current_settings.h"
#include "capture/model/long_exposure.h"
#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

class CCameraSettings;

struct CommandState {
  bool enabled = false;
  bool checkable = false;  // an on/off item or one of a radio group
  bool checked = false;
};

// Switches of the tool windows, as the windows report them.
enum class ToolSwitch {
  kAutoSave,        // the auto-saving dialog's switch (Auto-Saving... shows it)
  kSaturation,      // "Highlight Saturated Pixels"
  kOverlayUsable,   // the bitmap overlay dialog's "Use bitmap overlay" box: offers the three items
  kOverlay,         // the overlay is in use (Bitmap Overlay... shows it)
  kOverlayPreview,  // "Overlay on Preview"
  kOverlayCapture,  // "Overlay on Capture"
  kOverlayAlpha,    // "Use Alpha Blending"
};

// What the controller tells its view.
class IConsoleListener {
 public:
  enum class Change {
    kExposure,          // exposure or its limits changed (the exposure controls show them already)
    kZoom,              // the preview zoom chosen: ShownZoom()
    kKeepOnTop,         // settings.keepOnTop
    kSampleWidth,       // settings.sixteenBitOutput (the stream follows it already)
    kPreviewFrameSize,  // the preview shows the preview format's frame size again
    kFrameRateDisplay,  // the preview title drops or shows the measured rate
    kCompactLayout,     // settings.compactLayout
    kResolutionLock,    // ResolutionLock()
    kSettingsFile,      // the settings file's name shown: SettingsFile()'s
  };
  virtual ~IConsoleListener() = default;
  virtual void SettingsChanged(Change change) = 0;
  // A tool window's switch was set by a command: the window shows and applies it.
  virtual void ToolSwitchSet(ToolSwitch which, bool on) = 0;
  // A failure to report (a message box with this text and caption).
  virtual void Message(const std::string& text, const std::string& caption) = 0;
  // Called on an SDK thread for every frame while the frame-rate display is on: only post.
  virtual void FrameTick() = 0;
};

// The frame engines' state (owned by the tool layer).
class IEngineStatus {
 public:
  virtual ~IEngineStatus() = default;
  virtual bool HistogramOn() const = 0;
  virtual bool FlatFieldHasTable() const = 0;
  virtual bool FlatFieldOn() const = 0;
};

// The flat-field engine as the commands drive it (the engine itself is the tool layer's).
class IFlatFieldCorrection {
 public:
  virtual ~IFlatFieldCorrection() = default;
  // Positive: started (withPreview: the live preview is corrected too, not only the stills).
  virtual int32_t Start(int32_t withPreview) = 0;
  // Non-zero: stopped.
  virtual int32_t Stop() = 0;
  // 0: failed (no table any more).
  virtual int32_t Calibrate() = 0;
  // 1 loaded; 0 not (the current table kept).
  virtual int32_t LoadGains(const std::string& path) = 0;
  // 1 written, 0 the file not created, -1 no table.
  virtual int32_t SaveGains(const std::string& path) const = 0;
  virtual bool HasTable() const = 0;
  virtual bool IsStarted() const = 0;
};

// The movie recording window as Record and Play drive it (its fields hold the file and kind).
class IMovieRecorder {
 public:
  virtual ~IMovieRecorder() = default;
  virtual bool Recording() const = 0;
  // The samples the recording takes: 8 bits (false) or 16.
  virtual void SetSixteenBitOutput(bool on) = 0;
  virtual void StartRecording() = 0;
  virtual void StopRecording() = 0;
  // The recorded file played; false when it could not be.
  virtual bool Play() = 0;
};

// The exposure controls' sliders (the AE target's replaces the exposure's with automatic exposure).
enum class ExposureSlider { kExposure, kAlternate, kAeTarget };

// What the exposure controls offer now.
struct ExposureControlsState {
  bool exposureShown = true;       // the exposure fields and slider; else the AE target's slider and text
  bool extendedRangeShown = true;  // "Extended Range": the camera reaches beyond the normal range
  bool alternateEnabled = true;    // the capture's own exposure fields and slider
  // The fields of the larger units take input only when the limit reaches them.
  bool minutes = false, seconds = false;
  bool alternateMinutes = false, alternateSeconds = false;
  bool extendedFrameRateShown = false;  // "Ext. FR" on the models that have the faster rate
  bool extendedFrameRateOn = false;
  bool extendedRangeOn = false;  // "Extended Range" checked
  bool alternateOn = false;      // "Alt. Exp" checked: the capture has its own exposure
  std::string exposureLabel;     // the label of the exposure row (the AE target's with automatic exposure)
};

// The window work the controller's camera sequences need from the view.
class IConsoleHost {
 public:
  virtual ~IConsoleHost() = default;
  // The typed exposure (alternate: the capture's own) is committed to the camera; false when a
  // field's value was refused (and reported).
  virtual bool CommitExposure(bool alternate) = 0;
  // Every stream, format or rate change runs between these.
  virtual int32_t PauseAllEngines() = 0;
  virtual int32_t ResumeAllEngines() = 0;
  // The flat-field engine alone holds (true) or runs again (false).
  virtual void HoldFlatField(bool hold) = 0;
  // The live preview's window, created when missing, with the preview format's frame size (null:
  // none); the stream starts into it.
  virtual KORCAM_WINDOW PreviewWindow() = 0;
  // The resolution lists show the mode table's rows and the controller's chosen ones
  // (PreviewRow(), CaptureRow()), and the Lock button the resolution lock.
  virtual void ShowResolutionRows() = 0;
  // The settings files: the windows that keep settings of their own take them from the settings
  // model (defaults: the built-in ones, their own defaults first); a question with Yes and No (Yes:
  // true); before a save, the windows' places and states into the current settings, then the tool
  // windows' own fields into the model.
  virtual void GiveWindowSettings(bool defaults) = 0;
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  virtual void KeepWindowPlaces() = 0;
  virtual void TakeToolWindowSettings(CCameraSettings& m) = 0;
  // A question with OK and Cancel (OK: true).
  virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
  // A file chosen to open or to save (proposed: the name offered; filter: "Title (*.ext)"); "" on
  // Cancel.
  virtual std::string ChooseFile(bool save, const std::string& proposed, const std::string& filter,
                                 const std::string& extension) = 0;
  // Camera Reset's window steps: the "_default" settings file applied and the movie windows given
  // the current movie settings.
  virtual void LoadDefaultSettings() = 0;
  virtual void GiveMovieSettings() = 0;
  // The flat-field engine, made on first need with the camera and the live preview (null: the
  // console has no frame engines).
  virtual IFlatFieldCorrection* FlatField() = 0;
  // The movie recording window, made on first need with its fields filled (null: none).
  virtual IMovieRecorder* MovieRecorder() = 0;
  // The stream started into the live preview (made when missing) at the preview format's size.
  virtual int32_t StartPreview() = 0;
  // The tool windows that depend on the sample width show it (streamChanged: the stream's format
  // was changed, or tried).
  virtual void ShowSampleWidth(bool streamChanged) = 0;
  // The wait cursor while a capture runs.
  virtual void SetBusy(bool busy) = 0;
  // Runs take (a blocking SDK call) while the capture progress dialog shows, or without one; the
  // take passes callback and context to the SDK's progress. True when Cancel was pressed.
  struct Progress {
    int32_t (*callback)(void* context, int32_t phase, int32_t percent) = nullptr;
    void* context = nullptr;
  };
  virtual bool RunWithProgress(bool show, bool abortEnabled, const std::function<void(const Progress&)>& take) = 0;
  // Runs take while the long exposure's wait dialog shows its countdown; Cancel sets the signal.
  virtual void RunLongExposure(const std::function<void(ILongExposureUi* ui, CancelSignal* cancel)>& take) = 0;
  // The bitmap overlay dialog's capture overlay laid on the new still (outWidth x outHeight), when
  // its "Overlay on Capture" is on.
  virtual void BlendCaptureOverlay(LastStill& still) = 0;
  // The current settings' still shown in the snapshot viewer (made on first use).
  virtual void ShowStill() = 0;
  // The still saver (made on first use).
  virtual CImageSaver* ImageSaver() = 0;
  // The exposure controls show ExposureControls() (which are shown and take input, the switches).
  virtual void ShowExposureControls() = 0;
  // A slider's thumb placed (not handled as a move); a value shown in its fields (the AE target: its
  // text).
  virtual void PlaceSlider(ExposureSlider which, int32_t position) = 0;
  virtual void ShowExposureValue(ExposureSlider which, float value) = 0;
  // The preview's zoom, read before an exposure change and given back after it (a rate change may
  // resize the preview): reapplied, or set.
  virtual float PreviewZoom() = 0;
  virtual void GiveBackPreviewZoom(float zoom, bool reapply) = 0;
  // Start-up's window steps: the tool windows made (exposure control among them), the window's
  // icons, the main window placed. A settings file applied (true: applied) or written, by way of
  // the windows that keep settings of their own.
  virtual void CreateToolWindows() = 0;
  virtual void SetUpSystemMenuAndIcons() = 0;
  virtual void PlaceMainWindow() = 0;
  virtual bool LoadSettingsFile(const std::string& path, bool useDefaults) = 0;
  virtual bool WriteSettingsFile(const std::string& path) = 0;
  // Exit's window steps: the preview's zoom, place and size kept in the current settings; then
  // every window closed (the camera is still open).
  virtual void KeepPreviewWindow() = 0;
  virtual void CloseWindows() = 0;
  // Camera initialisation's window steps. First run: the window's title (with the camera's, when
  // one is open) and the toolbar shown. A control of the main dialog enabled, shown, checked; the
  // gain text and both resolution lists (only that row, disabled) of a console without a camera; the
  // gain slider and text show the stored gain; a command's menu text; the auto-saving window's
  // controls refreshed; the dialog laid out for the compact-layout state; the preview's zoom; the
  // main dialog top-most or not; the tool windows and engines given their stored states; every
  // command's state shown; a command removed from the menus.
  virtual void ShowTitleAndToolBar(bool withCamera) = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual void ShowControl(int id, bool show) = 0;
  virtual void CheckControl(int id, bool checked) = 0;
  virtual void ShowPlaceholders(const std::string& gainText, const std::string& resolution) = 0;
  virtual void ShowGainControls() = 0;
  virtual void SetCommandText(int id, const std::string& text) = 0;
  virtual void RefreshAutoSaveWindow() = 0;
  virtual void LayoutMoreLess() = 0;
  virtual void ApplyZoom(float zoom) = 0;
  // The live preview (when there is one) placed and shown: where it was made, at a kept place and
  // size, or beside the main dialog.
  struct PreviewPlace {
    enum class Where { kAsMade, kKept, kBesideMainDialog } where = Where::kAsMade;
    int32_t x = 0, y = 0, width = 0, height = 0;
  };
  virtual void ShowPreview(const PreviewPlace& place) = 0;
  virtual void PlaceTopmost(bool on) = 0;
  // The tool windows given their own kept state (the overlay settings); false when there are none,
  // and then their engines are left alone too.
  virtual bool RestoreToolWindows() = 0;
  // After the engines' stored states: the preview wired to the tool windows again.
  virtual void ReattachToolWindows() = 0;
  virtual void RefreshCommandStates() = 0;
  virtual void RemoveCommand(int id) = 0;
  // Open Image's viewer: made, hidden, with a client area of that size (false: it could not be);
  // a file chosen and opened in it (true: its picture is shown); the viewer shown.
  virtual bool CreateSnapshotViewer(int32_t clientWidth, int32_t clientHeight) = 0;
  virtual bool OpenImageInViewer() = 0;
  virtual void ShowSnapshotViewer() = 0;
};

class CConsoleController {
 public:
  // settings: the record the console works on (the process-wide one in the program, a test's own
  // in tests); it outlives the controller.
  explicit CConsoleController(CurrentSettingsRecord& settings = CurrentSettings());
  ~CConsoleController();
  CConsoleController(const CConsoleController&) = delete;
  CConsoleController& operator=(const CConsoleController&) = delete;

  // Neither is owned; null: none.
  void SetListener(IConsoleListener* listener) { m_listener = listener; }
  void SetEngines(const IEngineStatus* engines) { m_engines = engines; }
  void SetHost(IConsoleHost* host) { m_host = host; }

  // The caption of the messages that carry the program's name.
  void SetApplicationTitle(const std::string& title) { m_applicationTitle = title; }
  // The product's title (Help > About names it).
  void SetProductTitle(const std::string& title) { m_productTitle = title; }

  CurrentSettingsRecord& Settings() { return m_s; }
  const CurrentSettingsRecord& Settings() const { return m_s; }

  // What a value sent to the camera came to (gain, AE target).
  enum class GainResult { kUnchanged, kSet, kRefused };

  // ---- command rules ----
  // The state of command id now. Every command of the main menu and toolbar has one; an unknown id
  // is enabled and not checkable.
  CommandState State(int id) const;
  // The submenu whose first item is itemId: 1 offered, 0 grayed, -1 no rule (it stays as the menu
  // resource has it).
  int SubmenuState(int itemId) const;
  // Runs the command's work on the settings and the camera; false when it is the view's alone.
  bool Execute(int id);
  // Why an offered command cannot run in the present state (the message and its caption, both
  // empty when it can): Capture Image refuses a binned capture while flat-field correction runs and
  // a pixel-shift capture of 16-bit samples; Generate refuses a binned preview; Save Image As a
  // console that captured nothing.
  struct Refusal {
    std::string text, caption;
    explicit operator bool() const { return !text.empty(); }
  };
  Refusal RefusalOf(int id) const;

  // ---- facts the view reports ----
  void SetToolSwitch(ToolSwitch which, bool on) { m_switch[static_cast<int>(which)] = on; }
  bool ToolSwitchOn(ToolSwitch which) const { return m_switch[static_cast<int>(which)]; }
  // A still is shown in the viewer (Save Image As offers it) or no longer.
  void SetStillOffered(bool offered) { m_stillOffered = offered; }
  bool StillOffered() const { return m_stillOffered; }
  // The preview's zoom changed by itself (its own menu, a resize): the zoom items follow it.
  void SetShownZoom(float zoom) { m_shownZoom = zoom; }
  float ShownZoom() const { return m_shownZoom; }

  // ---- state of the console the commands share ----
  // The settings file Save Settings writes ("" until Load or Save As chose one) and the name shown
  // as the most recent.
  const std::string& SettingsFile() const { return m_settingsFile; }
  void SetSettingsFile(const std::string& path) { m_settingsFile = path; }
  const std::string& RecentSettingsName() const { return m_recentSettingsName; }
  void SetRecentSettingsName(const std::string& name) { m_recentSettingsName = name; }
  bool PixelShiftMode() const { return m_pixelShiftMode; }
  // The capture row chosen takes a pixel-shift still (factor 2 or more, or 1 on a colour camera).
  bool PixelShiftCapture() const;
  bool ResolutionLock() const { return m_resolutionLock; }
  void SetResolutionLock(bool on) { m_resolutionLock = on; }
  // 0 none, 1 subtle, 2 moderate, 3 strong; any strength sharpens the same way.
  int Sharpening() const { return m_sharpening; }
  bool SharpenOn() const { return m_sharpening != 0; }
  // 0 only on model 424 until its question is answered Yes: correction then leaves the live
  // preview alone.
  int FlatFieldConfirmed() const { return m_flatFieldConfirmed; }
  void SetFlatFieldConfirmed(int confirmed) { m_flatFieldConfirmed = confirmed; }
  // Switching correction on asks first (live preview too, or captures only) on model 424.
  bool FlatFieldAsksFirst() const;
  // The camera's start value of the flag: 0 on model 424 (until answered), else 1.
  void InitFlatFieldConfirmed();
  bool CaptureQualityOffered() const { return m_captureQualityOffered; }
  int32_t FrameRateCallbackId() const { return m_frameRateCallbackId; }

  // ---- start-up and exit (the view triggers them) ----
  // "<prefix><camera model id>.ptw" and "<prefix>_default.ptw".
  void SetSettingsFolder(const std::string& prefix) { m_settingsFolder = prefix; }
  std::string LastSettingsPath() const;
  std::string DefaultSettingsPath() const;
  // The colour format read from the camera, then the model's last (or the "_default") settings
  // file applied, the built-in defaults when it cannot be.
  void LoadLastSettings();
  void LoadDefaultSettings();
  // Start-up: initialisation begun; with a camera the tool windows made and the last settings
  // loaded; the icons, the camera's initialisation (also in demo mode) and the window's place.
  void StartUp();
  // Camera initialisation, at start-up, after Load Camera Settings and Camera Reset: with a camera
  // its format, resolution lists, exposure, gain and tone, sample width and preview brought into
  // step with the current settings (between paused engines up to the preview's start), then the
  // dialog's controls, the preview's place and the tool windows; in demo mode only the controls
  // that need a camera disabled. The first run also shows the title and toolbar; every run names
  // the product in About and drops the preset export from the menu.
  void InitCamera();
  // Exit, once: the engines paused; with a camera cooling off, the stream stopped (a failure is
  // reported and the exit goes on), the preview's place kept and the last settings file written;
  // the windows closed, the camera closed, then the still, the saver, the mode table and exposure
  // control freed.
  void Exit();

  // ---- start-up and shut-down steps ----
  // Initialisation starts: the sharpening and pixel-shift index go back to none.
  void BeginInitialisation();
  // The camera is known: pixel-shift cameras keep preview and capture resolutions locked.
  void TakeCameraModel();
  // Capture quality: offered when the readout speed has a range up to at least 1; then the stored
  // choice is applied, else the console runs for speed.
  void InitCaptureQuality();
  // Preview quality and light source as the camera model and the stored values want them.
  void InitQualityAndLightSource();
  // Registers the frame-rate display's callback when the display is stored on.
  void InitPreviewFrameRate();
  // The stream stopped and its format taken as the preview's (a capture format not yet known takes
  // it too), 8-bit samples, the model id, a USB 1.1 port reported, the colour gains written, capture
  // quality and the frame-rate display initialised.
  void TakeCameraFormat();
  // The stored preview format to the camera at exposure control's rate, cut to the sensor.
  void SendPreviewFormat();
  // Models whose 3 x 6 or 4 x 8 rows deliver half the height keep the quirk's flag.
  void NoteHalvedHeight();
  // Cooled models get their stored cooling state (target unchanged).
  void ApplyStoredCooling();
  // The cooled models are left with cooling off; the frame-rate callback is gone with the camera.
  void ShutDown();
  // The controls of the main dialog that stay disabled now (demo mode: those that need a camera).
  std::vector<int> DisabledControls() const;
  // The built-in defaults into the current settings and the settings model m (the camera's range
  // defaults for gains and tone, its exposure, the preview for speed, resolution lock off, no recent
  // settings file; the saturation overlay's are its engine's); the camera gets the default gain.
  void ApplyDefaultSettings(CCameraSettings& m);

  // ---- rules the exposure controls share ----
  // Longest preview exposure in ms: the extended maximum with extended range on, else the slider
  // ceiling.
  float ExposureLimit() const;
  // Longest capture exposure in ms: the preview limit while the capture follows the preview, else
  // the still maximum (the preview limit when that is unknown).
  float AlternateLimit() const;
  // The exposure the camera keeps after a refused write becomes the stored one (and the capture's
  // while it follows the preview).
  void ReadBackExposure();
  // Automatic exposure: the camera's own (flag KORCAM_FLAG_CAMERA_AE in the exposure range's flags)
  // with the stored target, else the SDK's continuous one at the light frequency. Start: false after
  // reporting a failure. Stop (after the exposure controls took the exposure reached): the camera's
  // own keeps the exposure rounded to the light frequency and limited, the SDK's is switched off.
  uint32_t ExposureRangeFlags() const;
  bool StartAutoExposure(uint32_t rangeFlags);
  void StopAutoExposure(uint32_t rangeFlags);
  // The AE target slider: the target (0..255) to the running automatic exposure. kUnchanged when the
  // exposure range cannot be read; kRefused is reported and the stored target stays.
  GainResult SetAeTarget(float target);
  // ---- the exposure controls (console_exposure.cpp) ----
  // The slider's position of the stored value: the exposure and the capture's exposure on the
  // logarithmic scale up to ExposureLimit() and AlternateLimit(), the AE target linear over 0..255.
  int32_t SliderPosition(ExposureSlider which) const;
  // A slider moved to position: the value it stands for, rounded to the light frequency and limited,
  // becomes the stored one and goes to the camera (the preview's exposure and the capture's move
  // together while the capture follows the preview); endScroll puts the thumb on the rounded value.
  void MoveSlider(ExposureSlider which, int32_t position, bool endScroll);
  // Exposure typed in the fields (ms, read from minutes, seconds and milliseconds): rounded to the
  // light frequency, limited, stored and (the preview's) set on the camera.
  void TakeTypedExposure(float ms);
  void TakeTypedAlternateExposure(float ms);
  // The three field texts (minutes, seconds, milliseconds) of the preview or the alternate capture
  // exposure committed: checked against the current limit (the camera's extended maximum read
  // again) and taken, or the message that refuses them, with nothing changed.
  std::string CommitTypedExposure(bool alternate, const std::string& minutes, const std::string& seconds,
                                  const std::string& milliseconds);
  // "Extended Range": off brings the slider ceiling back to 500 ms at most (394 on model 1271) and the
  // exposure under it.
  void SetExtendedRange(bool on);
  // "AEC": automatic exposure on or off, the controls switched between the exposure and its target.
  void SetAutoExposure(bool on);
  // "Alt. Exp": the capture's own exposure, or the preview's; the alternate controls shown again.
  void ToggleAlternateExposure();
  void RefreshAlternateExposure();
  // The exposure controls show the stored exposures, their slider positions and their state.
  void ShowExposures();
  // The capture's exposure follows the preview's while it has none of its own.
  void FollowPreviewExposure();
  // "Ext. FR": the extended frame rate of the models that have one.
  void SetExtendedFrameRate(bool on);
  ExposureControlsState ExposureControls() const;
  // Camera initialisation: the exposure limits read (equal limits are reported as invalid readings:
  // false), the slider ceiling, the stored exposure (out of range: the maximum) to the camera and
  // shown; then the extended frame rate as exposure control keeps it.
  bool InitExposure();
  void InitExtendedFrameRate();
  // The stream follows the 16-bit output flag (8 or 16-bit samples), its rate table and exposure
  // limits rebuilt; a width the camera refuses puts the flag back.
  void ApplySampleWidth();
  // The exposure to the camera; a failure is reported. zoom: the preview's before the change.
  int32_t SetExposureReported(float ms, float* zoom);
  // The tap mode of the tap-switching models follows the exposure while the preview runs for speed.
  void UpdateTapMode();
  // Cooling on: the target written with cooling on to the temperature and cooling properties;
  // false after reporting a failure. Cooling off: the same without the flag.
  bool CoolingOn();
  void CoolingOff();
  // ---- gain and white balance ----
  // The gain slider's position of the stored gain.
  int32_t GainSliderPosition() const;
  // The gain slider moved to position: its display gain goes to the camera in the model's units.
  // kUnchanged: nothing written (no camera, no gain range, the stored gain's own position); kRefused:
  // the camera refused, which is reported, and the stored gain is what the camera kept.
  GainResult SetGainFromSlider(int32_t position);
  // Camera initialisation: the gain range (display units) and the gain, the colour gains and their
  // ranges are read; a stored gain out of range starts at the minimum; the stored tone values are
  // written. False when the gain readings are invalid (reported).
  bool ReadGainAndTone();
  // Camera > Reset to Default Settings, the camera's part (the stream is stopped): reset, the first
  // preview row, preview quality, and the range defaults into the settings and back to the camera
  // (the gain by the model's rule).
  void ResetCameraToDefaults();
  // The stored colour gains, or 1.0 for each with unity, to properties 41, 43, 44, 42.
  void WriteColourGains(bool unity);
  // A binned preview of the models that need it runs with unity colour gains and preview quality 0;
  // the stored gains are kept to come back with an unbinned preview.
  void NeutraliseGainsIfBinned();
  // One-shot white balance on the whole preview (by frame means on models 390 and 422), and on the
  // spot under the preview's client point (x, y) at that zoom; the gains the camera settles on
  // become the stored ones. Each step waits through settle (tests replace it).
  void WhiteBalanceGlobal();
  void WhiteBalanceSpotAt(int x, int y, float zoom);
  std::function<void(int ms)> settle;
  // Arms or disarms the spot balance (the next click in the preview runs it); the new state.
  bool ToggleSpotArmed();
  // The camera's temperature: with cooling off the sensor is woken at 20 degrees for wait(1000)
  // first and then left at the temperature read. The text to show.
  std::string TemperatureText(const std::function<void(int ms)>& wait);
  // The wait of the temperature display (tests replace it).
  std::function<void(int ms)> wait;

  // ---- Camera > Reset to Default Settings (Execute) ----
  // After its OK: engines paused and the stream stopped, the camera reset to its defaults, the
  // default settings file and the window's initialisation, the movie settings given, the stored flip
  // and mirror written, the engines resumed and the preview row chosen again.
  void CameraReset();

  // ---- flat-field correction (console_flat_field.cpp) ----
  // "<folder prefix><camera model id>.ffc": the gains kept for the camera beside its settings.
  void SetFlatFieldFolder(const std::string& prefix) { m_flatFieldFolder = prefix; }
  std::string FlatFieldPath() const;
  // Starts correction (with the preview too as FlatFieldConfirmed() says) or stops it; the items
  // show what the engine does (a refused start changes nothing).
  void SetFlatFieldCorrection(bool enable);
  // Camera initialisation: model 424 asks before correcting the preview; the kept gains are loaded
  // when the engine has none (a missing file is reported while correction is stored on), and stored
  // correction started.
  void InitFlatField();

  // ---- movie recording (console_movie.cpp) ----
  // Record: starts a recording between paused engines, or stops the running one; refused with
  // 16-bit output.
  void Record();
  // Play: the recorded file played; a failure reported.
  void Play();

  // ---- Save Image As and Open Image (console_still.cpp) ----
  // Save Image As wrote the still (written) or not: a written one no longer asks before it is
  // discarded.
  void StillSavedAs(bool written);
  // Save Image As: refused (reported) before any capture; else the last captured still, also while
  // the viewer shows an opened file, handed to the host's saver: its capture size times the factor
  // index of a pixel-shift still, the 48-bit image of a 16-bit still, monochrome when the colour
  // format is 0. The file written (the shown still then counts as from a file); empty when none was.
  std::string SaveImageAs();
  // Open Image from the main menu: a capture size of 0 taken as 1024 wide, 1280 high; the viewer
  // made when missing with a client area of the capture size up to 800 x 600 (a failure reported);
  // the file opened in it without the discard question, the shown still counting as from a file;
  // the viewer shown when a picture came. A cancelled or failed open keeps the flag it found.
  bool OpenImage();

  // ---- settings files (console_settings.cpp) ----
  // Loads path into the settings model and applies it to the console and the camera; a file that
  // cannot be loaded leaves everything as it was, or with useDefaults applies the built-in defaults.
  // True when the file was applied.
  bool ApplySettingsFile(const std::string& path, bool useDefaults);
  // The console's settings, the windows' included, written to path (and the flat-field gains beside
  // it while correction runs); true when written.
  bool SaveSettingsFile(const std::string& path);
  // A file applied by Load becomes the one Save Settings writes; a saved one the most recent (a file
  // chosen by Save As also the one Save Settings writes).
  void SettingsFileLoaded(const std::string& path, const std::string& name);
  void SettingsFileSaved(const std::string& path, bool chosen);
  // Load Camera Settings, Save Settings and Save Settings As (Execute) offer the current file, else
  // the most recent name, else fallback; the file chooser shows filter ("Title (*.ptw)").
  void SetSettingsFileOffer(const std::string& fallback, const std::string& filter) {
    m_settingsOffer = fallback;
    m_settingsFilter = filter;
  }
  std::string SettingsFileProposal() const;

  // ---- the resolution lists (console_resolution.cpp) ----
  // Camera initialisation: the mode table of the camera (made once), the rows the stored formats
  // match chosen; a format without a row takes the first row's. Pixel-shift cameras' capture rows are
  // the chosen preview row's shifts.
  void FillResolutionLists();
  // Rows chosen in the lists (-1 none).
  int PreviewRow() const { return m_previewRow; }
  int CaptureRow() const { return m_captureRow; }
  // A preview row chosen: the stream changes format at once, its rate table and exposure limits are
  // rebuilt, binned previews of some models run with unity gains, and with the lock on the capture
  // row follows. A refused format is reported and the last good one comes back.
  void ChoosePreviewRow(int position);
  // A capture row chosen; the camera is not touched, but with the lock on (not on pixel-shift
  // cameras) the preview takes the same row.
  void ChooseCaptureRow(int position);

  // ---- Capture Image (console_still.cpp) ----
  // The capture guard (a camera, committed exposure fields), then one still by the path the model,
  // exposure and averaging choose: the stream switched to the capture format and back, the frames
  // averaged, converted, sharpened and overlaid, the still shown and, with automatic saving on,
  // saved. A refused, failed, cancelled or timed-out take shows and saves nothing, keeps the
  // previous still, and the preview streams again. True when a new still was taken.
  bool CaptureImage();
  // The capture guard: a camera is open and the exposure fields the capture reads are committed
  // (none with automatic exposure while the capture follows the preview; only the alternate ones
  // with automatic exposure otherwise).
  bool CaptureGuard();
  bool Capturing() const { return m_capturing; }
  void SetLongExposureLimits(const LongExposureLimits& limits) { m_longExposureLimits = limits; }

  // Flips the compact-layout flag (More/Less).
  void ToggleCompactLayout();
  // Flips the resolution lock (Lock).
  void ToggleResolutionLock();

  // ---- tool windows, frame engines, movie buttons, preset export (console_tools.cpp) ----
  // The live histogram's colours (background, then bars): a blue background with yellow bars on
  // colour frames, black with light grey bars on grey ones.
  struct HistogramColours {
    int32_t background[3] = {}, bar[3] = {};
    int32_t monoBackground = 0, monoBar = 0;
  };
  static HistogramColours HistogramPalette();
  // The live histogram started (true) or stopped; the view makes its engine on first use with
  // HistogramPalette().
  std::function<void(bool on)> switchHistogram;
  // Camera initialisation: the histogram runs as the current settings keep it.
  void InitHistogram();
  // The still saver takes the current still path and the model's naming state, and automatic saving
  // is switched as the model keeps it.
  void GiveSaverSettings(const CCameraSettings& m);
  // Record and Play as the recording window's state shows them: while a recording runs, Record reads
  // "Stop" and Play is not offered.
  struct MovieButtons {
    std::string recordText;
    bool playEnabled = true;
  };
  static MovieButtons MovieButtonsWhile(bool recording);
  // The preset export names its file by the camera's serial number; "" after reporting a console
  // whose camera does not give one.
  std::string PresetSerialNumber();

 private:
  bool CameraOpen() const;
  bool Colour() const;
  void Notify(IConsoleListener::Change change);
  void Report(const std::string& text, const std::string& caption);
  uint32_t AeFlags() const;
  void OnLightFrequency(int32_t frequency);
  void OnLightSource(int id);
  void OnPreviewSpeed();
  void OnPreviewQuality();
  void OnCaptureSpeed(bool speed);
  void OnPreviewFrameRate();
  void OnCooling();
  void OnZoom(int id);
  void ToggleSwitch(ToolSwitch which);
  void OnLoadSettings();
  void OnSaveSettings();
  void OnSaveSettingsAs();
  // The stream stopped and started again into the live preview.
  void RestartStream();
  void OnEnableFlatField();
  void OnGenerateFlatField();
  void OnLoadFlatField();
  void OnSaveFlatField();
  void WhiteBalanceByFrameMeans();
  void Settle(int ms);
  static int32_t OnStreamFrameTick(void* context, uint8_t* frame, uint32_t bytes);

  CurrentSettingsRecord& m_s;
  std::string m_applicationTitle;
  std::string m_productTitle;
  bool m_firstInitialisation = true;
  IConsoleListener* m_listener = nullptr;
  const IEngineStatus* m_engines = nullptr;
  IConsoleHost* m_host = nullptr;
  int m_previewRow = -1;
  int m_captureRow = -1;
  bool m_capturing = false;  // Capture Image is running (its dialogs run an event loop)
  LongExposureLimits m_longExposureLimits;
  bool m_switch[7] = {};
  bool m_stillOffered = false;
  float m_shownZoom = 0.0f;  // none shown yet
  std::string m_settingsFile;
  std::string m_recentSettingsName;
  std::string m_flatFieldFolder;
  std::string m_settingsOffer, m_settingsFilter;
  std::string m_settingsFolder;
  bool m_exited = false;
  bool m_pixelShiftMode = false;
  bool m_resolutionLock = true;
  int m_sharpening = 0;
  int m_flatFieldConfirmed = 1;
  // 0 not chosen yet, 1 optimised for speed, 2 for quality.
  int m_previewChoice = 0;
  bool m_captureQualityOffered = false;
  int32_t m_frameRateCallbackId = -1;
};

}  // namespace kp::capture
