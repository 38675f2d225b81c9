// The time-lapse schedule under a late or early timer: frames keep their
// places on the start's grid but never come closer than one interval, an
// early tick takes nothing, and one tick never captures twice.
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
  // The pending tick arrives at `at` (early, late or on time).
  void FireAt(long long at) {
    ASSERT_TRUE(armed);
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

// A timer late by its own amount at each tick, as a busy window thread
// delivers them: each frame keeps its place on the start's grid unless the
// tick before it came late, and then it comes one interval after that tick,
// never sooner.
TEST(TimeLapseSchedule, ALateTickDelaysTheNextFrameRatherThanCrowdingIt) {
  ScheduledSeries s;
  TimeLapseSettings settings{4.0, 1.0};  // 5 frames, due 1 .. 5 s after the start at 5000
  ASSERT_TRUE(s.lapse.Start(settings));
  const long long lateBy[] = {100, 450, 0, 300, 30};
  for (long long late : lateBy) s.timer.FireAt(s.timer.dueAt.back() + late);
  EXPECT_EQ(s.captures, (std::vector<long long>{6100, 7550, 8550, 9850, 10880}));
  // Asked for: the grid (6000), else one interval after the tick before.
  EXPECT_EQ(s.timer.dueAt, (std::vector<long long>{6000, 7100, 8550, 9550, 10850, 11880}));
  s.timer.FireAt(11880);
  EXPECT_FALSE(s.lapse.Running());
  EXPECT_EQ(s.lapse.Taken(), 5);
  EXPECT_EQ(s.lapse.Skipped(), 0);
}

// A coarse timer may fire a little before its delay: the tick then waits for
// the rest of its moment and takes nothing early.
TEST(TimeLapseSchedule, AnEarlyTickWaitsForTheRestOfItsMoment) {
  ScheduledSeries s;
  TimeLapseSettings settings{2.0, 1.0};  // 3 frames
  ASSERT_TRUE(s.lapse.Start(settings));
  for (long long due : {6000, 7000, 8000}) {
    s.timer.FireAt(due - 150);
    EXPECT_EQ(s.timer.dueAt.back(), due) << "the rest of the moment is asked for";
    s.timer.FireAt(due);
  }
  EXPECT_EQ(s.captures, (std::vector<long long>{6000, 7000, 8000}));
  s.timer.FireAt(8990);  // the end, early too
  EXPECT_TRUE(s.lapse.Running());
  s.timer.FireAt(9000);
  EXPECT_FALSE(s.lapse.Running());
  EXPECT_EQ(s.lapse.Record(), (std::vector<CTimeLapse::Frame>{{6000, true}, {7000, true}, {8000, true}}));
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
  EXPECT_EQ(s.timer.dueAt.back(), 10500) << "the last frame comes one interval after the late tick";
  s.timer.FireAt(10500);
  s.timer.FireAt(11500);
  EXPECT_FALSE(s.lapse.Running());
  EXPECT_EQ(s.captures, (std::vector<long long>{6000, 9500, 10500}));
  EXPECT_EQ(s.lapse.Taken(), 3);
  // Every frame of the five is accounted for.
  EXPECT_EQ(s.lapse.Record(), (std::vector<CTimeLapse::Frame>{
                                  {6000, true}, {9500, true}, {9500, false}, {9500, false}, {10500, true}}));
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
