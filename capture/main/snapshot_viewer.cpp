/*
 * Shows a still picture at a chosen zoom and keeps the window size, scroll bars, menu check marks
 * and pan thumbnail in step with it. The scroll bars hold the view position in scaled pixels; the
 * canvas and the pan window both divide it by the zoom to find the source pixels. A new zoom
 * resizes the window, recomputes the bar ranges and only then restores the scroll position,
 * because positions are clamped to those ranges. Opening a file goes through the same path:
 * SetImage replaces the picture, then ApplyZoom fits the window to it.
 */
#include "capture/main/snapshot_viewer.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "capture/model/current_settings.h"
#include "capture/tools/files/start_folder.h"
#include "platform/ui/message_box.h"

namespace kp::capture {

namespace {

struct ZoomItem {
  int id;
  double zoom;
  const char* text;
};
// Each factor is exact in both float and double, so ApplyZoom can find its item with a plain ==
// even when the value comes from the float m_zoom.
constexpr ZoomItem kZooms[] = {{32810, 0.25, "25 %"}, {32811, 0.5, "50 %"}, {32812, 0.75, "75 %"}, {32813, 1, "100 %"},
                               {32814, 2, "200 %"},   {32815, 3, "300 %"},  {32816, 4, "400 %"},   {32817, 5, "500 %"},
                               {32818, 6, "600 %"},   {32819, 8, "800 %"},  {32820, 10, "1000 %"}};
constexpr int kThumbW = 160, kThumbH = 120;

}  // namespace

// Paints the visible part of the picture, whole source pixels only; the rest is button face.
class CViewSnapshotDlg::Canvas : public QWidget {
 public:
  explicit Canvas(CViewSnapshotDlg* viewer) : QWidget(viewer), m_viewer(viewer) {
    // Qt does not clear the background for an opaque widget, so paintEvent has to fill the whole
    // area itself, also when there is no picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QImage& img = m_viewer->m_image;
    const double z = m_viewer->m_zoom;
    // Rounds the canvas down to whole source pixels: 803 pixels at zoom 8 hold 100 source pixels,
    // so 800 are drawn and the last 3 stay background.
    const int drawnW = static_cast<int>(std::trunc(std::trunc(width() / z) * z));
    const int drawnH = static_cast<int>(std::trunc(std::trunc(height() / z) * z));
    const int sx = std::max(0, static_cast<int>(m_viewer->ScrollX() / z));
    const int sy = std::max(0, static_cast<int>(m_viewer->ScrollY() / z));
    const int sw = static_cast<int>(drawnW / z), sh = static_cast<int>(drawnH / z);
    const QColor face = palette().color(QPalette::Button);
    p.fillRect(rect(), face);
    if (img.isNull()) return;
    const QRect source = QRect(sx, sy, sw, sh).intersected(img.rect());
    if (source.isEmpty()) return;
    // The target is computed from the clipped source, so a picture smaller than the canvas keeps
    // its zoom instead of being stretched.
    const QRect target(0, 0, static_cast<int>(source.width() * z), static_cast<int>(source.height() * z));
    p.drawImage(target, img, source);
  }

 private:
  CViewSnapshotDlg* m_viewer;
};

CViewSnapshotDlg::CViewSnapshotDlg(int32_t x, int32_t y, float zoom, const QString& cameraTitle, QWidget* owner)
    : kp::ui::CDialog(kIdd, owner), m_zoom(zoom > 0 ? zoom : 1.0f), m_cameraTitle(cameraTitle) {
  setObjectName(QStringLiteral("snapshotViewer"));
  setWindowFlags(Qt::Window);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_menuBar = new QMenuBar(this);
  QMenu* file = m_menuBar->addMenu(QStringLiteral("&File"));
  QAction* open = file->addAction(QStringLiteral("&Open Image..."));
  open->setData(ID_OPEN_IMAGE);
  connect(open, &QAction::triggered, this, [this] { OpenImage(); });
  QAction* save = file->addAction(QStringLiteral("&Save Image As..."));
  save->setData(ID_SAVE_IMAGE_AS);
  connect(save, &QAction::triggered, this, [this] {
    // Tested at the click, since the handler is set after construction and may be absent.
    if (m_save) m_save(this);
  });
  QMenu* zoomMenu = m_menuBar->addMenu(QStringLiteral("&Zoom"));
  for (const ZoomItem& z : kZooms) {
    QAction* a = zoomMenu->addAction(QString::fromLatin1(z.text));
    a->setData(z.id);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, z] { SetZoom(z.zoom, z.id); });
  }
  QAction* pan = m_menuBar->addAction(QStringLiteral("&Pan"));
  pan->setData(ID_PAN);
  connect(pan, &QAction::triggered, this, [this] { ShowPan(); });
  layout->setMenuBar(m_menuBar);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  m_canvas = new Canvas(this);
  m_hBar = new QScrollBar(Qt::Horizontal, this);
  m_vBar = new QScrollBar(Qt::Vertical, this);
  grid->addWidget(m_canvas, 0, 0);
  grid->addWidget(m_vBar, 0, 1);
  grid->addWidget(m_hBar, 1, 0);
  layout->addLayout(grid);
  for (QScrollBar* bar : {m_hBar, m_vBar}) {
    bar->hide();
    bar->setSingleStep(5);
    // The canvas reads the bar values when it paints, so a repaint is all that scrolling needs.
    connect(bar, &QScrollBar::valueChanged, m_canvas, [this] { m_canvas->update(); });
  }
  if (QAction* a = MenuAction(ID_ZOOM_100)) a->setChecked(true);
  // A stored position off the primary screen comes back to (10, 10).
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  // One bad coordinate resets both: (-5, 300) becomes (10, 10). Without a primary screen the
  // rectangle is empty and any position except (0, 0) is replaced.
  if (x < 0 || y < 0 || x > screen.width() || y > screen.height()) x = y = 10;
  move(x, y);
  UpdateTitle();
}

