/*
 * Drives a time-lapse series on a clock that stands still until the test moves it, so minutes of
 * recording are checked at once and to the millisecond. CTimeLapse starts the clock's timer, and
 * each tick calls back into the series, which asks whether a capture is running and then captures
 * or skips. The captures land in a list of clock times that the tests compare with the expected
 * schedule. The last two tests cover how the settings are stored in a profile and limited to at
 * least one second.
 */
#include "acquire/model/time_lapse.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/system/profile.h"

namespace {

using kp::acquire::CTimeLapse;
using kp::acquire::TimeLapseSettings;

// A clock the test moves by hand: Advance fires the timer once per whole
// period passed, at the times a window timer would.
class ManualClock : public kp::acquire::ITickTimer {
 public:
  bool Start(int periodMs, std::function<void()> onTick) override {
    if (refuse) return false;
    period = periodMs;
    next = now + periodMs;
    tick = std::move(onTick);
    running = true;
    return true;
  }
  void Stop() override { running = false; }
  long long NowMs() const override { return now; }
  void Advance(int ms) {
    const long long end = now + ms;
    // Running is tested again before each tick, because the tick itself may call Stop, and a
    // series that has ended must get no further ticks.
    while (running && next <= end) {
      now = next;
      // The next time is set before the tick is called, so that a Start made from inside the tick
      // has the last word on it.
      next += period;
      tick();
    }
    now = end;
  }

