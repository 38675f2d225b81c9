#pragma once
// The image window's view: the document's image at a zoom, centred on a
// scroll position, with the region of interest and the overlays, composed in
// a screen-sized back buffer and shown in one copy.
//
// Coordinates: image pixels (x right, y down); the image origin lies at
// client (half client width - scroll x, half client height - scroll y), halves
// by integer division; scroll positions are zoomed-image pixels, 0..display
// size - 1. Zoom 1..400 %; inverse zoom = image pixels per screen pixel.
//
// Threads: everything here runs on the user-interface thread. A still
// document's display buffer belongs to its image history. The live window's
// buffer is filled by the live-preview thread under the application's
// document lock, which DrawView holds while it composes.
#include <QImage>
#include <QPointF>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "workspace/doc/doc_template.h"
#include "measure/model/grid_options.h"
#include "measure/model/plani_mark.h"
#include "workspace/doc/view_tool.h"

class QMouseEvent;
class QPainter;
class QScrollBar;

namespace kp {

struct ProjectSettings;

class CWorkspaceHost;
class CKp9Doc;
class CAdjustPreview;
class CLiveSession;

class CKp9View : public CView {
 public:
  // app may be null (the view then draws and zooms but reaches no frame).
  CKp9View(CWorkspaceHost* app, CDocument* document, QWidget* parent = nullptr);
  ~CKp9View() override;

  CKp9Doc* GetKp9Doc() const;
  bool IsStill() const;

  // ---- framework ----
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, CDocument::Update what) override;
  // At close of a still document that was not yet asked: the save prompt
  // with Yes and No only; the modified flag is cleared afterwards.
  void CloseView() override;
  // The save prompt with Yes, No and Cancel. False keeps the window (Cancel,
  // or Yes and the save was cancelled or failed); true clears the modified
  // flag. Runs before every close of the window.
  bool QueryClose();

  // ---- display ----
  void UpdateGeometry();
  // Loads the marks' regions into the current image's segment mask.
  void RefreshRegionMask();
  void UpdateStatusInfo();
  void ShowImageSize();
  // Composes the picture onto `target` (the window's painter): the live
  // window directly, other windows through the back buffer. Null composes
  // into the back buffer and has the window repaint.
  void DrawView(QPainter* target);

  // ---- mapping ----
  // Image coordinates of a client point, as floating point.
  QPointF ClientToImageF(QPointF client) const;
  // The pixel under a client point: ClientToImageF floored, so a click acts
  // on the pixel under the cursor at every zoom.
  QPoint ClientToImage(QPoint client) const;
  // Still images: true when the point lies in the image (left unchanged).
  bool ImageToFrame(QPoint& point) const;
  QSize ClientSize() const;

  // ---- zoom and scrolling ----
  // A non-zero percent (1..400) becomes the zoom unless it would give a
  // display size of 0 (then false and nothing changes); the slider and the
  // zoom box follow when asked; the status pane shows "%i%%".
  bool SetZoom(int percent, bool updateSlider, bool updateCombo);
  void UpdateScrollBars();
  void FitToWindow();
  int Zoom() const { return m_zoom; }
  double InverseZoom() const { return m_inverseZoom; }
  QPoint ScrollPosition() const { return {m_scrollX, m_scrollY}; }
  void SetScrollPosition(int x, int y);
  QSize DisplaySize() const { return {m_displayWidth, m_displayHeight}; }
  // A copy of the rendered image the window shows (image pixels), or a null
  // image when there is none.
  QImage DisplayImage() const;
  QSize ImageSize() const { return {m_imageWidth, m_imageHeight}; }
  // The marks (measurement pen) and annotation objects without selection
  // handles, for printing: the painter maps image pixels to the device.
  void PaintPrintOverlay(QPainter& painter);
  // The zoom box text typed by the user: 1..400 zooms, anything else resets
  // the box to the current zoom.
  void OnZoomCombo(const QString& text);

