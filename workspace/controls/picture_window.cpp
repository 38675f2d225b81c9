/*
 * Shows a picture that the owner lends as raw buffers, at a zoom the user can change, scroll and
 * drag. SetPicture stores the buffers, measures the viewport and applies the smallest zoom;
 * RenderPicture then fills the display buffer from the source, and paintEvent draws the part in
 * view. SetPicture and SetLevels must both have supplied their pointers before RenderPicture
 * writes anything. Zooming, scroll bars and dragging meet in one position, m_posX and m_posY,
 * counted in zoomed pixels.
 */
#include "workspace/controls/picture_window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kp {

namespace {

// Called once m_lock has been released: std::mutex promises no fairness, so the pause gives a
// waiting thread a chance to take it.
void Yield() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

std::array<std::uint8_t, 256> PictureLevelTable(int black, int white, bool stretch, bool offset) {
  std::array<std::uint8_t, 256> t{};
  // The division keeps the high byte, so black 5120 gives lo = 20; the clamp keeps the result
  // within 0..255.
  const int lo = std::clamp(black, 0, 65535) / 256;
  const int hi = std::clamp(white, 0, 65535) / 256;
  for (int j = 0; j < 256; ++j) {
    if (stretch) {
      if (j < lo) {
        t[j] = 0;
      } else if (j < hi) {
        // Reached only with lo <= j < hi, so the divisor is at least 1. With lo 20 and hi 220, j =
        // 120 gives 100 * 255 / 200 = 127. When hi <= lo the table is a plain step from 0 to 255
        // at lo.
        t[j] = static_cast<std::uint8_t>((j - lo) * 255 / (hi - lo));
      } else {
        t[j] = 255;
      }
    } else if (offset) {
      t[j] = static_cast<std::uint8_t>(j < lo ? 0 : j - lo);
    } else {
      t[j] = static_cast<std::uint8_t>(j);
    }
  }
  return t;
}

std::array<int, 2> PictureZoomRange(int clientW, int clientH, int w, int h) {
  if (w <= 0 || h <= 0 || clientW <= 0 || clientH <= 0) return {0, 0};
  // The larger ratio makes the picture fill the client area on both axes. A 1600 x 800 picture in
  // an 800 x 600 client has ratios 0.5 and 0.75, so fit is 75 and the range is 75 to 400.
  const int fit = static_cast<int>(100.0 * std::max(double(clientW) / w, double(clientH) / h));
  return {fit, fit >= 100 ? 4 * fit : 400};
}

CPictureWindow::CPictureWindow(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  QPalette p = viewport()->palette();
  p.setColor(QPalette::Window, QColor(96, 96, 96));
  viewport()->setPalette(p);
  viewport()->setAutoFillBackground(true);
  // Permanent bars keep the viewport from changing size as the overflow comes and goes with the
  // zoom.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A page step moves 10 zoomed pixels; the bar's page (its thumb) stays the client size.
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    // Qt emits actionTriggered after moving the slider position but before value() follows, so
    // value() is still the old position and the step set here replaces Qt's page step.
    connect(bar, &QScrollBar::actionTriggered, this, [bar](int action) {
      if (action == QAbstractSlider::SliderPageStepAdd) bar->setSliderPosition(std::min(bar->value() + 10, bar->maximum()));
      if (action == QAbstractSlider::SliderPageStepSub) bar->setSliderPosition(std::max(bar->value() - 10, 0));
    });
  }
}

void CPictureWindow::SetPicture(int colourMode, std::uint8_t* display, const std::uint8_t* source, int width,
                                int height) {
  int minimum = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_colourMode = colourMode;
    m_display = display;
    m_source = source;
    m_width = width;
    m_height = height;
    m_clientW = viewport()->width();
    m_clientH = viewport()->height();
    const auto range = PictureZoomRange(m_clientW, m_clientH, width, height);
    m_minZoom = range[0];
    m_maxZoom = range[1];
    // Zoom 0 means nothing to paint. It stays 0 for an empty picture, whose range {0, 0} makes
    // SetZoom return early.
    m_zoom = 0;
    minimum = m_minZoom;
  }
  // Called outside the block above because SetZoom takes m_lock itself and std::mutex is not
  // recursive.
  SetZoom(minimum);
}

// The setters share the lock with rendering: a channel or level change never
// lands half-way through a frame.
void CPictureWindow::SetTintColour(QColor colour) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_tint = colour;
}
void CPictureWindow::SetInputChannel(int channel) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Keeps the channel a valid index into the level arrays and into each 3-byte pixel.
  m_channel = std::clamp(channel, 0, 2);
}
void CPictureWindow::SetLevels(const int* black, const int* white) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Only the pointers are kept, so the arrays must outlive their use here; colour mode reads
  // entries 0 to 2 of each.
  m_black = black;
  m_white = white;
}
void CPictureWindow::SetGreyDisplay(bool on) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_grey = on;
}
void CPictureWindow::SetBlackOffset(bool on) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_offset = on;
}
void CPictureWindow::SetLevelStretch(bool on) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_stretch = on;
}

void CPictureWindow::GetZoomRange(int& minimum, int& maximum) const {
  std::lock_guard<std::mutex> hold(m_lock);
  minimum = m_minZoom;
  maximum = m_maxZoom;
}

int CPictureWindow::Zoom() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_zoom;
}
QPoint CPictureWindow::Position() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return {m_posX, m_posY};
}
QPoint CPictureWindow::Overflow() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return {m_overX, m_overY};
}

