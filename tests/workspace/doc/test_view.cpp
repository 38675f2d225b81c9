// The image view's display: fitting to the window, zoom limits, the zoom
// box, scrolling, the composed picture and the status panes.
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <cstring>

#include "resources/analysis/ids.h"
#include "workspace/doc/test_doc_fixture.h"
#include "workspace/doc/view_fixture.h"
#include "workspace/app/status_bar.h"
#include "workspace/controls/toolbars.h"
#include "workspace/controls/zoom_box.h"
#include "workspace/doc/live_view.h"

namespace kptest {
namespace {

namespace res = kp::analysis::res;

// A view of a still document with no application around it, its client area
// set to the size a test asks for.
struct LoneView : ViewOnPicture {
  using ViewOnPicture::ViewOnPicture;

  // The search covers all descendants of the view, not just its direct children, and returns the
  // first bar of that orientation, or null if there is none, so a caller must check before use.
  QScrollBar* Bar(Qt::Orientation o) const {
    for (QScrollBar* b : view->findChildren<QScrollBar*>()) {
      if (b->orientation() == o) return b;
    }
    return nullptr;
  }
};

// The fit takes the larger of image/client per axis as the inverse zoom, in image pixels per
// screen pixel. For 2000 x 1000 in 800 x 600 that is max(2.5, 1.67) = 2.5, which shows 800 x 400.
// Two limits override it: 20 x 20 in 1000 x 1000 would need 5000 % and stops at 400 %, and the
// sliver would need 160, leaving 40 / 160 = 0.25 of a row, so it stops at 40 and overflows the
// client's width instead.
TEST(ViewFit, FitsTheImageIntoTheClientAreaCentred) {
  const struct {
    int imageW, imageH, clientW, clientH;
    int zoom;
    double inverse;
    int displayW, displayH;
  } cases[] = {
      {2000, 1000, 800, 600, 40, 2.5, 800, 400},           // wide: the width fills the client
      {1000, 2000, 800, 600, 30, 2000.0 / 600, 300, 600},  // tall: the height fills it
      {20, 20, 1000, 1000, 400, 0.25, 80, 80},             // small: held at 400 %, not stretched to the client
      // A sliver whose fitted height would be 0 keeps one row on screen.
      {8000, 40, 50, 200, 2, 40.0, 200, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.imageW << "x" << c.imageH << " in " << c.clientW << "x" << c.clientH);
    LoneView lone(c.imageW, c.imageH, QSize(c.clientW, c.clientH));
    lone.view->FitToWindow();
    // The zoom is a whole percentage, while the inverse keeps the exact ratio. The sliver has
    // 40.0, which is 2.5 %, and reports 2, so neither value can be worked out from the other here.
    EXPECT_EQ(lone.view->Zoom(), c.zoom);
    EXPECT_DOUBLE_EQ(lone.view->InverseZoom(), c.inverse);
    EXPECT_EQ(lone.view->DisplaySize(), QSize(c.displayW, c.displayH));
    // Scroll positions count display pixels, not image pixels, so half the display size puts the
    // middle of the picture at the client centre. The sliver's one row gives 1 / 2 = 0 vertically.
    EXPECT_EQ(lone.view->ScrollPosition(), QPoint(c.displayW / 2, c.displayH / 2));
    // The client centre shows the image point under the scroll position.
    const QPoint s = lone.view->ScrollPosition();
    // For the wide case, scroll (400, 200) times 2.5 gives image point (1000, 500). Truncation is
    // enough because these scroll positions are not negative; a point left of or above the image
    // would need rounding down.
    EXPECT_EQ(lone.view->ClientToImage(QPoint(c.clientW / 2, c.clientH / 2)),
              QPoint(int(std::trunc(s.x() * c.inverse)), int(std::trunc(s.y() * c.inverse))));
  }
}

// The region is clipped to the image first and its size rounded down afterwards, with the top-left
// corner staying put: (250, 150) with 100 x 100 clips to 50 x 50 and ends as 48 x 48. Rounding
// before clipping would leave 50 x 50, which is no multiple of 8.
TEST(ViewCopy, TheDocumentCopyIsTheRegionCutToMultiplesOfEight) {
  const struct {
    int imageW, imageH;
    QRect region;  // null: the view's initial region, the whole image
    QRect expected;
  } cases[] = {
      {1001, 755, QRect(), QRect(0, 0, 1000, 752)},
      {300, 200, QRect(50, 60, 100, 40), QRect(50, 60, 96, 40)},
      {300, 200, QRect(250, 150, 100, 100), QRect(250, 150, 48, 48)},  // clipped to the image first
      {300, 200, QRect(400, 400, 10, 10), QRect(0, 0, 296, 200)},      // nothing left: the whole image
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.imageW << "x" << c.imageH << " region " << c.region.x() << "," << c.region.y()
                                    << " " << c.region.width() << "x" << c.region.height());
    LoneView lone(c.imageW, c.imageH, QSize(200, 200));
    // A null rectangle is not passed on, so that row tests the region the view starts with.
    if (!c.region.isNull()) lone.view->SetRegion(c.region);
    const std::unique_ptr<kp::CKp9Doc> copy = lone.view->CopyStillDocument();
    ASSERT_TRUE(copy && copy->GetImageHistory());
    const kp::CPlanarImage& out = *copy->GetImageHistory()->GetCurrent();
    const kp::CPlanarImage& in = *lone.doc.GetImageHistory()->GetCurrent();
    // The size and channel checks must stop the test on failure, since the row comparisons below
    // use them to stay inside both buffers.
    ASSERT_EQ(QSize(out.GetWidth(), out.GetHeight()), c.expected.size());
    ASSERT_EQ(out.GetChannels(), in.GetChannels());
    for (int ch = 0; ch < in.GetChannels(); ++ch) {
      for (int y = 0; y < out.GetHeight(); ++y) {
        // Planes hold one byte per sample with rows packed at the image's own width. The two
        // widths differ, so each row is compared by itself, the source row starting at the
        // region's top-left offset. The cast comes before the multiplication so that the offset is
        // computed in size_t.
        ASSERT_EQ(
            std::memcmp(out.GetPlane(ch) + static_cast<size_t>(y) * out.GetWidth(),
                        in.GetPlane(ch) + static_cast<size_t>(y + c.expected.top()) * in.GetWidth() + c.expected.left(),
                        out.GetWidth()),
            0)
            << "channel " << ch << " row " << y;
      }
    }
    // The copy starts with a history of its own: there is no earlier step to undo into.
    EXPECT_FALSE(copy->GetImageHistory()->CanUndo());
  }
}

// A zoom is refused when either side would come out below one display pixel: 99 at 1 % is 0.99 and
// 49 at 2 % is 0.98, while 99 at 2 % is 1.98 and passes. Zero is a special case: the call reports
// success but leaves the zoom as it was.
TEST(ViewZoom, AZoomThatWouldHideASideIsRefused) {
  const struct {
    int w, h, zoom;
    bool accepted;
  } cases[] = {{100, 100, 1, true}, {99, 500, 1, false},  {500, 99, 1, false},
               {99, 99, 2, true},   {49, 1000, 2, false}, {64, 64, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.zoom);
    LoneView lone(c.w, c.h, QSize(300, 300));
    // A known starting zoom is needed, because the refused cases and zero are checked by the zoom
    // still being 100.
    ASSERT_TRUE(lone.view->SetZoom(100, false, false));
    EXPECT_EQ(lone.view->SetZoom(c.zoom, false, false), c.accepted);
    const int expected = c.accepted && c.zoom != 0 ? c.zoom : 100;
    EXPECT_EQ(lone.view->Zoom(), expected);
    EXPECT_DOUBLE_EQ(lone.view->InverseZoom(), 100.0 / expected);
    EXPECT_GE(lone.view->DisplaySize().width(), 1);
    EXPECT_GE(lone.view->DisplaySize().height(), 1);
  }
}

// At 100 % the 20 display rows give scroll positions 0 to 19, so the maximum is one less than the
// height. From 10, a page step in either direction runs past the range and must stop at its end.
TEST(ViewScroll, PagingAndLinesStopAtTheEndsOfTheRange) {
  LoneView lone(20, 20, QSize(300, 300));
  ASSERT_TRUE(lone.view->SetZoom(100, false, false));
  QScrollBar* bar = lone.Bar(Qt::Vertical);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 19);
  const struct {
    int from;
    QAbstractSlider::SliderAction action;
    int to;
  } cases[] = {{10, QAbstractSlider::SliderPageStepAdd, 19},   {10, QAbstractSlider::SliderPageStepSub, 0},
               {19, QAbstractSlider::SliderSingleStepAdd, 19}, {5, QAbstractSlider::SliderSingleStepAdd, 6},
               {0, QAbstractSlider::SliderSingleStepSub, 0},   {3, QAbstractSlider::SliderToMaximum, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " action " << c.action);
    lone.view->SetScrollPosition(0, c.from);
    // The action goes through the scroll bar but the result is read from the view, so this also
    // checks that the view follows its bar.
    bar->triggerAction(c.action);
    EXPECT_EQ(lone.view->ScrollPosition().y(), c.to);
  }
}

