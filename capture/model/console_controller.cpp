/*
 * Turns menu and toolbar commands into changes of the shared settings record and the camera, and
 * works out how each command is shown. State, SubmenuState and RefusalOf only read the record, the
 * controller's flags and the engines; Execute passes a command to its handler, and the listener
 * hears of changes and failures. Camera initialisation uses the same handlers and helpers to bring
 * record and camera together. Gain exists in display and camera units: the slider works in display
 * units, and conversion happens where the camera is read or written.
 */
#include "capture/model/console_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "capture/model/camera_rules.h"
#include "capture/model/camera_settings.h"
#include "capture/model/exposure_control.h"
#include "capture/model/exposure_scale.h"
#include "capture/model/mode_table.h"
#include "capture/model/still_processing.h"
#include "capture/model/white_balance.h"
#include "capture/model/command_ids.h"

namespace kp::capture {

namespace {

// Goes to the temperature property, which TemperatureText shows in degrees Celsius. OnCooling puts
// it into the record each time cooling is switched, on or off.
constexpr float kCoolingTarget = -15.0f;
// The order red, green 1, green 2, blue is shared with ColourGain, colourGainLimits and
// savedGains. Changing it in one place alone would give a channel the gain of another.
constexpr int32_t kColourGainIds[4] = {KORCAM_PROP_GAIN_RED, KORCAM_PROP_GAIN_GREEN1, KORCAM_PROP_GAIN_GREEN2,
                                       KORCAM_PROP_GAIN_BLUE};

// Gives a pointer into the record, so writing through it changes the setting. The index must be 0
// to 3 and is not checked.
float* ColourGain(CurrentSettingsRecord& s, int i) {
  float* gains[4] = {&s.red, &s.green1, &s.green2, &s.blue};
  return gains[i];
}

// Used after the camera has balanced itself, so that the record holds the gains the camera arrived
// at.
void ReadGainsBack(CurrentSettingsRecord& s) {
  uint32_t flags = 0;
  for (int i = 0; i < 4; ++i) korcam_get_property(s.camera, kColourGainIds[i], ColourGain(s, i), &flags);
}

// Radio groups: the item and the stored value it stands for.
struct LightItem {
  int id;
  float value;
};
// These values are stored in the record and written to the camera, so they cannot be renumbered
// freely. Being small whole numbers, they compare exactly as floats in State.
constexpr LightItem kLightItems[] = {{res::ID_LIGHT_FLUORESCENT, 1.0f},
                                     {res::ID_LIGHT_DAYLIGHT, 2.0f},
                                     {res::ID_LIGHT_INCANDESCENT, 3.0f},
                                     {res::ID_LIGHT_HALOGEN, 5.0f},
                                     {res::ID_LIGHT_LED, 6.0f}};
struct ZoomItem {
  int id;
  float zoom;
};
// The factors are powers of two, which float holds exactly, so State can find the checked item
// with a plain comparison.
constexpr ZoomItem kZoomItems[] = {{res::ID_ZOOM_25, 0.25f}, {res::ID_ZOOM_50, 0.5f},  {res::ID_ZOOM_100, 1.0f},
                                   {res::ID_ZOOM_200, 2.0f}, {res::ID_ZOOM_400, 4.0f}, {res::ID_ZOOM_800, 8.0f}};
// The position in this list is the value kept in m_sharpening: 0 is none and 3 is strong. A new
// order would change what a kept number means.
constexpr int kSharpenItems[] = {res::ID_SHARPEN_NONE, res::ID_SHARPEN_SUBTLE, res::ID_SHARPEN_MODERATE,
                                 res::ID_SHARPEN_STRONG};

// Commands that need an open camera and have no other rule (grayed in demo mode).
constexpr int kCameraCommands[] = {
    res::ID_LOAD_SETTINGS,      res::ID_SAVE_SETTINGS_AS,     res::ID_CAPTURE_IMAGE,
    res::ID_BRIGHTNESS_CONTRAST, res::ID_CAMERA_RESET,        res::ID_AVI_SETTINGS,
    res::ID_AVI_SETTINGS_BUTTON, res::ID_CONVERT_AVI,         res::ID_RESTORE_PREVIEW_POSITION,
    res::ID_RESTORE_IMAGE_POSITION};
// Colour cameras only.
constexpr int kColourCommands[] = {res::ID_WB_GLOBAL, res::ID_WB_SPOT, res::ID_WB_MANUAL, res::ID_WB_TARGET,
                                   res::ID_HUE_SATURATION};

template <class T, size_t N>
bool In(const T (&list)[N], int id) {
  return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

CommandState Offered(bool enabled) { return CommandState{enabled, false, false}; }
// For commands whose check mark follows a setting; Offered is for plain commands and leaves the
// second and third fields false.
CommandState Switch(bool enabled, bool checked) { return CommandState{enabled, true, checked}; }

}  // namespace

CConsoleController::CConsoleController(CurrentSettingsRecord& settings) : m_s(settings) {}

// The stream callback was registered with this object as its context, so a frame arriving later
// would reach a destroyed controller. After ShutDown the id is -1 and nothing is removed here.
CConsoleController::~CConsoleController() {
  if (m_frameRateCallbackId >= 0 && m_s.camera) korcam_remove_stream_callback(m_s.camera, m_frameRateCallbackId);
}

// Both the presence flag and the handle are needed: Exit clears the handle but leaves the flag as
// it was.
bool CConsoleController::CameraOpen() const { return m_s.cameraPresent && m_s.camera; }
// The colour format is a camera property kept as a float; 0 stands for a monochrome camera.
bool CConsoleController::Colour() const { return m_s.colourFormat != 0.0f; }

void CConsoleController::Notify(IConsoleListener::Change change) {
  if (m_listener) m_listener->SettingsChanged(change);
}

void CConsoleController::Report(const std::string& text, const std::string& caption) {
  if (m_listener) m_listener->Message(text, caption);
}

// Goes with an exposure that is set while auto exposure may be running. StopAutoExposure passes 0
// instead, and in its camera branch that write is what ends the camera's own control.
uint32_t CConsoleController::AeFlags() const { return m_s.autoExposure ? KORCAM_FLAG_CAMERA_AE : 0u; }

// ---- rules ----

CommandState CConsoleController::State(int id) const {
  // The tables are searched before the switch, so an id listed in one of them never reaches the
  // switch. An id without a rule ends in the default and is offered.
  const bool camera = CameraOpen();
  const CurrentSettingsRecord& s = m_s;
  auto on = [this](ToolSwitch w) { return ToolSwitchOn(w); };
  // Without engines both values are false: correction and saving the table are grayed, while
  // generating and loading one depend on the camera alone.
  const bool correcting = m_engines && m_engines->FlatFieldOn();
  const bool table = m_engines && m_engines->FlatFieldHasTable();

  for (const LightItem& l : kLightItems) {
    if (l.id != id) continue;
    // Any value that is not one of the others shows as incandescent.
    bool checked = s.lightSource == l.value;
    // With 4.0 stored, no item matches, so incandescent is checked; with 2.0 stored, daylight
    // matches and incandescent is not.
    if (l.id == res::ID_LIGHT_INCANDESCENT)
      checked = std::none_of(std::begin(kLightItems), std::end(kLightItems), [&](const LightItem& o) {
        return o.id != res::ID_LIGHT_INCANDESCENT && s.lightSource == o.value;
      });
    // Without a camera, or with a monochrome one, the item is both grayed and unchecked, whatever
    // value is stored.
    return Switch(camera && Colour(), camera && Colour() && checked);
  }
  for (const ZoomItem& z : kZoomItems)
    if (z.id == id) return Switch(camera, m_shownZoom == z.zoom);
  for (size_t i = 0; i < std::size(kSharpenItems); ++i)
    if (kSharpenItems[i] == id) return Switch(camera, m_sharpening == static_cast<int>(i));
  if (In(kColourCommands, id)) return Offered(camera && Colour());
  if (In(kCameraCommands, id)) return Offered(camera);

  switch (id) {
    // Light frequency: automatic exposure keeps its own; any value but 60 and 50 is DC.
    case res::ID_FREQ_60:
    case res::ID_FREQ_50:
    case res::ID_FREQ_DC: {
      const int32_t f = s.lightFrequency;
      const bool checked = id == res::ID_FREQ_60 ? f == 60 : id == res::ID_FREQ_50 ? f == 50 : f != 60 && f != 50;
      return Switch(camera && !s.autoExposure, camera && checked);
    }
    // Preview quality: colour cameras and the monochrome models that have the property.
    case res::ID_PREVIEW_SPEED:
    case res::ID_PREVIEW_QUALITY: {
      const bool offered = camera && (Colour() || IsMonoPreviewQualityModel(s.cameraModelId));
      // A choice of 1 checks speed and 2 checks quality; any other value leaves both unchecked.
      return Switch(offered, m_previewChoice == (id == res::ID_PREVIEW_SPEED ? 1 : 2));
    }
    case res::ID_CAPTURE_SPEED:
    case res::ID_CAPTURE_QUALITY: {
      const bool offered = camera && m_captureQualityOffered;
      // The check is dropped when the choice is not offered, because InitCaptureQuality then
      // stores speed for a camera without the property.
      return Switch(offered, offered && s.captureQualitySpeed == (id == res::ID_CAPTURE_SPEED ? 1 : 0));
    }
    case res::ID_SAVE_IMAGE_AS:
      // The still itself is not enough: TakeCameraModel clears the offer, so a still kept over a
      // camera reset is not offered for saving.
      return Offered(camera && m_stillOffered && !s.still.Empty());
    case res::ID_FILE_SAVE:
      return Offered(camera && !m_settingsFile.empty());
    case res::ID_PREVIEW_FRAMERATE:
      return Switch(camera, s.frameRateDisplay != 0);
    case res::ID_KEEP_ON_TOP:
      return Switch(true, s.keepOnTop != 0);
    case res::ID_SIXTEEN_BIT:
      return Switch(camera, s.sixteenBitOutput != 0);
    case res::ID_FLIP_HORIZONTAL:
      return Switch(camera, s.horizontalMirror != 0);
    case res::ID_FLIP_VERTICAL:
      return Switch(camera, s.verticalFlip != 0);
    case res::ID_PREVIEW_HISTOGRAM:
      return Switch(camera, m_engines && m_engines->HistogramOn());
    // Averaging is not offered for a pixel-shift capture row.
    case res::ID_AVERAGING:
      return Switch(camera && s.pixelShiftIndex < 1, s.averagingOn != 0);
    case res::ID_AVERAGING_SETTINGS:
      return Offered(camera && s.pixelShiftIndex < 1);
    // Flat field: correction needs a gain table; while it runs no new table is made or loaded.
    case res::ID_FFC_ENABLE:
      return Switch(camera && table, correcting);
    case res::ID_FFC_SAVE:
      return Offered(camera && table);
    case res::ID_FFC_GENERATE:
    case res::ID_FFC_LOAD:
      return Offered(camera && !correcting);
    // Cooling is offered only on the cooled models.
    case res::ID_COOLING_ON:
      return Switch(camera && IsCoolingModel(s.cameraModelId), s.coolingOn != 0);
    case res::ID_COOLING_SETTINGS:
      return Offered(camera && IsCoolingModel(s.cameraModelId));
    // Tool windows: their switches show on the items that open them.
    case res::ID_AUTO_SAVING:
      return Switch(camera, on(ToolSwitch::kAutoSave));
    case res::ID_HIGHLIGHT_SATURATED:
      return Switch(camera, on(ToolSwitch::kSaturation));
    case res::ID_BITMAP_OVERLAY:
      return Switch(camera, on(ToolSwitch::kOverlay));
    // The overlay's three switches while the overlay dialog's "Use bitmap overlay" is checked.
    case res::ID_OVERLAY_PREVIEW:
      return Switch(on(ToolSwitch::kOverlayUsable), on(ToolSwitch::kOverlayPreview));
    case res::ID_OVERLAY_CAPTURE:
      return Switch(on(ToolSwitch::kOverlayUsable), on(ToolSwitch::kOverlayCapture));
    case res::ID_OVERLAY_ALPHA:
      return Switch(on(ToolSwitch::kOverlayUsable), on(ToolSwitch::kOverlayAlpha));
    default:
      // Exit, About, Open Image, Focus Meter, Restore Main Dialog Position, the preset export.
      return Offered(true);
  }
}

// A submenu is named by one of its items. The result is 1 for enabled, 0 for grayed and -1 for an
// item that stands for no submenu here.
int CConsoleController::SubmenuState(int itemId) const {
  // Grayed only with a camera that lacks the feature; in demo mode their items are grayed instead.
  const bool camera = CameraOpen();
  switch (itemId) {
    case res::ID_WB_GLOBAL:
    case res::ID_LIGHT_INCANDESCENT:
      return camera && !Colour() ? 0 : 1;
    case res::ID_PREVIEW_SPEED:
      return camera && !Colour() && !IsMonoPreviewQualityModel(m_s.cameraModelId) ? 0 : 1;
    case res::ID_CAPTURE_SPEED:
      return camera && !m_captureQualityOffered ? 0 : 1;
    case res::ID_FREQ_60:
      return camera && m_s.autoExposure ? 0 : 1;
    default:
      return -1;
  }
}

// Model 424 asks only when correction is off, which is when the command would switch it on;
// switching it off needs no question.
bool CConsoleController::FlatFieldAsksFirst() const {
  return m_s.cameraModelId == 424 && !(m_engines && m_engines->FlatFieldOn());
}

// Model 424 starts unconfirmed, and other models count as confirmed from the start.
void CConsoleController::InitFlatFieldConfirmed() { m_flatFieldConfirmed = m_s.cameraModelId == 424 ? 0 : 1; }

// Row index 1 counts only on colour cameras, while 2 and above count on both kinds. Index 1 on a
// monochrome camera is therefore an ordinary capture.
bool CConsoleController::PixelShiftCapture() const {
  const int32_t index = m_s.pixelShiftIndex;
  return m_pixelShiftMode && (index > 1 || (index == 1 && Colour()));
}

CConsoleController::Refusal CConsoleController::RefusalOf(int id) const {
  // An empty result means that the command may run. The first reason that applies is returned, so
  // a capture with two obstacles names only the flat field.
  const CurrentSettingsRecord& s = m_s;
  switch (id) {
    case res::ID_CAPTURE_IMAGE: {
      // A factor above 1 is not enough to count as binned; one of the flags must be set as well. A
      // capture at factor 2 with both flags 0 passes.
      const FormatSetting& cap = s.captureFormat;
      if ((cap.factorX > 1 || cap.factorY > 1) && (cap.flagX != 0 || cap.flagY != 0) && m_engines &&
          m_engines->FlatFieldOn())
        return {"Flat field correction should not be used with binned captures.\nPlease use a capture resolution "
                "that is not binned.\nCapture will not be performed.",
                ""};
      if (PixelShiftCapture() && s.streamPixelFormat == 1) return {"Jitterex capture not supported with 16-bit output.", ""};
      return {};
    }
    case res::ID_FFC_GENERATE:
      if (s.previewFormat.factorX > 1 && (s.previewFormat.flagX & 1))
        return {"It is not possible to generate the flat field frame while in binning mode.", "PELLIX CAPTURE"};
      return {};
    case res::ID_SAVE_IMAGE_AS:
      if (s.still.Empty()) return {"There is no captured image to save.", ""};
      return {};
    default:
      return {};
  }
}

std::vector<int> CConsoleController::DisabledControls() const {
  // The list is empty with an open camera. InitCamera walks it only in demo mode and grays each
  // control in it.
  if (CameraOpen()) return {};
  return {res::IDC_PLAY,        res::IDC_RECORD, res::IDC_EXPOSURE_SLIDER, res::IDC_ALT_EXPOSURE_SLIDER,
          res::IDC_GAIN_SLIDER, res::IDC_LOCK,   res::IDC_ALT_EXPOSURE};
}

// ---- commands ----

bool CConsoleController::Execute(int id) {
  // Returns true when the id was handled here and false when the caller has to deal with it.
  // Neither State nor RefusalOf is asked, so a grayed or refused command must be held back before
  // this call.
  CurrentSettingsRecord& s = m_s;
  for (const LightItem& l : kLightItems)
    if (l.id == id) {
      OnLightSource(id);
      return true;
    }
  for (const ZoomItem& z : kZoomItems)
    if (z.id == id) {
      OnZoom(id);
      return true;
    }
  for (size_t i = 0; i < std::size(kSharpenItems); ++i)
    if (kSharpenItems[i] == id) {
      // The index in kSharpenItems is the setting itself, and State compares against the same
      // index.
      m_sharpening = static_cast<int>(i);
      return true;
    }
  switch (id) {
    case res::ID_CAPTURE_IMAGE:
      CaptureImage();
      return true;
    case res::ID_FREQ_60:
      OnLightFrequency(60);
      return true;
    case res::ID_FREQ_50:
      OnLightFrequency(50);
      return true;
    case res::ID_FREQ_DC:
      OnLightFrequency(0);
      return true;
    case res::ID_PREVIEW_SPEED:
      OnPreviewSpeed();
      return true;
    case res::ID_PREVIEW_QUALITY:
      OnPreviewQuality();
      return true;
    case res::ID_CAPTURE_SPEED:
    case res::ID_CAPTURE_QUALITY:
      OnCaptureSpeed(id == res::ID_CAPTURE_SPEED);
      return true;
    case res::ID_FLIP_HORIZONTAL:
    case res::ID_FLIP_VERTICAL: {
      // The typed exposure is committed first, as a capture would.
      CaptureGuard();
      int& flag = id == res::ID_FLIP_HORIZONTAL ? s.horizontalMirror : s.verticalFlip;
      flag = flag ? 0 : 1;
      // One property holds both directions, so both flags are sent whichever one changed:
      // horizontal alone gives 1, vertical alone 2 and both 3.
      korcam_set_property(s.camera, KORCAM_PROP_FLIP, static_cast<float>(s.horizontalMirror + 2 * s.verticalFlip), 0);
      return true;
    }
    case res::ID_AVERAGING:
      s.averagingOn = s.averagingOn ? 0 : 1;
      return true;
    case res::ID_KEEP_ON_TOP:
      s.keepOnTop = s.keepOnTop ? 0 : 1;
      Notify(IConsoleListener::Change::kKeepOnTop);
      return true;
    case res::ID_SIXTEEN_BIT:
      s.sixteenBitOutput = s.sixteenBitOutput ? 0 : 1;
      // The stream follows at once (a width the camera refuses puts the flag back).
      ApplySampleWidth();
      Notify(IConsoleListener::Change::kSampleWidth);
      return true;
    case res::ID_PREVIEW_FRAMERATE:
      OnPreviewFrameRate();
      return true;
    case res::ID_COOLING_ON:
      OnCooling();
      return true;
    case res::ID_COOLING_SETTINGS:
      // With cooling off, TemperatureText switches the sensor property for a moment and calls wait
      // for 1000 ms, so this command can take a second to answer.
      Report(TemperatureText(wait), m_applicationTitle);
      return true;
    case res::ID_CAMERA_RESET:
      CameraReset();
      return true;
    case res::ID_LOAD_SETTINGS:
      OnLoadSettings();
      return true;
    case res::ID_FILE_SAVE:
      OnSaveSettings();
      return true;
    case res::ID_SAVE_SETTINGS_AS:
      OnSaveSettingsAs();
      return true;
    case res::ID_FFC_ENABLE:
      OnEnableFlatField();
      return true;
    case res::ID_FFC_GENERATE:
      OnGenerateFlatField();
      return true;
    case res::ID_FFC_LOAD:
      OnLoadFlatField();
      return true;
    case res::ID_FFC_SAVE:
      OnSaveFlatField();
      return true;
    case res::ID_PREVIEW_HISTOGRAM:
      CaptureGuard();
      if (switchHistogram) switchHistogram(!(m_engines && m_engines->HistogramOn()));
      return true;
    case res::ID_WB_GLOBAL:
      CaptureGuard();
      WhiteBalanceGlobal();
      return true;
    // The movie settings window (the view shows it) records with the typed exposure.
    case res::ID_AVI_SETTINGS:
    case res::ID_AVI_SETTINGS_BUTTON:
      CaptureGuard();
      return true;
    case res::ID_OVERLAY_PREVIEW:
      ToggleSwitch(ToolSwitch::kOverlayPreview);
      return true;
    case res::ID_OVERLAY_CAPTURE:
      ToggleSwitch(ToolSwitch::kOverlayCapture);
      return true;
    case res::ID_OVERLAY_ALPHA:
      ToggleSwitch(ToolSwitch::kOverlayAlpha);
      return true;
    default:
      return false;
  }
}

// The switch is set before the listener is told, so a listener that asks State in reply sees the
// new value.
void CConsoleController::ToggleSwitch(ToolSwitch which) {
  const bool on = !ToolSwitchOn(which);
  SetToolSwitch(which, on);
  if (m_listener) m_listener->ToolSwitchSet(which, on);
}

void CConsoleController::OnZoom(int id) {
  // Without a preview there is nothing to zoom.
  if (!m_s.preview) return;
  for (const ZoomItem& z : kZoomItems)
    if (z.id == id) m_shownZoom = z.zoom;
  Notify(IConsoleListener::Change::kZoom);
}

// Takes the value that kLightItems pairs with the id. InitQualityAndLightSource sends the stored
// value again at every camera initialisation.
void CConsoleController::OnLightSource(int id) {
  for (const LightItem& l : kLightItems)
    if (l.id == id) m_s.lightSource = l.value;
  korcam_set_property(m_s.camera, KORCAM_PROP_LIGHT_SOURCE, m_s.lightSource, 0);
}

void CConsoleController::OnLightFrequency(int32_t frequency) {
  CurrentSettingsRecord& s = m_s;
  // The frequency is stored before anything can fail. It stays when there is no flicker period or
  // no exposure control, and also when the new exposure is refused.
  s.lightFrequency = frequency;
  const float period = FlickerPeriod(frequency);
  if (period <= 0 || !s.exposureControl) return;
  float e = RoundToLightFrequency(s.exposure, frequency);
  const float m = ExposureLimit();
  // Cutting to the limit itself could leave part of a flicker period and bring banding back, so
  // the largest whole multiple is taken. With a period of 10 and a limit of 45, an exposure of 50
  // becomes trunc(4.5) * 10 = 40.
  if (m < e) e = std::trunc(m / period) * period;
  // 0 means refused. The record takes the new exposure only after success, so the shown value
  // stays with the last one accepted.
  if (s.exposureControl->SetExposure(e, AeFlags()) == 0) {
    Report("Fail to set to new exposure since it exceeds maximum exposure.", "Error - Exposure Adjustment");
    return;
  }
  s.exposure = e;
  ShowExposures();
  Notify(IConsoleListener::Change::kExposure);
}

void CConsoleController::OnPreviewQuality() {
  CurrentSettingsRecord& s = m_s;
  const int32_t id = s.cameraModelId;
  // Set before the exposure control is checked, so the menu follows the choice even without one.
  // UpdateTapMode reads it too and does nothing unless the choice is 1.
  m_previewChoice = 2;
  if (Colour())
    korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, IsPreviewQualityEightModel(id) ? 8.0f : 2.0f, 0);
  s.previewQuality = ModelIn(id, {134, 390, 422}) ? 8.0f : 2.0f;
  CExposureControl* ec = s.exposureControl;
  if (!ec) return;
  if (IsPreviewQualityOneModel(id)) {
    ec->SelectRate(0);
    ec->SetFrozen(1);
    Notify(IConsoleListener::Change::kPreviewFrameSize);
  }
  // Changing the tap mode changes which frame rates are possible, so the stream is suspended while
  // the mode is written and the rate table rebuilt. The present exposure is then set again under
  // the new table.
  ec->SuspendStream();
  korcam_set_property(s.camera, KORCAM_PROP_TAP_MODE, 0.0f, 0);
  ec->EnableAllRates();
  ec->BuildRateTable();
  ec->ResumeStream();
  ec->SetExposure(ec->GetExposure(), AeFlags());
}

// The counterpart of OnPreviewQuality, also used by ApplyDefaultSettings. The tap mode is left to
// UpdateTapMode, since in this choice it depends on the exposure.
void CConsoleController::OnPreviewSpeed() {
  CurrentSettingsRecord& s = m_s;
  const int32_t id = s.cameraModelId;
  m_previewChoice = 1;
  if (Colour())
    korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, IsPreviewQualityEightModel(id) ? 8.0f : 1.0f, 0);
  s.previewQuality = 1.0f;
  if (s.exposureControl && IsPreviewQualityOneModel(id)) {
    s.exposureControl->SetFrozen(0);
    s.exposureControl->SelectRate(1);
  }
  UpdateTapMode();
}

