/*
 * Shows one image window: it paints the picture with its marks, annotations and region frame,
 * hands the mouse to the active tool, and handles zoom, scrolling and saving. UpdateGeometry
 * fetches the picture and its size, UpdateScrollBars turns size and zoom into a display size and
 * scroll position, and ComposeView paints from those fields, so a change must refresh them in that
 * order. A still window goes through a back buffer; the live window is painted straight from its
 * session under the document lock. Saving as ".kpf" writes a cropped copy, not the document
 * itself.
 */
#include "workspace/doc/kp9_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "image/adjust_preview.h"
#include "image/image_files.h"
#include "image/field_list.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "measure/render/mark_painter.h"
#include "platform/system/profile.h"
#include "platform/ui/message_box.h"
#include "resources/analysis/ids.h"
#include "resources/analysis/toolbars.h"
#include "pellcam/pellcam.h"
#include "workspace/doc/workspace_host.h"
#include "workspace/doc/annotation_settings.h"
#include "workspace/doc/child_frame.h"
#include "workspace/controls/file_dialog.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/live_view.h"
#include "workspace/doc/region_tool.h"
#include "workspace/controls/localisation.h"
#include "workspace/model/data_paths.h"
#include "workspace/model/settings.h"
#include "workspace/controls/toolbars.h"
#include "workspace/controls/zoom_box.h"

