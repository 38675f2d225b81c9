#pragma once
// The main frame's status bar: pane 0 stretches and shows prompts, "Ready"
// and the frame rate; panes 1 to 12 are fixed-width readouts (cursor
// position, pixel colour, zoom, image size, calibration) on a black
// background. Pane i (1..12) is indicator 59147 + i; its width is its width
// unit x 7.2 pixels, truncated.
#include <QStatusBar>
#include <QString>

#include <array>

class QLabel;

namespace kp {

class CKpStatusBar : public QStatusBar {
 public:
  static constexpr int kPaneCount = 13;
  static constexpr int kFirstIndicator = 59148;  // pane 1

  explicit CKpStatusBar(QWidget* parent = nullptr);

  // The width unit of pane 1..12, and its width in pixels.
  static int WidthUnit(int pane);
  static int PaneWidth(int pane);

  // Pane 0 is the message area; panes 1..12 are repainted at once.
  void SetPaneText(int pane, const QString& text);
  QString GetPaneText(int pane) const;
  QLabel* Pane(int pane) const;

 private:
  std::array<QLabel*, kPaneCount> m_panes{};
};

}  // namespace kp
