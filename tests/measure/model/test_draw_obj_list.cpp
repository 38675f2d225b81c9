// The annotation list: selection, layers, its archive section with every
// object kind, damaged sections, and the tags file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>
#include <vector>

#include "measure/model/draw_obj_list.h"
#include "platform/system/archive.h"

namespace kp {
namespace {

namespace fs = std::filesystem;

// Serialize works in both directions and the archive decides which: ToBytes() makes one that
// stores, so the list is written out here. The tests compare the returned bytes or load them back
// through FromBytes().
std::vector<std::uint8_t> StoreList(CDrawObjList& list) {
  CArchive ar = CArchive::ToBytes();
  list.Serialize(ar);
  return ar.Bytes();
}

// Coordinates have y growing upwards, so a box reaching 40 units down from the origin has top 0
// and bottom -40.
std::unique_ptr<CDrawRect> Box(int left, int top, int right, int bottom) {
  return std::make_unique<CDrawRect>(DrawRect{left, top, right, bottom}, kStyleGraphics);
}

// One of every kind, with fields set away from their defaults.
void FillEveryKind(CDrawObjList& list) {
  // The clock is pinned so that whatever the date and time tags take from it does not depend on
  // when the test runs. DrawTagSettings() is shared state, so callers need a fixture such as
  // DrawObjListTest that puts the old settings back.
  DrawTagSettings().clock = [] { return std::int64_t{1600000000}; };
  auto rect = Box(0, 0, 50, -40);
  rect->m_shape = kShapeArrow;
  rect->m_headStyle = 5;
  list.Add(std::move(rect), false);
  auto poly = std::make_unique<CDrawPoly>(DrawRect{});
  for (DrawPoint p : {DrawPoint{1, -1}, DrawPoint{40, -5}, DrawPoint{20, -60}}) poly->AddPoint(p);
  list.Add(std::move(poly), false);
  auto text = std::make_unique<CDrawText>(DrawRect{5, -5, 90, -40}, kStyleText);
  text->AddLine("first");
  // The escapes are the two UTF-8 bytes of one non-ASCII letter, so the text has more bytes than
  // characters and must come back from the archive unchanged.
  text->AddLine("Zweite Zeile \xc3\xa4");
  text->m_font.SetFaceName("Serif");
  list.Add(std::move(text), false);
  auto bar = std::make_unique<CDrawMicrometer>(DrawRect{10, -100, 210, -160});
  bar->AddLine("100 um");
  bar->m_scale = 0.37;
  list.Add(std::move(bar), false);
  // Each tag type is added once, since adding a second tag of the same type would replace the
  // first and lower the count the round trip test expects.
  for (int type : {kDrawDate, kDrawTime, kDrawProject, kDrawUser, kDrawTitle, kDrawFileName})
    list.Add(std::make_unique<CDrawTag>(type, DrawRect{0, -200, 100, -220}), false);
  auto logo = std::make_unique<CDrawOverlay>(DrawRect{300, -10, 400, -90});
  logo->m_path = "logo.bmp";
  logo->m_width = 2;
  logo->m_height = 2;
  // Size and buffer are set together: 16 bytes for 2 by 2 pixels works out at four bytes a pixel.
  logo->m_pixels = std::vector<std::uint8_t>(16, 0x5A);
  list.Add(std::move(logo), false);
}

// Keeps a copy of the shared tag settings around each test, so a clock set in one test does not
// leak into the next. Derived fixtures must call both SetUp and TearDown of this class.
class DrawObjListTest : public ::testing::Test {
 protected:
  void SetUp() override { tags_ = DrawTagSettings(); }
  void TearDown() override { DrawTagSettings() = tags_; }
  TagSettings tags_;
};

// Stores a list holding each kind, loads it into a fresh list and stores that again. Equal bytes
// cover the stored fields without naming them, and the text checks at the end make sure the loaded
// values are also usable in memory.
TEST_F(DrawObjListTest, EveryKindRoundTripsByteForByte) {
  CDrawObjList list;
  FillEveryKind(list);
  ASSERT_EQ(list.Objects().size(), 11u);
  std::vector<std::uint8_t> bytes = StoreList(list);
  CDrawObjList loaded;
  CArchive in = CArchive::FromBytes(bytes);
  ASSERT_TRUE(loaded.Serialize(in));
  // Nothing may be left over: a reader that took too few bytes from the last record would show up
  // here.
  EXPECT_EQ(in.Remaining(), 0u);
  ASSERT_EQ(loaded.Objects().size(), 11u);
  std::vector<int> types;
  for (const auto& o : loaded.Objects()) types.push_back(o->m_type);
  // The numbers are the stored type codes in list order, so this checks both that each object came
  // back as its own kind and that the layers kept their order.
  EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 4, 11, 12, 13, 14, 15, 16, 17}));
  EXPECT_EQ(StoreList(loaded), bytes);
  auto* text = dynamic_cast<CDrawText*>(loaded.Objects()[2].get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Lines().at(1), "Zweite Zeile \xc3\xa4");
  EXPECT_EQ(text->m_font.FaceName(), "Serif");
}