  // Region of interest in image pixels (right and bottom exclusive).
  QRect Region() const { return m_region; }
  void SetRegion(const QRect& region);
  // Region mode: the region tool is active.
  bool InRegionMode() const;
  // Saves the region and lets the next drag set a new one.
  void BeginRegionMode();

  // ---- measuring ----
  // What the measuring code above this layer lends the view: the tools and
  // the dialogs. Installed once by the application; an empty member leaves
  // its command disabled.
  struct MeasureUi {
    // The tool of a measuring-tool code (10, 20, 21, 100..108, 200).
    std::function<std::unique_ptr<CViewTool>(CKp9View&, int code)> make_tool;
    // Runs the grid dialog on `options`; true for OK. The dialog's "Use
    // Mouse" comes back as false with options.use_mouse set.
    std::function<bool(CKp9View&, GridOptions& options)> grid_options;
    // Runs the "Magnification & Units" command's dialog and its changes.
    std::function<void(CKp9View&)> magnification_and_units;
    // The drawing tool of an annotation shape (1 select .. 16 logo overlay);
    // its ToolId() is kDrawToolBase + shape.
    std::function<std::unique_ptr<CViewTool>(CKp9View&, int shape)> make_draw_tool;
    // The sheet of the five default annotation styles; true on OK.
    std::function<bool(CKp9View&)> default_draw_properties;
    // The "Project" dialog on the tag settings; true on OK (the settings then changed).
    std::function<bool(CKp9View&, ProjectSettings&)> project;
  };
  static constexpr int kDrawToolBase = 1000;
  // Ends region mode and any tool, then makes `shape` the drawing tool.
  void SelectDrawTool(int shape);
  // Shows the current tool's cursor again (a tool whose cursor follows the pointer calls it).
  void RefreshToolCursor();
  static void SetMeasureUi(MeasureUi ui);
  static const MeasureUi& GetMeasureUi();
  CWorkspaceHost* Host() const { return m_app; }
  // The current measuring tool's code, 0 for none.
  int MeasureToolId() const;
  // Ends region mode and any tool, then makes `code` the measuring tool (0: none).
  void SelectMeasureTool(int code);
  // Appends a result to the document and shows it; a cell count (8, 1)
  // first replaces the earlier count and area and refills the bar.
  void AddResult(const MEASUREITEMINFO& record);
  // Adds the newest mark's results; with `segments` and the option on, its
  // segment values as (3, 8) records after them.
  void HarvestMark(bool segments);
  // A measurement label: a text object of the measurement style at the
  // image point (y down), carrying the mark's key.
  void AddLabel(QPointF imagePoint, const std::string& text, std::int32_t key);
  // The live document, when a live window is open; null otherwise.
  CKp9Doc* LiveDocument() const;
  // A grid by command: kind 0 lines, 1 circles, from the stored settings.
  void AddGrid(int kind);
  // Micrometres per pixel for new marks: the still image's own interval, else the application's.
  double MarkScale() const;
  // Units, options and clock for finishing marks now.
  MeasureContext MakeMeasureContext() const;
  // Holds the document lock while the live document's marks change (a still
  // document needs none: the lock is then empty).
  std::unique_lock<std::recursive_mutex> LockLiveDocument() const;
  // Modified flag, " *" and a redraw after the marks changed.
  void SetDocModifiedAndRedraw();

  // ---- mouse tools ----
  // The tool that receives the mouse (null: clicks select marks and pan).
  CViewTool* ViewTool() const { return m_viewTool.get(); }
  // Cancels the current tool and makes `tool` current (null for none).
  void SetViewTool(std::unique_ptr<CViewTool> tool);
  // Ends the current tool without cancelling it (a tool that is done); it
  // is deleted once the event that ended it has been handled.
  void DropViewTool();
  // Repaints the window (a tool's rubber band moved).
  void Redraw();
  // The axis-locked image point of a mouse event, as tools receive it.
  ViewToolEvent ToolEvent(QPointF client, Qt::MouseButton button, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers modifiers, bool doubleClick, bool updateLast);

