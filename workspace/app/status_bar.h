#pragma once
// The main frame's status bar: pane 0 stretches and shows prompts, "Ready"
// and the frame rate; panes 1 to 12 are fixed-width readouts (cursor
// position, pixel colour, zoom, image size, calibration) on a black
// background. Pane i (1..12) is indicator 59147 + i; its width is its width
// unit x 7.2 pixels, truncated, and grows (never shrinks) to the widest text
// it has shown, so that no readout is cut.
#include <QStatusBar>
#include <QString>
#include <QTimer>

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

  // Pane 0 is the message area; panes 1..12 are repainted at once. Pane 0's
  // text waits while a notice is held and shows when the notice ends.
  void SetPaneText(int pane, const QString& text);
  // A notice the user must be able to read (a picture opened cut): pane 0
  // keeps it for NoticeMs() while the frame rate and the idle message wait.
  void ShowNotice(const QString& text);
  bool NoticeHeld() const { return m_noticeTimer.isActive(); }
  static int NoticeMs();
  static void SetNoticeMsForTest(int ms);  // 0: the default
  // A command prompt (empty when the pointer leaves the item): shown over a
  // notice, which comes back afterwards; otherwise `idle`.
  void ShowPrompt(const QString& tip, const QString& idle);
  QString GetPaneText(int pane) const;
  QLabel* Pane(int pane) const;

 private:
  std::array<QLabel*, kPaneCount> m_panes{};
  QString m_notice;
  QString m_afterNotice;  // pane 0's text once the notice ends
  QTimer m_noticeTimer;
};

}  // namespace kp
