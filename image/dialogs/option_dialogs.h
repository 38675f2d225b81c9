#pragma once
// The small modal dialogs that set the parameters of the image operations,
// the screen gamma, the JPEG quality, the window size and the look-up-table
// definition. Each reads its values from plain members before it is shown and
// leaves the accepted values there after OK; Cancel leaves them untouched.
// Entries outside a value's range keep the dialog open with a message, as
// data exchange does.
//
// User-interface thread only.
#include <array>
#include <functional>

#include "platform/ui/dialog.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QSlider;
class QSpinBox;

namespace kp {

// "Options for Flat-Field Correction" (169).
class CDlgFlat : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 169;
  enum Control { kRadius = 1054 };
  explicit CDlgFlat(QWidget* parent = nullptr);
  int m_radius = 31;  // 3..256

 protected:
  void OnInitDialog() override;
  void accept() override;

 private:
  QLineEdit* m_radiusEdit;
};

// "Options for Unsharp" (170).
class CDlgUnsharp : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 170;
  enum Control { kRadius = 1054, kLatitude = 1074, kHigh = 1105, kCombine = 1075 };
  explicit CDlgUnsharp(QWidget* parent = nullptr);
  int m_radius = 11;        // 3..256
  float m_latitude = 0.5f;  // 0..2
  float m_high = 1.0f;      // 0..10
  float m_combine = 0.0f;   // 0..1

 protected:
  void OnInitDialog() override;
  void accept() override;

 private:
  QLineEdit *m_radiusEdit, *m_latitudeEdit, *m_highEdit, *m_combineEdit;
};

// "Increments" (168). The up-down controls span exactly what OK accepts.
class CDlgIncr : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 168;
  enum Control { kIntensity = 1072, kSaturation = 1076, kHue = 1073 };
  static constexpr int kMin = 1, kMax = 128;
  explicit CDlgIncr(QWidget* parent = nullptr);
  int m_intensity = 16, m_saturation = 16, m_hue = 16;

 protected:
  void OnInitDialog() override;
  void accept() override;

 private:
  QSpinBox *m_intensityBox, *m_saturationBox, *m_hueBox;
};

// "Screen Gamma" (174). Every slider move is applied to the screen at once;
// Cancel applies the starting gamma again. The slider runs 1..500; the
// command stores at most 400, so a gamma above it lasts for the session.
class CDlgGammaScreen : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 174;
  enum Control { kSlider = 1115, kValue = 1079 };
  static constexpr int kMaxGamma = 500;
  // apply: sets a gamma (x 100) on the screen.
  explicit CDlgGammaScreen(std::function<void(int)> apply, QWidget* parent = nullptr);
  // False (and nothing changes) for g <= 0 or g > 500.
  bool SetGamma(int g);
  int GetGamma() const { return m_gamma; }

 protected:
  void OnInitDialog() override;
  void reject() override;

 private:
  void OnSlider(int position);
  std::function<void(int)> m_apply;
  int m_start = 100, m_gamma = 100;
  QSlider* m_slider;
  QLineEdit* m_value;
};

// "JPEG Options" (284): "Best" .. "Limited", index 0..4.
class CDlgJpeg : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 284;
  static constexpr int kFirstRadio = 1642;
  explicit CDlgJpeg(QWidget* parent = nullptr);
  int m_index = 0;

 protected:
  void OnInitDialog() override;
  void accept() override;

 private:
  QButtonGroup* m_group;
};

// "Define Lookup Table" (217): a two-point curve (x1, y1)-(x2, y2) for all
// channels or one of red, green and blue.
class CDlgLut : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 217;
  enum Control { kInvert = 1408, kX1 = 1404, kX2 = 1405, kY1 = 1406, kY2 = 1407, kFirstChannel = 1409 };
  static constexpr char kRule[] = "All parameters must be within the range [0,1] and x2-x1>0.1";
  explicit CDlgLut(QWidget* parent = nullptr);
  float m_x1 = 0, m_x2 = 1, m_y1 = 0, m_y2 = 1;
  bool m_invert = false;
  int m_channel = 0;  // 0 all, 1 red, 2 green, 3 blue

  // The rule of the static text.
  static bool IsValid(float x1, float x2, float y1, float y2);

 protected:
  void OnInitDialog() override;
  void accept() override;

 private:
  void OnInvert();
  QLineEdit *m_x1Edit, *m_x2Edit, *m_y1Edit, *m_y2Edit;
  QCheckBox* m_invertBox;
  QButtonGroup* m_group;
};

// "Window Size" (211): 64..3000 pixels each way.
class CDlgWindowSize : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 211;
  enum Control { kWidth = 1104, kHeight = 1105 };
  explicit CDlgWindowSize(QWidget* parent = nullptr);
  int m_width = 800, m_height = 600;

 protected:
  void OnInitDialog() override;
  void accept() override;

 private:
  QLineEdit *m_widthEdit, *m_heightEdit;
};

// "Options for Spherical Aberration Correction" (203): strength 1..200,
// 100 meaning no effect.
class CDlgDeblur : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 203;
  enum Control { kSlider = 1206, kValue = 1207 };
  explicit CDlgDeblur(QWidget* parent = nullptr);
  int m_strength = 80;

 protected:
  void OnInitDialog() override;
  void accept() override;

 private:
  QSlider* m_slider;
  QLineEdit* m_value;
  int m_shown = 80;
};

// Data exchange of one edit: the text as an int or a number within
// [lo, hi]; false (and value untouched) otherwise.
bool ExchangeInt(const QString& text, int lo, int hi, int& value);
bool ExchangeFloat(const QString& text, double lo, double hi, float& value);

}  // namespace kp