CViewSnapshotDlg::~CViewSnapshotDlg() = default;

// Searches the menus depth first. Entries without data, such as the File menu itself, read as 0,
// so 0 cannot serve as an id.
QAction* CViewSnapshotDlg::MenuAction(int id) const {
  std::function<QAction*(const QList<QAction*>&)> find = [&](const QList<QAction*>& list) -> QAction* {
    for (QAction* a : list) {
      if (a->data().toInt() == id) return a;
      if (a->menu())
        if (QAction* f = find(a->menu()->actions())) return f;
    }
    return nullptr;
  };
  return find(m_menuBar->actions());
}

// Starts the new picture at its top-left corner but leaves the window size alone; a caller that
// wants the window to wrap the picture applies the zoom afterwards.
void CViewSnapshotDlg::SetImage(const QImage& image) {
  m_image = image;
  m_showsFile = false;
  SetScroll(0, 0);
  UpdateScrollBars();
  m_canvas->update();
  if (m_pan) m_pan->Refresh();
}

void CViewSnapshotDlg::ApplyZoom(double zoom) {
  int item = ID_ZOOM_100;
  for (const ZoomItem& z : kZooms)
    if (z.zoom == zoom) item = z.id;
  SetZoom(zoom, item);
}

void CViewSnapshotDlg::SetZoom(double zoom, int item) {
  // Written as a negation so that NaN is refused along with zero and negative values; the zoom is
  // a divisor elsewhere.
  if (!(zoom > 0)) return;
  const double old = m_zoom;
  const QSize client = ClientSize();
  // Keep the picture point at the centre of the view.
  const int cx = static_cast<int>((ScrollX() + client.width() * 0.5) * zoom / old - client.width() * 0.5);
  // Both targets are taken from the old scroll position and canvas size, before anything below
  // changes them. For a 400 pixel wide view scrolled to 100, going from zoom 1 to 2 gives (100 +
  // 200) * 2 - 200 = 400.
  const int cy = static_cast<int>((ScrollY() + client.height() * 0.5) * zoom / old - client.height() * 0.5);
  m_zoom = static_cast<float>(zoom);
  // Choosing a checkable item toggles it, so choosing the current zoom again would clear its mark;
  // setting all marks here leaves just the given item checked.
  for (const ZoomItem& z : kZooms)
    if (QAction* a = MenuAction(z.id)) a->setChecked(z.id == item);
  UpdateTitle();
  const int scaledW = static_cast<int>(m_image.width() * zoom), scaledH = static_cast<int>(m_image.height() * zoom);
  const int targetW = std::min(scaledW, kMaxClientWidth), targetH = std::min(scaledH, kMaxClientHeight);
  const bool hBar = scaledW > targetW, vBar = scaledH > targetH;
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  m_hBar->setVisible(hBar);
  m_vBar->setVisible(vBar);
  // The bars and the menu are added outside the picture area. A 1600 x 1200 picture at 100 % gets
  // an 800 x 600 area plus both bars; at 25 % it gets 400 x 300 and no bars. The minimum of 1
  // covers an empty picture.
  resize(std::max(targetW, 1) + (vBar ? bar : 0),
         std::max(targetH, 1) + m_menuBar->sizeHint().height() + (hBar ? bar : 0));
  // The canvas takes its new size now, not at the next layout pass.
  if (layout()) layout()->activate();
  UpdateScrollBars();
  // Must follow UpdateScrollBars: with the old ranges a valid position could be cut off.
  SetScroll(cx, cy);
  m_canvas->update();
}

