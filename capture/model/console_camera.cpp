// Camera initialisation's rules: the stream's format taken as the preview's, the stored preview
// format sent back, and the halved-height quirk of the models that have it.
#include <algorithm>

#include "capture/model/camera_rules.h"
#include "capture/model/command_ids.h"
#include "capture/model/console_controller.h"
#include "capture/model/exposure_control.h"
#include "capture/model/image_saver.h"
#include "capture/model/mode_table.h"

namespace kp::capture {

// Stops the stream, then puts the camera's present format into the record as the preview format.
// InitCamera calls it before SendPreviewFormat, which sends the stored preview format to the
// camera.
void CConsoleController::TakeCameraFormat() {
  CurrentSettingsRecord& s = m_s;
  korcam_stream_control(s.camera, KORCAM_STREAM_STOP, nullptr);
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  // A failed read keeps the stored preview format rather than taking a zeroed one.
  if (korcam_get_format(s.camera, &f, &rate)) {
    // A factor of 0 counts as 1, because the sizes below are divided by it.
    s.previewFormat.factorX = std::max<uint16_t>(f.subsample_x, 1);
    s.previewFormat.factorY = std::max<uint16_t>(f.subsample_y, 1);
    s.previewFormat.flagX = f.flags_x;
    s.previewFormat.flagY = f.flags_y;
    s.previewFormat.xOffset = f.x_offset;
    s.previewFormat.yOffset = f.y_offset;
    // The camera gives the window in sensor pixels, while the record keeps the delivered size:
    // 1280 wide at factor 2 is stored as 640.
    s.previewFormat.width = f.width / s.previewFormat.factorX;
    s.previewFormat.height = f.height / s.previewFormat.factorY;
  }
  s.streamPixelFormat = 0;
  // A capture size of 0 means that none has been chosen, as ApplyDefaultSettings leaves it;
  // capture then starts as a copy of the preview.
  if (s.captureFormat.width == 0 || s.captureFormat.height == 0) s.captureFormat = s.previewFormat;
  korcam_camera_id(s.camera, &s.cameraModelId);
  int32_t type = 0;
  if (korcam_interface_type(s.camera, &type) && type == KORCAM_INTERFACE_USB11)
    Report("The camera does not support USB1.1.  Plug it into a USB2.0 port.", "Error - Initializing");
  if (Colour()) WriteColourGains(false);
  InitCaptureQuality();
  InitPreviewFrameRate();
}

void CConsoleController::SendPreviewFormat() {
  CurrentSettingsRecord& s = m_s;
  ModeRow row;
  row.xOffset = s.previewFormat.xOffset;
  row.yOffset = s.previewFormat.yOffset;
  row.width = s.previewFormat.width;
  row.height = s.previewFormat.height;
  row.factorX = s.previewFormat.factorX;
  row.factorY = s.previewFormat.factorY;
  row.flagX = s.previewFormat.flagX;
  row.flagY = s.previewFormat.flagY;
  KORCAM_FRAME_FORMAT f = CModeTable::RowToFormat(row, 0);
  // A window larger than the sensor is cut to it; the preview then shows what the camera delivers.
  if (s.modeTable && s.modeTable->FitToSensor(f)) {
    s.previewFormat.xOffset = f.x_offset;
    s.previewFormat.yOffset = f.y_offset;
    // f holds sensor pixels, so the cut size is divided by the factor again before it goes into
    // the record.
    s.previewFormat.width = f.width / std::max<int>(f.subsample_x, 1);
    s.previewFormat.height = f.height / std::max<int>(f.subsample_y, 1);
  }
  const float rate = s.exposureControl ? s.exposureControl->GetFrameRate() : 0.0f;
  if (!korcam_set_format(s.camera, &f, rate)) Report("Set Format Failed", "Error - Initializing");
}

void CConsoleController::NoteHalvedHeight() {
  CurrentSettingsRecord& s = m_s;
  const FormatSetting& pf = s.previewFormat;
  if ((IsHalvedHeight36Model(s.cameraModelId) && pf.factorX == 3 && pf.factorY == 6) ||
      (IsHalvedHeight48Model(s.cameraModelId) && pf.factorX == 4 && pf.factorY == 8))
    s.halvedHeight = 1;
}

// The model id is the file name, so each camera model has its own last settings: model 424 gives
// "424.ptw". Nothing is put between folder and name, so the folder must end in its separator.
std::string CConsoleController::LastSettingsPath() const {
  return m_settingsFolder + std::to_string(m_s.cameraModelId) + ".ptw";
}

std::string CConsoleController::DefaultSettingsPath() const { return m_settingsFolder + "_default.ptw"; }

void CConsoleController::LoadLastSettings() {
  // The colour format decides how the file's gains are taken, so it is read first.
  float value = 0;
  uint32_t flags = 0;
  if (korcam_get_property(m_s.camera, KORCAM_PROP_COLOUR, &value, &flags)) m_s.colourFormat = value;
  if (m_host) m_host->LoadSettingsFile(LastSettingsPath(), true);
}

void CConsoleController::LoadDefaultSettings() {
  float value = 0;
  uint32_t flags = 0;
  if (korcam_get_property(m_s.camera, KORCAM_PROP_COLOUR, &value, &flags)) m_s.colourFormat = value;
  if (m_host) m_host->LoadSettingsFile(DefaultSettingsPath(), true);
}

// The stored settings are loaded before InitCamera, because its steps send values from the record
// to the camera. Without a camera, InitCamera still runs to gray the controls and show
// placeholders.
void CConsoleController::StartUp() {
  BeginInitialisation();
  if (!m_host) return;
  if (m_s.cameraPresent) {
    m_host->CreateToolWindows();
    LoadLastSettings();
  }
  m_host->SetUpSystemMenuAndIcons();
  InitCamera();
  m_host->PlaceMainWindow();
}

// Runs from StartUp and again from CameraReset, so its steps must bear repeating; only the title
// and toolbar are limited to the first run.
void CConsoleController::InitCamera() {
  if (!m_host) return;
  CurrentSettingsRecord& s = m_s;
  const bool camera = s.cameraPresent != 0;
  TakeCameraModel();
  if (m_firstInitialisation) {
    m_firstInitialisation = false;
    m_host->ShowTitleAndToolBar(camera);
  }
  if (!camera) {
    for (int id : DisabledControls()) m_host->EnableControl(id, false);
    m_host->ShowPlaceholders("0.0", "640 x 480");
  } else {
    TakeCameraFormat();
    // Pixel-shift cameras keep the resolutions locked.
    if (PixelShiftMode()) m_host->ShowControl(res::IDC_LOCK, false);
  }
  m_host->SetCommandText(res::ID_ABOUT, "About " + m_productTitle + "...");
  if (camera) {
    FillResolutionLists();
    InitQualityAndLightSource();
    // The engines stay paused while format, exposure, gain and sample width change, and resume
    // only after the preview has started.
    m_host->PauseAllEngines();
    SendPreviewFormat();
    InitExposure();
    InitExtendedFrameRate();
    if (ReadGainAndTone()) m_host->ShowGainControls();
    m_host->EnableControl(res::IDC_AEC, true);
    m_host->CheckControl(res::IDC_AEC, s.autoExposure != 0);
    if (s.autoExposure) SetAutoExposure(true);
    ApplySampleWidth();
    NoteHalvedHeight();
    m_host->StartPreview();
    m_host->ResumeAllEngines();
    const CImageSaver* saver = m_host->ImageSaver();
    SetToolSwitch(ToolSwitch::kAutoSave, saver && saver->AutoSaveOn() != 0);
    ApplyStoredCooling();
    NeutraliseGainsIfBinned();
    m_host->LayoutMoreLess();
    m_host->ApplyZoom(s.previewZoom);
    // There are three cases: a kept size restores the kept rectangle, no size and position 0,0
    // places the preview beside the main dialog, and otherwise the place keeps its default.
    IConsoleHost::PreviewPlace place;
    if (s.previewWidth != 0 && s.previewHeight != 0)
      place = {IConsoleHost::PreviewPlace::Where::kKept, s.previewX, s.previewY, s.previewWidth, s.previewHeight};
    else if (s.previewX == 0 && s.previewY == 0)  // no place kept yet: beside the main dialog, not under it
      place.where = IConsoleHost::PreviewPlace::Where::kBesideMainDialog;
    m_host->ShowPreview(place);
    // A top-most main dialog stays above the preview.
    m_host->PlaceTopmost(s.keepOnTop != 0);
    // Histogram and flat field are set up only when the host has restored the tool windows, and
    // before those are attached again.
    if (m_host->RestoreToolWindows()) {
      InitHistogram();
      InitFlatField();
      m_host->ReattachToolWindows();
    }
    m_host->RefreshAutoSaveWindow();
  }
  m_host->RefreshCommandStates();
  // The preset export is not offered from the menu.
  m_host->RemoveCommand(res::ID_EXPORT_PRESET);
}

// The order matters: engines pause first, ShutDown removes the frame callback while the camera is
// open, the settings are written, the windows close, and only then is the camera handle closed.
// The guard makes a second call do nothing.
void CConsoleController::Exit() {
  if (m_exited) return;
  m_exited = true;
  CurrentSettingsRecord& s = m_s;
  if (m_host) m_host->PauseAllEngines();
  if (CameraOpen()) {
    ShutDown();
    if (!korcam_stream_control(s.camera, KORCAM_STREAM_STOP, nullptr))
      Report("Stop Streaming Failed", "Error - Destroy Window");
    // A failed stop still saves the settings.
    if (m_host) {
      m_host->KeepPreviewWindow();
      m_host->WriteSettingsFile(LastSettingsPath());
    }
  }
  if (m_host) m_host->CloseWindows();
  if (CameraOpen()) {
    korcam_close(s.camera);
    // With the handle null, CameraOpen is false and the destructor does not call the camera.
    s.camera = nullptr;
  }
  s.still = LastStill{};
  delete s.imageSaver;
  s.imageSaver = nullptr;
  delete s.modeTable;
  s.modeTable = nullptr;
  // Release needs the object, so it comes before the delete. The record owns these three objects,
  // and each pointer is cleared so that later null checks hold.
  if (s.exposureControl) s.exposureControl->Release();
  delete s.exposureControl;
  s.exposureControl = nullptr;
}

}  // namespace kp::capture