// Works out the tap mode and, on model 1809, the usable rates from the present exposure, and
// restarts the stream only if one of them changed. Other models than the four listed, and the
// quality choice, are left alone.
void CConsoleController::UpdateTapMode() {
  CurrentSettingsRecord& s = m_s;
  const int32_t id = s.cameraModelId;
  CExposureControl* ec = s.exposureControl;
  if (!ec || !ModelIn(id, {1555, 1809, 1811, 1814}) || m_previewChoice != 1) return;
  float tap = 0;
  uint32_t flags = 0;
  korcam_get_property(s.camera, KORCAM_PROP_TAP_MODE, &tap, &flags);
  const float e = ec->GetExposure();
  bool changeTap = false, rebuild = false;
  // At 66.0 and above the tap mode is 0. At 65.9 it is 1.0 on model 1809 and 4.0 on the other
  // three, but only a mode of 0 is replaced.
  if (e >= 66.0f) {
    if (tap != 0.0f) {
      tap = 0.0f;
      changeTap = rebuild = true;
      if (id == 1809 && ec->GetRateIndex() == 2) ec->SetRateIndex(3);
    }
  } else {
    if (tap == 0.0f) {
      tap = id == 1809 ? 1.0f : 4.0f;
      changeTap = rebuild = true;
    }
    if (id == 1809) {
      const int32_t n = ec->GetRateCount();
      // A negative count is taken as 0 so that it cannot become a huge vector size. The usable
      // list starts with every rate enabled.
      std::vector<int32_t> old(static_cast<size_t>(std::max(n, 0))), usable(old.size(), 1);
      if (n > 0) ec->GetRateEnabled(old.data(), n);
      // In fast mode with tap mode 1 all rates stay usable and index 2 moves up to 3. Otherwise
      // the last rate is switched off, so four rates give 1, 1, 1, 0, and a selected index 3 steps
      // down to 2.
      if (ec->fastMode && tap == 1.0f) {
        if (ec->GetRateIndex() == 2) {
          ec->SetRateIndex(3);
          rebuild = true;
        }
      } else if (n > 0) {
        usable.back() = 0;
        if (ec->GetRateIndex() == 3) {
          ec->SetRateIndex(2);
          rebuild = true;
        }
      }
      // Comparing with the enabled list as it was avoids suspending the stream when nothing has
      // changed.
      if (usable != old) rebuild = true;
      if (n > 0) ec->SetRateEnabled(usable.data(), n);
    }
  }
  // The enabled rates and the index are already set here, because BuildRateTable has to work from
  // them. The tap mode is written before the rebuild for the same reason.
  if (changeTap || rebuild) {
    ec->SuspendStream();
    if (changeTap) korcam_set_property(s.camera, KORCAM_PROP_TAP_MODE, tap, 0);
    if (rebuild) ec->BuildRateTable();
    ec->ResumeStream();
  }
  // The exposure is set again even when no mode changed. A negative value means that the control
  // has none to give, as in ReadBackExposure.
  if (e >= 0) ec->SetExposure(e, AeFlags());
}

