// The settings files' rules: what a loaded file does to the console and the camera, and what a saved
// file holds. The windows that keep settings of their own give and take theirs through the host.
#include "capture/model/camera_settings.h"
#include "capture/model/console_controller.h"
#include "capture/model/exposure_control.h"
#include "capture/model/image_saver.h"
#include "capture/model/settings_application.h"

namespace kp::capture {

bool CConsoleController::ApplySettingsFile(const std::string& path, bool useDefaults) {
  CurrentSettingsRecord& s = m_s;
  CCameraSettings& m = SettingsModel();
  m.askYesNo = [this](const std::string& text) { return m_host && m_host->AskYesNo(text, m_applicationTitle); };
  m.message = [this](const std::string& text, const std::string& caption) { Report(text, caption); };
  if (!m.Load(path, 1, s.cameraModelId, s.colourFormat)) {
    if (useDefaults) {
      ApplyDefaultSettings(m);
      if (m_host) m_host->GiveWindowSettings(true);
    }
    return false;
  }
  ApplyModelToCurrent(m, s);
  if (m_host) m_host->GiveWindowSettings(false);
  m_recentSettingsName = m.lastSettingsPath;
  m_resolutionLock = m.resolutionLock != 0;
  CExposureControl* ec = s.exposureControl;
  if (ec) ec->SetFastMode(m.exposureControllerState);
  const KORCAM_FRAME_FORMAT f = PreviewFrameFormat(s);
  if (m_host) m_host->PauseAllEngines();
  korcam_set_format(s.camera, &f, ec ? ec->GetFrameRate() : 0.0f);
  if (m_host) m_host->ResumeAllEngines();
  if (ec) ec->SetExposure(s.exposure, AeFlags());
  WriteCameraProperties(s);
  return true;
}

bool CConsoleController::SaveSettingsFile(const std::string& path) {
  CurrentSettingsRecord& s = m_s;
  CCameraSettings& m = SettingsModel();
  if (m_host) m_host->KeepWindowPlaces();
  // With automatic exposure the file keeps the exposure it reached.
  CExposureControl* ec = s.exposureControl;
  if (s.autoExposure && ec) {
    s.exposure = ec->GetExposure();
    if (s.captureFollowsPreview) s.alternateExposure = s.exposure;
  }
  FillModelFromCurrent(s, m);
  if (m_host) m_host->TakeToolWindowSettings(m);
  if (CImageSaver* saver = m_host ? m_host->ImageSaver() : nullptr) {
    m.autoSaveOn = saver->AutoSaveOn();
    m.autoSaveOverwrite = saver->Naming().Overwrite();
    m.autoSaveCounter = saver->Naming().Counter();
    m.autoSaveDigits = saver->Naming().Digits();
    m.autoSavePrefix = saver->Naming().Template();
  }
  m.lastSettingsPath = m_recentSettingsName;
  m.flatFieldEnabled = m_engines && m_engines->FlatFieldOn() ? 1 : 0;
  m.resolutionLock = m_resolutionLock ? 1 : 0;
  if (ec) m.exposureControllerState = ec->fastMode;
  const bool written = m.Save(path) != 0;
  // The correction's gains go beside the file while it runs.
  IFlatFieldCorrection* flat = m.flatFieldEnabled && m_host ? m_host->FlatField() : nullptr;
  if (flat && flat->SaveGains(FlatFieldPath()) == 0)
    Report("Could not save Flat Field Correction image When exists.", "ERROR");
  return written;
}

void CConsoleController::SettingsFileLoaded(const std::string& path, const std::string& name) {
  m_settingsFile = path;
  m_recentSettingsName = name;
}

void CConsoleController::SettingsFileSaved(const std::string& path, bool chosen) {
  // Save Settings writes to a file chosen by Save As from then on.
  if (chosen) m_settingsFile = path;
  m_recentSettingsName = path;
}

}  // namespace kp::capture
