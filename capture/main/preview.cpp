/*
 * Shows a camera's live picture in a window of its own, with zoom, scrolling and a right-click
 * zoom menu. The SDK's callback converts a frame into a back buffer, swaps it to the front under a
 * mutex and posts a message that makes the surface repaint. Zooming, scrolling and resizing all
 * end in one rectangle, m_video, which places the scaled picture relative to the surface; painting
 * and spot clicks both read it. Create() settles the desktop and the position first and attaches
 * to the stream last, and the destructor detaches.
 */
#include "capture/main/preview.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/model/current_settings.h"
#include "resources/capture/ids.h"
#include "resources/capture/menus.h"
#include "resources/capture/toolbar.h"

namespace kp::capture {

// The client area the video is drawn in: the newest frame at the video placement.
class CPreview::Surface : public QWidget {
 public:
  static constexpr QColor kBackground{32, 32, 32};
  explicit Surface(CPreview* owner) : QWidget(owner), m_owner(owner) {
    // Qt no longer clears the background before painting, which avoids flicker but obliges
    // paintEvent() to cover the whole surface itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Right clicks go to the window's context menu.
    setContextMenuPolicy(Qt::NoContextMenu);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // A shared reference: the delivery thread is not held up while the frame is drawn; it writes
    // the next frame into a buffer of its own.
    QImage frame;
    {
      std::lock_guard<std::mutex> lock(m_owner->m_frameMutex);
      frame = m_owner->m_front;
    }
    const QRect video = m_owner->m_video;
    if (frame.isNull()) {
      p.fillRect(rect(), kBackground);
      return;
    }
    // Only what the picture leaves bare is filled: every pixel is written once.
    for (const QRect& bare : QRegion(rect()).subtracted(QRegion(video))) p.fillRect(bare, kBackground);
    // Smoothing is for shrinking, where several frame pixels fall on one screen pixel. From 100 %
    // upwards pixels are drawn as plain blocks, so single ones can be judged.
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_owner->m_zoom < 1.0f);
    p.drawImage(video, frame);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && m_owner->SpotPress(e->position().toPoint())) return;
    QWidget::mousePressEvent(e);
  }

 private:
  CPreview* m_owner;
};

// The base class gets no parent, so this is an independent top-level window that Qt does not
// delete along with the main dialog. The dialog is kept in m_parent for placement and watched
// through the event filter.
CPreview::CPreview(QWidget* parent, KORCAM_HANDLE camera, int32_t x, int32_t y, uint32_t frameWidth,
                   uint32_t frameHeight, float zoom, int iconId, const QString& titlePrefix)
    : kp::ui::CDialog(res::IDD_PREVIEW, nullptr),
      m_parent(parent),
      m_titlePrefix(titlePrefix),
      m_zoom(zoom),
      m_storedX(x),
      m_storedY(y),
      m_camera(camera),
      m_iconId(iconId) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("PELLIX CAPTURE Preview"));
  setObjectName(QStringLiteral("livePreview"));
  m_frameWidth = frameWidth;
  m_frameHeight = frameHeight;
  // The cast drops the fraction: a width of 1023 at zoom 0.25 gives 255.
  m_scaledWidth = static_cast<int32_t>(frameWidth * zoom);
  m_scaledHeight = static_cast<int32_t>(frameHeight * zoom);

  m_surface = new Surface(this);
  m_hBar = new QScrollBar(Qt::Horizontal, this);
  m_vBar = new QScrollBar(Qt::Vertical, this);
  m_hBar->hide();
  m_vBar->hide();
  for (QScrollBar* bar : {m_hBar, m_vBar}) {
    bar->setSingleStep(kLineStep);
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) { OnScrollAction(bar, action); });
    connect(bar, &QScrollBar::valueChanged, this, [this] { PlaceVideo(); });
  }
  resize(m_scaledWidth, m_scaledHeight);
  // The window never grows beyond the scaled video.
  setMaximumSize(std::max(m_scaledWidth, 1), std::max(m_scaledHeight, 1));
  if (iconId != 0) setWindowIcon(res::IconResource(iconId));
  if (m_parent) m_parent->installEventFilter(this);

  kp::ui::OnMessage(this, kMsgPixelCount, [this](kp::ui::WPARAM, kp::ui::LPARAM l) {
    m_pixelCount = static_cast<int32_t>(l);
    RefreshTitle();
    return kp::ui::LRESULT{0};
  });
  kp::ui::OnMessage(this, kMsgFrameReady, [this](kp::ui::WPARAM, kp::ui::LPARAM) {
    OnFrameReady();
    return kp::ui::LRESULT{0};
  });
}

