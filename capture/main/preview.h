#pragma once
// The live preview window: a resizable top-level window showing the camera's stream at a zoom of
// 25 % to 800 %, with scroll bars when the picture is larger than the window, a right-click zoom
// menu that keeps the clicked point in view, and a title with the zoom, the camera, the
// saturated-pixel count and the measured frame rate.
//
// Frames: the window registers a processed-frame callback with the camera SDK, in the camera's own
// processed format, so it sees the frame the frame engines have worked on when it is registered
// after them (AttachToStream). The callback runs on the SDK's delivery thread while the stream runs
// into this window, copies the frame under a mutex and posts kMsgFrameReady; the GUI thread then
// repaints. Everything else runs on the GUI thread.
#include <QImage>
#include <QRect>

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>

#include "capture/model/events.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"

class QScrollBar;
class QWidget;

namespace kp::capture {

class CPreview : public kp::ui::CDialog {
 public:
  // Posted with lParam = saturated-pixel count (< 0: none): stores it and refreshes the title.
  static constexpr unsigned kMsgPixelCount = kp::ui::WM_APP + 1;
  // Posted by the frame callback when a new frame is ready to paint.
  static constexpr unsigned kMsgFrameReady = kp::ui::WM_APP + 0x20;
  static constexpr int kLineStep = 6;

  // parent: the main dialog (messages only; the window itself is top-level). camera may be null:
  // then zoom, title and placement calls do nothing. Frame size in output pixels; zoom 1.0 = 100 %.
  CPreview(QWidget* parent, KORCAM_HANDLE camera, int32_t x, int32_t y, uint32_t frameWidth, uint32_t frameHeight,
           float zoom, int iconId, const QString& titlePrefix);
  ~CPreview() override;

  // Window set-up: desktop, position, icon, title and the frame callback. Call once, before use.
  void Create();
  // (Re-)registers the frame callback so that it runs after every callback registered so far (the
  // frame engines'), and the window shows their work.
  void AttachToStream();

  int SetZoom(float zoom);
  int ReapplyZoom(float zoom);
  int SetFrameSize(uint32_t width, uint32_t height);
  float GetZoom() const { return m_zoom; }
  void PlaceVideo();
  int RefreshTitle();
  void ComputePageSteps();
  // Moves the window's frame to (x, y) by the placement rule (Place); client: the largest client
  // size wanted (a kept window size), else the scaled video.
  int MoveTo(int32_t x, int32_t y);
  int MoveTo(int32_t x, int32_t y, QSize client);
  // The one rule that places the window, at start, on every zoom, frame-size and position change:
  // the frame's top-left at `at`, raised into the desktop; the client the scaled video (at most
  // `client`), held inside the desktop's right and bottom edges, so that no window manager has to
  // push the window back onto the screen; and never over the main dialog (the parent): a frame that
  // would overlap it goes beside it, to its right at the same height or below it at the same left,
  // whichever leaves the picture more room. Returns the client size given.
  QSize Place(QPoint at, QSize client);

  // A context-menu choice (32843 .. 32848, 32865): applies the zoom, then raises
  // EventZoomLevelChanged with it.
  void OnContextZoom(int command);
  // Zoom of a context-menu command; 0 for other ids.
  static float ContextZoomOf(int command);

  CEvent<float> EventZoomLevelChanged;

  // Spot white balance: while it is armed (current settings) a left press in the picture calls this
  // with the point relative to the picture's top-left corner; ShowSpotArmed shows the cross cursor
  // and tells the user to click the picture (or takes both back).
  std::function<void(int x, int y)> spotClick;
  void ShowSpotArmed(bool armed);

