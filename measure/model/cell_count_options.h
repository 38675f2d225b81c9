#pragma once
// Profile section CELL: the cell count's colour tolerances, the closing size
// and the font size of the count numbers, with the ranges written back.
#include <string>

namespace kp::sys {
class Profile;
}

namespace kp {

struct CellCountOptions {
  int tolerance_red = 11;    // TOLERANCE_RED, 0..100
  int tolerance_green = 11;  // TOLERANCE_GREEN, 0..100
  int tolerance_blue = 11;   // TOLERANCE_BLUE, 0..100
  int closing = 1;           // CLOSING, 0..31
  int font_size = 10;        // FONT_SIZE, 5..95
  bool operator==(const CellCountOptions&) const = default;

  // Each value into its range.
  CellCountOptions Clamped() const;
  // Reads the values into their ranges.
  static CellCountOptions Load(const kp::sys::Profile& profile);
  // Writes the clamped values.
  void Save(kp::sys::Profile& profile) const;
};

}  // namespace kp