CPreview::~CPreview() {
  // The callback was registered with a raw pointer to this object, so it must be gone before the
  // members it uses are destroyed.
  if (m_callbackId >= 0) korcam_remove_frame_callback(m_camera, m_callbackId);
  m_callbackId = -1;
}

namespace {
// While this is not null it overrides the screen geometry for every preview that has yet to
// compute its desktop.
QRect g_desktopStandIn;
}  // namespace

void CPreview::SetDesktopStandIn(const QRect& desktop) { g_desktopStandIn = desktop; }

// Unites all screens, starting from the point 0, 0, which is therefore included in any case. A
// 1280 x 1024 screen at x = -1280 beside a 1920 x 1080 one at 0 gives left -1280, right 1920 and a
// width of 3200. The 1 is taken off because QRect's corner points belong to the rectangle.
QRect CPreview::ComputeDesktopRect() {
  if (!g_desktopStandIn.isNull()) return g_desktopStandIn;
  int left = 0, top = 0, right = 0, bottom = 0;
  const auto screens = QGuiApplication::screens();
  if (screens.isEmpty()) return QRect(0, 0, 1024, 768);
  for (QScreen* s : screens) {
    const QRect g = s->geometry();
    left = std::min(left, g.x());
    top = std::min(top, g.y());
    right = std::max(right, g.x() + g.width());
    bottom = std::max(bottom, g.y() + g.height());
  }
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// What title bar and borders add to the client size. Before this window is shown its own frame is
// unknown, so the visible main dialog's frame serves as an estimate. isEmpty() is also true when
// just one side is 0; a frame without side borders is then merged with the dialog's, the larger
// value winning on each side.
QSize CPreview::FrameExtra() const {
  const auto extraOf = [](const QWidget* w) {
    const QSize extra = w->frameGeometry().size() - w->geometry().size();
    return QSize(std::max(extra.width(), 0), std::max(extra.height(), 0));
  };
  const QSize own = isVisible() ? extraOf(this) : QSize(0, 0);
  if (!own.isEmpty() || !m_parent || !m_parent->isVisible()) return own;
  return own.expandedTo(extraOf(m_parent));
}

int CPreview::BarExtent() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

QSize CPreview::ClientSize() const {
  return QSize(width() - (m_vShown ? BarExtent() : 0), height() - (m_hShown ? BarExtent() : 0));
}

// The desktop must be known before the stored position is tested against it and before MoveTo()
// limits the window to it. A position off the desktop, for example on a screen since unplugged,
// falls back to 0, 0. INT_MIN marks that no point has been right-clicked yet, so SetZoom() has
// nothing to centre on.
void CPreview::Create() {
  ComputePageSteps();
  if (m_desktop.isNull()) m_desktop = ComputeDesktopRect();
  const int dl = m_desktop.left(), dt = m_desktop.top();
  const int dr = m_desktop.left() + m_desktop.width(), db = m_desktop.top() + m_desktop.height();
  if (m_storedX < dl || m_storedX > dr || m_storedY < dt || m_storedY > db) m_storedX = m_storedY = 0;
  MoveTo(m_storedX, m_storedY);
  m_pixelCount = -1;
  m_centreX = m_centreY = INT_MIN;
  setWindowTitle(m_titlePrefix + QStringLiteral(" Preview "));
  AttachToStream();
}

void CPreview::AttachToStream() {
  if (!m_camera) return;
  // Dropping an earlier registration first lets this be called again without each frame being
  // delivered twice.
  if (m_callbackId >= 0) korcam_remove_frame_callback(m_camera, m_callbackId);
  int32_t format = KORCAM_PIXEL_RGB24;
  if (!korcam_processed_format(m_camera, &format) || (format != KORCAM_PIXEL_GREY8 && format != KORCAM_PIXEL_RGB24))
    format = KORCAM_PIXEL_RGB24;
  // Set before registering, because OnFrame() takes the bytes per pixel from it and a frame may
  // arrive at once. A format other than the two OnFrame() can read is replaced by RGB24.
  m_pixelFormat = format;
  m_callbackId = korcam_add_frame_callback(m_camera, &CPreview::FrameCallback, this, format);
}

void CPreview::ComputePageSteps() {
  // A page is what a window showing the whole video leaves beside the other scroll bar.
  const int bar = BarExtent();
  m_pageStepX = std::max(m_scaledWidth - bar, 1);
  m_pageStepY = std::max(m_scaledHeight - bar, 1);
}

int CPreview::MoveTo(int32_t x, int32_t y) { return MoveTo(x, y, QSize(m_scaledWidth, m_scaledHeight)); }

int CPreview::MoveTo(int32_t x, int32_t y, QSize client) {
  Place(QPoint(x, y), client);
  update();
  return 1;
}

// The part of the wanted client size that fits between a position and the desktop's right and
// bottom edges, at least 1 x 1. With the right edge at 1920, a window at x = 1000 and 10 pixels of
// frame, a wanted width of 1280 becomes 910. The sums are 64-bit because the limit is INT_MAX
// while no desktop is set, and a negative position would overflow an int.
QSize CPreview::ClientAt(QPoint at, QSize client, QSize extra) const {
  const int64_t dr = m_desktop.isNull() ? INT_MAX : m_desktop.left() + m_desktop.width();
  const int64_t db = m_desktop.isNull() ? INT_MAX : m_desktop.top() + m_desktop.height();
  const int64_t w = std::min<int64_t>(client.width(), dr - at.x() - extra.width());
  const int64_t h = std::min<int64_t>(client.height(), db - at.y() - extra.height());
  return QSize(static_cast<int>(std::max<int64_t>(w, 1)), static_cast<int>(std::max<int64_t>(h, 1)));
}

// Keeps the window on the desktop and off the main dialog. If the two would overlap, the places
// right of and below the dialog are compared by the client area left there, and a tie goes to the
// right. With a 1920 x 1080 desktop, an 800 x 600 dialog at 0, 0 and a picture of 1280 x 960,
// ignoring frames, right leaves 1120 x 960 and below 1280 x 480, so right is taken.
QSize CPreview::Place(QPoint at, QSize client) {
  client = client.boundedTo(QSize(m_scaledWidth, m_scaledHeight));
  const QSize extra = FrameExtra();
  if (!m_desktop.isNull()) at = QPoint(std::max(at.x(), m_desktop.left()), std::max(at.y(), m_desktop.top()));
  if (m_parent && m_parent->isVisible()) {
    const QRect main = m_parent->frameGeometry();
    if (QRect(at, ClientAt(at, client, extra) + extra).intersects(main)) {
      const QPoint right(main.right() + 1, at.y()), below(at.x(), main.bottom() + 1);
      const auto area = [&](QPoint p) {
        const QSize c = ClientAt(p, client, extra);
        return int64_t{c.width()} * c.height();
      };
      at = area(right) >= area(below) ? right : below;
    }
  }
  const QSize size = ClientAt(at, client, extra);
  // move() and resize() can call the event handlers from within, and those call FollowFrame(); the
  // flag stops them from placing the window again halfway through.
  m_placing = true;
  m_placedExtra = extra;
  move(at);
  resize(size);
  m_placing = false;
  return size;
}

// The real frame size may become known only after showing, so the placement is repeated when it
// differs from the one last used. Place() stores the new value, so later events with the same
// frame do nothing and the user's own moves are left alone.
void CPreview::FollowFrame(bool always) {
  if (m_placing || !isVisible() || (!always && FrameExtra() == m_placedExtra)) return;
  Place(frameGeometry().topLeft(), size());
}

bool CPreview::eventFilter(QObject* watched, QEvent* event) {
  // The main dialog's frame, too, is known only once it is shown: the window kept off it.
  if (watched == m_parent && event->type() == QEvent::Move && m_parent->isVisible()) {
    const QSize extra = m_parent->frameGeometry().size() - m_parent->size();
    // Only a changed frame size counts, so dragging the main dialog about does not push the
    // preview around.
    if (extra != m_parentExtra) {
      m_parentExtra = extra;
      FollowFrame(true);
    }
  }
  return kp::ui::CDialog::eventFilter(watched, event);
}

int CPreview::SetZoom(float zoom) {
  if (!m_camera) return 0;
  m_zoom = zoom;
  m_scaledWidth = static_cast<int32_t>(FrameWidth() * zoom);
  m_scaledHeight = static_cast<int32_t>(FrameHeight() * zoom);
  // The window never grows beyond the scaled video.
  setMaximumSize(std::max(m_scaledWidth, 1), std::max(m_scaledHeight, 1));

  // Where the window is, at the size the picture asks for within the desktop.
  const QSize client = Place(frameGeometry().topLeft(), QSize(m_scaledWidth, m_scaledHeight));
  int h = 0, v = 0;
  if (client.width() < m_scaledWidth || client.height() < m_scaledHeight) {
    // The window shows part of the picture: the last right-clicked point in its middle.
    if (m_centreX != INT_MIN) {
      // The clicked point is kept in frame pixels, so it is scaled first and half the window taken
      // off. Point 1000 at zoom 2 in a window 800 wide gives an offset of 1600.
      h = static_cast<int>(m_centreX * zoom) - client.width() / 2;
      h = std::max(0, std::min(h, static_cast<int>(m_scaledWidth + 2 * zoom - client.width())));
    }
    if (m_centreY != INT_MIN) {
      v = static_cast<int>(m_centreY * zoom) - client.height() / 2;
      v = std::max(0, std::min(v, static_cast<int>(m_scaledHeight + 2 * zoom - client.height())));
    }
  }
  SetVideo(-h, -v);
  // The bars follow the size the window really has.
  const QSize shownClient = ClientSize();
  // Needed even if Place() left the window size alone: no resize event comes then, yet the scaled
  // picture has changed. The ranges must also be set before the values below, which the bars would
  // otherwise clamp to the old range.
  UpdateScrollBars(shownClient.width(), shownClient.height());
  if (m_hShown) m_hBar->setValue(h);
  if (m_vShown) m_vBar->setValue(v);
  RefreshTitle();
  PlaceVideo();
  return 1;
}

// Changes the scale without calling Place() or centring on the right-clicked point; the window
// shrinks only if it exceeds the new maximum.
int CPreview::ReapplyZoom(float zoom) {
  if (!m_camera) return 0;
  m_zoom = zoom;
  m_scaledWidth = static_cast<int32_t>(FrameWidth() * zoom);
  m_scaledHeight = static_cast<int32_t>(FrameHeight() * zoom);
  setMaximumSize(std::max(m_scaledWidth, 1), std::max(m_scaledHeight, 1));
  SetVideo(0, 0);
  PlaceVideo();
  RefreshTitle();
  return 1;
}

int CPreview::SetFrameSize(uint32_t width, uint32_t height) {
  if (!m_camera) return 0;
  m_frameWidth = width;
  m_frameHeight = height;
  SetZoom(m_zoom);
  // Comes after SetZoom(), which works out the scaled sizes the page steps are derived from.
  ComputePageSteps();
  return 1;
}

int CPreview::HorizontalPosition() const { return m_hShown ? m_hBar->value() : 0; }
int CPreview::VerticalPosition() const { return m_vShown ? m_vBar->value() : 0; }

// Passes on the position within the scaled picture, not in frame pixels: with the picture scrolled
// by 300, a press at 50 is reported as 350. False means the press was not used and goes on to the
// default handling.
bool CPreview::SpotPress(const QPoint& at) {
  if (!CurrentSettings().spotArmed || !spotClick || !m_video.contains(at)) return false;
  spotClick(at.x() - m_video.left(), at.y() - m_video.top());
  return true;
}

void CPreview::mousePressEvent(QMouseEvent* event) {
  // A press on the window outside the surface (beside the bars) counts where it lies on the surface.
  if (event->button() == Qt::LeftButton && SpotPress(m_surface->mapFrom(this, event->position().toPoint()))) return;
  kp::ui::CDialog::mousePressEvent(event);
}

void CPreview::ShowSpotArmed(bool armed) {
  if (!armed) {
    unsetCursor();
    m_surface->setToolTip(QString());
    QToolTip::hideText();
    return;
  }
  static const QString hint = QStringLiteral("Click a white or grey spot of the picture to balance the colours there");
  setCursor(Qt::CrossCursor);
  m_surface->setToolTip(hint);
  // The click goes to this window: bring it forward and say so where the user looks.
  show();
  raise();
  activateWindow();
  QToolTip::showText(m_surface->mapToGlobal(m_surface->rect().center()), hint, m_surface);
}

void CPreview::SetVideo(int left, int top) {
  m_video = QRect(left, top, m_scaledWidth, m_scaledHeight);
  m_surface->update();
}

void CPreview::PlaceVideo() { SetVideo(-HorizontalPosition(), -VerticalPosition()); }

int CPreview::RefreshTitle() {
  if (!m_camera) return 0;
  const CurrentSettingsRecord& s = CurrentSettings();
  QString text = QStringLiteral("Live Preview (") + QString::number(static_cast<int>(m_zoom * 100)) +
                 QStringLiteral("%) - ") + QString::fromStdString(s.cameraTitle);
  const int32_t count = m_pixelCount;
  // Create() sets the count to -1, which leaves this part out; a count of 0 is shown.
  if (count >= 0) text += QString::asprintf(" - Sat. Pixel count:%d", count);
  if (s.frameRateDisplay) {
    float fps = 0;
    korcam_frame_rate_now(m_camera, &fps);
    text += QString::asprintf(" - %.1f FPS", fps);
  }
  setWindowTitle(text);
  return 1;
}

int CPreview::UpdateScrollBars(int cx, int cy) {
  // Showing a bar changes the client size and may come back here through the resize.
  if (m_inScrollUpdate) return 0;
  m_inScrollUpdate = true;
  const int bar = BarExtent();
  // The arguments exclude bars already shown, so their space is added back and the decision starts
  // from the whole window. One bar can make the other necessary: with a bar of 16, an 800 x 600
  // picture in an 800 x 500 window needs the vertical bar, which leaves 784 columns, so the
  // horizontal one is needed too. Their ranges then end at 116 and 16.
  const int fullX = cx + (m_vShown ? bar : 0);
  const int fullY = cy + (m_hShown ? bar : 0);
  bool needH = fullX < m_scaledWidth;
  bool needV = fullY < m_scaledHeight;
  if (needV && !needH)
    needH = fullX - bar < m_scaledWidth;
  else if (needH && !needV)
    needV = fullY - bar < m_scaledHeight;
  m_hShown = needH;
  m_vShown = needV;
  // Pages are what stays visible beside the other bar.
  const int pageX = std::max(fullX - (needV ? bar : 0), 1);
  const int pageY = std::max(fullY - (needH ? bar : 0), 1);
  m_hBar->setRange(0, std::max(m_scaledWidth - pageX, 0));
  m_hBar->setPageStep(pageX);
  m_vBar->setRange(0, std::max(m_scaledHeight - pageY, 0));
  m_vBar->setPageStep(pageY);
  m_hBar->setVisible(needH);
  m_vBar->setVisible(needV);
  m_hBar->setEnabled(needH);
  m_vBar->setEnabled(needV);
  LayoutChildren();
  m_inScrollUpdate = false;
  return 1;
}

void CPreview::LayoutChildren() {
  const int bar = BarExtent();
  const int w = width() - (m_vShown ? bar : 0);
  const int h = height() - (m_hShown ? bar : 0);
  m_surface->setGeometry(0, 0, std::max(w, 0), std::max(h, 0));
  if (m_hShown) m_hBar->setGeometry(0, h, std::max(w, 0), bar);
  if (m_vShown) m_vBar->setGeometry(w, 0, bar, std::max(h, 0));
}

void CPreview::resizeEvent(QResizeEvent* event) {
  kp::ui::CDialog::resizeEvent(event);
  const QSize client = ClientSize();
  UpdateScrollBars(client.width(), client.height());
  // UpdateScrollBars() returns early when a resize comes from inside it, so the children are laid
  // out here for that case as well.
  LayoutChildren();
  PlaceVideo();
  FollowFrame();
}

void CPreview::moveEvent(QMoveEvent* event) {
  kp::ui::CDialog::moveEvent(event);
  FollowFrame();
}

// Qt emits this signal when the slider position has changed but the value has not, so value() is
// still the old one and setSliderPosition() replaces Qt's page step. From 500 with a page of 800
// and an end at 1000, forward stops at 1000 and back at 0.
void CPreview::OnScrollAction(QScrollBar* bar, int action) {
  const int p = bar->value();
  const int last = bar->maximum();
  const int page = bar == m_vBar ? m_pageStepY : m_pageStepX;
  switch (action) {
    case QAbstractSlider::SliderPageStepSub:
      bar->setSliderPosition(std::max(p - page, 0));
      break;
    case QAbstractSlider::SliderPageStepAdd:
      bar->setSliderPosition(p + page < last ? p + page : last);
      break;
    default:
      break;  // line steps of kLineStep, thumb moves and the ends are the bar's own
  }
}

void CPreview::closeEvent(QCloseEvent* event) {
  // Closing hides the window; the stream and the frame engines keep running.
  event->accept();
  hide();
}

void CPreview::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Swallowed because QDialog would act on them: Escape, for one, would close the preview.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      kp::ui::CDialog::keyPressEvent(event);
  }
}

