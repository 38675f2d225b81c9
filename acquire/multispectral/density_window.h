#pragma once
// The density window of a channel page: the three 128-bin curves of the
// page's 8-bit image and the black and white level of the current component
// as two lines the user drags. The levels belong to the capture set; the
// window points at them.
//
// `m_lock` guards the data pointer, the curves, the levels the window
// changes and the drawing surface; the owner may compute and redraw from any
// thread. Dragging ends with `levelsChanged` on the user-interface thread.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <mutex>

#include "acquire/multispectral/model/levels.h"

namespace kp {

class CDensityWindow : public QWidget {
 public:
  static constexpr int kSide = 136;
  explicit CDensityWindow(QWidget* parent = nullptr);

  // data: width x height x 3 bytes the owner keeps; lower, upper: three
  // levels each. Nothing is drawn before this.
  void SetData(const std::uint8_t* data, std::size_t pixels, int* lower, int* upper);
  void SetChannel(int component);
  void SetSingleCurve(bool on);
  void Redraw();
  void ComputeHistogram();

  // The level lines' x positions for the current component.
  int BlackX() const;
  int WhiteX() const;
  bool Dragging() const { return m_dragLower || m_dragUpper; }
  QImage Surface() const;
  // After a drag ends (the page re-applies its levels).
  std::function<void()> levelsChanged;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Draw();  // caller holds m_lock
  mutable std::mutex m_lock;
  const std::uint8_t* m_data = nullptr;
  std::size_t m_pixels = 0;
  int* m_lower = nullptr;
  int* m_upper = nullptr;
  int m_channel = 0;
  bool m_single = false;
  bool m_dragLower = false, m_dragUpper = false;
  int m_lastX = 0;
  DensityCurves m_curves{};
  QImage m_surface;
};

}  // namespace kp