  // Overlays drawn after the image in image pixels (the painter's transform
  // maps image pixels to the client); marks and annotation objects register
  // here.
  // Draws over the whole client area in place of the image while a dialog
  // previews its result (the colour composition); empty clears it.
  using PreviewPainter = std::function<void(QPainter&, QSize client)>;
  void SetPreviewPainter(PreviewPainter painter);
  // Repaints the preview after its pixels changed.
  void InvalidatePreview();
  // The interactive and gamma dialogs' preview in place of the image: the
  // preview at the top left and the unadjusted picture from the client's
  // centre, each at half the size of the picture fitted into the client; the
  // scroll bars are hidden meanwhile. Null ends it and brings the bars back.
  // Both must live until it ends.
  void SetAdjustPreview(const CAdjustPreview* preview, const QImage* original);
  bool ShowsAdjustPreview() const { return m_adjustPreview != nullptr; }
  using OverlayPainter = std::function<void(CKp9View&, QPainter&)>;
  static void SetOverlayPainter(OverlayPainter painter);

  // ---- files ----
  bool OnFileSave();
  bool OnFileSaveAs();
  // Writes a copy of the document (its region of interest) as ".kpf".
  bool WriteDocumentCopy(const QString& path);
  // The still document cropped to the region of interest (sides rounded down
  // to multiples of 8), not shown in a window; null without an image.
  std::unique_ptr<CKp9Doc> CopyStillDocument();
  // Writes the flattened picture (still: the region, or the whole image,
  // each side rounded down to a multiple of 8; live: the frame on screen)
  // in the format the extension names, through the camera when there is one.
  bool SaveImageFile(const QString& path);
  // That picture packed as a DIB: header, rows bottom-up, padded to 4 bytes.
  std::vector<std::uint8_t> MakeDib();
  // `bgr` (width x height packed 24-bit blue, green, red, top row first)
  // with the document's marks and visible annotation objects drawn in,
  // cloned at x * divisor / multiplier - offset (the scale and place of a
  // capture made from the live document); null without pixels.
  QImage FlattenFrame(int width, int height, int divisor, int multiplier, int dx, int dy, const std::uint8_t* bgr);
  // Live window: the frame on screen, grabbed again, at the current
  // decimation; null without a frame.
  QImage FlattenLiveFrame();
  // A grabbed still of the live window at the capture's scale
  // (RESAMPLE_LEVEL, pixel shift).
  QImage FlattenCapture(int width, int height, const std::uint8_t* bgr);
  // The still picture as rendered, flattened whole; null without a still picture.
  QImage FlattenStillPicture();
  // What Save, Save As and Copy write: see SaveImageFile.
  QImage ExportPicture();
  // Whether Save, Save As and Copy may read the picture now: the live
  // window's picture is read again from the camera, which a still capture
  // or the multispectral wizard holds while they run.
  bool PictureReadable() const;
  // Copy to Clipboard: the packed picture as the clipboard's image.
  bool CopyToClipboard();

  // The back buffer's last composed picture (tests, screenshots).
  const QImage& BackBuffer() const { return m_back; }

