/*
 * Computes where images land on a printed page, in whole units of 0.01 mm. For a contact sheet,
 * PrintedSize gives the image sizes, ContactSheetLayout derives one grid from them, and
 * ContactSheetPage places the cells of one page. The last two must get the same sizes list, since
 * the grid stores only its measures and the page count.
 */
#include "workspace/model/print_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kp {

namespace {

// Converting a double outside the int range is undefined, so large values stop at the maximum. The
// negated test sends NaN to 0 together with zero and negatives.
int TruncInt(double v) {
  if (!(v > 0)) return 0;
  if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

}  // namespace

PrintSize PrintedSize(double magnification, double physWidthUm, double physHeightUm, double zoom) {
  // The factor 0.1 turns micrometres into units of 10 micrometres: 1000 um at magnification 10 and
  // zoom 1 gives 1000 units, or 10 mm.
  return {TruncInt(magnification * physWidthUm * zoom * 0.1), TruncInt(magnification * physHeightUm * zoom * 0.1)};
}

std::optional<PrintRect> FitToPage(int pageWidth, int pageHeight, double physWidth, double physHeight) {
  if (pageWidth <= 0 || pageHeight <= 0 || !(physWidth > 0) || !(physHeight > 0)) return std::nullopt;
  // The tighter side sets the scale. A 200 x 100 image on a 21000 x 29700 page gets min(105, 297)
  // = 105, so it is 21000 x 10500 at (0, 9600).
  const double scale = std::min(pageWidth / physWidth, pageHeight / physHeight);
  const int w = TruncInt(scale * physWidth), h = TruncInt(scale * physHeight);
  return PrintRect{(pageWidth - w) / 2, (pageHeight - h) / 2, w, h};
}

PrintRect RealSizeAt(int x, int y, int unit, PrintSize size) {
  // A millimetre is 100 units and an inch 2540, so x = 2 in inches gives 5080.
  const double u = unit == 1 ? 25.4 : 1.0;
  return {static_cast<int>(x * 100 * u), static_cast<int>(y * 100 * u), size.width, size.height};
}

std::optional<ContactSheet> ContactSheetLayout(const std::vector<PrintSize>& sizes, int pageWidth, int pageHeight) {
  if (sizes.empty() || pageWidth <= 0 || pageHeight <= 0) return std::nullopt;
  ContactSheet s;
  s.page_width = pageWidth;
  s.page_height = pageHeight;
  // The cell takes the largest width and the largest height, which may come from different images.
  for (const PrintSize& z : sizes) {
    s.cell_width = std::max(s.cell_width, z.width);
    s.cell_height = std::max(s.cell_height, z.height);
  }
  if (s.cell_width <= 0 || s.cell_height <= 0) return std::nullopt;
  if (s.cell_width > pageWidth || s.cell_height + kCaptionBand > pageHeight) return std::nullopt;
  s.columns = pageWidth / s.cell_width;
  s.rows = pageHeight / (s.cell_height + kCaptionBand);
  const int perPage = s.columns * s.rows;
  const int count = static_cast<int>(sizes.size());
  // Rounds up: 13 images at 12 per page need 2 pages.
  s.pages = count / perPage + (count % perPage ? 1 : 0);
  return s;
}

std::vector<ContactCell> ContactSheetPage(const ContactSheet& s, const std::vector<PrintSize>& sizes, int page) {
  std::vector<ContactCell> cells;
  if (page < 1 || page > s.pages || s.columns <= 0 || s.rows <= 0) return cells;
  const int band = s.cell_height + kCaptionBand;
  // The leftover width is shared between columns, with none at the outer edges. On a 21000 page,
  // three 6000 cells leave 3000, so the gap is 1500 and cells start at 0, 7500 and 15000. A single
  // column stays at 0.
  int hgap = s.page_width - s.columns * s.cell_width;
  if (s.columns > 1) hgap /= s.columns - 1;
  int vgap = s.page_height - s.rows * band;
  if (s.rows > 1) vgap /= s.rows - 1;
  const int perPage = s.columns * s.rows;
  const int first = (page - 1) * perPage;
  // The last page may be only partly filled.
  const int last = std::min(first + perPage, static_cast<int>(sizes.size()));
  for (int i = first; i < last; ++i) {
    const int k = i - first, row = k / s.columns, col = k % s.columns;
    const PrintSize z = sizes[static_cast<size_t>(i)];
    const int left = col * (s.cell_width + hgap);
    const int top = row * (vgap + band);
    ContactCell c;
    c.index = i;
    c.image = {left + (s.cell_width - z.width) / 2, top + (s.cell_height - z.height) / 2, z.width, z.height};
    c.caption = {left, top + s.cell_height, s.cell_width, kCaptionBand};
    cells.push_back(c);
  }
  return cells;
}

}  // namespace kp
