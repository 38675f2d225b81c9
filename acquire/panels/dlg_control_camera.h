#pragma once
// The camera panel (dialog 177): exposure, gain and gamma with their
// sliders, continuous auto exposure and its target, cooling and the sensor
// temperature, the extended exposure range, and the button that opens or
// closes the live window. It writes the camera's `parameters` and calls the
// matching Update_ operation; the camera's parameters, minimum and maximum
// are the truth, the panel's members only copies for display.
//
// Scales (acquire/model/panel_scales.h): exposure position trunc(44 x
// log10(ms + 1)); gain and gamma position trunc(100 x value). Typed values
// are clamped silently to the shown minimum and maximum.
#include <QString>

#include "acquire/panels/camera_panel.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kp::acquire {

class CDlgControlCamera : public CCameraPanel {
 public:
  // Control ids.
  enum : int {
    kExposureSlider = 1133, kGainSlider = 1134, kGammaSlider = 1115, kTargetSlider = 1480,
    kExposureMin = 1150, kExposureValue = 1151, kExposureMax = 1152,
    kGainMin = 1153, kGainValue = 1154, kGainMax = 1155,
    kGammaMin = 1156, kGammaValue = 1157, kGammaMax = 1158,
    kTargetValue = 1484, kTemperature = 1558, kCoolingIcon = 1560,
    kCooling = 1296, kAutoExposure = 1485, kExtended = 1635, kBinning = 1660, kPreview = 1659,
  };

  CDlgControlCamera(CWorkspaceHost& host, QWidget* parent = nullptr);

  // Opening: translate, Refresh, UpdatePreviewButton.
  void OnInitDialog();
  // Full reload from the camera (ranges, values, enabled states).
  void Refresh();
  // Values and positions only (after a preset was selected).
  void RefreshValues();
  // The exposure the camera now has (auto exposure changed it).
  void ShowExposure();
  void ShowTemperature();
  void ToggleAutoExposure();
  void UpdatePreviewButton();

  // Enter and Escape: every edit applied (the exposure only while auto
  // exposure is off).
  void OnOk() override { ApplyEdits(); }
  void OnCancel() override { ApplyEdits(); }
  void ApplyEdits();

 private:
  void OnSlider(QSlider* slider, int position);
  void OnExposureEdited();
  void OnGainEdited();
  void OnGammaEdited();
  void OnAutoExposure();
  void OnCooling();
  void OnEnableExtended();
  void OnPreview();
  void ApplyExposure();
  void ApplyGain();
  void ApplyGamma();
  void SetExposureRange();
  void ShowAutoExposureState();
  void ShowFields();

  QSlider* m_exposureSlider;
  QSlider* m_gainSlider;
  QSlider* m_gammaSlider;
  QSlider* m_targetSlider;
  QLineEdit* m_exposureMin;
  QLineEdit* m_exposureValue;
  QLineEdit* m_exposureMax;
  QLineEdit* m_gainMin;
  QLineEdit* m_gainValue;
  QLineEdit* m_gainMax;
  QLineEdit* m_gammaMin;
  QLineEdit* m_gammaValue;
  QLineEdit* m_gammaMax;
  QLineEdit* m_targetValue;
  QLineEdit* m_temperature;
  QLabel* m_coolingIcon;
  QCheckBox* m_cooling;
  QCheckBox* m_autoExposure;
  QCheckBox* m_extended;
  QCheckBox* m_binning;
  QPushButton* m_preview;

  // copies of the camera's values (ms for the exposure)
  float m_exposure = 0, m_exposureLow = 0, m_exposureHigh = 0;
  float m_gain = 0, m_gainLow = 0, m_gainHigh = 0;
  float m_gamma = 0, m_gammaLow = 0, m_gammaHigh = 0;
};

}  // namespace kp::acquire