// Loading into a list that already has objects puts the new ones on top and leaves the old
// pointers and the selection alone. The loaded box is 30 wide, unlike the 20 and 25 of the others,
// so it can be told apart.
TEST_F(DrawObjListTest, LoadingAppends) {
  CDrawObjList source;
  source.Add(Box(0, 0, 30, -30), false);
  std::vector<std::uint8_t> bytes = StoreList(source);
  CDrawObjList list;
  CDrawObj* a = list.Add(Box(0, 0, 20, -20), false);
  CDrawObj* b = list.Add(Box(0, 0, 25, -25), true);
  CArchive in = CArchive::FromBytes(bytes);
  ASSERT_TRUE(list.Serialize(in));
  ASSERT_EQ(list.Objects().size(), 3u);
  EXPECT_EQ(list.Objects()[0].get(), a);
  EXPECT_EQ(list.Objects()[1].get(), b);
  EXPECT_EQ(list.Objects()[2]->m_rect, (DrawRect{0, 0, 30, -30}));
  EXPECT_EQ(list.Selection(), std::vector<CDrawObj*>{b});
}

// Section bytes of: count, a rectangle record, then `tail`.
std::vector<std::uint8_t> SectionWith(std::int32_t count, const std::vector<std::uint8_t>& tail) {
  CDrawRect rect({0, 0, 30, -30}, kStyleGraphics);
  CArchive ar = CArchive::ToBytes();
  // The count is written as given, whatever follows it. With count 2 and an empty tail the section
  // promises one record more than it holds.
  ar << count;
  rect.Persist(ar);
  std::vector<std::uint8_t> b = ar.Bytes();
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

std::vector<std::uint8_t> Ints(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> b;
  // Writes each value as four bytes, lowest first: 8 becomes 08 00 00 00 and -1 becomes four FF
  // bytes. The cast to unsigned keeps the sign out of the shift.
  for (std::int32_t v : values)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(std::uint32_t(v) >> (8 * i)));
  return b;
}

// A record header (64 bytes) for `type` with every field 0 but the type.
std::vector<std::uint8_t> Header(std::int32_t type) {
  std::vector<std::uint8_t> b = Ints({type});
  // 64 bytes are 16 four-byte fields, the type being the first.
  b.resize(64, 0);
  return b;
}

