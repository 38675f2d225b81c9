/*
 * Copies curves and histogram pictures out of shared objects under their locks and works on the
 * copies. The curve window turns the edited channel's curve into points, lets the mouse move them,
 * and writes the table once, when the drag ends. The bar above it passes button clicks to a
 * callback and takes the buttons' state from another.
 */
#include "workspace/bars/histogram/histogram_bar.h"

#include <QAction>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

#include <chrono>
#include <mutex>
#include <thread>

#include "pellcam/pellcam.h"
#include "platform/ui/dialog.h"
#include "resources/analysis/toolbars.h"

namespace kp {

namespace {

// Called after the lock is released, so a thread waiting for it gets a chance to take it.
void Yield() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The edited channel's curve: 2 green, 3 blue, anything else red.
int CurveOf(int channel) { return channel == 2 ? 1 : channel == 3 ? 2 : 0; }

}  // namespace

std::array<LutCurve, 3> ReadLutCurves(pellcam::CLiveLut& lut, int* channel) {
  std::array<LutCurve, 3> c;
  {
    // One hold covers both calls, so the curves and the channel belong to the same moment.
    std::lock_guard<std::recursive_mutex> hold(lut.lock);
    lut.Get(&c[0].invert, &c[0].x1, &c[0].y1, &c[0].x2, &c[0].y2, &c[1].invert, &c[1].x1, &c[1].y1, &c[1].x2, &c[1].y2,
            &c[2].invert, &c[2].x1, &c[2].y1, &c[2].x2, &c[2].y2);
    if (channel) lut.Channel_Get(channel);
  }
  Yield();
  return c;
}

bool WriteLutCurves(pellcam::CLiveLut& lut, const std::array<LutCurve, 3>& curves) {
  if (!IsValidLutSet(curves)) return false;
  std::array<LutCurve, 3> c = curves;
  {
    std::lock_guard<std::recursive_mutex> hold(lut.lock);
    lut.Set(&c[0].invert, &c[0].x1, &c[0].y1, &c[0].x2, &c[0].y2, &c[1].invert, &c[1].x1, &c[1].y1, &c[1].x2, &c[1].y2,
            &c[2].invert, &c[2].x1, &c[2].y1, &c[2].x2, &c[2].y2);
  }
  Yield();
  return true;
}

// ---- curve window ----

CLutWnd::CLutWnd(pellcam::CLiveLut& lut, std::function<pellcam::CHistogram&(int)> histogram, QWidget* parent)
    : QWidget(parent), m_lut(lut), m_histogram(std::move(histogram)) {
  kp::ui::SetControlId(this, 1);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  // The 10 extra pixels leave 5 on each side of the plot, enough for a point's box, which reaches
  // 4 pixels beyond a point on the edge.
  setMinimumSize(CLutCurvePoints::kPlot + 10, CLutCurvePoints::kPlot + 10);
  ReadModel();
}

// Channel 0 shows the first curve in place of all three; EndDrag then stores the points into all
// of them.
void CLutWnd::ReadModel() {
  int channel = 0;
  const std::array<LutCurve, 3> curves = ReadLutCurves(m_lut, &channel);
  const LutCurve& c = curves[CurveOf(channel)];
  m_points.SetFromCurve(c);
  m_invert = c.invert;
}

void CLutWnd::Notify(int histogramIndex) {
  // Re-reading now would overwrite the points under the user's hand with the table's old values,
  // since the drag is not written until it ends.
  if (m_drag != CLutCurvePoints::kNone) return;
  m_index = histogramIndex & 1;
  ReadModel();
  update();
}

void CLutWnd::resizeEvent(QResizeEvent*) {
  m_left = (width() - CLutCurvePoints::kPlot) / 2;
  m_top = (height() - CLutCurvePoints::kPlot) / 2;
}

void CLutWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_histogram) {
    pellcam::CHistogram& h = m_histogram(m_index);
    QImage picture;
    {
      // The first QImage merely wraps the histogram's buffer, so the flip and the copy must finish
      // under this lock. Drawing afterwards uses the copy and does not hold up the histogram's
      // writer.
      std::lock_guard<std::mutex> hold(h.lock);
      const int side = h.bins;
      // The size test keeps QImage from reading past the buffer: 256 bins need 256 x 256 x 3 =
      // 196608 bytes.
      if (h.type != 0 && side > 0 && h.image.size() >= static_cast<size_t>(side) * side * 3) {
        // Rows of side x 3 bytes with no padding, bottom row first.
        picture = QImage(h.image.data(), side, side, side * 3, QImage::Format_BGR888).mirrored().copy();
      }
    }
    Yield();
    if (!picture.isNull()) {
      painter.drawImage((width() - picture.width()) / 2, (height() - picture.height()) / 2, picture);
    }
  }
  const QPoint a = ToWindow(m_points.p1x, m_points.p1y);
  const QPoint b = ToWindow(m_points.p2x, m_points.p2y);
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  for (const QPoint& p : {a, b}) painter.drawRect(QRect(p.x() - 4, p.y() - 4, 8, 8));
  // Exclusive-or keeps the line visible on light and dark picture parts: over white it gives 255 ^
  // 182 = 73, over black 182.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setPen(QPen(QColor(182, 182, 182), 2));
  // Inversion swaps the heights of the two end points; the control points a and b are drawn where
  // they are stored.
  const QPoint start(m_left, m_invert ? m_top : m_top + 127);
  const QPoint end(m_left + 127, m_invert ? m_top + 127 : m_top);
  const QPoint line[] = {start, a, b, end};
  painter.drawPolyline(line, 4);
}

void CLutWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_last = event->position().toPoint();
  // Press takes x relative to the plot and returns a grab for any position, so a left press
  // anywhere in the window starts a drag.
  m_drag = m_points.Press(m_last.x() - m_left);
  // Moves without the button must reach us, so a release we never saw ends the drag.
  setMouseTracking(true);
}

void CLutWnd::mouseMoveEvent(QMouseEvent* event) {
  if (m_drag == CLutCurvePoints::kNone) return;
  // The button may have come up outside the window: the drag ends there.
  if (!(event->buttons() & Qt::LeftButton)) {
    EndDrag();
    return;
  }
  const QPoint p = event->position().toPoint();
  // Window y grows downwards and plot y upwards, so the vertical difference is taken the other way
  // round.
  m_points.Move(m_drag, p.x() - m_last.x(), m_last.y() - p.y());
  // Follows the pointer even when Move refused the step, so a point held at its limit moves again
  // as soon as the pointer turns back.
  m_last = p;
  update();
}

void CLutWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_drag != CLutCurvePoints::kNone) EndDrag();
}

// Reads the table afresh and replaces just the edited coordinates, which keeps the invert flags
// and the other channels as they are now. With channel 2 the points go into curves[1] alone, with
// channel 0 into all three.
void CLutWnd::EndDrag() {
  m_drag = CLutCurvePoints::kNone;
  setMouseTracking(false);
  int channel = 0;
  std::array<LutCurve, 3> curves = ReadLutCurves(m_lut, &channel);
  for (int k = 0; k < 3; ++k) {
    if (channel == 0 || CurveOf(channel) == k) m_points.StoreInto(curves[k]);
  }
  WriteLutCurves(m_lut, curves);
  update();
}

// ---- bar ----

CHistogramBar::CHistogramBar(pellcam::CLiveLut& lut, std::function<pellcam::CHistogram&(int)> histogram,
                             std::function<void(int)> execute, std::function<std::pair<bool, bool>(int)> state,
                             QWidget* parent)
    : QWidget(parent), m_state(std::move(state)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  m_tools = new QToolBar(this);
  m_tools->setIconSize(QSize(16, 16));
  m_tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Toolbar 214. The tooltips are the texts after the newline of the
  // commands' strings; the automatic-LUT switch's string has none.
  const struct {
    int id;
    const char* tip;
  } buttons[] = {{33035, "Camera LUT"}, {33036, "Reset LUT"}, {33037, "Define LUT"}, {0, nullptr},
                 {33032, "Red LUT"},    {33033, "Green LUT"}, {33034, "Blue LUT"},   {33050, "All LUT"},
                 {0, nullptr},          {33121, ""}};
  for (const auto& b : buttons) {
    if (!b.id) {
      m_tools->addSeparator();
      continue;
    }
    QAction* a = m_tools->addAction(kp::analysis::res::CommandIcon(b.id), QString::fromUtf8(b.tip));
    a->setData(b.id);
    a->setToolTip(QString::fromUtf8(b.tip));
    // These two commands carry no on/off state, so their buttons get no tick.
    a->setCheckable(b.id != 33036 && b.id != 33037);
    connect(a, &QAction::triggered, this, [this, execute, id = b.id] {
      if (execute) execute(id);
      // Qt has already flipped a checkable action when triggered arrives; this puts back the tick
      // that the state callback reports, for instance when the command changed nothing.
      UpdateButtons();
    });
  }
  v->addWidget(m_tools);
  m_curve = new CLutWnd(lut, std::move(histogram), this);
  v->addWidget(m_curve, 1);
  UpdateButtons();
}

void CHistogramBar::UpdateButtons() {
  if (!m_state) return;
  for (QAction* a : m_tools->actions()) {
    const int id = a->data().toInt();
    // Separators carry no data and read as 0. Setting the ticks below does not emit triggered, so
    // no command runs from here.
    if (!id) continue;
    const auto [enabled, checked] = m_state(id);
    a->setEnabled(enabled);
    if (a->isCheckable()) a->setChecked(checked);
  }
}

}  // namespace kp
