// The mark list driven as the view drives it, and its section of the
// document file byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "measure/model/mark_list.h"
#include "measure/model/marks.h"
#include "measure/model/measure_records.h"
#include "platform/system/archive.h"

namespace kp {
namespace {

// Feeds a mark list the clicks, drags, moves and tool changes of an interactive session, then
// checks which marks remain, their keys, their selection and the pixels of their regions.
// OnLButtonDown takes position, image height, scale, flag (1 click, 0 drag) and a context, and
// returns 1 when that call finishes the mark. The context built here reads a local int as its
// clock, so a test decides the key a mark gets. The section tests write the little-endian file
// form by hand with Bytes and compare or load it through Serialize, whose direction follows from
// how the archive was made. The last tests treat the separate list of measurement records
// likewise.
MeasureContext Context(std::int32_t* now) {
  MeasureContext ctx;
  // The lambda keeps the pointer and reads it at call time, so a test can move the clock between
  // two marks; the int must therefore outlive the context.
  ctx.clock = [now] { return *now; };
  return ctx;
}

// Little-endian bytes of a hand-built section.
struct Bytes {
  std::vector<std::uint8_t> v;
  // Appends four bytes, low byte first. The value is made unsigned before shifting, so -4 gives fc
  // ff ff ff whatever the compiler does with signed shifts. Returning *this lets a section be
  // written as one chain.
  Bytes& I(std::int32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(std::uint32_t(x) >> (8 * i)));
    return *this;
  }
  Bytes& D(double d) {
    std::uint64_t u;
    // Copies the bit pattern, since reading a double through an integer pointer would break the
    // aliasing rules.
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) v.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
  }
  // Writes one length byte and then the characters without a terminator, so test strings have to
  // stay well under 256 characters.
  Bytes& S(const std::string& s) {
    v.push_back(static_cast<std::uint8_t>(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
};

TEST(MarkList, CaliperIsMadeByTwoClicksAndReported) {
  std::int32_t now = 1000;
  const MeasureContext ctx = Context(&now);
  CMarkList list;
  list.SetTool(kMarkCaliper);
  EXPECT_EQ(list.OnLButtonDown(0, 0, 100, 1.0, 1, ctx), 0);
  // A mark carries one point more than its clicks: a trailing point that follows the mouse until
  // the next click fixes it.
  EXPECT_TRUE(list.OnMouseMove(3, 3));
  EXPECT_EQ(list.GetCurrent()->Points().back(), (MarkPoint{3, 3}));
  EXPECT_EQ(list.OnLButtonDown(6, 8, 100, 1.0, 1, ctx), 1);
  ASSERT_EQ(list.GetCount(), 1);
  // Sides of 6 and 8 pixels at scale 1.0 give 10. GetCurrent still reaches the mark after the
  // click that finished it.
  EXPECT_DOUBLE_EQ(list.GetCurrent()->Record(0).value, 10.0);
  EXPECT_EQ(list.GetCurrent()->Key(), 1000);
}

// One click leaves an open caliper in the list. Setting another tool has to remove it, or a mark
// without a result would stay behind.
TEST(MarkList, ChangingTheToolDropsTheUnfinishedMark) {
  std::int32_t now = 1000;
  const MeasureContext ctx = Context(&now);
  CMarkList list;
  list.SetTool(kMarkCaliper);
  list.OnLButtonDown(0, 0, 100, 1.0, 1, ctx);
  list.SetTool(kMarkAngle);
  EXPECT_FALSE(list.HasMarks());
}

TEST(MarkList, FinishGestureDiscardsAMarkThatCannotFinish) {
  std::int32_t now = 1000;
  const MeasureContext ctx = Context(&now);
  CMarkList list;
  list.SetTool(kMarkAngle);
  list.OnLButtonDown(0, 0, 100, 1.0, 1, ctx);
  list.OnLButtonDown(0, 0, 100, 1.0, 1, ctx);  // second click repeats the first
  list.OnLButtonDown(9, 9, 100, 1.0, 1, ctx);
  // An angle finishes on its third click only if the clicks give an angle. Here the vertex lies on
  // the first point, so the mark is still open after three clicks and FinishCurrent has to throw
  // it away.
  EXPECT_TRUE(list.HasMarks());
  EXPECT_EQ(list.FinishCurrent(ctx), 0);
  EXPECT_FALSE(list.HasMarks());
  EXPECT_EQ(list.FinishCurrent(ctx), 0);  // nothing open: nothing finishes
}

TEST(MarkList, DraggingAddsFlagZeroPointsAndClicksFlagOne) {
  std::int32_t now = 1000;
  const MeasureContext ctx = Context(&now);
  CMarkList list;
  list.SetTool(kMarkPolyline);
  list.OnLButtonDown(0, 0, 100, 1.0, 0, ctx);  // a drag with no mark open starts one
  list.OnLButtonDown(0, 1, 100, 1.0, 0, ctx);
  list.OnLButtonDown(0, 2, 100, 1.0, 0, ctx);
  list.OnLButtonDown(5, 2, 100, 1.0, 1, ctx);
  // The opening point gets flag 1 although it was sent with 0; the later points keep the flag they
  // came with.
  EXPECT_EQ(list.GetCurrent()->Flags(), (std::vector<std::int32_t>{1, 0, 0, 1}));
  ASSERT_EQ(list.FinishCurrent(ctx), 1);
  // The dragged run (0, 0), (0, 1), (0, 2) counts as one value of 2, and the click at (5, 2) adds
  // a segment of 5.
  EXPECT_EQ(list.GetCurrent()->Values(), (std::vector<double>{2.0, 5.0}));
}

TEST(MarkList, ProfileReleasedBelowTheImageIsDiscarded) {
  std::int32_t now = 1000;
  const MeasureContext ctx = Context(&now);
  CMarkList list;
  list.SetTool(kMarkProfiler);
  list.OnLButtonDown(10, 10, 100, 1.0, 1, ctx);
  // An image of height 100 has rows 0 to 99, so row 100 is the first one outside. The second click
  // then returns 0 and removes the mark instead of leaving it open.
  EXPECT_EQ(list.OnLButtonDown(10, 100, 100, 1.0, 1, ctx), 0);
  EXPECT_FALSE(list.HasMarks());
  list.OnLButtonDown(10, 10, 100, 1.0, 1, ctx);
  EXPECT_EQ(list.OnLButtonDown(30, 99, 100, 1.0, 1, ctx), 1);
  // The row comes from the second click, 99, not from the first, 10. The cast relies on the
  // profiler tool having made this mark.
  EXPECT_EQ(static_cast<CProfiler*>(list.GetCurrent())->Row(), 99);
}

TEST(MarkList, SelectAtPicksTheOlderOfTwoOverlappingMarks) {
  std::int32_t now = 1000;
  const MeasureContext ctx = Context(&now);
  CMarkList list;
  list.SetTool(kMarkCaliper);
  // Both calipers cover the same segment, so one position hits them equally and the order in the
  // list decides.
  for (int i = 0; i < 2; ++i) {
    list.OnLButtonDown(0, 0, 100, 1.0, 1, ctx);
    list.OnLButtonDown(50, 0, 100, 1.0, 1, ctx);
  }
  EXPECT_FALSE(list.SelectAt(25, 0));  // refused while a tool is set
  list.SetTool(0);
  EXPECT_TRUE(list.SelectAt(25, 0));
  EXPECT_TRUE(list.Marks()[0]->IsSelected());
  EXPECT_FALSE(list.Marks()[1]->IsSelected());
  // True reports here that a selection was cleared, although the click hit nothing. The same click
  // again finds nothing to change and gives false.
  EXPECT_TRUE(list.SelectAt(25, 40));  // nothing hit, but one was selected before
  EXPECT_FALSE(list.HasSelection());
  EXPECT_FALSE(list.SelectAt(25, 40));
  // With nothing selected the returned key is 0 and both marks stay.
  EXPECT_EQ(list.DeleteSelected(), 0);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(MarkList, MarksFinishedInTheSameSecondGetDistinctKeys) {
  std::int32_t now = 5000;
  const MeasureContext ctx = Context(&now);
  CMarkList list;
  list.SetTool(kMarkCaliper);
  // The clock stands still at 5000, so each mark after the first finds its time already taken and
  // ends up one higher than the mark before it; the grid takes part in the same numbering.
  for (int i = 0; i < 3; ++i) {
    list.OnLButtonDown(0, 10 * i, 100, 1.0, 1, ctx);
    list.OnLButtonDown(40, 10 * i, 100, 1.0, 1, ctx);
  }
  list.AddGrid(false, 0, 0, 16, 1.0, ctx);
  ASSERT_EQ(list.GetCount(), 4);
  std::vector<std::int32_t> keys;
  for (const auto& m : list.Marks()) {
    keys.push_back(m->Key());
    // Records are matched to their mark by time, so when a key is moved from 5000 to 5001 the time
    // in the mark's records has to move with it.
    for (int r = 0; r < m->RecordCount(); ++r) EXPECT_EQ(m->Record(r).time, m->Key());
  }
  EXPECT_EQ(keys, (std::vector<std::int32_t>{5000, 5001, 5002, 5003}));
}

TEST(MarkList, DeleteSelectedReturnsTheKeyAndRemovesOnlyThatMark) {
  std::int32_t now = 5000;
  const MeasureContext ctx = Context(&now);
  CMarkList list;
  list.SetTool(kMarkCaliper);
  list.OnLButtonDown(0, 0, 100, 1.0, 1, ctx);
  list.OnLButtonDown(40, 0, 100, 1.0, 1, ctx);
  // A later clock gives the second caliper its own key, 6000, and its row 50 keeps it out of reach
  // of a click meant for the first.
  now = 6000;
  list.OnLButtonDown(0, 50, 100, 1.0, 1, ctx);
  list.OnLButtonDown(40, 50, 100, 1.0, 1, ctx);
  list.SetTool(0);
  ASSERT_TRUE(list.SelectAt(20, 50));
  // The key is returned because the mark is gone afterwards, and a caller needs it to find the
  // records that belonged to it.
  EXPECT_EQ(list.DeleteSelected(), 6000);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.Marks()[0]->Key(), 5000);
}

TEST(MarkList, AddGridWithSpacingZeroAddsNothing) {
  std::int32_t now = 5000;
  const MeasureContext ctx = Context(&now);
  CMarkList list;
  // The first argument chooses the circular grid, as the type code below confirms. Spacing 0 is
  // dropped without leaving an unfinished mark in the list.
  list.AddGrid(true, 10, 10, 0, 1.0, ctx);
  EXPECT_FALSE(list.HasMarks());
  list.AddGrid(true, 10, 10, 25, 1.0, ctx);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.Marks()[0]->TypeCode(), kMarkCircleGrid);
  EXPECT_EQ(static_cast<const CGridMark&>(*list.Marks()[0]).Spacing(), 25);
}

// One caliper from (1, 2) to (4, 6) at scale 0.5, finished at time 77 and
// stored selected: the section as the file holds it, built by hand.
Bytes CaliperSection() {
  Bytes b;
  b.I(1);                                // one mark
  b.I(106).D(0.5).I(1).I(77).I(1);       // type, scale, selected, key, one record
  b.I(6).I(8).D(2.5).S("um").I(77);      // distance 5 px x 0.5
  b.S("L=2.50 um");                      // label
  // Three points for two clicks: the trailing point repeats the last click, so (4, 6) stands
  // twice.
  b.I(3).I(1).I(2).I(4).I(6).I(4).I(6);  // points
  // One flag for each click, hence one fewer than the points.
  b.I(2).I(1).I(1);                      // flags
  b.I(0);                                // values
  return b;
}

TEST(MarkSection, StoresTheCaliperByteForByte) {
  // The clock has to read 77, because the key and the record's time are both part of the compared
  // bytes.
  std::int32_t now = 77;
  const MeasureContext ctx = Context(&now);
  CMarkList list;
  list.SetTool(kMarkCaliper);
  list.OnLButtonDown(1, 2, 100, 0.5, 1, ctx);
  list.OnLButtonDown(4, 6, 100, 0.5, 1, ctx);
  // The section holds 1 in its selected field, so the mark is selected before it is written.
  list.GetCurrent()->SetSelected(true);
  CArchive ar = CArchive::ToBytes();
  list.Serialize(ar);
  EXPECT_EQ(ar.Bytes(), CaliperSection().v);
}

TEST(MarkSection, LoadsTheCaliperBackSelected) {
  CArchive ar = CArchive::FromBytes(CaliperSection().v);
  CMarkList list;
  EXPECT_TRUE(list.Serialize(ar));
  ASSERT_EQ(list.GetCount(), 1);
  const CPlaniMark& m = *list.Marks()[0];
  EXPECT_EQ(m.TypeCode(), kMarkCaliper);
  EXPECT_TRUE(m.IsSelected());
  EXPECT_EQ(m.Label(), "L=2.50 um");
  EXPECT_DOUBLE_EQ(m.Record(0).value, 2.5);
  EXPECT_EQ(m.Points().size(), 3u);
}

TEST(MarkSection, PolygonStoredWithToolCode107LoadsAsPolygon) {
  Bytes b;
  // One mark with code 107, scale 1.0, not selected, key 9 and two records; both records carry
  // time 9, equal to the key.
  b.I(1).I(107).D(1.0).I(0).I(9).I(2);
  b.I(7).I(6).D(50).S("um2").I(9).I(7).I(7).D(30).S("um").I(9).S("");
  b.I(4).I(0).I(0).I(10).I(0).I(0).I(10).I(0).I(0);
  b.I(3).I(1).I(1).I(1).I(0);
  CArchive ar = CArchive::FromBytes(b.v);
  CMarkList list;
  ASSERT_TRUE(list.Serialize(ar));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.Marks()[0]->TypeCode(), kMarkPolygon);
  // Nothing may be left over: reading code 107 with another layout than the polygon's would leave
  // bytes behind or run short.
  EXPECT_EQ(ar.Remaining(), 0u);
}

TEST(MarkSection, FarPointsAreKeptWithinTwoToTheTwentyFourAndStillDrawTheirRegion) {
  // A polygon over the whole plane with corners at the ends of the int range.
  const std::int32_t lo = INT32_MIN, hi = INT32_MAX, far = 1 << 24;
  Bytes b;
  b.I(1).I(105).D(1.0).I(0).I(9).I(0).S("");
  // Differences such as hi - lo do not fit in 32 bits. After the points are limited to 16777216
  // either way, the largest difference is 2 to the 25th, which does.
  b.I(4).I(lo).I(lo).I(hi).I(lo).I(hi).I(hi).I(lo).I(hi);
  b.I(3).I(1).I(1).I(1).I(0);
  CArchive ar = CArchive::FromBytes(b.v);
  CMarkList list;
  ASSERT_TRUE(list.Serialize(ar));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.Marks()[0]->Points(),
            (std::vector<MarkPoint>{{-far, -far}, {far, -far}, {far, far}, {-far, far}}));
  std::vector<std::uint8_t> plane(8 * 6, 0);
  list.DrawRegions(plane.data(), 8, 6);
  // The fourth point is the trailing one and differs from the third click here. It has to take
  // part in the fill: the first three corners alone form a triangle that leaves out pixels with y
  // greater than x, such as (0, 5).
  EXPECT_EQ(plane, std::vector<std::uint8_t>(8 * 6, 255));
}