void CConsoleController::OnCaptureSpeed(bool speed) {
  CurrentSettingsRecord& s = m_s;
  float mn = 0, mx = 0, def = 0;
  uint32_t flags = 0;
  korcam_property_range(s.camera, KORCAM_PROP_READOUT_SPEED, &mn, &mx, &def, &flags);
  // The lower end of the range is the fast readout and the upper end the quality one: with a range
  // of 0 to 1, speed writes 0 and quality writes 1.
  korcam_set_property(s.camera, KORCAM_PROP_READOUT_SPEED, speed ? mn : mx, flags);
  korcam_set_property(s.camera, KORCAM_PROP_TAP_ALIGNMENT, 0.0f, flags);
  s.captureQualitySpeed = speed ? 1 : 0;
}

void CConsoleController::InitCaptureQuality() {
  float mn = 0, mx = 0, def = 0;
  uint32_t flags = 0;
  // A camera offers the choice only if the range can be read and reaches at least 1; a range of 0
  // to 0 leaves nothing to choose. Otherwise speed is stored, and the menu items are grayed
  // through this flag.
  m_captureQualityOffered =
      korcam_property_range(m_s.camera, KORCAM_PROP_READOUT_SPEED, &mn, &mx, &def, &flags) && mx >= 1.0f;
  if (!m_captureQualityOffered) {
    m_s.captureQualitySpeed = 1;
    return;
  }
  // Writes the stored choice to the camera, so that a loaded setting takes effect without a
  // command.
  OnCaptureSpeed(m_s.captureQualitySpeed != 0);
}

