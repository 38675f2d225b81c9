// The processed-frame engine protocol over a synchronous stub SDK.
#include <gtest/gtest.h>

#include <functional>

#include "capture/tools/engines/processed_engine.h"
#include "capture/tools/engines/stub_sdk.h"

namespace kp::capture::test {
namespace {

// An engine whose per-frame work is the test's hook; it can also hold its busy flag by hand.
class ProbeEngine : public CProcessedFrameEngine {
 public:
  using CProcessedFrameEngine::CProcessedFrameEngine;
  std::function<void()> work;
  int frames = 0;
  // Sets the flag that otherwise marks a frame callback at work, so waiting can be tested without
  // a second thread.
  void SetBusy(int b) { m_busy = b; }

 protected:
  // Counts only frames the base class lets through, so an unchanged count shows that the engine
  // skipped a frame.
  void Process(uint8_t*, uint32_t) override {
    ++frames;
    if (work) work();
  }
};

struct ProtocolTest : ::testing::Test {
  StubSdk sdk;
  RecordingEnv rec;
};

TEST_F(ProtocolTest, StartRunsFramesAndStopUnregisters) {
  ProbeEngine e(FakeCamera(), &sdk, rec.Env());
  EXPECT_EQ(e.Start(), 1);
  EXPECT_TRUE(e.IsStarted());
  EXPECT_EQ(sdk.frameCallbacks.size(), 1u);
  EXPECT_EQ(e.BytesPerPixel(), 3);
  std::vector<uint8_t> frame(640 * 480 * 3);
  sdk.DeliverProcessed(frame);
  EXPECT_EQ(e.frames, 1);
  // A second Start on a running engine gives -2 and must not register another callback, since a
  // single Stop has to leave the stub empty.
  EXPECT_EQ(e.Start(), -2);
  EXPECT_EQ(e.Stop(), 1);
  EXPECT_FALSE(e.IsStarted());
  EXPECT_EQ(e.CallbackId(), -1);
  EXPECT_TRUE(sdk.frameCallbacks.empty());
}

TEST_F(ProtocolTest, StopOnNeverStartedEngineReturnsZeroWithFlagsClear) {
  ProbeEngine e(FakeCamera(), &sdk, rec.Env());
  EXPECT_EQ(e.Stop(), 0);
  EXPECT_FALSE(e.IsStarted());
  EXPECT_FALSE(e.IsStopping());
  EXPECT_EQ(e.CallbackId(), -1);
}

TEST_F(ProtocolTest, PauseRemovesCallbackAndStartResumesIt) {
  ProbeEngine e(FakeCamera(), &sdk, rec.Env());
  ASSERT_EQ(e.Start(), 1);
  EXPECT_EQ(e.Pause(1), 1);
  EXPECT_TRUE(sdk.frameCallbacks.empty());
  // IsStopping also reports the paused state: the engine still counts as started, but its callback
  // is gone.
  EXPECT_TRUE(e.IsStopping());
  // A frame that reaches the engine while paused is left alone.
  std::vector<uint8_t> frame(640 * 480 * 3);
  // The engine is called directly because the stub has no callback left to deliver through. This
  // is the case of a frame already on its way when the pause came.
  e.OnFrame(frame.data(), static_cast<uint32_t>(frame.size()));
  EXPECT_EQ(e.frames, 0);
  // The stream changed format while paused: resuming follows it.
  sdk.format.width = 320;
  sdk.format.height = 240;
  // Resuming returns the callback id, which may be 0, and not the 1 of a first start; callers must
  // therefore test for a negative result.
  const int32_t id = e.Start();
  EXPECT_GE(id, 0);
  EXPECT_EQ(id, e.CallbackId());
  EXPECT_FALSE(e.IsStopping());
  EXPECT_EQ(e.FrameWidth(), 320);
  sdk.DeliverProcessed(frame);
  EXPECT_EQ(e.frames, 1);
}

TEST_F(ProtocolTest, PausedThenStoppedFindsNoCallbackAndReturnsZero) {
  ProbeEngine e(FakeCamera(), &sdk, rec.Env());
  ASSERT_EQ(e.Start(), 1);
  e.Pause(1);
  // Pause has already removed the callback, so Stop has nothing to unregister and returns 0, yet
  // it must still clear both flags.
  EXPECT_EQ(e.Stop(), 0);
  EXPECT_FALSE(e.IsStarted());
  EXPECT_FALSE(e.IsStopping());
}

TEST_F(ProtocolTest, ResumeWithUnreadableFormatStaysPaused) {
  ProbeEngine e(FakeCamera(), &sdk, rec.Env());
  ASSERT_EQ(e.Start(), 1);
  e.Pause(1);
  // Resuming reads the format again before it runs. If that fails the engine must stay paused,
  // with a width of 0 and not the old one.
  sdk.formatOk = false;
  EXPECT_EQ(e.Pause(0), 0);
  EXPECT_TRUE(e.IsStopping());
  EXPECT_EQ(e.Width(), 0);
}

TEST_F(ProtocolTest, FailedRegistrationIsNotCountedAsStartedAndSaysSo) {
  struct Case {
    const char* what;
    bool refuse;
    int32_t processedFormat;
    bool formatOk;
  };
  const Case cases[] = {
      {"SDK refuses", true, KORCAM_PIXEL_RGB24, true},
      {"unusable processed format", false, KORCAM_PIXEL_GREY16, true},
      {"format unreadable", false, KORCAM_PIXEL_RGB24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StubSdk s;
    s.refuseAdd = c.refuse;
    s.processedFormat = c.processedFormat;
    s.formatOk = c.formatOk;
    RecordingEnv r;
    ProbeEngine e(FakeCamera(), &s, r.Env());
    EXPECT_EQ(e.Start(), -1);
    EXPECT_FALSE(e.IsStarted());
    EXPECT_EQ(e.Stop(), 0);
    EXPECT_TRUE(s.frameCallbacks.empty());
    // The two refusals with a readable format must leave exactly one debug line each; the
    // unreadable format is not held to that.
    if (c.formatOk) {
      ASSERT_EQ(r.debug.size(), 1u);
    }
  }
}

TEST_F(ProtocolTest, StopTimesOutAfter200SleepsAndKeepsTheCallback) {
  ProbeEngine e(FakeCamera(), &sdk, rec.Env());
  ASSERT_EQ(e.Start(), 1);
  int32_t stopResult = 0;
  // The callback is still at work when the user-interface thread stops the engine.
  e.work = [&] { stopResult = e.Stop(); };
  std::vector<uint8_t> frame(640 * 480 * 3);
  sdk.DeliverProcessed(frame);
  EXPECT_EQ(stopResult, -2);
  EXPECT_EQ(rec.sleeps, 200);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0], "Callback timeout. (deadlock problem)");
  // After a timeout the engine keeps its registration and both flags, because the callback may
  // still be using it. That state is also what lets the later Stop try again.
  EXPECT_TRUE(e.IsStarted());
  EXPECT_TRUE(e.IsStopping());
  EXPECT_EQ(sdk.frameCallbacks.size(), 1u);
  // A later Stop tries again and succeeds once the callback is idle.
  e.work = nullptr;
  EXPECT_EQ(e.Stop(), 1);
}

TEST_F(ProtocolTest, DetachAfterTimedOutStopKeepsTheEngineAlive) {
  ProbeEngine e(FakeCamera(), &sdk, rec.Env());
  ASSERT_EQ(e.Start(), 1);
  e.SetBusy(1);
  // A result of 0 means the SDK still holds a callback into this engine, so the engine must not be
  // destroyed until a later Detach returns 1.
  EXPECT_EQ(e.Detach(), 0);
  EXPECT_EQ(sdk.frameCallbacks.size(), 1u);
  e.SetBusy(0);
  EXPECT_EQ(e.Detach(), 1);
  EXPECT_TRUE(sdk.frameCallbacks.empty());
}

TEST_F(ProtocolTest, WaitIdleCountsTheLastSleep) {
  ProbeEngine e(FakeCamera(), &sdk, rec.Env());
  e.SetBusy(1);
  // The callback finishes during the tenth and last allowed sleep.
  rec.onSleep = [&](int n) {
    if (n == 10) e.SetBusy(0);
  };
  // WaitIdle(100) allows ten sleeps. The flag clears during the tenth, so it has to be checked
  // once more after the last sleep; a loop that looked only before sleeping would report a
  // timeout.
  EXPECT_TRUE(e.WaitIdle(100));
  EXPECT_EQ(rec.sleeps, 10);
  e.SetBusy(1);
  rec.onSleep = nullptr;
  // The counter is reset so that the second wait is measured alone; with the hook removed nothing
  // clears the flag and all ten sleeps are used up.
  rec.sleeps = 0;
  EXPECT_FALSE(e.WaitIdle(100));
  EXPECT_EQ(rec.sleeps, 10);
}

}  // namespace
}  // namespace kp::capture::test
