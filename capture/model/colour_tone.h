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
  float initial = 0;       // what Initialize sets
  bool enabled = true;     // false: the property could not be read; the row takes no input
  bool usable = false;     // a valid range: the slider shows and moves the value
};

// Sliders linear in their properties' ranges (manual gains, hue / saturation).
class CLinearTone {
 public:
  virtual ~CLinearTone() = default;
  const ToneRow& Row(int i) const { return m_rows[i]; }
  int32_t Position(int i) const;
  // Row i's slider moved: false when it stands at the value's own position (nothing written).
  bool Move(int i, int32_t position);
  // Every row back to its value at opening; to its initial value.
  void Reset();
  void Initialize();

 protected:
  CLinearTone(CurrentSettingsRecord& s, ToneReport report);
  // Row i's value to the camera, after a slider move (moved) or after Reset and Initialize.
  virtual void Write(int i, bool moved) = 0;
  CurrentSettingsRecord& m_s;
  ToneReport m_report;
  ToneRow m_rows[3];
  int m_count = 0;
};

// WB Manual Gain Adjustment: red, green (green 1 and green 2 move together) and blue over 0..400;
// Initialize sets 1.0. Writes are not read back.
class CManualGains : public CLinearTone {
 public:
  enum { kRed, kGreen, kBlue };
  // Opening: red, blue, then green read; an unreadable green disables its row at 1.0; an invalid
  // range (min = max) is reported; a value outside the range starts at the minimum.
  CManualGains(CurrentSettingsRecord& s, ToneReport report);

 private:
  void Write(int i, bool moved) override;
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

// Hue / Saturation (properties 2 and 3) over 0..360 and 0..200; Initialize sets 0.0 and 1.0.
// A move is read back from the camera.
class CHueSaturation : public CLinearTone {
 public:
  enum { kHue, kSaturation };
  // Opening: a row whose range or value cannot be read is disabled at its initial value; an
  // invalid range is reported and keeps the value read; a value outside the range starts at the
  // minimum.
  CHueSaturation(CurrentSettingsRecord& s, ToneReport report);

 private:
  void Write(int i, bool moved) override;
};

}  // namespace kp::capture
