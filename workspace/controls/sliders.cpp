/*
 * Draws toolbar sliders and keeps all sliders of one command at the same range and position. Mouse
 * and key handlers let QSlider change its value first and then hand it to the button's SetPos; the
 * wheel handler works out the position itself. SetPos goes through the list in Buttons(), updates
 * each button with the same command id and its windows, and then sends at most one message. The
 * buttons hold the state, and createWidget copies it into each new window. The shared list has no
 * lock, so everything must run on one thread.
 */
#include "workspace/controls/sliders.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QToolBar>
#include <QWheelEvent>
#include <qdrawutil.h>

#include <algorithm>
#include <vector>

#include "platform/system/archive.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"

namespace kp {
namespace {

constexpr QColor kHotThumb(0, 128, 0);
constexpr QColor kThumb(0, 0, 128);
constexpr QColor kThumbOutline(16, 128, 32);
constexpr int kDefaultWidth = 150;
constexpr int kChannelThickness = 4;

// Every live slider button, in creation order.
std::vector<CBCGSliderButton*>& Buttons() {
  // The list does not own the buttons; the constructor adds each one and the destructor takes it
  // out.
  static std::vector<CBCGSliderButton*> buttons;
  return buttons;
}

// The outermost window above `w`: the main frame, also for a floating toolbar.
QWidget* OutermostWindow(QWidget* w) {
  QWidget* top = nullptr;
  // The climb goes on through parents that are windows themselves, which is how a floating toolbar
  // still leads to the main frame. Without a parent the result is null.
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) top = p;
  return top;
}

}  // namespace

// ------------------------------------------------------------ CODBSlider

CODBSlider::CODBSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  // Without tracking, Qt sends moves only while a button is held, and the thumb could not light up
  // on hover.
  setMouseTracking(true);
  setTickPosition(QSlider::NoTicks);
  // Qt no longer clears the background, so paintEvent has to cover the whole widget, which its
  // first fillRect does.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor CODBSlider::ThumbColor() const { return m_hot ? kHotThumb : kThumb; }

QRect CODBSlider::ThumbRect() const {
  // Asking the style gives the same handle rectangle that QSlider uses, so hover and press tests
  // agree with its dragging.
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

QRect CODBSlider::ChannelRect() const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  if (orientation() == Qt::Horizontal) {
    return QRect(groove.left(), groove.center().y() - kChannelThickness / 2, groove.width(), kChannelThickness);
  }
  return QRect(groove.center().x() - kChannelThickness / 2, groove.top(), kChannelThickness, groove.height());
}

void CODBSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The toolbar's own background, so the slider looks part of the bar.
  const QWidget* bar = parentWidget() ? parentWidget() : this;
  painter.fillRect(rect(), bar->palette().brush(bar->backgroundRole()));

  qDrawWinPanel(&painter, ChannelRect(), palette(), true);

  // Thumb: inset by 1 horizontally and 3 vertically to (l, t, r, b), with
  // r and b one past the last pixel.
  const QRect thumb = ThumbRect();
  const int l = thumb.left() + 1;
  const int t = thumb.top() + 3;
  const int r = thumb.left() + thumb.width() - 1;
  const int b = thumb.top() + thumb.height() - 3;
  // A handle at (50, 2) sized 11 x 20 gives l = 51, t = 5, r = 60, b = 19. The corners then run
  // from (53, 2) and (51, 4) down to (51, 16) and (53, 18), and back up the right side from (57,
  // 18) to (57, 2).
  const QPoint points[8] = {{l + 2, t - 3}, {l, t - 1},     {l, b - 3},     {l + 2, b - 1},
                            {r - 3, b - 1}, {r - 1, b - 3}, {r - 1, t - 1}, {r - 3, t - 3}};
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(kThumbOutline, 1));
  painter.setBrush(ThumbColor());
  painter.drawPolygon(points, 8);
}

void CODBSlider::mouseMoveEvent(QMouseEvent* event) {
  m_tracking = true;
  const bool hot = ThumbRect().contains(event->position().toPoint());
  // Moves arrive in quick succession, so a repaint is asked for only when the colour changes.
  if (hot != m_hot) {
    m_hot = hot;
    update();
  }
  QSlider::mouseMoveEvent(event);
}

void CODBSlider::leaveEvent(QEvent* event) {
  m_tracking = false;
  // No further move arrives once the pointer has left, so the highlight has to be cleared here.
  if (m_hot) {
    m_hot = false;
    update();
  }
  QSlider::leaveEvent(event);
}

void CODBSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_pressed = ThumbRect().contains(event->position().toPoint());
    if (m_pressed) update();
  }
  QSlider::mousePressEvent(event);
}

void CODBSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_pressed) {
    m_pressed = false;
    update();
  }
  QSlider::mouseReleaseEvent(event);
}

void CODBSlider::CancelMode() {
  m_hot = false;
  m_pressed = false;
  m_tracking = false;
  update();
}

void CODBSlider::hideEvent(QHideEvent* event) {
  CancelMode();
  QSlider::hideEvent(event);
}

void CODBSlider::changeEvent(QEvent* event) {
  // Qt sends ActivationChange on gaining and on losing activation; only the loss cancels.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) CancelMode();
  QSlider::changeEvent(event);
}

// ------------------------------------------------------------ CBCGSliderCtrl

CBCGSliderCtrl::CBCGSliderCtrl(CBCGSliderButton& button, QWidget* parent) : CODBSlider(parent), m_button(button) {}

QObject* CBCGSliderCtrl::CommandTarget() const {
  // m_target is a QPointer, so a destroyed target reads as null and the search falls back to the
  // outermost window.
  if (m_target) return m_target;
  if (QWidget* top = OutermostWindow(const_cast<CBCGSliderCtrl*>(this))) return top;
  return parentWidget();
}

void CBCGSliderCtrl::mouseMoveEvent(QMouseEvent* event) {
  CODBSlider::mouseMoveEvent(event);
  // The base class has already updated value(), and the comparison stops a drag within one step
  // from repeating the message.
  if ((event->buttons() & Qt::LeftButton) && value() != m_button.Pos()) {
    m_button.SetPos(value(), true);
  }
}

void CBCGSliderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  CODBSlider::mouseReleaseEvent(event);
  // Notifies even when the value has not changed since the last move, so the target gets a closing
  // message for the drag.
  if (event->button() == Qt::LeftButton) m_button.SetPos(value(), true);
}

void CBCGSliderCtrl::keyPressEvent(QKeyEvent* event) {
  CODBSlider::keyPressEvent(event);
  if (value() != m_button.Pos()) m_button.SetPos(value(), true);
}

void CBCGSliderCtrl::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // One notch is 120 units, with the horizontal delta used only when the vertical one is 0. A
  // delta of 240 gives 2, -120 gives -1, and 60 gives 0, which moves nothing.
  const int notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120;
  // Accepted before the zero test, so the event is not passed on to the parent in either case.
  event->accept();
  if (notches == 0) return;
  const int position = std::clamp(m_button.Pos() + notches, m_button.Min(), m_button.Max());
  m_button.SetPos(position, true);
}

// ------------------------------------------------------------ CBCGSliderButton

CBCGSliderButton::CBCGSliderButton(int commandId, int image, uint32_t style, int width, QObject* parent)
    : QWidgetAction(parent),
      m_id(commandId),
      m_image(image),
      m_width(width == 0 ? kDefaultWidth : width),
      m_style(style | WS_CHILD | WS_VISIBLE | TBS_NOTICKS) {
  Buttons().push_back(this);
}

CBCGSliderButton::~CBCGSliderButton() {
  auto& all = Buttons();
  // A pointer left in the list would be followed by the next SetRange, SetPos or GetPos.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void CBCGSliderButton::CopyFrom(const CBCGSliderButton& other) {
  // Only the fields are written; windows created afterwards take the values over in createWidget.
  m_width = other.m_width;
  m_style = other.m_style;
  m_min = other.m_min;
  m_max = other.m_max;
  m_pos = other.m_pos;
}

void CBCGSliderButton::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The casts fix each field at 32 bits, and the order must match the load below.
    ar << static_cast<int32_t>(m_width) << static_cast<int32_t>(m_style) << static_cast<int32_t>(m_min)
       << static_cast<int32_t>(m_max) << static_cast<int32_t>(m_pos);
    return;
  }
  int32_t width = 0, style = 0, minimum = 0, maximum = 0, position = 0;
  // All five values are read into locals first, so an archive that ends early throws before the
  // button has changed.
  ar >> width >> style >> minimum >> maximum >> position;
  m_width = width;
  m_style = static_cast<uint32_t>(style);
  for (CBCGSliderCtrl* slider : Sliders()) {
    const auto* bar = qobject_cast<QToolBar*>(slider->parentWidget());
    ApplyGeometry(slider, bar ? bar->orientation() : Qt::Horizontal);
  }
  // The range must come first because QSlider limits its value to the current range: position 50
  // applied while the range is still 0..0 would show as 0.
  SetRange(minimum, maximum);
  SetPos(position, false);
}