void CPreview::showEvent(QShowEvent* event) {
  kp::ui::CDialog::showEvent(event);
  FollowFrame(true);
  // Opens the gate in OnFrame(); while the window is hidden, frames are dropped before any
  // conversion work.
  m_visible = true;
}

void CPreview::hideEvent(QHideEvent* event) {
  m_visible = false;
  kp::ui::CDialog::hideEvent(event);
}

float CPreview::ContextZoomOf(int command) {
  switch (command) {
    case res::ID_CTX_ZOOM_25:
      return 0.25f;
    case res::ID_CTX_ZOOM_50:
      return 0.5f;
    case res::ID_CTX_ZOOM_75:
      return 0.75f;
    case res::ID_CTX_ZOOM_100:
      return 1.0f;
    case res::ID_CTX_ZOOM_200:
      return 2.0f;
    case res::ID_CTX_ZOOM_400:
      return 4.0f;
    case res::ID_CTX_ZOOM_800:
      return 8.0f;
    default:
      // Zero marks a command that is no zoom level, and OnContextZoom() ignores it.
      return 0.0f;
  }
}

void CPreview::OnContextZoom(int command) {
  const float zoom = ContextZoomOf(command);
  if (zoom <= 0.0f) return;
  SetZoom(zoom);
  // Raised here and not in SetZoom(), so a zoom set directly by other code is not announced.
  EventZoomLevelChanged.Raise(zoom);
}

