// The exposure controls' rules: slider arithmetic, typed exposures, Extended Range, AEC, Alt. Exp
// and Ext. FR. The view shows what the controller asks through IConsoleHost.
#include <algorithm>

#include "capture/model/camera_rules.h"
#include "capture/model/console_controller.h"
#include "capture/model/exposure_control.h"
#include "capture/model/exposure_fields.h"
#include "capture/model/exposure_scale.h"

namespace kp::capture {

namespace {

// The normal range's top: beyond it the exposure slider needs Extended Range.
constexpr float kNormalRangeMs = 500.0f;
// In milliseconds, and used in place of the reported maximum: InitExposure and
// SetExtendedRange(false) both write it last, so it wins over the ceiling derived from the camera.
constexpr int32_t kModel1271Ceiling = 394;

}  // namespace

// Maps stored values to thumb positions and touches neither camera nor view. The exposure limits
// in m_s must be current before the call, because the same exposure lands elsewhere when the
// minimum or the limit changes. The brightness target is linear over 0 to 255, unlike the two
// exposures; an unknown slider gives 0.
int32_t CConsoleController::SliderPosition(ExposureSlider which) const {
  const CurrentSettingsRecord& s = m_s;
  switch (which) {
    case ExposureSlider::kExposure:
      return ValueToSliderPos(s.exposure, s.exposureMinimum, ExposureLimit(), kSliderSteps, 1, kSliderK);
    case ExposureSlider::kAlternate:
      return ValueToSliderPos(s.alternateExposure, s.exposureMinimum, AlternateLimit(), kSliderSteps, 1, kSliderK);
    case ExposureSlider::kAeTarget:
      return LinearValueToSliderPos(s.aeTarget, 0.0f, 255.0f, kSliderSteps);
  }
  return 0;
}

// Returns 0 on failure, which includes having no exposure control, and reports it. Any other value
// is success, and 2 tells the caller that the frame rate changed. The caller owns what follows:
// reading the exposure back and restoring the zoom returned through the pointer, which must not be
// null.
int32_t CConsoleController::SetExposureReported(float ms, float* zoom) {
  CurrentSettingsRecord& s = m_s;
  *zoom = m_host ? m_host->PreviewZoom() : s.previewZoom;
  // The zoom had to be read before this call, since a rate change inside it may resize the preview
  // and the earlier zoom would then be lost.
  const int32_t result = s.exposureControl ? s.exposureControl->SetExposure(ms, AeFlags()) : 0;
  if (result == 0) Report("Failed to set the exposure.", "Error - Exposure Adjustment");
  return result;
}

// Handles one thumb movement: position to value, value to the light frequency and limit, then
// record, camera and view. While dragging, the thumb stays where the user holds it; with endScroll
// it moves to the position of the value really stored, which rounding may have shifted.
void CConsoleController::MoveSlider(ExposureSlider which, int32_t p, bool endScroll) {
  CurrentSettingsRecord& s = m_s;
  CExposureControl* ec = s.exposureControl;
  if (!s.camera || !ec || !m_host) return;
  // The limits are taken again from the exposure control first, because every position computed
  // below depends on them and a format change may have rebuilt them.
  s.exposureMinimum = ec->minimumExposure;
  s.exposureMaximum = ec->maximumVideoExposure;
  const float m = ExposureLimit();
  const int log = s.autoExposure ? 0 : 1;
  // The exposure to the camera; a rate change (result 2) may have resized the preview.
  auto send = [&](bool reapply) {
    float zoom = 0;
    const int32_t r = SetExposureReported(s.exposure, &zoom);
    // The record already holds the new exposure when the camera refuses it, so it has to be read
    // back here before the callers show s.exposure.
    if (r == 0) ReadBackExposure();
    if (r == 2) m_host->GiveBackPreviewZoom(zoom, reapply);
  };
  if (which == ExposureSlider::kExposure) {
    if (s.autoExposure) return;
    // A position the stored exposure already maps to is ignored. Converting it again could alter a
    // rounded or typed exposure that lies between two slider steps, and would send it to the
    // camera for nothing.
    if (p != ValueToSliderPos(s.exposure, s.exposureMinimum, m, kSliderSteps, log, kSliderK)) {
      float e = SliderPosToValue(p, s.exposureMinimum, m, kSliderSteps, log, kSliderK);
      // With a flicker period the exposure is rounded within the number of whole periods that fit
      // the limit: a 10 ms period and a 394 ms limit give 39. The count is at least 1. Without a
      // period the limit alone caps the value.
      const float period = FlickerPeriod(s.lightFrequency);
      if (period > 0)
        e = RoundToLightFrequency(e, s.lightFrequency, std::max(1, static_cast<int32_t>(m / period)));
      else
        e = std::min(e, m);
      s.exposure = e;
      send(true);
      m_host->ShowExposureValue(ExposureSlider::kExposure, s.exposure);
      // While the capture follows the preview, both exposures must stay equal, so the other slider
      // and its value move along.
      if (s.captureFollowsPreview) {
        s.alternateExposure = s.exposure;
        m_host->PlaceSlider(ExposureSlider::kAlternate, SliderPosition(ExposureSlider::kAlternate));
        m_host->ShowExposureValue(ExposureSlider::kAlternate, s.alternateExposure);
      }
    }
    if (endScroll)
      m_host->PlaceSlider(which, ValueToSliderPos(s.exposure, s.exposureMinimum, m, kSliderSteps, log, kSliderK));
  } else if (which == ExposureSlider::kAlternate) {
    float a = AlternateLimit();
    // A camera without a still maximum: the capture's own exposure reaches one step past the slider
    // ceiling (model 160 with Extended Range: the video maximum).
    if (ec->stillMaximum == -1.0f && !s.captureFollowsPreview)
      a = (s.cameraModelId == 160 && s.extendedRange) ? s.exposureMaximum : s.exposureSliderCeiling + 1.0f;
    if (p != ValueToSliderPos(s.alternateExposure, s.exposureMinimum, a, kSliderSteps, 1, kSliderK)) {
      float alt = SliderPosToValue(p, s.exposureMinimum, a, kSliderSteps, 1, kSliderK);
      // The cap comes after the rounding, because rounding to the light frequency can lift a value
      // over the limit.
      alt = std::min(RoundToLightFrequency(alt, s.lightFrequency), a);
      s.alternateExposure = alt;
      m_host->ShowExposureValue(ExposureSlider::kAlternate, alt);
      // The link works from this side too: moving the capture's slider changes the live exposure
      // and sends it to the camera. Without the link the new value is just stored and shown.
      if (s.captureFollowsPreview) {
        s.exposure = alt;
        m_host->PlaceSlider(ExposureSlider::kExposure,
                            ValueToSliderPos(s.exposure, s.exposureMinimum, m, kSliderSteps, log, kSliderK));
        m_host->ShowExposureValue(ExposureSlider::kExposure, s.exposure);
        send(true);
      }
    }
    if (endScroll)
      m_host->PlaceSlider(which,
                          ValueToSliderPos(s.alternateExposure, s.exposureMinimum, a, kSliderSteps, 1, kSliderK));
  } else {
    if (p == SliderPosition(ExposureSlider::kAeTarget)) return;
    const GainResult r = SetAeTarget(LinearSliderPosToValue(p, 0.0f, 255.0f, kSliderSteps));
    // An unchanged target leaves at once, without touching the view or the tap mode.
    if (r == GainResult::kUnchanged) return;
    // A refused target: the thumb goes back to the stored one.
    if (r == GainResult::kRefused) m_host->PlaceSlider(which, SliderPosition(ExposureSlider::kAeTarget));
    // Shows the stored target, not the one asked for, so the text is right after a refusal as
    // well.
    m_host->ShowExposureValue(ExposureSlider::kAeTarget, s.aeTarget);
  }
  UpdateTapMode();
}

// Returns the message to show, or an empty string once the exposure is taken. A refused text
// leaves both exposures as they were. The limit for the range check depends on which exposure is
// typed.
std::string CConsoleController::CommitTypedExposure(bool alternate, const std::string& minutes,
                                                    const std::string& seconds, const std::string& milliseconds) {
  // Refreshed before the limit is computed, so the text is checked against the camera's present
  // maximum.
  if (m_s.exposureControl) m_s.exposureMaximum = m_s.exposureControl->maximumVideoExposure;
  const float limit = alternate ? AlternateLimit() : ExposureLimit();
  // A text that is not a number is refused with its field's range, never read as 0.
  const ExposureFieldsReading read = ReadExposureFields(minutes, seconds, milliseconds, limit);
  if (!read.message.empty()) return read.message;
  const float ms = FieldsToExposure(read.minutes, read.seconds, read.milliseconds);
  if (alternate)
    TakeTypedAlternateExposure(ms);
  else
    TakeTypedExposure(ms);
  return {};
}

// Rounds first and caps second, so the result stays within the limit even if rounding went up. The
// record and the camera are served without a host too; just the display part needs one. The zoom
// is given back whatever the result, where MoveSlider does so for result 2.
void CConsoleController::TakeTypedExposure(float ms) {
  CurrentSettingsRecord& s = m_s;
  const float m = ExposureLimit();
  s.exposure = std::min(RoundToLightFrequency(ms, s.lightFrequency), m);
  float zoom = 0;
  SetExposureReported(s.exposure, &zoom);
  if (!m_host) return;
  m_host->GiveBackPreviewZoom(zoom, true);
  m_host->PlaceSlider(ExposureSlider::kExposure, SliderPosition(ExposureSlider::kExposure));
  m_host->ShowExposureValue(ExposureSlider::kExposure, s.exposure);
  if (s.captureFollowsPreview) {
    s.alternateExposure = s.exposure;
    m_host->PlaceSlider(ExposureSlider::kAlternate, SliderPosition(ExposureSlider::kAlternate));
    m_host->ShowExposureValue(ExposureSlider::kAlternate, s.alternateExposure);
  }
}

// Stores and shows the capture's exposure, and goes on to the camera when the capture follows the
// preview.
void CConsoleController::TakeTypedAlternateExposure(float ms) {
  CurrentSettingsRecord& s = m_s;
  const float a = AlternateLimit();
  s.alternateExposure = std::min(RoundToLightFrequency(ms, s.lightFrequency), a);
  if (m_host) {
    m_host->PlaceSlider(ExposureSlider::kAlternate, SliderPosition(ExposureSlider::kAlternate));
    m_host->ShowExposureValue(ExposureSlider::kAlternate, s.alternateExposure);
  }
  // An exposure of the capture's own stops here: the running preview keeps its exposure.
  if (!s.captureFollowsPreview) return;
  s.exposure = s.alternateExposure;
  float zoom = 0;
  SetExposureReported(s.exposure, &zoom);
  if (!m_host) return;
  m_host->GiveBackPreviewZoom(zoom, false);
  m_host->PlaceSlider(ExposureSlider::kExposure,
                      ValueToSliderPos(s.exposure, s.exposureMinimum, a, kSliderSteps, 1, kSliderK));
  m_host->ShowExposureValue(ExposureSlider::kExposure, s.exposure);
}

// Switching on sets the flag and refreshes the limits, leaving the exposure alone. Switching off
// also derives the slider ceiling anew and pulls a longer exposure down to it. Calling it with the
// present setting is useful, as ApplySampleWidth does after the camera's limits changed.
void CConsoleController::SetExtendedRange(bool on) {
  CurrentSettingsRecord& s = m_s;
  CExposureControl* ec = s.exposureControl;
  if (!ec) return;
  s.exposureMinimum = ec->minimumExposure;
  s.exposureMaximum = ec->maximumVideoExposure;
  s.extendedRange = on ? 1 : 0;
  if (!on) {
    // The ceiling is the smaller of the camera's maximum and 500, cut to whole milliseconds: a
    // maximum of 333.7 gives 333, one of 2000 gives 500.
    s.exposureSliderCeiling = s.exposureMaximum < kNormalRangeMs ? static_cast<int32_t>(s.exposureMaximum)
                                                                 : static_cast<int32_t>(kNormalRangeMs);
    if (s.cameraModelId == 1271) s.exposureSliderCeiling = kModel1271Ceiling;
    // An exposure of 800 with a ceiling of 500 becomes 500 and is sent, so the camera does not
    // keep running beyond what the slider can show.
    if (s.exposure > s.exposureSliderCeiling) {
      s.exposure = static_cast<float>(s.exposureSliderCeiling);
      if (!ec->SetExposure(s.exposure, AeFlags())) {
        Report("Failed to set exposure.", "");
        ReadBackExposure();
      }
    }
  }
  ShowExposures();
}

// Refreshes the view from the record without writing to the camera. The preview's exposure must be
// final before the call, since a following capture copies it here, ahead of its own slider being
// placed.
void CConsoleController::ShowExposures() {
  if (!m_host) return;
  m_host->PlaceSlider(ExposureSlider::kExposure, SliderPosition(ExposureSlider::kExposure));
  m_host->ShowExposureValue(ExposureSlider::kExposure, m_s.exposure);
  FollowPreviewExposure();
  m_host->PlaceSlider(ExposureSlider::kAlternate, SliderPosition(ExposureSlider::kAlternate));
  m_host->ShowExposureValue(ExposureSlider::kAlternate, m_s.alternateExposure);
  m_host->ShowExposureControls();
}

// Also called with the state already set: SetExtendedFrameRate uses that to start automatic
// exposure again.
void CConsoleController::SetAutoExposure(bool on) {
  CurrentSettingsRecord& s = m_s;
  CExposureControl* ec = s.exposureControl;
  if (!s.camera || !ec || !m_host) return;
  // Read before autoExposure changes; the same value then serves the start or the stop.
  const uint32_t flags = ExposureRangeFlags();
  s.autoExposure = on ? 1 : 0;
  if (on) {
    m_host->ShowExposureValue(ExposureSlider::kAlternate, s.alternateExposure);
    m_host->ShowExposureControls();
    // The target's slider and value are refreshed only if automatic exposure really started.
    if (StartAutoExposure(flags)) {
      m_host->PlaceSlider(ExposureSlider::kAeTarget, SliderPosition(ExposureSlider::kAeTarget));
      m_host->ShowExposureValue(ExposureSlider::kAeTarget, s.aeTarget);
    }
  } else {
    // Asked while automatic exposure still runs, so manual control continues from the brightness
    // it reached. A negative reading is no exposure, and the stored one stays.
    const float reached = ec->GetExposure();
    if (reached >= 0) s.exposure = reached;
    // An exposure the automatic one left above the slider's ceiling keeps Extended Range on.
    if (static_cast<int32_t>(s.exposure) > s.exposureSliderCeiling && s.exposureMaximum > kNormalRangeMs)
      SetExtendedRange(true);
    StopAutoExposure(flags);
    ShowExposures();
  }
  UpdateTapMode();
}

void CConsoleController::FollowPreviewExposure() {
  if (m_s.captureFollowsPreview) m_s.alternateExposure = m_s.exposure;
}

// Linking overwrites the capture's exposure with the preview's at once. Unlinking keeps the last
// shared value as the starting point, so the former separate value does not return.
void CConsoleController::ToggleAlternateExposure() {
  m_s.captureFollowsPreview = m_s.captureFollowsPreview ? 0 : 1;
  RefreshAlternateExposure();
}

void CConsoleController::RefreshAlternateExposure() {
  FollowPreviewExposure();
  if (!m_host) return;
  m_host->PlaceSlider(ExposureSlider::kAlternate, SliderPosition(ExposureSlider::kAlternate));
  m_host->ShowExposureValue(ExposureSlider::kAlternate, m_s.alternateExposure);
  m_host->ShowExposureControls();
}

// Does nothing for models without the mode. Model 1271 also needs its frame rate set explicitly,
// 15 when fast and 10 when not.
void CConsoleController::SetExtendedFrameRate(bool fast) {
  CurrentSettingsRecord& s = m_s;
  CExposureControl* ec = s.exposureControl;
  if (!ec || !IsExtendedFrameRateModel(s.cameraModelId)) return;
  ec->SetFastMode(fast ? 1 : 0);
  if (s.cameraModelId == 1271) ec->ChangeFrameRate(fast ? 15.0f : 10.0f);
  UpdateTapMode();
  // Automatic exposure is started again so that its range flags are computed after the mode
  // change.
  if (s.autoExposure) SetAutoExposure(true);
}

// Needs a usable range: equal limits, which is also what a missing exposure control gives (0 and
// 0), are reported and end the initialization with false. A camera that refuses the starting
// exposure is reported but does not make this fail.
bool CConsoleController::InitExposure() {
  CurrentSettingsRecord& s = m_s;
  CExposureControl* ec = s.exposureControl;
  s.exposureMinimum = ec ? ec->minimumExposure : 0.0f;
  s.exposureMaximum = ec ? ec->maximumVideoExposure : 0.0f;
  if (s.exposureMinimum == s.exposureMaximum) {
    Report("The exposure readings are invalid.", "Error - Initializing");
    return false;
  }
  // Above 500 ms the ceiling already in the record stays as it is; a maximum of 250 lowers it to
  // 250.
  if (s.exposureMaximum <= kNormalRangeMs) s.exposureSliderCeiling = static_cast<int32_t>(s.exposureMaximum);
  if (s.cameraModelId == 1271) s.exposureSliderCeiling = kModel1271Ceiling;
  // Out of range, below the minimum too, starts at the maximum.
  s.exposure = OutOfRangeBecomes(s.exposure, s.exposureMinimum, s.exposureMaximum, s.exposureMaximum);
  float zoom = 0;
  if (ec) SetExposureReported(s.exposure, &zoom);
  ShowExposures();
  return true;
}

void CConsoleController::InitExtendedFrameRate() {
  const CExposureControl* ec = m_s.exposureControl;
  // Applies the mode the exposure control already holds, so the frame rate, tap mode and automatic
  // exposure are brought in line with it.
  if (ec && IsExtendedFrameRateModel(m_s.cameraModelId)) SetExtendedFrameRate(ec->fastMode != 0);
  if (m_host) m_host->ShowExposureControls();
}

// Brings the stream to the sample width the setting asks for. Flat field is held throughout and
// released on every path. The stream is stopped and the engines paused before the format changes,
// and both come back whether or not the camera accepts it.
void CConsoleController::ApplySampleWidth() {
  CurrentSettingsRecord& s = m_s;
  if (m_host) m_host->HoldFlatField(true);
  const int32_t want = s.sixteenBitOutput ? 1 : 0;
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  // The current format is fetched last, only when a change is wanted, and serves as the base in
  // which just the pixel format is replaced. If it cannot be fetched, nothing is changed.
  const bool change = s.camera && s.streamPixelFormat != want && korcam_get_format(s.camera, &f, &rate);
  if (change) {
    korcam_stream_control(s.camera, KORCAM_STREAM_STOP, nullptr);
    f.pixel_format = want;
    if (m_host) m_host->PauseAllEngines();
    // The rate asked for is beyond any camera's: the camera takes its fastest for the sample width.
    if (korcam_set_format(s.camera, &f, want ? 999999.0f : 99999.0f)) {
      s.streamPixelFormat = want;
      if (CExposureControl* ec = s.exposureControl) {
        // The rate table is rebuilt for the new format before the limits are copied, otherwise the
        // record would keep those of the old sample width.
        ec->BuildRateTable();
        if (s.cameraModelId == 1271) ec->ChangeFrameRate(10.0f);
        s.exposureMinimum = ec->minimumExposure;
        s.exposureMaximum = ec->maximumVideoExposure;
      }
      // Repeats the present setting to fit the ceiling and exposure to the new limits: with
      // Extended Range off, a maximum now at 300 brings an exposure of 450 down to 300.
      SetExtendedRange(s.extendedRange != 0);
    } else {
      // The camera keeps its sample width; so does the setting.
      s.sixteenBitOutput = s.streamPixelFormat;
    }
    if (m_host) {
      m_host->ShowSampleWidth(true);
      m_host->StartPreview();
      m_host->ResumeAllEngines();
    }
  }
  if (m_host) {
    m_host->HoldFlatField(false);
    if (!change) m_host->ShowSampleWidth(false);
  }
}

// Derives the visibility and state of the controls from the record on each call, so the view has
// no copy to keep in step. It should be asked again after a change, which ShowExposureControls
// prompts.
ExposureControlsState CConsoleController::ExposureControls() const {
  const CurrentSettingsRecord& s = m_s;
  ExposureControlsState c;
  c.exposureShown = !s.autoExposure;
  c.extendedRangeShown = c.exposureShown && s.exposureMaximum > kNormalRangeMs;
  // The capture's controls are disabled in one case: automatic exposure with a following capture,
  // where there is no value of its own to set.
  c.alternateEnabled = !(s.autoExposure && s.captureFollowsPreview);
  const float m = ExposureLimit();
  // The fields depend on the limit, not on the current exposure: a limit of 2000 ms shows seconds
  // but no minutes, and 60000 shows both.
  c.minutes = m >= 60000.0f;
  c.seconds = m >= 1000.0f;
  const float a = AlternateLimit();
  c.alternateMinutes = c.alternateEnabled && a >= 60000.0f;
  c.alternateSeconds = c.alternateEnabled && a >= 1000.0f;
  c.extendedFrameRateShown = IsExtendedFrameRateModel(s.cameraModelId);
  c.extendedFrameRateOn = s.exposureControl && s.exposureControl->fastMode != 0;
  c.extendedRangeOn = s.extendedRange != 0;
  c.alternateOn = !s.captureFollowsPreview;
  c.exposureLabel = c.exposureShown ? "Exposure (ms):" : "Brightness Target:";
  return c;
}

}  // namespace kp::capture
