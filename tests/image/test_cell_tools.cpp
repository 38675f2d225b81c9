/*
 * Checks the wand, erase, split and count tools on the overlay mask, and white balance on the
 * colour planes. Small helpers build planar images and reach single pixels; a test paints a known
 * pattern, runs one tool and compares the result pixel by pixel. Large regions are checked against
 * component labelling, a separate way to find the same pixels. Copies taken before a call show
 * that a mask tool leaves planes, segment mask and calibration alone, and that refused input
 * changes nothing.
 */
#include "image/cell_tools.h"
#include "image/regions.h"
#include "image/white_balance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kp {
namespace {

// Plain ints, so the type can also hold the negative channel differences of the tolerance cases.
struct Rgb {
  int r, g, b;
};

CPlanarImage Colour(int w, int h, Rgb fill) {
  CPlanarImage image;
  // The calibration 2, 3, 40 has three distinct values, so a tool that drops or swaps them is
  // noticed by the comparisons below.
  image.Create(w, h, 3, nullptr, 2.0, 3.0, 40.0);
  const std::size_t n = image.GetPlaneSize();
  std::memset(image.GetPlane(0), fill.r, n);
  std::memset(image.GetPlane(1), fill.g, n);
  std::memset(image.GetPlane(2), fill.b, n);
  return image;
}

void Set(CPlanarImage& image, int x, int y, Rgb c) {
  // Planes are stored row by row without padding. The cast comes before the multiplication so that
  // the index is computed in size_t.
  const std::size_t i = static_cast<std::size_t>(y) * image.GetWidth() + x;
  image.GetPlane(0)[i] = static_cast<std::uint8_t>(c.r);
  image.GetPlane(1)[i] = static_cast<std::uint8_t>(c.g);
  image.GetPlane(2)[i] = static_cast<std::uint8_t>(c.b);
}

Rgb Get(const CPlanarImage& image, int x, int y) {
  const std::size_t i = static_cast<std::size_t>(y) * image.GetWidth() + x;
  return {image.GetPlane(0)[i], image.GetPlane(1)[i], image.GetPlane(2)[i]};
}

// Returns a reference, so tests use it both to paint the mask and to read it. MaskAt is the
// counterpart for const images.
std::uint8_t& Mask(CPlanarImage& image, int x, int y) {
  return image.GetOverlayMask()[static_cast<std::size_t>(y) * image.GetWidth() + x];
}

std::uint8_t MaskAt(const CPlanarImage& image, int x, int y) {
  return image.GetOverlayMask()[static_cast<std::size_t>(y) * image.GetWidth() + x];
}

std::vector<std::uint8_t> MaskOf(const CPlanarImage& image) {
  return {image.GetOverlayMask(), image.GetOverlayMask() + image.GetPlaneSize()};
}

// Everything but the overlay mask: colour planes, segment mask, calibration.
void ExpectOnlyMaskChanged(const CPlanarImage& before, const CPlanarImage& after) {
  // The plane size of the first image bounds the comparisons, so both images must have the same
  // size and channel count.
  const std::size_t n = before.GetPlaneSize();
  for (int p = 0; p < before.GetChannels(); ++p)
    EXPECT_EQ(std::memcmp(before.GetPlane(p), after.GetPlane(p), n), 0) << "plane " << p;
  EXPECT_EQ(std::memcmp(before.GetSegmentMask(), after.GetSegmentMask(), n), 0);
  double a[3], b[3];
  before.GetCalibration(a[0], a[1], a[2]);
  after.GetCalibration(b[0], b[1], b[2]);
  EXPECT_EQ(std::vector<double>(a, a + 3), std::vector<double>(b, b + 3));
}

// ------------------------------------------------------------------ wand

TEST(CellTools, WandSelectConnectedTakesADiagonalCheckerboardWhole) {
  // Black squares touch at their corners only, so a fill that looks at four neighbours would stop
  // after the clicked pixel. Selecting all of them needs eight neighbours.
  CPlanarImage image = Colour(9, 7, {255, 255, 255});
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      if ((x + y) % 2 == 0) Set(image, x, y, {0, 0, 0});
  // A nonzero value, so a tool that clears the segment mask is caught.
  image.GetSegmentMask()[5] = 4;
  const CPlanarImage before(image);

  // The mark is 1 and the tolerances are 0; the click at (4, 2) has an even sum and so hits a
  // black square.
  WandSelectConnected(image, 1, 0, 0, 0, 4, 2);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(Mask(image, x, y), (x + y) % 2 == 0 ? 1 : 0) << x << "," << y;
  ExpectOnlyMaskChanged(before, image);
}

// Large ragged regions. A flood fill that marks pixels only when it pops them
// pushes many pixels more than once, overflows a width * height stack on
// these and leaves parts unselected.

// Bands 5 pixels high between 1-pixel walls, each wall open at the right end:
// one serpentine region of thick corridors.
CPlanarImage Serpentine(int side) {
  CPlanarImage image = Colour(side, side, {60, 70, 80});
  // Walls stand on rows 5, 11, 17 and so on and stop one column short of the right edge. That open
  // column joins the bands into one region.
  for (int y = 5; y < side; y += 6)
    for (int x = 0; x < side - 1; ++x) Set(image, x, y, {0, 0, 0});
  return image;
}

// A square spiral wall of (0, 0, 0) on (90, 90, 90), turning inward with one
// pixel between its rings: the corridor left between them is one 1-pixel-wide
// path from the edge to the centre.
CPlanarImage Spiral(int side) {
  CPlanarImage image = Colour(side, side, {90, 90, 90});
  const int dx[4] = {1, 0, -1, 0};
  const int dy[4] = {0, 1, 0, -1};
  int x = 0, y = 0, dir = 0;
  Set(image, x, y, {0, 0, 0});
  // Segment lengths: side-1 three times, then pairs shrinking by 2.
  for (int segment = 0, len = side - 1; len > 0; ++segment) {
    // Walks the wall one pixel at a time from the corner (0, 0). The corner itself was set before
    // the loop, so a segment of length len adds len pixels.
    for (int k = 0; k < len; ++k) {
      x += dx[dir];
      y += dy[dir];
      Set(image, x, y, {0, 0, 0});
    }
    dir = (dir + 1) % 4;
    // For side 401 the lengths run 400, 400, 400, 398, 398, 396, 396 and so on. Shrinking after
    // every second segment leaves the free pixel between the rings, and the loop ends when the
    // length is used up.
    if (segment >= 2 && segment % 2 == 0) len -= 2;
  }
  return image;
}

// Random texture: 70 % of the pixels (seeded) of one colour.
CPlanarImage Texture(int side) {
  CPlanarImage image = Colour(side, side, {0, 0, 0});
  // The standard fixes the output of mt19937 for a given seed, so the texture is the same on each
  // platform. Taking the remainder keeps it so, while the results of library distributions may
  // differ.
  std::mt19937 random(2);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      if (random() % 100 < 70) Set(image, x, y, {150, 150, 150});
  // Without this the clicked pixel could be one of the black 30 % and the test would measure
  // another region.
  Set(image, 10, 10, {150, 150, 150});  // the click
  return image;
}

// The 8-connected component of same-coloured pixels holding (x, y), by labelling.
std::vector<std::uint8_t> ComponentOf(const CPlanarImage& image, int x, int y) {
  const int w = image.GetWidth();
  // Plane 0 is enough to tell the colours apart, since the images built above differ there: 60, 90
  // or 150 against 0.
  const std::uint8_t colour = image.GetPlane(0)[y * w + x];
  std::vector<int> cells(image.GetPlaneSize());
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = image.GetPlane(0)[i] == colour;
  // Replaces the 1 flags in place by component labels and leaves 0 as background. Comparing with
  // the label at (x, y) then keeps the clicked component.
  LabelComponents(w, image.GetHeight(), cells.data(), 8);
  std::vector<std::uint8_t> component(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) component[i] = cells[i] != 0 && cells[i] == cells[y * w + x];
  return component;
}

// The image is built by a function pointer when the test runs, so the parameter holds just a size
// and the click position.
struct RaggedCase {
  const char* name;
  CPlanarImage (*make)(int);
  int side, x, y;
};

class CellToolsRagged : public ::testing::TestWithParam<RaggedCase> {};

TEST_P(CellToolsRagged, WandSelectConnectedMarksTheWholeRegion) {
  const RaggedCase& c = GetParam();
  CPlanarImage image = c.make(c.side);
  const std::vector<std::uint8_t> expected = ComponentOf(image, c.x, c.y);
  std::size_t size = 0;
  for (const std::uint8_t v : expected) size += v;
  // Makes sure the case is a hard one: a click that landed in a tiny region would let a broken
  // fill pass.
  ASSERT_GT(size, image.GetPlaneSize() / 3);

  WandSelectConnected(image, 1, 0, 0, 0, c.x, c.y);
  EXPECT_EQ(MaskOf(image), expected);
}

TEST_P(CellToolsRagged, EraseRegionClearsTheWholeRegion) {
  const RaggedCase& c = GetParam();
  CPlanarImage image = c.make(c.side);
  const std::vector<std::uint8_t> region = ComponentOf(image, c.x, c.y);
  // The mask holds 2 on the region, 1 everywhere else.
  for (std::size_t i = 0; i < region.size(); ++i) image.GetOverlayMask()[i] = region[i] ? 2 : 1;

  // The region holds 2 and its surroundings 1, so an erase that leaks across the border or stops
  // early shows at the first wrong pixel.
  EraseRegion(image, c.x, c.y);
  for (std::size_t i = 0; i < region.size(); ++i) ASSERT_EQ(image.GetOverlayMask()[i], region[i] ? 0 : 1) << i;
}

// The clicks sit at the ends of the paths. In the serpentine, row 299 is the last wall and (299,
// 299) its open end. In the spiral, (0, 1) is the mouth of the corridor, between the wall's start
// at (0, 0) and the end of its fourth segment at (0, 2).
INSTANTIATE_TEST_SUITE_P(CellTools, CellToolsRagged,
                         ::testing::Values(RaggedCase{"Serpentine", Serpentine, 300, 299, 299},
                                           RaggedCase{"Spiral", Spiral, 401, 0, 1},
                                           RaggedCase{"Texture", Texture, 300, 10, 10}),
                         [](const ::testing::TestParamInfo<RaggedCase>& i) { return std::string(i.param.name); });

TEST(CellTools, ToleranceIsPerChannelAndInclusive) {
  struct Case {
    Rgb delta;
    bool selected;
  };
  // The tolerances are 5, 10 and 20. The case (5, 10, -20) is at the limit in all three channels
  // and still selected, so differences are not added up; (5, 11, 20) fails through green alone.
  const std::vector<Case> cases = {{{5, 0, 0}, true},    {{6, 0, 0}, false},   {{-5, 0, 0}, true},  {{-6, 0, 0}, false},
                                   {{0, 10, 0}, true},   {{0, 11, 0}, false},  {{0, -10, 0}, true}, {{0, 0, 20}, true},
                                   {{0, 0, -21}, false}, {{5, 10, -20}, true}, {{5, 11, 20}, false}};
  for (const bool global : {false, true}) {
    // The clicked pixel at x = 0, each case on a pixel of its own in the
    // top row; the matching row below connects them all.
    const int w = 2 * static_cast<int>(cases.size()) + 1;
    // Case k sits at column 2k + 1, so the 11 cases need 23 columns. Base-coloured pixels between
    // them keep a selected case from hiding the result of its neighbour.
    CPlanarImage image = Colour(w, 2, {100, 100, 100});
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const Rgb d = cases[k].delta;
      Set(image, 2 * static_cast<int>(k) + 1, 0, {100 + d.r, 100 + d.g, 100 + d.b});
    }
    if (global)
      WandSelectGlobal(image, 1, 5, 10, 20, 0, 0);
    else
      WandSelectConnected(image, 1, 5, 10, 20, 0, 0);
    for (std::size_t k = 0; k < cases.size(); ++k)
      EXPECT_EQ(Mask(image, 2 * static_cast<int>(k) + 1, 0), cases[k].selected ? 1 : 0)
          << (global ? "global " : "connected ") << "case " << k;
  }
}