TEST(ViewDraw, AtFullSizeTheBackBufferHoldsTheImageAtTheOrigin) {
  const QSize client(200, 150);
  LoneView lone(64, 48, client);
  ASSERT_TRUE(lone.view->SetZoom(100, false, false));
  lone.view->SetScrollPosition(40, 10);
  lone.view->DrawView(nullptr);
  const QImage& back = lone.view->BackBuffer();
  // The image's top-left lies at the client centre minus the scroll position: (100 - 40, 75 - 10)
  // = (60, 65). The 64 x 48 picture then fits inside the 200 x 150 client, so no pixel read below
  // falls outside the buffer.
  const QPoint origin(client.width() / 2 - 40, client.height() / 2 - 10);
  int w = 0, h = 0;
  const uint8_t* bits = lone.doc.GetImageHistory()->RenderDib(w, h, 10);
  ASSERT_NE(bits, nullptr);
  ASSERT_EQ(QSize(w, h), QSize(64, 48));
  int wrong = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The rendered bytes are blue, green, red, with the top row first, hence the reversed
      // indices in qRgb.
      const uint8_t* p = bits + (size_t(y) * w + x) * 3;
      if (back.pixel(origin + QPoint(x, y)) != qRgb(p[2], p[1], p[0])) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  // Around the image the client is white.
  EXPECT_EQ(back.pixel(origin + QPoint(-1, 0)), qRgb(255, 255, 255));
  // These two points lie just past the right edge and just below the bottom edge, where a picture
  // drawn one pixel too large would show.
  EXPECT_EQ(back.pixel(origin + QPoint(64, 47)), qRgb(255, 255, 255));
  EXPECT_EQ(back.pixel(origin + QPoint(0, 48)), qRgb(255, 255, 255));
}

