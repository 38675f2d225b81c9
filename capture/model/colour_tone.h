#pragma once
// The camera side of the colour and tone dialogs (manual white-balance gains, contrast / brightness /
// gamma, hue / saturation): what each reads from the camera when it opens, what a slider, Reset and
// Initialize write, and what is reported. The values live in the current settings; the dialogs show
// the rows' positions and values and forward their sliders and buttons. No Qt.
#include <cstdint>
#include <functional>
#include <string>

#include "capture/model/current_settings.h"

namespace kp::capture {

// A failure to report (a message box of the dialog).
using ToneReport = std::function<void(const std::string& text)>;

// One slider row over a camera property.
struct ToneRow {
  int32_t prop = 0;
  float* value = nullptr;  // in the current settings
  int32_t steps = 0;       // slider positions 0..steps over [min, max]
  float min = 0, max = 0;  // the property's range as read
  float atOpening = 0;     // what Reset brings back
  bool enabled = true;     // false: the property could not be read; the row takes no input
  bool usable = false;     // a valid range: the slider shows and moves the value
};

// WB Manual Gain Adjustment: red, green (green 1 and green 2 move together) and blue, linear over
// 0..400 in the property's range.
class CManualGains {
 public:
  enum { kRed, kGreen, kBlue };
  // Opening: red, blue, then green read; an unreadable green disables its row at 1.0; an invalid
  // range (min = max) is reported; a value outside the range starts at the minimum.
  CManualGains(CurrentSettingsRecord& s, ToneReport report);
  const ToneRow& Row(int i) const { return m_rows[i]; }
  int32_t Position(int i) const;
  // Row i's slider moved: false when it stands at the value's own position (nothing written).
  bool Move(int i, int32_t position);
  // Every gain back to its value at opening; every gain 1.0.
  void Reset();
  void Initialize();

 private:
  void Write(const ToneRow& r);
  CurrentSettingsRecord& m_s;
  ToneReport m_report;
  ToneRow m_rows[3];
};

// Contrast / Brightness / Gamma (properties 1, 0, 5).
class CToneCurve {
 public:
  enum { kContrast, kBrightness, kGamma };
  // Opening: contrast and brightness taken from the camera when their range reads; the stored gamma
  // written to it.
  CToneCurve(CurrentSettingsRecord& s, ToneReport report);
  // The position row i's slider shows (contrast and brightness -100..100, gamma 1..100).
  int32_t Position(int i) const { return m_position[i]; }
  float Value(int i) const;
  // Row i's slider moved to position: the value written and read back (each failure reported).
  // Contrast always; brightness and gamma only when the position differs from the value's.
  bool Move(int i, int32_t position);
  // The values at opening (the contrast's position without rounding); 1.0, 0.0 and 1.5.
  void Reset();
  void Initialize();

 private:
  void SetAll(float contrast, float brightness, float gamma, bool roundContrast);
  CurrentSettingsRecord& m_s;
  ToneReport m_report;
  float m_atOpening[3] = {1, 0, 1};
  int32_t m_position[3] = {0, 0, 0};
};

// Hue / Saturation (properties 2 and 3), linear over 0..360 and 0..200 in the property's range.
class CHueSaturation {
 public:
  enum { kHue, kSaturation };
  // Opening: a row whose range or value cannot be read is disabled at 0.0 (hue) or 1.0
  // (saturation); an invalid range is reported and keeps the value read; a value outside the range
  // starts at the minimum.
  CHueSaturation(CurrentSettingsRecord& s, ToneReport report);
  const ToneRow& Row(int i) const { return m_rows[i]; }
  int32_t Position(int i) const;
  // Row i's slider moved: the value written and read back (each failure reported); false when it
  // stands at the value's own position.
  bool Move(int i, int32_t position);
  // Back to the values at opening; hue 0.0 and saturation 1.0.
  void Reset();
  void Initialize();

 private:
  CurrentSettingsRecord& m_s;
  ToneReport m_report;
  ToneRow m_rows[2];
};

}  // namespace kp::capture