TEST(MarkSection, UnknownTypeKeepsTheMarksBeforeItAndStops) {
  Bytes b = CaliperSection();
  // The count comes first and low byte first, so changing one byte turns 1 into 2.
  b.v[0] = 2;   // two marks announced
  b.I(10);      // the second is a calibrator, never stored
  b.I(123456);  // what follows is not read
  CArchive ar = CArchive::FromBytes(b.v);
  CMarkList list;
  // An unknown type gives false rather than an exception, and the mark read before it is kept.
  EXPECT_FALSE(list.Serialize(ar));
  EXPECT_EQ(list.GetCount(), 1);
}

// Damaged sections: each is refused with an archive error, never indexed.
struct DamagedCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

std::vector<DamagedCase> DamagedSections() {
  std::vector<DamagedCase> cases;
  {
    Bytes b = CaliperSection();
    // Six bytes from the end are the four of the value count and half of the last flag, so the
    // data stops in the middle of a number.
    b.v.resize(b.v.size() - 6);
    cases.push_back({"CutShort", b.v});
  }
  {
    Bytes b;
    b.I(1).I(106).D(0.5).I(0).I(77).I(3);  // three records
    for (int i = 0; i < 3; ++i) b.I(6).I(8).D(1).S("um").I(77);
    // The rest of the mark is complete, so the refusal cannot come from running out of bytes.
    b.S("").I(3).I(0).I(0).I(1).I(1).I(1).I(1).I(0).I(0);
    cases.push_back({"ThreeRecords", b.v});
  }
  {
    Bytes b;
    b.I(1).I(102).D(0.5).I(0).I(77).I(0).S("").I(1).I(0).I(0).I(0).I(0);  // angle with one point
    cases.push_back({"TooFewPoints", b.v});
  }
  {
    Bytes b;
    // The count announces 2147483647 points of eight bytes each, some 17 GB, while eight bytes
    // follow. It has to be refused before memory is reserved for it.
    b.I(1).I(103).D(0.5).I(0).I(77).I(0).S("").I(0x7fffffff).I(0).I(0);
    cases.push_back({"AbsurdPointCount", b.v});
  }
  {
    Bytes b;
    // Turned into an unsigned size, -4 would become a huge number, so the sign has to be caught
    // first.
    b.I(1).I(101).D(0.5).I(0).I(77).I(0).S("").I(1).I(5).I(5).I(-4);
    cases.push_back({"NegativeFlagCount", b.v});
  }
  {
    Bytes b;
    b.I(200000000).I(106);
    cases.push_back({"AbsurdMarkCount", b.v});
  }
  return cases;
}