namespace kp {

namespace res = kp::analysis::res;

namespace {

constexpr int kMinZoom = 1;
constexpr int kMaxZoom = 400;
constexpr int kPageStep = 16;
const QColor kRegionText(192, 192, 192);
// The order of the entries matters: OnFileSaveAs stores the 1-based filter index and maps it back
// to an extension, 1 kpf, 2 bmp, 3 jpg, 4 tif.
constexpr char kSaveFilter[] =
    "PELLIX DADAVAV (*.kpf)|*.kpf|Windows Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|TIFF (*.tif)|*.tif||";
// The framework's texts for a document that could not be written or read.
constexpr char kSaveFailed[] = "Failed to save document.";
constexpr unsigned kSaveModifiedText = 61126;  // "has been modified. Do you want to save it?"

// One painter shared by all views, made on first use and empty until SetOverlayPainter is called;
// ComposeView therefore tests it before the call.
CKp9View::OverlayPainter& Overlays() {
  static CKp9View::OverlayPainter painter;
  return painter;
}

// Cuts toward zero, so -0.5 gives 0. Display sizes use this; pixel lookup in ClientToImage uses
// floor instead.
int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// XOR with white inverts what lies beneath, so the dotted frame shows on dark and light pictures
// alike. The rectangle is made 1 smaller because drawRect with a 1-pixel pen covers one column and
// one row more than the size it is given.
void DrawFocusRect(QPainter& p, const QRect& r) {
  QPen pen(Qt::black, 1, Qt::DotLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setPen(QPen(Qt::white, 1, Qt::DotLine));
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

}  // namespace

// The client area proper: paints the back buffer and reports the mouse.
class CKp9View::Canvas : public QWidget {
 public:
  explicit Canvas(CKp9View* view) : QWidget(view), m_view(view) {
    // Without tracking Qt reports moves only while a button is down, and the cursor pixel display
    // and the pointing hand over marks would not follow the mouse.
    setMouseTracking(true);
    // Qt does not clear the canvas before a paint, so DrawView has to cover every pixel of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    m_view->DrawView(&p);
  }
  void mouseMoveEvent(QMouseEvent* e) override { m_view->OnCanvasMove(e); }
  void mousePressEvent(QMouseEvent* e) override { m_view->OnCanvasPress(e, false); }
  // Qt sends this in place of the second press, so a tool has already had an ordinary Begin and
  // End for the first click of the pair.
  void mouseDoubleClickEvent(QMouseEvent* e) override { m_view->OnCanvasPress(e, true); }
  void mouseReleaseEvent(QMouseEvent* e) override { m_view->OnCanvasRelease(e); }
  // While a tool is active the right button is the tool's (marks are finished
  // by a right double-click): no context menu may take the click from it.
  void contextMenuEvent(QContextMenuEvent* e) override {
    if (m_view->ViewTool()) {
      e->accept();
    } else {
      // An ignored event goes on to the parent widget, here the view.
      e->ignore();
    }
  }

 private:
  CKp9View* m_view;
};

void CKp9View::SetOverlayPainter(OverlayPainter painter) { Overlays() = std::move(painter); }

void CKp9View::SetPreviewPainter(PreviewPainter painter) {
  m_previewPainter = std::move(painter);
  m_canvas->update();
}

void CKp9View::InvalidatePreview() { m_canvas->update(); }

void CKp9View::SetAdjustPreview(const CAdjustPreview* preview, const QImage* original) {
  // Both pointers are needed; if either is null the preview ends, the scroll bars return and the
  // normal picture shows again. The pointers are borrowed: the caller must keep both objects alive
  // until it clears the preview.
  m_adjustPreview = preview && original ? preview : nullptr;
  m_hbar->setVisible(!m_adjustPreview);
  m_vbar->setVisible(!m_adjustPreview);
  if (!m_adjustPreview) {
    SetPreviewPainter({});
    return;
  }
  SetPreviewPainter([preview, original](QPainter& p, QSize client) {
    if (!preview->IsReady() || client.isEmpty()) return;
    const auto fit = CAdjustPreview::FitDisplay(preview->Width(), preview->Height(), client.width(), client.height());
    // Each picture gets half the fitted size: a fit of 800x600 draws the adjusted one at 400x300
    // from the top left corner and the original at the same size from the canvas centre.
    const QSize half(fit[0] / 2, fit[1] / 2);
    // The QImage below only refers to these bytes, so the vector has to live until drawImage has
    // run.
    const std::vector<std::uint8_t> bits = preview->Render();
    // Packed rows: the stride is 3 x width.
    const QImage adjusted(bits.data(), preview->Width(), preview->Height(), preview->Width() * 3,
                          QImage::Format_BGR888);
    p.drawImage(QRect(QPoint(0, 0), half), adjusted);
    p.drawImage(QRect(QPoint(client.width() / 2, client.height() / 2), half), *original);
  });
}

CKp9View::CKp9View(CWorkspaceHost* app, CDocument* document, QWidget* parent) : CView(document, parent), m_app(app) {
  m_canvas = new Canvas(this);
  m_hbar = new QScrollBar(Qt::Horizontal, this);
  m_vbar = new QScrollBar(Qt::Vertical, this);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->addWidget(m_canvas, 0, 0);
  grid->addWidget(m_vbar, 0, 1);
  grid->addWidget(m_hbar, 1, 0);
  for (QScrollBar* bar : {m_hbar, m_vbar}) {
    bar->setSingleStep(1);
    bar->setPageStep(kPageStep);
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
      // Set while the code itself moves the bars. Otherwise a range or value change made by
      // UpdateScrollBars would come back here and overwrite the scroll position just computed.
      if (m_syncingBars) return;
      (bar == m_hbar ? m_scrollX : m_scrollY) = value;
      m_canvas->update();
    });
  }
  setFocusPolicy(Qt::StrongFocus);
  RegisterCommands();
  RegisterMeasureCommands();
  RegisterAnnotationCommands();
  RegisterFieldGroupCommands();
  RegisterCameraCommands();
}

CKp9View::~CKp9View() = default;

CKp9Doc* CKp9View::GetKp9Doc() const { return dynamic_cast<CKp9Doc*>(GetDocument()); }

bool CKp9View::IsStill() const { return GetDocument() && GetDocument()->GetImageHistory(); }

// Null for a still window, which is drawn without a lock. The mutex is recursive, so a method
// holding it may call another that takes it again.
std::recursive_mutex* CKp9View::LiveLock() const { return (!IsStill() && m_app) ? m_app->DocumentLock() : nullptr; }

int CKp9View::LabelSize() const { return 10; }

QSize CKp9View::ClientSize() const { return m_canvas->size(); }

// ---- framework ----

void CKp9View::OnInitialUpdate() {
  // The back buffer starts at screen size so that resizing the window rarely needs a new one;
  // DrawView enlarges it when the canvas is larger.
  QSize screen(1920, 1080);
  if (const QScreen* s = QGuiApplication::primaryScreen()) screen = s->size();
  m_back = QImage(screen, QImage::Format_RGB32);
  m_back.fill(Qt::white);

  UpdateGeometry();
  RefreshRegionMask();
  // Renders again, so that m_bits and the sizes come from the state after the mask refresh.
  UpdateGeometry();
  m_region = QRect(0, 0, m_imageWidth, m_imageHeight);
  m_viewTool.reset();

  if (CChildFrame* frame = GetParentFrame()) {
    // The filter sees the frame's Close event before the frame does, which is what lets
    // eventFilter refuse it.
    frame->installEventFilter(this);
    connect(frame, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
      const bool active = now.testFlag(Qt::WindowActive);
      // Only the change to active counts. The zoom controls and status displays belong to the main
      // frame and are shared by the windows, so the newly active one writes its own values; zoom 0
      // republishes without changing anything.
      if (active && !before.testFlag(Qt::WindowActive)) {
        SetZoom(0, true, true);
        UpdateStatusInfo();
      }
      m_active = active;
    });
    // The client area the frame will give the view once it is laid out.
    const QSize outer = frame->size();
    const int bar = m_vbar->sizeHint().width();
    // FitToWindow below reads the canvas size, and the layout has not run yet. A frame 1000 wide
    // with a bar of 16 gives 1000 - 12 - 16 = 972.
    m_canvas->resize(std::max(outer.width() - 12 - bar, 1), std::max(outer.height() - 38 - bar, 1));
  }
  kp::sys::Profile& profile = kp::sys::AppProfile();
  if (!IsStill() && m_app && m_app->Camera()) {
    m_live = std::make_unique<CLiveSession>(*this, *m_app);
    // The live window's region is the camera's requested region.
    const pellcam::CPellixVision& camera = *m_app->Camera();
    if (camera.request_width > 0 && camera.request_height > 0) {
      m_region = QRect(camera.request_left, camera.request_top, camera.request_width, camera.request_height);
    }
  }
  // A stored zoom that SetZoom refuses, such as 500, falls through to fitting the window.
  if (m_live && profile.GetProfileInt("ZOOM_LIVE", "RUN", 0) != 0 &&
      SetZoom(profile.GetProfileInt("ZOOM_LIVE", "ZOOM_LEVEL", 100), true, true)) {
    // Must follow SetZoom: the position is clamped to the display size which that call has just
    // computed.
    SetScrollPosition(profile.GetProfileInt("ZOOM_LIVE", "X", 0), profile.GetProfileInt("ZOOM_LIVE", "Y", 0));
  } else {
    FitToWindow();
  }
  UpdateStatusInfo();
  if (m_live) {
    // Start comes last, after region, zoom and tags are in place, so the session begins with the
    // view fully set up.
    m_live->LoadTags();
    m_live->Start();
    if (CCameraPanelsSink* panels = m_app->CameraPanels()) panels->UpdatePreviewButton();
  }
}

void CKp9View::OnUpdate(CView*, CDocument::Update what) {
  // The order matters: the picture is rendered after the mask refresh, and the scroll bars need
  // the image size that UpdateGeometry stores.
  RefreshRegionMask();
  UpdateGeometry();
  UpdateScrollBars();
  UpdateStatusInfo();
  // Other kinds of update only repaint. The live window has no history and is not marked as
  // modified.
  if (IsStill() && what == CDocument::Update::kContent) {
    if (CKp9Doc* doc = GetKp9Doc()) doc->MarkModified();
  }
  m_canvas->update();
}

