#pragma once
// Which switches of the capture options panel are possible for the options
// and the camera's pixel-shift kind (0 none, 1 every still is a pixel-shift
// still, 2 a 16-bit still at factor 1 is a normal still), and the options
// after impossible switches were cleared.
#include "workspace/model/settings.h"

namespace kp::acquire {

struct OptionStates {
  bool bit16_possible = false;      // "Capture 16-bit file format"
  bool alternate_possible = false;  // "Use alternate exposure && gain"
  bool snapshot_possible = false;   // "Use snapshot mode"
  bool levels_enabled = false;      // the eight averaging and subsampling radios
};

// 16-bit files need full-field capture, a destination other than Field
// Group, extension "tif" or "raw", and on pixel-shift cameras shift kind 2
// with subsampling index 0. The alternate exposure needs full-field capture.
// Snapshot mode is impossible with shift kind 1, or 2 with a subsampling
// index other than 0.
OptionStates ComputeOptionStates(const CaptureOptions& options, int shiftKind);

// Clears bit16, alternate and snapshot where they are not possible; returns
// the states.
OptionStates ApplyOptionStates(CaptureOptions& options, int shiftKind);

// Accepted extensions of the capture file chooser, lower case without dot.
bool IsCaptureExtension(const std::string& extension);

}  // namespace kp::acquire