class DamagedMarkSections : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedMarkSections, AreRefusedWithAnArchiveError) {
  CArchive ar = CArchive::FromBytes(GetParam().bytes);
  CMarkList list;
  // Damage throws, unlike an unknown type, for which Serialize returns false.
  EXPECT_THROW(list.Serialize(ar), CArchiveException);
  // Whatever the list still holds after the exception has to be usable: one click plus the
  // trailing point is the least a mark can have.
  for (const auto& m : list.Marks()) EXPECT_GE(m->Points().size(), 2u);
}

// The row's name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, DamagedMarkSections, ::testing::ValuesIn(DamagedSections()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkList, RegionsFillPolygonsAndTracePolylines) {
  std::int32_t now = 1000;
  const MeasureContext ctx = Context(&now);
  CMarkList marks;
  marks.SetTool(kToolPolygonByClicks);
  for (auto [x, y] : {std::pair{10, 10}, {30, 10}, {30, 30}, {10, 30}}) marks.OnLButtonDown(x, y, 50, 1.0, 1, ctx);
  ASSERT_EQ(marks.FinishCurrent(ctx), 1);
  marks.SetTool(kMarkPolyline);
  marks.OnLButtonDown(5, 45, 50, 1.0, 1, ctx);
  marks.OnLButtonDown(45, 45, 50, 1.0, 1, ctx);
  ASSERT_EQ(marks.FinishCurrent(ctx), 1);
  // The third click finishes a circle by itself; the polygon and the polyline above take any
  // number of clicks and need FinishCurrent.
  marks.SetTool(kMarkCircle3);  // radius 10 around (20, 70)
  for (auto [x, y] : {std::pair{10, 70}, {20, 60}, {30, 70}}) marks.OnLButtonDown(x, y, 100, 1.0, 1, ctx);
  marks.AddGrid(false, 0, 0, 8, 1.0, ctx);  // grids have no region
  // The plane starts at 7, so a 0 found later proves that DrawRegions clears the background
  // itself.
  std::vector<std::uint8_t> plane(50 * 100, 7);
  marks.DrawRegions(plane.data(), 50, 100);
  // Rows follow one another, 50 bytes each: (20, 70) is byte 70 x 50 + 20 = 3520.
  auto at = [&plane](int x, int y) { return plane[size_t(y) * 50 + x]; };
  EXPECT_EQ(at(20, 20), 255);  // inside the polygon
  EXPECT_EQ(at(10, 10), 255);  // its corner
  EXPECT_EQ(at(25, 45), 255);  // on the polyline
  EXPECT_EQ(at(30, 70), 255);  // on the circle
  EXPECT_EQ(at(20, 70), 0);    // inside the circle: only its outline counts
  EXPECT_EQ(at(40, 20), 0);
  EXPECT_EQ(at(25, 40), 0);
  EXPECT_EQ(at(0, 0), 0);  // the grid's line
}

