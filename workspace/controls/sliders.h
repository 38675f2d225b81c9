#pragma once
// Toolbar sliders.
//
// CODBSlider paints itself: the toolbar's background, a sunken channel and
// an eight-sided thumb that is green (0, 128, 0) while the pointer is over it
// and dark blue (0, 0, 128) otherwise.
//
// CBCGSliderButton puts such a slider (a CBCGSliderCtrl) into QToolBars as
// the button of one command: add the button to one or more toolbars with
// QToolBar::addAction, and each toolbar gets a slider window of its own.
// Range and position live in the button, so they survive the windows; every
// slider button of the same command (and every window of each) is kept in
// step. User moves reach the command target as WM_COMMAND (wParam the
// command id, lParam 0) through kp::ui::SendMessage; the target is the
// outermost window above the slider (the main frame, also for a floating
// toolbar) unless one is set.
//
// GUI thread only.
#include <QSlider>
#include <QPointer>
#include <QWidgetAction>

#include <cstdint>

class CArchive;

namespace kp {

inline constexpr unsigned WM_COMMAND = 0x0111;

// Window styles of a slider button (the Windows values, kept in the
// toolbar state).
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t TBS_VERT = 0x0002;
inline constexpr uint32_t TBS_NOTICKS = 0x0010;

class CODBSlider : public QSlider {
 public:
  explicit CODBSlider(QWidget* parent = nullptr);

  bool IsHot() const { return m_hot; }
  bool IsPressed() const { return m_pressed; }
  // The thumb's fill colour now.
  QColor ThumbColor() const;
  // Ends hot tracking and a press (the pointer was taken away: a modal
  // window opened, the slider was hidden or its window deactivated).
  void CancelMode();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

  QRect ThumbRect() const;
  QRect ChannelRect() const;

 private:
  bool m_hot = false;
  bool m_pressed = false;
  bool m_tracking = false;
};

class CBCGSliderButton;

// The slider window of a slider button.
class CBCGSliderCtrl : public CODBSlider {
 public:
  CBCGSliderCtrl(CBCGSliderButton& button, QWidget* parent);

  CBCGSliderButton& Button() const { return m_button; }
  // Null: the outermost window above the slider.
  void SetCommandTarget(QObject* target) { m_target = target; }
  QObject* CommandTarget() const;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  CBCGSliderButton& m_button;
  QPointer<QObject> m_target;
};

class CBCGSliderButton : public QWidgetAction {
 public:
  // width 0 means 150; style gets WS_CHILD, WS_VISIBLE and TBS_NOTICKS added;
  // range and position start at 0.
  CBCGSliderButton(int commandId, int image, uint32_t style, int width, QObject* parent = nullptr);
  ~CBCGSliderButton() override;

  int CommandId() const { return m_id; }
  int Image() const { return m_image; }
  int Width() const { return m_width; }
  uint32_t Style() const { return m_style; }
  int Min() const { return m_min; }
  int Max() const { return m_max; }
  int Pos() const { return m_pos; }

  // Copies width, style, range and position (not the command).
  void CopyFrom(const CBCGSliderButton& other);
  // The toolbar state: width, style, minimum, maximum, position as five
  // 32-bit integers. Loading applies the range and then the position
  // (without notification) to every button of the command. Throws
  // CArchiveException when the archive ends early.
  void Serialize(CArchive& ar);

  // Horizontal toolbar: width x 25; vertical: 25 x width (the slider then
  // turns vertical, minimum at the top). Each window is this size less one
  // pixel on every side.
  QSize CalculateSize(Qt::Orientation toolbarOrientation) const;
  static constexpr int kHeight = 25;

  // Range and position of this and every other slider button of the
  // command, applied to all their windows.
  void SetRange(int minimum, int maximum);
  // With notify, WM_COMMAND (command id) goes to the command target once.
  void SetPos(int position, bool notify);
  // The position of the first button of the command that has a window; -1
  // when none has.
  static int GetPos(int commandId);

  // The slider windows of this button (one per toolbar it is on).
  QList<CBCGSliderCtrl*> Sliders() const;
  // The first slider window, or null.
  CBCGSliderCtrl* GetHwnd() const;

 protected:
  QWidget* createWidget(QWidget* parent) override;

 private:
  void ApplyGeometry(CBCGSliderCtrl* slider, Qt::Orientation orientation) const;
  void ApplyRange(int minimum, int maximum);
  void ApplyPos(int position);

  int m_id;
  int m_image;
  int m_width;
  uint32_t m_style;
  int m_min = 0;
  int m_max = 0;
  int m_pos = 0;
};

}  // namespace kp