void CPreview::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint global = event->globalPos();
  const QPoint local = mapFromGlobal(global);
  int d = local.x(), c = local.y();
  const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
  if (keyboard || d < 0 || d > m_scaledWidth - 1 || c < 0 || c > m_scaledHeight - 1) {
    const QSize client = ClientSize();
    d = client.width() / 2;
    c = client.height() / 2;
  }
  // Turned into frame pixels so that the point survives a change of zoom: 300 in the window,
  // scrolled by 500 at zoom 2, is frame column 400. It is stored even if the menu is then
  // dismissed.
  m_centreX = static_cast<int32_t>((d + HorizontalPosition()) / m_zoom);
  m_centreY = static_cast<int32_t>((c + VerticalPosition()) / m_zoom);

  QMenu menu(this);
  menu.setObjectName(QStringLiteral("previewZoomMenu"));
  QActionGroup group(&menu);
  res::BuildMenu(&menu, res::PreviewContextMenu().popup.front(), [&](int id, const QString& text) {
    QAction* a = new QAction(text, &menu);
    a->setData(id);
    a->setCheckable(true);
    a->setChecked(ContextZoomOf(id) == m_zoom && id != res::ID_CTX_ZOOM_75);
    group.addAction(a);
    return a;
  });
  group.setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  QAction* chosen = nullptr;
  connect(&menu, &QMenu::triggered, &menu, [&chosen](QAction* a) { chosen = a; });
  // Runs an event loop of its own, so new frames go on being painted while the menu is open.
  // Dismissing it leaves chosen null.
  menu.exec(global);
  if (chosen) OnContextZoom(chosen->data().toInt());
  event->accept();
}