TEST(RecordList, StoresCountThenRecords) {
  CMeasureRecordList list;
  CArchive empty = CArchive::ToBytes();
  list.Serialize(empty);
  // An empty list still writes its count, so a reader finds 0 rather than a gap.
  EXPECT_EQ(empty.Bytes(), Bytes().I(0).v);
  // The fields are command, parameter, value, unit and time, and they are stored in that order;
  // the unit here is a single blank.
  list.Append({8, 1, 12.0, " ", 0});
  CArchive ar = CArchive::ToBytes();
  list.Serialize(ar);
  EXPECT_EQ(ar.Bytes(), Bytes().I(1).I(8).I(1).D(12.0).S(" ").I(0).v);
}

TEST(RecordList, LoadingAppendsAfterWhatIsThere) {
  CMeasureRecordList list;
  list.Append({6, 8, 1.0, "um", 5});
  CArchive ar = CArchive::FromBytes(Bytes().I(1).I(2).I(2).D(90).S("degree").I(6).v);
  list.Serialize(ar);
  // Loading does not empty the list first, so the stored record lands at index 1. A caller that
  // wants just the file's records has to clear the list beforehand.
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Records()[1], (MEASUREITEMINFO{2, 2, 90.0, "degree", 6}));
}

TEST(RecordList, MissingSectionAddsNothing) {
  CMeasureRecordList list;
  // An archive with no bytes counts as having no section. That is not the error a section cut
  // short would be.
  CArchive ar = CArchive::FromBytes({});
  EXPECT_NO_THROW(list.Serialize(ar));
  EXPECT_FALSE(list.HasRecords());
}

