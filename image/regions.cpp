#include "image/regions.h"

#include <algorithm>
#include <cstddef>

namespace kp {

namespace {

constexpr int kBackground = -2;
constexpr int kForeground = -1;

// Label equivalences of one labelling pass. A label's class is the set of
// labels found to touch; classes are ordered by their first label, and a merge
// keeps the earlier class, so the final dense class numbers are the ranks of
// each class's first label in creation order. The parent links always point
// to a smaller label, so the root of a class is its first label.
class EquivalenceTable {
 public:
  EquivalenceTable() { m_parent.reserve(1024); }

  int NewLabel() {
    const int label = static_cast<int>(m_parent.size());
    m_parent.push_back(label);
    return label;
  }

  int Root(int label) {
    int root = label;
    while (m_parent[root] != root) root = m_parent[root];
    while (m_parent[label] != root) {
      const int next = m_parent[label];
      m_parent[label] = root;
      label = next;
    }
    return root;
  }

  void Merge(int a, int b) {
    a = Root(a);
    b = Root(b);
    if (a == b) return;
    if (a < b)
      m_parent[b] = a;
    else
      m_parent[a] = b;
  }

  // Dense class number of every label; returns the class count.
  int Classes(std::vector<int>& classOf) {
    const int labels = static_cast<int>(m_parent.size());
    classOf.assign(labels, 0);
    int count = 0;
    for (int l = 0; l < labels; ++l) {
      const int root = Root(l);
      classOf[l] = root == l ? count++ : classOf[root];
    }
    return count;
  }

 private:
  std::vector<int> m_parent;
};

}  // namespace

int LabelComponents(int width, int height, int* values, int connectivity) {
  if (width < 1 || height < 1 || values == nullptr) return 0;
  const bool eight = connectivity != 4;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < count; ++i) values[i] = values[i] != 0 ? kForeground : kBackground;

  // During the pass labels are stored as values >= 0.
  EquivalenceTable table;
  for (int y = 0; y < height; ++y) {
    int* row = values + static_cast<std::size_t>(y) * width;
    const int* above = y > 0 ? row - width : nullptr;
    int x = 0;
    while (x < width) {
      if (row[x] != kForeground) {
        ++x;
        continue;
      }
      const int first = x;
      int last = x;
      while (last + 1 < width && row[last + 1] == kForeground) ++last;

      int label = -1;
      if (above != nullptr) {
        if (eight && first > 0 && above[first - 1] >= 0)
          label = above[first - 1];
        else if (above[first] >= 0)
          label = above[first];
        else if (eight && first + 1 < width && above[first + 1] >= 0)
          label = above[first + 1];
      }
      if (label < 0) label = table.NewLabel();

      for (int c = first; c <= last; ++c) {
        row[c] = label;
        if (above != nullptr && above[c] >= 0 && above[c] != label) table.Merge(label, above[c]);
      }
      if (eight && above != nullptr && last + 1 < width && above[last + 1] >= 0 && above[last + 1] != label)
        table.Merge(label, above[last + 1]);
      x = last + 1;
    }
  }

  std::vector<int> classOf;
  const int n = table.Classes(classOf);
  for (std::size_t i = 0; i < count; ++i) values[i] = values[i] == kBackground ? 0 : -1 - classOf[values[i]];
  return n;
}