void CConsoleController::InitQualityAndLightSource() {
  CurrentSettingsRecord& s = m_s;
  const int32_t id = s.cameraModelId;
  // The model's own value is written before the property is read, so the record ends up with what
  // the camera really holds. If the read fails, the stored quality stays.
  if (IsPreviewQualityEightModel(id)) korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, 8.0f, 0);
  if (IsPreviewQualityOneModel(id)) korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, 1.0f, 0);
  uint32_t flags = 0;
  float quality = s.previewQuality;
  if (korcam_get_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, &quality, &flags)) s.previewQuality = quality;
  const int q = static_cast<int>(s.previewQuality);
  CExposureControl* ec = s.exposureControl;
  // Any other value keeps the choice shown so far.
  if (q == 1 || IsPreviewQualityEightModel(id)) {
    m_previewChoice = 1;
    // Models of this group tie the choice to the rate: speed uses rate 1 with the table free, and
    // quality uses rate 0 with it frozen.
    if (ec && IsPreviewQualityOneModel(id)) {
      ec->SelectRate(1);
      ec->SetFrozen(0);
    }
  } else if (q == 2) {
    m_previewChoice = 2;
    if (ec && IsPreviewQualityOneModel(id)) {
      ec->SelectRate(0);
      ec->SetFrozen(1);
    }
  }
  korcam_set_property(s.camera, KORCAM_PROP_LIGHT_SOURCE, s.lightSource, flags);
}

// Called by StartUp before the stored settings are loaded. CameraReset goes straight to InitCamera
// and does not pass here.
void CConsoleController::BeginInitialisation() {
  m_pixelShiftMode = false;
  m_sharpening = 0;
  m_s.pixelShiftIndex = 0;
}

void CConsoleController::TakeCameraModel() {
  // Needs the model id in the record. A pixel-shift camera forces the resolution lock on, while
  // another camera leaves the lock as it was.
  m_pixelShiftMode = m_s.cameraPresent && IsPixelShiftCamera(m_s.cameraModelId);
  if (m_pixelShiftMode) m_resolutionLock = true;
  // A new initialisation shows no still until one is captured.
  m_stillOffered = false;
}

