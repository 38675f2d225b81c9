/*
 * Shows an enlarged copy of the screen around a given point, with a slider for the enlargement.
 * Magnify computes the source area, fetches it through m_grab, draws it with a crosshair and
 * remembers the point; slider input goes through OnScroll, which updates the percentage and calls
 * Magnify again for that point. ShowPreview and closeEvent keep m_shown in step with showing and
 * hiding the window.
 */
#include "workspace/controls/zoom_wnd.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/ui/dialog.h"

namespace kp {

namespace {

constexpr int kFrame = 192;  // 128 dialog units at the usual 1.5 pixels each

QImage GrabScreen(const QRect& r) {
  QScreen* screen = QGuiApplication::screenAt(r.center());
  // A centre outside all screens falls back to the primary one; with no screen at all the image is
  // null, which Magnify accepts.
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return QImage();
  const QPoint origin = screen->geometry().topLeft();
  // grabWindow counts from the screen's own corner: on a screen starting at x = 1920, desktop x =
  // 2000 becomes 80.
  return screen->grabWindow(0, r.x() - origin.x(), r.y() - origin.y(), r.width(), r.height()).toImage();
}

}  // namespace

CZoomWnd::CZoomWnd(QWidget* parent) : QDialog(parent), m_grab(GrabScreen) {
  kp::ui::SetResourceId(this, kResourceId);
  setWindowTitle(QStringLiteral("Zoom Preview"));
  setModal(false);
  auto* v = new QVBoxLayout(this);
  m_frame = new QLabel(this);
  kp::ui::SetControlId(m_frame, kPicture);
  m_frame->setFixedSize(kFrame, kFrame);
  m_frame->setFrameShape(QFrame::Box);
  v->addWidget(m_frame);
  auto* row = new QHBoxLayout;
  m_slider = new QSlider(Qt::Horizontal, this);
  kp::ui::SetControlId(m_slider, kSlider);
  m_slider->setRange(kMin, kMax);
  m_slider->setTickInterval(100);
  m_slider->setTickPosition(QSlider::TicksBelow);
  m_slider->setValue(m_percent);
  m_text = new QLabel(QString::number(m_percent), this);
  kp::ui::SetControlId(m_text, kPercent);
  row->addWidget(m_slider, 1);
  row->addWidget(m_text);
  row->addWidget(new QLabel(QStringLiteral("(%)"), this));
  v->addLayout(row);
  // Translates Qt's slider actions into the window's scroll codes. A drag matches no case, keeps
  // -1 and is left to sliderMoved below.
  connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
    int code = -1;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        code = kLineLeft;
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        code = kLineRight;
        break;
      case QAbstractSlider::SliderPageStepSub:
        code = kPageLeft;
        break;
      case QAbstractSlider::SliderPageStepAdd:
        code = kPageRight;
        break;
      case QAbstractSlider::SliderToMinimum:
        code = kLeftEnd;
        break;
      case QAbstractSlider::SliderToMaximum:
        code = kRightEnd;
        break;
      default:
        break;
    }
    // The slider has not moved yet: its position is the one before the step.
    if (code >= 0) OnScroll(code, m_slider->value());
  });
  // -1 is no scroll code, so ScrollPercent returns the dragged position as it is.
  connect(m_slider, &QSlider::sliderMoved, this, [this](int position) { OnScroll(-1, position); });
}

QRect CZoomWnd::SourceRect(QSize frame, int percent, int x, int y) {
  // Integer division makes the factor whole: 200 to 299 percent all enlarge twofold, and a
  // 190-pixel frame then takes 95 source pixels starting at x - 47. The lower bound of 1 prevents
  // a division by zero below 100 percent.
  const int m = std::max(1, percent / 100);
  const int w = frame.width() / m, h = frame.height() / m;
  return QRect(x - w / 2, y - h / 2, w, h);
}

int CZoomWnd::ScrollPercent(int code, int position) {
  switch (code) {
    case kLineLeft:
      return position > kMin ? position - 1 : position;
    case kLineRight:
      return position < kMax ? position + 1 : position;
    case kPageLeft:
      return position > kMin ? position - 2 : position;
    case kPageRight:
      return position < kMax ? position + 2 : position;
    case kLeftEnd:
      return kMin;
    case kRightEnd:
      return kMax;
    default:
      return position;
  }
}

void CZoomWnd::OnScroll(int code, int position) {
  // Page steps can pass a limit by one, for example 999 + 2 = 1001, so the result is clamped to
  // 1000.
  m_percent = std::clamp(ScrollPercent(code, position), kMin, kMax);
  m_text->setText(QString::number(m_percent));
  Magnify(m_last.x(), m_last.y());
}

void CZoomWnd::Magnify(int x, int y) {
  // The area inside the border, so slightly less than kFrame on each side.
  const QSize frame = m_frame->contentsRect().size();
  const QRect source = SourceRect(frame, m_percent, x, y);
  m_last = QPoint(x, y);
  QImage picture(frame, QImage::Format_RGB32);
  // Stays visible as a white background when the grab returns no image.
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    const QImage area = m_grab ? m_grab(source) : QImage();
    if (!area.isNull()) p.drawImage(QRect(QPoint(0, 0), frame), area);  // no smoothing: pixels stay square
    p.setPen(QPen(Qt::black, 1));
    // Drawn after the picture so the crosshair lies on top of it.
    p.drawLine(frame.width() / 2, 0, frame.width() / 2, frame.height() - 1);
    p.drawLine(0, frame.height() / 2, frame.width() - 1, frame.height() / 2);
  }
  m_picture = picture;
  m_frame->setPixmap(QPixmap::fromImage(m_picture));
}

void CZoomWnd::ShowPreview() {
  // Position (0, 0) is taken as not yet placed; a window that has been moved elsewhere reopens
  // where it was.
  if (!m_shown && !isVisible() && pos() == QPoint(0, 0)) {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      // The move below uses width(), so the size must be settled first.
      adjustSize();
      move(s->availableGeometry().right() - width() - 20, 50);
    }
  }
  m_shown = true;
  show();
  raise();
}

void CZoomWnd::closeEvent(QCloseEvent* event) {
  // Ignoring the event stops Qt from closing the dialog; it is hidden instead and can be shown
  // again.
  event->ignore();
  hide();
  m_shown = false;
}

}  // namespace kp