QImage CPreview::LastFrame() const {
  std::lock_guard<std::mutex> lock(m_frameMutex);
  // A deep copy, so the caller's image shares no pixels with the buffers being reused. It is null
  // until a frame has arrived.
  return m_front.copy();
}

int32_t CPreview::FrameCallback(void* context, uint8_t* frame, uint32_t bytes, int32_t) {
  static_cast<CPreview*>(context)->OnFrame(frame, bytes);
  return 0;
}

void CPreview::OnFrame(const uint8_t* frame, uint32_t bytes) {
  if (!m_visible) return;
  // Only while the stream is shown in this window.
  if (korcam_video_window(m_camera) != static_cast<KORCAM_WINDOW>(this)) return;
  const uint32_t w = m_frameWidth, h = m_frameHeight;
  const bool grey = m_pixelFormat == KORCAM_PIXEL_GREY8;
  const size_t row = size_t{w} * (grey ? 1 : 3);
  // The byte count must match the current frame size exactly, or reading would run past the buffer
  // or shear the rows. At 1280 x 960 that is 3,686,400 bytes in colour and 1,228,800 in grey; a
  // frame of another size is dropped.
  if (w == 0 || h == 0 || bytes != row * h) return;
  // Kept as 32-bit pixels, the painter's own format: drawn at the speed of a copy, with no
  // conversion on the user-interface thread. A buffer the window still draws from is left to it.
  if (m_back.width() != static_cast<int>(w) || m_back.height() != static_cast<int>(h) || !m_back.isDetached())
    m_back = QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
  // The SDK's frames come bottom row first, blue, green, red.
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = frame + y * row;
    auto* dst = reinterpret_cast<uint32_t*>(m_back.scanLine(static_cast<int>(h - 1 - y)));
    if (grey) {
      // The multiplication copies the grey value into all three colour bytes: 0x80 becomes
      // 0xFF808080.
      for (uint32_t x = 0; x < w; ++x) dst[x] = 0xFF000000u | src[x] * 0x010101u;
    } else {
      for (uint32_t x = 0; x < w; ++x, src += 3)
        dst[x] = 0xFF000000u | uint32_t{src[2]} << 16 | uint32_t{src[1]} << 8 | src[0];
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_frameMutex);
    // Only the image handles change places, so the lock is held briefly. The old front becomes the
    // next back buffer.
    std::swap(m_front, m_back);
  }
  // At most one message is waiting at a time, so a fast camera cannot flood the event queue. Three
  // frames arriving before it is handled cause one repaint, with the newest.
  if (!m_framePending.exchange(true)) kp::ui::PostMessage(this, kMsgFrameReady);
}

void CPreview::OnFrameReady() {
  // Cleared before the repaint is requested, so a frame arriving from now on posts a message of
  // its own. The counter below counts these messages, not the frames delivered.
  m_framePending = false;
  ++m_framesShown;
  m_surface->update();
}

}  // namespace kp::capture
