#pragma once
// One page of the multispectral capture wizard: a channel page (index i <
// n) previews, captures, levels and tints its channel; the composite page (i
// = n) blends and saves.
//
// Preview: a worker thread takes outlet frames into a buffer of the shared
// preview state (never into widgets or the capture set) and marks it fresh;
// a user-interface timer copies a fresh frame into the page's 8-bit image
// under the state's lock and renders it. StopPreview clears the run flag and
// waits at most one outlet frame's time-out for the worker; a worker still
// inside the camera then finishes on its own, keeping the shared state alive.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace kp {

class CCoolPropertySheet;
class CColourPicker;
class CDensityWindow;
class CMultispectralCapture;
class CPictureWindow;
struct PreviewState;

// Exposure slider position of e ms (0 .. 100) and back, logarithmic up to
// the model's maximum exposure.
int ExposureToSlider(double exposure, double modelMax);
double SliderToExposure(int position, double modelMax);
// The exposure and gain rules of a page: limits, then the shown precision.
double ClampExposureValue(double e, double minimum, double modelMax);
double ClampGainValue(double g, double minimum, double maximum);
// The spin's exposure step at e ms: 1 below 100, 10 below 1000, else 100.
double ExposureStep(double e);

class CControlCapturePage : public QWidget {
 public:
  static constexpr int kResourceId = 292;
  CControlCapturePage(CCoolPropertySheet& wizard, int index);
  ~CControlCapturePage() override;

  int Index() const { return m_index; }
  bool IsComposite() const { return m_index == m_count; }
  QString Title() const { return m_title; }

  void OnSetActive();
  void OnKillActive();
  void StartPreview();
  void StopPreview();
  bool PreviewRunning() const { return m_worker.joinable(); }
  // Takes a fresh preview frame, when there is one, into the page's image.
  bool TakePreviewFrame();

  void OnCapture();
  void ApplyLevels();
  void OnAutoLevels();
  void OnResetLevels();
  void OnOpenFile();
  void OnComposite();
  void OnSaveImages();
  void UpdateThumbnail();
  void ClampExposure();
  void ClampGain();
  // The page's option controls changed (what their signals call).
  void OnInputChannel(int component);
  void OnAdjustBlack(bool on);
  void OnAdjustWhite(bool on);
  void OnHideDisplayColour(bool on);
  void OnDisplayColour(uint32_t colour);
  void OnColourReset();
  void OnHideChannel(bool on);
  void OnTreatAsMonochrome(bool on);
  void OnExposureEdited();
  void OnGainEdited();
  void OnExposureSpin(bool up);
  void OnGainSpin(bool up);
  void OnShiftEdited();
  void OnZoomEnter();

  double Exposure() const { return m_exposure; }
  double Gain() const { return m_gain; }
  int Zoom() const { return m_zoom; }
  const std::vector<std::uint8_t>& Image8() const { return m_image8; }
  const std::vector<std::uint16_t>& Capture16() const { return m_capture16; }
  CPictureWindow* Picture() const { return m_picture; }
  CDensityWindow* Density() const { return m_density; }
  QListWidget* List() const { return m_list; }
  QLineEdit* ExposureEdit() const { return m_exposureEdit; }
  QLineEdit* GainEdit() const { return m_gainEdit; }
  QSlider* ExposureSlider() const { return m_exposureSlider; }
  QComboBox* ZoomCombo() const { return m_zoomCombo; }
  QCheckBox* SixteenBitBox() const { return m_sixteen; }
  QCheckBox* CompositeOnlyBox() const { return m_compositeOnly; }
  QCheckBox* NewCaptureBox() const { return m_newCapture; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QLayout* BuildChannelControls();
  QLayout* BuildCompositeControls();
  void ShowExposureGain();
  void SetUpPicture();
  QString FileFilterText(bool sixteen) const;

  CCoolPropertySheet& m_wizard;
  CMultispectralCapture& m_set;
  int m_index;
  int m_count;
  int m_width, m_height;
  QString m_title;
  double m_exposure = 1.0, m_gain = 1.0;
  int m_zoom = 0;
  bool m_pictureReady = false;
  std::vector<std::uint8_t> m_image8;     // the page's 8-bit image (user-interface thread)
  std::vector<std::uint16_t> m_capture16; // the page's 16-bit capture
  std::shared_ptr<PreviewState> m_preview;
  std::thread m_worker;
  QTimer m_frameTimer;

  CPictureWindow* m_picture = nullptr;
  CDensityWindow* m_density = nullptr;
  QListWidget* m_list = nullptr;
  QSlider* m_exposureSlider = nullptr;
  QLineEdit* m_exposureEdit = nullptr;
  QLineEdit* m_gainEdit = nullptr;
  QLabel* m_exposureMax = nullptr;
  QLabel* m_gainMax = nullptr;
  QPushButton* m_liveUpdate = nullptr;
  QSlider* m_zoomSlider = nullptr;
  QComboBox* m_zoomCombo = nullptr;
  QCheckBox* m_hideChannel = nullptr;
  QCheckBox* m_hideColour = nullptr;
  QCheckBox* m_mono = nullptr;
  QCheckBox* m_black = nullptr;
  QCheckBox* m_white = nullptr;
  QComboBox* m_input = nullptr;
  QLineEdit* m_xShift = nullptr;
  QLineEdit* m_yShift = nullptr;
  CColourPicker* m_colour = nullptr;
  QPushButton* m_compositeButton = nullptr;
  QPushButton* m_saveButton = nullptr;
  QCheckBox* m_sixteen = nullptr;
  QCheckBox* m_compositeOnly = nullptr;
  QCheckBox* m_newCapture = nullptr;
};

}  // namespace kp
