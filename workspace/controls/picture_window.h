#pragma once
// A scrollable, zoomable preview of one 24-bit picture. The owner lends a
// source buffer and a display buffer (width x height x 3 bytes, no row
// padding) and the level arrays; RenderPicture maps the source into the
// display through per-channel level tables (all three channels, or one
// channel as grey or as a tint), and the window shows the display buffer at
// the current zoom. Setters, rendering, zoom, scrolling, dragging and
// painting all share the window's one lock, so the owner may render from its
// preview thread while the user zooms.
#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>

#include <array>
#include <cstdint>
#include <mutex>

namespace kp {

// Level table indexed by the high byte of a 16-bit value: with stretch,
// 0 below black/256, (j - lo) x 255 / (hi - lo) up to white/256, then 255;
// else with offset, j - lo from lo up; else the identity. Levels are limited
// to 0..65535.
std::array<std::uint8_t, 256> PictureLevelTable(int black, int white, bool stretch, bool offset);

// Fit zoom (percent) = trunc(100 x max(clientW / w, clientH / h)); the
// maximum is 4 x fit when fit >= 100, else 400. {0, 0} for empty sizes.
std::array<int, 2> PictureZoomRange(int clientW, int clientH, int w, int h);

class CPictureWindow : public QAbstractScrollArea {
 public:
  explicit CPictureWindow(QWidget* parent = nullptr);

  void SetPicture(int colourMode, std::uint8_t* display, const std::uint8_t* source, int width, int height);
  void SetTintColour(QColor colour);
  void SetInputChannel(int channel);
  void SetLevels(const int* black, const int* white);
  void SetGreyDisplay(bool on);
  void SetBlackOffset(bool on);
  void SetLevelStretch(bool on);
  void GetZoomRange(int& minimum, int& maximum) const;
  // Ignored outside the zoom range; centres the view.
  void SetZoom(int zoom);
  int Zoom() const;
  QPoint Position() const;
  QPoint Overflow() const;
  bool IsDragging() const { return m_dragging; }
  // Rebuilds the display buffer from the source (any thread).
  void RenderPicture();
  // Asks for a repaint (any thread).
  void OnPaint();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void UpdateBars();  // caller holds the lock
  mutable std::mutex m_lock;
  int m_colourMode = 1;
  std::uint8_t* m_display = nullptr;
  const std::uint8_t* m_source = nullptr;
  QColor m_tint = Qt::white;
  int m_channel = 0;
  const int* m_black = nullptr;
  const int* m_white = nullptr;
  bool m_grey = false, m_offset = false, m_stretch = false;
  int m_width = 0, m_height = 0;
  int m_minZoom = 0, m_maxZoom = 0, m_zoom = 0;
  int m_clientW = 0, m_clientH = 0;
  int m_overX = 0, m_overY = 0;
  int m_posX = 0, m_posY = 0;
  QPoint m_dragPoint;
  bool m_dragging = false;
};

}  // namespace kp
