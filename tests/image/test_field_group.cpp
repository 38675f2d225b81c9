/*
 * Exercises a store that keeps several pictures in one allocation: 48 bytes of header for each
 * slot, then a pool with the pixels. Pictures enter through Add or ReserveEntry and are read back
 * as images, planes or raw blocks, and the byte counts in the checks pin down the layout. The
 * group has to be allocated before it accepts anything. Later tests reorder, combine and join the
 * stored fields. Each test builds its own group, so none depends on the order in which they run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "image/field_group.h"
#include "image/planar_image.h"

#include "support/image_fixtures.h"

namespace kp {
namespace {

using test::Filled;
using test::NoiseAt;
using test::SameImage;
using test::SceneWindow;

// Colour bytes start at `seed` and count up; masks zero.
CPlanarImage Counting(int w, int h, int channels, int seed, double xInterval = 1.0) {
  // The three calibration numbers are x, 2x and 10x, so a mix-up between them shows in the checks.
  CPlanarImage img;
  img.Create(w, h, channels, nullptr, xInterval, 2.0 * xInterval, 10.0 * xInterval);
  // Runs over the colour planes as one block and wraps at 256: seed 250 gives 250 to 255, then 0,
  // 1 and so on.
  for (std::size_t i = 0; i < img.GetPlaneSize() * static_cast<std::size_t>(channels); ++i)
    img.GetData()[i] = static_cast<std::uint8_t>(seed + i);
  return img;
}

FieldHeader HeaderOf(const CFieldGroup& group, int n) {
  std::int64_t headerBytes = 0, poolBytes = 0;
  const std::uint8_t* headers = nullptr;
  const std::uint8_t* pool = nullptr;
  FieldHeader h;
  // Copies record n out of the byte block, which avoids reading a struct through a byte pointer. n
  // must be below the number of stored fields; with no raw blocks the header is returned as
  // constructed.
  if (group.GetRawBlocks(headerBytes, headers, poolBytes, pool)) std::memcpy(&h, headers + 48 * n, sizeof h);
  return h;
}

std::unique_ptr<CFieldGroup> Group(int capacity, int megabytes = 1) {
  auto g = std::make_unique<CFieldGroup>();
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. A failed allocation is reported and the group is still handed back.
  EXPECT_TRUE(g->Allocate(capacity, megabytes));
  return g;
}

// ------------------------------------------------------------------ storing

TEST(FieldGroup, EmptyMasksAreNotStored) {
  CFieldGroup group;
  ASSERT_TRUE(group.Allocate(4, 1));
  // The headers of all four slots count as used from the start, while the free figure covers just
  // the pool.
  EXPECT_EQ(group.UsedBytes(), 4 * 48);
  EXPECT_EQ(group.FreeBytes(), 1048576);
  const CPlanarImage image = Counting(20, 10, 3, 5, 0.5);
  EXPECT_EQ(group.Add(image), 0);
  // 20 x 10 in three channels adds 600 bytes. Two stored masks would have added another 400.
  EXPECT_EQ(group.UsedBytes(), 4 * 48 + 3 * 200);
  const FieldHeader h = HeaderOf(group, 0);
  EXPECT_EQ(h.width, 20);
  EXPECT_EQ(h.height, 10);
  EXPECT_EQ(h.channels, 3);
  EXPECT_EQ(h.overlayFlag, 0);
  EXPECT_EQ(h.segmentFlag, 0);
  // An x interval of 0.5 makes the y interval 1.0 and the magnification 5.0 through the factors in
  // Counting.
  EXPECT_EQ(h.xInterval, 0.5);
  EXPECT_EQ(h.yInterval, 1.0);
  EXPECT_EQ(h.magnification, 5.0);
  const auto back = group.GetImage(0);
  ASSERT_TRUE(back);
  EXPECT_TRUE(SameImage(*back, image));
  double xi = 0, mag = 0;
  EXPECT_EQ(group.GetCalibration(0, xi, mag), 1);
  EXPECT_EQ(xi, 0.5);
  EXPECT_EQ(mag, 5.0);
}

TEST(FieldGroup, StoredMasksComeBackAndPlanesAreContiguous) {
  const auto groupStore = Group(4);
  CFieldGroup& group = *groupStore;
  group.Add(Counting(7, 3, 1, 200));  // a field before, so offsets are summed
  // Bit 0 stands for an overlay mask and bit 1 for a segment mask, so the loop covers one, the
  // other and both.
  for (int flags = 1; flags <= 3; ++flags) {
    CPlanarImage image = Counting(16, 8, 3, 9 * flags);
    if (flags & 1) image.GetOverlayMask()[5] = 1;
    // One nonzero byte is enough for a mask to be stored. 127 is the last pixel of 16 x 8, so a
    // scan that stops early would miss it.
    if (flags & 2) image.GetSegmentMask()[127] = 255;
    const int n = group.Add(image);
    // The grey field took index 0, so the picture for flags 1 lands at 1, and so on.
    ASSERT_EQ(n, flags);
    EXPECT_EQ(HeaderOf(group, n).overlayFlag, flags & 1);
    EXPECT_EQ(HeaderOf(group, n).segmentFlag, (flags & 2) >> 1);
    EXPECT_TRUE(SameImage(*group.GetImage(n), image)) << flags;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(std::memcmp(group.GetPlane(n, k), image.GetPlane(k), 128), 0);
  }
  // The 7 x 3 grey field takes 21 bytes. The others have planes of 128: three colours and one mask
  // twice, then three colours and both masks.
  EXPECT_EQ(group.UsedBytes(), 4 * 48 + 21 + 4 * 128 + 4 * 128 + 5 * 128);
  // Plane numbers stop at the field's own channel count: field 0 is grey and has no plane 1, field
  // 1 has no plane 3. Field 4 is one past the last.
  EXPECT_EQ(group.GetPlane(0, 1), nullptr);
  EXPECT_EQ(group.GetPlane(1, 3), nullptr);
  EXPECT_EQ(group.GetPlane(4, 0), nullptr);
  EXPECT_EQ(group.GetImage(-1), nullptr);
  EXPECT_EQ(group.GetImage(4), nullptr);
  int w, h, c;
  EXPECT_EQ(group.GetFieldSize(4, w, h, c), 0);
  ASSERT_NE(group.GetFieldSize(0, w, h, c), 0);
  // Packs 7, 3 and 1 into one number, so a single check covers width, height and channels.
  EXPECT_EQ(w * 100 + h * 10 + c, 731);
}

TEST(FieldGroup, AddRefusesAFullGroupAndAShortPool) {
  // A pool of zero megabytes is a valid allocation: the slots exist, but no picture fits.
  const auto groupStore = Group(2, 0);
  CFieldGroup& group = *groupStore;
  EXPECT_EQ(group.Add(Counting(10, 10, 1, 0)), -2);  // no pool at all
  ASSERT_TRUE(group.Allocate(2, 1));
  EXPECT_EQ(group.Add(Counting(600, 600, 3, 0)), -2);  // 1080000 bytes > 1 MB
  EXPECT_EQ(group.Add(Counting(10, 10, 1, 0)), 0);
  EXPECT_EQ(group.Add(Counting(10, 10, 1, 0)), 1);
  // -1 means no free slot, -2 no room in the pool.
  EXPECT_EQ(group.Add(Counting(10, 10, 1, 0)), -1);
  // The full group answers -1 even for an empty picture, so the slot check comes before the look
  // at the picture.
  EXPECT_EQ(group.Add(CPlanarImage()), -1);
  group.Reset();
  EXPECT_EQ(group.GetCount(), 0);
  // With the count back at 0 the same empty picture gives -2. The slots survive Reset, since a
  // group without slots would answer -1.
  EXPECT_EQ(group.Add(CPlanarImage()), -2);
}

TEST(FieldGroup, AllocationFailureLeavesNoBlock) {
  CFieldGroup group;
  EXPECT_FALSE(group.Allocate(9, INT_MAX));  // 2 PiB
  // After a failed allocation the capacity is 0, so Add reports a lack of slots and not a lack of
  // pool.
  EXPECT_EQ(group.GetCapacity(), 0);
  EXPECT_EQ(group.Add(Counting(10, 10, 1, 0)), -1);
  EXPECT_FALSE(group.Allocate(-1, 1));
  EXPECT_FALSE(group.Allocate(9, -1));
  // The same object can be allocated after failures. The block size is then the headers, 432
  // bytes, plus the whole pool.
  EXPECT_TRUE(group.Allocate(9, 128));
  EXPECT_EQ(group.GetBlockSize(), 9 * 48 + 128LL * 1048576);
}

// ---------------------------------------------------------- replace, remove

TEST(FieldGroup, ReplaceStoresOnlyTheMasksTheFieldKeeps) {
  const auto groupStore = Group(3);
  CFieldGroup& group = *groupStore;
  CPlanarImage withOverlay = Counting(8, 8, 3, 1);
  withOverlay.GetOverlayMask()[0] = 1;
  group.Add(withOverlay);  // overlay stored, segment not

  CPlanarImage update = Counting(8, 8, 3, 50, 0.125);
  update.GetSegmentMask()[3] = 7;  // the field has no segment mask: not stored now either
  // The last argument gives the direction: 0 writes the picture into the field, 1 loads the field
  // into the picture.
  ASSERT_EQ(group.Replace(0, update, 0), 1);
  // The field is rewritten in place: still three colour planes and one mask of 64 bytes, with
  // nothing added for the segment mask of the update.
  EXPECT_EQ(group.UsedBytes(), 3 * 48 + 4 * 64);
  auto back = group.GetImage(0);
  EXPECT_EQ(std::memcmp(back->GetData(), update.GetData(), 3 * 64), 0);
  EXPECT_EQ(back->GetOverlayMask()[0], 0);  // the stored mask is overwritten even with an empty one
  EXPECT_EQ(back->GetSegmentMask()[3], 0);
  double xi, yi, mag;
  back->GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 0.125);
  EXPECT_EQ(yi, 0.25);

  // Loading: calibration, colour planes and stored masks; the image's other mask stays.
  CPlanarImage target = Counting(8, 8, 3, 99, 3.0);
  target.GetOverlayMask()[1] = 5;
  target.GetSegmentMask()[2] = 6;
  ASSERT_EQ(group.Replace(0, target, 1), 1);
  EXPECT_EQ(std::memcmp(target.GetData(), update.GetData(), 3 * 64), 0);
  // The field stores an overlay, by now empty, and that replaces the mark 5. The segment mask is
  // not stored, so the mark 6 stays.
  EXPECT_EQ(target.GetOverlayMask()[1], 0);
  EXPECT_EQ(target.GetSegmentMask()[2], 6);
  target.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 0.125);

  CPlanarImage grey = Counting(8, 8, 1, 0);
  CPlanarImage wider = Counting(9, 8, 3, 0);
  // The format has to match in both directions: one channel against three is refused, and so is
  // width 9 against 8. Field 1 does not exist yet.
  EXPECT_EQ(group.Replace(0, grey, 0), 0);
  EXPECT_EQ(group.Replace(0, wider, 1), 0);
  EXPECT_EQ(group.Replace(1, update, 0), 0);
}

TEST(FieldGroup, ReplacePixelsMovesOnlyColourPlanes) {
  const auto groupStore = Group(3);
  CFieldGroup& group = *groupStore;
  CPlanarImage stored = Counting(8, 8, 1, 1, 2.0);
  stored.GetOverlayMask()[0] = 1;
  group.Add(stored);
  CPlanarImage update = Counting(8, 8, 1, 77, 9.0);
  // Here -1 stores and 1 loads, unlike Replace, where storing is 0.
  ASSERT_EQ(group.ReplacePixels(0, update, -1), 1);
  auto back = group.GetImage(0);
  EXPECT_EQ(std::memcmp(back->GetPlane(0), update.GetPlane(0), 64), 0);
  // The overlay of the field survives although the update has an empty one, and the x interval
  // stays 2.0 instead of becoming 9.0.
  EXPECT_EQ(back->GetOverlayMask()[0], 1);
  double xi, mag;
  group.GetCalibration(0, xi, mag);
  EXPECT_EQ(xi, 2.0);

  CPlanarImage target = Counting(8, 8, 1, 0, 5.0);
  ASSERT_EQ(group.ReplacePixels(0, target, 1), 1);
  EXPECT_EQ(target.GetPlane(0)[10], update.GetPlane(0)[10]);
  // Loading leaves masks and calibration of the target alone too: the stored overlay mark does not
  // arrive, and the interval remains 5.0.
  EXPECT_EQ(target.GetOverlayMask()[0], 0);
  double yi;
  target.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 5.0);
}

TEST(FieldGroup, RemoveClosesTheGap) {
  const auto groupStore = Group(4);
  CFieldGroup& group = *groupStore;
  // The colour planes take 150, 36 and 108 bytes. The sizes differ, so a gap closed by the wrong
  // amount would shift the pixels.
  const CPlanarImage a = Counting(10, 5, 3, 1), b = Counting(6, 6, 1, 2), c = Counting(4, 9, 3, 3);
  group.Add(a);
  group.Add(b);
  group.Add(c);
  // Indexes outside the stored fields are ignored; 3 is one past the last.
  group.Remove(3);
  group.Remove(-1);
  EXPECT_EQ(group.GetCount(), 3);
  group.Remove(0);
  ASSERT_EQ(group.GetCount(), 2);
  EXPECT_TRUE(SameImage(*group.GetImage(0), b));
  EXPECT_TRUE(SameImage(*group.GetImage(1), c));
  // The 150 bytes of the first field return to the pool, while the four header slots stay counted.
  EXPECT_EQ(group.UsedBytes(), 4 * 48 + 36 + 108);
  group.Remove(1);  // the last one: only the count drops
  ASSERT_EQ(group.GetCount(), 1);
  EXPECT_TRUE(SameImage(*group.GetImage(0), b));
}

TEST(FieldGroup, SwapWithNextExchangesHeadersAndPixels) {
  // Free pool with room to park the first entry, room only for the second
  // (smaller) one, and room for neither.
  struct Case {
    int spare;  // free pool bytes left
    int expected;
  };
  const CPlanarImage a = Counting(100, 40, 3, 1), b = Counting(30, 20, 1, 2), c = Counting(5, 5, 3, 3);
  // Pool bytes of the three pictures: 100 * 40 * 3, 30 * 20 and 5 * 5 * 3.
  const int used = 12000 + 600 + 75;
  // 600 spare bytes are exactly enough to park the second picture, and 599 are one too few. 20000
  // would hold the first with its 12000.
  for (const Case& k : {Case{20000, 1}, Case{600, 1}, Case{599, 0}}) {
    const auto groupStore = Group(5);
    CFieldGroup& group = *groupStore;
    group.Add(a);
    group.Add(b);
    group.Add(c);
    // A filler entry takes the rest of the pool.
    std::int64_t bytes = 0;
    std::uint8_t* filler = nullptr;
    // A filler one row high can have any byte count as its width. For 20000 spare bytes it is
    // 1048576 - 12675 - 20000 = 1015901 wide.
    ASSERT_EQ(group.ReserveEntry(1048576 - used - k.spare, 1, 1, 0, 0, 0, 1, 1, 1, bytes, filler), 1);
    std::memset(filler, 0xAB, static_cast<std::size_t>(bytes));
    ASSERT_EQ(group.FreeBytes(), k.spare);

    EXPECT_EQ(group.SwapWithNext(0), k.expected) << k.spare;
    const bool swapped = k.expected == 1;
    // A refused swap must leave both pictures as they were, not half moved.
    EXPECT_TRUE(SameImage(*group.GetImage(0), swapped ? b : a)) << k.spare;
    EXPECT_TRUE(SameImage(*group.GetImage(1), swapped ? a : b)) << k.spare;
    // The two swapped fields together take as many bytes as before, so whatever lies behind them
    // keeps its place.
    EXPECT_TRUE(SameImage(*group.GetImage(2), c)) << k.spare;
    const std::uint8_t* last = group.GetPlane(3, 0);
    // The free space begins right behind the filler, so its first and last bytes would show a copy
    // that strayed over either end.
    EXPECT_EQ(last[0], 0xAB);
    EXPECT_EQ(last[bytes - 1], 0xAB);
  }
}

TEST(FieldGroup, SwapWithNextRefusals) {
  const auto fullStore = Group(2, 8);
  CFieldGroup& full = *fullStore;
  full.Add(Counting(4, 4, 1, 0));
  full.Add(Counting(4, 4, 1, 9));
  EXPECT_EQ(full.SwapWithNext(0), 0);  // full, although memory is free
  EXPECT_EQ(full.GetImage(0)->GetPlane(0)[0], 0);

  const auto groupStore = Group(4);
  CFieldGroup& group = *groupStore;
  // A swap needs two neighbours: it is refused with no field, with one field, at index -1 and at
  // the last field.
  EXPECT_EQ(group.SwapWithNext(0), 0);
  group.Add(Counting(4, 4, 1, 0));
  EXPECT_EQ(group.SwapWithNext(0), 0);
  group.Add(Counting(4, 4, 1, 9));
  EXPECT_EQ(group.SwapWithNext(-1), 0);
  EXPECT_EQ(group.SwapWithNext(1), 0);
  EXPECT_EQ(group.SwapWithNext(0), 1);
  // The second picture started at 9, so this byte proves that the pixels moved along with the
  // headers.
  EXPECT_EQ(group.GetImage(0)->GetPlane(0)[0], 9);
}

// ------------------------------------------------------ raw blocks, headers

TEST(FieldGroup, RawBlocksCarryTheWholeGroup) {
  const auto groupStore = Group(5);
  CFieldGroup& group = *groupStore;
  std::int64_t headerBytes = 0, poolBytes = 0;
  const std::uint8_t* headers = nullptr;
  const std::uint8_t* pool = nullptr;
  // An empty group has no blocks to give and answers 0.
  EXPECT_EQ(group.GetRawBlocks(headerBytes, headers, poolBytes, pool), 0);

  std::vector<CPlanarImage> images;
  images.push_back(Counting(12, 7, 3, 1, 0.5));
  images.push_back(Counting(9, 9, 1, 2, 0.75));
  // The second picture has a segment mask and the third both masks, so the entries differ in their
  // number of planes.
  images.back().GetSegmentMask()[4] = 200;
  images.push_back(Counting(3, 5, 3, 3, 2.0));
  images.back().GetOverlayMask()[0] = 1;
  images.back().GetSegmentMask()[14] = 1;
  for (const CPlanarImage& img : images) group.Add(img);
  ASSERT_EQ(group.GetRawBlocks(headerBytes, headers, poolBytes, pool), 1);
  // The raw headers cover the three fields in use, while UsedBytes counts all five slots; hence 5
  // * 48 is taken off to get the pool. That leaves 252 + 162 + 75 = 489 bytes.
  EXPECT_EQ(headerBytes, 3 * 48);
  EXPECT_EQ(poolBytes, group.UsedBytes() - 5 * 48);

  // What a group file holds: the headers, then the pool; read back entry by entry.
  const std::vector<std::uint8_t> headerCopy(headers, headers + headerBytes);
  const std::vector<std::uint8_t> poolCopy(pool, pool + poolBytes);
  const auto copyStore = Group(3);
  CFieldGroup& copy = *copyStore;
  std::int64_t offset = 0;
  for (int n = 0; n < 3; ++n) {
    FieldHeader h;
    std::memcpy(&h, headerCopy.data() + 48 * n, sizeof h);
    std::int64_t bytes = 0;
    std::uint8_t* dst = nullptr;
    // ReserveEntry writes the header and returns the size and address of the space; the caller
    // fills in the pixels.
    ASSERT_EQ(copy.ReserveEntry(h.width, h.height, h.channels, h.overlayFlag, h.segmentFlag, h.reserved, h.xInterval,
                                h.yInterval, h.magnification, bytes, dst),
              1);
    std::memcpy(dst, poolCopy.data() + offset, static_cast<std::size_t>(bytes));
    // Entries lie in the pool in header order without gaps, so the sum of the sizes so far is the
    // start of the next one.
    offset += bytes;
  }
  EXPECT_EQ(offset, poolBytes);
  for (int n = 0; n < 3; ++n) {
    auto back = copy.GetImage(n);
    EXPECT_TRUE(SameImage(*back, images[static_cast<std::size_t>(n)])) << n;
    double xi, yi, mag, exi, eyi, emag;
    back->GetCalibration(xi, yi, mag);
    images[static_cast<std::size_t>(n)].GetCalibration(exi, eyi, emag);
    EXPECT_EQ(xi, exi);
    EXPECT_EQ(yi, eyi);
    EXPECT_EQ(mag, emag);
  }
}

TEST(FieldGroup, ReserveEntryRefusesHeadersThatDoNotFit) {
  struct Case {
    const char* what;
    int width, height, channels, overlay, segment;
  };
  // Each header breaks one rule or more. 65536 * 65536 is 2^32, which a 32-bit product would turn
  // into 0, and 1025 * 1024 = 1049600 is just over the pool of 1048576.
  for (const Case& k :
       {Case{"negative width", -640, 480, 3, 0, 0}, Case{"negative height", 640, -480, 1, 0, 0},
        Case{"zero width", 0, 480, 3, 0, 0}, Case{"huge", INT_MAX, INT_MAX, 3, 1, 1},
        Case{"product wraps in 32 bits", 65536, 65536, 1, 0, 0}, Case{"over the pool", 1025, 1024, 1, 0, 0},
        Case{"two channels", 10, 10, 2, 0, 0}, Case{"four channels", 10, 10, 4, 0, 0}, Case{"flag 2", 10, 10, 1, 2, 0},
        Case{"negative flag", 10, 10, 3, 0, -1},
        // 5 x (2^31 - 1000)^2 wrapped a signed 64-bit product.
        Case{"sides near 2^31 with both masks", 2147482647, 2147482647, 3, 1, 1}}) {
    const auto groupStore = Group(3);
    CFieldGroup& group = *groupStore;
    std::int64_t bytes = -5;
    std::uint8_t* dst = nullptr;
    EXPECT_EQ(group.ReserveEntry(k.width, k.height, k.channels, k.overlay, k.segment, 0, 1, 1, 1, bytes, dst), 0)
        << k.what;
    EXPECT_EQ(group.GetCount(), 0) << k.what;
    // A refusal leaves the count and the pointer untouched, so a caller cannot write pixels to a
    // place that was never reserved.
    EXPECT_EQ(dst, nullptr) << k.what;
  }
  const auto groupStore = Group(1);
  CFieldGroup& group = *groupStore;
  std::int64_t bytes = 0;
  std::uint8_t* dst = nullptr;
  EXPECT_EQ(group.ReserveEntry(10, 10, 3, 1, 0, 1234, 1, 1, 1, bytes, dst), 1);
  // 10 x 10 with three colour planes and one overlay plane makes 400 bytes.
  EXPECT_EQ(bytes, 400);
  EXPECT_EQ(HeaderOf(group, 0).reserved, 1234);
  EXPECT_EQ(group.ReserveEntry(1, 1, 1, 0, 0, 0, 1, 1, 1, bytes, dst), 0);  // full
}

TEST(FieldGroup, FormatQueries) {
  const auto groupStore = Group(4);
  CFieldGroup& group = *groupStore;
  // An empty group matches nothing, so callers need no separate test for it.
  EXPECT_EQ(group.AllMatch(Counting(8, 8, 3, 0)), 0);
  EXPECT_EQ(group.AllMatchSize(Counting(8, 8, 3, 0)), 0);
  group.Add(Counting(8, 8, 3, 0));
  int w = 0, h = 0, c = 0;
  // The argument is the least number of fields wanted. One field agrees with itself but is still
  // not enough.
  EXPECT_EQ(group.AllSameSize(2), 0);
  EXPECT_EQ(group.GetCommonSize(w, h, c), 0);
  group.Add(Counting(8, 8, 3, 1));
  EXPECT_EQ(group.AllSameSize(2), 1);
  EXPECT_EQ(group.GetCommonSize(w, h, c), 1);
  EXPECT_EQ(w * 100 + h * 10 + c, 883);
  EXPECT_EQ(group.AllMatch(Counting(8, 8, 3, 0)), 1);
  // A grey field of the same size tells the two queries apart: AllMatch compares the channels too,
  // AllMatchSize just width and height.
  group.Add(Counting(8, 8, 1, 1));
  EXPECT_EQ(group.AllSameSize(2), 0);
  EXPECT_EQ(group.AllMatch(Counting(8, 8, 3, 0)), 0);
  EXPECT_EQ(group.AllMatchSize(Counting(8, 8, 3, 0)), 1);
  EXPECT_EQ(group.AllMatchSize(Counting(8, 7, 3, 0)), 0);

  group.SetCalibrationAll(0.3, 0.4, 50.0);
  // The loop includes the grey field, so the new calibration reaches fields of any format.
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(HeaderOf(group, n).xInterval, 0.3);
    EXPECT_EQ(HeaderOf(group, n).yInterval, 0.4);
    EXPECT_EQ(HeaderOf(group, n).magnification, 50.0);
  }
}

// ------------------------------------------------------------------ combines

TEST(FieldGroup, CombinesFoldEveryField) {
  const auto groupStore = Group(4);
  CFieldGroup& group = *groupStore;
  // Pixel 0 is 0 everywhere; pixel 1 is 200 in every field; pixel 2 varies.
  const std::vector<std::vector<int>> values = {{0, 200, 30}, {0, 200, 90}, {0, 200, 60}};
  for (const auto& v : values) {
    CPlanarImage img = Filled(3, 1, 3, 0);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i) img.GetPlane(c)[i] = static_cast<std::uint8_t>(v[static_cast<std::size_t>(i)]);
    if (group.GetCount() == 0) img.GetOverlayMask()[2] = 1;
    group.Add(img);
  }
  struct Case {
    const char* name;
    std::unique_ptr<CPlanarImage> result;
    std::vector<int> expected;
  };
  // Pixel 1 adds up to 600 and has to saturate at 255 instead of wrapping. Pixel 2 gives 30 + 90 +
  // 60 = 180, and an average of 60.
  Case cases[] = {{"max", group.CombineMax(), {0, 200, 90}},
                  {"min", group.CombineMin(), {0, 200, 30}},
                  {"sum", group.CombineSum(), {0, 255, 180}},
                  {"average", group.CombineAverage(), {0, 200, 60}}};
  for (const Case& k : cases) {
    ASSERT_TRUE(k.result) << k.name;
    // Expected values of 0 and 255 leave no remainder modulo 255 and must be met exactly. The
    // others may be off by one level for rounding.
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(k.result->GetPlane(c)[i], k.expected[static_cast<std::size_t>(i)],
                    k.expected[static_cast<std::size_t>(i)] % 255 ? 1 : 0)
            << k.name << " channel " << c << " pixel " << i;
    EXPECT_EQ(k.result->GetOverlayMask()[2], 1) << k.name;  // field 0's masks are kept
  }
}

TEST(FieldGroup, CombinesNeedTwoFieldsOfOneFormat) {
  const auto groupStore = Group(4);
  CFieldGroup& group = *groupStore;
  group.Add(Counting(8, 8, 3, 0));
  EXPECT_EQ(group.CombineMax(), nullptr);
  EXPECT_EQ(group.CombineSum(), nullptr);
  EXPECT_EQ(group.Mosaic(20, 16, 32, 1, 1), nullptr);
  // The second field has the right size but one channel, so the combines still refuse.
  group.Add(Counting(8, 8, 1, 0));
  EXPECT_EQ(group.CombineMin(), nullptr);
  EXPECT_EQ(group.CombineAverage(), nullptr);
}

TEST(FieldGroup, ColourCombineTakesTheLastThreeFields) {
  const auto groupStore = Group(5);
  CFieldGroup& group = *groupStore;
  group.Add(Counting(6, 4, 3, 250));  // ignored: only the last three count
  // The three pictures differ in seed, interval and channel count, so each part of the result can
  // be traced to its source. From the three-channel one, plane 0 is used.
  const CPlanarImage r = Counting(6, 4, 1, 10, 0.5), g = Counting(6, 4, 3, 20, 0.6), b = Counting(6, 4, 1, 30, 0.7);
  group.Add(r);
  EXPECT_EQ(group.CombineColor(), nullptr);  // only two fields
  group.Add(g);
  group.Add(b);
  auto colour = group.CombineColor();
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->GetChannels(), 3);
  EXPECT_EQ(std::memcmp(colour->GetPlane(0), r.GetPlane(0), 24), 0);
  EXPECT_EQ(std::memcmp(colour->GetPlane(1), g.GetPlane(0), 24), 0);
  EXPECT_EQ(std::memcmp(colour->GetPlane(2), b.GetPlane(0), 24), 0);
  EXPECT_FALSE(colour->HasOverlay());
  double xi, yi, mag;
  colour->GetCalibration(xi, yi, mag);
  // The calibration comes from the last of the three fields.
  EXPECT_EQ(xi, 0.7);

  // The last three fields are now g, b and this one, whose height of 5 differs from their 4.
  group.Add(Counting(6, 5, 1, 0));
  EXPECT_EQ(group.CombineColor(), nullptr);
}

// -------------------------------------------------------------------- mosaic

// A group of fields cut from one scene at the given places.
std::unique_ptr<CFieldGroup> SceneGroup(const std::vector<std::pair<int, int>>& places, int w, int h, int channels) {
  // The capacity equals the number of places, and 32 MB is ample: four colour fields of 640 x 480
  // need 3686400 bytes.
  auto group = Group(static_cast<int>(places.size()), 32);
  for (const auto& [px, py] : places) EXPECT_GE(group->Add(SceneWindow(px, py, w, h, channels)), 0);
  return group;
}

TEST(FieldGroup, MosaicRebuildsTheScene) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> places;
    int columns, rows;
    // The result is the area common to the fields, its sides cut down to multiples of 8. In the
    // row case the tops reach down to 6 and the lowest common line is 480, so 474 becomes 472; the
    // width is 1000 + 640.
    int left, top, width, height;  // expected result placement relative to field 0
  };
  const Case cases[] = {
      {"row", {{0, 0}, {500, 6}, {1000, 3}}, 3, 1, 0, 6, 1640, 472},
      {"column", {{0, 0}, {-9, 390}, {4, 780}}, 1, 3, 4, 0, 624, 1256},
      {"grid", {{0, 0}, {512, 8}, {-8, 400}, {504, 408}}, 2, 2, 0, 8, 1144, 872},
  };
  for (const Case& k : cases) {
    const auto groupStore = SceneGroup(k.places, 640, 480, 3);
    const CFieldGroup& group = *groupStore;
    auto result = group.Mosaic(20, 16, 32, k.columns, k.rows);
    ASSERT_TRUE(result) << k.name;
    // x and y place the result relative to field 0, so in the grid case y is 8, the lower of the
    // two upper tops.
    EXPECT_EQ(result->x, k.left) << k.name;
    EXPECT_EQ(result->y, k.top) << k.name;
    EXPECT_EQ(result->GetWidth(), k.width) << k.name;
    EXPECT_EQ(result->GetHeight(), k.height) << k.name;
    double xi, yi, mag;
    result->GetCalibration(xi, yi, mag);
    EXPECT_EQ(xi, 0.5);
    // Every pixel is the scene's pixel at that place.
    const CPlanarImage expected = SceneWindow(k.places[0].first + result->x, k.places[0].second + result->y,
                                              result->GetWidth(), result->GetHeight(), 3);
    EXPECT_EQ(std::memcmp(result->GetData(), expected.GetData(), 3 * result->GetPlaneSize()), 0) << k.name;
  }
}

TEST(FieldGroup, MosaicPlacesNoRightNeighbourCloserThanTheOverlap) {
  // The true continuation is 100 columns on; 20 % of 640 is 128.
  const auto groupStore = SceneGroup({{0, 0}, {100, 0}}, 640, 480, 1);
  const CFieldGroup& group = *groupStore;
  auto result = group.Mosaic(20, 16, 32, 2, 1);
  ASSERT_TRUE(result);
  // Joining at the true place would give a width of 740, so 768 or more shows that the limit was
  // kept.
  EXPECT_GE(result->GetWidth(), 128 + 640);
}

TEST(FieldGroup, MosaicRefusals) {
  const auto groupStore = SceneGroup({{0, 0}, {500, 0}}, 640, 480, 1);
  const CFieldGroup& group = *groupStore;
  struct Case {
    const char* what;
    int percent, margin, window, columns, rows;
  };
  // Each case changes one or two arguments of a call that otherwise uses accepted values. A layout
  // of 1 x 1 has a single place for two fields.
  for (const Case& k :
       {Case{"percent below 20", 19, 16, 32, 2, 1}, Case{"negative margin", 20, -1, 32, 2, 1},
        Case{"window below 32", 20, 16, 31, 2, 1}, Case{"too few places", 20, 16, 32, 1, 1},
        Case{"window over the overlap", 100, 16, 32, 2, 1}, Case{"window over the margins", 20, 240, 32, 2, 1}})
    EXPECT_EQ(group.Mosaic(k.percent, k.margin, k.window, k.columns, k.rows), nullptr) << k.what;

  // Fields whose common area after alignment is under 64 pixels high yield nothing.
  const auto steepStore = SceneGroup({{0, 0}, {500, 16}}, 640, 78, 1);
  const CFieldGroup& steep = *steepStore;
  // A shift of 16 rows leaves 78 - 16 = 62 rows in common, just under the limit.
  EXPECT_EQ(steep.Mosaic(20, 16, 32, 2, 1), nullptr);
  const auto flatStore = SceneGroup({{0, 0}, {500, 0}}, 640, 78, 1);
  const CFieldGroup& flat = *flatStore;
  auto joined = flat.Mosaic(20, 16, 32, 2, 1);
  ASSERT_TRUE(joined);
  // Without the shift all 78 rows are common, and cutting to a multiple of 8 leaves 72.
  EXPECT_EQ(joined->GetHeight(), 72);
}

}  // namespace
}  // namespace kp
