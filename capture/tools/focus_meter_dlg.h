#pragma once
// "Focus Meter" (dialog 199): a bar showing how sharp the live raw frames are. Its frame callback
// (CFocusMeter) runs on the SDK's delivery thread and posts each value (WM_APP, lParam = value) to
// this window. The callback exists while the window is shown; the main dialog removes and re-adds
// it around stream changes through IFrameEngine (re-adding only while shown).
#include <QString>

#include "capture/tools/engines/focus_meter.h"
#include "platform/ui/dialog.h"

class QLineEdit;
class QProgressBar;

namespace kp::capture {

class CFocusMeterDlg : public kp::ui::CDialog, public IFrameEngine {
 public:
  static constexpr int IDD = 199;
  static constexpr int IDC_BAR = 32824, IDC_RANGE = 1099, IDC_SET = 1101;

  // width, height: the preview's raw frame size; pixelFormat: 0 8-bit, 1 16-bit samples.
  // appTitle: the caption of the range message.
  CFocusMeterDlg(QWidget* parent, KORCAM_HANDLE camera, int32_t width, int32_t height, int32_t pixelFormat,
                 const QString& appTitle, EngineSdk* sdk = nullptr);
  ~CFocusMeterDlg() override;

  // 0 selects layout 0; 1 reads property 80 for the byte order (layout 1 or 2; 3 and a message when
  // it cannot be read); other values change nothing.
  void SelectPixelLayout(int32_t pixelFormat);
  // Non-zero removes the callback, zero adds it; reported on failure.
  int32_t EnableCallback(int32_t stop);
  int32_t Pause(int32_t pause) override;
  bool IsBusy() const override { return m_meter.IsBusy(); }
  // "Set": a whole positive number (at most 4095 is kept) becomes the display range.
  void OnSet();

  CFocusMeter& Meter() { return m_meter; }
  int BarValue() const;
  int BarMaximum() const;
  QString RangeText() const;

 protected:
  void OnInitDialog() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  EngineSdk* m_sdk;
  KORCAM_HANDLE m_camera;
  CFocusMeter m_meter;
  QString m_appTitle;
  QProgressBar* m_bar = nullptr;
  QLineEdit* m_range = nullptr;
};

}  // namespace kp::capture
