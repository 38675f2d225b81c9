#pragma once
// Per-model rules of the capture console that camera initialisation, the resolution handlers, the
// gain control and camera reset share: the sets of camera model ids, the conversion between the
// gain the console shows and the camera's property 40, and the clamping of stored values. No Qt.
#include <cstdint>
#include <initializer_list>

namespace kp::capture {

bool ModelIn(int32_t modelId, std::initializer_list<int32_t> ids);

// Gain shown as camera gain - 0.4 (minimum 1.0); every other model shows camera gain x 0.5.
bool IsGainMinusPointFourModel(int32_t modelId);
// A binned preview neutralises the colour gains (and preview quality) of a colour camera.
bool IsBinningNeutralisesGainsModel(int32_t modelId);
// Sub-sampling by 3 (by 4 on the second set) is sent as X binning with Y sub-sampling doubled, and
// the preview then has half the row's height.
bool IsHalvedHeight36Model(int32_t modelId);
bool IsHalvedHeight48Model(int32_t modelId);
bool IsCoolingModel(int32_t modelId);
bool IsExtendedFrameRateModel(int32_t modelId);
// Monochrome cameras that keep the Preview Quality menu.
bool IsMonoPreviewQualityModel(int32_t modelId);
// Property 64 is always 8.0 for these.
bool IsPreviewQualityEightModel(int32_t modelId);
// Property 64 is written as 1.0 at initialisation for these.
bool IsPreviewQualityOneModel(int32_t modelId);

// Gain in display units from property 40 (camera units), and back. The two are inverses, so a value
// read, shown and written again reaches the camera unchanged.
float DisplayGainFromCamera(int32_t modelId, float cameraGain);
float CameraGainFromDisplay(int32_t modelId, float displayGain);
// Display limits from the camera's range of property 40.
void DisplayGainLimits(int32_t modelId, float cameraMin, float cameraMax, float* displayMin, float* displayMax);

// A stored value outside [min, max] goes to the nearer end (min when the range is empty or the value
// is not a number).
float ClampToRange(float value, float min, float max);
// The camera gain Camera Reset writes for a gain setting: + 0.4 on the gain-minus-0.4 models, as it
// is on model 420, twice it on every other model.
float ResetGainWritten(int32_t id, float gain);
// A value outside [min, max] (or not a number) is replaced by fallback, else kept: camera
// initialisation puts a stored exposure out of range at the maximum and a stored gain at the minimum.
float OutOfRangeBecomes(float value, float min, float max, float fallback);

}  // namespace kp::capture
