/*
 * Checks two layers of gamma handling: the arithmetic that stretches a 256-entry channel to the
 * ramp size of a CRTC, and the XRandR service that loads such ramps into a display. The arithmetic
 * is compared with values worked out by hand. The service is first asked for a display that does
 * not answer, then run against a private Xvfb, where a ramp is set, read back and compared with
 * the resampler's own output. That last test skips when no server comes up.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/xgamma/xrandr_gamma.h"

extern char** environ;

namespace kp::sys {
namespace {

TEST(ResampleGammaChannel, ReadsTheRampAtTheCrtcsOwnSize) {
  const GammaRamp identity = ScreenGammaRamp(100);  // entry i = 257 i
  const GammaRamp two = ScreenGammaRamp(200);
  const struct {
    const GammaRamp* ramp;
    int channel, size, j;
    unsigned expected;
  } cases[] = {
      // Identity: 65535 j / (size - 1), rounded.
      {&identity, 0, 1024, 0, 0},
      {&identity, 1, 1024, 1, 64},         // 64.06
      {&identity, 2, 1024, 512, 32800},    // 32799.53
      {&identity, 0, 1024, 1023, 65535},
      {&identity, 0, 2, 1, 65535},
      {&identity, 0, 16, 5, 21845},        // 65535 x 5 / 15
      // Gamma 2: between entries 74 (35303) and 75 (35541) at 0.78006.
      {&two, 0, 1024, 300, 35489},
      {&two, 1, 256, 74, 35303},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size=" << c.size << " j=" << c.j);
    // Entry j of the result sits at position 255 j / (size - 1) of the source and is interpolated
    // there. For size 1024 and j = 300 that is 74.78006, so 35303 + 0.78006 x 238 = 35488.65,
    // rounded to 35489.
    const std::vector<std::uint16_t> out = ResampleGammaChannel(*c.ramp, c.channel, c.size);
    ASSERT_EQ(out.size(), static_cast<size_t>(c.size));
    EXPECT_EQ(out[static_cast<size_t>(c.j)], c.expected);
  }
  const std::vector<std::uint16_t> same = ResampleGammaChannel(two, 2, 256);
  // The three channels lie one after another, 256 entries each, so channel 2 starts at entry 512.
  // At size 256 each position falls on an entry and nothing changes.
  EXPECT_EQ(same, std::vector<std::uint16_t>(two.begin() + 512, two.end()));
  // A size of zero, or a channel past 2, gives an empty vector.
  EXPECT_TRUE(ResampleGammaChannel(two, 0, 0).empty());
  EXPECT_TRUE(ResampleGammaChannel(two, 3, 256).empty());
}

TEST(XRandrScreenGamma, WithoutADisplayThereIsNoServiceAndTheNoOpStays) {
  std::string why;
  EXPECT_EQ(XRandrScreenGamma::Open(":65000", &why), nullptr);
  EXPECT_EQ(why, "no X display");
  EXPECT_FALSE(ApplyScreenGamma(150));
}

// An Xvfb of our own on a display number it picks itself.
class OwnXvfb {
 public:
  // Each failure on the way leaves m_name empty, which the test takes as its cue to skip.
  OwnXvfb() {
    int fds[2];
    if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0) return;
    // The write end has no close-on-exec flag, so the server inherits it under this same number.
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "640x480x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&m_pid, "/usr/bin/Xvfb", &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    // With our copy of the write end gone, a server that dies early ends the pipe: poll returns at
    // once and read gives 0, instead of using up the 20 seconds.
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char buf[32] = {};
    if (m_pid && poll(&p, 1, 20000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0) {
      // atoi stops at the line end, so "99\n" becomes ":99".
      m_name = ":" + std::to_string(std::atoi(buf));
    }
    // Kept open: the server may write the rest of its line later, and a
    // closed pipe ends it.
    m_pipe = fds[0];
  }
  ~OwnXvfb() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_pipe >= 0) close(m_pipe);
  }
  const std::string& Name() const { return m_name; }

 private:
  pid_t m_pid = 0;
  int m_pipe = -1;
  std::string m_name;
};

TEST(XRandrScreenGamma, SetsEveryCrtcOrExplainsWhyNot) {
  OwnXvfb server;
  if (server.Name().empty()) GTEST_SKIP() << "no Xvfb to test against";
  std::string why;
  std::unique_ptr<XRandrScreenGamma> service;
  service = XRandrScreenGamma::Open(server.Name().c_str(), &why);
  if (!service) {
    // A server without CRTC gamma: the reason is one of the expected ones.
    EXPECT_TRUE(why == "the display has no RandR 1.2" || why == "no CRTC of the display takes a gamma ramp")
        << why << " on " << server.Name();
    return;
  }
  ASSERT_GT(service->CrtcCount(), 0);
  const GammaRamp ramp = ScreenGammaRamp(180);
  ASSERT_TRUE(service->SetRamp(ramp));
  std::vector<std::uint16_t> r, g, b;
  ASSERT_TRUE(service->ReadRamp(0, r, g, b));
  // The service must load just what the resampler gives for this CRTC's own size.
  EXPECT_EQ(r, ResampleGammaChannel(ramp, 0, service->GammaSize(0)));
  EXPECT_EQ(b, ResampleGammaChannel(ramp, 2, service->GammaSize(0)));
  ASSERT_TRUE(service->SetRamp(ScreenGammaRamp(100)));
  ASSERT_TRUE(service->ReadRamp(0, r, g, b));
  // The identity ramp ends at 65535 whatever the size, so this also shows that the second ramp
  // replaced the first.
  EXPECT_EQ(g.back(), 65535);
  EXPECT_EQ(g[g.size() / 2], ResampleGammaChannel(ScreenGammaRamp(100), 1, service->GammaSize(0))[g.size() / 2]);
}

}  // namespace
}  // namespace kp::sys
