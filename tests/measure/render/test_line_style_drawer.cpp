// The dash engine: runs counted in pixel steps along a line's major axis,
// the pattern carried from one segment to the next, restarted by a move; the
// dashes in view those of the whole walk, however far the lines reach.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "measure/render/line_style_drawer.h"

namespace kp {
namespace {

// A 1-pixel black pen on white, no smoothing: a pixel is either drawn or not.
struct Canvas {
  QImage image{40, 40, QImage::Format_RGB32};
  QPainter painter;
  CLineStyleDrawer drawer;
  explicit Canvas(const std::vector<int>& runs) {
    image.fill(Qt::white);
    painter.begin(&image);
    painter.setPen(QPen(Qt::black, 1));
    drawer.Init(&painter, runs);
  }
  bool Drawn(int x, int y) {
    if (painter.isActive()) painter.end();
    return image.pixel(x, y) == qRgb(0, 0, 0);
  }
};

TEST(LineStyleDrawer, DiagonalDashesCountStepsAlongTheMajorAxis) {
  Canvas c({8, 8});
  c.drawer.MoveTo(2, 2);
  c.drawer.LineTo(30, 30);
  // 8 steps drawn, 8 skipped, 8 drawn, the last 4 steps a partial gap.
  for (int i : {2, 6, 9}) EXPECT_TRUE(c.Drawn(i, i)) << i;
  for (int i : {12, 14, 17}) EXPECT_FALSE(c.Drawn(i, i)) << i;
  for (int i : {19, 22, 25}) EXPECT_TRUE(c.Drawn(i, i)) << i;
  for (int i : {28, 30}) EXPECT_FALSE(c.Drawn(i, i)) << i << ": a line ending in a gap shows nothing of it";
}

TEST(LineStyleDrawer, ThePatternCarriesOverCornersAndAMoveRestartsIt) {
  Canvas c({8, 8});
  c.drawer.MoveTo(2, 2);
  c.drawer.LineTo(7, 2);   // 5 steps of the first dash
  c.drawer.LineTo(7, 30);  // 3 more, then the gap
  EXPECT_TRUE(c.Drawn(5, 2));
  EXPECT_TRUE(c.Drawn(7, 4));
  EXPECT_FALSE(c.Drawn(7, 8));
  EXPECT_FALSE(c.Drawn(7, 12));
  EXPECT_TRUE(c.Drawn(7, 16));
  EXPECT_TRUE(c.Drawn(7, 29)) << "the partly drawn dash at the end shows";
  Canvas r({8, 8});
  r.drawer.Rect(2, 2, 30, 30, 0);
  // Every side starts with a dash at its first corner.
  EXPECT_TRUE(r.Drawn(5, 2));    // top, from the left
  EXPECT_TRUE(r.Drawn(30, 5));   // right, from the top
  EXPECT_TRUE(r.Drawn(27, 30));  // bottom, from the right
  EXPECT_TRUE(r.Drawn(2, 27));   // left, from the bottom
  EXPECT_FALSE(r.Drawn(14, 2));
}

TEST(LineStyleDrawer, WithoutRunsALineIsDrawnInOnePiece) {
  Canvas c({});
  c.drawer.MoveTo(2, 5);
  c.drawer.LineTo(30, 5);
  for (int x = 2; x <= 30; ++x) EXPECT_TRUE(c.Drawn(x, 5)) << x;
}

// ---- work bounded by what is painted ----

// The walk as it was before lines were bounded by the view: every pixel of
// every line stepped through, every run stroked. The dashes on screen must
// stay exactly these.
class WholeWalk {
 public:
  WholeWalk(QPainter& painter, std::vector<int> runs) : m_painter(painter), m_runs(std::move(runs)) { Restart(); }
  void MoveTo(int x, int y) {
    Restart();
    m_current = m_position = QPoint(x, y);
  }
  void LineTo(int x, int y) {
    const int dx = x - m_current.x(), dy = y - m_current.y();
    const bool alongY = std::abs(dx) < std::abs(dy);
    const int major = alongY ? std::abs(dy) : std::abs(dx), minor = alongY ? std::abs(dx) : std::abs(dy);
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int error = major;
    for (int step = 1; step <= major; ++step) {
      error -= minor;
      if (error <= 0) {
        if (alongY) {
          m_current.rx() += sx;
        } else {
          m_current.ry() += sy;
        }
        error += major;
      }
      if (alongY) {
        m_current.ry() += sy;
      } else {
        m_current.rx() += sx;
      }
      if (--m_left > 0) continue;
      m_index = (m_index + 1) % m_runs.size();
      m_left = std::max(m_runs[m_index], 1);
      if (m_index % 2 == 1) Stroke();
      m_position = m_current;
      if (step == major) return;
    }
    if (m_index % 2 == 0) Stroke();
    m_position = m_current;
  }