QPoint CViewSnapshotDlg::GetPosition() const { return frameGeometry().topLeft(); }

void CViewSnapshotDlg::MoveTo(int32_t x, int32_t y) { move(x, y); }

int CViewSnapshotDlg::ScrollX() const { return m_hBar->value(); }
int CViewSnapshotDlg::ScrollY() const { return m_vBar->value(); }

void CViewSnapshotDlg::SetScroll(int x, int y) {
  m_hBar->setValue(std::clamp(x, 0, m_hBar->maximum()));
  m_vBar->setValue(std::clamp(y, 0, m_vBar->maximum()));
}

QSize CViewSnapshotDlg::ClientSize() const { return m_canvas->size(); }
// isHidden tells whether the bar itself was hidden, so the answer also holds while the viewer
// window is not on screen.
bool CViewSnapshotDlg::HorizontalBarShown() const { return !m_hBar->isHidden(); }
bool CViewSnapshotDlg::VerticalBarShown() const { return !m_vBar->isHidden(); }

int CViewSnapshotDlg::CheckedZoomItem() const {
  for (const ZoomItem& z : kZooms)
    if (QAction* a = MenuAction(z.id); a && a->isChecked()) return z.id;
  return 0;
}

void CViewSnapshotDlg::UpdateScrollBars() {
  const int scaledW = static_cast<int>(m_image.width() * m_zoom), scaledH = static_cast<int>(m_image.height() * m_zoom);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The area the canvas would have without bars decides which bars are needed.
  int cw = m_canvas->width() + (m_vBar->isHidden() ? 0 : bar);
  int ch = m_canvas->height() + (m_hBar->isHidden() ? 0 : bar);
  bool h = scaledW > cw, v = scaledH > ch;
  // A bar on one side takes room from the other direction, so the need is tested again with the
  // reduced area: a 790 pixel wide picture fits 800 pixels, but not the 784 left beside a 16 pixel
  // vertical bar.
  if (h) ch -= bar;
  if (v) cw -= bar;
  h = scaledW > cw;
  v = scaledH > ch;
  m_hBar->setVisible(h);
  m_vBar->setVisible(v);
  // The maximum is the hidden part of the picture: 1600 scaled pixels in a 784 pixel view scroll
  // from 0 to 816.
  m_hBar->setRange(0, std::max(0, scaledW - cw));
  m_vBar->setRange(0, std::max(0, scaledH - ch));
  m_hBar->setPageStep(std::max(cw, 1));
  m_vBar->setPageStep(std::max(ch, 1));
}

void CViewSnapshotDlg::resizeEvent(QResizeEvent* event) {
  kp::ui::CDialog::resizeEvent(event);
  UpdateScrollBars();
}

void CViewSnapshotDlg::UpdateTitle() {
  const QString t = m_titleShowsFile ? m_lastSaved : m_cameraTitle;
  setWindowTitle(QStringLiteral("Image Preview - %1 - Zoom Level: %2%").arg(t).arg(static_cast<int>(m_zoom * 100)));
}

void CViewSnapshotDlg::SetTitleFile(const QString& path) {
  m_lastSaved = path;
  m_titleShowsFile = true;
  UpdateTitle();
}

void CViewSnapshotDlg::ClearTitleFile() {
  m_titleShowsFile = false;
  UpdateTitle();
}

// The window is only hidden and can be shown again, so the saved file's name is dropped from the
// title here.
void CViewSnapshotDlg::closeEvent(QCloseEvent* event) {
  ClearTitleFile();
  EventSnapshotDlgClosed.Raise();
  event->accept();
  hide();
}

void CViewSnapshotDlg::mousePressEvent(QMouseEvent* event) {
  const QPoint at = m_canvas->mapFrom(this, event->position().toPoint());
  // The hot area is the canvas corner that the pan window covers when it opens, hence the
  // thumbnail's size as the limit.
  if (event->button() == Qt::RightButton && at.x() >= 0 && at.y() >= 0 && at.x() < kThumbW && at.y() < kThumbH)
    ShowPan();
  kp::ui::CDialog::mousePressEvent(event);
}