  // ---- live window (live_view.cpp, view_camera.cpp) ----
  // The camera side of the live window; null for a still document.
  CLiveSession* Live() const { return m_live.get(); }
  // Image Capture: a threaded full-field still (FULL_FIELD on) or the frame
  // on screen, to a new document and, as the capture options say, to
  // `path` (empty: no file) and the Field Group. Nothing while a still runs.
  void CaptureStill(const QString& path);
  bool StillCaptureRunning() const;
  void OnStillGrabbed(int width, int height) override;
  // The one-second timer of a recording: flashes the caption, counts.
  void SetRecordingTimer(bool on);
  // The multispectral wizard starts (true) or has ended (false): the live
  // thread stops reading frames or reads them again; the window repaints.
  void SetLivePaused(bool paused);
  // What the camera dialogs above this layer lend the view; installed once
  // by the application. An empty member leaves its command disabled.
  struct CameraUi {
    // The "Crop" dialog over `region` (image pixels), writing each change
    // back through SetRegion; true for OK.
    std::function<bool(CKp9View&, QRect& region)> crop;
    // The "Manual White Balance" dialog on the view's camera.
    std::function<void(CKp9View&)> manual_white_balance;
  };
  static void SetCameraUi(CameraUi ui);
  static const CameraUi& GetCameraUi();
  // The region tool's drag ended on a settled region.
  void OnRegionSettled();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Canvas;
  friend class Canvas;
  void RegisterCommands();            // view_commands.cpp
  void RegisterMeasureCommands();     // view_measure.cpp
  void RegisterAnnotationCommands();  // view_annotate.cpp
  // Everything the window shows, over the whole client area of `client` size.
  void ComposeView(QPainter& painter, QSize client);
  void PaintMarks(QPainter& painter, bool withPixels);
  // The document's annotation objects over the marks; handles of selected
  // ones only on screen (withTrackers).
  void PaintAnnotations(QPainter& painter, bool withTrackers);
  void OnNoToolPress(const ViewToolEvent& e, QPointF client);
  void OnNoToolMove(const ViewToolEvent& e, QPointF client);
  void RegisterFieldGroupCommands();  // view_field_commands.cpp
  void RegisterCameraCommands();      // view_camera.cpp
  friend class CLiveSession;
  // The live document's region of interest reaches the camera.
  void CropCamera(const QRect& region);
  // The area white balance of the live window (tool 11).
  std::unique_ptr<CViewTool> MakeLiveWhiteBalanceTool();
  // A live window whose camera commands may run: the camera streams, no
  // still is being taken and no multispectral capture holds the camera.
  bool LiveCameraCommandsEnabled() const;
  void ShowFieldEntry(int step);
  void RunMultiFocus();
  void RunColorComposition();
  void RotateToNewWindow(bool clockwise);
  void OnCanvasMouseMove(QPoint client);
  void OnCanvasPress(QMouseEvent* e, bool doubleClick);
  void OnCanvasRelease(QMouseEvent* e);
  void OnCanvasMove(QMouseEvent* e);
  void ShowZoomInCombo();
  int LabelSize() const;
  std::recursive_mutex* LiveLock() const;

  CWorkspaceHost* m_app;
  PreviewPainter m_previewPainter;
  const CAdjustPreview* m_adjustPreview = nullptr;
  Canvas* m_canvas = nullptr;
  QScrollBar* m_hbar = nullptr;
  QScrollBar* m_vbar = nullptr;
  QImage m_back;  // screen-sized, made once
  QRect m_region;
  QRect m_savedRegion;
  QRect m_rubberBand;
  const std::uint8_t* m_bits = nullptr;  // blue, green, red, top row first, no padding
  int m_bitsWidth = 0;
  int m_bitsHeight = 0;
  int m_imageWidth = 0;
  int m_imageHeight = 0;
  int m_scrollX = 0;
  int m_scrollY = 0;
  int m_displayWidth = 0;
  int m_displayHeight = 0;
  int m_decimation = 1;
  double m_inverseZoom = 1.0;
  int m_zoom = 100;
  std::unique_ptr<CViewTool> m_viewTool;
  std::unique_ptr<CViewTool> m_retiredTool;  // ended while handling an event
  double m_lastX = 0;                        // last point of the axis locks, image pixels
  double m_lastY = 0;
  bool m_panning = false;
  QPointF m_panLast;  // client point of the last pan step
  bool m_annotationDrawing = false;
  bool m_active = false;
  bool m_asked = false;  // the save prompt of this close has run
  bool m_syncingBars = false;
  std::unique_ptr<CLiveSession> m_live;
};

}  // namespace kp