  // Read back.
  int32_t ScaledWidth() const { return m_scaledWidth; }
  int32_t ScaledHeight() const { return m_scaledHeight; }
  uint32_t FrameWidth() const { return m_frameWidth.load(); }
  uint32_t FrameHeight() const { return m_frameHeight.load(); }
  bool HorizontalBarShown() const { return m_hShown; }
  bool VerticalBarShown() const { return m_vShown; }
  int HorizontalPosition() const;
  int VerticalPosition() const;
  int HorizontalPageStep() const { return m_pageStepX; }
  int VerticalPageStep() const { return m_pageStepY; }
  QPoint ZoomCentre() const { return {m_centreX, m_centreY}; }  // INT_MIN: none
  // Where the video is drawn in the window: scaled size at minus the scroll positions.
  QRect VideoPlacement() const { return m_video; }
  int32_t SaturatedPixelCount() const { return m_pixelCount; }
  // Frames painted since creation.
  uint64_t FramesShown() const { return m_framesShown; }
  QImage LastFrame() const;
  QScrollBar* HorizontalBar() const { return m_hBar; }
  QScrollBar* VerticalBar() const { return m_vBar; }

  // The union of the monitors (left, top, right, bottom exclusive); tests may set their own.
  QRect DesktopRect() const { return m_desktop; }
  void SetDesktopRect(const QRect& desktop) { m_desktop = desktop; }
  // The desktop every console window is placed in: the union of the monitors, or the stand-in a
  // test has set for the whole process (a null rectangle: the monitors again).
  static QRect ComputeDesktopRect();
  static void SetDesktopStandIn(const QRect& desktop);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 public:
  // Enter and Escape never close the window.
  void accept() override {}
  void reject() override {}

 private:
  class Surface;
  static int32_t FrameCallback(void* context, uint8_t* frame, uint32_t bytes, int32_t pixelFormat);
  void OnFrame(const uint8_t* frame, uint32_t bytes);
  void OnFrameReady();
  // Shows or hides the bars for a client size measured with the bars currently shown.
  int UpdateScrollBars(int cx, int cy);
  void LayoutChildren();
  void OnScrollAction(QScrollBar* bar, int action);
  void SetVideo(int left, int top);
  // A left press at a point of the surface: the armed spot balance, when it lies in the picture.
  bool SpotPress(const QPoint& at);
  // What the window manager's frame adds to the client size: the window's own once shown, the main
  // dialog's before (the frame is not known until the window is mapped).
  QSize FrameExtra() const;
  // The client size the rule gives a window whose frame starts at `at`.
  QSize ClientAt(QPoint at, QSize client, QSize extra) const;
  // Once shown, the window manager's frame becomes known: when it differs from the one the window
  // was placed with (or always), the rule runs again with it.
  void FollowFrame(bool always = false);
  int BarExtent() const;
  QSize ClientSize() const;  // without the shown bars

  QWidget* m_parent;
  QString m_titlePrefix;
  std::atomic<int32_t> m_pixelCount{-1};
  int m_pageStepX = 0;
  int m_pageStepY = 0;
  bool m_hShown = false;
  bool m_vShown = false;
  float m_zoom = 1.0f;
  int32_t m_scaledWidth = 0;
  int32_t m_scaledHeight = 0;
  std::atomic<uint32_t> m_frameWidth{0};
  std::atomic<uint32_t> m_frameHeight{0};
  int32_t m_storedX = 0;
  int32_t m_storedY = 0;
  KORCAM_HANDLE m_camera = nullptr;
  int32_t m_centreX = INT_MIN;
  int32_t m_centreY = INT_MIN;
  QRect m_desktop;
  QRect m_video;
  bool m_inScrollUpdate = false;
  QSize m_placedExtra{-1, -1};  // the frame the last placement counted with
  bool m_placing = false;
  QSize m_parentExtra;  // the main dialog's frame when last seen

  QScrollBar* m_hBar = nullptr;
  QScrollBar* m_vBar = nullptr;
  Surface* m_surface = nullptr;
  int m_iconId = 0;

  int32_t m_callbackId = -1;
  std::atomic<int32_t> m_pixelFormat{KORCAM_PIXEL_RGB24};  // of the registered callback
  std::atomic<bool> m_visible{false};
  std::atomic<bool> m_framePending{false};
  mutable std::mutex m_frameMutex;  // guards m_front
  QImage m_front;                   // the newest complete frame, top row first, 32-bit pixels
  QImage m_back;                    // filled by the delivery thread only
  uint64_t m_framesShown = 0;
};

}  // namespace kp::capture
