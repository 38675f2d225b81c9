// File numbering, names, progress texts and the movie player's formulas.
#include <gtest/gtest.h>

#include <set>

#include "capture/model/movie_rules.h"

using namespace kp::capture;

namespace {

// Checks the movie formulas with plain values: no camera, window or disk is involved, since file
// presence is answered by a lambda. In the numbering tests one counter carries the state:
// SkipUsedIndexes moves it forward past names that exist, and BuildIndexedName then turns start +
// counter x interval into the name. The skip therefore has to run before the name is built. The
// other tests feed tables of inputs to the naming, duration, progress and player functions and
// compare exact results.
TEST(MovieNumbering, SkipsPresentFilesByTheInterval) {
  // Start 10, interval 5, run10.avi present: the recording goes to run15.avi, the next to run20.avi.
  std::set<std::string> present = {"/v/run10.avi"};
  auto exists = [&](const std::string& p) { return present.count(p) > 0; };
  int32_t counter = 0;
  // The counter is passed by reference and moves from 0 to 1 here, because 10 + 0 x 5 is taken and
  // 10 + 1 x 5 is free.
  ASSERT_TRUE(SkipUsedIndexes("/v/run.avi", 10, 5, counter, exists));
  EXPECT_EQ(BuildIndexedName("/v/run.avi", 10, 5, counter), "/v/run15.avi");
  ++counter;  // one recording made
  present.insert("/v/run15.avi");
  ASSERT_TRUE(SkipUsedIndexes("/v/run.avi", 10, 5, counter, exists));
  EXPECT_EQ(BuildIndexedName("/v/run.avi", 10, 5, counter), "/v/run20.avi");
}

TEST(MovieNumbering, IntervalZeroOnAPresentFileStops) {
  int32_t counter = 0;
  // With interval 0 each counter value gives run3.avi again, so no step can reach a free name. The
  // function has to return false instead of searching on; with the name free, the same interval is
  // accepted.
  EXPECT_FALSE(SkipUsedIndexes("/v/run.avi", 3, 0, counter, [](const std::string& p) { return p == "/v/run3.avi"; }));
  EXPECT_TRUE(SkipUsedIndexes("/v/run.avi", 3, 0, counter, [](const std::string&) { return false; }));
}

TEST(MovieNumbering, NumberGoesBeforeTheFileNamesLastDot) {
  struct Case {
    const char* name;
    int32_t start, interval, counter;
    const char* expected;
  } cases[] = {
      {"/v/run.avi", 0, 1, 0, "/v/run0.avi"},
      {"/v/run.x.kvi", 7, 2, 3, "/v/run.x13.kvi"},
      {"/v/run", 1, 1, 4, "/v/run5"},
      {"/data.2024/run", 0, 1, 2, "/data.2024/run2"},  // the folder's dot is not the name's
      {"/v/run.avi", -5, 1, 2, "/v/run-3.avi"},
  };
  // The number is start + counter x interval, so 7 + 3 x 2 gives 13 and -5 + 2 x 1 gives -3, sign
  // included. Without a dot in the file name the number goes at the end.
  for (const Case& c : cases) EXPECT_EQ(BuildIndexedName(c.name, c.start, c.interval, c.counter), c.expected) << c.name;
}

TEST(MovieNames, TemporaryKindAndChosenNames) {
  EXPECT_EQ(TemporaryName("/v/slide12.avi"), "/v/slide12.tmp");
  EXPECT_EQ(TemporaryName("/v/run.kvi"), "/v/run.tmp");
  EXPECT_EQ(NameForKind("/v/run.kvi", kMovieAvi24), "/v/run.avi");
  EXPECT_EQ(NameForKind("/v/run", kMovieXvid), "/v/run.avi");
  EXPECT_EQ(NameForKind("/v/run.avi", kMovieRaw), "/v/run.kvi");
  EXPECT_EQ(NameForKind("/v/run.avi", kMovieAvi32), "/v/run.avi");
  // An empty name stays empty and does not become a bare extension.
  EXPECT_EQ(NameForKind("", kMovieAvi32), "");
  EXPECT_EQ(ChosenName("/v/a.avi", kMovieRaw), "/v/a.kvi");
  EXPECT_EQ(ChosenName("/v/a", kMovieAvi24), "/v/a.avi");
}

TEST(MovieNames, OtherDurationMustBeAPositiveNumber) {
  struct Case {
    const char* text;
    int32_t seconds;
  } cases[] = {{"45", 45}, {"0", 0}, {"", 0}, {"abc", 0}, {"12s", 0}, {"-5", 0}, {"99999999999", 0}};
  // The whole text has to be a number above zero that fits 32 bits. 0 is the answer for refused
  // text, so trailing letters as in 12s are not read as 12.
  for (const Case& c : cases) EXPECT_EQ(ParseDuration(c.text), c.seconds) << c.text;
}

TEST(MovieProgress, AFifteenSecondRecordingCountsToFourteenAndEndsOnTheFifteenthTick) {
  const std::string t = "Capturing AVI file... Please be patient.";
  EXPECT_EQ(ProgressStartText(t, 15), t + " (0 s/ 15 s)");
  int32_t elapsed = 0;
  std::vector<std::string> labels;
  int ticks = 0;
  for (;;) {
    ++ticks;
    // The check comes before the label and is already true at elapsed 14, so a label with 15s is
    // never made. Labels show elapsed + 1, which is why the first reads 1s.
    if (ProgressFinished(elapsed, 15)) break;
    labels.push_back(ProgressTickText(t, elapsed, 15));
    ++elapsed;
  }
  EXPECT_EQ(ticks, 15);
  ASSERT_EQ(labels.size(), 14u);
  EXPECT_EQ(labels.front(), t + " (1s / 15s)");
  EXPECT_EQ(labels.back(), t + " (14s / 15s)");
}

TEST(MoviePlayerFormulas, FiguresOfTheTwoAndAHalfMinuteMovie) {
  const MovieTime d{2, 30, 500, 0};
  EXPECT_EQ(TotalTimeText(d), " / 02:30:500");
  // 2 x 60 + 30 = 150 seconds, plus 500 milliseconds, in microseconds.
  EXPECT_EQ(ToMicroseconds(d), 150500000);
  const MovieTime p = SplitMicroseconds(61250000);
  EXPECT_EQ((std::vector<int64_t>{p.minutes, p.seconds, p.milliseconds, p.microseconds}),
            (std::vector<int64_t>{1, 1, 250, 0}));
  // The text stops at milliseconds: the remaining 4 microseconds are dropped.
  EXPECT_EQ(TimeText(SplitMicroseconds(63723004)), "01:03:723");
}

TEST(MoviePlayerFormulas, TimerIntervalNeverDividesByZero) {
  struct Case {
    MovieTime d;
    int64_t frames;
    int32_t ms;
  } cases[] = {
      {{0, 30, 0, 0}, 751, 120},                            // 3 x 30000 / 750
      {{0, 2, 0, 0}, 31, 200},   {{0, 0, 100, 0}, 1, 300},  // one frame: the whole duration, three times
      {{0, 0, 0, 0}, 0, 1},      {{0, 0, 0, 0}, 500, 1},    // shorter than a millisecond per frame
  };
  // The interval is three times the duration in milliseconds divided by frames - 1, so 31 frames
  // over 2000 ms give 6000 / 30 = 200. The divisor and the result are both kept at 1 or more.
  for (const Case& c : cases) EXPECT_EQ(PlayerTimerInterval(c.d, c.frames), c.ms) << c.frames;
}

TEST(MoviePlayerFormulas, DescriptionAndEnd) {
  EXPECT_EQ(MovieDescription(640, 480, 0, 8, 15.0f), "640 x 480  ( AVI_RAW , 8 bpp, 15.00 fps )");
  EXPECT_EQ(MovieDescription(2, 2, 3, 24, 29.97f), "2 x 2  ( AVI_XVID_24 , 24 bpp, 29.97 fps )");
  // A kind without a name leaves its place empty, and the rest of the text is still built.
  EXPECT_EQ(MovieDescription(2, 2, 4, 24, 1.0f), "2 x 2  (  , 24 bpp, 1.00 fps )");
  EXPECT_FALSE(PlayerAtEnd(749, 751));
  EXPECT_TRUE(PlayerAtEnd(750, 751));  // the last frame's index is one below the count
}

}  // namespace