std::vector<std::uint8_t> Cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each case begins with one good rectangle, so the same result is expected throughout: Serialize
// reports failure, the rectangle stays in the list, and no half-read object is added after it.
TEST_F(DrawObjListTest, DamagedSectionsKeepWhatWasReadBeforeThem) {
  // A text record with 33 lines: header, rect fields, line count 33.
  std::vector<std::uint8_t> text33 = Cat(Header(kDrawText), Ints({3, 0, 0, 8, 8, 0, 0, 33, 0, 0}));
  text33.resize(text33.size() + 60, 0);
  for (int i = 0; i < 33; ++i) text33.push_back(0);
  // 30 of the 64 header bytes remain, so the data ends in the middle of the eighth field.
  std::vector<std::uint8_t> cut = Header(kDrawRect);
  cut.resize(30);
  // The sizes are picked to get past simple checks. -4 times -4 is a positive 16, so testing only
  // the product would miss the negative sides, and 65536 times 65536 is 2^32, which wraps to 0 in
  // 32 bits. The polygon with 5 points and room for 3 contradicts itself even before its points
  // are read.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      // Type 7 has no record form: nothing after it can be placed, even a
      // valid-looking rectangle right behind it.
      {"unknown type", SectionWith(3, Cat(Ints({7}), Header(kDrawRect)))},
      {"count beyond the records", SectionWith(2, {})},
      {"cut record", SectionWith(2, cut)},
      {"33 text lines", SectionWith(2, text33)},
      {"polygon count above capacity", SectionWith(2, Cat(Header(kDrawPoly), Ints({5, 3, 0, 0, 0, 0, 0, 0})))},
      {"polygon points beyond the data", SectionWith(2, Cat(Header(kDrawPoly), Ints({1000, 1000, 1, 1})))},
      {"polygon negative count", SectionWith(2, Cat(Header(kDrawPoly), Ints({-1, 10})))},
      // Slots are never stored beyond the points: a huge capacity is not allocated.
      {"polygon capacity out of reach", SectionWith(2, Cat(Header(kDrawPoly), Ints({1, 0x7FFFFFFF, 1, 1})))},
      {"logo beyond the data", SectionWith(2, Cat(Cat(Header(kDrawOverlay), {0}), Ints({1000, 1000, 1, 2, 3})))},
      {"logo negative size", SectionWith(2, Cat(Cat(Header(kDrawOverlay), {0}), Ints({-4, -4})))},
      {"logo size past 32 bits", SectionWith(2, Cat(Cat(Header(kDrawOverlay), {0}), Ints({65536, 65536, 1, 2})))},
  };
  for (const Case& c : cases) {
    CDrawObjList list;
    CArchive in = CArchive::FromBytes(c.bytes);
    EXPECT_FALSE(list.Serialize(in)) << c.what;
    // ASSERT rather than EXPECT, because the next line indexes the first object.
    ASSERT_EQ(list.Objects().size(), 1u) << c.what;
    EXPECT_EQ(list.Objects()[0]->m_type, kDrawRect) << c.what;
  }
}

TEST_F(DrawObjListTest, StoredCoordinatesAndWidthsAreKeptWithinTwoToTheTwentyFour) {
  // An arrow from corner to corner of the int range and a polygon point at
  // its ends: differences of such coordinates do not fit an int.
  const std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  // Pen widths and the head width at the ends of the int range as well.
  std::vector<std::uint8_t> arrow = Ints({kDrawRect, 0, 0, 1, 0, lo, hi, hi, lo, 0, 0, hi, lo, 0, 0, 0});
  // The first 16 values are the common header and these are the rectangle's own fields. The widths
  // among them sit at both ends of the int range.
  arrow = Cat(arrow, Ints({kShapeArrow, 0, 1, 8, hi, hi, lo}));
  // Count 2, room for 2, then the points (hi, lo) and (-5, 5): one far outside the limit and one
  // that must pass through untouched.
  std::vector<std::uint8_t> poly = Cat(Header(kDrawPoly), Ints({2, 2, hi, lo, -5, 5}));
  std::vector<std::uint8_t> bytes = Cat(Ints({2}), Cat(arrow, poly));
  CDrawObjList list;
  CArchive in = CArchive::FromBytes(bytes);
  ASSERT_TRUE(list.Serialize(in));
  ASSERT_EQ(list.Objects().size(), 2u);
  // 2^24 is 16777216. With coordinates held to plus or minus that, the difference of two is at
  // most 2^25 and fits an int.
  const std::int32_t far = 1 << 24;
  EXPECT_EQ(list.Objects()[0]->m_rect, (DrawRect{-far, far, far, -far}));
  auto* rect = dynamic_cast<CDrawRect*>(list.Objects()[0].get());
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->m_roundness, (DrawPoint{far, -far}));
  EXPECT_EQ(rect->m_penWidthX, far);
  // Widths have a different lower limit from coordinates: a negative one loads as 0, not as -2^24.
  EXPECT_EQ(rect->m_penWidthY, 0);
  EXPECT_EQ(rect->m_headWidth, far);
  auto* p = dynamic_cast<CDrawPoly*>(list.Objects()[1].get());
  ASSERT_NE(p, nullptr);
  // Handles of a polygon count from 1, so handle 1 is the first stored point.
  EXPECT_EQ(p->GetHandle(1), (DrawPoint{far, -far}));
  EXPECT_EQ(p->GetHandle(2), (DrawPoint{-5, 5}));
  // Both lie on the line y = -x through the origin; the arrow's band is as
  // wide as its pen and head, so it takes every point.
  EXPECT_NE(list.ObjectAt(0, 0), nullptr);
  // This point is well off the line y = -x, so the polygon on top does not claim it and the search
  // goes on to the arrow below.
  EXPECT_EQ(list.ObjectAt(far / 2, far / 2), list.Objects()[0].get());
}

