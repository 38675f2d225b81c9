// Flat-field correction's commands and its start with the camera: what the engine is asked, which
// questions and messages come before and after, and the kept gains file.
#include <filesystem>

#include "capture/model/camera_settings.h"
#include "capture/model/command_ids.h"
#include "capture/model/console_controller.h"
#include "capture/model/settings_application.h"

namespace kp::capture {

std::string CConsoleController::FlatFieldPath() const {
  return m_flatFieldFolder + std::to_string(m_s.cameraModelId) + ".ffc";
}

void CConsoleController::SetFlatFieldCorrection(bool enable) {
  IFlatFieldCorrection* flat = m_host ? m_host->FlatField() : nullptr;
  if (!flat) return;
  if (enable)
    flat->Start(m_flatFieldConfirmed);
  else
    flat->Stop();
}

void CConsoleController::InitFlatField() {
  InitFlatFieldConfirmed();
  IFlatFieldCorrection* flat = m_host ? m_host->FlatField() : nullptr;
  if (!flat) return;
  const CCameraSettings& m = SettingsModel();
  if (!flat->HasTable()) {
    const std::string kept = FlatFieldPath();
    std::error_code ec;
    if (std::filesystem::exists(kept, ec))
      flat->LoadGains(kept);
    else if (m.flatFieldEnabled)
      Report("Could not load last Flat Field Correction image. Flat Field Correction will be disabled.", "WARNING");
  }
  if (m.flatFieldEnabled && !flat->IsStarted()) SetFlatFieldCorrection(true);
}

void CConsoleController::OnEnableFlatField() {
  // The item's check mark is the engine's state: checked switches off, unchecked on.
  const bool on = m_engines && m_engines->FlatFieldOn();
  if (FlatFieldAsksFirst() && m_host)
    m_flatFieldConfirmed = m_host->AskYesNo(
                               "Would you like to apply Flat Field Correction to both live preview and captured "
                               "images? \nPlease click Yes for both, No for Captured Images Only.",
                               "Pellix Capture")
                               ? 1
                               : 0;
  SetFlatFieldCorrection(!on);
}

void CConsoleController::OnGenerateFlatField() {
  if (const Refusal no = RefusalOf(res::ID_FFC_GENERATE)) {
    Report(no.text, no.caption);
    return;
  }
  Report("Remove sample from the field of view and then press OK.", "Flat Field Correction");
  IFlatFieldCorrection* flat = m_host ? m_host->FlatField() : nullptr;
  if (!flat) return;
  if (!flat->Calibrate()) Report("Unable to set flat field frame.", "ERROR");
  // The calibration restarted the stream: the preview lays its picture out again at its zoom.
  m_host->GiveBackPreviewZoom(m_host->PreviewZoom(), false);
}

namespace {
constexpr const char* kFlatFieldFilter = "Flat Field Correction file (*.ffc)";
}

void CConsoleController::OnLoadFlatField() {
  if (!m_host) return;
  const std::string chosen = m_host->ChooseFile(false, "", kFlatFieldFilter, "ffc");
  if (chosen.empty()) return;
  IFlatFieldCorrection* flat = m_host->FlatField();
  if (!flat || !flat->LoadGains(chosen)) Report("Could not load Flat Field Correction image.", "ERROR");
}

void CConsoleController::OnSaveFlatField() {
  if (!m_host) return;
  const std::string chosen = m_host->ChooseFile(true, "", kFlatFieldFilter, "ffc");
  if (chosen.empty()) return;
  IFlatFieldCorrection* flat = m_host->FlatField();
  // Without a table nothing is written and nothing is said.
  if (flat && flat->SaveGains(chosen) == 0) Report("Could not save Flat Field Correction image.", "ERROR");
}

}  // namespace kp::capture
