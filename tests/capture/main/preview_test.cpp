// The live preview window: title, zoom, scrolling, context menu and frames.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include <cstring>
#include <memory>

#include "capture/model/mode_table.h"
#include "capture/main/preview.h"
#include "capture/main/capture_fixture.h"
#include "resources/capture/ids.h"

namespace kp::capture::test {
namespace {

// A fixed desktop makes sizes and scroll positions independent of the screen the tests run on.
const QRect kDesktop(0, 0, 1920, 1080);

class Preview : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    Attach("mono1m:serial=5");
    camera = korcam_open(1);
    ASSERT_NE(camera, nullptr);
    CurrentSettings().cameraTitle = "Cam - 5";
  }
  // The preview goes before the camera handle it was given is closed, and the base fixture comes
  // last.
  void TearDown() override {
    preview.reset();
    korcam_close(camera);
    CaptureTest::TearDown();
  }
  // The desktop must be set before Create(), which checks the stored position against it. A second
  // call destroys the earlier window, so a reference returned before is no longer valid.
  CPreview& Make(uint32_t w, uint32_t h, float zoom, int32_t x = 0, int32_t y = 0) {
    preview = std::make_unique<CPreview>(nullptr, camera, x, y, w, h, zoom, res::IDI_MAIN, "PELLIX CAPTURE");
    preview->SetDesktopRect(kDesktop);
    preview->Create();
    return *preview;
  }
  // Sets the camera to a centred 640 x 480 window, so frames are small.
  void SmallFormat() {
    CModeTable table(431, 0.0f);
    table.CentrePreviewRows();
    for (const ModeRow& r : table.PreviewRows())
      if (r.label == "640 x 480") {
        KORCAM_FRAME_FORMAT f = CModeTable::RowToFormat(r, 0);
        ASSERT_TRUE(korcam_set_format(camera, &f, 1000.0f));
      }
  }
  KORCAM_HANDLE camera = nullptr;
  std::unique_ptr<CPreview> preview;
};

struct ZoomLog {
  // Each raised value is kept in order, so a test sees how often the event came as well as what it
  // carried.
  int OnZoom(float z) {
    zooms.push_back(z);
    return 0;
  }
  std::vector<float> zooms;
};

TEST_F(Preview, TitleShowsTruncatedZoomCameraPixelCountAndFrameRateLast) {
  CPreview& p = Make(640, 480, 1.0f);
  // Until the first SetZoom() the title is just the caption given to the constructor, the word
  // Preview and a trailing space.
  EXPECT_EQ(p.windowTitle(), "PELLIX CAPTURE Preview ");
  // 0.333 x 100 = 33.3 is shown as 33. A count of -1 leaves its part out, while 0 is shown, and
  // the rate follows the count.
  struct Case {
    float zoom;
    int32_t count;
    int fps;
    const char* starts;
  } cases[] = {
      {0.333f, -1, 0, "Live Preview (33%) - Cam - 5"},
      {2.0f, 0, 0, "Live Preview (200%) - Cam - 5 - Sat. Pixel count:0"},
      {0.75f, 12, 1, "Live Preview (75%) - Cam - 5 - Sat. Pixel count:12 - "},
  };
  for (const Case& c : cases) {
    CurrentSettings().frameRateDisplay = c.fps;
    p.SetZoom(c.zoom);
    kp::ui::PostMessage(&p, CPreview::kMsgPixelCount, 0, c.count);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.SaturatedPixelCount(), c.count);
    const QString title = p.windowTitle();
    EXPECT_TRUE(title.startsWith(c.starts)) << title.toStdString();
    EXPECT_EQ(title.endsWith(" FPS"), c.fps != 0) << title.toStdString();
    // With neither count nor rate nothing may follow the camera's name, so the title can be
    // compared as a whole.
    if (c.count < 0) {
      EXPECT_EQ(title, c.starts);
    }
  }
}

TEST_F(Preview, WindowWithoutCameraChangesNothing) {
  // The second argument is the camera handle. With null the calls below return 0 and the zoom
  // keeps its value from the constructor.
  CPreview p(nullptr, nullptr, 0, 0, 640, 480, 1.0f, 0, "PELLIX CAPTURE");
  p.SetDesktopRect(kDesktop);
  p.Create();
  EXPECT_EQ(p.SetZoom(2.0f), 0);
  EXPECT_EQ(p.RefreshTitle(), 0);
  EXPECT_EQ(p.SetFrameSize(10, 10), 0);
  EXPECT_FLOAT_EQ(p.GetZoom(), 1.0f);
}

