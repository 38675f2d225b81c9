#pragma once
// "Interactive Adjustment" (142) and "Image Gamma" (172): sliders that change
// the adjustment preview's palette at once. The preview and the unadjusted
// image are shown side by side: by the image view when the caller gives a
// redraw (the view paints them), else inside the dialog. After OK the caller
// runs the real step with the values left in the members.
//
// User-interface thread only.
#include <QImage>
#include <QWidget>

#include <functional>

#include "image/adjust_preview.h"
#include "platform/ui/dialog.h"

class QLineEdit;
class QSlider;

namespace kp {

// The preview (left) and the unadjusted image (right), each fitted into
// half the widget.
class CAdjustComparison : public QWidget {
 public:
  CAdjustComparison(const CAdjustPreview* preview, QImage original, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {520, 220}; }
  // The two pictures' places in the widget.
  QRect PreviewRect() const;
  QRect OriginalRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  const CAdjustPreview* m_preview;
  QImage m_original;
};

class CDlgInteractive : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 142;
  enum Control { kIntensity = 1064, kSaturation = 1065, kHue = 1066 };
  enum Value { kIntensityValue = 1082, kSaturationValue = 1085, kHueValue = 1088 };
  explicit CDlgInteractive(QWidget* parent = nullptr);
  // False for a null preview. Page sizes are the increments clamped to 1..255.
  bool SetTarget(CAdjustPreview* preview, const QImage& original, int hueIncrement, int saturationIncrement,
                 int intensityIncrement);
  // Called after each change of the preview (the view repaints it); the
  // dialog then shows no comparison of its own.
  void SetPreviewRedraw(std::function<void()> redraw);
  int m_intensity = 0, m_saturation = 0, m_hue = 0;

 private:
  void OnSlider();
  std::function<void()> m_redraw;
  CAdjustPreview* m_preview = nullptr;
  CAdjustComparison* m_view = nullptr;
  QSlider* m_sliders[3];
  QLineEdit* m_values[3];
};

class CDlgGammaImage : public kp::ui::CDialog {
 public:
  static constexpr int kResourceId = 172;
  enum Control { kSlider = 1115, kValue = 1096 };
  explicit CDlgGammaImage(QWidget* parent = nullptr);
  bool SetTarget(CAdjustPreview* preview, const QImage& original);
  // As CDlgInteractive::SetPreviewRedraw.
  void SetPreviewRedraw(std::function<void()> redraw);
  int m_gamma = 100;  // slider position, gamma x 100

 private:
  void OnSlider(int position);
  std::function<void()> m_redraw;
  CAdjustPreview* m_preview = nullptr;
  CAdjustComparison* m_view = nullptr;
  QSlider* m_slider;
  QLineEdit* m_value;
};

}  // namespace kp
