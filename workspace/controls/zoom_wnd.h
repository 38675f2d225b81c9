#pragma once
// The "Zoom Preview" window: a screen magnifier fed with the cursor's screen
// position while it is shown; it copies the area around that point, enlarged
// by a whole factor, with a crosshair at its centre. Closing only hides it;
// Escape does not close it.
//
// User-interface thread only.
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>

class QLabel;
class QSlider;

namespace kp {

class CZoomWnd : public QDialog {
 public:
  static constexpr int kResourceId = 136;
  static constexpr int kMin = 100, kMax = 1000;
  enum Control { kPicture = 1039, kSlider = 1041, kPercent = 1043 };
  // Scroll codes of the slider.
  enum Scroll { kLineLeft = 0, kLineRight = 1, kPageLeft = 2, kPageRight = 3, kLeftEnd = 6, kRightEnd = 7 };

  explicit CZoomWnd(QWidget* parent = nullptr);

  // Grabs a desktop rectangle (screen pixels); the default reads the screen.
  void SetGrabber(std::function<QImage(const QRect&)> grab) { m_grab = std::move(grab); }

  void Magnify(int screenX, int screenY);
  int ZoomPercent() const { return m_percent; }
  // As the slider's scroll code sets it: position, then the code's step.
  void OnScroll(int code, int position);
  const QImage& Picture() const { return m_picture; }
  bool IsShown() const { return m_shown; }
  void ShowPreview();

  // The desktop area magnified for a frame of that size: frame / (percent /
  // 100, whole) on each side, centred on (x, y).
  static QRect SourceRect(QSize frame, int percent, int x, int y);
  // Percent after a scroll code, from the slider's position.
  static int ScrollPercent(int code, int position);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}  // Escape does not close the window

 private:
  std::function<QImage(const QRect&)> m_grab;
  int m_percent = 200;
  QPoint m_last;
  bool m_shown = false;
  QImage m_picture;
  QLabel* m_frame;
  QSlider* m_slider;
  QLabel* m_text;
};

}  // namespace kp
