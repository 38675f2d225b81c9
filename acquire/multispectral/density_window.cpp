/*
 * Draws into an off-screen image under one mutex, and paintEvent just copies that image to the
 * screen. A change of component, curve mode or drag state therefore calls Draw under the lock and
 * requests a repaint after releasing it. A press picks one of the two level lines, moves pass
 * pixel steps to DragBlackLevel or DragWhiteLevel and store the result in the owner's arrays, and
 * the release reports back. SetData stores pointers without computing or drawing, so new pixels
 * show after ComputeHistogram and then Redraw.
 */
#include "acquire/multispectral/density_window.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace kp {

namespace {
const QColor kPens[3] = {QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 0)};
}

// Draw works in fixed pixel positions, so the size is fixed too. The curves hold y coordinates:
// 128 lies just inside the frame's bottom edge at 129, so curves not yet computed are flat lines
// at the bottom.
CDensityWindow::CDensityWindow(QWidget* parent) : QWidget(parent), m_surface(kSide, kSide, QImage::Format_RGB32) {
  setFixedSize(kSide, kSide);
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_surface.fill(QColor(32, 32, 32));
  for (auto& curve : m_curves) curve.fill(128);
}

void CDensityWindow::SetData(const std::uint8_t* data, std::size_t pixels, int* lower, int* upper) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_data = data;
  m_pixels = pixels;
  m_lower = lower;
  m_upper = upper;
}

void CDensityWindow::SetChannel(int component) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // The clamp keeps the index inside the three-entry level arrays and kPens.
    m_channel = std::clamp(component, 0, 2);
    Draw();
  }
  update();
}

void CDensityWindow::SetSingleCurve(bool on) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_single = on;
    Draw();
  }
  update();
}

void CDensityWindow::Redraw() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    Draw();
  }
  // Redraw may run on a worker thread, where calling update() directly is not allowed;
  // invokeMethod posts it to the widget's own thread in that case.
  QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update));
}

void CDensityWindow::ComputeHistogram() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_data) ComputeDensityCurves(m_data, m_pixels, m_curves);
}

int CDensityWindow::BlackX() const {
  std::lock_guard<std::mutex> hold(m_lock);
  // A 16-bit level shifted by 9 gives a bin from 0 to 127, and 4 is the left margin: level 32768
  // gives 64 + 4 = 68, and 65535 gives 131.
  return m_lower ? (m_lower[m_channel] >> 9) + 4 : 4;
}

int CDensityWindow::WhiteX() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_upper ? (m_upper[m_channel] >> 9) + 4 : 131;
}

QImage CDensityWindow::Surface() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_surface.copy();
}

void CDensityWindow::Draw() {
  if (!m_lower || !m_upper) return;
  QPainter p(&m_surface);
  p.fillRect(0, 0, kSide, kSide, QColor(32, 32, 32));
  p.setPen(QColor(192, 192, 192));
  p.drawRect(3, 0, 130, 129);
  // Lines OR their colour into the surface.
  p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  // With OR, crossing colours mix: blue over red shows as magenta instead of hiding one of the
  // two.
  const QColor pen = kPens[m_channel];
  const int xs[2] = {(m_lower[m_channel] >> 9) + 4, (m_upper[m_channel] >> 9) + 4};
  const bool dragged[2] = {m_dragLower, m_dragUpper};
  for (int k = 0; k < 2; ++k) {
    p.setPen(pen);
    p.drawLine(xs[k], 0, xs[k], 128);
    const QPoint tri[3] = {QPoint(xs[k], 129), QPoint(xs[k] - 3, 132), QPoint(xs[k] + 3, 132)};
    const QColor fill = dragged[k] ? pen : QColor(96, 96, 96);
    p.setBrush(fill);
    p.setPen(fill);
    p.drawPolygon(tri, 3);
  }
  p.setBrush(Qt::NoBrush);
  for (int c = 0; c < 3; ++c) {
    if (m_single && c != m_channel) continue;
    QPoint points[128];
    for (int k = 0; k < 128; ++k) points[k] = QPoint(k + 4, m_curves[static_cast<size_t>(c)][static_cast<size_t>(k)]);
    p.setPen(kPens[c]);
    p.drawPolyline(points, 128);
  }
}

void CDensityWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  std::lock_guard<std::mutex> hold(m_lock);
  p.drawImage(0, 0, m_surface);
}

void CDensityWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int x = static_cast<int>(event->position().x());
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_lower || !m_upper) return;
    m_lastX = x;
    const int xl = (m_lower[m_channel] >> 9) + 4, xu = (m_upper[m_channel] >> 9) + 4;
    // The nearer line is taken, and a tie goes to the upper one. With lines at 4 and 131, a press
    // at 60 is 56 and 71 away, so the lower line moves.
    m_dragLower = std::abs(x - xl) < std::abs(x - xu);
    m_dragUpper = !m_dragLower;
    Draw();
  }
  setCursor(Qt::SizeHorCursor);
  update();
}

void CDensityWindow::mouseMoveEvent(QMouseEvent* event) {
  const int x = static_cast<int>(event->position().x());
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!(m_dragLower || m_dragUpper) || !m_lower || !m_upper) return;
    int& lower = m_lower[m_channel];
    int& upper = m_upper[m_channel];
    if (m_dragLower)
      lower = DragBlackLevel(lower, upper, x - m_lastX);
    else
      upper = DragWhiteLevel(lower, upper, x - m_lastX);
    // Steps are measured from the previous move, not from the press, because the level has already
    // absorbed the earlier movement.
    m_lastX = x;
    Draw();
  }
  update();
}

void CDensityWindow::mouseReleaseEvent(QMouseEvent*) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!(m_dragLower || m_dragUpper)) return;
    m_dragLower = m_dragUpper = false;
    Draw();
  }
  unsetCursor();
  update();
  // Queued, so the callback runs after this handler has returned and without m_lock, which Redraw
  // and SetChannel would need to take. It is tested again because it may have been cleared in the
  // meantime.
  if (levelsChanged) QMetaObject::invokeMethod(this, [this] { if (levelsChanged) levelsChanged(); }, Qt::QueuedConnection);
}

}  // namespace kp
