// Annotations whose coordinates lie far outside the picture (documents and
// tags files hold them up to 2^24): a repaint does the work of what it
// paints, not of the outline's length.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "measure/model/draw_obj_list.h"
#include "measure/render/draw_painter.h"
#include "platform/system/archive.h"
#include "support/test_env.h"

namespace kp {
namespace {

// Far beyond any repaint of the objects below, and far below the walk of
// every pixel of their outlines.
constexpr int kCeilingMs = 60'000;

std::vector<std::uint8_t> ReadCorpus(const std::string& name) {
  std::ifstream in(kp::test::DataDir() / "fuzz" / "annotations" / name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A repaint of the image view over a 64 x 32 picture, zoomed by 3 and
// scrolled, in a 320 x 240 window: its transform and device.
void RepaintView(const CDrawObjList& list) {
  QImage window(320, 240, QImage::Format_RGB32);
  window.fill(Qt::white);
  QPainter p(&window);
  p.translate(64, 72);
  p.scale(3, 3);
  DrawAnnotations(p, list, false);
}

// Whether `repaint` ends within the ceiling, run in a child process that is
// stopped when it does not.
bool EndsWithinCeiling(const std::function<void()>& repaint) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    repaint();
    const char done = 1;
    (void)!write(fds[1], &done, 1);
    _exit(0);
  }
  close(fds[1]);
  pollfd wait{fds[0], POLLIN, 0};
  char done = 0;
  const bool ended = poll(&wait, 1, kCeilingMs) == 1 && read(fds[0], &done, 1) == 1 && done == 1;
  close(fds[0]);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FarAnnotations, DashedOutlinesFarOutRepaintWithinACeilingOnlyAHangReaches) {
  struct Case {
    const char* name;
    std::function<void(CDrawObjList&)> make;
  };
  auto fromFile = [](const char* name) {
    return [name](CDrawObjList& list) {
      CArchive ar = CArchive::FromBytes(ReadCorpus(name));
      ASSERT_TRUE(list.Serialize(ar)) << name;
      ASSERT_EQ(list.Objects().size(), 1u) << name;
      EXPECT_NE(list.Objects()[0]->m_lineStyle, 0) << name << " is dashed";
    };
  };
  const std::vector<Case> cases = {
      {"the 100-point dashed polygon of a document", fromFile("dashed-polygon-far-out")},
      {"the dashed rectangle of a document", fromFile("dashed-rectangle-far-out")},
      // 4096 sides of 2^25 pixels each: a walk of every pixel takes hours.
      {"a 4096-point dashed polygon zigzagging across the whole range, selected",
       [](CDrawObjList& list) {
         auto poly = std::make_unique<CDrawPoly>(DrawRect{0, 0, 0, 0});
         for (int i = 0; i < 4096; ++i) {
           const int far = 1 << 24;
           poly->AddPoint({i % 2 ? far : -far, (i / 2) % 2 ? far - i : -far + i});
         }
         poly->m_lineStyle = 3;
         poly->m_penWidthX = 2;
         poly->m_fill = 0;
         list.Add(std::move(poly), true);
       }},
  };
  for (const Case& c : cases) {
    CDrawObjList list;
    c.make(list);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(EndsWithinCeiling([&] { RepaintView(list); })) << c.name;
  }
}

}  // namespace
}  // namespace kp
