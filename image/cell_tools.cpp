/*
 * Edits an image's overlay mask from a clicked pixel, or cleans the whole mask and counts what
 * remains. The click-based functions reject a point outside the image, turn it into a row-major
 * index and change the mask through a raw pointer. Region work goes through Flood, whose two
 * callables decide which pixels join and what joining does. The colour planes are only read, for
 * the tolerance test.
 */
#include "image/cell_tools.h"

#include <cstdlib>

#include "image/planes.h"
#include "image/regions.h"

namespace kp {

namespace {

bool Inside(const CPlanarImage& image, int x, int y) {
  return image.GetData() != nullptr && x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight();
}

constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// Flood fill over the 8-connected pixels that `accept` admits, starting at
// (x, y), which is taken unconditionally. Every pixel is marked (`mark`) as it
// is pushed, so no pixel enters the stack twice and a stack of width * height
// points always holds the whole region.
template <class Accept, class Mark>
void Flood(int width, int height, int x, int y, Accept&& accept, Mark&& mark) {
  CPointStack stack(static_cast<std::size_t>(width) * height);
  mark(static_cast<std::size_t>(y) * width + x);
  stack.Push(x, y);
  int px = 0, py = 0;
  while (stack.Pop(px, py)) {
    for (int k = 0; k < 8; ++k) {
      const int nx = px + kDx[k];
      const int ny = py + kDy[k];
      // The column needs its own test: at width 10, column -1 of row 3 would become index 29, the
      // last pixel of row 2.
      if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
      const std::size_t i = static_cast<std::size_t>(ny) * width + nx;
      // mark must make accept fail for the same index; otherwise neighbours would push each other
      // again and again and outgrow the stack.
      if (!accept(i)) continue;
      mark(i);
      stack.Push(nx, ny);
    }
  }
}

// Colour planes of the tolerance test (a grey image uses its plane three times).
struct ColourMatch {
  const std::uint8_t* r;
  const std::uint8_t* g;
  const std::uint8_t* b;
  int r0, g0, b0;
  int tolRed, tolGreen, tolBlue;

  // Members initialise in declaration order, so r, g and b must stay declared before r0, g0 and
  // b0, which read through them.
  ColourMatch(const CPlanarImage& image, std::size_t clicked, int tr, int tg, int tb)
      : r(image.GetPlane(0)),
        g(image.GetPlane(image.IsColor() ? 1 : 0)),
        b(image.GetPlane(image.IsColor() ? 2 : 0)),
        r0(r[clicked]),
        g0(g[clicked]),
        b0(b[clicked]),
        tolRed(tr),
        tolGreen(tg),
        tolBlue(tb) {}

  bool operator()(std::size_t i) const {
    return std::abs(r[i] - r0) <= tolRed && std::abs(g[i] - g0) <= tolGreen && std::abs(b[i] - b0) <= tolBlue;
  }
};

std::size_t Index(const CPlanarImage& image, int x, int y) {
  return static_cast<std::size_t>(y) * image.GetWidth() + x;
}

}  // namespace

void WandSelectConnected(CPlanarImage& target, std::uint8_t value, int tolRed, int tolGreen, int tolBlue, int x,
                         int y) {
  // With value 0 a marked pixel would still pass the mask[i] == 0 test below, and Flood would keep
  // pushing it.
  if (!Inside(target, x, y) || value == 0) return;
  const ColourMatch match(target, Index(target, x, y), tolRed, tolGreen, tolBlue);
  std::uint8_t* mask = target.GetOverlayMask();
  Flood(
      target.GetWidth(), target.GetHeight(), x, y, [&](std::size_t i) { return mask[i] == 0 && match(i); },
      [&](std::size_t i) { mask[i] = value; });
}

void WandSelectGlobal(CPlanarImage& target, std::uint8_t value, int tolRed, int tolGreen, int tolBlue, int x, int y) {
  if (!Inside(target, x, y)) return;
  const ColourMatch match(target, Index(target, x, y), tolRed, tolGreen, tolBlue);
  std::uint8_t* mask = target.GetOverlayMask();
  const std::size_t n = target.GetPlaneSize();
  for (std::size_t i = 0; i < n; ++i)
    if (mask[i] == 0 && match(i)) mask[i] = value;
}

void EraseRegion(CPlanarImage& target, int x, int y) {
  if (!Inside(target, x, y)) return;
  std::uint8_t* mask = target.GetOverlayMask();
  // Taken before Flood clears the clicked pixel. Being non-zero, it cannot match a cleared pixel,
  // which is what ends the fill.
  const std::uint8_t v = mask[Index(target, x, y)];
  if (v == 0) return;
  Flood(
      target.GetWidth(), target.GetHeight(), x, y, [&](std::size_t i) { return mask[i] == v; },
      [&](std::size_t i) { mask[i] = 0; });
}

void EraseRegionResplit(CPlanarImage& target, int x, int y, int iterations) {
  if (!Inside(target, x, y)) return;
  std::uint8_t* mask = target.GetOverlayMask();
  const std::uint8_t v = mask[Index(target, x, y)];
  if (v == 0) return;
  const int w = target.GetWidth();
  const int h = target.GetHeight();
  LabelGrid grid(w, h);
  int* cells = grid.GetCells();
  // Moves the region out of the mask into the grid, so pixels lost to the split or the erosion
  // stay unmarked.
  Flood(
      w, h, x, y, [&](std::size_t i) { return mask[i] == v; },
      [&](std::size_t i) {
        mask[i] = 0;
        cells[i] = 1;
      });

  grid.SplitTouching();

  CBytePlane plane(w, h);
  std::uint8_t* bytes = plane.GetBytes();
  const std::size_t n = target.GetPlaneSize();
  for (std::size_t i = 0; i < n; ++i) bytes[i] = cells[i] != 0 ? 1 : 0;
  plane.Erode(iterations, 3, kElementRect);
  // Only surviving pixels are written, which leaves the mask values of other regions alone.
  for (std::size_t i = 0; i < n; ++i)
    if (bytes[i] != 0) mask[i] = v;
}

int CountCells(const CPlanarImage& src, CPlanarImage& dst, int iterations) {
  if (src.GetData() == nullptr || dst.GetData() == nullptr || src.GetWidth() != dst.GetWidth() ||
      src.GetHeight() != dst.GetHeight())
    return 0;
  CBytePlane plane = src.OverlayToBytePlane();
  // One iteration grows cells by a pixel on each side, so a gap two pixels wide closes. The equal
  // erosion after the fill takes that growth back, and opening then drops specks too small to hold
  // the element.
  plane.Dilate(iterations, 3, kElementRect);
  plane.FillExternalContours();
  plane.Erode(iterations, 3, kElementRect);
  plane.Open(iterations, 3, kElementRect);
  dst.BytePlaneToOverlay(plane);
  return plane.CountContours();
}

}  // namespace kp