// The view in the running application: the zoom box and the status panes.
class ViewInAppTest : public DocTest {
 protected:
  kp::CFindComboButton* ZoomBox() {
    kp::CKpToolBar* bar = Frame().ToolBar(res::IDR_TOOLBAR_STANDARD);
    if (!bar) return nullptr;
    for (QAction* a : bar->actions()) {
      if (auto* combo = dynamic_cast<kp::CFindComboButton*>(a); combo && combo->CommandId() == res::ID_ZOOM_COMBO) {
        return combo;
      }
    }
    return nullptr;
  }
  // Panes used by these tests: 1 and 2 hold the point, 3 to 5 its red, green and blue, 6 the zoom,
  // 7 and 8 the image size.
  QString Pane(int pane) { return Frame().StatusBar()->GetPaneText(pane); }
};

TEST_F(ViewInAppTest, ZoomBoxAcceptsOneToFourHundredAndResetsOnAnythingElse) {
  ASSERT_TRUE(Open(WritePicture("z.png", *MakePicture(200, 100))));
  kp::CKp9View* view = ActiveView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(ZoomBox(), nullptr);
  ASSERT_TRUE(view->SetZoom(50, true, true));
  // The rows depend on their order, because a rejected entry must leave the zoom set by an earlier
  // row. Starting from 50, "400" is accepted and the next six keep it; "1" at the end keeps the 2
  // set just before it.
  const struct {
    const char* typed;
    int zoom;
  } cases[] = {{"400", 400},  {"0", 400},   {"401", 400}, {"abc", 400}, {"", 400}, {"-5", 400},
               {"12.5", 400}, {" 75 ", 75}, {"2", 2},     {"1", 2}};  // read back as 192 x 96: at 1 % no row is left
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The typed text is put in the box as well as handed to the handler, so the check below shows
    // that a rejected entry is replaced by the zoom in force.
    ZoomBox()->SetText(QString::fromLatin1(c.typed));
    view->OnZoomCombo(QString::fromLatin1(c.typed));
    EXPECT_EQ(view->Zoom(), c.zoom);
    EXPECT_EQ(ZoomBox()->GetText().trimmed(), QString::number(c.zoom));
    EXPECT_EQ(Pane(6), QStringLiteral("%1%").arg(c.zoom));
  }
}

