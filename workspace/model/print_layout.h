#pragma once
// Print layouts in page units of 0.01 mm: fit to page, real size at a
// position, and the contact sheet of every still image with a caption band
// under each cell. Pure arithmetic; the printing code paints the rectangles.
#include <optional>
#include <vector>

namespace kp {

struct PrintRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PrintRect&) const = default;
};

struct PrintSize {
  int width = 0, height = 0;
  bool operator==(const PrintSize&) const = default;
};

// Height of the caption band under a contact-sheet cell (12 mm).
constexpr int kCaptionBand = 1200;

// Real printed size: trunc(magnification x physical micrometres x zoom x 0.1).
PrintSize PrintedSize(double magnification, double physWidthUm, double physHeightUm, double zoom);

// The largest size of the image's aspect that fits the page, centred. Empty
// (nullopt) when the page or the physical size is not positive.
std::optional<PrintRect> FitToPage(int pageWidth, int pageHeight, double physWidth, double physHeight);

// Real size at (x, y) in millimetres (unit 0) or inches (unit 1).
PrintRect RealSizeAt(int x, int y, int unit, PrintSize size);

struct ContactSheet {
  int columns = 0, rows = 0, pages = 0;
  int cell_width = 0, cell_height = 0;
  int page_width = 0, page_height = 0;
  bool operator==(const ContactSheet&) const = default;
};

// Fails for no images, an empty cell (zero width or height: nothing to
// divide by), a cell wider than the page or a cell with its caption band
// taller than the page.
std::optional<ContactSheet> ContactSheetLayout(const std::vector<PrintSize>& sizes, int pageWidth, int pageHeight);

struct ContactCell {
  int index = 0;      // into the sizes list
  PrintRect image;    // the image, centred in its cell
  PrintRect caption;  // the band under the cell
  bool operator==(const ContactCell&) const = default;
};

// The cells of page p (1-based); empty for a page outside 1..pages.
std::vector<ContactCell> ContactSheetPage(const ContactSheet& sheet, const std::vector<PrintSize>& sizes, int page);

}  // namespace kp