// Fills the record and the settings in m with defaults, taking gains and tone from the camera
// where it gives them. Apart from what OnPreviewSpeed sends and the gain written at the end, the
// values are only stored here.
void CConsoleController::ApplyDefaultSettings(CCameraSettings& m) {
  CurrentSettingsRecord& s = m_s;
  // Gives the camera's own default, or the fallback when the range cannot be read: contrast
  // becomes 1.0 on a camera that does not report it.
  auto cameraDefault = [&](int32_t id, float fallback) {
    float lo = 0, hi = 0, def = 0;
    uint32_t flags = 0;
    return korcam_property_range(s.camera, id, &lo, &hi, &def, &flags) ? def : fallback;
  };
  s.lightSource = 1.0f;
  s.previewFormat.factorX = s.previewFormat.factorY = 1;
  s.previewFormat.flagX = s.previewFormat.flagY = 0;
  s.wbTargetRed = s.wbTargetGreen = s.wbTargetBlue = 255;
  s.previewFormat.width = 640;
  s.previewFormat.height = 480;
  // 0 marks the capture size as not chosen; TakeCameraFormat then copies the preview format into
  // it.
  s.captureFormat.width = s.captureFormat.height = 0;
  s.previewFormat.xOffset = s.previewFormat.yOffset = 0;
  s.streamPixelFormat = 0;
  s.histogramOn = 0;
  s.lightFrequency = 0;
  s.verticalFlip = s.horizontalMirror = 0;
  m.highlightSaturated = 0;
  // The saturation overlay's own defaults: a red ramp over the band 239..255 in every channel (per
  // byte of the blue-first frames, red is the last).
  m.saturationViewColours = m.saturationDisplayCount = 0;
  for (int k = 0; k < 3; ++k) {
    // In the byte order blue, green, red the ramp runs from 50, 50, 255 to 0, 0, 255, so red stays
    // full while the other two fade.
    m.rampStart[k] = k == 2 ? 255 : 50;
    m.rampEnd[k] = k == 2 ? 255 : 0;
    m.bandLow[k] = 239;
    m.bandHigh[k] = 255;
  }
  m.monoRampStart = m.monoRampEnd = 0;
  m.monoBandLow = 239;
  m.monoBandHigh = 255;
  s.compactLayout = 0;
  s.red = cameraDefault(KORCAM_PROP_GAIN_RED, 1.0f);
  s.green1 = cameraDefault(KORCAM_PROP_GAIN_GREEN1, 1.0f);
  s.green2 = cameraDefault(KORCAM_PROP_GAIN_GREEN2, 1.0f);
  s.blue = cameraDefault(KORCAM_PROP_GAIN_BLUE, 1.0f);
  s.previewZoom = 1.0f;
  s.extendedRange = 0;
  s.contrast = cameraDefault(KORCAM_PROP_CONTRAST, 1.0f);
  s.brightness = cameraDefault(KORCAM_PROP_BRIGHTNESS, 0.0f);
  s.gamma = cameraDefault(KORCAM_PROP_GAMMA, 1.5f);
  s.hue = cameraDefault(KORCAM_PROP_HUE, 0.0f);
  s.saturation = cameraDefault(KORCAM_PROP_SATURATION, 1.0f);
  s.keepOnTop = 1;
  s.stillPath = "*.bmp";
  s.viewerZoom = 1.0f;
  s.captureFollowsPreview = 1;
  s.mainX = s.mainY = 0;
  s.viewerX = s.viewerY = 0;
  s.movieKind = 0;
  s.moviePath.clear();
  s.movieDuration = 15;
  s.movieWhilePreviewing = 1;
  s.movieIndexOn = 0;
  s.movieIndexStart = 0;
  s.movieIndexInterval = 1;
  s.converterSource.clear();
  s.converterDestination.clear();
  s.converterKind = 0;
  s.autoExposure = 0;
  // StartAutoExposure casts the target to a byte for cameras without their own control, so it has
  // to stay within 0 to 255.
  s.aeTarget = 127.0f;
  s.averagingOn = 0;
  m.autoSaveOn = m.autoSaveOverwrite = m.autoSaveCounter = 0;
  m.autoSaveDigits = 4;
  m.autoSavePrefix.clear();
  s.sixteenBitOutput = 0;
  float lo = 0, hi = 0, def = 0;
  uint32_t flags = 0;
  // Unlike the other values, the exposure is the camera's present one and not the default of its
  // range. Without a readable range the stored exposure stays.
  if (korcam_property_range(s.camera, KORCAM_PROP_EXPOSURE, &lo, &hi, &def, &flags)) {
    float now = -1.0f;
    korcam_get_property(s.camera, KORCAM_PROP_EXPOSURE, &now, &flags);
    s.exposure = now;
  }
  // The capture follows the preview by default, so both exposures start equal.
  s.alternateExposure = s.exposure;
  m_recentSettingsName.clear();
  m_resolutionLock = false;
  OnPreviewSpeed();
  // The range default is in camera units: the camera gets it back as it is, the setting its display value.
  const float cameraGain = cameraDefault(KORCAM_PROP_GAIN, CameraGainFromDisplay(s.cameraModelId, 1.0f));
  // The fallback above was converted to camera units first, so this conversion back to display
  // units is right for either source.
  s.gain = DisplayGainFromCamera(s.cameraModelId, cameraGain);
  if (IsCoolingModel(s.cameraModelId)) s.coolingOn = 0;
  korcam_set_property(s.camera, KORCAM_PROP_GAIN, cameraGain, 0);
}

int32_t CConsoleController::OnStreamFrameTick(void* context, uint8_t*, uint32_t) {
  // The context is the controller that registered the callback. ShutDown and the destructor remove
  // the callback before that pointer can go stale.
  auto* self = static_cast<CConsoleController*>(context);
  if (self->m_listener) self->m_listener->FrameTick();
  return 1;
}

// An id of -1 means that no callback is registered. InitPreviewFrameRate, ShutDown and the
// destructor all rely on it, so it is reset as soon as the callback is removed.
void CConsoleController::OnPreviewFrameRate() {
  CurrentSettingsRecord& s = m_s;
  if (s.frameRateDisplay) {
    s.frameRateDisplay = 0;
    korcam_remove_stream_callback(s.camera, m_frameRateCallbackId);
    m_frameRateCallbackId = -1;
    Notify(IConsoleListener::Change::kFrameRateDisplay);
  } else {
    s.frameRateDisplay = 1;
    m_frameRateCallbackId = korcam_add_stream_callback(s.camera, &CConsoleController::OnStreamFrameTick, this);
  }
}

void CConsoleController::InitPreviewFrameRate() {
  // The display can be on from the stored settings without a callback yet. The test of the id
  // prevents a second registration when a camera reset initialises again, which would count each
  // frame twice.
  if (m_s.frameRateDisplay && m_frameRateCallbackId < 0)
    m_frameRateCallbackId = korcam_add_stream_callback(m_s.camera, &CConsoleController::OnStreamFrameTick, this);
}

// Brings the record back to the exposure the control really has, for use after a refused change. A
// negative value means there is none, and the record stays as it is.
void CConsoleController::ReadBackExposure() {
  if (!m_s.exposureControl) return;
  const float kept = m_s.exposureControl->GetExposure();
  if (kept < 0) return;
  m_s.exposure = kept;
  if (m_s.captureFollowsPreview) m_s.alternateExposure = kept;
}

uint32_t CConsoleController::ExposureRangeFlags() const {
  float mn = 0, mx = 0, def = 0;
  uint32_t flags = 0;
  korcam_property_range(m_s.camera, KORCAM_PROP_EXPOSURE, &mn, &mx, &def, &flags);
  // The flags stay 0 if the range cannot be read, which the auto exposure methods take as a camera
  // without its own control.
  return flags;
}