TEST_F(ViewInAppTest, MouseMoveShowsThePointAndItsColourInTheStatusPanes) {
  const auto picture = MakePicture(64, 64);
  ASSERT_TRUE(Open(WritePicture("m.png", *picture)));
  kp::CKp9View* view = ActiveView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->SetZoom(200, true, true));
  view->SetScrollPosition(20, 30);  // image point (10, 15) at the client centre
  QWidget* canvas = nullptr;
  for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!qobject_cast<QScrollBar*>(w)) canvas = w;
  }
  ASSERT_NE(canvas, nullptr);
  const QPoint centre(canvas->width() / 2, canvas->height() / 2);
  int w = 0, h = 0;
  const uint8_t* bits = ActiveDoc()->GetImageHistory()->RenderDib(w, h, 10);
  ASSERT_NE(bits, nullptr);
  // Not a flat picture: the cases below see different colours.
  ASSERT_NE(std::memcmp(bits + (15 * 64 + 10) * 3, bits + (13 * 64 + 13) * 3, 3), 0);
  // At 200 % a screen pixel is half an image pixel. From (10, 15), a move of (7, -3) reaches
  // (13.5, 13.5), in pixel (13, 13); 22 to the left reaches -1 and 100 down reaches 65, both
  // outside the 64 x 64 image.
  const struct {
    QPoint client;
    int x, y;
    bool inside;
  } cases[] = {{centre, 10, 15, true},
               {centre + QPoint(7, -3), 13, 13, true},
               {centre - QPoint(22, 0), -1, 15, false},
               {centre + QPoint(0, 100), 10, 65, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    QMouseEvent move(QEvent::MouseMove, QPointF(c.client), canvas->mapToGlobal(QPointF(c.client)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    EXPECT_EQ(Pane(1), QStringLiteral("x:%1").arg(c.x));
    EXPECT_EQ(Pane(2), QStringLiteral("y:%1").arg(c.y));
    // Outside the image the panes still show the coordinates, but the colour reads as zero.
    const uint8_t* p = c.inside ? bits + (size_t(c.y) * 64 + c.x) * 3 : nullptr;
    const int r = p ? p[2] : 0, g = p ? p[1] : 0, b = p ? p[0] : 0;
    EXPECT_EQ(Pane(3), QStringLiteral("R=%1").arg(r));
    EXPECT_EQ(Pane(4), QStringLiteral("G=%1").arg(g));
    EXPECT_EQ(Pane(5), QStringLiteral("B=%1").arg(b));
    EXPECT_EQ(Pane(7), QStringLiteral("X=64"));
    EXPECT_EQ(Pane(8), QStringLiteral("Y=64"));
  }
}

}  // namespace
}  // namespace kptest