TEST(RecordList, AbsurdCountIsRefusedBeforeAnythingIsRead) {
  CMeasureRecordList list;
  // One good record follows the count of 100000000. It must not reach the list either, since the
  // count is refused first.
  CArchive ar = CArchive::FromBytes(Bytes().I(100000000).I(6).I(8).D(1).S("um").I(5).v);
  EXPECT_THROW(list.Serialize(ar), CArchiveException);
  EXPECT_FALSE(list.HasRecords());
}

TEST(RecordList, RemoveByKeyTakesTheFirstAndRemoveAllByKeyEvery) {
  CMeasureRecordList list;
  list.Append({7, 6, 1, "um2", 9});
  list.Append({7, 7, 2, "um", 9});
  list.Append({6, 8, 3, "um", 10});
  list.Append({3, 8, 4, "um", 9});
  EXPECT_TRUE(list.RemoveByKey(9));
  EXPECT_EQ(list.Records()[0].parameter, 7);
  // The first call took the record with parameter 6. Of the three left, two have time 9, and they
  // go although the record with time 10 lies between them.
  EXPECT_EQ(list.RemoveAllByKey(9), 2);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.Records()[0].time, 10);
  EXPECT_FALSE(list.RemoveByKey(9));
  // The result tells whether there was something to remove, so a second call gives false.
  EXPECT_TRUE(list.RemoveAll());
  EXPECT_FALSE(list.RemoveAll());
}

}  // namespace
}  // namespace kp
