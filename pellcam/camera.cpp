// The camera object: model table, construction, destruction, small queries
// and the preset list with its files.
#include "pellcam/camera.h"
#include "pellcam/internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>

#include "platform/system/archive.h"

namespace pellcam {

namespace {

// One model of the maker. A column a row leaves out keeps the camera
// object's value after construction.
struct ModelRow {
  int32_t id;
  int32_t other_id = 0;  // some models answer to two ids
  const char* name;
  int width;
  int height;
  float max_exposure = 500.0f;
  int decimation_kind = 0;
  int snapshot_flag = 0;
  int cooling = 0;
  int single_green = 0;
  int very_fast = 0;
  int extended_allowed = 1;
  int tap_switch = 0;
  int quad_tap = 0;
  int tap_one = 0;
  float tap_threshold = 0.0f;
  int decimation_factor = 2;
  int rate_switch = 0;
  float switch_exposure = 380.0f;
  float fast_rate = 1000.0f;
  int shift_kind = 0;
  int ae_period = 3;
};

// Designated initialisers must follow the field order of ModelRow. A column added there also needs
// its own assignment in describe_camera, or its value never reaches the camera object.
const ModelRow kModels[] = {
    {.id = 453,
     .name = "PX-5C",
     .width = 2592,
     .height = 1944,
     .max_exposure = 2000.0f,
     .decimation_kind = 1,
     .ae_period = 5},
    {.id = 448,
     .name = "PX-5C Classic",
     .width = 2576,
     .height = 1952,
     .max_exposure = 2000.0f,
     .decimation_kind = 1,
     .ae_period = 5},
    {.id = 1198,
     .name = "PX-5CS",
     .width = 2448,
     .height = 2048,
     .max_exposure = 2000.0f,
     .decimation_kind = 1,
     .ae_period = 5},
    {.id = 390,
     .name = "PX-6C",
     .width = 3000,
     .height = 2208,
     .max_exposure = 2000.0f,
     .decimation_kind = 1,
     .ae_period = 5},
    {.id = 139,
     .name = "PX-3C",
     .width = 2048,
     .height = 1536,
     .max_exposure = 3000.0f,
     .snapshot_flag = 1,
     .extended_allowed = 0},
    {.id = 161, .name = "PX-1C", .width = 1280, .height = 1024, .max_exposure = 1000.0f},
    {.id = 160, .name = "PX-1C Shift", .width = 1280, .height = 1024, .max_exposure = 1000.0f, .shift_kind = 1},
    {.id = 425,
     .name = "PX-2C Shift",
     .width = 1616,
     .height = 1216,
     .max_exposure = 1000.0f,
     .decimation_kind = 1,
     .shift_kind = 2},
    {.id = 384, .name = "PX-2C", .width = 1616, .height = 1216, .max_exposure = 2000.0f, .decimation_kind = 1},
    {.id = 1271,
     .name = "PX-2C Fast",
     .width = 1600,
     .height = 1200,
     .max_exposure = 1000.0f,
     .very_fast = 1,
     .rate_switch = 3,
     .switch_exposure = 100.0f,
     .fast_rate = 10.0f},
    {.id = 1015, .name = "PX-HD", .width = 1440, .height = 1080, .max_exposure = 1000.0f, .single_green = 1},
    {.id = 411,
     .other_id = 420,
     .name = "PX-3C Slow",
     .width = 2080,
     .height = 1536,
     .max_exposure = 4000.0f,
     .decimation_kind = 1,
     .decimation_factor = 6,
     .rate_switch = 1,
     .switch_exposure = 380.0f,
     .fast_rate = 8.0f,
     .ae_period = 5},
    {.id = 1809,
     .name = "PX-1C Dual",
     .width = 1392,
     .height = 1040,
     .max_exposure = 1000.0f,
     .tap_switch = 1,
     .tap_one = 1,
     .tap_threshold = 100.0f},
    {.id = 1555,
     .name = "PX-3C Quad",
     .width = 1920,
     .height = 1456,
     .max_exposure = 2000.0f,
     .decimation_kind = 2,
     .tap_switch = 1,
     .quad_tap = 1,
     .tap_threshold = 100.0f},
    {.id = 1811,
     .name = "PX-3M Quad",
     .width = 1920,
     .height = 1456,
     .max_exposure = 2000.0f,
     .decimation_kind = 2,
     .tap_switch = 1,
     .quad_tap = 1,
     .tap_threshold = 100.0f},
    {.id = 1814,
     .name = "PX-6M Quad",
     .width = 2752,
     .height = 2192,
     .max_exposure = 2000.0f,
     .decimation_kind = 2,
     .tap_switch = 1,
     .quad_tap = 1,
     .tap_threshold = 100.0f,
     .ae_period = 5},
    {.id = 421,
     .name = "PX-1M Cool",
     .width = 1392,
     .height = 1040,
     .max_exposure = 4000.0f,
     .snapshot_flag = 1,
     .cooling = 1},
    {.id = 431, .name = "PX-1M", .width = 1392, .height = 1040, .max_exposure = 2000.0f},
    {.id = 456,
     .other_id = 424,
     .name = "PX-11M",
     .width = 4008,
     .height = 2672,
     .max_exposure = 4000.0f,
     .decimation_kind = 2,
     .rate_switch = 2,
     .switch_exposure = 250.0f,
     .fast_rate = 8.0f,
     .ae_period = 5},
    {.id = 455, .name = "PX-4M", .width = 2048, .height = 2048, .max_exposure = 2000.0f, .decimation_kind = 1},
};

// A preset in the list file takes at least its name's length byte, the
// 112-byte record and the two unit strings' length bytes.
constexpr uint64_t kSmallestPreset = 1 + 112 + 2;

}  // namespace

// Copies the matching row into the members and returns the model's name. An unknown id changes no
// member and returns an empty string, which the constructor treats as a refusal.
std::string CPellixVision::describe_camera(int32_t modelId) {
  for (const ModelRow& m : kModels) {
    // Either id selects the row: 411 and 420 both give PX-3C Slow. The test for 0 keeps a modelId
    // of 0 from matching the rows that have no second id.
    if (m.id != modelId && (m.other_id == 0 || m.other_id != modelId)) continue;
    sensor_width = m.width;
    sensor_height = m.height;
    model_max_exposure = m.max_exposure;
    decimation_kind = m.decimation_kind;
    snapshot_flag = m.snapshot_flag;
    cooling_capable = m.cooling;
    single_green = m.single_green;
    very_fast_capable = m.very_fast;
    extended_allowed = m.extended_allowed;
    tap_switch = m.tap_switch;
    quad_tap = m.quad_tap;
    tap_one = m.tap_one;
    tap_threshold = m.tap_threshold;
    decimation_factor = m.decimation_factor;
    rate_switch = m.rate_switch;
    switch_exposure = m.switch_exposure;
    fast_rate = m.fast_rate;
    shift_kind = m.shift_kind;
    ae_period = m.ae_period;
    return m.name;
  }
  return {};
}

// Fills minimum and maximum, partly from the camera and partly with fixed limits. It relies on
// single_green and cooling_capable, so describe_camera has to run first.
void CPellixVision::range_parameter() {
  // A failed query leaves both limits at the values they had before.
  auto read = [this](int32_t id, float& low, float& high) {
    float mn = 0, mx = 0, def = 0;
    uint32_t flags = 0;
    if (korcam_property_range(camera, id, &mn, &mx, &def, &flags)) {
      low = mn;
      high = mx;
    }
  };
  read(KORCAM_PROP_EXPOSURE, minimum.exposure, maximum.exposure);
  read(KORCAM_PROP_GAIN, minimum.gain, maximum.gain);
  read(KORCAM_PROP_GAMMA, minimum.gamma, maximum.gamma);
  read(KORCAM_PROP_GAIN_RED, minimum.gain_red, maximum.gain_red);
  // With a single green channel both green gains are pinned: the lower and upper limits are both
  // 1, which leaves no room for adjustment.
  if (single_green) {
    minimum.gain_green1 = maximum.gain_green1 = 1.0f;
    minimum.gain_green2 = maximum.gain_green2 = 1.0f;
  } else {
    read(KORCAM_PROP_GAIN_GREEN1, minimum.gain_green1, maximum.gain_green1);
    read(KORCAM_PROP_GAIN_GREEN2, minimum.gain_green2, maximum.gain_green2);
  }
  read(KORCAM_PROP_GAIN_BLUE, minimum.gain_blue, maximum.gain_blue);
  read(KORCAM_PROP_DIGITAL_RED, minimum.digital_red, maximum.digital_red);
  if (single_green)
    minimum.digital_green = maximum.digital_green = 1.0f;
  else
    read(KORCAM_PROP_DIGITAL_GREEN, minimum.digital_green, maximum.digital_green);
  read(KORCAM_PROP_DIGITAL_BLUE, minimum.digital_blue, maximum.digital_blue);
  read(KORCAM_PROP_SATURATION, minimum.saturation, maximum.saturation);
  read(KORCAM_PROP_HUE, minimum.hue, maximum.hue);
  minimum.contrast = 0.0f;
  maximum.contrast = 2.0f;
  read(KORCAM_PROP_BRIGHTNESS, minimum.brightness, maximum.brightness);
  minimum.flip_h = minimum.flip_v = 0;
  maximum.flip_h = maximum.flip_v = 1;
  minimum.setting_a = 0;
  maximum.setting_a = 360;
  minimum.light_source = 0;
  maximum.light_source = 5;
  minimum.setting_b = 0;
  maximum.setting_b = 2;
  minimum.auto_exposure = 0;
  maximum.auto_exposure = 1;
  minimum.auto_exposure_target = 0;
  maximum.auto_exposure_target = 255;
  minimum.cooling = 0;
  maximum.cooling = cooling_capable ? 1 : 0;
  // Must stay after the exposure query above, because it replaces the camera's upper limit with
  // the threshold between streamed and snapshot preview. The lower limit remains the camera's.
  maximum.exposure = max_exposure.load();
}

// The order matters: the model row decides which properties are set, the rate list must exist
// before the settings are applied, and the worker threads start last, once their buffers have been
// allocated.
CPellixVision::CPellixVision(unsigned long cameraIndex, unsigned long serial, CLiveLut* liveLut,
                             CHistogram* histogramIn, CBitmapOverlay* overlayIn, std::string folder, std::string* name)
    : lut(liveLut), histogram(histogramIn), overlay(overlayIn) {
  if (name) name->clear();
  // Leaves the handle null, which makes the destructor return at once. A refused object therefore
  // writes neither the preset list nor the last settings.
  auto refuse = [this] {
    if (camera) korcam_close(camera);
    camera = nullptr;
  };
  auto prop = [this](int32_t id, float value) { korcam_set_property(camera, id, value, kWrite); };

  camera = korcam_open(static_cast<int32_t>(cameraIndex));
  int32_t modelId = 0;
  std::string model;
  if (camera && korcam_camera_id(camera, &modelId)) model = describe_camera(modelId);
  if (model.empty()) {
    refuse();
    return;
  }
  // The same text goes into the model name and both file names: serial 12345 gives " sn12345",
  // "Presets-12345" and "Default-12345".
  const std::string serialText = std::to_string(static_cast<uint32_t>(serial));
  model += " sn" + serialText;

  // Quad-tap models get mode 4 and tap_one models mode 1 while multi_tap has its initial value of
  // 1. A tap_switch model with neither flag would keep the mode it has.
  if (tap_switch) {
    prop(KORCAM_PROP_TAP_ALIGNMENT, 0.0f);
    if (!multi_tap)
      prop(KORCAM_PROP_TAP_MODE, 0.0f);
    else if (quad_tap)
      prop(KORCAM_PROP_TAP_MODE, 4.0f);
    else if (tap_one)
      prop(KORCAM_PROP_TAP_MODE, 1.0f);
  }
  prop(KORCAM_PROP_READOUT_SPEED, speed_106);
  prop(KORCAM_PROP_STILL_READOUT_SPEED, speed_126);
  prop(KORCAM_PROP_EXPOSURE, last_exposure);
  saved_format = _sensor(0);
  korcam_set_format(camera, &saved_format, saved_rate);
  EnumFrameRateTime();
  // Rate choice and auto exposure index the rate list.
  if (rate_count <= 0) {
    refuse();
    return;
  }
  korcam_stream_control(camera, KORCAM_STREAM_START, nullptr);
  range_parameter();
  float colour = 0.0f;
  // A camera that cannot answer the query is treated as monochrome, just like one that reports 0.
  if (!korcam_get_property(camera, KORCAM_PROP_COLOUR, &colour, nullptr) || colour == 0.0f) color_camera = 0;
  request_width = frame_width = sensor_width;
  request_height = frame_height = sensor_height;

  presets_path = folder + "Presets-" + serialText;
  default_path = folder + "Default-" + serialText;
  LoadPresets();
  {
    CArchive ar(default_path, CArchive::load);
    // Without a file from an earlier session, parameters keeps the values it was constructed with.
    if (ar.IsOpen()) parameters.Serializex(ar);
  }
  // The stored settings are limited before they reach the camera: with max_exposure at 500, a
  // stored 800 becomes 500. Cooling is likewise cleared on models that lack it.
  if (parameters.exposure > max_exposure) parameters.exposure = max_exposure;
  if (!cooling_capable) parameters.cooling = 0;
  SynchronizeCameraToParameters();

  // The sizes come from the full sensor, so a crop never needs a reallocation. At 1280 x 1024,
  // pixels is 1310720: raw_ring takes 3932160 bytes for its three slots, and rgb_ring three times
  // that.
  pixels = sensor_width * sensor_height;
  rgb_slot_bytes = pixels * 3;
  const size_t n = static_cast<size_t>(pixels);
  raw_ring.assign(n * 3, 0);
  rgb_ring.assign(n * 3 * 3, 0);
  sum_buffer.assign(n, 0);
  still_buffer.assign(n * 2, 0);
  // 16 is the largest pixel-shift factor squared, 4 x 4, and 3 the colour samples of each output
  // pixel. Models without pixel shift leave this buffer empty.
  if (shift_kind) shift_sum_buffer.assign(n * 3 * 16, 0);
  work_buffer.assign(shift_kind ? n * 3 * 16 : n * 3 * 2, 0);
  display_buffer.assign(n * 3, 0);

  // From here on both threads use the rings and members set up above, so nothing they depend on
  // may be initialised below this line.
  grab_thread = std::thread([this] { BayerLoop(); });
  convert_thread = std::thread([this] { ImageLoop(); });
  // Written only on success; the early returns leave the name empty, which is how the caller
  // recognises a refused camera.
  if (name) *name = model;
}

CPellixVision::~CPellixVision() {
  if (!camera) return;
  // While recording, the convert thread waits at every frame for the recorder:
  // end the recording before the threads are joined.
  if (!avi_path.empty()) LeaveCapture();
  // Both threads must have ended before the rings are released. Joining them also stops auto
  // exposure from writing parameters.exposure while SaveDefaults stores it.
  running = 0;
  if (grab_thread.joinable()) grab_thread.join();
  if (convert_thread.joinable()) convert_thread.join();

  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  for (auto* v : {&raw_ring, &rgb_ring, &still_buffer, &work_buffer, &display_buffer}) std::vector<uint8_t>().swap(*v);
  std::vector<uint32_t>().swap(sum_buffer);
  std::vector<uint16_t>().swap(shift_sum_buffer);
  rates.clear();

  // Needs the open handle, so it comes before korcam_close. Models without cooling are not sent
  // these properties.
  if (cooling_capable) {
    korcam_set_property(camera, KORCAM_PROP_TEMPERATURE, 0.0f, 0);
    korcam_set_property(camera, KORCAM_PROP_COOLING, 0.0f, 0);
  }
  korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
  SavePresets();
  SaveDefaults();
  korcam_close(camera);
  camera = nullptr;
}

int CPellixVision::IsColorCamera() { return color_camera; }

double CPellixVision::Speed() {
  KORCAM_FRAME_FORMAT f{};
  // Starts at 0, so that is the result if the query writes no rate.
  float rate = 0.0f;
  korcam_get_format(camera, &f, &rate);
  return rate;
}

double CPellixVision::DegreeCelsius() {
  float value = 0.0f;
  korcam_get_property(camera, KORCAM_PROP_TEMPERATURE, &value, nullptr);
  return value;
}

void CPellixVision::SetMonoMode(int on) { mono_mode = on; }

// ---- presets ----

void CPellixVision::Create_Preset(std::string presetName) {
  // The name goes into the live settings first, so the copy below hands it to the new preset and
  // the live settings carry it as well.
  parameters.name = std::move(presetName);
  // The list is rebuilt from count, not from items.size(), because deleted presets can leave stale
  // records at the end. With count 2 and three records, the third is dropped and the new preset
  // takes index 2.
  const int old = presets.count;
  std::vector<CImagingParameters> grown;
  grown.reserve(static_cast<size_t>(old) + 1);
  // Copied whole, so every existing preset keeps the flips stored in it.
  for (int i = 0; i < old; ++i) grown.push_back(presets.items[static_cast<size_t>(i)]);
  grown.emplace_back();
  grown.back() = parameters;
  presets.items = std::move(grown);
  presets.current = old;
  presets.count = old + 1;
}

void CPellixVision::Select_Preset(int index) {
  if (index >= 0 && index < presets.count) {
    presets.current = index;
    parameters = presets.items[static_cast<size_t>(index)];
  }
  SynchronizeCameraToParameters();
}

void CPellixVision::Update_Preset() {
  // current is -1 while nothing is selected; in that case nothing is stored.
  if (presets.current >= 0 && presets.current < presets.count)
    presets.items[static_cast<size_t>(presets.current)] = parameters;
}

// Works on a local list and moves it out only at the end, so each early return leaves the caller's
// list empty. The trailing parts are optional: a file without them still yields its presets.
int ReadPresetList(CArchive& ar, std::vector<CImagingParameters>& list) {
  list.clear();
  int32_t count = 0;
  try {
    ar >> count;
  } catch (const CArchiveException&) {
    return 0;
  }
  // A count the file cannot hold is damage: only the last preset may be cut short.
  if (count <= 0 || static_cast<uint64_t>(count - 1) > ar.Remaining() / kSmallestPreset) return 0;
  // The check above also bounds this allocation. With 230 bytes left and 115 as the smallest
  // preset, 230 / 115 = 2, so a count of 3 passes and 4 is refused.
  std::vector<CImagingParameters> items(static_cast<size_t>(count));
  bool cut = false;
  try {
    for (int32_t i = 0; i < count; ++i) {
      ar >> items[static_cast<size_t>(i)].name;
      if (!items[static_cast<size_t>(i)].Serialize(ar)) {
        // The file ends inside this record; only the last may do so.
        if (i + 1 < count) return 0;
        // The incomplete last preset stays in the list and still counts in the result.
        cut = true;
      }
    }
  } catch (const CArchiveException&) {
    return 0;  // a name could not be read
  }
  if (!cut) {
    // Cooling is stored for all presets in one run after the records. If the data ends here, the
    // presets not yet reached keep the value they have.
    try {
      for (auto& p : items) {
        int32_t cooling = 0;
        ar >> cooling;
        // Forces a damaged value into range: 7 becomes 1 and -2 becomes 0.
        p.cooling = std::clamp(cooling, 0, 1);
      }
    } catch (const CArchiveException&) {
    }
    try {
      // Both numbers are read before either is assigned, so a pair cut in half leaves that
      // preset's auto exposure fields unchanged.
      for (auto& p : items) {
        int32_t on = 0, target = 0;
        ar >> on;
        ar >> target;
        p.auto_exposure = std::clamp(on, 0, 1);
        p.auto_exposure_target = std::clamp(target, 0, 255);
      }
    } catch (const CArchiveException&) {
    }
  }
  list = std::move(items);
  return count;
}

// Must write in exactly the order ReadPresetList reads: count, then names with records, then all
// cooling values, then the auto exposure pairs. On false the archive is incomplete and the caller
// has to abort it.
bool WritePresetList(CArchive& ar, std::vector<CImagingParameters>& list, int count) {
  // Keeps the stored count equal to the records that follow: a count of 5 with three records
  // writes 3, and a negative one writes 0.
  count = std::max(0, std::min<int>(count, static_cast<int>(list.size())));
  try {
    ar << static_cast<int32_t>(count);
    for (int i = 0; i < count; ++i) {
      CImagingParameters& p = list[static_cast<size_t>(i)];
      ar << p.name;
      if (!p.Serialize(ar)) return false;
    }
    // A separate pass, not part of the loop above: interleaving cooling with the records would
    // shift everything the reader expects after the first preset.
    for (int i = 0; i < count; ++i) ar << static_cast<int32_t>(list[static_cast<size_t>(i)].cooling);
    for (int i = 0; i < count; ++i) {
      const CImagingParameters& p = list[static_cast<size_t>(i)];
      ar << static_cast<int32_t>(p.auto_exposure) << static_cast<int32_t>(p.auto_exposure_target);
    }
  } catch (const CArchiveException&) {
    return false;
  }
  return true;
}

// Resets the list first, so a missing or damaged file ends with no presets and none selected.
void CPellixVision::LoadPresets() {
  presets.items.clear();
  presets.current = -1;
  presets.count = 0;
  CArchive ar(presets_path, CArchive::load);
  if (!ar.IsOpen()) return;
  presets.count = ReadPresetList(ar, presets.items);
}

namespace {

// Files written as the camera closes have no one to tell but standard error.
void ReportUnwritten(const char* what, const std::string& path) {
  std::fprintf(stderr, "pellcam: could not write the %s file %s\n", what, path.c_str());
}

}  // namespace

void CPellixVision::SavePresets() {
  // Tests items and not count on purpose of the file's content: after the last preset is deleted,
  // count is 0 but its record is still in items, so a count of 0 is written and the deleted preset
  // does not return at the next start.
  if (presets.items.empty()) return;
  // Written to a temporary file and renamed by Close(): any failure keeps the old file.
  CArchive ar(presets_path, CArchive::store);
  if (!ar.IsOpen()) return ReportUnwritten("preset", presets_path);
  if (!WritePresetList(ar, presets.items, presets.count)) {
    // Drops the partial output, so the previous preset file stays in place.
    ar.Abort();
    return ReportUnwritten("preset", presets_path);
  }
  // Writing is complete only once Close() succeeds, so its result is checked too.
  if (!ar.Close()) ReportUnwritten("preset", presets_path);
}

// Stores the live settings, not the selected preset, through the same Serializex the constructor
// reads them with. Changes never saved to a preset therefore survive into the next session.
void CPellixVision::SaveDefaults() {
  CArchive ar(default_path, CArchive::store);
  if (!ar.IsOpen()) return ReportUnwritten("last settings", default_path);
  if (!parameters.Serializex(ar)) {
    ar.Abort();
    return ReportUnwritten("last settings", default_path);
  }
  if (!ar.Close()) ReportUnwritten("last settings", default_path);
}

}  // namespace pellcam