bool CViewSnapshotDlg::OpenImage() {
  LastStill& still = CurrentSettings().still;
  if (!still.cameFromFile && !still.Empty()) {
    if (kp::ui::MessageBox(this,
                           QStringLiteral("You haven't saved the current image.\nIf you continue it will be "
                                          "discarded.\nOK to continue?"),
                           QStringLiteral("Discard Current Image?"), kp::ui::MB_OKCANCEL) != kp::ui::IDOK)
      return false;
  }
  if (m_lastOpened.isEmpty()) m_lastOpened = m_lastSaved;
  const QString chosen =
      m_chooseOpen
          ? m_chooseOpen(this, m_lastOpened)
          : QFileDialog::getOpenFileName(this, QString(), StartPath(m_lastOpened, QStandardPaths::PicturesLocation),
                                         QStringLiteral("Bitmap file (*.bmp);;TIFF file (*.tif);;JPEG file (*.jpg)"));
  m_openCancelled = chosen.isEmpty();
  if (m_openCancelled) return false;
  QImageReader reader(chosen);
  QImage image = reader.read();
  // Nothing about the current picture has changed yet, so a failed read leaves it in place.
  if (image.isNull()) {
    kp::ui::MessageBox(this,
                       QStringLiteral("The image file \"%1\" cannot be read: %2.").arg(chosen, reader.errorString()),
                       QStringLiteral("Open Image"));
    return false;
  }
  // Marks the last still as coming from a file, so the next Open Image does not ask about
  // discarding it.
  still.cameFromFile = 1;
  m_lastOpened = chosen;
  SetImage(image);
  // Has to come after SetImage, which clears this flag.
  m_showsFile = true;
  // The zoom stays the same, but the window is resized to the new picture and the matching menu
  // item is checked.
  ApplyZoom(m_zoom);
  return true;
}

void CViewSnapshotDlg::ShowPan() {
  if (!m_pan) m_pan = new CPanImage(this);
  const QSize client = ClientSize();
  // When the whole picture is visible there is nothing to pan; an empty picture also ends here.
  if (m_image.width() * m_zoom <= client.width() && m_image.height() * m_zoom <= client.height()) return;
  m_pan->move(m_canvas->mapToGlobal(QPoint(0, 0)));
  m_pan->Refresh();
  m_pan->show();
  m_pan->raise();
}

CPanImage::CPanImage(CViewSnapshotDlg* viewer) : QDialog(viewer, Qt::Tool), m_viewer(viewer) {
  setWindowTitle(QStringLiteral("Pan Image"));
  setFixedSize(kThumbW, kThumbH);
  // Lets the frame follow the mouse without a button held down.
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
}

void CPanImage::Refresh() {
  const QImage& img = m_viewer->Image();
  if (img.isNull()) return;
  const QSize client = m_viewer->ClientSize();
  const double z = m_viewer->GetZoom();
  // The visible share of the picture, scaled to the thumbnail: 800 of 1600 source pixels give a
  // frame 80 wide, and a scroll position of 400 at zoom 1 puts its left edge at 40. At least 5
  // pixels keep the frame visible at high zoom, and the upper limit applies when the view is
  // larger than the picture.
  const int b = static_cast<int>(std::clamp(client.width() / z / img.width() * kThumbW, 5.0, double(kThumbW)));
  const int g = static_cast<int>(std::clamp(client.height() / z / img.height() * kThumbH, 5.0, double(kThumbH)));
  const int left = static_cast<int>(m_viewer->ScrollX() / z / img.width() * kThumbW);
  const int top = static_cast<int>(m_viewer->ScrollY() / z / img.height() * kThumbH);
  m_view = QRect(left, top, b, g);
  update();
}

void CPanImage::PanTo(const QPoint& p) {
  const QImage& img = m_viewer->Image();
  if (img.isNull()) return;
  // Centres the frame on the point but keeps it inside the thumbnail. Refresh limits the frame to
  // the thumbnail's size, so the upper bound cannot drop below 0, as std::clamp requires.
  const int left = std::clamp(p.x() - m_view.width() / 2, 0, kThumbW - m_view.width());
  const int top = std::clamp(p.y() - m_view.height() / 2, 0, kThumbH - m_view.height());
  m_view.moveTo(left, top);
  const double z = m_viewer->GetZoom();
  // Goes back from thumbnail to scaled pixels: with a 1600 pixel wide picture and an 80 wide
  // frame, the mouse at 100 gives left 60, source column 600 and, at zoom 2, scroll position 1200.
  // The integer division comes first, so the view starts on a whole source pixel.
  m_viewer->SetScroll(static_cast<int>((left * img.width() / kThumbW) * z),
                      static_cast<int>((top * img.height() / kThumbH) * z));
  update();
}

void CPanImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QImage& img = m_viewer->Image();
  if (!img.isNull()) p.drawImage(QRect(0, 0, kThumbW - 1, kThumbH - 1), img);
  p.setPen(QPen(QColor(255, 255, 0), 1.0));
  // drawRect covers one pixel more than the rectangle's width and height, so the frame is shrunk
  // to keep its right and bottom lines inside the thumbnail even when it spans all of it.
  p.drawRect(m_view.adjusted(0, 0, -3, -3));
}

void CPanImage::mouseMoveEvent(QMouseEvent* event) { PanTo(event->position().toPoint()); }

void CPanImage::mousePressEvent(QMouseEvent*) {
  hide();
  m_viewer->update();
}

}  // namespace kp::capture
