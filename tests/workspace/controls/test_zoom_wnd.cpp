/*
 * Checks a magnifier window that shows the area around a point enlarged. Two static functions do
 * the arithmetic, one for the area to grab and one for the zoom after a scroll step. The window
 * tests install a grabber function in place of a screen capture before showing the window, so the
 * picture's content is known. Magnify then asks the grabber for an area and draws it enlarged
 * under a crosshair.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <QTest>

#include "platform/ui/dialog.h"
#include "workspace/controls/zoom_wnd.h"

namespace kp {
namespace {

TEST(ZoomWindow, MagnifiesByWholeFactors) {
  const struct {
    int percent;
    QRect source;  // for a 192 x 192 frame at (500, 300)
  } cases[] = {
      {100, {404, 204, 192, 192}}, {150, {404, 204, 192, 192}}, {199, {404, 204, 192, 192}},
      {200, {452, 252, 96, 96}},   {300, {468, 268, 64, 64}},   {1000, {491, 291, 19, 19}},
  };
  // The percentage is cut to a whole factor, so 199 still counts as 1. At 1000 the side is 192 /
  // 10 = 19 and the left edge 500 - 19 / 2 = 491, both in integer division.
  for (const auto& c : cases) EXPECT_EQ(CZoomWnd::SourceRect({192, 192}, c.percent, 500, 300), c.source) << c.percent;
}

TEST(ZoomWindow, ScrollCodesStepWithinTheRange) {
  const struct {
    int code, position, percent;
  } cases[] = {
      {CZoomWnd::kLineLeft, 200, 199},  {CZoomWnd::kLineLeft, 100, 100},    {CZoomWnd::kLineRight, 1000, 1000},
      {CZoomWnd::kPageLeft, 300, 298},  {CZoomWnd::kPageRight, 300, 302},   {CZoomWnd::kLeftEnd, 640, 100},
      {CZoomWnd::kRightEnd, 640, 1000}, {5 /* thumb position */, 640, 640},
  };
  // A line step changes the zoom by 1 and a page step by 2, held within 100 to 1000. The thumb
  // code returns the position unchanged.
  for (const auto& c : cases) EXPECT_EQ(CZoomWnd::ScrollPercent(c.code, c.position), c.percent) << c.code;
}

TEST(ZoomWindow, PaintsTheGrabbedAreaEnlargedWithACrosshair) {
  CZoomWnd wnd;
  QRect asked;
  wnd.SetGrabber([&](const QRect& r) {
    asked = r;
    QImage img(r.size(), QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int y = 0; y < r.height() / 2; ++y)
      for (int x = 0; x < r.width() / 2; ++x) img.setPixelColor(x, y, Qt::blue);  // top-left quarter
    return img;
  });
  wnd.ShowPreview();
  wnd.Magnify(500, 300);
  const QImage& pic = wnd.Picture();
  ASSERT_FALSE(pic.isNull());
  EXPECT_EQ(asked.size(), pic.size() / 2) << "200 % grabs half the frame each way";
  EXPECT_EQ(asked.topLeft(), QPoint(500 - asked.width() / 2, 300 - asked.height() / 2)) << "centred on the cursor";
  EXPECT_EQ(pic.pixelColor(5, 5), QColor(Qt::blue));
  EXPECT_EQ(pic.pixelColor(pic.width() - 5, pic.height() - 5), QColor(Qt::red));
  // Both sample points lie away from the centre, so one line alone cannot satisfy both checks.
  EXPECT_EQ(pic.pixelColor(pic.width() / 2, 10), QColor(Qt::black)) << "vertical crosshair";
  EXPECT_EQ(pic.pixelColor(pic.width() - 10, pic.height() / 2), QColor(Qt::black)) << "horizontal crosshair";
}

TEST(ZoomWindow, EscapeKeepsItAndCloseOnlyHidesIt) {
  CZoomWnd wnd;
  // A null image is enough here, as the test looks at visibility and position, not at the picture.
  wnd.SetGrabber([](const QRect&) { return QImage(); });
  wnd.ShowPreview();
  const QPoint at = wnd.pos();
  QTest::keyClick(&wnd, Qt::Key_Escape);
  EXPECT_TRUE(wnd.isVisible());
  wnd.close();
  EXPECT_FALSE(wnd.isVisible());
  EXPECT_FALSE(wnd.IsShown());
  wnd.ShowPreview();
  EXPECT_TRUE(wnd.IsShown());
  EXPECT_EQ(wnd.pos(), at);
}

TEST(ZoomWindow, TheSliderRightEndShowsOneThousand) {
  CZoomWnd wnd;
  wnd.SetGrabber([](const QRect&) { return QImage(); });
  wnd.ShowPreview();
  auto* slider = qobject_cast<QSlider*>(kp::ui::FindControl(&wnd, CZoomWnd::kSlider));
  // Acts on the slider itself, so the window has to pick up the change and update both its zoom
  // and the label.
  slider->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(wnd.ZoomPercent(), 1000);
  EXPECT_EQ(qobject_cast<QLabel*>(kp::ui::FindControl(&wnd, CZoomWnd::kPercent))->text(), "1000");
}

}  // namespace
}  // namespace kp
