#pragma once
// Connected-component labelling of an integer grid and the separation of
// touching blobs by repeated erosion and conditional regrowth (the cell tool's
// split).
#include <cstddef>
#include <vector>

namespace kp {

// Labels the foreground (non-zero) cells of a width x height grid of ints in
// place, rows top to bottom. Afterwards background cells hold 0 and every
// foreground cell holds -1 - k, k = 0 .. n - 1 its component number; returns n.
// Components are numbered in raster order of their first run (the first
// foreground row segment met scanning top-down, left to right); components
// that join further down keep the smaller number and the later numbers close
// up. connectivity 4 joins edge neighbours only; any other value joins the
// 8 neighbours. Sides below 1 or a null grid give 0.
int LabelComponents(int width, int height, int* values, int connectivity);

// A width x height grid of ints, zeroed at construction, rows top to bottom.
class LabelGrid {
 public:
  // Sides below 0 count as 0.
  LabelGrid(int width, int height);

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  // width * height cells; null for an empty grid.
  int* GetCells() { return m_cells.empty() ? nullptr : m_cells.data(); }
  const int* GetCells() const { return m_cells.empty() ? nullptr : m_cells.data(); }
  // No range check: 0 <= x < width, 0 <= y < height.
  int& At(int x, int y) { return m_cells[static_cast<std::size_t>(y) * m_width + x]; }
  int At(int x, int y) const { return m_cells[static_cast<std::size_t>(y) * m_width + x]; }

  // Labels the non-zero cells (8-connectivity, see LabelComponents), then
  // erodes every component step by step until one falls apart; that
  // component is cut along the lines where its pieces, regrown, meet: the
  // cut cells become 0. Every other cell keeps its component value -1 - k.
  // A component that erodes away without falling apart stays whole.
  void SplitTouching();

 private:
  int m_width;
  int m_height;
  std::vector<int> m_cells;
};

}  // namespace kp
