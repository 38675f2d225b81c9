#pragma once
// "Manual White Balance": the camera's analog red, green and blue gains on
// three sliders (hundredths) and edits, each change sent to the camera at
// once; Cancel puts back every gain the dialog found, both greens included.
#include <QDialog>

#include <functional>

class QLineEdit;
class QSlider;

namespace pellcam {
class CPellixVision;
}

namespace kp {

inline constexpr int kIddManualWb = 208;

class CDlgManualWB : public QDialog {
 public:
  enum : int {
    kRedSlider = 1143, kGreenSlider = 1144, kBlueSlider = 1145,
    kRedEdit = 1325, kGreenEdit = 1328, kBlueEdit = 1331,
    kRedMin = 1324, kRedMax = 1326, kGreenMin = 1327, kGreenMax = 1329, kBlueMin = 1330, kBlueMax = 1332
  };

  // onOk runs after OK (the capture panel's preset button). The camera must
  // outlive the dialog.
  CDlgManualWB(pellcam::CPellixVision& camera, std::function<void()> onOk, QWidget* parent = nullptr);

  int exec() override;
  void accept() override;
  void reject() override;

 private:
  struct Channel {
    QSlider* slider = nullptr;
    QLineEdit* edit = nullptr;
    float min = 0, max = 0, value = 0;
    int position = 0;
  };
  void OnSlider(int channel, int position);
  void OnEdit(int channel);
  void Store(int channel, float value);
  void ShowValue(int channel);

  pellcam::CPellixVision& m_camera;
  std::function<void()> m_onOk;
  Channel m_channels[3];
  float m_initialRed = 1, m_initialGreen1 = 1, m_initialBlue = 1;
};

}  // namespace kp
