// The settings files' rules: what a loaded file does to the console and the camera, and what a saved
// file holds. The windows that keep settings of their own give and take theirs through the host.
#include <filesystem>

#include "capture/model/camera_settings.h"
#include "capture/model/console_controller.h"
#include "capture/model/exposure_control.h"
#include "capture/model/image_saver.h"
#include "capture/model/settings_application.h"

namespace kp::capture {

// Returns true only when the file itself was loaded and applied. With useDefaults a failed load
// still puts the defaults in place, yet the result is false, so callers do not take the path as
// the current file.
bool CConsoleController::ApplySettingsFile(const std::string& path, bool useDefaults) {
  CurrentSettingsRecord& s = m_s;
  CCameraSettings& m = SettingsModel();
  // Set before Load, so that questions and messages from the settings model reach the user.
  // Without a host each question is answered no.
  m.askYesNo = [this](const std::string& text) { return m_host && m_host->AskYesNo(text, m_applicationTitle); };
  m.message = [this](const std::string& text, const std::string& caption) { Report(text, caption); };
  if (!m.Load(path, 1, s.cameraModelId, s.colourFormat)) {
    if (useDefaults) {
      ApplyDefaultSettings(m);
      if (m_host) m_host->GiveWindowSettings(true);
      GiveSaverSettings(m);
    }
    return false;
  }
  // The record has to be filled first: the frame format, exposure and camera properties below are
  // all read from it.
  ApplyModelToCurrent(m, s);
  if (m_host) m_host->GiveWindowSettings(false);
  GiveSaverSettings(m);
  m_recentSettingsName = m.lastSettingsPath;
  m_resolutionLock = m.resolutionLock != 0;
  CExposureControl* ec = s.exposureControl;
  // The fast mode is set before the frame rate is asked for, as that rate goes to the camera
  // together with the format.
  if (ec) ec->SetFastMode(m.exposureControllerState);
  const KORCAM_FRAME_FORMAT f = PreviewFrameFormat(s);
  if (m_host) m_host->PauseAllEngines();
  korcam_set_format(s.camera, &f, ec ? ec->GetFrameRate() : 0.0f);
  if (m_host) m_host->ResumeAllEngines();
  // Sent after the format, so the exposure is applied to the stream settings it belongs to.
  if (ec) ec->SetExposure(s.exposure, AeFlags());
  WriteCameraProperties(s);
  return true;
}

// Collects the settings from the record, the host's windows, the image saver and the engines, then
// writes them. The result speaks for the settings file alone; a failure to write the gains is
// reported but does not change it.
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
  // The record is copied after the exposure was updated above, and before the parts that come from
  // elsewhere are added.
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
  // The gains file is named after the camera model, so settings files of the same model share one.
  // Just a result of 0 counts as a failure.
  if (flat && flat->SaveGains(FlatFieldPath()) == 0)
    Report("Could not save Flat Field Correction image When exists.", "ERROR");
  return written;
}

void CConsoleController::SettingsFileLoaded(const std::string& path, const std::string& name) {
  m_settingsFile = path;
  m_recentSettingsName = name;
}

// Both kinds of save update the recent name, but a plain save leaves the target file alone.
void CConsoleController::SettingsFileSaved(const std::string& path, bool chosen) {
  // Save Settings writes to a file chosen by Save As from then on.
  if (chosen) m_settingsFile = path;
  m_recentSettingsName = path;
}

// The file in use comes first, then the recent name, and the general offer when neither exists.
std::string CConsoleController::SettingsFileProposal() const {
  if (!m_settingsFile.empty()) return m_settingsFile;
  return m_recentSettingsName.empty() ? m_settingsOffer : m_recentSettingsName;
}

void CConsoleController::RestartStream() {
  const auto window = static_cast<KORCAM_WINDOW>(m_s.preview);
  korcam_stream_control(m_s.camera, KORCAM_STREAM_STOP, window);
  korcam_stream_control(m_s.camera, KORCAM_STREAM_WINDOW, window);
}

// Cancelling the dialog skips the loading but still restarts the stream and resumes the engines.
// After a failed load the camera is initialized again as well, since the stream was stopped for
// the attempt.
void CConsoleController::OnLoadSettings() {
  if (!m_host) return;
  const std::string chosen = m_host->ChooseFile(false, SettingsFileProposal(), m_settingsFilter, "ptw");
  if (!chosen.empty()) {
    korcam_stream_control(m_s.camera, KORCAM_STREAM_STOP, nullptr);
    // A file that could not be applied is not taken as the current file: Save Settings must not
    // overwrite it with settings it never held.
    const bool applied = ApplySettingsFile(chosen, false);
    if (applied) SettingsFileLoaded(chosen, std::filesystem::path(chosen).filename().string());
    InitCamera();
    if (applied) Notify(IConsoleListener::Change::kSettingsFile);
  }
  RestartStream();
  Notify(IConsoleListener::Change::kPreviewFrameSize);
  m_host->ResumeAllEngines();
}

// Without a current file this does nothing and says nothing; Save As or a successful load provides
// one. The overwrite is confirmed each time.
void CConsoleController::OnSaveSettings() {
  const std::string path = m_settingsFile;
  if (path.empty() || !m_host) return;
  if (!m_host->AskYesNo("Are you sure you want to overwrite the settings?", "")) return;
  if (!SaveSettingsFile(path)) {
    Report("Could not save the settings file.", "ERROR");
    return;
  }
  SettingsFileSaved(path, false);
  Report("Settings saved.", "");
}

void CConsoleController::OnSaveSettingsAs() {
  if (!m_host) return;
  const std::string chosen = m_host->ChooseFile(true, SettingsFileProposal(), m_settingsFilter, "ptw");
  if (chosen.empty()) return;
  // Made absolute so that a bare name such as a.ptw has a parent directory to check, namely the
  // working directory, instead of an empty path.
  const std::filesystem::path file = std::filesystem::absolute(chosen);
  std::error_code ec;
  if (!std::filesystem::is_directory(file.parent_path(), ec)) {
    if (!m_host->AskYesNo("Invalid Filename. Do you want to create the directory:\n" + file.parent_path().string() +
                              "/\nFilename: " + file.filename().string(),
                          "Alert"))
      return;
    // Creates one level: if the parent of the missing directory is missing too, this fails and
    // nothing is saved.
    if (!std::filesystem::create_directory(file.parent_path(), ec)) {
      Report("Create Directory Failed.", "ERROR");
      return;
    }
  }
  if (!SaveSettingsFile(chosen)) {
    Report("Could not save the settings file.", "ERROR");
    return;
  }
  // Reached after a successful write, so a failed one leaves the current file unchanged.
  SettingsFileSaved(chosen, true);
  Notify(IConsoleListener::Change::kSettingsFile);
}

}  // namespace kp::capture