TEST(CellTools, GreyImageComparesItsPlaneThreeTimes) {
  CPlanarImage image;
  const std::uint8_t grey[] = {100, 105, 106, 95, 94};
  image.Create(5, 1, 1, grey);
  // With one plane standing in for three channels, the smallest tolerance decides. From 100 with
  // tolerance 5, the values 105 and 95 are taken while 106 and 94 are not, although the other two
  // tolerances would allow them.
  WandSelectGlobal(image, 1, 5, 10, 20, 0, 0);
  EXPECT_EQ(MaskOf(image), (std::vector<std::uint8_t>{1, 1, 0, 1, 0}));
}

TEST(CellTools, WandSelectGlobalLeavesMarkedPixelsAlone) {
  CPlanarImage image = Colour(4, 3, {50, 60, 70});
  Set(image, 3, 2, {0, 0, 0});
  Mask(image, 1, 1) = 2;
  Mask(image, 2, 0) = 1;
  // The clicked pixel supplies the reference colour even though it is marked. Its own 2 stays, and
  // so does the 1 at (2, 0); unmarked pixels of that colour become 3.
  WandSelectGlobal(image, 3, 0, 0, 0, 1, 1);  // clicked on a marked pixel
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      std::uint8_t expected = 3;
      if (x == 1 && y == 1)
        expected = 2;
      else if (x == 2 && y == 0)
        expected = 1;
      else if (x == 3 && y == 2)
        expected = 0;
      EXPECT_EQ(Mask(image, x, y), expected) << x << "," << y;
    }
}

