#pragma once
// The attached-camera list: parsing of KORCAM_SIM_CAMERAS, KORCAM_SIM_CONFIG and the test hooks'
// lists (syntax in korcamapi.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/korcamapi/korcamapi_sim.h"

namespace korcam {

struct Faults {
  bool open_fail = false;
  int64_t grab_fail_after = -1;  // grabs that still succeed; -1 never fails
  int64_t unplug_after = -1;     // stream frames still delivered before unplugging; -1 never
  std::vector<int32_t> failing_properties;
  bool stall_stills = false;   // triggered stills never become ready: the camera stops answering
  int32_t slow_pixels_ms = 0;  // each frame's pixels take this much longer to make (a loaded host)
};

struct CameraConfig {
  const korcam_sim::ModelInfo* model = nullptr;
  uint32_t serial = 0;
  bool serial_given = false;
  uint32_t seed = 0;
  bool seed_given = false;
  bool colour = true;
  int32_t interface_type = KORCAM_INTERFACE_USB2;
  float noise_percent = 0.4f;
  int32_t stage_step = 2;
  Faults faults;
};

// Most cameras attached at once: the camera library enumerates at most 128.
inline constexpr std::size_t kMaxCameras = 128;

// Entries of a list: split at ',' and line ends, '#' comments removed, blanks trimmed, empty skipped.
std::vector<std::string> split_entries(const std::string& text);
// One entry: model, then ':'-separated options.
bool parse_camera(const std::string& entry, CameraConfig& out, std::string* error);
// Options only, applied on top of cfg.
bool parse_options(const std::string& options, CameraConfig& cfg, std::string* error);
// The cameras attached at start-up: KORCAM_SIM_CAMERAS, else the KORCAM_SIM_CONFIG file, else one
// "colour5m". Bad entries, and entries past kMaxCameras, are reported on standard error and skipped. Serial numbers not
// given are assigned later by the registry.
std::vector<CameraConfig> startup_cameras();

}  // namespace korcam