 private:
  void Restart() {
    m_index = 0;
    m_left = std::max(m_runs[0], 1);
  }
  void Stroke() { m_painter.drawLine(m_position, m_current); }
  QPainter& m_painter;
  std::vector<int> m_runs;
  size_t m_index = 0;
  int m_left = 0;
  QPoint m_current, m_position;
};

// A path of moves and lines in drawing coordinates.
struct Step {
  bool move;
  int x, y;
};

// A view of 160 x 120 device pixels onto the drawing: scrolled and zoomed
// as the image view sets its painter, optionally with y pointing up (as the
// annotations draw) and a partly repainted window.
struct View {
  QPointF origin;
  double zoom = 1;
  bool yUp = false;
  QRect repainted;  // empty: the whole view
};

struct PenSpec {
  int width;  // 0: cosmetic, one device pixel
  Qt::PenCapStyle cap;
};

template <typename Walker>
QImage Paint(const View& v, const PenSpec& pen, const std::vector<Step>& path, Walker&& walker) {
  QImage out(160, 120, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  if (!v.repainted.isEmpty()) p.setClipRect(v.repainted);
  p.translate(v.origin);
  p.scale(v.zoom, v.yUp ? -v.zoom : v.zoom);
  QPen q(Qt::black, pen.width);
  q.setCapStyle(pen.cap);
  if (pen.width == 0) q.setCosmetic(true);
  p.setPen(q);
  walker(p, path);
  return out;
}

TEST(LineStyleDrawer, DashesInViewAreThoseOfTheWholeWalk) {
  constexpr int kFar = 1 << 20;
  struct Case {
    const char* name;
    std::vector<int> runs;
    View view;
    PenSpec pen;
    std::vector<Step> path;
  };
  const std::vector<Case> cases = {
      {"scrolled: the pattern comes into view from far outside",
       {9, 4, 2, 4},
       {{-300, -200}, 1, false, {}},
       {0, Qt::FlatCap},
       {{true, -kFar, 250}, {false, 400, 260}, {false, 380, kFar}, {false, 350, 230}, {false, 330, 215}}},
      {"zoomed in on a long diagonal",
       {7, 5},
       {{-4 * 1000, -4 * 990}, 4, false, {}},
       {0, Qt::FlatCap},
       {{true, -kFar + 3, -kFar}, {false, kFar, kFar - 5}}},
      {"zoomed out, steep lines both ways",
       {6, 3, 1, 3},
       {{80, 60}, 0.25, false, {}},
       {0, Qt::FlatCap},
       {{true, -kFar, -kFar / 2}, {false, 100, 17}, {false, -37, kFar}, {false, 5, -kFar}}},
      {"a part of the window repainted",
       {5, 5},
       {{0, 0}, 1, false, QRect(50, 30, 40, 25)},
       {0, Qt::FlatCap},
       {{true, -kFar, 41}, {false, kFar, 43}, {true, 71, -kFar}, {false, 69, kFar}}},
      {"a wide flat pen, y up",
       {30, 12},
       {{-20, 200}, 1, true, {}},
       {9, Qt::FlatCap},
       {{true, -kFar, 100}, {false, 40, 100}, {false, 40, -kFar}, {false, 120, 150}, {false, 300, 150}}},
      {"a wide round pen whose caps reach into the view",
       {2, 20},
       {{0, 0}, 1, false, {}},
       {11, Qt::RoundCap},
       {{true, -kFar, -4}, {false, kFar, -4}, {true, 165, -kFar}, {false, 165, kFar}}},
      {"one dash longer than the view",
       {900, 700},
       {{-5000, 0}, 1, false, {}},
       {0, Qt::FlatCap},
       {{true, 3000, 50}, {false, 9000, 70}, {false, 3000, 90}}},
      {"a line ending on a run boundary, then one of no length, then moves",
       {4, 4},
       {{0, 0}, 1, false, {}},
       {0, Qt::FlatCap},
       {{true, 10, 10},
        {false, 18, 10},
        {false, 18, 10},
        {true, 18, 14},
        {false, 18, 26},
        {true, -kFar, 60},
        {false, 150, 60}}},
  };
  for (const Case& c : cases) {
    const QImage expected = Paint(c.view, c.pen, c.path, [&](QPainter& p, const std::vector<Step>& path) {
      WholeWalk walk(p, c.runs);
      for (const Step& s : path) s.move ? walk.MoveTo(s.x, s.y) : walk.LineTo(s.x, s.y);
    });
    const QImage drawn = Paint(c.view, c.pen, c.path, [&](QPainter& p, const std::vector<Step>& path) {
      CLineStyleDrawer drawer;
      drawer.Init(&p, c.runs);
      for (const Step& s : path) s.move ? drawer.MoveTo(s.x, s.y) : drawer.LineTo(s.x, s.y);
    });
    int inked = 0;
    for (int y = 0; y < expected.height(); ++y)
      for (int x = 0; x < expected.width(); ++x) inked += expected.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(inked, 20) << c.name << ": the case shows no dashes";
    EXPECT_EQ(drawn, expected) << c.name;
  }
}

}  // namespace
}  // namespace kp
