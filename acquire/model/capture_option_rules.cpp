/*
 * Derives from the options and the pixel-shift kind which capture switches are possible, and
 * clears the impossible ones in the caller's options.
 */
#include "acquire/model/capture_option_rules.h"

#include <array>
#include <string_view>

namespace kp::acquire {

OptionStates ComputeOptionStates(const CaptureOptions& o, int shiftKind) {
  OptionStates s;
  const bool full = o.full_field != 0;
  const bool sixteenBitType = o.extension == "tif" || o.extension == "raw";
  const bool shiftAllows = shiftKind == 0 || (shiftKind == 2 && o.resample_level == 0);
  s.bit16_possible = full && o.to != 1 && sixteenBitType && shiftAllows;
  s.alternate_possible = full;
  s.snapshot_possible = !(shiftKind == 1 || (shiftKind == 2 && o.resample_level != 0));
  s.levels_enabled = full;
  return s;
}

OptionStates ApplyOptionStates(CaptureOptions& o, int shiftKind) {
  const OptionStates s = ComputeOptionStates(o, shiftKind);
  // Switches are only cleared here, never turned on. None of the three fields feeds
  // ComputeOptionStates, so clearing one cannot make another impossible and a second call changes
  // nothing.
  if (!s.bit16_possible) o.bit16 = 0;
  if (!s.alternate_possible) o.alternate = 0;
  if (!s.snapshot_possible) o.snapshot = 0;
  return s;
}

bool IsCaptureExtension(const std::string& extension) {
  static constexpr std::array<std::string_view, 5> kAccepted = {"kpf", "bmp", "jpg", "tif", "raw"};
  for (std::string_view e : kAccepted)
    if (extension == e) return true;
  return false;
}

}  // namespace kp::acquire