// Returns whether the close may go on. Cancel and a save that failed or was itself cancelled both
// keep the window open.
bool CKp9View::QueryClose() {
  CDocument* doc = GetDocument();
  if (!doc || !IsStill() || !doc->IsModified()) return true;
  QString question;
  LangLoadString(kSaveModifiedText, question);
  const int answer = kp::ui::MessageBox(this, doc->GetTitle() + QStringLiteral(" ") + question, QString(),
                                        kp::ui::MB_YESNOCANCEL | kp::ui::MB_ICONQUESTION);
  if (answer == kp::ui::IDCANCEL) return false;
  if (answer == kp::ui::IDYES && !OnFileSave()) return false;
  // Also cleared after No, so that CloseView, which tests the same flag, does not ask a second
  // time.
  doc->SetModifiedFlag(false);
  return true;
}

// Stops the live session first. The question has no Cancel here, because this method returns
// nothing that could stop the close.
void CKp9View::CloseView() {
  if (m_live) m_live->Close();
  CDocument* doc = GetDocument();
  if (!doc || !IsStill() || !doc->IsModified()) return;
  QString question;
  LangLoadString(kSaveModifiedText, question);
  const int answer = kp::ui::MessageBox(this, doc->GetTitle() + QStringLiteral(" ") + question, QString(),
                                        kp::ui::MB_YESNO | kp::ui::MB_ICONQUESTION);
  if (answer == kp::ui::IDYES) OnFileSave();
  doc->SetModifiedFlag(false);
}

bool CKp9View::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && watched == GetParentFrame()) {
    CDocument* doc = GetDocument();
    // Only the last view of a document asks; with another view left, the document stays open
    // there. Returning true keeps the event from the frame.
    if (doc && doc->GetViews().size() == 1 && !QueryClose()) {
      event->ignore();
      return true;
    }
  }
  return CView::eventFilter(watched, event);
}

// ---- display ----

void CKp9View::UpdateGeometry() {
  // Takes the picture and its size from the history. If rendering fails, m_bits is null and its
  // size 0, which makes ComposeView leave the picture out while the image size stays usable for
  // mapping.
  CDocument* doc = GetDocument();
  if (CImageHistory* history = doc ? doc->GetImageHistory() : nullptr) {
    int w = 0, h = 0;
    m_bits = history->RenderDib(w, h, LabelSize());
    m_bitsWidth = m_bits ? w : 0;
    m_bitsHeight = m_bits ? h : 0;
    m_imageWidth = history->GetCurrent()->GetWidth();
    m_imageHeight = history->GetCurrent()->GetHeight();
    m_decimation = 1;
    return;
  }
  // The live window: the camera's display buffer over the sensor.
  m_bits = nullptr;
  m_bitsWidth = m_bitsHeight = 0;
  m_decimation = 1;
  // The live picture is measured in sensor pixels, whatever the decimation of the frames. Without
  // a camera the previous size stays.
  if (m_app && m_app->Camera()) {
    m_imageWidth = m_app->Camera()->sensor_width;
    m_imageHeight = m_app->Camera()->sensor_height;
    m_decimation = std::max(1, m_app->Camera()->decimation);
  }
}

void CKp9View::UpdateStatusInfo() {
  ShowImageSize();
  CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr;
  if (frame && GetKp9Doc()) frame->ShowResults(GetKp9Doc()->Records());
  if (m_app && IsStill()) {
    const CImageHistory* history = GetDocument()->GetImageHistory();
    // The histogram must be filled before HistogramReady announces it to the frame.
    history->ComputeHistogram(m_app->Histogram(1));
    if (frame) frame->HistogramReady(1);
    if (frame) {
      MaskStatistics statistics;
      history->GetCurrent()->ComputeMaskStatistics(statistics);
      frame->ShowStatistics(statistics);
    }
  } else if (frame) {
    // The live window has no current image to measure, so figures left by a still window are
    // removed.
    frame->ClearStatistics();
  }
}

void CKp9View::ShowImageSize() {
  CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr;
  if (!frame) return;
  double magnification = 0, width = 0, height = 0;
  if (CImageHistory* h = IsStill() ? GetDocument()->GetImageHistory() : nullptr) {
    h->GetPhysicalSize(magnification, width, height);
  } else {
    // m_app cannot be null here, since the frame was obtained through it. Size is pixels times
    // sampling interval: 2000 pixels at 0.5 give 1000.
    const CalibrationBlock& cal = m_app->Calibration();
    magnification = cal.magnification;
    width = m_imageWidth * cal.sampling_interval;
    height = m_imageHeight * cal.sampling_interval;
  }
  frame->ShowCalibration(magnification, width, height);
}

QImage CKp9View::DisplayImage() const {
  // The live window has no m_bits and gives a null image. Otherwise the result is a deep copy,
  // which stays valid when the history renders again.
  if (!m_bits || m_bitsWidth <= 0 || m_bitsHeight <= 0) return QImage();
  // The rows have no padding: the stride must be given, or Qt reads past them.
  return QImage(m_bits, m_bitsWidth, m_bitsHeight, m_bitsWidth * 3, QImage::Format_BGR888).copy();
}