namespace kptest {
namespace {

// The live window paints the frame and fills only what it leaves bare: every
// client pixel is the frame's (or the mask's) or white, none forgotten, none
// painted over. Expected pixels come from the placement worked out by hand.
TEST(LiveDraw, TheFrameAndTheFillAroundItCoverTheClientOnce) {
  const QSize sensor(40, 30);
  kp::LiveFrame frame;
  frame.picture = QImage(40, 30, QImage::Format_RGB32);
  // Every pixel gets a different colour, so a frame drawn even one pixel out of place is noticed.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) frame.picture.setPixel(x, y, qRgb(x * 5, y * 7, 100));
  frame.width = 40;
  frame.height = 30;
  const QColor mask(10, 200, 30);
  const struct {
    const char* what;
    QSize client;
    QPoint origin;
    QRect sensorRect;  // the frame's part of the sensor
  } cases[] = {
      {"centred in a larger client", {64, 48}, {12, 9}, {0, 0, 40, 30}},
      {"larger than the client, scrolled", {24, 20}, {-7, -3}, {0, 0, 40, 30}},
      {"off the left and bottom", {50, 40}, {-5, 20}, {0, 0, 40, 30}},
      {"exactly the client", {40, 30}, {0, 0}, {0, 0, 40, 30}},
      {"a region inside the masked sensor", {64, 48}, {12, 9}, {10, 5, 20, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kp::LiveFrame shown = frame;
    shown.sensor_rect = c.sensorRect;
    // A region smaller than the sensor arrives as a smaller picture, as from a camera reading out
    // part of its sensor. Here its 20 x 10 pixels start at sensor (10, 5), so with origin (12, 9)
    // they appear from client (22, 14).
    if (c.sensorRect.size() != sensor) {
      shown.picture = frame.picture.copy(QRect(QPoint(0, 0), c.sensorRect.size()));
      shown.width = c.sensorRect.width();
      shown.height = c.sensorRect.height();
    }
    QImage surface(c.client, QImage::Format_RGB32);
    surface.fill(qRgb(1, 2, 3));  // what the window held before: must not show anywhere
    {
      // The inner block ends the painter before the surface is read. The rectangle returned by the
      // frame drawing is what the fill leaves out, so the two calls must stay in this order.
      QPainter p(&surface);
      const QRect covered = kp::DrawLiveFrame(p, shown, c.origin, 1.0, sensor, QImage(), true, mask);
      kp::FillAround(p, QRect(QPoint(0, 0), c.client), covered, Qt::white);
    }
    int wrong = 0;
    for (int y = 0; y < c.client.height(); ++y) {
      for (int x = 0; x < c.client.width(); ++x) {
        const QPoint s = QPoint(x, y) - c.origin;  // sensor pixel under the client pixel
        QRgb want = qRgb(255, 255, 255);
        // The order of the tests matters: the frame wins over the mask, and the mask shows only on
        // the rest of the sensor and only when the frame is smaller than it. Whatever remains is
        // white.
        if (c.sensorRect.contains(s)) {
          want = shown.picture.pixel(s - c.sensorRect.topLeft());
        } else if (QRect(QPoint(0, 0), sensor).contains(s) && c.sensorRect.size() != sensor) {
          want = mask.rgb();
        }
        wrong += surface.pixel(x, y) != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace kptest