TEST(CellTools, WandSelectConnectedStopsAtMarkedPixels) {
  CPlanarImage image = Colour(7, 1, {50, 50, 50});
  // The mark cuts the row in two. Pixels 4 to 6 have the clicked colour too, but the fill from x =
  // 1 could reach them only through the marked pixel.
  Mask(image, 3, 0) = 2;
  WandSelectConnected(image, 1, 0, 0, 0, 1, 0);
  EXPECT_EQ(MaskOf(image), (std::vector<std::uint8_t>{1, 1, 1, 2, 0, 0, 0}));
}

// ------------------------------------------------------------------ erase

TEST(CellTools, EraseRegionClearsOnlyTheConnectedRegionOfTheClickedValue) {
  CPlanarImage image = Colour(8, 5, {1, 2, 3});
  const std::vector<std::string> mask = {
      "11.....1", ".12....1", "..12....", "...1....", "1.......",
  };
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) Mask(image, x, y) = mask[y][x] == '.' ? 0 : mask[y][x] - '0';
  const CPlanarImage before(image);

  // The clicked 1 belongs to a chain that climbs diagonally through (2, 2) and (1, 1) to the top
  // row. The 2s beside it, the 1s at the right edge and the one at (0, 4) are not connected to it
  // by value and stay.
  EraseRegion(image, 3, 3);
  const std::vector<std::string> expected = {
      "0000000l", "0020000l", "00020000", "00000000", "l0000000",
  };
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x) {
      // The letter l marks a 1 that has to survive; the digits stand for themselves.
      const char e = expected[y][x];
      EXPECT_EQ(Mask(image, x, y), e == 'l' ? 1 : e - '0') << x << "," << y;
    }
  ExpectOnlyMaskChanged(before, image);
}

