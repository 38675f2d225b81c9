/*
 * Checks how a picture window turns level settings into byte tables, limits its zoom, renders a
 * source buffer into a display buffer, and moves by scroll bar or mouse drag. The table and zoom
 * range functions are tested with plain numbers first. The fixture then shows a small window and
 * hands it raw pointers to two buffers of its own; SetPicture comes before the zoom, render and
 * scroll calls because they work on that picture. Zoom decides how far the picture overflows the
 * viewport, and that overflow bounds the position which scrolling and dragging change.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <vector>

#include "workspace/controls/picture_window.h"

namespace kp {
namespace {

// Levels are 16-bit and become byte limits when divided by 256. Stretching maps the span between
// them onto 0 to 255 and drops the fraction: entry 127 is 111 x 255 / 112 = 252.7, stored as 252.
TEST(PictureLevels, StretchOffsetAndIdentity) {
  const auto s = PictureLevelTable(4096, 32768, true, false);  // lo 16, hi 128
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[15], 0);
  EXPECT_EQ(s[16], 0);
  EXPECT_EQ(s[72], 127);  // 56 x 255 / 112 = 127.5
  EXPECT_EQ(s[127], 252);
  EXPECT_EQ(s[128], 255);
  EXPECT_EQ(s[255], 255);
  // Offset subtracts the low limit and stops at zero, so 255 becomes 255 - 16 = 239 while 15 gives
  // 0 instead of wrapping round. The high limit does not cap the result.
  const auto o = PictureLevelTable(4096, 32768, false, true);
  EXPECT_EQ(o[15], 0);
  EXPECT_EQ(o[16], 0);
  EXPECT_EQ(o[255], 239);
  EXPECT_EQ(PictureLevelTable(4096, 32768, true, true), s) << "stretch wins over offset";
  // With both modes off the levels have no effect, so even values outside the 16-bit range give
  // the identity table.
  const auto id = PictureLevelTable(-5, 99999, false, false);
  for (int j = 0; j < 256; ++j) ASSERT_EQ(id[j], j);
}

// The fit is the larger of the two side ratios, so the picture covers the window: 400 / 200 = 2
// and 300 / 100 = 3 give 300 %. The maximum is four times the fit, but at least 400. A picture
// without width yields 0 and 0 instead of a division by zero.
TEST(PictureLevels, ZoomRangeFollowsTheFit) {
  const struct {
    int cw, ch, w, h, min, max;
  } cases[] = {
      {400, 300, 200, 100, 300, 1200},  // smaller picture: fit 300, max 4 x
      {400, 300, 800, 600, 50, 400},    // larger: fit 50, max 400
      {400, 300, 400, 300, 100, 400},
      {400, 300, 0, 300, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PictureZoomRange(c.cw, c.ch, c.w, c.h), (std::array<int, 2>{c.min, c.max})) << c.w << "x" << c.h;
  }
}

class PictureWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wnd.resize(200, 150);
    wnd.show();
    source.assign(static_cast<size_t>(w) * h * 3, 0);
    display.assign(source.size(), 0);
    for (size_t i = 0; i < source.size(); i += 3) {
      source[i] = 10;       // blue
      source[i + 1] = 100;  // green
      source[i + 2] = 200;  // red
    }
  }
  // A row takes 100 x 3 = 300 bytes, already a multiple of four, so the buffers need no row
  // padding.
  static constexpr int w = 100, h = 50;
  CPictureWindow wnd;
  std::vector<std::uint8_t> source, display;
  int black[3] = {0, 0, 0}, white[3] = {65535, 65535, 65535};
};

TEST_F(PictureWindowTest, SetPictureCentresAndOutOfRangeZoomsAreIgnored) {
  wnd.SetPicture(1, display.data(), source.data(), w, h);
  int lo = 0, hi = 0;
  wnd.GetZoomRange(lo, hi);
  const QSize client = wnd.viewport()->size();
  EXPECT_EQ(lo, static_cast<int>(100.0 * std::max(double(client.width()) / w, double(client.height()) / h)));
  EXPECT_EQ(wnd.Zoom(), lo);
  wnd.SetZoom(2 * lo);
  const QPoint over = wnd.Overflow();
  EXPECT_EQ(over.x(), 2 * lo * w / 100 - client.width());
  EXPECT_EQ(wnd.Position(), QPoint(over.x() / 2, over.y() / 2)) << "centred";
  // Both values lie one step outside the range; they must leave zoom and position as they were,
  // not clamp to the nearest limit.
  wnd.SetZoom(hi + 1);
  wnd.SetZoom(lo - 1);
  EXPECT_EQ(wnd.Zoom(), 2 * lo);
  EXPECT_EQ(wnd.Position(), QPoint(over.x() / 2, over.y() / 2));
}

TEST_F(PictureWindowTest, OneChannelWithARedTintWritesOnlyRed) {
  wnd.SetPicture(0, display.data(), source.data(), w, h);
  wnd.SetLevels(black, white);
  // The channel number is the byte index within a pixel, so 1 picks the value 100. The tint then
  // scales that one value into the three display bytes.
  wnd.SetInputChannel(1);  // green byte, 100
  wnd.SetTintColour(QColor(255, 0, 0));
  wnd.RenderPicture();
  EXPECT_EQ(display[0], 0);
  EXPECT_EQ(display[1], 0);
  EXPECT_EQ(display[2], 100);
  wnd.SetGreyDisplay(true);
  wnd.RenderPicture();
  EXPECT_EQ((std::vector<int>{display[3], display[4], display[5]}), (std::vector<int>{100, 100, 100}));
  wnd.SetGreyDisplay(false);
  wnd.SetTintColour(QColor(128, 255, 0));
  wnd.RenderPicture();
  EXPECT_EQ(display[2], 50);  // 100 x 128 / 255 = 50.2
  EXPECT_EQ(display[1], 100);
}

TEST_F(PictureWindowTest, ColourModeMapsEachChannelThroughItsOwnLevels) {
  wnd.SetPicture(1, display.data(), source.data(), w, h);
  // Levels are indexed in byte order, blue first, so the third black level acts on red: 10 x 256 /
  // 256 = 10, and 200 - 10 = 190.
  int b[3] = {0, 0, 10 * 256}, wh[3] = {65535, 65535, 65535};
  wnd.SetLevels(b, wh);
  wnd.SetBlackOffset(true);
  wnd.RenderPicture();
  EXPECT_EQ(display[0], 10);
  EXPECT_EQ(display[1], 100);
  EXPECT_EQ(display[2], 190);
}

TEST_F(PictureWindowTest, APageStepScrollsTenPixels) {
  wnd.SetPicture(1, display.data(), source.data(), w, h);
  int lo = 0, hi = 0;
  wnd.GetZoomRange(lo, hi);
  wnd.SetZoom(hi);
  const QPoint start = wnd.Position();
  const QPoint over = wnd.Overflow();
  // The picture starts centred, so more than 40 pixels of overflow leave over 20 on either side
  // and the ten-pixel steps below cannot hit an end.
  ASSERT_GT(over.x(), 40);
  QScrollBar* bar = wnd.horizontalScrollBar();
  // Page right and left, as a click on the bar beside its thumb asks.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(wnd.Position().x(), start.x() + 10);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(wnd.Position().x(), start.x() - 10);
  EXPECT_EQ(bar->pageStep(), wnd.viewport()->width()) << "the thumb keeps the client's size";
  // Clamped at the ends.
  bar->setValue(over.x() - 3);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(wnd.Position().x(), over.x());
  bar->setValue(4);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(wnd.Position().x(), 0);
}

TEST_F(PictureWindowTest, DraggingNeedsAPictureLargerThanTheWindowAndEndsWithoutTheButton) {
  // A picture of exactly the client's size fits at 100 %: no drag.
  const QSize client = wnd.viewport()->size();
  std::vector<std::uint8_t> exact(static_cast<size_t>(client.width()) * client.height() * 3, 0), out(exact.size());
  wnd.SetPicture(1, out.data(), exact.data(), client.width(), client.height());
  EXPECT_EQ(wnd.Overflow(), QPoint(0, 0));
  QTest::mousePress(wnd.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_FALSE(wnd.IsDragging());
  QTest::mouseRelease(wnd.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
  wnd.SetPicture(1, display.data(), source.data(), w, h);
  int lo = 0, hi = 0;
  wnd.GetZoomRange(lo, hi);
  wnd.SetZoom(hi);
  const QPoint start = wnd.Position();
  QTest::mousePress(wnd.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_TRUE(wnd.IsDragging());
  // Built by hand so that the event itself says which buttons are held. Moving from (50, 50) to
  // (40, 45) raises the position by (10, 5), as the position counts from the picture's top left.
  QMouseEvent move(QEvent::MouseMove, QPointF(40, 45), wnd.viewport()->mapToGlobal(QPointF(40, 45)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(wnd.viewport(), &move);
  EXPECT_EQ(wnd.Position(), start + QPoint(10, 5)) << "the picture follows the mouse";
  QMouseEvent loose(QEvent::MouseMove, QPointF(30, 30), wnd.viewport()->mapToGlobal(QPointF(30, 30)), Qt::NoButton,
                    Qt::NoButton, {});
  QApplication::sendEvent(wnd.viewport(), &loose);
  EXPECT_FALSE(wnd.IsDragging()) << "released outside: the next move ends the drag";
  EXPECT_EQ(wnd.Position(), start + QPoint(10, 5));
}

}  // namespace
}  // namespace kp