void CKp9View::DrawView(QPainter* target) {
  // Taken only for the live window and then held until the return, so marks, annotations and frame
  // belong together while they are painted.
  std::unique_lock<std::recursive_mutex> lock;
  if (std::recursive_mutex* m = LiveLock()) lock = std::unique_lock<std::recursive_mutex>(*m);
  const QSize client = ClientSize();
  // The live window paints straight onto the window, which keeps its own back
  // buffer: a copy of every frame less, so the display keeps the camera's rate.
  if (target && m_live) {
    ComposeView(*target, client);
    // The camera is the wizard's while it runs: the frame shown is the last
    // one from before, marked with the wizard's icon.
    if (m_app && m_app->IsMultispectralRunning()) {
      static const QPixmap icon =
          kp::analysis::res::IconResource(kp::analysis::res::IDI_MULTISPECTRAL_RUNNING).pixmap(QSize(128, 128));
      target->drawPixmap(QRect(QPoint((client.width() - 128) / 2, (client.height() - 128) / 2), QSize(128, 128)), icon);
    }
    return;
  }
  if (m_back.width() < client.width() || m_back.height() < client.height()) {
    // Grows per side and does not shrink: a 1920x1080 buffer and a 2560x1000 canvas give
    // 2560x1080.
    m_back = QImage(client.expandedTo(m_back.size()), QImage::Format_RGB32);
  }
  {
    // The inner scope ends this painter before the buffer is read as an image below.
    QPainter p(&m_back);
    ComposeView(p, client);
  }
  if (target) {
    target->drawImage(QPoint(0, 0), m_back, QRect(QPoint(0, 0), client));
  } else {
    // Without a target the buffer is composed and a paint is requested, which calls this method
    // again with one.
    m_canvas->update();
  }
}

void CKp9View::ComposeView(QPainter& p, QSize client) {
  const QRect all(QPoint(0, 0), client);
  // The scroll position is the display pixel at the centre of the canvas. With a canvas 800 wide
  // and scroll 300 the picture starts at 400 - 300 = 100. ClientToImageF is the reverse and has to
  // use the same integer halves.
  const QPoint origin(client.width() / 2 - m_scrollX, client.height() / 2 - m_scrollY);
  if (m_live) {
    // Set at every paint, so the frozen state follows the active tool without a call of its own
    // when tools change. Tool 11 does not freeze the picture.
    m_live->SetFrozen(MeasureToolId() != 0 && MeasureToolId() != 11);
    // PaintFrame is an argument and so runs first; its result tells FillAround what to leave, and
    // the rest of the opaque canvas turns white.
    FillAround(p, all, m_live->PaintFrame(p, origin, m_inverseZoom, QSize(m_imageWidth, m_imageHeight)), Qt::white);
  } else {
    p.fillRect(all, Qt::white);
    if (m_bits && m_bitsWidth > 0 && m_bitsHeight > 0 && m_displayWidth > 0 && m_displayHeight > 0) {
      const QImage source(m_bits, m_bitsWidth, m_bitsHeight, m_bitsWidth * 3, QImage::Format_BGR888);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.drawImage(QRect(origin, QSize(m_displayWidth, m_displayHeight)), source);
    }
  }
  if (m_imageWidth > 0 && m_imageHeight > 0) {
    p.save();
    p.translate(origin);
    // From here on painters work in image pixels. The scale uses the truncated display size rather
    // than the zoom, so that marks lie exactly on the picture drawn to that size.
    p.scale(double(m_displayWidth) / m_imageWidth, double(m_displayHeight) / m_imageHeight);
    PaintMarks(p, true);
    // The live window's tags follow the clock and the current settings.
    if (m_live) {
      if (CKp9Doc* doc = GetKp9Doc()) doc->Annotations().RefreshTags();
    }
    PaintAnnotations(p, true);
    if (Overlays()) Overlays()(*this, p);
    // Back to canvas pixels, in which the region frame, crosshairs and rubber band are computed.
    p.restore();
  }
  const QRect whole(0, 0, m_imageWidth, m_imageHeight);
  if (InRegionMode() || m_region != whole) {
    // The region may be drawn backwards or reach past the image, so it is put in order and clipped
    // before use.
    const QRect r = m_region.normalized() & whole;
    if (!r.isEmpty()) {
      // QRect built from two points includes both, hence the minus 1. Left 100, width 200, inverse
      // zoom 2 and origin 10 give 60 to 150 + 10 - 1 = 159, which is 100 pixels.
      const QRect c(
          QPoint(Trunc(r.left() / m_inverseZoom), Trunc(r.top() / m_inverseZoom)) + origin,
          QPoint(Trunc((r.left() + r.width()) / m_inverseZoom), Trunc((r.top() + r.height()) / m_inverseZoom)) +
              origin - QPoint(1, 1));
      DrawFocusRect(p, c);
      p.setPen(kRegionText);
      p.drawText(c, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("%1x%2").arg(r.width()).arg(r.height()));
      // The box ends at the frame's top left corner and its text is set to the bottom right, so
      // the position stands just outside the frame.
      p.drawText(QRect(c.topLeft() - QPoint(100, 100), QSize(100, 100)), Qt::AlignRight | Qt::AlignBottom,
                 QStringLiteral("(%1,%2)").arg(r.left()).arg(r.top()));
    }
  }
  if (m_app && m_app->Settings().crosshairs.show && m_displayWidth > 0 && m_displayHeight > 0) {
    // In the project style's line colour, 64 pixels across the displayed image's centre.
    const QPoint c = origin + QPoint(m_displayWidth / 2, m_displayHeight / 2);
    p.setPen(MarkPen(m_app->Settings().annotation_styles[4].line_color, 1));
    // Both end points are drawn, so -32 to +31 makes 64 pixels.
    p.drawLine(c.x() - 32, c.y(), c.x() + 31, c.y());
    p.drawLine(c.x(), c.y() - 32, c.x(), c.y() + 31);
  }
  if (m_annotationDrawing && !m_rubberBand.isEmpty()) DrawFocusRect(p, m_rubberBand);
  // Runs last and covers everything painted above; while a preview is set nothing else is visible.
  if (m_previewPainter) {
    p.fillRect(QRect(QPoint(0, 0), client), Qt::white);
    m_previewPainter(p, client);
  }
}