void CPictureWindow::SetZoom(int z) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // The z <= 0 test also covers the empty range {0, 0} and keeps m_zoom a valid divisor for
    // paintEvent.
    if (z < m_minZoom || z > m_maxZoom || z <= 0) return;
    m_zoom = z;
    // Overflow is the zoomed size less the client size: 1600 pixels at 75% in an 800 client give
    // 1200 - 800 = 400, so the centred position is 200. A negative overflow pins the position to
    // 0.
    m_overX = z * m_width / 100 - m_clientW;
    m_overY = z * m_height / 100 - m_clientH;
    m_posX = std::max(0, m_overX / 2);
    m_posY = std::max(0, m_overY / 2);
    UpdateBars();
  }
  Yield();
  viewport()->update();
}

void CPictureWindow::UpdateBars() {
  // Without the blockers, setValue would lead to scrollContentsBy, which would lock m_lock again
  // while the caller holds it.
  const QSignalBlocker bh(horizontalScrollBar()), bv(verticalScrollBar());
  horizontalScrollBar()->setRange(0, std::max(0, m_overX));
  horizontalScrollBar()->setPageStep(m_clientW);
  horizontalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setValue(m_posX);
  verticalScrollBar()->setRange(0, std::max(0, m_overY));
  verticalScrollBar()->setPageStep(m_clientH);
  verticalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setValue(m_posY);
}

void CPictureWindow::scrollContentsBy(int, int) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_posX = std::clamp(horizontalScrollBar()->value(), 0, std::max(0, m_overX));
    m_posY = std::clamp(verticalScrollBar()->value(), 0, std::max(0, m_overY));
  }
  Yield();
  viewport()->update();
}

void CPictureWindow::RenderPicture() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_black || !m_white || !m_display || !m_source) return;
    // Widening before the multiplication keeps the pixel count from being computed in int.
    const size_t n = static_cast<size_t>(m_width) * m_height;
    if (m_colourMode) {
      for (int c = 0; c < 3; ++c) {
        // Building the table once per channel leaves one lookup per byte in the pixel loop.
        const auto t = PictureLevelTable(m_black[c], m_white[c], m_stretch, m_offset);
        for (size_t i = 0; i < n; ++i) m_display[3 * i + c] = t[m_source[3 * i + c]];
      }
    } else {
      const int k = m_channel;
      const auto t = PictureLevelTable(m_black[k], m_white[k], m_stretch, m_offset);
      const double f = 1.0 / 255.0;
      for (size_t i = 0; i < n; ++i) {
        const int v = t[m_source[3 * i + k]];
        std::uint8_t* d = m_display + 3 * i;
        if (m_grey) {
          d[0] = d[1] = d[2] = static_cast<std::uint8_t>(v);
        } else {
          // Blue comes first to match the BGR888 layout that paintEvent uses. Level 200 with a
          // blue part of 128 gives 200 * 128 / 255, stored as 100.
          d[0] = static_cast<std::uint8_t>(v * m_tint.blue() * f);
          d[1] = static_cast<std::uint8_t>(v * m_tint.green() * f);
          d[2] = static_cast<std::uint8_t>(v * m_tint.red() * f);
        }
      }
    }
  }
  Yield();
}

// From another thread the call is queued to the viewport's own thread, as Qt widgets may only be
// updated there.
void CPictureWindow::OnPaint() { QMetaObject::invokeMethod(viewport(), qOverload<>(&QWidget::update)); }

void CPictureWindow::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  // Held until drawImage returns, because the QImage wraps m_display without copying it and
  // RenderPicture writes to that buffer.
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_display || m_zoom <= 0) return;
  // Rows of 3 x width bytes with no padding: the stride is given, so any
  // width shows without skew and nothing is read past the buffer.
  const QImage picture(m_display, m_width, m_height, m_width * 3, QImage::Format_BGR888);
  // Converts zoomed pixels back to picture pixels: position 200 at 75% starts at about 266.7, and
  // an 800 client spans about 1066.7.
  const QRectF source(m_posX * 100.0 / m_zoom, m_posY * 100.0 / m_zoom, m_clientW * 100.0 / m_zoom,
                      m_clientH * 100.0 / m_zoom);
  painter.drawImage(QRectF(0, 0, m_clientW, m_clientH), picture, source);
}

void CPictureWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_overX <= 0 && m_overY <= 0) return;
  m_dragPoint = event->position().toPoint();
  m_dragging = true;
  viewport()->setCursor(Qt::ClosedHandCursor);
  // Moves without the button must reach us, so a release outside ends the drag.
  viewport()->setMouseTracking(true);
}

void CPictureWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  // A move without the left button means the release was missed, so the drag ends here;
  // mouseReleaseEvent does not use its event argument.
  if (!(event->buttons() & Qt::LeftButton)) {
    mouseReleaseEvent(event);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const QPoint p = event->position().toPoint();
    // Moving the pointer right by 10 lowers m_posX by 10, so the picture follows the hand.
    m_posX = std::clamp(m_posX + m_dragPoint.x() - p.x(), 0, std::max(0, m_overX));
    m_posY = std::clamp(m_posY + m_dragPoint.y() - p.y(), 0, std::max(0, m_overY));
    // Taking a new anchor on each move makes the view respond at once when the pointer turns back
    // after reaching an edge.
    m_dragPoint = p;
    UpdateBars();
  }
  Yield();
  viewport()->update();
}

void CPictureWindow::mouseReleaseEvent(QMouseEvent*) {
  if (!m_dragging) return;
  m_dragging = false;
  viewport()->setMouseTracking(false);
  viewport()->unsetCursor();
}

}  // namespace kp