// A click position that a tool must ignore, named for the test listing.
struct RefusedClick {
  const char* name;
  int x, y;
};

class CellToolsRefusedClicks : public ::testing::TestWithParam<RefusedClick> {};

TEST_P(CellToolsRefusedClicks, ChangeNothing) {
  // (0, 0) is unmarked: the erasers refuse it, the wands do not.
  CPlanarImage image = Colour(6, 4, {30, 30, 30});
  // Gives the mask some content, so a tool that wrongly clears something has something to clear.
  Mask(image, 2, 2) = 1;
  const RefusedClick& c = GetParam();
  const bool unmarked = c.x == 0 && c.y == 0;
  const std::vector<std::uint8_t> before = MaskOf(image);

  EraseRegion(image, c.x, c.y);
  EXPECT_EQ(MaskOf(image), before);
  EraseRegionResplit(image, c.x, c.y, 1);
  EXPECT_EQ(MaskOf(image), before);
  if (!unmarked) {
    // Tolerance 255 matches any colour, so a wand that started at all would mark many pixels.
    WandSelectConnected(image, 1, 255, 255, 255, c.x, c.y);
    EXPECT_EQ(MaskOf(image), before);
    WandSelectGlobal(image, 1, 255, 255, 255, c.x, c.y);
    EXPECT_EQ(MaskOf(image), before);
  }
}

