#pragma once
// "Crop": the region of interest as edges and size, checked and written back
// to its owner at once so the window redraws while the dialog is open; the
// mask and retain options of the profile; the camera's multi-tap readout.
//
// Edges are image pixels, right and bottom exclusive. A side that leaves the
// image or is narrower than 32 pixels becomes the whole side.
#include <QColor>
#include <QDialog>
#include <QRect>
#include <QSize>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace pellcam {
class CPellixVision;
}

namespace kp {

inline constexpr int kIddCrop = 259;

class CDlgCrop : public QDialog {
 public:
  // Control ids.
  enum : int {
    kLeft = 1586, kTop = 1588, kRight = 1061, kBottom = 1062, kWidth = 1596, kHeight = 1597,
    kCentre = 1615, kMask = 1634, kMaskColour = 1601, kRetain = 1617, kMultiTap = 1756
  };

  // apply: receives every region the dialog settles on (the owner view's
  // SetRegion). camera may be null (no multi-tap choice then).
  CDlgCrop(QRect region, QSize image, std::function<void(const QRect&)> apply, pellcam::CPellixVision* camera,
           QWidget* parent = nullptr);

  // The region checked as the dialog checks it.
  static QRect Validate(int left, int top, int right, int bottom, QSize image);
  QRect Region() const { return QRect(m_left, m_top, m_right - m_left, m_bottom - m_top); }
  QColor MaskColour() const { return m_maskColour; }
  void SetMaskColour(const QColor& colour);

  int exec() override;
  void accept() override;

 private:
  void ReadFields();
  void ShowFields();
  void ApplyRegion();
  void OnEdgeEdited();
  void OnWidthEdited();
  void OnHeightEdited();
  void OnCentre();

  QSize m_image;
  std::function<void(const QRect&)> m_apply;
  pellcam::CPellixVision* m_camera;
  int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0, m_width = 0, m_height = 0;
  QColor m_maskColour = Qt::black;
  QLineEdit* m_edits[6] = {};
  QCheckBox* m_centre = nullptr;
  QCheckBox* m_mask = nullptr;
  QCheckBox* m_retain = nullptr;
  QCheckBox* m_multiTap = nullptr;
  QPushButton* m_colour = nullptr;
};

}  // namespace kp