QSize CBCGSliderButton::CalculateSize(Qt::Orientation toolbarOrientation) const {
  // With width 150 this is 150 x 25 or 25 x 150, and ApplyGeometry makes the window 148 x 23 or 23
  // x 148.
  return toolbarOrientation == Qt::Vertical ? QSize(kHeight, m_width) : QSize(m_width, kHeight);
}

void CBCGSliderButton::ApplyGeometry(CBCGSliderCtrl* slider, Qt::Orientation orientation) const {
  slider->setOrientation(orientation);
  // A vertical slider has its minimum at the top, as the Windows one does.
  slider->setInvertedAppearance(orientation == Qt::Vertical);
  // The window fills the button less one pixel on every side.
  slider->setFixedSize(CalculateSize(orientation) - QSize(2, 2));
}

QWidget* CBCGSliderButton::createWidget(QWidget* parent) {
  auto* slider = new CBCGSliderCtrl(*this, parent);
  ui::SetControlId(slider, m_id);
  auto* bar = qobject_cast<QToolBar*>(parent);
  ApplyGeometry(slider, bar ? bar->orientation() : Qt::Horizontal);
  if (bar) {
    // The slider is the connection's context object, so the connection ends with it and the lambda
    // cannot run on a deleted slider.
    QObject::connect(bar, &QToolBar::orientationChanged, slider,
                     [this, slider](Qt::Orientation o) { ApplyGeometry(slider, o); });
  }
  // Set before the value, since a new QSlider spans 0..99 and would cut position 200 down to 99.
  slider->setRange(m_min, m_max);
  slider->setValue(m_pos);
  return slider;
}

QList<CBCGSliderCtrl*> CBCGSliderButton::Sliders() const {
  QList<CBCGSliderCtrl*> sliders;
  for (QWidget* w : createdWidgets()) {
    // CBCGSliderCtrl has no Q_OBJECT macro, so qobject_cast cannot pick it out.
    if (auto* s = dynamic_cast<CBCGSliderCtrl*>(w)) sliders.push_back(s);
  }
  return sliders;
}

CBCGSliderCtrl* CBCGSliderButton::GetHwnd() const {
  const auto sliders = Sliders();
  return sliders.isEmpty() ? nullptr : sliders.front();
}

void CBCGSliderButton::ApplyRange(int minimum, int maximum) {
  m_min = minimum;
  m_max = maximum;
  for (CBCGSliderCtrl* slider : Sliders()) {
    slider->setRange(minimum, maximum);
    slider->update();
  }
}

void CBCGSliderButton::ApplyPos(int position) {
  m_pos = position;
  // Does not come back to SetPos, as only the mouse, key and wheel handlers call it, not a value
  // change.
  for (CBCGSliderCtrl* slider : Sliders()) slider->setValue(position);
}

void CBCGSliderButton::SetRange(int minimum, int maximum) {
  // The list includes this button, so it needs no separate update.
  for (CBCGSliderButton* b : Buttons()) {
    if (b->m_id == m_id) b->ApplyRange(minimum, maximum);
  }
}

void CBCGSliderButton::SetPos(int position, bool notify) {
  for (CBCGSliderButton* b : Buttons()) {
    if (b->m_id == m_id) b->ApplyPos(position);
  }
  if (!notify) return;
  // Sent after the loop, so a target that calls GetPos while handling the message reads the new
  // position. Using only the first window keeps it to one message for a button on several
  // toolbars; without a window nothing is sent.
  if (CBCGSliderCtrl* slider = GetHwnd()) {
    if (QObject* target = slider->CommandTarget()) {
      ui::SendMessage(target, WM_COMMAND, static_cast<ui::WPARAM>(m_id), 0);
    }
  }
}

int CBCGSliderButton::GetPos(int commandId) {
  for (CBCGSliderButton* b : Buttons()) {
    // Buttons without a window are skipped even though SetPos keeps their position up to date.
    if (b->m_id == commandId && b->GetHwnd()) return b->m_pos;
  }
  return -1;
}

}  // namespace kp