// The outside clicks miss the 6 x 4 image by one. Both coordinates need their own check: (-1, 1)
// gives index 1 * 6 - 1 = 5 and (6, 1) gives 12, and both are valid offsets that belong to other
// pixels.
INSTANTIATE_TEST_SUITE_P(CellTools, CellToolsRefusedClicks,
                         ::testing::Values(RefusedClick{"Unmarked", 0, 0}, RefusedClick{"Left", -1, 1},
                                           RefusedClick{"Above", 1, -1}, RefusedClick{"Right", 6, 1},
                                           RefusedClick{"Below", 1, 4}),
                         [](const ::testing::TestParamInfo<RefusedClick>& i) { return std::string(i.param.name); });

TEST(CellTools, WandWithValueZeroChangesNothing) {
  CPlanarImage image = Colour(5, 5, {30, 30, 30});
  // A mark of 0 looks like an unmarked pixel, so a fill that uses the mask to recognise visited
  // pixels could not make progress with it.
  WandSelectConnected(image, 0, 0, 0, 0, 2, 2);
  EXPECT_EQ(MaskOf(image), std::vector<std::uint8_t>(25, 0));
}

// Two discs of radius 6 whose centres are 10 apart: a neck 7 pixels high that
// one erosion does not cut.
void TwoDiscs(CPlanarImage& image, std::uint8_t value) {
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      const int a = (x - 10) * (x - 10) + (y - 10) * (y - 10);
      const int b = (x - 20) * (x - 20) + (y - 10) * (y - 10);
      // The limit 36 is the radius 6 squared. At the middle column 15 the distance to either
      // centre is 5, so rows up to 3 away belong to the discs, since 25 + 9 is within 36 and 25 +
      // 16 is not. That is the neck of 7.
      if (a <= 36 || b <= 36) Mask(image, x, y) = value;
    }
}

// Counts the 8-connected pieces that hold one mask value and returns the label of each pixel, so a
// test can ask both how many pieces there are and which one a pixel is in.
std::vector<int> Pieces(const CPlanarImage& image, std::uint8_t value, int& count) {
  std::vector<int> cells(image.GetPlaneSize());
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = image.GetOverlayMask()[i] == value;
  count = LabelComponents(image.GetWidth(), image.GetHeight(), cells.data(), 8);
  return cells;
}

TEST(CellTools, EraseRegionResplitSeparatesTouchingCells) {
  CPlanarImage image = Colour(40, 24, {10, 10, 10});
  TwoDiscs(image, 3);
  // An erosion would delete a lone pixel, so its survival shows that the split works on the
  // clicked region and not on the value as a whole.
  Mask(image, 35, 20) = 3;  // a separate region of the same value
  Mask(image, 36, 20) = 2;
  int before = 0;
  Pieces(image, 3, before);
  // Two pieces at the start: the joined discs count as one, the lone pixel as the other.
  ASSERT_EQ(before, 2);
  const CPlanarImage original(image);

  EraseRegionResplit(image, 10, 10, 1);

  int count = 0;
  const std::vector<int> pieces = Pieces(image, 3, count);
  EXPECT_EQ(count, 3);  // both discs apart, and the separate pixel
  // Labels run downwards from -1. Different labels at the two disc centres prove that the cells no
  // longer touch.
  EXPECT_EQ(pieces[10 * 40 + 10], -1);
  EXPECT_EQ(pieces[10 * 40 + 20], -2);
  EXPECT_EQ(Mask(image, 35, 20), 3);
  EXPECT_EQ(Mask(image, 36, 20), 2);
  // The discs are cut apart on the midline column 15, then eroded once.
  auto cut = [&](int x, int y) { return x != 15 && MaskAt(original, x, y) == 3; };
  // The range leaves out the border, so the 3 x 3 neighbourhood stays inside the image, and stops
  // before the marks at columns 35 and 36, which were checked above.
  for (int y = 1; y < 23; ++y)
    for (int x = 1; x < 34; ++x) {
      // Builds the expected erosion: a pixel stays if its whole 3 x 3 neighbourhood lies in the
      // cut discs. On row 10, x = 14 goes because it touches column 15, while x = 13 stays.
      bool inside = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) inside = inside && cut(x + dx, y + dy);
      ASSERT_EQ(Mask(image, x, y), inside ? 3 : 0) << x << "," << y;
    }
  ExpectOnlyMaskChanged(original, image);
}