// Zero is a valid size where a negative one is damage: a polygon with no points and a logo 0 wide
// and 50 high both load, and their methods must cope with having no data.
TEST_F(DrawObjListTest, EmptyPolygonAndSizelessLogoLoad) {
  std::vector<std::uint8_t> bytes =
      SectionWith(3, Cat(Cat(Header(kDrawPoly), Ints({0, 0})), Cat(Cat(Header(kDrawOverlay), {0}), Ints({0, 50}))));
  CDrawObjList list;
  CArchive in = CArchive::FromBytes(bytes);
  ASSERT_TRUE(list.Serialize(in));
  ASSERT_EQ(list.Objects().size(), 3u);
  auto* poly = dynamic_cast<CDrawPoly*>(list.Objects()[1].get());
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->GetHandleCount(), 0);
  poly->MoveHandleTo(0, 5, 5);  // never indexes a missing point
  EXPECT_FALSE(poly->Intersects({0, 0, 1, 1}));
  auto* logo = dynamic_cast<CDrawOverlay*>(list.Objects()[2].get());
  ASSERT_NE(logo, nullptr);
  EXPECT_FALSE(logo->HasPixels());
}

TEST_F(DrawObjListTest, AddingATagReplacesTheOldOne) {
  CDrawObjList list;
  list.Add(Box(0, 0, 30, -30), false);
  CDrawObj* first = list.Add(std::make_unique<CDrawTag>(kDrawDate, DrawRect{0, 0, 50, -20}), false);
  CDrawObj* second = list.Add(std::make_unique<CDrawTag>(kDrawDate, DrawRect{0, 0, 60, -20}), true);
  ASSERT_EQ(list.Objects().size(), 2u);
  // IndexOf gives -1 for an object that is not in the list.
  EXPECT_NE(list.IndexOf(second), -1);
  EXPECT_EQ(list.Objects()[1].get(), second);
  // The list owned the first tag and let go of it when the second came in, so this pointer must
  // not be followed any more.
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(list.Selection(), std::vector<CDrawObj*>{second});
}

// Index 0 is the bottom layer and the last index the top. From a, b, c with c selected, the order
// becomes c, a, b, then a, c, b; with a selected instead it becomes c, b, a and finally c, a, b.
// The moves need exactly one selected object.
TEST_F(DrawObjListTest, Layers) {
  CDrawObjList list;
  CDrawObj* a = list.Add(Box(0, 0, 30, -30), false);
  CDrawObj* b = list.Add(Box(0, 0, 30, -30), false);
  CDrawObj* c = list.Add(Box(0, 0, 30, -30), true);
  EXPECT_TRUE(list.MoveUp());  // already on top: true, nothing moves
  EXPECT_EQ(list.Objects()[2].get(), c);
  EXPECT_TRUE(list.MoveToBottom());
  EXPECT_EQ(list.Objects()[0].get(), c);
  EXPECT_EQ(list.Objects()[1].get(), a);
  EXPECT_TRUE(list.MoveUp());
  EXPECT_EQ(list.Objects()[1].get(), c);
  // The second argument true adds to the selection; false, as used for a below, replaces it.
  list.Select(b, true);
  EXPECT_FALSE(list.MoveToTop());  // two selected
  list.Select(a, false);
  EXPECT_TRUE(list.MoveToTop());
  EXPECT_EQ(list.Objects()[2].get(), a);
  EXPECT_TRUE(list.MoveDown());
  EXPECT_EQ(list.Objects()[1].get(), a);
}