namespace {

// One component being eroded inside its bounding box.
struct Region {
  int connectivity = 8;
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int value = 0;                                 // the component's value in the grid
  int width = 0, height = 0;
  int status = 1;         // 1 one piece, > 1 pieces, 0 vanished
  std::vector<int> mask;  // box-sized, non-zero inside
};

// Offsets of the neighbours of a cell in the box: the 4 edge neighbours first.
constexpr int kDx[8] = {0, -1, 1, 0, -1, 1, -1, 1};
constexpr int kDy[8] = {-1, 0, 0, 1, -1, -1, 1, 1};

// Regrows the labelled pieces of the box mask into the whole box. Each pass
// collects the zero cells that have a labelled neighbour and visits them in
// raster order: a cell takes the label of its labelled neighbours when they
// all agree (labels given earlier in the pass count); where two labels meet it
// stays 0. Passes end when none collects or labels a cell. After the first
// pass only the cells left 0 and the zero neighbours of newly labelled cells
// can qualify, so later passes collect just those.
void Regrow(Region& r, int neighbours) {
  const int w = r.width;
  const int h = r.height;
  std::vector<int>& m = r.mask;
  auto forNeighbours = [&](int i, auto&& visit) {
    const int x = i % w;
    const int y = i / w;
    for (int k = 0; k < neighbours; ++k) {
      const int nx = x + kDx[k];
      const int ny = y + kDy[k];
      if (nx >= 0 && ny >= 0 && nx < w && ny < h && !visit(ny * w + nx)) return;
    }
  };

  std::vector<int> collected;
  for (int i = 0; i < w * h; ++i) {
    if (m[i] != 0) continue;
    bool labelledNeighbour = false;
    forNeighbours(i, [&](int j) { return !(labelledNeighbour = m[j] != 0); });
    if (labelledNeighbour) collected.push_back(i);
  }

  std::vector<int> labelled;
  std::vector<int> next;
  while (!collected.empty()) {
    labelled.clear();
    for (const int i : collected) {
      int label = 0;
      bool conflict = false;
      forNeighbours(i, [&](int j) {
        if (m[j] == 0) return true;
        if (label == 0)
          label = m[j];
        else if (m[j] != label)
          conflict = true;
        return !conflict;
      });
      if (!conflict && label != 0) {
        m[i] = label;
        labelled.push_back(i);
      }
    }
    if (labelled.empty()) return;
    next.clear();
    for (const int i : collected)
      if (m[i] == 0) next.push_back(i);
    for (const int i : labelled)
      forNeighbours(i, [&](int j) {
        if (m[j] == 0) next.push_back(j);
        return true;
      });
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    collected.swap(next);
  }
}

// One erosion step: clears every boundary cell at once, relabels what is left
// and, when it fell apart, regrows the pieces. Returns the new status.
int ErodeStep(Region& r) {
  const int w = r.width;
  const int h = r.height;
  const int neighbours = r.connectivity == 4 ? 4 : 8;
  std::vector<int>& m = r.mask;
  std::vector<int> boundary;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      if (m[i] == 0) continue;
      bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      for (int k = 0; k < neighbours && !edge; ++k) edge = m[i + static_cast<std::ptrdiff_t>(kDy[k]) * w + kDx[k]] == 0;
      if (edge) boundary.push_back(static_cast<int>(i));
    }
  }
  for (const int i : boundary) m[i] = 0;
  const int pieces = LabelComponents(w, h, m.data(), r.connectivity);
  if (pieces >= 2) Regrow(r, neighbours);
  return pieces;
}

}  // namespace

LabelGrid::LabelGrid(int width, int height)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_cells(static_cast<std::size_t>(m_width) * m_height, 0) {}

void LabelGrid::SplitTouching() {
  const int n = LabelComponents(m_width, m_height, GetCells(), 8);
  if (n == 0) return;

  std::vector<Region> regions(n);
  for (int k = 0; k < n; ++k) {
    regions[k].value = -1 - k;
    regions[k].left = m_width;
    regions[k].top = m_height;
  }
  for (int y = 0; y < m_height; ++y) {
    for (int x = 0; x < m_width; ++x) {
      const int v = At(x, y);
      if (v == 0) continue;
      Region& r = regions[-1 - v];
      r.left = std::min(r.left, x);
      r.top = std::min(r.top, y);
      r.right = std::max(r.right, x + 1);
      r.bottom = std::max(r.bottom, y + 1);
    }
  }
  for (Region& r : regions) {
    r.width = r.right - r.left;
    r.height = r.bottom - r.top;
    r.mask.assign(static_cast<std::size_t>(r.width) * r.height, 0);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x)
        if (At(r.left + x, r.top + y) == r.value) r.mask[static_cast<std::size_t>(y) * r.width + x] = 1;
  }

  bool split = false;
  while (!split) {
    bool anyLeft = false;
    for (Region& r : regions) {
      if (r.status != 1) continue;
      r.status = ErodeStep(r);
      if (r.status > 1) {
        split = true;
        break;
      }
      anyLeft = anyLeft || r.status == 1;
    }
    if (!anyLeft) break;
  }

  for (const Region& r : regions) {
    if (r.status <= 1) continue;
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x)
        if (r.mask[static_cast<std::size_t>(y) * r.width + x] == 0 && At(r.left + x, r.top + y) == r.value)
          At(r.left + x, r.top + y) = 0;
  }
}

}  // namespace kp