namespace {
// Lamps flicker at twice the mains frequency, so the period in milliseconds is half a mains cycle:
// 500 / 50 = 10 and 500 / 60 = about 8.33. Any other frequency gives 0, for no flicker to respect.
float FlickerOf(int32_t frequency) { return frequency == 60 || frequency == 50 ? 500.0f / frequency : 0.0f; }
}  // namespace

bool CConsoleController::StartAutoExposure(uint32_t rangeFlags) {
  CurrentSettingsRecord& s = m_s;
  // A camera with its own control gets the exposure with the flag first and then the target. For
  // other cameras the library runs the control and is given target and flicker period in one call.
  if (rangeFlags & KORCAM_FLAG_CAMERA_AE) {
    if (s.exposureControl) s.exposureControl->SetExposure(s.exposure, KORCAM_FLAG_CAMERA_AE);
    if (korcam_set_property(s.camera, KORCAM_PROP_AE_TARGET, s.aeTarget, KORCAM_FLAG_CAMERA_AE)) return true;
    Report("Failed to set exposure target.", "");
    return false;
  }
  if (korcam_auto_exposure_on(s.camera, static_cast<uint8_t>(s.aeTarget), 0, 0, 0, 0, FlickerOf(s.lightFrequency)))
    return true;
  Report("Failed to enable continuous auto exposure.", "");
  return false;
}

void CConsoleController::StopAutoExposure(uint32_t rangeFlags) {
  CurrentSettingsRecord& s = m_s;
  if (rangeFlags & KORCAM_FLAG_CAMERA_AE) {
    // The exposure is rounded to the light frequency and then held to the limit, so that the
    // manual exposure which takes over is one the control should accept.
    s.exposure = std::min(RoundToLightFrequency(s.exposure, s.lightFrequency), ExposureLimit());
    if (!s.exposureControl || !s.exposureControl->SetExposure(s.exposure, 0)) {
      Report("Failed to set exposure.", "");
      // After a refusal the record would hold an exposure the camera does not use, so the
      // control's own value is read back.
      ReadBackExposure();
    }
  } else if (!korcam_auto_exposure_off(s.camera)) {
    Report("Failed to disable continuous auto exposure.", "");
  }
  // Done after either branch, so the capture exposure also follows a value that was read back.
  if (s.captureFollowsPreview) s.alternateExposure = s.exposure;
}

// A camera with its own control takes the target as a property; for others the library's control
// is started again with the new one. The record changes only on success, and an unreadable range
// counts as unchanged without a report.
CConsoleController::GainResult CConsoleController::SetAeTarget(float target) {
  CurrentSettingsRecord& s = m_s;
  float mn = 0, mx = 0, def = 0;
  uint32_t flags = 0;
  if (!korcam_property_range(s.camera, KORCAM_PROP_EXPOSURE, &mn, &mx, &def, &flags)) return GainResult::kUnchanged;
  const bool ok = (flags & KORCAM_FLAG_CAMERA_AE)
                      ? korcam_set_property(s.camera, KORCAM_PROP_AE_TARGET, target, KORCAM_FLAG_CAMERA_AE) != 0
                      : korcam_auto_exposure_on(s.camera, static_cast<uint8_t>(target), 0, 0, 0, 0,
                                                FlickerOf(s.lightFrequency)) != 0;
  if (ok) {
    s.aeTarget = target;
    return GainResult::kSet;
  }
  Report("Failed to set the exposure target.", "");
  return GainResult::kRefused;
}

bool CConsoleController::CoolingOn() {
  const CurrentSettingsRecord& s = m_s;
  // Both writes carry the flag that turns cooling on. The second is skipped if the first fails, so
  // the error number reported below belongs to the write that failed.
  if (korcam_set_property(s.camera, KORCAM_PROP_TEMPERATURE, s.coolingTarget, KORCAM_FLAG_COOLING_ON) &&
      korcam_set_property(s.camera, KORCAM_PROP_COOLING, s.coolingTarget, KORCAM_FLAG_COOLING_ON))
    return true;
  Report("Error " + std::to_string(korcam_last_error()), m_applicationTitle);
  return false;
}

void CConsoleController::CoolingOff() {
  // The same two writes with flag 0 end the cooling; the target is passed along unchanged.
  korcam_set_property(m_s.camera, KORCAM_PROP_TEMPERATURE, m_s.coolingTarget, 0);
  korcam_set_property(m_s.camera, KORCAM_PROP_COOLING, m_s.coolingTarget, 0);
}

void CConsoleController::OnCooling() {
  m_s.coolingTarget = kCoolingTarget;
  m_s.coolingOn = m_s.coolingOn ? 0 : 1;
  // A failed start is reported; the flag (and so the item) stays on.
  if (m_s.coolingOn)
    CoolingOn();
  else
    CoolingOff();
}

// Runs at each camera initialisation. The off state is written as well, so a camera left cooling
// does not go on against the stored setting.
void CConsoleController::ApplyStoredCooling() {
  if (!IsCoolingModel(m_s.cameraModelId)) return;
  // The target stays as it is (0.0 until the Cooling On command has set its own).
  if (m_s.coolingOn)
    CoolingOn();
  else
    CoolingOff();
}

// Exit calls this while the camera is still open and before the stream stops, since both cooling
// and callback need the handle. Resetting the id keeps a second call and the destructor from
// removing the callback again.
void CConsoleController::ShutDown() {
  if (CameraOpen()) {
    static constexpr int32_t kCooledModels[] = {165, 485, 138, 421, 346, 431, 1809, 394, 650};
    if (std::find(std::begin(kCooledModels), std::end(kCooledModels), m_s.cameraModelId) != std::end(kCooledModels))
      CoolingOff();
  }
  if (m_frameRateCallbackId >= 0 && m_s.camera) korcam_remove_stream_callback(m_s.camera, m_frameRateCallbackId);
  m_frameRateCallbackId = -1;
}

// With the extended range the camera's own maximum counts, otherwise the ceiling of the slider.
// OnLightFrequency and StopAutoExposure hold their exposures to it.
float CConsoleController::ExposureLimit() const {
  return m_s.extendedRange ? m_s.exposureMaximum : static_cast<float>(m_s.exposureSliderCeiling);
}

// The capture has a limit of its own only when it does not follow the preview and the control
// knows one; -1.0 marks a still maximum that is not known.
float CConsoleController::AlternateLimit() const {
  const CurrentSettingsRecord& s = m_s;
  if (s.captureFollowsPreview || !s.exposureControl || s.exposureControl->stillMaximum == -1.0f)
    return ExposureLimit();
  return s.exposureControl->stillMaximum;
}

void CConsoleController::ToggleCompactLayout() {
  m_s.compactLayout = m_s.compactLayout ? 0 : 1;
  Notify(IConsoleListener::Change::kCompactLayout);
}

void CConsoleController::ToggleResolutionLock() {
  m_resolutionLock = !m_resolutionLock;
  Notify(IConsoleListener::Change::kResolutionLock);
  // Locked, the capture row follows the preview row chosen now.
  if (m_resolutionLock) ChoosePreviewRow(m_previewRow);
}

// ---- gain and white balance ----

int32_t CConsoleController::GainSliderPosition() const {
  // Works in display units, like the stored gain and its limits, so no camera conversion is needed
  // here.
  return LinearValueToSliderPos(m_s.gain, m_s.gainMinimum, m_s.gainMaximum, static_cast<float>(m_s.gainSliderSteps));
}

CConsoleController::GainResult CConsoleController::SetGainFromSlider(int32_t position) {
  CurrentSettingsRecord& s = m_s;
  // A position that already belongs to the stored gain writes nothing, so placing the slider to
  // show the gain does not change it. Equal limits give no range to convert with.
  if (!s.camera || s.gainMinimum == s.gainMaximum || position == GainSliderPosition()) return GainResult::kUnchanged;
  const float gain =
      LinearSliderPosToValue(position, s.gainMinimum, s.gainMaximum, static_cast<float>(s.gainSliderSteps));
  if (korcam_set_property(s.camera, KORCAM_PROP_GAIN, CameraGainFromDisplay(s.cameraModelId, gain), 0)) {
    s.gain = gain;
    return GainResult::kSet;
  }
  Report("Failed to set the gain.", "Error - Gain Adjustment");
  // After a refusal the camera's real gain is read and converted to display units, so the slider
  // can go back to the value in force.
  float value = 0;
  uint32_t flags = 0;
  if (korcam_get_property(s.camera, KORCAM_PROP_GAIN, &value, &flags))
    s.gain = DisplayGainFromCamera(s.cameraModelId, value);
  return GainResult::kRefused;
}

