#pragma once
// The colour and tone dialogs of the capture console, each modal and built anew per command: manual
// white-balance gains (135), the white-balance colour target (139), contrast / brightness / gamma
// (134) and hue / saturation (136). Every slider move goes to the camera at once; the values live in
// the current settings. What the camera is asked is the models' of colour_tone.h; the dialogs show
// their rows and forward input. User-interface thread only.
#include <QImage>

#include "capture/model/colour_tone.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/ui/dialog.h"

class QLabel;
class QLineEdit;
class QSlider;
class QFrame;

namespace kp::capture {

class CGain : public kp::ui::CDialog {
 public:
  static constexpr int kIdd = 135;
  enum {
    IDC_RED = 1052,
    IDC_GREEN = 1053,
    IDC_BLUE = 1054,
    IDC_RED_TEXT = 1058,
    IDC_GREEN_TEXT = 1059,
    IDC_BLUE_TEXT = 1060,
    IDC_RESET = 1045,
    IDC_INITIALIZE = 1046
  };
  explicit CGain(QWidget* parent);
  // Slider of channel (IDC_RED, IDC_GREEN, IDC_BLUE) moved to position.
  void OnSlider(int id, int position);
  void OnReset();
  void OnInitialize();

 private:
  void Show(int i);
  CManualGains m_model;
};

class CWBTarget : public kp::ui::CDialog {
 public:
  static constexpr int kIdd = 139;
  enum { IDC_PALETTE = 1099, IDC_SAMPLE = 1071, IDC_R = 1103, IDC_G = 1105, IDC_B = 1107, IDC_PURE_WHITE = 1101 };
  explicit CWBTarget(QWidget* parent);
  // The palette of pale tints around white (201 x 75).
  static QImage Palette();
  // Picks the palette pixel at (x, y) into the edits.
  void Pick(int x, int y);
  // An edit left: above 255 shows 255, 0 or not a number shows 0.
  void OnEditLeft(int id);
  void OnPureWhite();
  QColor Sample() const;
  void accept() override;

 private:
  int Value(int id) const;
  void DrawSample();
  QLineEdit* Edit(int id) const;
  QFrame* m_sample;
};

class CContrast : public kp::ui::CDialog {
 public:
  static constexpr int kIdd = 134;
  enum {
    IDC_CONTRAST = 1042,
    IDC_BRIGHTNESS = 1024,
    IDC_GAMMA = 1044,
    IDC_CONTRAST_TEXT = 1046,
    IDC_BRIGHTNESS_TEXT = 1047,
    IDC_GAMMA_TEXT = 1048,
    IDC_RESET = 1045,
    IDC_INITIALIZE = 1049
  };
  explicit CContrast(QWidget* parent);
  void OnSlider(int id, int position);
  void OnReset();
  void OnInitialize();

 private:
  void ShowAll();
  CToneCurve m_model;
};

class CHueSat : public kp::ui::CDialog {
 public:
  static constexpr int kIdd = 136;
  enum {
    IDC_HUE = 1064,
    IDC_SATURATION = 1065,
    IDC_HUE_TEXT = 1066,
    IDC_SATURATION_TEXT = 1067,
    IDC_RESET = 1045,
    IDC_INITIALIZE = 1046
  };
  explicit CHueSat(QWidget* parent);
  void OnSlider(int id, int position);
  void OnReset();
  void OnInitialize();

 private:
  void Show(int i);
  CHueSaturation m_model;
};

}  // namespace kp::capture
