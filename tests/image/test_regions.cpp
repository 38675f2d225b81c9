#include "image/regions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kp {
namespace {

// Grid from text rows: '#' foreground, '.' background.
std::vector<int> GridFrom(const std::vector<std::string>& rows) {
  std::vector<int> g;
  for (const std::string& r : rows)
    for (const char c : r) g.push_back(c == '#' ? 7 : 0);
  return g;
}

struct LabelCase {
  const char* name;
  std::vector<std::string> rows;
  int connectivity;
  int expectedCount;
  std::vector<int> expected;
};

class LabelComponentsTable : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelComponentsTable, NumbersComponentsInOrderOfTheirFirstRun) {
  const LabelCase& c = GetParam();
  std::vector<int> g = GridFrom(c.rows);
  const int w = static_cast<int>(c.rows[0].size());
  const int h = static_cast<int>(c.rows.size());
  EXPECT_EQ(LabelComponents(w, h, g.data(), c.connectivity), c.expectedCount);
  EXPECT_EQ(g, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, LabelComponentsTable,
    ::testing::Values(
        // Touching only diagonally: one component with 8 neighbours, two with 4.
        LabelCase{"Diagonal8", {"#.", ".#"}, 8, 1, {-1, 0, 0, -1}},
        LabelCase{"Diagonal4", {"#.", ".#"}, 4, 2, {-1, 0, 0, -2}},
        // Any connectivity other than 4 means 8.
        LabelCase{"DiagonalOther", {"#.", ".#"}, 0, 1, {-1, 0, 0, -1}},
        // Anti-diagonal: the run's left neighbour above joins it.
        LabelCase{"AntiDiagonal8", {".#", "#."}, 8, 1, {0, -1, -1, 0}},
        // A U whose arms meet only in the bottom row is one component; the dot
        // first seen after both arms moves down from 2 to 1 when they merge,
        // and the dot met last takes 2.
        LabelCase{"UShape", {"#.#.#", "#.#..", "###.#"}, 8, 3, {-1, 0, -1, 0, -2, -1, 0, -1, 0, 0, -1, -1, -1, 0, -3}},
        // The U after a dot keeps the number of its left arm; a dot met later
        // gets the next number.
        LabelCase{"UShapeAfterDot",
                  {"#.#.#", "..#.#", "#.###"},
                  8,
                  3,
                  {-1, 0, -2, 0, -2, 0, 0, -2, 0, -2, -3, 0, -2, -2, -2}},
        // Joined only through the pixel above-right of a run's last pixel.
        LabelCase{"AboveRightOfRunEnd4", {"#.#.", "##.."}, 4, 2, {-1, 0, -2, 0, -1, -1, 0, 0}},
        LabelCase{"AboveRightJoins8", {"#.#.", "##.."}, 8, 1, {-1, 0, -1, 0, -1, -1, 0, 0}},
        // Later rows of a comb join every tooth into the first tooth's number.
        LabelCase{"Comb", {"#.#.#", "#.#.#", "#####", "..#.."}, 4, 1, {-1, 0,  -1, 0,  -1, -1, 0, -1, 0, -1,
                                                                       -1, -1, -1, -1, -1, 0,  0, -1, 0, 0}},
        LabelCase{"Empty", {"...", "..."}, 8, 0, {0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<LabelCase>& i) { return std::string(i.param.name); });

TEST(Regions, ManyLabelsGrowTheTablesWithoutLoss) {
  // 60 x 60 isolated dots: 3600 components, far beyond one block of 1024.
  const int w = 120, h = 120;
  std::vector<int> g(w * h, 0);
  for (int y = 0; y < h; y += 2)
    for (int x = 0; x < w; x += 2) g[y * w + x] = 1;
  ASSERT_EQ(LabelComponents(w, h, g.data(), 8), 3600);
  int k = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(g[y * w + x], (x % 2 == 0 && y % 2 == 0) ? -1 - k++ : 0) << x << "," << y;
}

TEST(Regions, ManyLabelsMergedLateKeepDenseNumbers) {
  // 1999 teeth joined by a bar below, then a lone dot: 2 components, the dot
  // numbered 1 after all the teeth's labels merged into the first.
  const int w = 4000, h = 4;
  std::vector<int> g(w * h, 0);
  for (int x = 0; x < w - 2; x += 2) g[x] = g[w + x] = 1;
  for (int x = 0; x < w - 2; ++x) g[2 * w + x] = 1;
  g[3 * w + w - 1] = 1;
  ASSERT_EQ(LabelComponents(w, h, g.data(), 4), 2);
  EXPECT_EQ(g[0], -1);
  EXPECT_EQ(g[w - 4], -1);
  EXPECT_EQ(g[2 * w + 5], -1);
  EXPECT_EQ(g[3 * w + w - 1], -2);
}

// A disc of diameter 9 (radius 4) with its top-left box corner at (x0, y0).
void Disc(LabelGrid& grid, int x0, int y0) {
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      if ((x - 4) * (x - 4) + (y - 4) * (y - 4) <= 20) grid.At(x0 + x, y0 + y) = 1;
}

std::vector<int> Cells(const LabelGrid& g) {
  return std::vector<int>(g.GetCells(), g.GetCells() + g.GetWidth() * g.GetHeight());
}

TEST(Regions, SplitCutsTheBridgeBetweenTwoDiscs) {
  LabelGrid grid(23, 11);
  Disc(grid, 1, 1);
  Disc(grid, 13, 1);
  for (int x = 10; x <= 12; ++x)  // 3-pixel bridge in the middle row
    grid.At(x, 5) = 1;

  LabelGrid expected = grid;
  ASSERT_EQ(LabelComponents(23, 11, expected.GetCells(), 8), 1);
  expected.At(11, 5) = 0;  // the midline between the discs

  grid.SplitTouching();
  EXPECT_EQ(Cells(grid), Cells(expected));

  std::vector<int> pieces = Cells(grid);
  EXPECT_EQ(LabelComponents(23, 11, pieces.data(), 8), 2);
}

TEST(Regions, SplitLeavesAConvexDiscWhole) {
  LabelGrid grid(11, 11);
  Disc(grid, 1, 1);
  std::vector<int> expected = Cells(grid);
  LabelComponents(11, 11, expected.data(), 8);

  grid.SplitTouching();
  EXPECT_EQ(Cells(grid), expected);
}

TEST(Regions, SplitStopsAtTheFirstComponentThatFallsApart) {
  // Component 0: a disc (never splits). Component 1: two discs with a
  // bridge. Component 2: another bridged pair. The second pair erodes in step
  // with the first, so only component 1 is cut.
  LabelGrid grid(60, 11);
  Disc(grid, 1, 1);
  Disc(grid, 12, 1);
  Disc(grid, 24, 1);
  grid.At(21, 5) = grid.At(22, 5) = grid.At(23, 5) = 1;
  Disc(grid, 36, 1);
  Disc(grid, 48, 1);
  grid.At(45, 5) = grid.At(46, 5) = grid.At(47, 5) = 1;

  grid.SplitTouching();
  EXPECT_EQ(grid.At(22, 5), 0);
  EXPECT_EQ(grid.At(21, 5), -2);
  EXPECT_EQ(grid.At(23, 5), -2);
  EXPECT_EQ(grid.At(46, 5), -3);
  EXPECT_EQ(grid.At(5, 5), -1);
}

TEST(Regions, SplitOfAnEmptyGridChangesNothing) {
  LabelGrid grid(5, 4);
  grid.SplitTouching();
  EXPECT_EQ(Cells(grid), std::vector<int>(20, 0));
  LabelGrid none(0, 0);
  none.SplitTouching();
  EXPECT_EQ(none.GetCells(), nullptr);
}

}  // namespace
}  // namespace kp
