#pragma once
// Test hooks of the simulated camera SDK: the model table, the attached cameras and fault injection
// at run time. Not part of the SDK's interface; for tests, benchmarks and the demo set-up only.
// All functions are thread-safe.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/korcamapi/korcamapi.h"

namespace korcam_sim {

// One simulated camera model. The ids are the maker's model ids the callers' per-model rules name.
struct ModelInfo {
  int32_t id;
  const char* alias;      // name used in the camera list ("colour5m")
  const char* name;       // descriptive name
  int32_t width, height;  // sensor pixels
  bool colour;            // Bayer mosaic (a camera entry may override it)
  int32_t adc_bits;       // 10, 12 or 14
  bool sixteen_bit;       // 16-bit samples offered (stream and fast frames)
  bool low_byte_first;    // byte order of 16-bit samples
  float min_exposure_ms;
  float max_exposure_ms;  // longest video exposure (at the slowest rate)
  float still_max_ms;     // longest still exposure reported; 0: none reported (no limit)
  float rates[6];         // full-sensor 8-bit single-tap frame rates, slowest first
  int32_t rate_count;
  int32_t tap_mode;        // 0 no tap switching; else the multi-tap value of property 176 (1 or 4)
  bool cooling;            // properties 108 (target) and 118
  bool pixel_shift;        // pixel-shift capture
  bool very_fast;          // the fastest rate is a very-fast readout at 10 ADC bits
  bool interleaved;        // full-height frames arrive as all even rows, then all odd rows
  bool bayer_binning;      // binning keeps the mosaic; else it mixes the colours
  bool camera_ae;          // in-camera auto exposure (property 20 and 103 flag 0x40000000)
  bool single_green;       // one green gain: 43/44 (and 53/54) are the same value
  bool column_offsets;     // fast readout adds column offsets (korcam_process_raw_frame)
  bool readout_speed;      // properties 106 and 126 exist
  bool gain_offset;        // gain range 1.4 .. 8.4 (else 1 .. 16)
  int32_t interface_type;  // KORCAM_INTERFACE_*
};

// The whole model table, in table order:
//   alias               id  sensor      kind   capabilities (16-bit low byte first, binning keeps the
//                                              mosaic, properties 106/126, USB 2 unless listed)
//   colour5m           453  2592 x 1944 colour
//   colour5m_wide     1198  2448 x 2048 colour binning mixes colours, USB 3
//   colour6m           390  3000 x 2208 colour binning mixes colours
//   colour3m           139  2048 x 1536 colour high byte first, no 106/126, binning mixes colours
//   colour1m           161  1280 x 1024 colour gain 1.4-8.4, binning mixes colours
//   shift1m            160  1280 x 1024 colour pixel shift, gain 1.4-8.4, no 106/126, binning mixes colours
//   shift2m            425  1616 x 1216 colour pixel shift, binning mixes colours
//   colour2m           384  1616 x 1216 colour
//   fast2m            1271  1600 x 1200 colour very fast, binning mixes colours
//   hd1m              1015  1440 x 1080 colour one green, 8-bit only, no 106/126, binning mixes colours
//   slow3m             411  2080 x 1536 colour interleaved
//   slow3m_b           420  2080 x 1536 colour interleaved
//   tap1m             1809  1392 x 1040 colour dual tap, binning mixes colours, USB 3
//   tap3m             1555  1920 x 1456 colour quad tap, camera AE, binning mixes colours, USB 3
//   tap3m_mono        1811  1920 x 1456 mono   quad tap, camera AE, USB 3
//   tap6m             1814  2752 x 2192 mono   quad tap, camera AE, GigE
//   cool1m             421  1392 x 1040 mono   cooling
//   mono1m             431  1392 x 1040 mono
//   mono11m            456  4008 x 2672 mono   column offsets, USB 3
//   mono11m_b          424  4008 x 2672 mono   column offsets, USB 3
//   mono4m             455  2048 x 2048 mono
//   colour5m_legacy    448  2576 x 1952 colour
//   small             9000   320 x 240  colour a test sensor, no maker's model (callers' per-model rules skip it)
KORCAMAPI const std::vector<ModelInfo>& models();
// The model with this id or alias; null when there is none.
KORCAMAPI const ModelInfo* find_model(int32_t id);
KORCAMAPI const ModelInfo* find_model(const std::string& alias);

// Replaces the attached cameras by the list (syntax of KORCAM_SIM_CAMERAS in korcamapi.h). Cameras
// that had open handles count as unplugged for those handles. False, with nothing changed and the
// reason in *error, when an entry cannot be parsed.
KORCAMAPI bool set_cameras(const std::string& list, std::string* error = nullptr);
// Attaches one more camera at the end of the enumeration (one list entry).
KORCAMAPI bool plug(const std::string& camera, std::string* error = nullptr);
// Applies options (the ':'-separated option part of a list entry, e.g. "grab_fail=3:fail=50") to
// the attached camera at 1-based enumeration position index, also while it is open.
KORCAMAPI bool configure(int32_t index, const std::string& options, std::string* error = nullptr);
// Unplugs the attached camera at 1-based position index at once.
KORCAMAPI bool unplug(int32_t index);
// korcam_camera_count returns code while code is not 0 (0 restores the normal count).
KORCAMAPI void fail_camera_count(int32_t code);

// Renders frame number frame_number of the camera's current stream format and settings into buffer
// (delivered width x height x 1 or 2 bytes), synchronously and without pacing; the same bytes the
// stream delivers for that frame number (before raw callbacks change them). For tests and benchmarks.
KORCAMAPI bool render_frame(KORCAM_HANDLE camera, uint32_t frame_number, void* buffer);

// The cameras' clock: frame timing, exposures, still readiness, the SDK's time-outs, movie playback
// and cooling follow it. drive_clock(true) stops it; from then on it moves only by advance_clock,
// which moves it ms forward one due event at a time and returns once every camera has delivered
// what was due by the new time (stream frames with their callbacks, triggered stills). A wait of
// the SDK (korcam_take_video, a still read) then ends only when a frame comes or the test has
// advanced the clock past its time-out. Call advance_clock from a thread that no camera callback
// waits for. drive_clock(false) lets the clock run on with the system's clock from where it stood.
KORCAMAPI void drive_clock(bool driven);
KORCAMAPI void advance_clock(double ms);

}  // namespace korcam_sim