// ---- mapping ----

QPointF CKp9View::ClientToImageF(QPointF client) const {
  // Undoes the origin used in ComposeView, then applies the zoom: canvas 800 wide, scroll 300,
  // pointer at 400 gives display pixel 300, and at inverse zoom 2 image position 600.
  const QSize c = ClientSize();
  return {(m_scrollX + client.x() - c.width() / 2) * m_inverseZoom,
          (m_scrollY + client.y() - c.height() / 2) * m_inverseZoom};
}

QPoint CKp9View::ClientToImage(QPoint client) const {
  const QPointF p = ClientToImageF(client);
  // Floor rather than a cast: a point just left of the image, -0.5, becomes -1 and not pixel 0.
  return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

bool CKp9View::ImageToFrame(QPoint& point) const {
  // Only a range test; the point is left unchanged. A width of 1000 accepts 0 to 999.
  return point.x() >= 0 && point.x() <= m_imageWidth - 1 && point.y() >= 0 && point.y() <= m_imageHeight - 1;
}

void CKp9View::OnCanvasMouseMove(QPoint client) {
  CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr;
  if (!frame) return;
  const QPoint p = ClientToImage(client);
  // The position is not limited to the image, and in the live window the bits are null with size
  // 0; the receiver gets both as they are.
  frame->ShowCursorPixel(p.x(), p.y(), m_bitsWidth, m_bitsHeight, m_bits);
}

// ---- mouse tools ----

bool CKp9View::InRegionMode() const { return dynamic_cast<CRegionTool*>(m_viewTool.get()) != nullptr; }

void CKp9View::BeginRegionMode() {
  m_savedRegion = m_region;
  SetViewTool(std::make_unique<CRegionTool>(*this, m_savedRegion));
}

void CKp9View::SetViewTool(std::unique_ptr<CViewTool> tool) {
  // Cancel runs while the tool is still the active one.
  if (m_viewTool) m_viewTool->Cancel();
  // The old tool is kept, not destroyed, because it may be replacing itself from one of its own
  // handlers. The next press, move or release frees it.
  m_retiredTool = std::move(m_viewTool);
  m_viewTool = std::move(tool);
  m_canvas->setCursor(m_viewTool ? m_viewTool->Cursor() : QCursor(Qt::ArrowCursor));
  m_canvas->update();
}

void CKp9View::Redraw() { m_canvas->update(); }

void CKp9View::RefreshToolCursor() {
  if (m_viewTool) m_canvas->setCursor(m_viewTool->Cursor());
}

void CKp9View::DropViewTool() {
  // For a tool that ends by itself: unlike SetViewTool it does not call Cancel, but it also delays
  // the destruction.
  m_retiredTool = std::move(m_viewTool);
  m_canvas->setCursor(QCursor(Qt::ArrowCursor));
  m_canvas->update();
}

ViewToolEvent CKp9View::ToolEvent(QPointF client, Qt::MouseButton button, Qt::MouseButtons buttons,
                                  Qt::KeyboardModifiers modifiers, bool doubleClick, bool updateLast) {
  const QPointF p = ClientToImageF(client);
  ViewToolEvent e;
  e.x = p.x();
  e.y = p.y();
  e.button = button;
  e.buttons = buttons;
  e.modifiers = modifiers;
  e.doubleClick = doubleClick;
  // Ctrl holds y and Shift holds x at the last noted value. With (100,50) noted, a pointer at
  // (140,80) and Ctrl give (140,50). A held axis is not noted again, so it stays put for the whole
  // drag.
  if (!m_viewTool || m_viewTool->UsesAxisLocks()) {
    if (modifiers & Qt::ControlModifier) {
      e.y = m_lastY;
    } else if (updateLast) {
      m_lastY = e.y;
    }
    if (modifiers & Qt::ShiftModifier) {
      e.x = m_lastX;
    } else if (updateLast) {
      m_lastX = e.x;
    }
  }
  return e;
}

void CKp9View::OnCanvasPress(QMouseEvent* e, bool doubleClick) {
  m_retiredTool.reset();
  setFocus(Qt::MouseFocusReason);
  // In annotation drawing the double-click belongs to the drawing tool.
  const bool drawing = m_viewTool && m_viewTool->ToolId() > kDrawToolBase;
  if (doubleClick && e->button() == Qt::LeftButton && !drawing) {
    // A still window's image joins the Field Group, the live window takes a
    // capture (Image Capture); the tools see no second press.
    CFieldList* fields = m_app ? m_app->FieldList() : nullptr;
    if (fields && IsStill()) fields->AddImage(*GetDocument()->GetImageHistory()->GetCurrent());
    if (m_live && m_app) m_app->CaptureStill();
    return;
  }
  // Only a left press notes the position for the axis locks; a right click leaves it alone.
  const ViewToolEvent te =
      ToolEvent(e->position(), e->button(), e->buttons(), e->modifiers(), doubleClick, e->button() == Qt::LeftButton);
  if (m_viewTool) {
    m_viewTool->Begin(te);
  } else if (e->button() == Qt::LeftButton && !doubleClick) {
    OnNoToolPress(te, e->position());
  }
  m_canvas->update();
}

void CKp9View::OnNoToolPress(const ViewToolEvent& e, QPointF client) {
  CKp9Doc* doc = GetKp9Doc();
  if (!doc) return;
  // Marks of the live window are guarded by the document lock, which is held from the selection to
  // the test of its result.
  const auto lock = LockLiveDocument();
  doc->Marks().SelectAt(e.PixelX(), e.PixelY());
  // A press on a mark selects it; a press on empty ground clears the way for dragging the picture.
  if (!doc->Marks().HasSelection()) {
    m_panning = true;
    m_panLast = client;
    m_canvas->setCursor(QCursor(Qt::ClosedHandCursor));
  }
}

void CKp9View::OnNoToolMove(const ViewToolEvent& e, QPointF client) {
  // The button is tested as well, so a pan whose release never arrived does not go on scrolling.
  if (m_panning && (e.buttons & Qt::LeftButton)) {
    // Last minus current, so the picture follows the pointer: moving from 200 to 210 lowers the
    // scroll by 10 and shifts the origin 10 to the right.
    const QPointF step = m_panLast - client;
    m_panLast = client;
    SetScrollPosition(m_scrollX + static_cast<int>(step.x()), m_scrollY + static_cast<int>(step.y()));
    return;
  }
  CKp9Doc* doc = GetKp9Doc();
  const bool overMark = doc && doc->Marks().HitAny(e.PixelX(), e.PixelY());
  m_canvas->setCursor(QCursor(overMark ? Qt::PointingHandCursor : Qt::ArrowCursor));
}

void CKp9View::OnCanvasMove(QMouseEvent* e) {
  m_retiredTool.reset();
  OnCanvasMouseMove(e->position().toPoint());
  // A move carries no button of its own. The axis positions are noted only during a left drag, so
  // hovering does not change what Ctrl and Shift hold.
  const ViewToolEvent te =
      ToolEvent(e->position(), Qt::NoButton, e->buttons(), e->modifiers(), false, (e->buttons() & Qt::LeftButton) != 0);
  if (m_viewTool) {
    m_viewTool->Continue(te);
  } else {
    OnNoToolMove(te, e->position());
  }
}

void CKp9View::OnCanvasRelease(QMouseEvent* e) {
  m_retiredTool.reset();
  const ViewToolEvent te = ToolEvent(e->position(), e->button(), e->buttons(), e->modifiers(), false, false);
  if (m_viewTool) {
    m_viewTool->End(te);
  } else if (m_panning && e->button() == Qt::LeftButton) {
    m_panning = false;
    m_canvas->setCursor(QCursor(Qt::ArrowCursor));
  }
  m_canvas->update();
}

void CKp9View::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_viewTool) {
    // Goes through SetViewTool so that the tool is cancelled and its cursor removed; without a
    // tool, Escape takes the normal path.
    SetViewTool(nullptr);
    event->accept();
    return;
  }
  CView::keyPressEvent(event);
}