TEST(CellTools, EraseRegionResplitErodesAsOftenAsAsked) {
  // A lone 9 x 9 square stays whole; 1 erosion leaves 7 x 7, 3 leave 3 x 3,
  // and 0 counts as 1.
  for (const auto& [iterations, side] : {std::pair{1, 7}, std::pair{3, 3}, std::pair{0, 7}}) {
    CPlanarImage image = Colour(15, 15, {1, 1, 1});
    for (int y = 3; y < 12; ++y)
      for (int x = 3; x < 12; ++x) Mask(image, x, y) = 4;
    EraseRegionResplit(image, 7, 7, iterations);
    // The square is centred on (7, 7), so side 7 covers 4 to 10 and side 3 covers 6 to 8. The
    // painted square covers 3 to 11, and an erosion takes one pixel from each edge.
    const int lo = 7 - side / 2;
    const int hi = 7 + side / 2;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 15; ++x)
        EXPECT_EQ(Mask(image, x, y), (x >= lo && x <= hi && y >= lo && y <= hi) ? 4 : 0)
            << "iterations " << iterations << " at " << x << "," << y;
  }
}

// ------------------------------------------------------------------ count

struct CountCase {
  const char* name;
  std::vector<std::vector<int>> squares;  // left, top, side
  std::vector<std::vector<int>> holes;    // left, top, side
  int iterations;
  int expected;
};

class CellCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(CellCounts, CountsCleanedCells) {
  const CountCase& c = GetParam();
  CPlanarImage src = Colour(40, 30, {9, 8, 7});
  for (const auto& s : c.squares)
    for (int y = s[1]; y < s[1] + s[2]; ++y)
      for (int x = s[0]; x < s[0] + s[2]; ++x) Mask(src, x, y) = 1;
  // Holes are cleared after the squares are painted; in the other order the squares would cover
  // them.
  for (const auto& s : c.holes)
    for (int y = s[1]; y < s[1] + s[2]; ++y)
      for (int x = s[0]; x < s[0] + s[2]; ++x) Mask(src, x, y) = 0;
  // Copying the source gives a target of the same size, which CountCells requires.
  CPlanarImage dst(src);
  EXPECT_EQ(CountCells(src, dst, c.iterations), c.expected);
}

// The gaps follow from left + side: a square at 3 with side 10 ends at column 12, so one starting
// at 15 leaves columns 13 and 14 free, and one starting at 16 leaves three. Growing one pixel from
// both sides closes two columns but not three.
INSTANTIATE_TEST_SUITE_P(CellTools, CellCounts,
                         ::testing::Values(CountCase{"TwoSquares", {{3, 3, 10}, {20, 12, 10}}, {}, 1, 2},
                                           CountCase{"SquareWithHole", {{3, 3, 10}}, {{7, 7, 1}}, 1, 1},
                                           // A ring whose hole outlasts the closing is filled as well.
                                           CountCase{"RingFilled", {{3, 3, 20}}, {{9, 9, 6}}, 1, 1},
                                           // The closing joins cells 2 pixels apart, not 3.
                                           CountCase{"GapOfTwoJoins", {{3, 3, 10}, {15, 3, 10}}, {}, 1, 1},
                                           CountCase{"GapOfThreeStays", {{3, 3, 10}, {16, 3, 10}}, {}, 1, 2},
                                           // The opening removes specks.
                                           CountCase{"SpeckRemoved", {{3, 3, 10}, {30, 20, 2}}, {}, 1, 1},
                                           CountCase{"Empty", {}, {}, 1, 0}),
                         [](const ::testing::TestParamInfo<CountCase>& i) { return std::string(i.param.name); });

