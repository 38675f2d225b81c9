/*
 * Exercises CLiveLut, which turns a two-point curve per channel into 8-bit and 16-bit lookup
 * tables and maps pixels through them. Curves arrive through Set, through Channel_Set linking the
 * channels, or from a file read by Persist, and the tables are then regenerated from them. Set
 * refuses a bad curve outright, while loading brings values into range or stores a backwards curve
 * without touching the tables. The recursive lock is public, and two tests pin how it behaves for
 * its holder and for other threads. Files are written below the test's temporary folder.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "pellcam/pellcam.h"
#include "support/test_env.h"
#include "test_camera_support.h"

using camtest::ReadFile;
using camtest::WriteFile;
using pellcam::CLiveLut;

namespace {

// One channel's curve: an inversion flag and two points, with x as input and y as output, both as
// fractions from 0 to 1.
struct Curve {
  int invert;
  float x1, y1, x2, y2;
};

// Sets the same curve on all three channels through the public Set call.
void SetAll(CLiveLut& lut, Curve c) {
  // Set takes pointers, so the by-value parameter supplies addresses that stay valid during the
  // call and serve all three channels.
  lut.Set(&c.invert, &c.x1, &c.y1, &c.x2, &c.y2, &c.invert, &c.x1, &c.y1, &c.x2, &c.y2, &c.invert, &c.x1, &c.y1, &c.x2,
          &c.y2);
}

// Returns the curves in the order red, green, blue.
std::array<Curve, 3> GetAll(CLiveLut& lut) {
  std::array<Curve, 3> c{};
  lut.Get(&c[0].invert, &c[0].x1, &c[0].y1, &c[0].x2, &c[0].y2, &c[1].invert, &c[1].x1, &c[1].y1, &c[1].x2, &c[1].y2,
          &c[2].invert, &c[2].x1, &c[2].y1, &c[2].x2, &c[2].y2);
  return c;
}

// Appends the value's bytes in the host's own order, so the files built with it are little-endian
// only on a little-endian machine.
template <typename T>
void Put(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

}  // namespace

TEST(LiveLut, StartsAsIdentityWithDefaultCurves) {
  CLiveLut lut;
  for (int v = 0; v < 256; ++v) {
    ASSERT_EQ(lut.table_red[v], v);
    ASSERT_EQ(lut.table_green[v], v);
    ASSERT_EQ(lut.table_blue[v], v);
  }
  ASSERT_EQ(lut.table16_blue.size(), 65536u);
  EXPECT_EQ(lut.table16_red[65535], 65535);
  EXPECT_EQ(lut.table16_green[12345], 12345);
  for (const Curve& c : GetAll(lut)) {
    EXPECT_EQ(c.invert, 0);
    EXPECT_EQ(c.x1, 0.0f);
    EXPECT_EQ(c.y1, 0.0f);
    EXPECT_EQ(c.x2, 1.0f);
    EXPECT_EQ(c.y2, 1.0f);
  }
  EXPECT_EQ(lut.applied, 0);
  EXPECT_EQ(lut.channel, 0);
}

TEST(LiveLut, SetRejectsACurveWhosePointsAreTooClose) {
  CLiveLut lut;
  SetAll(lut, {0, 0.3f, 0.5f, 0.7f, 0.9f});
  const auto before = lut.table_red;
  int inv = 0, invG = 1, invB = 0;
  // Red's points are only 0.02 apart in x, while green's inverted curve is valid by itself. If
  // channels were checked and stored one at a time, green's change would get through.
  float rx1 = 0.5f, ry1 = 0.2f, rx2 = 0.52f, ry2 = 0.8f;
  float g[4] = {0.0f, 0.0f, 1.0f, 1.0f}, b[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  lut.Set(&inv, &rx1, &ry1, &rx2, &ry2, &invG, &g[0], &g[1], &g[2], &g[3], &invB, &b[0], &b[1], &b[2], &b[3]);
  const auto after = GetAll(lut);
  EXPECT_EQ(after[0].x1, 0.3f);
  EXPECT_EQ(after[1].invert, 0) << "no channel may change when one curve is refused";
  EXPECT_EQ(after[1].x1, 0.3f);
  EXPECT_EQ(lut.table_red, before);
}

TEST(LiveLut, SetRejectsValuesOutsideZeroToOne) {
  // The first four rows each put a different coordinate outside 0 to 1; the last has valid
  // coordinates but x2 below x1.
  const Curve bad[] = {{0, -0.1f, 0.0f, 1.0f, 1.0f},
                       {0, 0.0f, 1.2f, 1.0f, 1.0f},
                       {0, 0.0f, 0.0f, 1.5f, 1.0f},
                       {0, 0.0f, 0.0f, 1.0f, -1.0f},
                       {0, 0.8f, 0.0f, 0.2f, 1.0f}};
  for (const Curve& c : bad) {
    CLiveLut lut;
    SetAll(lut, c);
    EXPECT_EQ(GetAll(lut)[0].x2, 1.0f);
    EXPECT_EQ(lut.table_red[100], 100);
  }
}

// Entries of the generated tables for a few curves (8-bit and 16-bit).
TEST(LiveLut, TablesFollowTheCurve) {
  struct Case {
    Curve curve;
    // Pairs of table index and expected entry.
    std::vector<std::pair<int, int>> entries8;
    std::vector<std::pair<int, int>> entries16;
  };
  // Results are cut, not rounded. For the points (0.3, 0.5) and (0.7, 0.9), entry 40 lies on the
  // line from the origin: 40 * 0.5 / 0.3 = 66.7, stored as 66. Entry 120 lies between the points,
  // where the slope is 1: 120 + 0.2 * 255 = 171. Inverted, the curve starts at the top instead, so
  // entry 40 becomes 255 - 66.7 = 188.3, stored as 188.
  const Case cases[] = {
      {{0, 0.0f, 0.0f, 1.0f, 1.0f},
       {{0, 0}, {1, 1}, {128, 128}, {254, 254}, {255, 255}},
       {{0, 0}, {40000, 40000}, {65534, 65534}, {65535, 65535}}},
      // Inversion moves only the curve's ends.
      {{1, 0.0f, 0.0f, 1.0f, 1.0f}, {{0, 0}, {17, 17}, {254, 254}, {255, 0}}, {{0, 0}, {65534, 65534}, {65535, 0}}},
      {{1, 0.25f, 0.5f, 0.75f, 0.5f},
       {{0, 255}, {63, 127}, {100, 127}, {190, 127}, {255, 0}},
       {{0, 65535}, {65535, 0}}},
      {{0, 0.3f, 0.5f, 0.7f, 0.9f},
       {{0, 0}, {1, 1}, {40, 66}, {120, 171}, {179, 229}, {200, 236}, {255, 255}},
       {{1000, 1666}, {30000, 43107}, {60000, 63690}, {65535, 65535}}},
      {{1, 0.3f, 0.5f, 0.7f, 0.9f},
       {{0, 255}, {1, 253}, {40, 188}, {179, 226}, {200, 163}, {254, 1}, {255, 0}},
       {{1000, 63868}, {60000, 16603}, {65535, 0}}},
  };
  for (const Case& c : cases) {
    CLiveLut lut;
    SetAll(lut, c.curve);
    SCOPED_TRACE(testing::Message() << "invert " << c.curve.invert << " (" << c.curve.x1 << ", " << c.curve.y1 << ")-("
                                    << c.curve.x2 << ", " << c.curve.y2 << ")");
    for (auto [v, want] : c.entries8) {
      // All channels share the curve, so checking red and blue in 8 bits and green in 16 bits
      // touches each channel once.
      EXPECT_EQ(lut.table_red[v], want) << "8-bit entry " << v;
      EXPECT_EQ(lut.table_blue[v], want) << "8-bit entry " << v;
    }
    for (auto [v, want] : c.entries16) EXPECT_EQ(lut.table16_green[v], want) << "16-bit entry " << v;
  }
}

TEST(LiveLut, InvertedFlatCurveIsFlatBetweenItsPoints) {
  CLiveLut lut;
  SetAll(lut, {1, 0.25f, 0.5f, 0.75f, 0.5f});
  // 0.25 * 255 = 63.75 is cut to 63, so the flat part already begins at entry 63; its level is 0.5
  // * 255 = 127.5, cut to 127.
  for (int v = 63; v <= 190; ++v) ASSERT_EQ(lut.table_green[v], 127) << v;
}

TEST(LiveLut, LinkingChannelsAveragesCurvesAndInvertsWhenRedAndBlueAre) {
  CLiveLut lut;
  int ir = 1, ig = 0, ib = 1;
  // Each coordinate steps by 0.1 from channel to channel, so the average equals green's value, for
  // example (0.1 + 0.2 + 0.3) / 3 = 0.2 for x1.
  float r[4] = {0.1f, 0.2f, 0.7f, 0.8f}, g[4] = {0.2f, 0.3f, 0.8f, 0.9f}, b[4] = {0.3f, 0.4f, 0.9f, 1.0f};
  lut.Set(&ir, &r[0], &r[1], &r[2], &r[3], &ig, &g[0], &g[1], &g[2], &g[3], &ib, &b[0], &b[1], &b[2], &b[3]);
  int one = 1;
  lut.Channel_Set(&one);
  int zero = 0;
  // Channel 0 means all channels together: selecting it overwrites the three separate curves with
  // their average.
  lut.Channel_Set(&zero);
  int ch = -1;
  lut.Channel_Get(&ch);
  EXPECT_EQ(ch, 0);
  for (const Curve& c : GetAll(lut)) {
    // Green was not inverted, yet it becomes so, because only red and blue decide.
    EXPECT_EQ(c.invert, 1);
    EXPECT_NEAR(c.x1, 0.2f, 1e-6);
    EXPECT_NEAR(c.y1, 0.3f, 1e-6);
    EXPECT_NEAR(c.x2, 0.8f, 1e-6);
    EXPECT_NEAR(c.y2, 0.9f, 1e-6);
  }
  // The tables were regenerated from the linked, inverted curve.
  EXPECT_EQ(lut.table_red[255], 0);
  EXPECT_EQ(lut.table_green[255], 0);
  EXPECT_EQ(lut.table16_blue[0], 65535);
}

TEST(LiveLut, LinkingWithOnlyRedInvertedClearsEveryInvertFlag) {
  CLiveLut lut;
  // Two of the three flags are set and still all are cleared: the rule is red and blue together,
  // not a majority.
  int ir = 1, ig = 1, ib = 0;
  float c[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  lut.Set(&ir, &c[0], &c[1], &c[2], &c[3], &ig, &c[0], &c[1], &c[2], &c[3], &ib, &c[0], &c[1], &c[2], &c[3]);
  int zero = 0;
  // The channel is already 0 on a new object, and selecting it again still links the curves.
  lut.Channel_Set(&zero);
  for (const Curve& k : GetAll(lut)) EXPECT_EQ(k.invert, 0);
  EXPECT_EQ(lut.table_green[255], 255);
}

TEST(LiveLut, ChannelOutsideZeroToThreeIsIgnored) {
  CLiveLut lut;
  // 2 is accepted first, so a later 7 or -1 that was stored or clamped would show in the value
  // read back.
  int two = 2, seven = 7, minus = -1, got = 0;
  lut.Channel_Set(&two);
  lut.Channel_Set(&seven);
  lut.Channel_Set(&minus);
  lut.Channel_Get(&got);
  EXPECT_EQ(got, 2);
}

TEST(LiveLut, Map08MapsAStillOnlyWhileApplied) {
  CLiveLut lut;
  SetAll(lut, {1, 0.0f, 0.0f, 1.0f, 1.0f});
  // Two packed 24-bit pixels: blue, green, red.
  uint8_t still[6] = {10, 20, 30, 255, 0, 128};
  // The first argument counts pixels, not bytes: 2 pixels are 6 bytes.
  lut.Map08(2, still);
  EXPECT_EQ(still[0], 10) << "not applied: untouched";
  int on = 1;
  lut.Apply_Set(&on);
  int got = 0;
  lut.Apply_Get(&got);
  EXPECT_EQ(got, 1);
  lut.Map08(2, still);
  const uint8_t want[6] = {10, 20, 30, 0, 0, 128};  // inverted identity: only 255 moves
  EXPECT_EQ(0, std::memcmp(still, want, 6));
}

TEST(LiveLut, Map08UsesEachChannelsOwnTable) {
  CLiveLut lut;
  int inv = 0;
  // Three clearly different tables, so a swapped channel cannot pass: red gives 127 everywhere,
  // green leaves values alone, blue gives 255.
  float red[4] = {0.0f, 0.5f, 1.0f, 0.5f};  // flat at 127
  float id[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  float blue[4] = {0.0f, 1.0f, 1.0f, 1.0f};  // flat at 255
  lut.Set(&inv, &red[0], &red[1], &red[2], &red[3], &inv, &id[0], &id[1], &id[2], &id[3], &inv, &blue[0], &blue[1],
          &blue[2], &blue[3]);
  lut.applied = 1;
  uint8_t px[3] = {10, 20, 30};
  lut.Map08(1, px);
  // Pixels are packed blue first, so byte 0 goes through the blue table and byte 2 through the red
  // one.
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 20);
  EXPECT_EQ(px[2], 127);

  uint16_t px16[3] = {1000, 2000, 3000};
  lut.Map16(1, px16);
  EXPECT_EQ(px16[0], 65535);
  EXPECT_EQ(px16[1], 2000);
  // The 16-bit table cuts in the same way: 0.5 * 65535 = 32767.5 becomes 32767.
  EXPECT_EQ(px16[2], 32767);

  uint8_t plane[3] = {0, 100, 200};
  lut.MapR(3, plane);  // applied or not, the plane maps
  EXPECT_EQ(plane[1], 127);
  uint8_t mono[2] = {0, 100};
  lut.MapM(2, mono);
  // Mono samples get the mean of the three table entries by integer division: 382 / 3 = 127 here,
  // and 482 / 3 = 160 for the sample of 100.
  EXPECT_EQ(mono[0], (127 + 0 + 255) / 3);
  EXPECT_EQ(mono[1], (127 + 100 + 255) / 3);
}

TEST(LiveLut, ThreadHoldingTheLockMayRegenerate) {
  CLiveLut lut;
  {
    std::lock_guard<std::recursive_mutex> guard(lut.lock);
    // Fields written directly do not update the tables, so both generators are called by hand.
    // Holding the lock over the whole block keeps other threads that take it from seeing new flags
    // with old tables.
    lut.invert_red = lut.invert_green = lut.invert_blue = 1;
    // This is why the mutex has to be recursive: with a plain one, the holding thread would block
    // on itself.
    lut.Gen08();  // re-enters the lock
    lut.Gen16();
  }
  EXPECT_EQ(lut.table_red[255], 0);
  EXPECT_EQ(lut.table16_red[65535], 0);
}

TEST(LiveLut, OtherThreadsWaitForTheLock) {
  CLiveLut lut;
  std::unique_lock<std::recursive_mutex> held(lut.lock);
  bool otherGotIt = true;
  std::thread t([&] {
    // The attempt has to come from a second thread, since a recursive mutex would grant it to its
    // owner. try_lock does not wait, so the join below cannot hang while this thread holds the
    // lock.
    otherGotIt = lut.lock.try_lock();
    if (otherGotIt) lut.lock.unlock();
  });
  t.join();
  EXPECT_FALSE(otherGotIt);
}

TEST(LiveLut, FileIsSeventeenLittleEndianValuesAndReadsBack) {
  const auto path = kp::test::TempRoot() / "curves.LUT";
  CLiveLut lut;
  int ir = 1, ig = 0, ib = 1;
  // These are all exact binary fractions, so the values read back can be compared for equality.
  float r[4] = {0.125f, 0.25f, 0.75f, 0.875f}, g[4] = {0.0f, 0.5f, 0.5f, 1.0f}, b[4] = {0.25f, 0.0f, 1.0f, 0.5f};
  lut.Set(&ir, &r[0], &r[1], &r[2], &r[3], &ig, &g[0], &g[1], &g[2], &g[3], &ib, &b[0], &b[1], &b[2], &b[3]);
  lut.applied = 1;
  lut.channel = 3;
  // A second argument of 0 writes the file and 1 reads it; the result is 1 on success and 0 on
  // failure.
  ASSERT_EQ(lut.Persist(path.string(), 0), 1);

  std::vector<uint8_t> want;
  // Layout: for each of red, green and blue the flag and four coordinates, then the applied flag
  // and the edited channel. That makes 3 * 5 + 2 = 17 values of 4 bytes, 68 in all.
  Put<int32_t>(want, 1);
  for (float f : r) Put(want, f);
  Put<int32_t>(want, 0);
  for (float f : g) Put(want, f);
  Put<int32_t>(want, 1);
  for (float f : b) Put(want, f);
  Put<int32_t>(want, 1);
  Put<int32_t>(want, 3);
  const auto bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 68u);
  EXPECT_EQ(bytes, want);
  EXPECT_EQ(bytes[4 * 16], 3) << "edited channel last, least significant byte first";

  CLiveLut back;
  ASSERT_EQ(back.Persist(path.string(), 1), 1);
  const auto c = GetAll(back);
  EXPECT_EQ(c[0].invert, 1);
  EXPECT_EQ(c[0].x1, 0.125f);
  EXPECT_EQ(c[1].y1, 0.5f);
  EXPECT_EQ(c[2].y2, 0.5f);
  EXPECT_EQ(back.applied, 1);
  EXPECT_EQ(back.channel, 3);
  EXPECT_EQ(back.table_red, lut.table_red) << "loading regenerates the tables";
  EXPECT_EQ(back.table16_blue, lut.table16_blue);
}

TEST(LiveLut, LoadingAnInvalidCurveStoresItButKeepsTheTables) {
  const auto path = kp::test::TempRoot() / "backwards.LUT";
  std::vector<uint8_t> file;
  for (int c = 0; c < 3; ++c) {
    Put<int32_t>(file, 0);
    for (float f : {0.8f, 0.0f, 0.2f, 1.0f}) Put(file, f);  // x2 < x1
  }
  Put<int32_t>(file, 0);
  Put<int32_t>(file, 1);
  WriteFile(path, file);

  CLiveLut lut;
  // Inverted tables are set up first, so the final comparison also fails if loading fell back to
  // the identity.
  SetAll(lut, {1, 0.0f, 0.0f, 1.0f, 1.0f});
  const auto tables = lut.table_red;
  // Unlike Set, loading reports success for a backwards curve and keeps its points; only
  // regenerating the tables is skipped.
  ASSERT_EQ(lut.Persist(path.string(), 1), 1);
  EXPECT_EQ(GetAll(lut)[0].x1, 0.8f);
  EXPECT_EQ(GetAll(lut)[0].x2, 0.2f);
  EXPECT_EQ(lut.channel, 1);
  EXPECT_EQ(lut.table_red, tables);
}

TEST(LiveLut, LoadedFlagsChannelAndPointsAreBroughtIntoTheirRanges) {
  const auto path = kp::test::TempRoot() / "wild.LUT";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<uint8_t> file;
  // Flags end up as 0 or 1: the positive 7 becomes 1, while -1 and INT32_MIN become 0.
  Put<int32_t>(file, 7);
  for (float f : {-0.5f, 0.25f, 0.5f, 3.0f}) Put(file, f);
  Put<int32_t>(file, -1);
  // NaN compares false with both limits, so clamping by comparison alone could let it through; the
  // expected result is the identity points instead.
  for (float f : {nan, nan, nan, nan}) Put(file, f);
  Put<int32_t>(file, INT32_MIN);
  for (float f : {0.0f, 0.0f, 1.0f, 1.0f}) Put(file, f);
  Put<int32_t>(file, 0x7FFFFFFF);
  // The edited channel is limited to 3, its highest value.
  Put<int32_t>(file, 0x40000000);
  WriteFile(path, file);

  CLiveLut lut;
  ASSERT_EQ(lut.Persist(path.string(), 1), 1);
  const auto c = GetAll(lut);
  EXPECT_EQ(c[0].invert, 1);
  EXPECT_EQ(c[0].x1, 0.0f);
  EXPECT_EQ(c[0].y2, 1.0f);
  EXPECT_EQ(c[1].invert, 0);
  EXPECT_EQ(c[1].x1, 0.0f);  // the identity curve's points
  EXPECT_EQ(c[1].y1, 0.0f);
  EXPECT_EQ(c[1].x2, 1.0f);
  EXPECT_EQ(c[1].y2, 1.0f);
  EXPECT_EQ(c[2].invert, 0);
  EXPECT_EQ(lut.applied, 1);
  EXPECT_EQ(lut.channel, 3);
  // Red starts at its first point, 0.25 (x 0 after clamping): 0.25 x 255 cut to 63.
  EXPECT_EQ(lut.table_red[0], 63);
  EXPECT_EQ(lut.table_red[255], 0) << "inverted: the last entry is 0";
}

TEST(LiveLut, ShortOrMissingFileFailsAndChangesNothing) {
  const auto shortPath = kp::test::TempRoot() / "short.LUT";
  std::vector<uint8_t> file;
  // Stored as they were read, these values would set red's invert flag and replace its x2, which
  // the checks below would notice. So nothing may be assigned until all 68 bytes are in.
  for (int i = 0; i < 16; ++i) Put<int32_t>(file, 1);  // 64 of 68 bytes
  WriteFile(shortPath, file);

  CLiveLut lut;
  EXPECT_EQ(lut.Persist(shortPath.string(), 1), 0);
  EXPECT_EQ(lut.invert_red, 0);
  EXPECT_EQ(lut.red_x2, 1.0f);
  EXPECT_EQ(lut.Persist((kp::test::TempRoot() / "absent.LUT").string(), 1), 0);
  // Writing does not create a missing folder; it fails with 0.
  EXPECT_EQ(lut.Persist((kp::test::TempRoot() / "no-such-folder" / "x.LUT").string(), 0), 0);
}