// ---- zoom and scrolling ----

void CKp9View::ShowZoomInCombo() {
  CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr;
  CKpToolBar* bar = frame ? frame->ToolBar(res::IDR_TOOLBAR_STANDARD) : nullptr;
  if (!bar) return;
  for (QAction* a : bar->actions()) {
    if (auto* combo = dynamic_cast<CFindComboButton*>(a); combo && combo->CommandId() == res::ID_ZOOM_COMBO) {
      combo->SetText(QString::number(m_zoom));
    }
  }
}

bool CKp9View::SetZoom(int percent, bool updateSlider, bool updateCombo) {
  // Zero means keep the zoom and only republish it. Both checks come before the fields are set, so
  // false leaves the old zoom in force.
  if (percent != 0) {
    if (percent < kMinZoom || percent > kMaxZoom) return false;
    // Image pixels per display pixel: 200 percent gives 0.5. At 1 percent an image 50 high would
    // come to 0 rows and is refused.
    const double inverse = 100.0 / percent;
    // A zoom at which a side would vanish is refused.
    if (m_imageWidth > 0 && (Trunc(m_imageWidth / inverse) < 1 || Trunc(m_imageHeight / inverse) < 1)) return false;
    m_zoom = percent;
    m_inverseZoom = inverse;
  }
  CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr;
  if (frame && updateSlider) frame->SetZoomSlider(m_zoom);
  // A caller that acts for the combo box passes false, so the text being entered is not replaced.
  if (updateCombo) ShowZoomInCombo();
  if (frame) frame->ShowZoomText(QStringLiteral("%1%").arg(m_zoom));
  UpdateScrollBars();
  m_canvas->update();
  return true;
}

void CKp9View::UpdateScrollBars() {
  const int width = Trunc(m_imageWidth / m_inverseZoom);
  const int height = Trunc(m_imageHeight / m_inverseZoom);
  // Scaling by new over old display size keeps the same image point in the centre: scroll 400 of
  // 1000 becomes 800 of 2000. The stored size must still be the old one here.
  if (m_displayWidth > 0) m_scrollX = Trunc(double(m_scrollX) * width / m_displayWidth);
  if (m_displayHeight > 0) m_scrollY = Trunc(double(m_scrollY) * height / m_displayHeight);
  m_displayWidth = width;
  m_displayHeight = height;
  m_scrollX = std::clamp(m_scrollX, 0, std::max(width - 1, 0));
  m_scrollY = std::clamp(m_scrollY, 0, std::max(height - 1, 0));
  // Changing the range can move a bar's value by itself, so the guard covers the ranges as well as
  // the values.
  m_syncingBars = true;
  m_hbar->setRange(0, std::max(width - 1, 0));
  m_vbar->setRange(0, std::max(height - 1, 0));
  m_hbar->setValue(m_scrollX);
  m_vbar->setValue(m_scrollY);
  m_syncingBars = false;
}

void CKp9View::SetScrollPosition(int x, int y) {
  m_scrollX = std::clamp(x, 0, std::max(m_displayWidth - 1, 0));
  m_scrollY = std::clamp(y, 0, std::max(m_displayHeight - 1, 0));
  m_syncingBars = true;
  m_hbar->setValue(m_scrollX);
  m_vbar->setValue(m_scrollY);
  m_syncingBars = false;
  m_canvas->update();
}

