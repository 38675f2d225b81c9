// The view's mouse: client points mapped to the pixel under the cursor, the
// tool interface with its axis locks, and the region drag.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <vector>

#include "workspace/doc/region_tool.h"
#include "workspace/doc/view_fixture.h"

namespace kptest {
namespace {

TEST(ViewMapping, AClickActsOnThePixelUnderTheCursorAtEveryZoom) {
  // Client 200 x 200, scroll (0, 0): image (0, 0) lies at client (100, 100).
  const struct {
    int image, zoom;
    QPoint client, pixel;
  } cases[] = {
      // 40 %: 2.5 image pixels per screen pixel. (99 - 100) x 2.5 = -2.5 lies in pixel -3
      // (truncating gave -2, a pixel to the right); (103 - 100) x 2.5 = 7.5 lies in pixel 7.
      {500, 40, {99, 103}, {-3, 7}},
      {500, 40, {104, 100}, {10, 0}},
      // 200 %: half a pixel per screen pixel. -3 x 0.5 = -1.5 lies in pixel -2; 1 x 0.5 in pixel 0.
      {100, 200, {97, 101}, {-2, 0}},
      {100, 200, {119, 121}, {9, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << "% at " << c.client.x() << "," << c.client.y());
    ViewOnPicture v(c.image, c.image, QSize(200, 200));
    v.Place(c.zoom, {0, 0});
    EXPECT_EQ(v.view->ClientToImage(c.client), c.pixel);
  }
}

// Records what a tool receives.
class RecordingTool : public kp::CViewTool {
 public:
  struct Call {
    char kind;
    double x, y;
  };
  explicit RecordingTool(std::vector<Call>* calls, bool* cancelled) : m_calls(calls), m_cancelled(cancelled) {}
  void Begin(const kp::ViewToolEvent& e) override { m_calls->push_back({'B', e.x, e.y}); }
  void Continue(const kp::ViewToolEvent&) override {}
  void End(const kp::ViewToolEvent& e) override { m_calls->push_back({'E', e.x, e.y}); }
  void Cancel() override { *m_cancelled = true; }

 private:
  std::vector<Call>* m_calls;
  bool* m_cancelled;
};

TEST(ViewTool, ControlKeepsTheLastYAndShiftTheLastX) {
  ViewOnPicture v(100, 100, QSize(200, 200));
  v.Place(200, {0, 0});
  std::vector<RecordingTool::Call> calls;
  bool cancelled = false;
  v.view->SetViewTool(std::make_unique<RecordingTool>(&calls, &cancelled));
  v.Click(v.ClientOf(10, 20));
  v.Click(v.ClientOf(30, 40), Qt::ControlModifier);  // y stays 20
  v.Click(v.ClientOf(50, 60), Qt::ShiftModifier);    // x stays 30
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_DOUBLE_EQ(calls[0].x, 10);
  EXPECT_DOUBLE_EQ(calls[0].y, 20);
  EXPECT_DOUBLE_EQ(calls[2].x, 30);
  EXPECT_DOUBLE_EQ(calls[2].y, 20);
  EXPECT_DOUBLE_EQ(calls[4].x, 30);
  EXPECT_DOUBLE_EQ(calls[4].y, 60);
  EXPECT_EQ(calls[4].kind, 'B');
  EXPECT_EQ(calls[5].kind, 'E');
  // Escape takes the tool away.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(v.view, &esc);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(v.view->ViewTool(), nullptr);
}

TEST(RegionTool, DragSetsTheRegionFromPressToRelease) {
  ViewOnPicture v(100, 80, QSize(200, 200));
  v.Place(200, {0, 0});
  v.view->BeginRegionMode();
  ASSERT_TRUE(v.view->InRegionMode());
  // Dragged up and to the left: normalised.
  v.Press(v.ClientOf(70.5, 60.5));
  v.Drag(v.ClientOf(40.2, 30.7));
  v.Drag(v.ClientOf(20.9, 10.1));
  v.Release(v.ClientOf(20.9, 10.1));
  EXPECT_EQ(v.view->Region(), QRect(20, 10, 50, 50));
  EXPECT_FALSE(v.view->InRegionMode());
}

TEST(RegionTool, SettlingClipsToTheImageAndWidensSmallRegions) {
  const struct {
    int l, t, r, b;
    QRect expected;
  } cases[] = {
      {10, 10, 60, 50, QRect(10, 10, 50, 40)}, {60, 50, 10, 10, QRect(10, 10, 50, 40)},
      {-20, -5, 40, 70, QRect(0, 0, 40, 70)},  {50, 30, 500, 500, QRect(50, 30, 50, 50)},
      {10, 10, 41, 70, QRect(0, 0, 100, 80)},  // 31 wide
      {10, 10, 42, 42, QRect(10, 10, 32, 32)},
      // Edges as a damaged profile may hold them.
      {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, QRect(0, 0, 100, 80)},
      {2147483647, 2147483647, 2147483600, 2147483600, QRect(0, 0, 100, 80)},
      {-2147483647 - 1, 20, 60, 2147483647, QRect(0, 20, 60, 60)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kp::CRegionTool::Settle(c.l, c.t, c.r, c.b, 100, 80), c.expected) << c.l << "," << c.t;
  }
}

TEST(RegionTool, EscapeGivesBackTheRegionBeforeTheDrag) {
  ViewOnPicture v(100, 80, QSize(200, 200));
  v.Place(200, {0, 0});
  v.view->SetRegion(QRect(5, 5, 40, 40));
  v.view->BeginRegionMode();
  v.Press(v.ClientOf(50, 50));
  v.Drag(v.ClientOf(90, 70));
  EXPECT_EQ(v.view->Region(), QRect(50, 50, 40, 20));
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(v.view, &esc);
  EXPECT_EQ(v.view->Region(), QRect(5, 5, 40, 40));
  EXPECT_FALSE(v.view->InRegionMode());
}

}  // namespace
}  // namespace kptest
