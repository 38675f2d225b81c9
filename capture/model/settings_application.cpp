/*
 * Copies settings field by field between the settings model and the current settings record, in
 * both directions, and turns the record into values for the camera. ApplyModelToCurrent and
 * FillModelFromCurrent mirror each other, so a field added to one normally needs its partner line
 * in the other. PreviewFrameFormat and WriteCameraProperties read the record alone, so a changed
 * model value has no effect on them until ApplyModelToCurrent has copied it. The small value
 * functions hold the per-model rules that WriteCameraProperties applies on the way out.
 */
#include "capture/model/settings_application.h"

#include <algorithm>

namespace kp::capture {

// The function-local static is built on the first call and lives until the process ends. Callers
// share one object by reference, so a change made through one reference shows through the others.
CCameraSettings& SettingsModel() {
  static CCameraSettings model;
  return model;
}

void ApplyModelToCurrent(CCameraSettings& m, CurrentSettingsRecord& s) {
  // The limit is written back into the model, which is why m is not const: a previewX of -8
  // becomes 0 here and is then copied as 0 into previewFormat.xOffset. The capture offsets further
  // down are copied without a limit.
  m.previewX = std::max(m.previewX, 0);
  m.previewY = std::max(m.previewY, 0);
  s.cameraModelId = m.cameraId;
  s.exposure = m.previewExposure;
  s.gain = m.gain;
  s.green1 = m.green1Gain;
  s.green2 = m.green2Gain;
  s.red = m.redGain;
  s.blue = m.blueGain;
  s.contrast = m.contrast;
  s.brightness = m.brightness;
  s.gamma = m.gamma;
  s.hue = m.hue;
  s.saturation = m.saturation;
  s.previewFormat.width = m.previewWidth;
  s.previewFormat.height = m.previewHeight;
  // A factor of 0 is stored as 1, so that sizes multiplied or divided by it stay usable. The model
  // itself keeps its 0 until FillModelFromCurrent copies the 1 back. The capture factors follow
  // the same rule.
  s.previewFormat.factorX = std::max<uint16_t>(m.previewSubX, 1);
  s.previewFormat.flagX = m.previewFlagsX;
  s.previewFormat.factorY = std::max<uint16_t>(m.previewSubY, 1);
  s.previewFormat.flagY = m.previewFlagsY;
  s.previewFormat.xOffset = m.previewX;
  s.previewFormat.yOffset = m.previewY;
  s.streamPixelFormat = m.previewPixelFormat;
  s.pixelShiftIndex = m.pixelShiftIndex;
  s.captureFormat.width = m.captureWidth;
  s.captureFormat.height = m.captureHeight;
  s.captureFormat.factorX = std::max<uint16_t>(m.captureSubX, 1);
  s.captureFormat.flagX = m.captureFlagsX;
  s.captureFormat.factorY = std::max<uint16_t>(m.captureSubY, 1);
  s.captureFormat.flagY = m.captureFlagsY;
  s.captureFormat.xOffset = m.captureX;
  s.captureFormat.yOffset = m.captureY;
  s.previewQuality = m.previewQuality;
  s.lightSource = m.lightSource;
  s.lightFrequency = m.lightFrequency;
  s.wbTargetRed = m.wbRed;
  s.wbTargetGreen = m.wbGreen;
  s.wbTargetBlue = m.wbBlue;
  s.verticalFlip = m.verticalFlip;
  s.horizontalMirror = m.horizontalMirror;
  s.coolingOn = m.coolingOn;
  s.averagingOn = m.averagingOn;
  // The limit must come before the cast. A count of -3 becomes 1 this way, while casting first
  // would make it a huge unsigned number that ends up as 15. ParseAveragingCount keeps typed
  // counts within the same 1 to 15.
  s.averagingCount = static_cast<uint32_t>(std::clamp(m.averagingCount, 1, 15));
  s.previewZoom = m.previewZoom;
  s.extendedRange = m.extendedRange;
  s.keepOnTop = m.keepOnTop;
  s.captureFollowsPreview = m.captureFollowsPreview;
  // The names differ on the two sides: the model's captureExposure is the record's
  // alternateExposure, while s.exposure was taken from previewExposure above.
  s.alternateExposure = m.captureExposure;
  s.autoExposure = m.continuousAutoExposure;
  s.aeTarget = m.aeTarget;
  s.sixteenBitOutput = m.sixteenBitOutput;
  s.mainX = m.mainPosition.left;
  s.mainY = m.mainPosition.top;
  s.histogramOn = m.previewHistogram;
  // Here s.previewX and s.previewY take livePreviewLeft and livePreviewTop. The model's own
  // previewX and previewY are frame offsets and went into previewFormat above, so the equal names
  // must not be paired.
  s.previewX = m.livePreviewLeft;
  s.previewY = m.livePreviewTop;
  s.overlayPath = m.overlayPath;
  s.captureQualitySpeed = m.captureQuality;
  s.previewWidth = m.livePreviewWidth;
  s.previewHeight = m.livePreviewHeight;
  s.frameRateDisplay = m.frameRateDisplay;
  s.compactLayout = m.compactLayout;
  s.stillPath = m.lastStillPath;
  s.movieKind = m.movieFileType;
  s.moviePath = m.moviePath;
  s.movieDuration = m.movieDuration;
  s.movieWhilePreviewing = m.recordWhilePreviewing;
  s.movieIndexOn = m.movieIndexOn;
  s.movieIndexStart = m.movieIndexStart;
  s.movieIndexInterval = m.movieIndexInterval;
  s.converterSource = m.converterSource;
  s.converterDestination = m.converterDestination;
  s.converterKind = m.converterType;
  s.viewerZoom = m.snapshotZoom;
  s.viewerX = m.snapshotPosition.left;
  s.viewerY = m.snapshotPosition.top;
}

// Values are copied as they stand, with no limits applied. A trip from model to record and back
// can therefore change the model: a factor of 0 returns as 1 and an averaging count of 40 returns
// as 15. Model fields without a line here keep their old values.
void FillModelFromCurrent(const CurrentSettingsRecord& s, CCameraSettings& m) {
  m.cameraId = s.cameraModelId;
  m.previewExposure = s.exposure;
  m.gain = s.gain;
  m.green1Gain = s.green1;
  m.green2Gain = s.green2;
  m.redGain = s.red;
  m.blueGain = s.blue;
  m.contrast = s.contrast;
  m.brightness = s.brightness;
  m.gamma = s.gamma;
  m.hue = s.hue;
  m.saturation = s.saturation;
  m.previewWidth = s.previewFormat.width;
  m.previewHeight = s.previewFormat.height;
  m.previewSubX = s.previewFormat.factorX;
  m.previewFlagsX = s.previewFormat.flagX;
  m.previewSubY = s.previewFormat.factorY;
  m.previewFlagsY = s.previewFormat.flagY;
  m.previewX = s.previewFormat.xOffset;
  m.previewY = s.previewFormat.yOffset;
  m.previewPixelFormat = s.streamPixelFormat;
  // The cast drops the fraction, so 1.9 becomes 1. ApplyModelToCurrent has no line for this field,
  // so applying a model leaves the record's colour format as it was.
  m.colourFormat = static_cast<int32_t>(s.colourFormat);
  m.pixelShiftIndex = s.pixelShiftIndex;
  m.captureWidth = s.captureFormat.width;
  m.captureHeight = s.captureFormat.height;
  m.captureSubX = s.captureFormat.factorX;
  m.captureFlagsX = s.captureFormat.flagX;
  m.captureSubY = s.captureFormat.factorY;
  m.captureFlagsY = s.captureFormat.flagY;
  m.captureX = s.captureFormat.xOffset;
  m.captureY = s.captureFormat.yOffset;
  m.previewQuality = s.previewQuality;
  m.lightSource = s.lightSource;
  m.lightFrequency = s.lightFrequency;
  m.wbRed = s.wbTargetRed;
  m.wbGreen = s.wbTargetGreen;
  m.wbBlue = s.wbTargetBlue;
  m.verticalFlip = s.verticalFlip;
  m.horizontalMirror = s.horizontalMirror;
  m.coolingOn = s.coolingOn;
  m.averagingOn = s.averagingOn;
  m.averagingCount = static_cast<int32_t>(s.averagingCount);
  m.previewZoom = s.previewZoom;
  m.extendedRange = s.extendedRange;
  m.keepOnTop = s.keepOnTop;
  m.captureFollowsPreview = s.captureFollowsPreview;
  m.captureExposure = s.alternateExposure;
  m.continuousAutoExposure = s.autoExposure;
  m.aeTarget = s.aeTarget;
  m.sixteenBitOutput = s.sixteenBitOutput;
  // The order must stay left, then top, to match how ApplyModelToCurrent takes the position apart.
  m.mainPosition = {s.mainX, s.mainY};
  m.previewHistogram = s.histogramOn;
  m.livePreviewLeft = s.previewX;
  m.livePreviewTop = s.previewY;
  m.captureQuality = s.captureQualitySpeed;
  m.livePreviewWidth = s.previewWidth;
  m.livePreviewHeight = s.previewHeight;
  m.frameRateDisplay = s.frameRateDisplay;
  m.compactLayout = s.compactLayout;
  m.lastStillPath = s.stillPath;
  m.movieFileType = s.movieKind;
  m.moviePath = s.moviePath;
  m.movieDuration = s.movieDuration;
  m.recordWhilePreviewing = s.movieWhilePreviewing;
  m.movieIndexOn = s.movieIndexOn;
  m.movieIndexStart = s.movieIndexStart;
  m.movieIndexInterval = s.movieIndexInterval;
  m.converterSource = s.converterSource;
  m.converterDestination = s.converterDestination;
  m.converterType = s.converterKind;
  m.snapshotZoom = s.viewerZoom;
  m.snapshotPosition = {s.viewerX, s.viewerY};
}

// The list is checked first, so defaultsPath makes no difference to a listed model. For a gain of
// 10, model 158 gets 10.4, model 420 gets 10 on the defaults path and 20 otherwise, and an
// unlisted model gets 20.
float GainPropertyValue(int32_t modelId, float gain, bool defaultsPath) {
  static constexpr int32_t kOffsetModels[] = {64, 158, 160, 161, 224, 225, 414, 417, 941};
  if (std::find(std::begin(kOffsetModels), std::end(kOffsetModels), modelId) != std::end(kOffsetModels))
    return gain + 0.4f;
  if (modelId == 420 && defaultsPath) return gain;
  return 2.0f * gain;
}

// Any non-zero argument counts as 1, so a mirror of 5 with a flip of 1 still gives 3.
// BuildConversionSetup takes the same two bits apart again.
float FlipPropertyValue(int horizontalMirror, int verticalFlip) {
  return static_cast<float>((horizontalMirror ? 1 : 0) + (verticalFlip ? 2 : 0));
}

float PreviewQualityValue(int32_t modelId, float quality) {
  return modelId == 1015 || modelId == 1271 ? 8.0f : quality;
}

KORCAM_FRAME_FORMAT PreviewFrameFormat(const CurrentSettingsRecord& s) {
  const FormatSetting& p = s.previewFormat;
  // The record can also be filled by a route other than ApplyModelToCurrent, so zero factors and
  // negative offsets are caught again here without changing the record.
  const uint16_t fx = p.factorX ? p.factorX : 1, fy = p.factorY ? p.factorY : 1;
  KORCAM_FRAME_FORMAT f{};
  f.x_offset = std::max(p.xOffset, 0);
  f.y_offset = std::max(p.yOffset, 0);
  // A delivered width of 640 with a factor of 2 asks for 1280 sensor columns, and subsample_x
  // carries the same 2. Both must use fx, or size and sub-sampling would disagree.
  f.width = fx * p.width;
  f.height = fy * p.height;
  f.pixel_format = s.streamPixelFormat;
  f.subsample_x = fx;
  f.flags_x = p.flagX;
  f.subsample_y = fy;
  f.flags_y = p.flagY;
  return f;
}

void WriteCameraProperties(const CurrentSettingsRecord& s) {
  // The handle and cameraModelId come from the same record and must belong to the same camera,
  // because the id selects the gain and quality rules.
  KORCAM_HANDLE c = s.camera;
  // Passing false means model 420 gets twice its stored gain here.
  korcam_set_property(c, KORCAM_PROP_GAIN, GainPropertyValue(s.cameraModelId, s.gain, false), 0);
  // A monochrome camera has no colour gains to write.
  if (s.colourFormat != 0.0f) {
    korcam_set_property(c, KORCAM_PROP_GAIN_RED, s.red, 0);
    korcam_set_property(c, KORCAM_PROP_GAIN_BLUE, s.blue, 0);
    korcam_set_property(c, KORCAM_PROP_GAIN_GREEN1, s.green1, 0);
    korcam_set_property(c, KORCAM_PROP_GAIN_GREEN2, s.green2, 0);
  }
  korcam_set_property(c, KORCAM_PROP_BRIGHTNESS, s.brightness, 0);
  korcam_set_property(c, KORCAM_PROP_GAMMA, s.gamma, 0);
  korcam_set_property(c, KORCAM_PROP_CONTRAST, s.contrast, 0);
  korcam_set_property(c, KORCAM_PROP_HUE, s.hue, 0);
  korcam_set_property(c, KORCAM_PROP_SATURATION, s.saturation, 0);
  korcam_set_property(c, KORCAM_PROP_PREVIEW_QUALITY, PreviewQualityValue(s.cameraModelId, s.previewQuality), 0);
  korcam_set_property(c, KORCAM_PROP_LIGHT_SOURCE, s.lightSource, 0);
  // Mirror and flip share one property, so both are sent together; writing one alone would clear
  // the other.
  korcam_set_property(c, KORCAM_PROP_FLIP, FlipPropertyValue(s.horizontalMirror, s.verticalFlip), 0);
}

}  // namespace kp::capture