TEST(CellTools, CountCellsWritesTheCleanedSourceMaskIntoTheTarget) {
  CPlanarImage src = Colour(40, 30, {9, 8, 7});
  // The two cells carry different marks, 2 and 1. Both are counted, and the target receives 1 for
  // either.
  for (int y = 3; y < 13; ++y)
    for (int x = 3; x < 13; ++x) Mask(src, x, y) = 2;
  for (int y = 15; y < 25; ++y)
    for (int x = 20; x < 30; ++x) Mask(src, x, y) = 1;
  Mask(src, 7, 7) = 0;  // a hole
  const CPlanarImage original(src);
  CPlanarImage dst = Colour(40, 30, {1, 1, 1});
  Mask(dst, 0, 0) = 1;  // the target's own mask is replaced, not merged
  const CPlanarImage dstBefore(dst);

  EXPECT_EQ(CountCells(src, dst, 1), 2);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // The pixel at (7, 7) lies inside the first square, so the hole has to come back filled. The
      // outlines must match the painted squares exactly, which means the cleaning neither grows
      // nor shrinks them.
      const bool inside = (x >= 3 && x < 13 && y >= 3 && y < 13) || (x >= 20 && x < 30 && y >= 15 && y < 25);
      EXPECT_EQ(Mask(dst, x, y), inside ? 1 : 0) << x << "," << y;
    }
  // The cleaning must work on a copy: the source keeps its marks 2 and 1 and its hole.
  EXPECT_EQ(MaskOf(src), MaskOf(original));
  ExpectOnlyMaskChanged(dstBefore, dst);
}

TEST(CellTools, CountCellsRefusesATargetOfAnotherSize) {
  CPlanarImage src = Colour(20, 20, {0, 0, 0});
  Mask(src, 5, 5) = 1;
  // One row shorter than the source, so offsets taken from the source could run past the end of
  // its planes. The call has to return 0 and leave the mask untouched.
  CPlanarImage dst = Colour(20, 19, {0, 0, 0});
  EXPECT_EQ(CountCells(src, dst, 1), 0);
  EXPECT_EQ(MaskOf(dst), std::vector<std::uint8_t>(20 * 19, 0));
}

// ------------------------------------------------------------------ white balance

TEST(WhiteBalance, GainsBringTheClickedPixelToPercentOfItsMaximum) {
  CPlanarImage image = Colour(3, 2, {0, 0, 0});
  Set(image, 1, 1, {200, 100, 50});
  Set(image, 0, 0, {50, 100, 25});
  Set(image, 2, 0, {255, 200, 80});
  Mask(image, 0, 1) = 1;
  image.GetSegmentMask()[2] = 7;
  const CPlanarImage before(image);
  // A green gain of 0 on entry turns off the ratio step tested further below, so the plain gains
  // come back.
  double r = 0, g = 0, b = 0;
  // The largest channel of the clicked pixel is 200, and 90 % of it is 180. The gains are 180 /
  // 200 = 0.9, 180 / 100 = 1.8 and 180 / 50 = 3.6, and they are applied to the whole image: (50,
  // 100, 25) becomes (45, 180, 90).
  WhiteBalanceAt(image, 1, 1, 90, &r, &g, &b);

  EXPECT_DOUBLE_EQ(r, 0.9);
  EXPECT_DOUBLE_EQ(g, 1.8);
  EXPECT_DOUBLE_EQ(b, 3.6);
  const Rgb clicked = Get(image, 1, 1);
  EXPECT_EQ(clicked.r, 180);
  EXPECT_EQ(clicked.g, 180);
  EXPECT_EQ(clicked.b, 180);
  const Rgb other = Get(image, 0, 0);
  EXPECT_EQ(other.r, 45);
  EXPECT_EQ(other.g, 180);
  EXPECT_EQ(other.b, 90);
  const Rgb bright = Get(image, 2, 0);  // 229.5, 360, 288: truncated and clamped
  EXPECT_EQ(bright.r, 229);
  EXPECT_EQ(bright.g, 255);
  EXPECT_EQ(bright.b, 255);
  EXPECT_EQ(MaskOf(image), MaskOf(before));
  EXPECT_EQ(std::memcmp(image.GetSegmentMask(), before.GetSegmentMask(), 6), 0);
  double xi = 0, yi = 0, mag = 0;
  image.GetCalibration(xi, yi, mag);
  EXPECT_EQ(xi, 2.0);
  EXPECT_EQ(yi, 3.0);
  EXPECT_EQ(mag, 40.0);
}