void CKp9View::FitToWindow() {
  const QSize c = ClientSize();
  // Without an image or canvas size there is nothing to fit; the current zoom is only shown.
  if (m_imageWidth <= 0 || m_imageHeight <= 0 || c.width() <= 0 || c.height() <= 0) {
    SetZoom(0, true, true);
    return;
  }
  const double cw = c.width(), ch = c.height(), iw = m_imageWidth, ih = m_imageHeight;
  // Compares the two aspect ratios without dividing. Canvas 800x600, image 2000x1000: 800000 <
  // 1200000, so the width limits, the display is 800x400, the inverse zoom 1000 / 400 = 2.5 and
  // the zoom 40.
  if (cw * ih < ch * iw) {
    m_displayWidth = c.width();
    m_displayHeight = Trunc(ih / iw * cw);
    m_inverseZoom = ih / std::max(m_displayHeight, 1);
  } else {
    m_displayHeight = c.height();
    m_displayWidth = Trunc(iw / ih * ch);
    m_inverseZoom = iw / std::max(m_displayWidth, 1);
  }
  // The zoom shown is a whole percent, while the inverse keeps the exact fit: an inverse of 3
  // shows as 33.
  m_zoom = Trunc(100.0 / m_inverseZoom);
  if (m_zoom < kMinZoom) {
    m_zoom = kMinZoom;
    // The inverse has to match the limit it is set to: 100 for 1 percent, 0.25 for 400.
    m_inverseZoom = 100.0;
  } else if (m_zoom > kMaxZoom) {
    m_zoom = kMaxZoom;
    m_inverseZoom = 0.25;
  }
  // Display size and scroll follow from the clamped zoom, centred.
  m_displayWidth = Trunc(iw / m_inverseZoom);
  m_displayHeight = Trunc(ih / m_inverseZoom);
  // These sizes equal what UpdateScrollBars computes from the same inverse, so its rescaling has a
  // factor of 1 and the centring survives the SetZoom call.
  m_scrollX = m_displayWidth / 2;
  m_scrollY = m_displayHeight / 2;
  SetZoom(0, true, true);
}

void CKp9View::OnZoomCombo(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  // The range test also stops a typed 0, which SetZoom would accept as keep the zoom. On any
  // refusal the box shows the zoom in force again.
  if (!ok || value < kMinZoom || value > kMaxZoom || !SetZoom(value, true, false)) {
    ShowZoomInCombo();
    return;
  }
  CFrameHost* frame = m_app ? m_app->FrameHost() : nullptr;
  if (CKpToolBar* bar = frame ? frame->ToolBar(res::IDR_TOOLBAR_STANDARD) : nullptr) {
    for (QAction* a : bar->actions()) {
      if (auto* combo = dynamic_cast<CFindComboButton*>(a); combo && combo->CommandId() == res::ID_ZOOM_COMBO) {
        combo->AddItem(QString::number(value));
      }
    }
  }
}

void CKp9View::SetRegion(const QRect& region) {
  // Stored as given; ComposeView and CopyStillDocument put it in order and clip it themselves.
  m_region = region;
  m_canvas->update();
}

void CKp9View::resizeEvent(QResizeEvent* event) {
  CView::resizeEvent(event);
  UpdateScrollBars();
}

void CKp9View::wheelEvent(QWheelEvent* event) {
  // One wheel notch is 120 units and changes the zoom by one percent; a smaller delta divides to 0
  // and does nothing. The clamp keeps the value off 0, which has its own meaning in SetZoom.
  const int notches = event->angleDelta().y() / 120;
  if (notches != 0) SetZoom(std::clamp(m_zoom + notches, kMinZoom, kMaxZoom), true, true);
  event->accept();
}

void CKp9View::focusInEvent(QFocusEvent* event) {
  CView::focusInEvent(event);
  if (m_active) ShowZoomInCombo();
}

// ---- files ----

bool CKp9View::OnFileSave() {
  CDocument* doc = GetDocument();
  if (!doc) return false;
  const QString path = doc->GetPathName();
  if (path.isEmpty()) return OnFileSaveAs();
  // A picture opened cut or reduced is not written back over its file unasked.
  if (CKp9Doc* kdoc = GetKp9Doc()) {
    // Has to be asked before anything is written; Cancel counts as not saved, which also stops a
    // close in QueryClose.
    const SaveOverSource choice = AskBeforeSavingOverSource(this, *kdoc, path);
    if (choice == SaveOverSource::kCancel) return false;
    if (choice == SaveOverSource::kSaveAs) return OnFileSaveAs();
  }
  // The path's extension alone picks the format, in any letter case.
  const bool kpf = QFileInfo(path).suffix().toLower() == QStringLiteral("kpf");
  const bool written = kpf ? WriteDocumentCopy(path) : SaveImageFile(path);
  if (!written) {
    kp::ui::MessageBox(this, QString::fromLatin1(kSaveFailed) + QStringLiteral("\n") + path, QString(),
                       kp::ui::MB_OK | kp::ui::MB_ICONERROR);
    return false;
  }
  if (IsStill()) {
    // Setting the title to the bare path also removes the " *" that marked the document as
    // modified.
    doc->SetTitle(path);
    doc->SetModifiedFlag(false);
  }
  if (CKp9Doc* kdoc = GetKp9Doc()) ForgetSourceOnceWritten(*kdoc, path);
  if (m_app) m_app->AddToRecentFileList(QFileInfo(path).absoluteFilePath());
  return true;
}