// Gains come from the camera into the record, while contrast, brightness, gamma, hue and
// saturation go the other way, from the record to the camera. The result tells InitCamera whether
// the gain controls can be shown.
bool CConsoleController::ReadGainAndTone() {
  CurrentSettingsRecord& s = m_s;
  const int32_t id = s.cameraModelId;
  float mn = 0, mx = 0, def = 0, value = 0;
  uint32_t flags = 0;
  // Without a readable range the stored display values stay as they are: they are display units
  // already and must not be converted again.
  if (korcam_property_range(s.camera, KORCAM_PROP_GAIN, &mn, &mx, &def, &flags)) {
    DisplayGainLimits(id, mn, mx, &s.gainMinimum, &s.gainMaximum);
    if (korcam_get_property(s.camera, KORCAM_PROP_GAIN, &value, &flags)) s.gain = DisplayGainFromCamera(id, value);
  }
  // Equal limits leave no range for the slider, whether the camera gave them or they were stored
  // so. The gain is then not corrected against them.
  const bool valid = s.gainMinimum != s.gainMaximum;
  if (!valid)
    Report("The gain readings are invalid", "Error - Initializing");
  else  // out of range, above the maximum too, starts at the minimum
    s.gain = OutOfRangeBecomes(s.gain, s.gainMinimum, s.gainMaximum, s.gainMinimum);
  for (int i = 0; i < 4; ++i) {
    // A gain that cannot be read keeps its stored value, and its limits are kept in the same way.
    // Each channel is handled alone, so one failure does not affect the others.
    if (korcam_get_property(s.camera, kColourGainIds[i], &value, &flags)) *ColourGain(s, i) = value;
    if (korcam_property_range(s.camera, kColourGainIds[i], &mn, &mx, &def, &flags)) {
      s.colourGainLimits[i][0] = mn;
      s.colourGainLimits[i][1] = mx;
    }
  }
  const std::pair<int32_t, float> tones[] = {{KORCAM_PROP_CONTRAST, s.contrast},
                                             {KORCAM_PROP_BRIGHTNESS, s.brightness},
                                             {KORCAM_PROP_GAMMA, s.gamma},
                                             {KORCAM_PROP_HUE, s.hue},
                                             {KORCAM_PROP_SATURATION, s.saturation}};
  for (const auto& [prop, v] : tones) korcam_set_property(s.camera, prop, v, flags);
  return valid;
}

// Nothing is touched until the user agrees. The engines pause and the stream stops before the
// reset, the default settings are loaded over the reset values, and InitCamera then sets the
// camera up from the record.
void CConsoleController::CameraReset() {
  CurrentSettingsRecord& s = m_s;
  if (!s.camera || !m_host) return;
  if (!m_host->AskOkCancel("This will reset the camera.  OK to continue?", "Camera Reset")) return;
  m_host->PauseAllEngines();
  korcam_stream_control(s.camera, KORCAM_STREAM_STOP, nullptr);
  ResetCameraToDefaults();
  m_host->LoadDefaultSettings();
  InitCamera();
  m_host->GiveMovieSettings();
  // The record's flip flags are sent again after the reset, as 1 for horizontal plus 2 for
  // vertical. Any non-zero flag counts as on, so the sum stays within 0 to 3.
  korcam_set_property(s.camera, KORCAM_PROP_FLIP,
                      static_cast<float>((s.horizontalMirror ? 1 : 0) + (s.verticalFlip ? 2 : 0)), 0);
  m_host->ResumeAllEngines();
  // Choosing the same row again brings back the user's preview resolution, because
  // ResetCameraToDefaults has sent the first row.
  ChoosePreviewRow(m_previewRow);
}

void CConsoleController::ResetCameraToDefaults() {
  CurrentSettingsRecord& s = m_s;
  const int32_t id = s.cameraModelId;
  if (!korcam_reset_camera(s.camera)) Report("Cannot reset camera.", "Error - Camera Reset");
  // Taking the front of an empty list is undefined, so a missing table or one without rows skips
  // the format.
  if (CModeTable* table = s.modeTable; table && !table->PreviewRows().empty()) {
    KORCAM_FRAME_FORMAT f = CModeTable::RowToFormat(table->PreviewRows().front(), 0);
    table->FitToSensor(f);
    korcam_set_format(s.camera, &f, 99999.0f);
  }
  korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, IsPreviewQualityEightModel(id) ? 8.0f : 1.0f, 0);
  float mn = 0, mx = 0, def = 0;
  uint32_t flags = 0;
  auto defaultOf = [&](int32_t prop, float fallback) {
    return korcam_property_range(s.camera, prop, &mn, &mx, &def, &flags) ? def : fallback;
  };
  // The exposure comes from the control and not from the range's default; a negative value is no
  // exposure and leaves the stored one.
  if (korcam_property_range(s.camera, KORCAM_PROP_EXPOSURE, &mn, &mx, &def, &flags) && s.exposureControl) {
    const float e = s.exposureControl->GetExposure();
    if (e >= 0) s.exposure = e;
  }
  s.gain = defaultOf(KORCAM_PROP_GAIN, 1.0f);
  for (int i = 0; i < 4; ++i) *ColourGain(s, i) = defaultOf(kColourGainIds[i], 1.0f);
  s.gamma = defaultOf(KORCAM_PROP_GAMMA, 1.5f);
  s.brightness = defaultOf(KORCAM_PROP_BRIGHTNESS, 0.0f);
  s.contrast = defaultOf(KORCAM_PROP_CONTRAST, 1.0f);
  s.hue = defaultOf(KORCAM_PROP_HUE, 0.0f);
  s.saturation = defaultOf(KORCAM_PROP_SATURATION, 1.0f);
  s.alternateExposure = s.exposure;
  korcam_set_property(s.camera, KORCAM_PROP_GAIN, ResetGainWritten(id, s.gain), 0);
  WriteColourGains(false);
  const std::pair<int32_t, float> tones[] = {{KORCAM_PROP_GAMMA, s.gamma},
                                             {KORCAM_PROP_CONTRAST, s.contrast},
                                             {KORCAM_PROP_BRIGHTNESS, s.brightness},
                                             {KORCAM_PROP_HUE, s.hue},
                                             {KORCAM_PROP_SATURATION, s.saturation}};
  for (const auto& [prop, v] : tones) korcam_set_property(s.camera, prop, v, 0);
}

// With unity the camera gets 1.0 on all four channels while the record keeps the user's gains,
// which NeutraliseGainsIfBinned relies on.
void CConsoleController::WriteColourGains(bool unity) {
  for (int i = 0; i < 4; ++i)
    korcam_set_property(m_s.camera, kColourGainIds[i], unity ? 1.0f : *ColourGain(m_s, i), 0);
}

void CConsoleController::NeutraliseGainsIfBinned() {
  CurrentSettingsRecord& s = m_s;
  if (!IsBinningNeutralisesGainsModel(s.cameraModelId) || !Colour()) return;
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  // The live format is asked, not the stored one, so this has to run after SendPreviewFormat. If
  // it cannot be read, the gains stay.
  if (!korcam_get_format(s.camera, &f, &rate) || f.flags_y != 1) return;
  // The first four places hold the gains in the order of kColourGainIds and the fifth the preview
  // quality. They are saved before both are overwritten in the camera.
  for (int i = 0; i < 4; ++i) s.savedGains[i] = *ColourGain(s, i);
  s.savedGains[4] = s.previewQuality;
  WriteColourGains(true);
  korcam_set_property(s.camera, KORCAM_PROP_PREVIEW_QUALITY, 0.0f, 0);
}

