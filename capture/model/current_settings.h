#pragma once
// The capture console's current settings: one process-wide record shared by the main dialog, its
// tool windows and the commands. Start-up fills the camera fields before the main dialog exists;
// the main dialog creates and frees the objects it points to. User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "capture/model/mode_table.h"
#include "capture/model/still_record.h"
#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

class CExposureControl;
class CModeTable;
class CPreview;
class CImageSaver;
class CViewSnapshotDlg;

struct CurrentSettingsRecord {
  // From start-up.
  int cameraPresent = 1;
  KORCAM_HANDLE camera = nullptr;
  int32_t cameraModelId = 0;
  int32_t chosenCamera = 1;  // 1-based among the supported cameras
  std::string serialList;

  float colourFormat = 0.0f;  // property 80; 0.0 = monochrome
  std::string cameraTitle;    // model name + " - " + serial number
  std::string cameraDetails;  // the "Camera / System Details" text

  FormatSetting previewFormat;
  int32_t streamPixelFormat = 0;  // 0: 8-bit samples, 1: 16-bit
  FormatSetting captureFormat;
  int32_t pixelShiftIndex = 0;
  int halvedHeight = 0;

  float exposure = 30.0f;  // ms; a fresh start uses the settings defaults
  float alternateExposure = 100.0f;
  int captureFollowsPreview = 1;
  int autoExposure = 0;
  int extendedRange = 0;
  float exposureMinimum = 0.0f;
  float exposureMaximum = 0.0f;
  int32_t exposureSliderCeiling = 500;

  float gain = 1.0f;
  float gainMinimum = 0.0f;
  float gainMaximum = 0.0f;
  int32_t gainSliderSteps = 400;
  float red = 1.0f, green1 = 1.0f, green2 = 1.0f, blue = 1.0f;
  float savedGains[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  // Ranges of the red, green 1, green 2 and blue gains as the camera reports them ({min, max}).
  float colourGainLimits[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  float contrast = 1.0f, brightness = 0.0f, gamma = 1.0f, hue = 0.0f, saturation = 1.0f;
  float previewQuality = 1.0f;
  float lightSource = 0.0f;
  int32_t lightFrequency = 0;
  int verticalFlip = 0, horizontalMirror = 0, coolingOn = 0, averagingOn = 0;
  float coolingTarget = 0.0f;  // degrees C; written with cooling on and off
  int keepOnTop = 1;
  int32_t wbTargetRed = 255, wbTargetGreen = 255, wbTargetBlue = 255;
  int frameRateDisplay = 0;
  int captureQualitySpeed = 1;  // 1 "Optimize for Speed", 0 "Optimize for Quality"
  uint32_t averagingCount = 1;  // 1..15
  int sixteenBitOutput = 0;
  float aeTarget = 128.0f;  // 0..255

  int32_t previewX = 0, previewY = 0, previewWidth = 0, previewHeight = 0;
  float previewZoom = 1.0f;
  int32_t mainX = 0, mainY = 0;
  std::string overlayPath;
  int histogramOn = 0;
  int compactLayout = 0;  // 1: the main dialog shows only the part above its More/Less button

  // Movie recording and conversion settings; their windows take them when they exist and give
  // them back before a save.
  int32_t movieKind = 0;
  std::string moviePath;
  int32_t movieDuration = 15;  // s; -1 unlimited
  int32_t movieWhilePreviewing = 1;
  int32_t movieIndexOn = 0, movieIndexStart = 0, movieIndexInterval = 1;
  std::string converterSource, converterDestination;
  int32_t converterKind = 0;
  // The still saver's file name (its Save As proposal; the auto-saving template once chosen there).
  std::string stillPath = "*.bmp";

  // Owned by the main dialog (created and freed there).
  CPreview* preview = nullptr;
  CModeTable* modeTable = nullptr;
  CExposureControl* exposureControl = nullptr;
  CImageSaver* imageSaver = nullptr;
  // The last captured still (Save Image As, the saver) and the viewer showing it.
  LastStill still;
  CViewSnapshotDlg* snapshotViewer = nullptr;
  int32_t viewerX = 10, viewerY = 10;
  float viewerZoom = 1.0f;
  int spotArmed = 0;
};

// The one record of the process.
CurrentSettingsRecord& CurrentSettings();
// Back to the values of a fresh start (tests; the objects pointed to are not freed).
void ResetCurrentSettings();

}  // namespace kp::capture