  bool refuse = false;
  bool running = false;
  int period = 0;
  long long now = 0, next = 0;
  std::function<void()> tick;
};

// The clock stands before the series because members are built in that order and the series is
// given the clock. Both callbacks hold this, so a Series must stay where it was built.
struct Series {
  ManualClock clock;
  std::vector<long long> captures;  // clock times of the captures
  std::set<long long> busyAt;       // a capture still runs at these times
  CTimeLapse lapse{clock, [this] { captures.push_back(clock.now); },
                   [this] { return busyAt.count(clock.now) > 0; }};
};

// Three intervals fit into ten seconds, and one more frame closes the series: 10 / 3 gives 3, plus
// 1 is 4. The first frame comes one interval after the start, and the series ends one interval
// after the last: 12 + 3 = 15 s.
TEST(TimeLapse, TenSecondsEveryThreeTakesFourFramesAndStopsAtFifteen) {
  Series s;
  TimeLapseSettings settings{10.0, 3.0};
  ASSERT_TRUE(s.lapse.Start(settings));
  EXPECT_EQ(s.clock.period, 3000);
  EXPECT_EQ(s.lapse.Total(), 4);
  s.clock.Advance(14999);
  EXPECT_TRUE(s.lapse.Running());
  s.clock.Advance(1);
  EXPECT_FALSE(s.lapse.Running());
  EXPECT_FALSE(s.clock.running);
  EXPECT_EQ(s.captures, (std::vector<long long>{3000, 6000, 9000, 12000}));
}

TEST(TimeLapse, ElevenFramesForTenSecondsAtOneAndTheFirstTickLeavesElevenSeconds) {
  Series s;
  TimeLapseSettings settings{10.0, 1.0};
  ASSERT_TRUE(s.lapse.Start(settings));
  s.clock.Advance(1000);
  EXPECT_EQ(s.lapse.Done(), 1);
  EXPECT_EQ(s.lapse.Total(), 11);
  // The series of 11 frames ends at 12 s, so 11 s are left after the tick at 1 s.
  EXPECT_EQ(s.lapse.SecondsToGo(), 11);
  s.clock.Advance(60000);
  EXPECT_EQ(s.captures.size(), 11u);
  EXPECT_EQ(s.captures.back(), 11000);
}

TEST(TimeLapse, ATickThatFindsACaptureRunningIsSkippedNotTaken) {
  Series s;
  s.busyAt = {2000, 3000};
  TimeLapseSettings settings{4.0, 1.0};
  ASSERT_TRUE(s.lapse.Start(settings));
  s.clock.Advance(3000);
  // Done counts the moments that have passed, taken or skipped: 1 + 2 = 3.
  EXPECT_EQ(s.lapse.Done(), 3);
  EXPECT_EQ(s.lapse.Skipped(), 2);
  EXPECT_EQ(s.lapse.Taken(), 1);
  s.clock.Advance(10000);
  // Five frames of the series: taken at 1, 4 and 5 s; 2 and 3 s skipped.
  EXPECT_EQ(s.captures, (std::vector<long long>{1000, 4000, 5000}));
  EXPECT_EQ(s.lapse.Taken(), 3);
  EXPECT_EQ(s.lapse.Skipped(), 2);
}

TEST(TimeLapse, ShortValuesAreRaisedToOneSecond) {
  Series s;
  TimeLapseSettings settings{0.5, 0.2};
  ASSERT_TRUE(s.lapse.Start(settings));
  // Start writes the raised values back into the caller's settings. One second at one second then
  // gives 1 / 1 + 1 = 2 frames.
  EXPECT_EQ(settings.duration, 1.0);
  EXPECT_EQ(settings.interval, 1.0);
  EXPECT_EQ(s.clock.period, 1000);
  s.clock.Advance(10000);
  EXPECT_EQ(s.captures.size(), 2u);
}

TEST(TimeLapse, NoTimerMeansNoSeriesAndAbortWhileIdleDoesNothing) {
  Series s;
  s.clock.refuse = true;
  TimeLapseSettings settings{10.0, 1.0};
  EXPECT_FALSE(s.lapse.Start(settings));
  EXPECT_FALSE(s.lapse.Running());
  s.lapse.Abort();
  EXPECT_FALSE(s.lapse.Running());
  // These settings would make 11 frames, but a refused timer leaves the total at 0.
  EXPECT_EQ(s.lapse.Total(), 0);
}

TEST(TimeLapse, AbortStopsTheSeriesAtOnce) {
  Series s;
  TimeLapseSettings settings{10.0, 1.0};
  ASSERT_TRUE(s.lapse.Start(settings));
  s.clock.Advance(2500);
  s.lapse.Abort();
  s.clock.Advance(20000);
  EXPECT_EQ(s.captures.size(), 2u);
  EXPECT_FALSE(s.clock.running);
}

TEST(TimeLapseSettings, StoredInMillisecondsAndNeverBelowOneSecond) {
  kp::sys::Profile profile("acquire-time-lapse-test");
  EXPECT_EQ(kp::acquire::LoadTimeLapseSettings(profile).duration, 10.0);
  EXPECT_EQ(kp::acquire::LoadTimeLapseSettings(profile).interval, 1.0);
  kp::acquire::SaveTimeLapseSettings({0.5, 2.75}, profile);
  // The 0.5 s is raised before it is written. Reading with a default of 0 makes a missing entry
  // fail.
  EXPECT_EQ(profile.GetProfileInt("TIME_LAPSE", "DURATION", 0), 1000);
  EXPECT_EQ(profile.GetProfileInt("TIME_LAPSE", "INTERVAL", 0), 2750);
  const TimeLapseSettings back = kp::acquire::LoadTimeLapseSettings(profile);
  EXPECT_EQ(back.duration, 1.0);
  EXPECT_EQ(back.interval, 2.75);
}

TEST(TimeLapseSettings, StoredValuesBelowOneSecondAreReadAsOneSecond) {
  const struct {
    int stored_ms;
    // 999 ms lies just below the limit and is raised, while 1500 ms passes through as 1.5 s.
    // Negative values end at one second too.
    double seconds;
  } cases[] = {{0, 1.0}, {-5000, 1.0}, {999, 1.0}, {-2147483647, 1.0}, {1000, 1.0}, {1500, 1.5}};
  kp::sys::Profile profile("acquire-time-lapse-read-test");
  for (const auto& c : cases) {
    profile.WriteProfileInt("TIME_LAPSE", "DURATION", c.stored_ms);
    profile.WriteProfileInt("TIME_LAPSE", "INTERVAL", c.stored_ms);
    const TimeLapseSettings s = kp::acquire::LoadTimeLapseSettings(profile);
    EXPECT_EQ(s.duration, c.seconds) << c.stored_ms;
    EXPECT_EQ(s.interval, c.seconds) << c.stored_ms;
  }
}

}  // namespace