TEST_F(Preview, FullSizeWindowWhenTheScaledVideoFitsTheDesktop) {
  CPreview& p = Make(640, 480, 1.0f);
  p.show();
  // Dragging the frame never makes the window larger than the video, from the start on.
  p.resize(1000, 900);
  EXPECT_EQ(p.size(), QSize(640, 480));
  EXPECT_EQ(p.SetZoom(1.0f), 1);
  EXPECT_EQ(p.size(), QSize(640, 480));
  EXPECT_FALSE(p.HorizontalBarShown());
  EXPECT_FALSE(p.VerticalBarShown());
  EXPECT_EQ(p.HorizontalPosition(), 0);
  EXPECT_EQ(p.VerticalPosition(), 0);
  EXPECT_EQ(p.VideoPlacement(), QRect(0, 0, 640, 480));
  p.SetZoom(0.5f);
  EXPECT_EQ(p.size(), QSize(320, 240));
  EXPECT_EQ(p.VideoPlacement(), QRect(0, 0, 320, 240));
  // The largest size follows the zoom: at 50 % the former full size of 640 x 480 is too large and
  // is cut to 320 x 240.
  p.resize(640, 480);
  EXPECT_EQ(p.size(), QSize(320, 240));
}

// Right-clicks at a window point and picks a context-menu zoom.
void RightClickAndChoose(CPreview& p, QPoint local, int command, bool keyboard = false) {
  // The menu runs its own event loop while the right-click is being handled, so sendEvent() does
  // not return until it closes. The choice is therefore queued first and runs inside that loop.
  QTimer::singleShot(0, [command] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
      if (a->data().toInt() == command) a->trigger();
    // Closes the menu even when no action matched, or the test would hang in its loop.
    menu->close();
  });
  QContextMenuEvent e(keyboard ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse, local, p.mapToGlobal(local));
  QApplication::sendEvent(&p, &e);
}

TEST_F(Preview, ZoomingFarInUsesBarsAndCentresOnTheRightClickedPoint) {
  CPreview& p = Make(1280, 1024, 1.0f);
  ZoomLog log;
  p.EventZoomLevelChanged.Hook(&log, &ZoomLog::OnZoom);
  p.show();
  p.SetZoom(1.0f);
  RightClickAndChoose(p, QPoint(320, 240), res::ID_CTX_ZOOM_800);
  // One entry only: the SetZoom() call above raised nothing, while a choice from the context menu
  // does.
  EXPECT_EQ(log.zooms, std::vector<float>{8.0f});
  EXPECT_EQ(p.ZoomCentre(), QPoint(320, 240));
  EXPECT_EQ(p.ScaledWidth(), 10240);
  EXPECT_LE(p.width(), kDesktop.width());
  EXPECT_LE(p.height(), kDesktop.height());
  EXPECT_TRUE(p.HorizontalBarShown());
  EXPECT_TRUE(p.VerticalBarShown());
  // Centred: 320 x 8 - client width / 2 and 240 x 8 - client height / 2, the client being the
  // desktop less the window frame.
  const QSize extra = p.frameGeometry().size() - p.size();
  // Without a window frame this would be 2560 - 960 = 1600 across and 1920 - 540 = 1380 down.
  const int h = 2560 - (1920 - extra.width()) / 2, v = 1920 - (1080 - extra.height()) / 2;
  EXPECT_EQ(p.HorizontalPosition(), h);
  EXPECT_EQ(p.VerticalPosition(), v);
  // Scrolling to h, v moves the video the other way, so its corner lies at negative coordinates.
  // The size is the frame times 8: 1280 x 8 and 1024 x 8.
  EXPECT_EQ(p.VideoPlacement(), QRect(-h, -v, 10240, 8192));
  EXPECT_TRUE(p.windowTitle().startsWith("Live Preview (800%) - "));
}

TEST_F(Preview, ContextZoomOfSeventyFivePercentIsAppliedAndRaised) {
  CPreview& p = Make(640, 480, 1.0f);
  ZoomLog log;
  p.EventZoomLevelChanged.Hook(&log, &ZoomLog::OnZoom);
  p.show();
  RightClickAndChoose(p, QPoint(10, 10), res::ID_CTX_ZOOM_75);
  EXPECT_FLOAT_EQ(p.GetZoom(), 0.75f);
  EXPECT_EQ(log.zooms, std::vector<float>{0.75f});
  EXPECT_TRUE(p.windowTitle().startsWith("Live Preview (75%) - ")) << p.windowTitle().toStdString();
}

