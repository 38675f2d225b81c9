#pragma once
// The Histogram bar: a small toolbar of look-up-table commands over the curve
// window, which paints the live or still histogram picture with the edited
// channel's curve on it and lets the user drag the curve's two points. The
// curve data is the application's live look-up table, read and written under
// its lock, each use followed by a 1 ms yield.
//
// User-interface thread only.
#include <QWidget>

#include <array>
#include <functional>

#include "workspace/bars/histogram/lut_curve.h"

class QToolBar;

namespace pellcam {
class CHistogram;
class CLiveLut;
}  // namespace pellcam

namespace kp {

class CLutWnd : public QWidget {
 public:
  // histogram: the application's histogram of an index (0 live, 1 still).
  CLutWnd(pellcam::CLiveLut& lut, std::function<pellcam::CHistogram&(int)> histogram, QWidget* parent = nullptr);

  // The histogram-ready notification: ignored during a drag; otherwise the
  // index to paint, the edited channel's points re-read, a repaint.
  void Notify(int histogramIndex);

  const CLutCurvePoints& Points() const { return m_points; }
  int HistogramIndex() const { return m_index; }
  // Top-left of the plot in the window.
  QPoint PlotOrigin() const { return {m_left, m_top}; }
  // Window position of a point in plot units.
  QPoint ToWindow(int px, int py) const { return {m_left + px, m_top - py + 127}; }

  QSize sizeHint() const override { return {160, 160}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ReadModel();
  void EndDrag();
  pellcam::CLiveLut& m_lut;
  std::function<pellcam::CHistogram&(int)> m_histogram;
  int m_index = 0;
  int m_left = 0, m_top = 0;
  QPoint m_last;
  CLutCurvePoints m_points;
  CLutCurvePoints::Drag m_drag = CLutCurvePoints::kNone;
  int m_invert = 0;
};

class CHistogramBar : public QWidget {
 public:
  // execute runs a command through the frame; state answers (enabled,
  // checked) for one before the toolbar shows it.
  CHistogramBar(pellcam::CLiveLut& lut, std::function<pellcam::CHistogram&(int)> histogram,
                std::function<void(int)> execute, std::function<std::pair<bool, bool>(int)> state,
                QWidget* parent = nullptr);

  CLutWnd* Curve() const { return m_curve; }
  QToolBar* Tools() const { return m_tools; }
  // Refreshes the ticks of the toolbar.
  void UpdateButtons();

 private:
  CLutWnd* m_curve;
  QToolBar* m_tools;
  std::function<std::pair<bool, bool>(int)> m_state;
};

// The model's curves and edited channel, read under the lock.
std::array<LutCurve, 3> ReadLutCurves(pellcam::CLiveLut& lut, int* channel = nullptr);
// Stores the set and regenerates the tables when it passes IsValidLutSet;
// false (and nothing written) otherwise.
bool WriteLutCurves(pellcam::CLiveLut& lut, const std::array<LutCurve, 3>& curves);

}  // namespace kp
