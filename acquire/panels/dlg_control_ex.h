#pragma once
// The colour panel (dialog 205): saturation, hue, brightness and contrast
// of the camera's colour rendering, and Reset to the neutral values; and the
// flip panel (dialog 186): the camera image mirrored horizontally and
// vertically. Both write the camera's `parameters`, call the matching
// Update_ operation and end with the capture panel's EnableUpdatePreset.
//
// Scales: saturation position trunc(100 x v); hue and brightness trunc(v);
// contrast shown as 100 x v - 100 (-100 .. 100), its position the shown
// value truncated. Typed values are clamped silently.
#include "acquire/panels/camera_panel.h"

class QCheckBox;
class QPushButton;

namespace kp::acquire {

class CDlgControlEx : public CCameraPanel {
 public:
  enum : int {
    kSaturationSlider = 1065, kHueSlider = 1066, kBrightnessSlider = 1064, kContrastSlider = 1198,
    kSaturationMin = 1159, kSaturationValue = 1160, kSaturationMax = 1161,
    kHueMin = 1192, kHueValue = 1193, kHueMax = 1194,
    kBrightnessMin = 1195, kBrightnessValue = 1196, kBrightnessMax = 1197,
    kContrastMin = 1199, kContrastValue = 1200, kContrastMax = 1201,
    kReset = 1658,
  };
  enum Quantity { kSaturation, kHue, kBrightness, kContrast, kQuantities };

  CDlgControlEx(CWorkspaceHost& host, QWidget* parent = nullptr);

  void OnInitDialog();
  void Refresh();
  void RefreshValues();
  void OnOk() override { ApplyEdits(); }
  void OnCancel() override { ApplyEdits(); }
  // End of editing for all four, then one EnableUpdatePreset.
  void ApplyEdits();

 private:
  struct Row {
    QSlider* slider = nullptr;
    QLineEdit* low = nullptr;
    QLineEdit* value = nullptr;
    QLineEdit* high = nullptr;
    double min = 0, max = 0, v = 0;  // panel units (contrast as shown)
    int position = 0;
  };
  int PositionOf(Quantity q, double v) const;
  double ValueOf(Quantity q, int position) const;
  void WriteCamera(Quantity q);
  void ReadCamera(Quantity q);
  void OnSlider(Quantity q, int position);
  void ApplyEdit(Quantity q);
  void OnEdited(Quantity q);
  void OnReset();
  void ShowFields();

  Row m_rows[kQuantities];
  QPushButton* m_reset;
};

class CDlgControlGeometry : public CCameraPanel {
 public:
  enum : int { kHorizontal = 1110, kVertical = 1111 };

  CDlgControlGeometry(CWorkspaceHost& host, QWidget* parent = nullptr);

  void OnInitDialog();
  // Enabled with a camera, and the boxes show its flips.
  void Refresh();
  // The boxes only.
  void RefreshValues();

 private:
  void OnFlip();

  QCheckBox* m_horizontal;
  QCheckBox* m_vertical;
};

}  // namespace kp::acquire
