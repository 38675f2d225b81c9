#pragma once
// The last still of the capture console: its buffers and what Save Image As and the saver need to
// know of it. A capture replaces the record only when it succeeds, so a failed or cancelled capture
// leaves the previous still (and what the viewer shows) as it was. User-interface thread only.
#include <cstdint>
#include <vector>

namespace kp::capture {

struct LastStill {
  std::vector<uint8_t> raw;    // frames as taken (averaged into the first), 8 or 16 bits a sample
  std::vector<uint8_t> rgb24;  // outWidth x outHeight x 3, bottom row first, shown and saved
  std::vector<uint8_t> rgb48;  // outWidth x outHeight x 6 (16-bit output only)
  int32_t width = 0;           // the capture's frame size
  int32_t height = 0;
  int32_t factorIndex = 0;
  int32_t outWidth = 0;        // the shown image's size
  int32_t outHeight = 0;
  int wasPixelShift = 0;
  int is16Bit = 0;
  int cameFromFile = 0;

  bool Empty() const { return rgb24.empty(); }
};

}  // namespace kp::capture
