// The time-lapse schedule under a late timer: every moment is reckoned from
// the start, a late tick does not move the frames after it, and one tick
// never captures twice.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "acquire/model/time_lapse.h"

namespace {

using kp::acquire::CTimeLapse;
using kp::acquire::TimeLapseSettings;

// A one-shot timer the test fires by hand, at whatever time it likes.
class HandTimer : public kp::acquire::ITickTimer {
 public:
  bool Start(int delayMs, std::function<void()> onTick) override {
    dueAt.push_back(now + delayMs);
    tick = std::move(onTick);
    armed = true;
    return true;
  }
  void Stop() override { armed = false; }
  long long NowMs() const override { return now; }
  // The pending tick arrives at `at` (late or on time).
  void FireAt(long long at) {
    ASSERT_TRUE(armed);
    ASSERT_GE(at, dueAt.back());
    now = at;
    armed = false;
    tick();
  }

  long long now = 5000;            // the clock does not start at 0
  std::vector<long long> dueAt;  // when each Start asked to be called
  bool armed = false;
  std::function<void()> tick;
};

struct ScheduledSeries {
  HandTimer timer;
  std::vector<long long> captures;
  CTimeLapse lapse{timer, [this] { captures.push_back(timer.now); }, [] { return false; }};
};

TEST(TimeLapseSchedule, LateTicksDoNotMoveTheFramesAfterThem) {
  ScheduledSeries s;
  TimeLapseSettings settings{4.0, 1.0};  // 5 frames, due 1 .. 5 s after the start
  ASSERT_TRUE(s.lapse.Start(settings));
  // Each tick arrives late by its own amount, as a busy window thread delivers them.
  const long long lateBy[] = {100, 450, 0, 900, 30};
  for (int k = 1; k <= 5; ++k) s.timer.FireAt(5000 + 1000LL * k + lateBy[k - 1]);
  EXPECT_EQ(s.captures, (std::vector<long long>{6100, 7450, 8000, 9900, 10030}));
  // The series asked for every moment on the start's grid, the end (6 s) included.
  EXPECT_EQ(s.timer.dueAt, (std::vector<long long>{6000, 7000, 8000, 9000, 10000, 11000}));
  s.timer.FireAt(11000);
  EXPECT_FALSE(s.lapse.Running());
  EXPECT_EQ(s.lapse.Taken(), 5);
  EXPECT_EQ(s.lapse.Skipped(), 0);
}

TEST(TimeLapseSchedule, ATickLaterThanAnIntervalCapturesOnceAndSkipsThePassedMoments) {
  ScheduledSeries s;
  TimeLapseSettings settings{4.0, 1.0};
  ASSERT_TRUE(s.lapse.Start(settings));
  s.timer.FireAt(6000);  // frame 1 on time
  s.timer.FireAt(9500);  // frame 2 was due at 7 s; 8 and 9 s passed meanwhile
  EXPECT_EQ(s.captures, (std::vector<long long>{6000, 9500}));
  EXPECT_EQ(s.lapse.Done(), 4);
  EXPECT_EQ(s.lapse.Skipped(), 2);
  EXPECT_EQ(s.timer.dueAt.back(), 10000) << "the next frame keeps its own moment";
  s.timer.FireAt(10000);
  s.timer.FireAt(11000);
  EXPECT_FALSE(s.lapse.Running());
  EXPECT_EQ(s.captures, (std::vector<long long>{6000, 9500, 10000}));
  EXPECT_EQ(s.lapse.Taken(), 3);
}

TEST(TimeLapseSchedule, ThreeFramesAtOneSecondEndAtFourSeconds) {
  ScheduledSeries s;
  TimeLapseSettings settings{2.0, 1.0};
  ASSERT_TRUE(s.lapse.Start(settings));
  EXPECT_EQ(s.lapse.Total(), 3);
  for (long long at : {6000, 7000, 8000, 9000}) s.timer.FireAt(at);
  EXPECT_EQ(s.captures, (std::vector<long long>{6000, 7000, 8000}));
  EXPECT_FALSE(s.lapse.Running());
  EXPECT_FALSE(s.timer.armed);
}

}  // namespace