TEST_F(Preview, ContextMenuOutsideTheVideoOrFromTheKeyboardCentresOnTheClientMiddle) {
  CPreview& p = Make(640, 480, 1.0f);
  p.show();
  p.SetZoom(1.0f);
  // This point lies left of the video and below it, so it cannot serve as a centre; half of 640 x
  // 480 is used instead.
  RightClickAndChoose(p, QPoint(-20, 700), res::ID_CTX_ZOOM_100);
  EXPECT_EQ(p.ZoomCentre(), QPoint(320, 240));
  // The point 5, 5 lies inside the video but is ignored, because a menu opened by key has no
  // pointer position to centre on.
  RightClickAndChoose(p, QPoint(5, 5), res::ID_CTX_ZOOM_100, /*keyboard=*/true);
  EXPECT_EQ(p.ZoomCentre(), QPoint(320, 240));
}

TEST_F(Preview, StoredPositionOutsideTheDesktopStartsAtTheOrigin) {
  // x = 5000 is beyond the 1920 columns of the desktop. Both coordinates are dropped, so y becomes
  // 0 although 10 would be valid.
  CPreview& far = Make(640, 480, 1.0f, 5000, 10);
  EXPECT_EQ(far.pos(), QPoint(0, 0));
  CPreview& inside = Make(640, 480, 1.0f, 300, 10);
  EXPECT_EQ(inside.pos(), QPoint(300, 10));
}

TEST_F(Preview, ScrollBarsMoveTheVideoByLinesAndPages) {
  CPreview& p = Make(1280, 1024, 1.0f);
  p.show();
  // At 200 % the video is 2560 x 2048, larger than the desktop in both directions, so both bars
  // appear.
  p.SetZoom(2.0f);
  ASSERT_TRUE(p.HorizontalBarShown());
  ASSERT_TRUE(p.VerticalBarShown());
  p.HorizontalBar()->setValue(0);
  p.HorizontalBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(p.HorizontalPosition(), CPreview::kLineStep);
  EXPECT_EQ(p.VideoPlacement().left(), -CPreview::kLineStep);
  p.VerticalBar()->setValue(0);
  p.VerticalBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // A page can be longer than the distance left to scroll; the bar then stops at its maximum.
  EXPECT_EQ(p.VerticalPosition(), std::min(p.VerticalPageStep(), p.VerticalBar()->maximum()));
  EXPECT_EQ(p.VideoPlacement().top(), -p.VerticalPosition());
  p.VerticalBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(p.VerticalPosition(), 0);
}

TEST_F(Preview, FramesOfTheStreamArriveAndTheWindowCanBeClosed) {
  SmallFormat();
  CPreview& p = Make(640, 480, 1.0f);
  p.show();
  ASSERT_TRUE(korcam_stream_control(camera, KORCAM_STREAM_WINDOW, &p));
  ASSERT_TRUE(WaitFor([&] { return p.FramesShown() >= 3; }));
  const QImage frame = p.LastFrame();
  EXPECT_EQ(frame.size(), QSize(640, 480));
  // The specimen is not a flat picture.
  EXPECT_NE(frame.pixel(10, 10), frame.pixel(320, 240));

  p.close();
  EXPECT_FALSE(p.isVisible());
  // Escape does not close it either once shown again.
  p.show();
  // A QDialog closes on Escape by default, so the key is sent to check that this window does not.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&p, &esc);
  EXPECT_TRUE(p.isVisible());
  // The stream still delivers to p, so it is stopped before the tear-down destroys the window.
  korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
}

// A frame engine stand-in: paints every processed frame one grey level.
int32_t PaintGrey(void*, uint8_t* frame, uint32_t bytes, int32_t) {
  std::memset(frame, 200, bytes);
  return 0;
}

TEST_F(Preview, ShowsTheEnginesWorkOnceAttachedAfterThem) {
  SmallFormat();
  CPreview& p = Make(640, 480, 1.0f);
  p.show();
  const int32_t engine = korcam_add_frame_callback(camera, &PaintGrey, nullptr, KORCAM_PIXEL_GREY8);
  ASSERT_GE(engine, 0);
  ASSERT_TRUE(korcam_stream_control(camera, KORCAM_STREAM_WINDOW, &p));
  ASSERT_TRUE(WaitFor([&] { return p.FramesShown() >= 2; }));
  EXPECT_NE(qGray(p.LastFrame().pixel(320, 240)), 200);  // the preview ran before the engine

  // Puts the preview behind the engine in the order of callbacks. Frames from before may still
  // arrive, so the test waits for the first grey one.
  p.AttachToStream();
  ASSERT_TRUE(WaitFor([&] { return qGray(p.LastFrame().pixel(320, 240)) == 200; }));
  EXPECT_EQ(qGray(p.LastFrame().pixel(5, 470)), 200);
  korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
  korcam_remove_frame_callback(camera, engine);
}