TEST(WhiteBalance, GivenGainsScaleRedAndBlueByTheirRatioToGreen) {
  struct Case {
    bool allGiven;
    double r, g, b;     // given
    double er, eg, eb;  // gains used and written back
  };
  // Pixel (200, 100, 50), percent 100: plain gains 1, 2, 4.
  const std::vector<Case> cases = {
      {true, 2.0, 4.0, 1.0, 0.5, 2.0, 1.0},
      {true, 3.0, 0.0, 5.0, 1.0, 2.0, 4.0},  // green 0: the ratios are skipped
      {false, 2.0, 4.0, 1.0, 1.0, 2.0, 4.0},
  };
  for (const Case& c : cases) {
    CPlanarImage image = Colour(1, 1, {200, 100, 50});
    double r = c.r, g = c.g, b = c.b;
    if (c.allGiven) {
      WhiteBalanceAt(image, 0, 0, 100, &r, &g, &b);
    } else {
      WhiteBalanceAt(image, 0, 0, 100, &r, &g, nullptr);
      // A null pointer brings no blue gain back, so the expected one is filled in for the shared
      // check. The real blue gain is proved by the pixel: 50 * 4 = 200.
      b = 4.0;
    }
    EXPECT_DOUBLE_EQ(r, c.er);
    EXPECT_DOUBLE_EQ(g, c.eg);
    EXPECT_DOUBLE_EQ(b, c.eb);
    const Rgb p = Get(image, 0, 0);
    EXPECT_EQ(p.r, static_cast<int>(200 * c.er));
    EXPECT_EQ(p.g, 200);
    EXPECT_EQ(p.b, static_cast<int>(50 * c.eb));
  }
}

TEST(WhiteBalance, RefusedInputsChangeNothing) {
  struct Case {
    const char* name;
    bool grey;
    int x, y;
  };
  // The pixel at (1, 0) has a blue value 0.
  for (const Case& c : {Case{"BlueZero", false, 1, 0}, Case{"Grey", true, 0, 0}, Case{"Outside", false, 2, 0},
                        Case{"Above", false, 0, -1}}) {
    CPlanarImage image;
    if (c.grey) {
      const std::uint8_t grey[] = {100, 50};
      image.Create(2, 1, 1, grey);
    } else {
      image = Colour(2, 1, {100, 80, 60});
      Set(image, 1, 0, {40, 30, 0});
    }
    const CPlanarImage before(image);
    // A value that no case would produce, so a gain written before the refusal is noticed.
    double r = 7, g = 7, b = 7;
    WhiteBalanceAt(image, c.x, c.y, 90, &r, &g, &b);
    EXPECT_EQ(std::memcmp(image.GetData(), before.GetData(), before.GetDataSize()), 0) << c.name;
    EXPECT_EQ(r, 7) << c.name;
    EXPECT_EQ(g, 7) << c.name;
    EXPECT_EQ(b, 7) << c.name;
  }
}

TEST(WhiteBalance, NegativeGainsClampAtZero) {
  CPlanarImage image = Colour(2, 1, {100, 50, 25});
  // The target is -50 % of 100, so the gains are -0.5, -1 and -2 and the products are -50. They
  // must become 0, because converting a negative product to a byte would not give black. The check
  // reads the other pixel, and the gain pointers are left out.
  WhiteBalanceAt(image, 0, 0, -50);
  const Rgb p = Get(image, 1, 0);
  EXPECT_EQ(p.r, 0);
  EXPECT_EQ(p.g, 0);
  EXPECT_EQ(p.b, 0);
}

}  // namespace
}  // namespace kp
