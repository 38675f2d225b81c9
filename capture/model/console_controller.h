#pragma once
// The capture console's behaviour without widgets: for every command of the main dialog's menu and
// toolbar, whether it is offered (enabled), whether it shows a check mark, and what it does to the
// current settings and the camera. The main dialog is its view: it shows State(id) on the command's
// one action, forwards a command to Execute(id) and does only the window work the listener asks for
// (dialogs, file choosers, placing windows). The controller reads the facts of the tool layer it
// cannot see (frame engines, tool-window switches) through IEngineStatus and the Set... calls.
//
// Commands whose work is a window (a dialog, a file chooser) have only their rule here: Execute
// returns false for them and the view runs them. So, for now, do Capture Image, the resolution
// lists and the settings files, whose camera sequences are still the main dialog's.
//
// User-interface thread only, except IConsoleListener::FrameTick (an SDK thread).
#include <cstdint>
#include <functional>
#include <string>

#include "capture/model/current_settings.h"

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
    kExposure,          // exposure or its limits: the exposure controls show them again
    kZoom,              // the preview zoom chosen: ShownZoom()
    kKeepOnTop,         // settings.keepOnTop
    kSampleWidth,       // settings.sixteenBitOutput: the stream follows it
    kPreviewFrameSize,  // the preview shows the preview format's frame size again
    kFrameRateDisplay,  // the preview title drops or shows the measured rate
    kCompactLayout,     // settings.compactLayout
    kResolutionLock,    // ResolutionLock()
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

  // The caption of the messages that carry the program's name.
  void SetApplicationTitle(const std::string& title) { m_applicationTitle = title; }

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

  // ---- start-up and shut-down steps (the view calls them in its order) ----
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
  // Cooled models get their stored cooling state (target unchanged).
  void ApplyStoredCooling();
  // The cooled models are left with cooling off; the frame-rate callback is gone with the camera.
  void ShutDown();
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

  // Flips the compact-layout flag (More/Less).
  void ToggleCompactLayout();
  // Flips the resolution lock (Lock).
  void ToggleResolutionLock();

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
  void WhiteBalanceByFrameMeans();
  void Settle(int ms);
  static int32_t OnStreamFrameTick(void* context, uint8_t* frame, uint32_t bytes);

  CurrentSettingsRecord& m_s;
  std::string m_applicationTitle;
  IConsoleListener* m_listener = nullptr;
  const IEngineStatus* m_engines = nullptr;
  bool m_switch[7] = {};
  bool m_stillOffered = false;
  float m_shownZoom = 0.0f;  // none shown yet
  std::string m_settingsFile;
  std::string m_recentSettingsName;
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