// A frame engine stand-in: paints processed row r (the SDK's order, bottom row first) with the bytes
// r, 100, 200 (blue, green, red) in every pixel, or r alone on grey frames.
int32_t PaintRows(void* width, uint8_t* frame, uint32_t bytes, int32_t format) {
  const uint32_t bpp = format == KORCAM_PIXEL_GREY8 ? 1 : 3;
  // The context pointer refers to a variable of the caller, which must live until the callback is
  // removed.
  const uint32_t row = *static_cast<uint32_t*>(width) * bpp;
  for (uint32_t i = 0; i < bytes; ++i) {
    // Rows follow each other without padding: on a grey frame 1392 wide, byte 2784 belongs to row
    // 2. Row numbers above 255 wrap in the cast below.
    const uint32_t r = i / row, b = i % bpp;
    frame[i] = static_cast<uint8_t>(b == 0 ? r : b == 1 ? 100 : 200);
  }
  return 0;
}

// The window shows the SDK's frame as it is: bottom row first in the buffer is the bottom row on
// screen, and the bytes blue, green, red are those colours; a grey frame stays grey.
TEST_F(Preview, ShowsTheFrameTopRowUpInItsColours) {
  for (const std::string camera : {"colour1m:serial=6", "mono1m:serial=7"}) {
    SCOPED_TRACE(camera);
    // The old window and handle go before the next camera is attached, in the same order as in the
    // tear-down.
    preview.reset();
    korcam_close(this->camera);
    Attach(camera);
    this->camera = korcam_open(1);
    ASSERT_NE(this->camera, nullptr);
    KORCAM_FRAME_FORMAT f{};
    float rate = 0;
    ASSERT_TRUE(korcam_get_format(this->camera, &f, &rate));
    uint32_t width = f.width;
    const bool grey = camera.rfind("mono", 0) == 0;
    const int32_t engine = korcam_add_frame_callback(this->camera, &PaintRows, &width,
                                                     grey ? KORCAM_PIXEL_GREY8 : KORCAM_PIXEL_RGB24);
    // The window is half size, but LastFrame() must still have the full size of the camera's
    // frame.
    CPreview& p = Make(f.width, f.height, 0.5f);
    p.show();
    ASSERT_TRUE(korcam_stream_control(this->camera, KORCAM_STREAM_WINDOW, &p));
    ASSERT_TRUE(WaitFor([&] { return p.FramesShown() >= 2; }));
    const QImage shown = p.LastFrame();
    ASSERT_EQ(shown.size(), QSize(f.width, f.height));
    int wrong = 0;
    for (int y = 0; y < shown.height(); y += 7) {
      // Turns a screen line into the row number painted there. In a frame 1040 high, the top line
      // y = 0 shows buffer row 1039, and 1039 % 256 = 15.
      const int r = (shown.height() - 1 - y) % 256;
      const QRgb want = grey ? qRgb(r, r, r) : qRgb(200, 100, r);
      // A sample of the pixels keeps the test quick, and counting the wrong ones gives one failure
      // instead of thousands.
      for (int x = 0; x < shown.width(); x += 13) wrong += shown.pixel(x, y) != want;
    }
    EXPECT_EQ(wrong, 0);
    korcam_stream_control(this->camera, KORCAM_STREAM_STOP, nullptr);
    korcam_remove_frame_callback(this->camera, engine);
  }
}

TEST_F(Preview, FramesOfAStreamShownElsewhereAreIgnored) {
  SmallFormat();
  CPreview& p = Make(640, 480, 1.0f);
  p.show();
  // The stream is started without a window, so frames flow but none may reach the preview. Taking
  // three of them first makes the count of 0 meaningful.
  ASSERT_TRUE(korcam_stream_control(camera, KORCAM_STREAM_START, nullptr));
  ASSERT_TRUE(korcam_take_video(camera, 3, nullptr));
  QCoreApplication::processEvents();
  EXPECT_EQ(p.FramesShown(), 0u);
  korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
}

}  // namespace
}  // namespace kp::capture::test