namespace {
// Where Save As last wrote (FOLDER/SAVE_AS); empty: the pictures folder.
constexpr char kSaveAsSection[] = "FOLDER";
constexpr char kSaveAsKey[] = "SAVE_AS";

struct SaveAsProposal {
  QString folder;
  QString name;  // without an extension: the chosen type adds its own
};

// A document with a file is offered its own folder and name; one without
// (a computed picture, the live window) the folder of the last Save As and
// its title.
SaveAsProposal ProposeSaveAs(const CDocument& doc, const kp::sys::Profile& profile) {
  SaveAsProposal p;
  if (const QString path = doc.GetPathName(); !path.isEmpty()) {
    const QFileInfo file(path);
    p.folder = file.absolutePath();
    // Only the last extension goes: "a.b.kpf" proposes "a.b".
    p.name = file.completeBaseName();
    return p;
  }
  p.folder = QString::fromStdString(profile.GetProfileString(kSaveAsSection, kSaveAsKey, ""));
  // The stored folder may have been removed since, so it is checked before it is offered.
  if (p.folder.isEmpty() || !QFileInfo(p.folder).isDir()) p.folder = QString::fromStdString(GetPicturesFolder());
  // The title's last part, without dots, so that the chosen type adds its extension.
  QString title = doc.GetTitle();
  if (title.endsWith(QStringLiteral(" *"))) title.chop(2);
  // "set/cell 1.5 *" has lost its mark above and becomes "cell 1_5"; with the dot left in, "5"
  // would pass for an extension.
  p.name = title.section(QLatin1Char('/'), -1).trimmed().replace(QLatin1Char('.'), QLatin1Char('_'));
  return p;
}
}  // namespace

bool CKp9View::OnFileSaveAs() {
  CDocument* doc = GetDocument();
  if (!doc) return false;
  kp::sys::Profile& profile = kp::sys::AppProfile();
  // A stored value outside 1 to 3 means tif, here and in the filter index below, so the two stay
  // in step.
  const int index = profile.GetProfileInt("FILE_TYPE", "SAVE", 1);
  const QString ext = index == 1   ? QStringLiteral("kpf")
                      : index == 2 ? QStringLiteral("bmp")
                      : index == 3 ? QStringLiteral("jpg")
                                   : QStringLiteral("tif");
  const SaveAsProposal proposal = ProposeSaveAs(*doc, profile);
  CFileDialogEx dialog(false, ext, proposal.name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       QString::fromLatin1(kSaveFilter), this);
  dialog.m_ofn.nFilterIndex = (index >= 1 && index <= 3) ? index : 4;
  dialog.m_ofn.lpstrInitialDir = proposal.folder;
  if (dialog.DoModal() != kp::ui::IDOK) return false;
  profile.WriteProfileInt("FILE_TYPE", "SAVE", dialog.m_ofn.nFilterIndex);
  const QString path = dialog.GetPathName();
  profile.WriteProfileString(kSaveAsSection, kSaveAsKey, QFileInfo(path).absolutePath().toStdString());
  // The extension of the chosen name decides the format, not the filter picked in the dialog.
  const bool kpf = dialog.GetFileExt().toLower() == QStringLiteral("kpf");
  const bool written = kpf ? WriteDocumentCopy(path) : SaveImageFile(path);
  if (!written) {
    kp::ui::MessageBox(this, QString::fromLatin1(kSaveFailed) + QStringLiteral("\n") + path, QString(),
                       kp::ui::MB_OK | kp::ui::MB_ICONERROR);
    return false;
  }
  // Only a still document takes on the new file; the live window keeps its path and title.
  if (IsStill()) {
    doc->SetPathName(path);
    doc->SetTitle(path);
    doc->SetModifiedFlag(false);
  }
  if (CKp9Doc* kdoc = GetKp9Doc()) ForgetSourceOnceWritten(*kdoc, path);
  if (m_app) m_app->AddToRecentFileList(QFileInfo(path).absoluteFilePath());
  return true;
}

std::unique_ptr<CKp9Doc> CKp9View::CopyStillDocument() {
  CDocument* doc = GetDocument();
  CImageHistory* history = doc ? doc->GetImageHistory() : nullptr;
  // The live window has no history, so it cannot be copied and gets null.
  if (!history) return nullptr;
  const CPlanarImage& image = *history->GetCurrent();
  const QRect whole(0, 0, image.GetWidth(), image.GetHeight());
  QRect region = m_region.normalized() & whole;
  // An empty region, or one wholly outside the image, means the whole picture.
  if (region.isEmpty()) region = whole;
  // Sides are cut to multiples of 8; a side shorter than 8 is kept whole, as
  // a side of 0 would give no image at all.
  const int w = region.width() >= 8 ? region.width() / 8 * 8 : region.width();
  // A height of 1003 is cut to 1000, one of 5 stays 5. The cut comes off the bottom, as the crop
  // starts at the region's top.
  const int h = region.height() >= 8 ? region.height() / 8 * 8 : region.height();
  std::unique_ptr<CPlanarImage> cropped = image.Crop(region.left(), region.top(), w, h);
  if (!cropped) return nullptr;
  auto copy = std::make_unique<CKp9Doc>(m_app);
  copy->SetImageHistory(std::make_unique<CImageHistory>(LoadStepCount(), std::move(cropped)));
  if (CKp9Doc* source = GetKp9Doc()) {
    for (const auto& mark : source->Marks().Marks()) {
      // The region's corner is passed along because the cropped picture starts there; scale 1
      // keeps the size.
      copy->Marks().Append(mark->CloneScaled(1, 1, region.left(), region.top()));
    }
    // Records are taken over unchanged, including those of marks outside the region.
    for (const MEASUREITEMINFO& record : source->Records().Records()) copy->Records().Append(record);
    // Annotations keep y upward: the region's top row becomes y 0.
    source->Annotations().CloneAllTo(copy->Annotations(), 1, 1, region.left(), -region.top());
  }
  return copy;
}

bool CKp9View::WriteDocumentCopy(const QString& path) {
  // Writing from a copy leaves the open document uncropped. In the live window there is no copy,
  // so this returns false and the caller reports the failed save.
  std::unique_ptr<CKp9Doc> copy = CopyStillDocument();
  return copy && copy->WriteFile(path);
}

}  // namespace kp
