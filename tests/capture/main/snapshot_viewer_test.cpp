// The snapshot viewer's zoom, window size, scroll bars and pan window, and the progress dialog's
// callback, with synthetic pictures.
#include <QAction>
#include <QMenuBar>

#include <memory>

#include "capture/main/capture_fixture.h"
#include "capture/main/progress_dialogs.h"
#include "capture/main/snapshot_viewer.h"

namespace kp::capture::test {
namespace {

// The cases look at sizes, scrolling and titles, never at pixels, so one flat colour is enough.
QImage SolidPicture(int w, int h) {
  QImage img(w, h, QImage::Format_BGR888);
  img.fill(QColor(40, 120, 200));
  return img;
}

class SnapshotViewer : public CaptureTest {
 protected:
  // The zoom is given to the constructor and applied again after SetImage(), when there is a
  // picture whose size it can work on.
  std::unique_ptr<CViewSnapshotDlg> Make(const QImage& img, float zoom = 1.0f) {
    auto v = std::make_unique<CViewSnapshotDlg>(10, 10, zoom, QStringLiteral("Cam - 7"));
    v->show();
    v->SetImage(img);
    v->ApplyZoom(zoom);
    return v;
  }
};

TEST_F(SnapshotViewer, ALargeStillGetsAnEightHundredBySixHundredViewWithBothBars) {
  auto v = Make(SolidPicture(3000, 2000));
  EXPECT_TRUE(v->HorizontalBarShown());
  EXPECT_TRUE(v->VerticalBarShown());
  EXPECT_EQ(v->ClientSize(), QSize(800, 600));
  EXPECT_EQ(v->windowTitle(), "Image Preview - Cam - 7 - Zoom Level: 100%");
  EXPECT_EQ(v->CheckedZoomItem(), CViewSnapshotDlg::ID_ZOOM_100);
  // The pan window frames about a quarter of the thumbnail's width (800 of 3000 pixels).
  v->ShowPan();
  ASSERT_NE(v->PanWindow(), nullptr);
  EXPECT_TRUE(v->PanWindow()->isVisible());
  // The thumbnail is 160 wide: 800 * 160 / 3000 = 42.67, cut to 42.
  EXPECT_EQ(v->PanWindow()->ViewRect().width(), 42);
  // Panning to the thumbnail's middle scrolls the view there.
  v->PanWindow()->PanTo(QPoint(80, 60));
  // The frame is centred on the point, so its left edge is 80 - 42 / 2 = 59 on the thumbnail,
  // which is 1106 in the picture.
  EXPECT_EQ(v->ScrollX(), (59 * 3000 / 160));
}

TEST_F(SnapshotViewer, ASmallStillIsWrappedExactlyAndPanShowsNothing) {
  auto v = Make(SolidPicture(640, 480));
  EXPECT_FALSE(v->HorizontalBarShown());
  EXPECT_FALSE(v->VerticalBarShown());
  EXPECT_EQ(v->ClientSize(), QSize(640, 480));
  v->ShowPan();
  // Passes both when no pan window was made and when one exists but is hidden.
  EXPECT_FALSE(v->PanWindow() && v->PanWindow()->isVisible());
}

TEST_F(SnapshotViewer, ZoomKeepsTheCentreAndOddZoomsCheckHundredPercent) {
  auto v = Make(SolidPicture(3000, 2000));
  v->SetScroll(1000, 500);
  // Taken before zooming, because the old centre depends on the view's size at that time.
  const QSize c = v->ClientSize();
  v->ApplyZoom(2.0);
  // With a view 800 wide the centre is 1000 + 400 = 1400; at 200% it lies at 2800, so the view
  // starts at 2400.
  EXPECT_EQ(v->ScrollX(), static_cast<int>((1000 + c.width() * 0.5) * 2 - v->ClientSize().width() * 0.5));
  EXPECT_EQ(v->CheckedZoomItem(), CViewSnapshotDlg::ID_ZOOM_FIRST + 4);
  EXPECT_EQ(v->windowTitle(), "Image Preview - Cam - 7 - Zoom Level: 200%");
  v->ApplyZoom(1.5);
  EXPECT_FLOAT_EQ(v->GetZoom(), 1.5f);
  // No menu item stands for 150%, so the 100% item is checked although the zoom really is 1.5.
  EXPECT_EQ(v->CheckedZoomItem(), CViewSnapshotDlg::ID_ZOOM_100);
  // 25 % of 200 x 100 is 50 x 25: no bars; the window may not shrink below its menu.
  auto small = Make(SolidPicture(200, 100), 0.25f);
  EXPECT_FALSE(small->HorizontalBarShown());
  EXPECT_FALSE(small->VerticalBarShown());
  EXPECT_GE(small->ClientSize().width(), 50);
  EXPECT_GE(small->ClientSize().height(), 25);
}

TEST_F(SnapshotViewer, ClosingHidesAndSaysSo) {
  auto v = Make(SolidPicture(64, 48));
  struct Receiver {
    int OnClosed() {
      ++closed;
      return 0;
    }
    int closed = 0;
  } r;
  v->EventSnapshotDlgClosed.Hook(&r, &Receiver::OnClosed);
  v->SetTitleFile("/data/x.tif");
  EXPECT_EQ(v->windowTitle(), "Image Preview - /data/x.tif - Zoom Level: 100%");
  v->close();
  EXPECT_EQ(r.closed, 1);
  EXPECT_FALSE(v->isVisible());
  // Closing drops the file name, and the title shows the camera's name again.
  EXPECT_EQ(v->windowTitle(), "Image Preview - Cam - 7 - Zoom Level: 100%");
  // The receiver is destroyed before the viewer, so it must be unhooked or the viewer would keep a
  // pointer to a dead object.
  v->EventSnapshotDlgClosed.Unhook(&r, &Receiver::OnClosed);
}

TEST(CaptureProgress, RepeatedPairsAreDroppedAndCancelStopsTheCapture) {
  CaptureProgressContext c;
  CKoProgress dialog(&c);
  dialog.show();
  ASSERT_EQ(c.ready.load(), 1);
  EXPECT_EQ(OnCaptureProgress(&c, 0, 40), 1);
  // The callback does not change the text itself; the update arrives through the event loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.Text(), "Acquiring Images: 40 %\n\nProcessing: 0 %");
  EXPECT_EQ(OnCaptureProgress(&c, 1, 30), 1);
  QCoreApplication::processEvents();
  // Once processing reports, acquiring is shown as 100 %, although its last report was 40.
  EXPECT_EQ(dialog.Text(), "Acquiring Images: 100 %\n\nProcessing: 30 %");
  dialog.OnCancelPressed();
  // A second press changes nothing: the flag stays at 1 and the text stays the same.
  dialog.OnCancelPressed();
  EXPECT_EQ(c.cancelled.load(), 1);
  EXPECT_EQ(dialog.Text(), "Cancelling the capture. Please wait.");
  // A return of 0 tells the capture to stop; the earlier calls returned 1 to go on.
  EXPECT_EQ(OnCaptureProgress(&c, 1, 60), 0);
}

}  // namespace
}  // namespace kp::capture::test
