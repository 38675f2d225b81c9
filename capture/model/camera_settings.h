#pragma once
// The console's settings for one camera model and their file, ".ptw".
//
// File layout (little-endian, no padding): i32 version, i32 camera model id, then the fields below
// in member order, each present from the version noted (`since`). Types: i32, u16, f32, str, pt (two
// i32: left, top). Strings, versions 9 to 12: i32 count of UTF-16 units including the terminating
// 0, then the units; versions 1 to 8: i32 byte count including the terminating 0, then Windows-1252
// bytes. A string holds at most 250 units with its terminator. Older versions: 1 to 5 store the
// preview zoom as an i32 percent; 6 stores highlightSaturated right after mainPosition; a field
// missing from a version takes the default below or the substitution Load lists.
//
// Reading checks every count and length against the bytes left before it takes anything; a file
// that cannot be read, is not a version 1 to 12 file or ends early changes nothing. Values read are
// brought into range: sides and offsets 0 to 65536, sub-sampling 0 to 8, pixel format 0 or 1,
// pixel-shift index 0 to 4, averaging count 1 to 15, colour targets, ramps and bands 0 to 255,
// auto-exposure target 0 to 255, alpha 0 to 100 percent, placements 0 to 2; a float that is not
// finite takes its default. Save always
// writes version 12 through a temporary file. No Qt; user-interface thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kp::capture {

struct SettingsPoint {
  int32_t left = 0, top = 0;
  bool operator==(const SettingsPoint&) const = default;
};

class CCameraSettings {
 public:
  static constexpr int32_t kVersion = 12;
  static constexpr int32_t kMaxStringUnits = 250;  // terminator included

  // Questions and messages of Load; unset: the question is answered No and messages are dropped.
  std::function<bool(const std::string& text)> askYesNo;
  std::function<void(const std::string& text, const std::string& caption)> message;

  // 1 written, 0 not (the folders could not be made or the file not written; an existing file is
  // left as it was). The path becomes the model's path only when written.
  int32_t Save(const std::string& path);
  // 1 the model now holds the file's settings (and its path), 0 nothing changed. currentColour is
  // the camera's property-80 value as the console holds it. A file made for another camera model
  // (after a Yes) keeps this camera's model id and this camera's frame formats.
  int32_t Load(const std::string& path, int32_t askOnOtherCamera, int32_t currentCameraId, float currentColour);

  // The file's bytes for these settings (version 12), and reading them; LoadBytes is Load without
  // the file. `source` names the file in nothing but is kept as the path on success.
  std::string ToBytes() const;
  int32_t LoadBytes(const std::string& bytes, const std::string& source, int32_t askOnOtherCamera,
                    int32_t currentCameraId, float currentColour);

  // A stored path may serve as a place to write to: no control characters, no ".." component, at
  // most 249 characters.
  static bool IsSafeWritePath(const std::string& path);

  bool operator==(const CCameraSettings& o) const;

  std::string path;  // file last loaded or saved

  // Members in file order (field numbers 2 to 113), with their defaults.
  int32_t cameraId = 0;
  float previewExposure = 30.0f;
  float gain = 1.0f;  // stored doubled
  float green1Gain = 1.0f, green2Gain = 1.0f, redGain = 1.5f, blueGain = 2.0f;
  float contrast = 1.0f, brightness = 0.0f, gamma = 1.5f, hue = 0.0f, saturation = 0.0f;
  int32_t previewWidth = 640, previewHeight = 480;
  uint16_t previewSubX = 0, previewFlagsX = 0, previewSubY = 0, previewFlagsY = 0;
  int32_t previewX = 0, previewY = 0;
  int32_t previewPixelFormat = 0;
  int32_t colourFormat = 0;  // since 11
  int32_t pixelShiftIndex = 1;
  int32_t captureWidth = 640, captureHeight = 480;
  uint16_t captureSubX = 0, captureFlagsX = 0, captureSubY = 0, captureFlagsY = 0;
  int32_t captureX = 0, captureY = 0;
  float previewQuality = 0.0f;
  float lightSource = 14.0f;
  int32_t lightFrequency = 0;
  int32_t wbRed = 255, wbGreen = 255, wbBlue = 255;
  int32_t verticalFlip = 0, horizontalMirror = 0;
  int32_t coolingOn = 0;  // since 12
  int32_t compactLayout = 0;
  int32_t overlayOnPreview = 0, overlayOnCapture = 0, alphaBlendingOn = 0;
  std::string alphaPath, overlayPath;
  int32_t averagingOn = 0, averagingCount = 1;
  float previewZoom = 1.0f;
  int32_t extendedRange = 0;                                                               // since 2
  int32_t keepOnTop = 0;                                                                   // since 3
  std::string lastStillPath = "*.bmp";                                                     // since 3
  int32_t captureFollowsPreview = 0;                                                       // since 3
  float captureExposure = 100.0f;                                                          // since 3
  int32_t movieFileType = 0;                                                               // since 4
  std::string moviePath;                                                                   // since 4
  int32_t movieDuration = 15;                                                              // since 4
  int32_t recordWhilePreviewing = 1;                                                       // since 4
  int32_t movieIndexOn = 0, movieIndexStart = 0, movieIndexInterval = 1;                   // since 10
  std::string converterSource, converterDestination;                                       // since 4
  int32_t converterType = 0;                                                               // since 4
  int32_t continuousAutoExposure = 0;                                                      // since 5
  float aeTarget = 127.0f;                                                                 // since 5
  int32_t autoSaveOn = 0, autoSaveOverwrite = 0, autoSaveCounter = 0, autoSaveDigits = 4;  // since 5
  std::string autoSavePrefix;                                                              // since 5
  int32_t sixteenBitOutput = 0;                                                            // since 5
  SettingsPoint mainPosition;                                                              // since 6
  // Fields 75 and 76 repeat overlayPath and alphaPath; written from them, read and dropped.
  int32_t useOverlay = 0;                                         // since 6
  int32_t alphaFromValue = 1;                                     // since 6
  float alphaPercent = 50.0f;                                     // since 6
  int32_t overlayHorizontal = 0, overlayVertical = 0;             // since 6
  int32_t previewHistogram = 0;                                   // since 6
  int32_t livePreviewLeft = 0, livePreviewTop = 0;                // since 6
  int32_t highlightSaturated = 0;                                 // since 6
  int32_t saturationViewColours = 0, saturationDisplayCount = 0;  // since 7
  int32_t rampStart[3] = {50, 50, 255}, rampEnd[3] = {0, 0, 255};  // per byte, blue first: red
  int32_t bandLow[3] = {239, 239, 239}, bandHigh[3] = {255, 255, 255};
  int32_t monoRampStart = 0, monoRampEnd = 0, monoBandLow = 239, monoBandHigh = 255;
  std::string lastSettingsPath = "*.ptw";                   // since 7
  int32_t flatFieldEnabled = 0;                             // since 7
  int32_t resolutionLock = 0;                               // since 7
  float snapshotZoom = 1.0f;                                // since 8
  SettingsPoint snapshotPosition;                           // since 8
  int32_t captureQuality = 1;                               // since 12
  int32_t livePreviewWidth = 100, livePreviewHeight = 100;  // since 12
  int32_t frameRateDisplay = 0;                             // since 12
  int32_t exposureControllerState = 0;                      // since 12

  template <class V>
  void VisitFields(V& v, int32_t version);
};

}  // namespace kp::capture
