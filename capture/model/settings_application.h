#pragma once
// Moving values between the settings model (CCameraSettings, the ".ptw" file's contents) and the
// console's current settings, and the rules that turn them into camera property values. The one
// settings model of the process lives here. No Qt; user-interface thread only.
#include <cstdint>

#include "capture/model/camera_settings.h"
#include "capture/model/current_settings.h"
#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

// The settings model of the console (one per process).
CCameraSettings& SettingsModel();

// Copies every model field that has an owner among the current settings into them (preview offsets
// clamped to at least 0 in both). Fields owned by tool windows are left to their owners.
void ApplyModelToCurrent(CCameraSettings& m, CurrentSettingsRecord& s);
// The reverse: fills the model's fields from the current settings (the colour format truncated).
void FillModelFromCurrent(const CurrentSettingsRecord& s, CCameraSettings& m);

// Property 40 for gain g: g + 0.4 for the listed models, g for model 420 on the defaults path,
// else 2 g.
float GainPropertyValue(int32_t modelId, float gain, bool defaultsPath);
// Property 66: 1 x mirror + 2 x flip.
float FlipPropertyValue(int horizontalMirror, int verticalFlip);
// Property 64: 8.0 for models 1015 and 1271, else the stored quality.
float PreviewQualityValue(int32_t modelId, float quality);
// The preview frame format of the current settings: sensor width and height are the delivered
// size times the sub-sampling (a factor of 0 counts as 1).
KORCAM_FRAME_FORMAT PreviewFrameFormat(const CurrentSettingsRecord& s);
// Writes the stored camera properties in the order the camera expects them (gain, red, blue,
// green 1, green 2 (colour cameras only), brightness, gamma, contrast, hue, saturation, quality, light source, flip).
void WriteCameraProperties(const CurrentSettingsRecord& s);

}  // namespace kp::capture