// Three boxes lie under (10, -10). Starting from mid the selection goes to low, then wraps to top,
// passing over the box that is elsewhere. With nothing selected it starts at the top, and where
// there is no object it returns false.
TEST_F(DrawObjListTest, ControlShiftClickWalksDownAndWraps) {
  CDrawObjList list;
  CDrawObj* low = list.Add(Box(0, 0, 30, -30), false);
  CDrawObj* mid = list.Add(Box(0, 0, 30, -30), false);
  CDrawObj* top = list.Add(Box(0, 0, 30, -30), false);
  list.Add(Box(100, -100, 130, -130), false);  // elsewhere
  list.Select(mid, false);
  EXPECT_TRUE(list.SelectNextAt(10, -10));
  EXPECT_EQ(list.Selection(), std::vector<CDrawObj*>{low});
  EXPECT_TRUE(list.SelectNextAt(10, -10));
  EXPECT_EQ(list.Selection(), std::vector<CDrawObj*>{top});
  list.ClearSelection();
  EXPECT_TRUE(list.SelectNextAt(10, -10));
  EXPECT_EQ(list.Selection(), std::vector<CDrawObj*>{top});
  EXPECT_FALSE(list.SelectNextAt(60, -60));
  EXPECT_EQ(list.ObjectAt(10, -10), top);
  EXPECT_EQ(list.ObjectAt(60, -60), nullptr);
}

// The steps build on each other: one box, then a measure label, then a copy of the box make three
// objects. Removing the label leaves two, deleting the selected box leaves its copy, and
// RemoveLast takes that.
TEST_F(DrawObjListTest, DeletingAndDuplicating) {
  CDrawObjList list;
  CDrawObj* a = list.Add(Box(0, 0, 30, -30), true);
  EXPECT_FALSE(list.DeleteMeasureLabels());
  EXPECT_EQ(list.Selection(), std::vector<CDrawObj*>{a});
  auto label = std::make_unique<CDrawText>(DrawRect{0, 0, 40, -20}, kStyleMeasure);
  label->m_key = 1700000000;
  list.Append(std::move(label));
  EXPECT_TRUE(list.DuplicateSelection());
  ASSERT_EQ(list.Objects().size(), 3u);
  // The original stays selected, not the copy, so DeleteSelected further down removes the
  // original.
  EXPECT_EQ(list.Selection(), std::vector<CDrawObj*>{a});
  CDrawObjList live;
  EXPECT_TRUE(list.CloneUserObjects(live));
  EXPECT_EQ(live.Objects().size(), 2u);  // the label stays behind
  EXPECT_TRUE(list.DeleteMeasureLabels());
  EXPECT_EQ(list.Objects().size(), 2u);
  EXPECT_TRUE(list.DeleteSelected());
  EXPECT_EQ(list.Objects().size(), 1u);
  EXPECT_TRUE(list.Selection().empty());
  // The copy has the same rectangle as its original, without any shift. A further call on the
  // empty list returns a default rectangle instead of failing.
  EXPECT_EQ(list.RemoveLast(), (DrawRect{0, 0, 30, -30}));
  EXPECT_EQ(list.RemoveLast(), (DrawRect{}));
}

// With handle 0 the first two arguments are an offset for the whole object: (20, -40) plus (5, -5)
// gives (25, -45). With another handle they are the new position of that one point, and handle 2
// is Points()[1].
TEST_F(DrawObjListTest, MoveSelectionOffsetsOrMovesAHandle) {
  CDrawObjList list;
  auto poly = std::make_unique<CDrawPoly>(DrawRect{});
  for (DrawPoint p : {DrawPoint{0, 0}, DrawPoint{40, 0}, DrawPoint{20, -40}}) poly->AddPoint(p);
  // Taken before the move, which leaves poly empty. The list owns the object from then on, so raw
  // is good only while it stays in the list.
  CDrawPoly* raw = poly.get();
  list.Add(std::move(poly), true);
  EXPECT_TRUE(list.MoveSelection(5, -5, 0));
  EXPECT_EQ(raw->Points()[2], (DrawPoint{25, -45}));
  EXPECT_TRUE(list.MoveSelection(60, -45, 2));
  EXPECT_EQ(raw->Points()[1], (DrawPoint{60, -45}));
  list.ClearSelection();
  EXPECT_FALSE(list.MoveSelection(1, 1, 0));
}

