/*
 * Carries the cell count's options between memory and a profile section, with Clamped as the gate
 * in both directions, so a hand-edited profile or an out-of-range member cannot get past a load or
 * a save.
 */
#include "measure/model/cell_count_options.h"

#include <algorithm>

#include "platform/system/profile.h"

namespace kp {

namespace {
constexpr char kSection[] = "CELL";
}

CellCountOptions CellCountOptions::Clamped() const {
  CellCountOptions c = *this;
  c.tolerance_red = std::clamp(c.tolerance_red, 0, 100);
  c.tolerance_green = std::clamp(c.tolerance_green, 0, 100);
  c.tolerance_blue = std::clamp(c.tolerance_blue, 0, 100);
  c.closing = std::clamp(c.closing, 0, 31);
  c.font_size = std::clamp(c.font_size, 5, 95);
  return c;
}

CellCountOptions CellCountOptions::Load(const kp::sys::Profile& profile) {
  // The member initializers double as the fallbacks for keys the profile lacks, so a new option
  // needs its default in the struct alone.
  CellCountOptions c;
  c.tolerance_red = profile.GetProfileInt(kSection, "TOLERANCE_RED", c.tolerance_red);
  c.tolerance_green = profile.GetProfileInt(kSection, "TOLERANCE_GREEN", c.tolerance_green);
  c.tolerance_blue = profile.GetProfileInt(kSection, "TOLERANCE_BLUE", c.tolerance_blue);
  c.closing = profile.GetProfileInt(kSection, "CLOSING", c.closing);
  c.font_size = profile.GetProfileInt(kSection, "FONT_SIZE", c.font_size);
  return c.Clamped();
}

void CellCountOptions::Save(kp::sys::Profile& profile) const {
  const CellCountOptions c = Clamped();
  // Lives to the end of the function, so it spans the five writes; keep it declared before them.
  kp::sys::Profile::Batch batch(profile);
  profile.WriteProfileInt(kSection, "TOLERANCE_RED", c.tolerance_red);
  profile.WriteProfileInt(kSection, "TOLERANCE_GREEN", c.tolerance_green);
  profile.WriteProfileInt(kSection, "TOLERANCE_BLUE", c.tolerance_blue);
  profile.WriteProfileInt(kSection, "CLOSING", c.closing);
  profile.WriteProfileInt(kSection, "FONT_SIZE", c.font_size);
}

}  // namespace kp