void CConsoleController::Settle(int ms) {
  // The wait is supplied from outside; without it the white balance steps follow one another with
  // no pause.
  if (settle) settle(ms);
}

void CConsoleController::WhiteBalanceGlobal() {
  CurrentSettingsRecord& s = m_s;
  if (!s.camera) return;
  // These two models are balanced from the means of their own frames instead of by the library's
  // steps.
  if (s.cameraModelId == 390 || s.cameraModelId == 422) {
    WhiteBalanceByFrameMeans();
    return;
  }
  const TargetRatios t = ComputeTargetRatios(s.wbTargetRed, s.wbTargetGreen, s.wbTargetBlue);
  // The wait grows with the exposure so that frames taken with the new gains arrive before the
  // next step: an exposure of 50 gives 50 * 6 + 150 = 450 ms.
  const int wait = static_cast<int>(s.exposure * 6 + 150);
  // Each step works on the result of the one before, so the four bring the gains closer in turn.
  // The full balance then finishes over the whole preview, and its gains are read into the record.
  for (int i = 0; i < 4; ++i) {
    korcam_white_balance_step(s.camera, t.redToGreen, t.blueToGreen, 0, 0, s.previewFormat.width,
                              s.previewFormat.height);
    Settle(wait);
  }
  korcam_white_balance(s.camera, t.redToGreen, t.blueToGreen, 0, 0, s.previewFormat.width, s.previewFormat.height);
  ReadGainsBack(s);
}

bool CConsoleController::ToggleSpotArmed() {
  m_s.spotArmed = m_s.spotArmed ? 0 : 1;
  return m_s.spotArmed != 0;
}

void CConsoleController::WhiteBalanceSpotAt(int x, int y, float zoom) {
  CurrentSettingsRecord& s = m_s;
  // Cleared before the camera is checked, so one click uses up the armed state whatever follows.
  s.spotArmed = 0;
  if (!s.camera) return;
  const SpotWindow w =
      ComputeSpotWindow(x, y, 0, 0, zoom, s.halvedHeight != 0, s.previewFormat.width, s.previewFormat.height);
  // The gains start from 1.0, so the result depends on the spot and not on the balance that was
  // set before.
  for (int32_t id : kColourGainIds) korcam_set_property(s.camera, id, 1.0f, 0);
  const TargetRatios t = ComputeTargetRatios(s.wbTargetRed, s.wbTargetGreen, s.wbTargetBlue);
  const int wait = static_cast<int>(s.exposure * 6 + 150);
  for (int i = 0; i < 4; ++i) {
    korcam_white_balance_step(s.camera, t.redToGreen, t.blueToGreen, w.left, w.top, w.width, w.height);
    Settle(wait);
  }
  korcam_white_balance(s.camera, t.redToGreen, t.blueToGreen, w.left, w.top, w.width, w.height);
  ReadGainsBack(s);
}

// Balances by measuring: each round takes a frame, compares the four channel means with their
// average and writes new gains, so the next frame shows their effect. The stored gains change only
// at the end.
void CConsoleController::WhiteBalanceByFrameMeans() {
  CurrentSettingsRecord& s = m_s;
  korcam_set_property(s.camera, KORCAM_PROP_GAIN_GREEN1, 1.1f, 0);
  korcam_set_property(s.camera, KORCAM_PROP_GAIN_GREEN2, 1.1f, 0);
  Settle(700);
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  if (!korcam_get_format(s.camera, &f, &rate)) return;
  const int32_t w = f.width / std::max<int>(f.subsample_x, 1), h = f.height / std::max<int>(f.subsample_y, 1);
  const bool sixteen = f.pixel_format == KORCAM_PIXEL_GREY16;
  // One byte per pixel for the grey frame and two for a 16-bit one: 640 x 480 needs 307200 and
  // 614400 bytes. The second buffer stays empty for 8-bit streams.
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h), deep(sixteen ? static_cast<size_t>(w) * h * 2 : 0);
  // Kept outside the loop so that the gains of the last complete round survive when a later frame
  // fails.
  float next[4] = {s.red, s.green1, s.green2, s.blue};
  for (int round = 0; round < 6; ++round) {
    bool ok;
    if (sixteen) {
      // The means are taken over bytes, so a 16-bit frame is first converted to 8-bit grey with
      // the stored light source.
      KORCAM_CONVERSION_SETUP setup{};
      BuildConversionSetup(s.camera, {KORCAM_DEMOSAIC_HIGH_QUALITY, static_cast<int32_t>(s.lightSource)}, &setup);
      const KORCAM_CONVERSION c{setup.demosaic, setup.colour_correction};
      ok = korcam_take_video(s.camera, 1, deep.data()) &&
           korcam_convert_grey8(s.camera, grey.data(), deep.data(), w, h, 1, &c);
    } else {
      ok = korcam_take_video(s.camera, 1, grey.data()) != 0;
    }
    // Without a frame there are no means to balance on.
    if (!ok) break;
    const MosaicMeans m = ComputeMosaicMeans(grey.data(), w, h);
    const float means[4] = {m.red, m.green1, m.green2, m.blue};
    float current[4] = {1, 1, 1, 1};
    uint32_t flags = 0;
    // The means were measured with the gains the camera has now, so those are read instead of
    // assumed. An unreadable one counts as 1.0.
    for (int i = 0; i < 4; ++i)
      if (!korcam_get_property(s.camera, kColourGainIds[i], &current[i], &flags)) current[i] = 1.0f;
    // The average of the four means is the level each channel is steered to: means of 80, 100, 100
    // and 120 give 100, so the first has to rise and the last to fall.
    const float overall = (m.red + m.green1 + m.blue + m.green2) * 0.25f;
    for (int i = 0; i < 4; ++i) {
      float mn = 0, mx = 0, def = 0;
      uint32_t rf = 0;
      if (!korcam_property_range(s.camera, kColourGainIds[i], &mn, &mx, &def, &rf)) {
        Report("Failed to get range of gain color", "");
        mn = 1.0f;  // no range: the gain is not limited
        mx = 0.0f;
      }
      next[i] = FrameMeansGain(overall, current[i], means[i], mn, mx);
    }
    // Written only after all four are worked out, since they rest on the same frame. The wait
    // afterwards lets frames with the new gains arrive before the next round measures.
    for (int i = 0; i < 4; ++i) korcam_set_property(s.camera, kColourGainIds[i], next[i], flags);
    Settle(600);
  }
  for (int i = 0; i < 4; ++i) *ColourGain(s, i) = next[i];
}

std::string CConsoleController::TemperatureText(const std::function<void(int ms)>& wait) {
  const CurrentSettingsRecord& s = m_s;
  float value = 0;
  uint32_t flags = 0;
  bool read = false;
  if (s.coolingOn) {
    read = korcam_get_property(s.camera, KORCAM_PROP_TEMPERATURE, &value, &flags) != 0;
  } else {
    // With cooling off, the property is switched on with a target of 20.0 just for the reading,
    // and the wait gives the camera time to deliver a value. Without a wait function the reading
    // follows at once.
    korcam_set_property(s.camera, KORCAM_PROP_TEMPERATURE, 20.0f, KORCAM_FLAG_COOLING_ON);
    if (wait) wait(1000);
    read = korcam_get_property(s.camera, KORCAM_PROP_TEMPERATURE, &value, &flags) != 0;
    // Written without the flag, which ends the brief switching on. The value just read is passed
    // as target, or the stored target if the reading failed.
    korcam_set_property(s.camera, KORCAM_PROP_TEMPERATURE, read ? value : s.coolingTarget, 0);
  }
  if (!read) return "Current Temperature: not available";
  char text[64];
  std::snprintf(text, sizeof text, "Current Temperature: %.1f deg. C", static_cast<double>(value));
  return text;
}

}  // namespace kp::capture