// Adds a scratch folder on disk to the settings kept by the base fixture.
class TagsFileTest : public DrawObjListTest {
 protected:
  void SetUp() override {
    DrawObjListTest::SetUp();
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("kp_tags_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    DrawObjListTest::TearDown();
  }
  fs::path dir_;
};

TEST_F(TagsFileTest, SavingWithoutTagsDeletesThemFromTheListAndAnEmptyListWritesNothing) {
  fs::path file = CDrawObjList::TagsFilePath(dir_, "Cam 1");
  CDrawObjList list;
  list.Add(Box(0, 0, 30, -30), false);
  list.Add(std::make_unique<CDrawTag>(kDrawUser, DrawRect{0, 0, 50, -20}), true);
  // The second argument true drops the tags before writing. It changes the list in memory as well
  // as the file.
  ASSERT_EQ(list.SaveFile(file, true), CDrawObjList::FileResult::kDone);
  // The tag left the list itself, and the selection with it.
  ASSERT_EQ(list.Objects().size(), 1u);
  EXPECT_EQ(list.Objects()[0]->m_type, kDrawRect);
  EXPECT_TRUE(list.Selection().empty());
  CDrawObjList next;
  EXPECT_EQ(next.LoadFile(file), CDrawObjList::FileResult::kDone);
  ASSERT_EQ(next.Objects().size(), 1u);
  EXPECT_EQ(next.Objects()[0]->m_type, kDrawRect);

  // A list of tags only: the tags go, nothing is written and the older file stays.
  CDrawObjList tagsOnly;
  // The logo goes with the tags here, making seven types that a save without tags removes.
  for (std::int32_t type : {kDrawDate, kDrawTime, kDrawProject, kDrawUser, kDrawTitle, kDrawFileName, kDrawOverlay})
    tagsOnly.Append(CDrawObj::CreateForLoad(type));
  ASSERT_EQ(tagsOnly.Objects().size(), 7u);
  // Having nothing to write still counts as done, so kDone does not prove that the file was
  // written; loading it again below shows the earlier rectangle.
  ASSERT_EQ(tagsOnly.SaveFile(file, true), CDrawObjList::FileResult::kDone);
  EXPECT_TRUE(tagsOnly.Objects().empty());
  CDrawObjList after;
  EXPECT_EQ(after.LoadFile(file), CDrawObjList::FileResult::kDone);
  ASSERT_EQ(after.Objects().size(), 1u);
  EXPECT_EQ(after.Objects()[0]->m_type, kDrawRect);
  // Nor is a file made where there was none.
  const fs::path fresh = CDrawObjList::TagsFilePath(dir_, "Cam 2");
  ASSERT_EQ(tagsOnly.SaveFile(fresh, true), CDrawObjList::FileResult::kDone);
  EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(TagsFileTest, FailuresAreReported) {
  fs::path file = dir_ / "tags.broken";
  {
    // The inner block closes the stream, so the contents are on disk before LoadFile opens the
    // file.
    std::ofstream out(file, std::ios::binary);
    out << "\x05\x00\x00\x00\x01";
  }
  CDrawObjList list;
  EXPECT_EQ(list.LoadFile(file), CDrawObjList::FileResult::kFailed);
  // The list needs an object that is not a tag, because saving an empty list reports kDone without
  // writing. SaveFile does not create the missing folder and reports the failure.
  list.Add(Box(0, 0, 30, -30), false);
  EXPECT_EQ(list.SaveFile(dir_ / "missing-folder" / "tags.x", false), CDrawObjList::FileResult::kFailed);
}

// Slashes of both kinds become underscores while dots and spaces stay, so "a/b\c" gives
// "tags.a_b_c". An empty name and ".." are replaced by "camera".
TEST(TagsFileName, CameraNameBecomesAPlainFileName) {
  struct Case {
    const char* camera;
    const char* file;
  } cases[] = {{"Cam 1", "tags.Cam 1"},
               {"../../etc/passwd", "tags..._.._etc_passwd"},
               {"..", "tags.camera"},
               {"a/b\\c", "tags.a_b_c"},
               {"", "tags.camera"}};
  for (const Case& c : cases) {
    fs::path p = CDrawObjList::TagsFilePath("/data", c.camera);
    // The folder must stay the one passed in, whatever separators the camera name contains.
    EXPECT_EQ(p.parent_path(), fs::path("/data")) << c.camera;
    EXPECT_EQ(p.filename().string(), c.file) << c.camera;
  }
}

}  // namespace
}  // namespace kp
