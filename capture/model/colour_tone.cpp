/*
 * Keeps the tone sliders, the shared settings record and the camera's properties in step.
 * CManualGains and CHueSaturation fill in rows whose value pointers lead into the record;
 * CLinearTone changes a value through its row and then calls the subclass's Write to send it.
 * CToneCurve does the same work with its own conversions and stored positions. Each constructor
 * notes the values it starts from, and Reset returns to them, whereas Initialize applies fixed
 * starting values. The record is held by reference and must outlive these objects.
 */
#include "capture/model/colour_tone.h"

#include <utility>

#include "capture/model/exposure_scale.h"
#include "capture/model/white_balance.h"

namespace kp::capture {

namespace {

// The value to the camera and what it kept read back; each failure reported with its name.
void SetAndReadBack(KORCAM_HANDLE camera, int32_t prop, float* value, const char* name, const ToneReport& report) {
  // A failed write does not end the function: the read that follows replaces the value with what
  // the camera reports. If the read fails too, the requested value stays.
  if (!korcam_set_property(camera, prop, *value, 0)) report(std::string("Failed to set the ") + name + ".");
  float v = 0;
  uint32_t flags = 0;
  if (korcam_get_property(camera, prop, &v, &flags))
    *value = v;
  else
    report(std::string("Failed to get the ") + name + ".");
}

}  // namespace

// ---- sliders linear in their ranges ----

CLinearTone::CLinearTone(CurrentSettingsRecord& s, ToneReport report) : m_s(s), m_report(std::move(report)) {
  // An empty callback becomes one that does nothing, so the rest of the class and its subclasses
  // can report without testing it.
  if (!m_report) m_report = [](const std::string&) {};
}

// The position is worked out from the value on each call, so it follows changes made to the record
// elsewhere.
int32_t CLinearTone::Position(int i) const {
  const ToneRow& r = m_rows[i];
  return LinearValueToSliderPos(*r.value, r.min, r.max, static_cast<float>(r.steps));
}

bool CLinearTone::Move(int i, int32_t position) {
  ToneRow& r = m_rows[i];
  // A row without a usable range cannot be moved. Moving to the current position is ignored as
  // well; otherwise a value lying between two slider steps would be replaced by the step's own
  // value.
  if (!r.usable || position == Position(i)) return false;
  *r.value = LinearSliderPosToValue(position, r.min, r.max, static_cast<float>(r.steps));
  Write(i, true);
  return true;
}

void CLinearTone::Reset() {
  for (int i = 0; i < m_count; ++i) {
    *m_rows[i].value = m_rows[i].atOpening;
    // False tells Write that no slider was moved; CHueSaturation then skips the read back.
    Write(i, false);
  }
}

void CLinearTone::Initialize() {
  for (int i = 0; i < m_count; ++i) {
    *m_rows[i].value = m_rows[i].initial;
    Write(i, false);
  }
}

// ---- manual gains ----

CManualGains::CManualGains(CurrentSettingsRecord& s, ToneReport report) : CLinearTone(s, std::move(report)) {
  constexpr auto steps = static_cast<int32_t>(kSliderSteps);
  m_count = 3;
  m_rows[kRed] = ToneRow{KORCAM_PROP_GAIN_RED, &s.red, steps};
  m_rows[kGreen] = ToneRow{KORCAM_PROP_GAIN_GREEN1, &s.green1, steps};
  m_rows[kBlue] = ToneRow{KORCAM_PROP_GAIN_BLUE, &s.blue, steps};
  const char* invalid[3] = {"The red gain readings are invalid", "The green gain readings are invalid",
                            "The blue gain readings are invalid"};
  // Red, blue, then green, as the camera is read.
  for (int i : {kRed, kBlue, kGreen}) {
    ToneRow& r = m_rows[i];
    r.initial = 1.0f;
    float def = 0, v = 0;
    uint32_t flags = 0;
    const bool range = korcam_property_range(s.camera, r.prop, &r.min, &r.max, &def, &flags) != 0;
    // The value is read only if the range was. When just this read fails, red and blue keep the
    // gain already in the record.
    const bool value = range && korcam_get_property(s.camera, r.prop, &v, &flags) != 0;
    if (i == kGreen && !(range && value)) {
      // No readable green: its row is disabled and the gain taken as 1.0.
      r.enabled = false;
      s.green1 = 1.0f;
      continue;
    }
    if (value) *r.value = v;
    // An empty range leaves usable unset, so Move never has to convert a position over a span of
    // zero.
    if (r.min == r.max) {
      m_report(invalid[i]);
      continue;
    }
    r.usable = true;
    // Either side out of range goes to the minimum, not the nearer end: with a range of 1 to 4, a
    // reading of 5 becomes 1. Only the record changes here; nothing is sent to the camera.
    if (*r.value < r.min || *r.value > r.max) *r.value = r.min;
  }
  // Taken after the corrections above, so Reset restores the corrected gains, not the raw
  // readings.
  for (ToneRow& r : m_rows) r.atOpening = *r.value;
}

void CManualGains::Write(int i, bool) {
  const ToneRow& r = m_rows[i];
  if (i == kGreen) {
    // One slider drives both green gains. The record gets the pair before anything is sent, and if
    // green 1 fails, green 2 is not sent.
    m_s.green2 = m_s.green1;
    if (!korcam_set_property(m_s.camera, KORCAM_PROP_GAIN_GREEN1, m_s.green1, 0)) {
      m_report("Failed to set the green 1 gain.");
      return;
    }
    if (!korcam_set_property(m_s.camera, KORCAM_PROP_GAIN_GREEN2, m_s.green2, 0))
      m_report("Failed to set the green 2 gain.");
    return;
  }
  if (!korcam_set_property(m_s.camera, r.prop, *r.value, 0))
    m_report(i == kRed ? "Failed to set the red gain." : "Failed to set the blue gain.");
}

// ---- contrast, brightness, gamma ----

CToneCurve::CToneCurve(CurrentSettingsRecord& s, ToneReport report) : m_s(s), m_report(std::move(report)) {
  if (!m_report) m_report = [](const std::string&) {};
  float mn = 0, mx = 0, def = 0, v = 0;
  uint32_t flags = 0;
  // The range query only acts as a test that the property can be read; its limits are not used. If
  // either call fails, the record's contrast stays.
  if (korcam_property_range(s.camera, KORCAM_PROP_CONTRAST, &mn, &mx, &def, &flags) &&
      korcam_get_property(s.camera, KORCAM_PROP_CONTRAST, &v, &flags))
    s.contrast = v;
  if (korcam_property_range(s.camera, KORCAM_PROP_BRIGHTNESS, &mn, &mx, &def, &flags) &&
      korcam_get_property(s.camera, KORCAM_PROP_BRIGHTNESS, &v, &flags))
    s.brightness = v;
  // Gamma goes the other way from contrast and brightness: the record's value is sent to the
  // camera instead of being read from it.
  korcam_set_property(s.camera, KORCAM_PROP_GAMMA, s.gamma, 0);
  m_position[kContrast] = ContrastToPosition(s.contrast, true);
  // The cast drops any fraction, so a brightness of 12.7 sits at position 12.
  m_position[kBrightness] = static_cast<int32_t>(s.brightness);
  m_position[kGamma] = GammaToPosition(s.gamma);
  m_atOpening[kContrast] = s.contrast;
  m_atOpening[kBrightness] = s.brightness;
  m_atOpening[kGamma] = s.gamma;
}

float CToneCurve::Value(int i) const {
  return i == kContrast ? m_s.contrast : i == kBrightness ? m_s.brightness : m_s.gamma;
}

// Returns true when a value was sent. Contrast is sent on every call, even for an unchanged
// position, while brightness and gamma are skipped if the position matches the record's value.
bool CToneCurve::Move(int i, int32_t position) {
  CurrentSettingsRecord& s = m_s;
  if (i == kContrast) {
    s.contrast = ContrastFromPosition(position);
    SetAndReadBack(s.camera, KORCAM_PROP_CONTRAST, &s.contrast, "contrast", m_report);
  } else if (i == kBrightness && position != static_cast<int32_t>(s.brightness)) {
    s.brightness = static_cast<float>(position);
    SetAndReadBack(s.camera, KORCAM_PROP_BRIGHTNESS, &s.brightness, "brightness", m_report);
  } else if (i == kGamma && position != GammaToPosition(s.gamma)) {
    s.gamma = GammaFromPosition(position);
    SetAndReadBack(s.camera, KORCAM_PROP_GAMMA, &s.gamma, "gamma", m_report);
  } else {
    return false;
  }
  // Keeps the position asked for, even when the value read back from the camera differs from it.
  m_position[i] = position;
  return true;
}

// Sends all three values without reading back or reporting failures. roundContrast affects only
// the slider position; the contrast stored and sent is the one given.
void CToneCurve::SetAll(float contrast, float brightness, float gamma, bool roundContrast) {
  CurrentSettingsRecord& s = m_s;
  s.contrast = contrast;
  s.brightness = brightness;
  s.gamma = gamma;
  m_position[kContrast] = ContrastToPosition(contrast, roundContrast);
  m_position[kBrightness] = static_cast<int32_t>(brightness);
  m_position[kGamma] = GammaToPosition(gamma);
  korcam_set_property(s.camera, KORCAM_PROP_CONTRAST, contrast, 0);
  korcam_set_property(s.camera, KORCAM_PROP_BRIGHTNESS, brightness, 0);
  korcam_set_property(s.camera, KORCAM_PROP_GAMMA, gamma, 0);
}

void CToneCurve::Reset() { SetAll(m_atOpening[kContrast], m_atOpening[kBrightness], m_atOpening[kGamma], false); }
void CToneCurve::Initialize() { SetAll(1.0f, 0.0f, 1.5f, true); }

// ---- hue, saturation ----

CHueSaturation::CHueSaturation(CurrentSettingsRecord& s, ToneReport report) : CLinearTone(s, std::move(report)) {
  m_count = 2;
  m_rows[kHue] = ToneRow{KORCAM_PROP_HUE, &s.hue, 360};
  m_rows[kSaturation] = ToneRow{KORCAM_PROP_SATURATION, &s.saturation, 200};
  m_rows[kSaturation].initial = 1.0f;
  const char* invalid[2] = {"The hue readings are invalid", "The saturation readings are invalid"};
  for (int i = 0; i < 2; ++i) {
    ToneRow& r = m_rows[i];
    float def = 0, v = 0;
    uint32_t flags = 0;
    // The value is read only after the range succeeds. If either fails, the row is disabled and
    // takes its initial value.
    if (!korcam_property_range(s.camera, r.prop, &r.min, &r.max, &def, &flags) ||
        !korcam_get_property(s.camera, r.prop, &v, &flags)) {
      r.enabled = false;
      *r.value = r.initial;
    } else if (r.min == r.max) {
      *r.value = v;
      // The camera's value is kept for display, but usable stays unset and Move refuses the row.
      m_report(invalid[i]);
    } else {
      *r.value = (v < r.min || v > r.max) ? r.min : v;
      r.usable = true;
    }
    r.atOpening = *r.value;
  }
}

// After a slider move the value is replaced by what the camera kept, so Position may then differ
// from the position the user chose.
void CHueSaturation::Write(int i, bool moved) {
  ToneRow& r = m_rows[i];
  // Reset and Initialize write without checking.
  if (moved)
    SetAndReadBack(m_s.camera, r.prop, r.value, i == kHue ? "hue" : "saturation", m_report);
  else
    korcam_set_property(m_s.camera, r.prop, *r.value, 0);
}

}  // namespace kp::capture
