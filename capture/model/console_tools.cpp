// The rules of the tool windows and frame engines the main dialog shows: the live histogram's
// switch and colours, what the still saver takes from a settings file, the movie buttons' state while
// a recording runs, and the camera serial number the preset export is named by.
#include "capture/model/camera_settings.h"
#include "capture/model/console_controller.h"
#include "capture/model/image_saver.h"

namespace kp::capture {

CConsoleController::HistogramColours CConsoleController::HistogramPalette() {
  HistogramColours c;
  c.background[2] = 255;
  c.bar[0] = c.bar[1] = 255;
  c.monoBar = 230;
  return c;
}

void CConsoleController::InitHistogram() {
  if (switchHistogram) switchHistogram(m_s.histogramOn != 0);
}

void CConsoleController::GiveSaverSettings(const CCameraSettings& m) {
  CImageSaver* saver = m_host ? m_host->ImageSaver() : nullptr;
  if (!saver) return;
  saver->lastPath = m_s.stillPath;
  if (m.autoSaveOn) {
    saver->EnableAutoSave(m.autoSavePrefix, m.autoSaveCounter, m.autoSaveDigits, m.autoSaveOverwrite);
  } else {
    saver->Naming().Set(m.autoSavePrefix, m.autoSaveCounter, m.autoSaveDigits, m.autoSaveOverwrite);
    saver->DisableAutoSave();
  }
}

CConsoleController::MovieButtons CConsoleController::MovieButtonsWhile(bool recording) {
  MovieButtons b;
  b.recordText = recording ? "Stop" : "Record";
  b.playEnabled = !recording;
  return b;
}

std::string CConsoleController::PresetSerialNumber() {
  KORCAM_VERSION version{};
  if (!m_s.camera || !korcam_camera_versions(m_s.camera, &version)) {
    Report("Error Exporting Pellix Dadavav Preset:Cannot Get Camera Serial Number", "");
    return {};
  }
  return std::to_string(version.serial);
}

}  // namespace kp::capture
