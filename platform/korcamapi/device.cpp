/*
 * Simulates a camera whose frames are rendered from a synthetic specimen, with properties,
 * formats, streaming, triggered stills and injected faults. One delivery thread, run, renders each
 * due frame or still, calls the registered callbacks and then hands the result to take_video
 * through queue_ or to fast_frame_read through still_. Shared state is guarded by mutex_, and
 * changes that a waiting thread must see are announced on changed_; methods ending in _locked
 * expect the caller to hold that mutex. Starting and stopping take control_ first and mutex_
 * second. epoch_ rises when the stream is interrupted or its format changes, which makes frames
 * still being rendered and reads still waiting give up.
 */
#include "platform/korcamapi/device.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korcam {
namespace {

// deliver_stream_frame drops the oldest frame beyond this depth, so a slow reader gets recent
// frames instead of a growing backlog.
constexpr size_t kQueueDepth = 2;
// Start value of the temperature model, its goal while cooling is off, and the fixed reading of
// models without cooling.
constexpr float kSensorAmbientC = 31.5f;
// After one time constant about 63 percent of the gap to the goal temperature is closed.
constexpr float kCoolingTimeConstantMs = 5000.0f;
// Adds the transfer time to a still's due time: 2,400,000 bytes take 100 ms.
constexpr float kReadoutBytesPerMs = 24000.0f;
constexpr float kLongestStillMs = 3600000.0f;  // when the model reports no still limit
// Absorbs float rounding when a caller passes back a rate it was given, so the comparison does not
// fall to the next lower rate.
constexpr float kRateTolerance = 1e-3f;

// The ids that set_defaults_locked walks through. An id that describe_locked refuses for this
// model is skipped, so the list can cover all models; a new settable property belongs here as well
// as in describe_locked.
constexpr int32_t kProperties[] = {0,  1,  2,  3,  5,  20, 40, 41, 42, 43, 44,  50,  51,  52,  53,  54,
                                   55, 64, 65, 66, 69, 70, 71, 72, 73, 74, 103, 106, 126, 176, 177, 256};

Clock::duration ms_to_duration(float ms) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

float elapsed_ms(Clock::time_point since, Clock::time_point now) {
  return std::chrono::duration<float, std::milli>(now - since).count();
}

// Binning on a colour sensor without Bayer binning adds up neighbours of different colours, so the
// result is no longer a mosaic. Binning by a factor of 1 mixes nothing. layout_locked and
// make_job_locked both use this test, which keeps the frame flags and the conversion in agreement.
bool mixes_colours(const Geometry& g, bool colour, bool bayer_binning) {
  return colour && !bayer_binning && ((g.bin_x && g.fx > 1) || (g.bin_y && g.fy > 1));
}

// Processed frames in another callback format than the camera's own.
void to_format(const std::vector<uint8_t>& base, int32_t base_format, const Geometry& g, int32_t format,
               std::vector<uint8_t>& out) {
  // Whatever is neither grey nor 24-bit counts as 32-bit. The caller must pass a format that
  // differs from base_format, because the codes chosen below have no case for equal formats.
  const int bpp = format == KORCAM_PIXEL_GREY8 ? 1 : format == KORCAM_PIXEL_RGB24 ? 3 : 4;
  out.resize(static_cast<size_t>(g.out_w) * g.out_h * bpp);
  // cv::Mat takes a pointer to mutable data, hence the cast; cvtColor just reads from this one.
  cv::Mat src(g.out_h, g.out_w, base_format == KORCAM_PIXEL_GREY8 ? CV_8UC1 : CV_8UC3,
              const_cast<uint8_t*>(base.data()));
  // Size and type match what cvtColor produces, so it writes straight into out instead of
  // allocating a buffer of its own.
  cv::Mat dst(g.out_h, g.out_w, CV_8UC(bpp), out.data());
  int code = -1;
  if (base_format == KORCAM_PIXEL_GREY8) {
    code = format == KORCAM_PIXEL_RGB24 ? cv::COLOR_GRAY2BGR : cv::COLOR_GRAY2BGRA;
  } else {
    code = format == KORCAM_PIXEL_GREY8 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGR2BGRA;
  }
  cv::cvtColor(src, dst, code);
}

}  // namespace

// A registered callback, held by shared_ptr so that it outlives its removal from the list while a
// call is in progress. The removed and running members are guarded by mutex_: running counts calls
// in progress, and the removing methods wait for it to reach zero.
struct Device::Callback {
  CallbackKind kind;
  int32_t id;
  void* function;
  void* context;
  int32_t pixel_format;
  const void* owner;
  bool removed = false;
  int running = 0;
};

// ---- construction and identity ----

Device::Device(const CameraConfig& config, uint32_t serial) : config_(config), model_(*config.model), serial_(serial) {
  // Without an explicit seed the serial number decides noise and specimen, so two cameras with
  // different serials can differ while each one is repeatable.
  if (!config_.seed_given) config_.seed = serial_;
  noise_.build(config_.seed, config_.noise_percent / 100.0f);
  if (model_.column_offsets) {
    column_offsets_.resize(model_.width);
    // Each sensor column gets a fixed offset of 0 to 3 levels, derived from the seed; process_raw
    // subtracts the same table.
    for (int32_t x = 0; x < model_.width; ++x)
      column_offsets_[x] = static_cast<uint8_t>(mix32(config_.seed * 31u + static_cast<uint32_t>(x)) % 4);
  }
  // Set before the defaults, because switching cooling off in set_defaults_locked reads the start
  // temperature and its time.
  temperature_start_ = kSensorAmbientC;
  temperature_since_ = Clock::now();
  set_defaults_locked();
}

Device::~Device() {
  std::unique_lock lock(mutex_);
  // stop_worker releases the mutex while it joins, which lets a delivery in progress finish, and
  // holds it again on return.
  if (worker_.joinable()) stop_worker(lock);
}

bool Device::removed() const {
  std::lock_guard lock(mutex_);
  return removed_;
}

bool Device::open_fails() const {
  std::lock_guard lock(mutex_);
  return config_.faults.open_fail;
}

// Does no removal check, so the record can still be read after an unplug; version adds that check.
KORCAM_VERSION Device::version_record() const {
  std::lock_guard lock(mutex_);
  KORCAM_VERSION v{};
  v.firmware = 0x0102;
  v.fpga = 0x0301;
  v.api = 0x02050103;
  v.driver = 0x01020304;
  v.serial = serial_;
  v.model_id = static_cast<uint32_t>(model_.id);
  return v;
}

Status Device::version(KORCAM_VERSION& out) const {
  // removed releases the mutex before version_record takes it. The mutex is not recursive, so the
  // two calls must not be nested under one lock.
  if (removed()) return KORCAM_ERR_DEVICE_REMOVED;
  out = version_record();
  return KORCAM_ERR_NONE;
}

Status Device::model_id(int32_t& out) const {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  out = model_.id;
  return KORCAM_ERR_NONE;
}

Status Device::interface_type(int32_t& out) const {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  out = config_.interface_type;
  return KORCAM_ERR_NONE;
}

// Calls made from inside a callback run on the delivery thread and must not wait for that thread.
// worker_id_ is atomic, so this works with or without the mutex.
bool Device::on_delivery_thread() const { return std::this_thread::get_id() == worker_id_.load(); }

// Callers use the result as a condition, which relies on KORCAM_ERR_NONE being zero.
Status Device::check_usable_locked() const { return removed_ ? KORCAM_ERR_DEVICE_REMOVED : KORCAM_ERR_NONE; }

// ---- simulation control ----

Status Device::configure(const std::string& options, std::string* error) {
  // Works on a copy of the configuration, so options that fail to parse leave the camera
  // unchanged.
  bool reseed = false;
  {
    std::lock_guard lock(mutex_);
    CameraConfig c = config_;
    // The parser gets -2 in both counters; if it is still there afterwards, the option was not
    // given and the old threshold stays.
    c.faults.grab_fail_after = -2;  // tells "given now" apart
    c.faults.unplug_after = -2;
    if (!parse_options(options, c, error)) return KORCAM_ERR_INVALID_ARGUMENT;
    if (c.faults.grab_fail_after == -2) {
      c.faults.grab_fail_after = config_.faults.grab_fail_after;
    } else {
      // The option counts from now, while the threshold is compared with the running total: after
      // 5 grabs a value of 3 becomes 8, so three more grabs succeed before grab_fault_locked
      // reports the fault.
      c.faults.grab_fail_after += grabs_;
    }
    if (c.faults.unplug_after == -2) {
      c.faults.unplug_after = config_.faults.unplug_after;
    } else {
      // Same shift for the frames queued so far: with 10 delivered, a value of 4 unplugs the
      // camera on the 14th.
      c.faults.unplug_after += delivered_;
    }
    if (c.serial_given) serial_ = c.serial;
    // The specimen depends on both seed and colour, the noise table on seed and strength, so each
    // is rebuilt only when one of its inputs changes.
    reseed = c.seed != config_.seed || c.colour != config_.colour;
    if (reseed || c.noise_percent != config_.noise_percent) noise_.build(c.seed, c.noise_percent / 100.0f);
    config_ = c;
    // A lifted fault can make a frame or still due at once: the delivery thread and waiting
    // readers look again.
    changed_.notify_all();
  }
  // ensure_specimen locks mutex_ itself, so it has to run after the block above has released it.
  if (reseed) ensure_specimen();
  return KORCAM_ERR_NONE;
}

void Device::unplug() {
  std::lock_guard lock(mutex_);
  unplug_locked();
}

// Leaves the worker thread running instead of joining it, because deliver_stream_frame calls this
// on that very thread. The wake-up at the end lets waiting readers return with the removal error.
void Device::unplug_locked() {
  removed_ = true;
  streaming_ = false;
  fast_mode_ = false;
  trigger_ = Trigger::None;
  ++epoch_;
  queue_.clear();
  changed_.notify_all();
}

// Raising aborts_ makes waiting reads return as cancelled. Must be called from a thread other than
// the delivery thread, since stop_worker joins that one. Unlike the other control methods it does
// not check for removal, so an unplugged device can be released too.
void Device::release() {
  std::lock_guard control(control_);
  std::unique_lock lock(mutex_);
  streaming_ = false;
  stream_mode_ = KORCAM_STREAM_STOP;
  window_ = nullptr;
  fast_mode_ = false;
  trigger_ = Trigger::None;
  sdk_ae_ = false;
  ++epoch_;
  ++aborts_;
  queue_.clear();
  changed_.notify_all();
  if (worker_.joinable()) stop_worker(lock);
}

void Device::remove_callbacks_of(const void* owner) {
  std::unique_lock lock(mutex_);
  // Keeps the erased callbacks alive, because their running counters are read in the wait below.
  std::vector<std::shared_ptr<Callback>> gone;
  for (auto& cb : callbacks_) {
    if (cb->owner == owner) {
      cb->removed = true;
      gone.push_back(cb);
    }
  }
  std::erase_if(callbacks_, [&](const auto& cb) { return cb->owner == owner; });
  // A callback that removes its owner's callbacks is itself still running, so waiting for its
  // counter here would never end.
  if (on_delivery_thread()) return;
  // On return none of the owner's callbacks is running, so the owner may free what their context
  // points to.
  changed_.wait(lock,
                [&] { return std::all_of(gone.begin(), gone.end(), [](const auto& cb) { return cb->running == 0; }); });
}

// ---- properties ----

bool Device::property_fails_locked(int32_t id) const {
  const auto& f = config_.faults.failing_properties;
  return std::find(f.begin(), f.end(), id) != f.end();
}

// The one place that decides which properties this camera has and within what limits; false means
// not supported. The set helper returns true, so an expression such as colour && set(...) fills
// the range and reports support in one step, and leaves r alone on a monochrome camera.
bool Device::describe_locked(int32_t id, PropertyRange& r) const {
  const bool colour = config_.colour;
  auto set = [&](float lo, float hi, float def) {
    r = PropertyRange{lo, hi, def, 0, false};
    return true;
  };
  // A read-only property carries its current value as the default, which is where get_property
  // takes it from.
  auto fixed = [&](float v, uint32_t flags) {
    r = PropertyRange{v, v, v, flags, true};
    return true;
  };
  switch (id) {
    case KORCAM_PROP_BRIGHTNESS:
      return set(-100, 100, 0);
    case KORCAM_PROP_CONTRAST:
      return set(0, 5, 1);
    case KORCAM_PROP_HUE:
      return colour && set(-180, 180, 0);
    case KORCAM_PROP_SATURATION:
      return colour && set(0, 2, 1);
    case KORCAM_PROP_GAMMA:
      return set(0.04f, 4, 1);
    case KORCAM_PROP_EXPOSURE:
      set(model_.min_exposure_ms, max_exposure_at_locked(rate_), 20);
      // Added after set, which writes a fresh range with flags of zero.
      if (model_.camera_ae) r.flags = KORCAM_FLAG_CAMERA_AE;
      return true;
    case KORCAM_PROP_GAIN:
    case KORCAM_PROP_STILL_GAIN:
      return model_.gain_offset ? set(1.4f, 8.4f, 1.4f) : set(1, 16, 1);
    case KORCAM_PROP_GAIN_RED:
    case KORCAM_PROP_GAIN_BLUE:
    case KORCAM_PROP_GAIN_GREEN1:
    case KORCAM_PROP_GAIN_GREEN2:
    case KORCAM_PROP_STILL_RED:
    case KORCAM_PROP_STILL_GREEN1:
    case KORCAM_PROP_STILL_GREEN2:
    case KORCAM_PROP_STILL_BLUE:
    case KORCAM_PROP_DIGITAL_RED:
    case KORCAM_PROP_DIGITAL_GREEN:
    case KORCAM_PROP_DIGITAL_BLUE:
      return colour && set(0.25f, 4, 1);
    case KORCAM_PROP_STILL_EXPOSURE:
      // A model may report 0 or less here for no limit; clamp_to_range_locked then puts
      // kLongestStillMs in its place.
      return set(model_.min_exposure_ms, model_.still_max_ms, 100);
    case KORCAM_PROP_PREVIEW_QUALITY:
      return set(0, 8, 1);
    case KORCAM_PROP_LIGHT_SOURCE:
      return colour && set(0, 6, 0);
    case KORCAM_PROP_FLIP:
      return set(0, 3, 0);
    case KORCAM_PROP_BLACK_LEVEL:
      return set(0, 64, 0);
    case KORCAM_PROP_SHARPNESS:
      return set(0, 2, 0);
    case KORCAM_PROP_LEVEL_GAIN:
      return set(0.25f, 4, 1);
    case KORCAM_PROP_COLOUR:
      // The value tells colour from monochrome, and the flag tells the byte order of 16-bit
      // samples.
      return fixed(colour ? 1.0f : 0.0f, model_.low_byte_first ? KORCAM_FLAG_LOW_BYTE_FIRST : 0u);
    case KORCAM_PROP_SENSOR_WIDTH:
      return fixed(static_cast<float>(model_.width), 0);
    case KORCAM_PROP_SENSOR_HEIGHT:
      return fixed(static_cast<float>(model_.height), 0);
    case KORCAM_PROP_AE_TARGET:
      if (!model_.camera_ae) return false;
      set(0, 255, 128);
      r.flags = KORCAM_FLAG_CAMERA_AE;
      return true;
    case KORCAM_PROP_READOUT_SPEED:
      return model_.readout_speed && set(0, 2, 2);
    case KORCAM_PROP_STILL_READOUT_SPEED:
      return model_.readout_speed && set(0, 2, 0);
    case KORCAM_PROP_TEMPERATURE:
      return set(-40, 40, 0);
    case KORCAM_PROP_COOLING:
      return model_.cooling && set(-40, 40, 0);
    case KORCAM_PROP_TAP_MODE:
      return model_.tap_mode != 0 && set(0, static_cast<float>(model_.tap_mode), 0);
    case KORCAM_PROP_TAP_ALIGNMENT:
      return model_.tap_mode != 0 && set(0, 1, 0);
    case KORCAM_PROP_JPEG_QUALITY:
      return set(1, 100, 95);
    default:
      return false;
  }
}

// Expects an id that describe_locked supports, since its result is not checked here.
float Device::clamp_to_range_locked(int32_t id, float value) const {
  PropertyRange r;
  describe_locked(id, r);
  // The reported exposure maximum depends on the frame rate, but a setting may go up to the
  // model's limit; frame_period_ms_locked then stretches the frame period to fit.
  if (id == KORCAM_PROP_EXPOSURE) r.maximum = model_.max_exposure_ms;
  if (id == KORCAM_PROP_STILL_EXPOSURE && r.maximum <= 0) r.maximum = kLongestStillMs;
  // Has to come before the clamp, because comparisons with NaN are false and std::clamp would pass
  // it through.
  if (std::isnan(value)) return r.default_value;
  return std::clamp(value, r.minimum, r.maximum);
}

// Used by the constructor and reset. It restores properties, format, rate and auto exposure, and
// leaves streaming, callbacks and timeouts as they are.
void Device::set_defaults_locked() {
  for (int32_t id : kProperties) {
    PropertyRange r;
    if (describe_locked(id, r)) values_[id] = r.default_value;
  }
  exposure_flags_ = 0;
  sdk_ae_ = false;
  // Goes through set_cooling_locked so that the temperature drifts back from its present value
  // instead of jumping.
  if (cooling_on_) set_cooling_locked(false, cooling_target_);
  stream_geometry_ = Geometry{0, 0, model_.width, model_.height, 1, 1, false, false, false};
  // A colour frame needs whole 2 x 2 mosaic cells, so an odd size loses its last column or row:
  // 1025 becomes 1024.
  if (config_.colour) {
    stream_geometry_.out_w &= ~1;
    stream_geometry_.out_h &= ~1;
  }
  // Must follow the loop above, since the rates depend on the tap mode stored there. The last
  // entry is taken as the fastest.
  const auto rates = rates_locked(stream_geometry_);
  rate_ = rates.back();
}

// Either output pointer may be null when the caller wants just the other value.
Status Device::get_property(int32_t id, float* value, uint32_t* flags) {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  PropertyRange r;
  if (property_fails_locked(id) || !describe_locked(id, r)) return KORCAM_ERR_NOT_SUPPORTED;
  float v = 0;
  uint32_t f = 0;
  // The value comes from describe_locked, so it follows the current configuration and not the
  // stored table.
  if (r.read_only) {
    v = r.default_value;
    f = r.flags;
  } else if (id == KORCAM_PROP_EXPOSURE) {
    v = values_[id];
    f = exposure_flags_;
  } else if (id == KORCAM_PROP_TEMPERATURE) {
    v = temperature_locked();
    f = cooling_on_ ? KORCAM_FLAG_COOLING_ON : 0u;
  } else if (id == KORCAM_PROP_COOLING) {
    v = cooling_target_;
    f = cooling_on_ ? KORCAM_FLAG_COOLING_ON : 0u;
  } else {
    v = values_[id];
  }
  if (value) *value = v;
  if (flags) *flags = f;
  return KORCAM_ERR_NONE;
}

// Properties with side effects or special rounding are handled in the switch and return there; the
// rest are clamped into their range and stored.
Status Device::set_property(int32_t id, float value, uint32_t flags) {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  PropertyRange r;
  if (property_fails_locked(id) || !describe_locked(id, r) || r.read_only) return KORCAM_ERR_NOT_SUPPORTED;
  switch (id) {
    case KORCAM_PROP_TEMPERATURE:
    case KORCAM_PROP_COOLING:
      // The temperature can be read on models without cooling, but setting it needs a cooler.
      if (!model_.cooling) return KORCAM_ERR_NOT_SUPPORTED;
      set_cooling_locked((flags & KORCAM_FLAG_COOLING_ON) != 0, clamp_to_range_locked(id, value));
      return KORCAM_ERR_NONE;
    case KORCAM_PROP_EXPOSURE:
      values_[id] = clamp_to_range_locked(id, value);
      // The flags of each call replace the old ones, so setting an exposure without the flag also
      // ends the camera's own auto exposure.
      if (model_.camera_ae) exposure_flags_ = flags & KORCAM_FLAG_CAMERA_AE;
      return KORCAM_ERR_NONE;
    case KORCAM_PROP_TAP_MODE: {
      const float multi = static_cast<float>(model_.tap_mode);
      // Snaps to one of the two possible modes: with a tap_mode of 4, a value of 2 or more gives 4
      // and anything lower gives 0. NaN also gives 0, as the comparison fails.
      values_[id] = value >= multi / 2 ? multi : 0.0f;
      // The available rates scale with the tap mode, so the old rate may no longer exist; the
      // nearest one not above it is taken, or the slowest if there is none.
      rate_ = pick_rate_locked(stream_geometry_, rate_);
      return KORCAM_ERR_NONE;
    }
    case KORCAM_PROP_FLIP:
      // The value is read as two bits, 1 for mirror and 2 for flip, so fractions are cut off: 2.7
      // becomes 2.
      values_[id] = std::trunc(clamp_to_range_locked(id, value));
      return KORCAM_ERR_NONE;
    default:
      break;
  }
  const float v = clamp_to_range_locked(id, value);
  values_[id] = v;
  // With a single green gain on the sensor, both green properties must always read the same,
  // whichever was set.
  if (model_.single_green) {
    if (id == KORCAM_PROP_GAIN_GREEN1 || id == KORCAM_PROP_GAIN_GREEN2) {
      values_[KORCAM_PROP_GAIN_GREEN1] = values_[KORCAM_PROP_GAIN_GREEN2] = v;
    }
    if (id == KORCAM_PROP_STILL_GREEN1 || id == KORCAM_PROP_STILL_GREEN2) {
      values_[KORCAM_PROP_STILL_GREEN1] = values_[KORCAM_PROP_STILL_GREEN2] = v;
    }
  }
  return KORCAM_ERR_NONE;
}

Status Device::property_range(int32_t id, PropertyRange& out) {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  if (property_fails_locked(id) || !describe_locked(id, out)) return KORCAM_ERR_NOT_SUPPORTED;
  return KORCAM_ERR_NONE;
}

Status Device::reset() {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  set_defaults_locked();
  // The stream keeps running, but frames rendered with the old settings are discarded and a
  // waiting take_video returns busy.
  ++epoch_;
  queue_.clear();
  changed_.notify_all();
  return KORCAM_ERR_NONE;
}

// Exponential approach from the temperature at the last change towards the current goal. Starting
// at 31.5 with a target of 0, the reading after 5 seconds is 31.5 * 0.368, about 11.6.
float Device::temperature_locked() const {
  if (!model_.cooling) return kSensorAmbientC;
  const float goal = cooling_on_ ? cooling_target_ : kSensorAmbientC;
  const float t = elapsed_ms(temperature_since_, Clock::now());
  return goal + (temperature_start_ - goal) * std::exp(-t / kCoolingTimeConstantMs);
}

void Device::set_cooling_locked(bool on, float target) {
  // Evaluate the old curve first: once the switch or the target has changed, temperature_locked
  // would compute with the new goal and the reading would jump.
  temperature_start_ = temperature_locked();
  temperature_since_ = Clock::now();
  cooling_on_ = on;
  // Switching off keeps the last target, which the cooling property goes on reporting.
  if (on) cooling_target_ = target;
}

// ---- formats and rates ----

Geometry Device::fit_locked(const KORCAM_FRAME_FORMAT& f, Status& status) const {
  // Turns a requested format into a region the sensor can deliver. Oversized areas and offsets
  // outside the sensor are adjusted, whereas bad pixel formats, factors or empty sizes set status;
  // the geometry is usable only when status is zero.
  status = KORCAM_ERR_NONE;
  Geometry g;
  if (f.pixel_format != KORCAM_PIXEL_GREY8 && f.pixel_format != KORCAM_PIXEL_GREY16) {
    status = KORCAM_ERR_INVALID_ARGUMENT;
    return g;
  }
  if (f.pixel_format == KORCAM_PIXEL_GREY16 && !model_.sixteen_bit) {
    status = KORCAM_ERR_NOT_SUPPORTED;
    return g;
  }
  if (f.subsample_x < 1 || f.subsample_x > 8 || f.subsample_y < 1 || f.subsample_y > 8 || f.width <= 0 ||
      f.height <= 0) {
    status = KORCAM_ERR_INVALID_ARGUMENT;
    return g;
  }
  const bool colour = config_.colour;
  g.fx = f.subsample_x;
  g.fy = f.subsample_y;
  // Binning by 1 is dropped, so a set bin flag means that samples are really combined.
  g.bin_x = (f.flags_x & KORCAM_FORMAT_BINNING) && g.fx > 1;
  g.bin_y = (f.flags_y & KORCAM_FORMAT_BINNING) && g.fy > 1;
  g.sixteen = f.pixel_format == KORCAM_PIXEL_GREY16;
  // The request is in sensor pixels, the result in output pixels: width 1000 at a factor of 3
  // gives 333, and 332 on a colour camera.
  g.out_w = std::min(f.width, model_.width) / g.fx;
  g.out_h = std::min(f.height, model_.height) / g.fy;
  if (colour) {
    g.out_w &= ~1;
    g.out_h &= ~1;
  }
  // Small requests can shrink to nothing: width 3 at a factor of 2 is 1, which the even rounding
  // for colour turns into 0.
  if (g.out_w < 1 || g.out_h < 1) {
    status = KORCAM_ERR_INVALID_ARGUMENT;
    return g;
  }
  // Moves the region so that it lies fully on the sensor. The upper bound cannot be negative,
  // since the output size times the factor is at most the sensor size.
  g.x = std::clamp(f.x_offset, 0, model_.width - g.out_w * g.fx);
  g.y = std::clamp(f.y_offset, 0, model_.height - g.out_h * g.fy);
  // Even offsets keep the same colour at the top left of the mosaic; rounding down cannot leave
  // the sensor.
  if (colour) {
    g.x &= ~1;
    g.y &= ~1;
  }
  return g;
}

// Scales the model's base rates for the geometry. A quarter of the rows gives a factor of 4 and
// 16-bit samples halve it, so a base rate of 10 becomes 20 when the tap mode adds nothing.
std::vector<float> Device::rates_locked(const Geometry& g) const {
  // Counts output rows, so vertical subsampling speeds up the readout just as a smaller region
  // does. The minimum of 1 prevents a division by zero for an empty geometry.
  const float rows = static_cast<float>(model_.height) / static_cast<float>(std::max(1, g.out_h));
  float speed = rows >= 4 ? 4.0f : rows >= 2 ? 2.0f : 1.0f;
  const float taps = values_[KORCAM_PROP_TAP_MODE];
  if (model_.tap_mode != 0) speed *= taps >= 4 ? 4.0f : taps >= 1 ? 2.0f : 1.0f;
  if (g.sixteen) speed *= 0.5f;
  std::vector<float> rates(model_.rates, model_.rates + model_.rate_count);
  for (float& r : rates) r *= speed;
  return rates;
}

// Returns the highest rate not above the wanted one, which relies on the model listing its rates
// in ascending order. With rates 5, 10 and 15, a wish of 12 gives 10 and a wish of 2 gives 5.
float Device::pick_rate_locked(const Geometry& g, float wanted) const {
  const auto rates = rates_locked(g);
  float chosen = rates.front();
  for (float r : rates)
    if (r <= wanted + kRateTolerance) chosen = r;
  return chosen;
}

// Above the slowest rate an exposure has to fit into one frame period, for example 100 ms at 10
// frames per second. The slowest rate allows the model's full range.
float Device::max_exposure_at_locked(float rate) const {
  const auto rates = rates_locked(stream_geometry_);
  if (rate <= rates.front() + kRateTolerance) return model_.max_exposure_ms;
  return 1000.0f / rate;
}

// A long exposure slows the stream down: at 20 frames per second the period is 50 ms, but an
// exposure of 80 ms makes it 80.
float Device::frame_period_ms_locked() const { return std::max(1000.0f / rate_, values_[KORCAM_PROP_EXPOSURE]); }

// True at the fastest rate of the current format on models that have this mode; make_job_locked
// then reduces the sample depth to 10 bits.
bool Device::very_fast_locked() const {
  if (!model_.very_fast) return false;
  return rate_ >= rates_locked(stream_geometry_).back() - kRateTolerance;
}

Status Device::get_format(KORCAM_FRAME_FORMAT& f, float& rate) {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  const Geometry& g = stream_geometry_;
  f = KORCAM_FRAME_FORMAT{};
  f.x_offset = g.x;
  f.y_offset = g.y;
  // Converted back to sensor pixels after rounding, so it can be smaller than requested: 332
  // output pixels at a factor of 3 read back as 996, not 1000.
  f.width = g.out_w * g.fx;
  f.height = g.out_h * g.fy;
  f.pixel_format = g.sixteen ? KORCAM_PIXEL_GREY16 : KORCAM_PIXEL_GREY8;
  f.subsample_x = static_cast<uint16_t>(g.fx);
  f.flags_x = g.bin_x ? KORCAM_FORMAT_BINNING : 0;
  f.subsample_y = static_cast<uint16_t>(g.fy);
  f.flags_y = g.bin_y ? KORCAM_FORMAT_BINNING : 0;
  rate = rate_;
  return KORCAM_ERR_NONE;
}

Status Device::set_format(const KORCAM_FRAME_FORMAT& format, float rate) {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  Status status;
  const Geometry g = fit_locked(format, status);
  // Nothing has been changed up to here, so a refused format leaves the stream as it was.
  if (status) return status;
  stream_geometry_ = g;
  rate_ = pick_rate_locked(g, rate);
  // Queued frames and the one being rendered have the old size and must not reach a reader that
  // sized its buffer for the new format.
  ++epoch_;
  queue_.clear();
  changed_.notify_all();
  return KORCAM_ERR_NONE;
}

Status Device::frame_rates(std::vector<float>& out) {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  out = rates_locked(stream_geometry_);
  return KORCAM_ERR_NONE;
}

// ---- frames ----

void Device::ensure_specimen() {
  // Call it without holding mutex_. The inputs are copied under the lock and specimen_for runs
  // outside it, so other callers and the delivery thread are not held up meanwhile.
  int32_t w, h;
  bool colour;
  uint32_t seed;
  {
    std::lock_guard lock(mutex_);
    w = model_.width;
    h = model_.height;
    colour = config_.colour;
    seed = config_.seed;
  }
  auto sp = specimen_for(w, h, colour, seed);
  std::lock_guard lock(mutex_);
  specimen_ = sp;
}

// Collects everything the renderer needs into one job while the mutex is held, so that the
// rendering can run unlocked and later property changes cannot affect a frame halfway through.
Device::Job Device::make_job_locked(const Geometry& g, bool still, uint32_t frame_number) {
  Job job;
  // The job shares ownership of the specimen, because the shot holds a bare pointer to it and
  // configure may replace specimen_ during rendering.
  job.specimen = specimen_;
  Shot& s = job.shot;
  s.specimen = specimen_.get();
  s.g = g;
  s.colour = config_.colour;
  s.bayer_binning = model_.bayer_binning;
  s.interleaved = model_.interleaved && g.fy == 1;
  s.low_byte_first = model_.low_byte_first;
  // Stills keep the model's full depth even while the stream format is at its fastest rate.
  s.adc_bits = (!still && very_fast_locked()) ? 10 : model_.adc_bits;

  const float exposure = values_[still ? KORCAM_PROP_STILL_EXPOSURE : KORCAM_PROP_EXPOSURE];
  const float gain = values_[still ? KORCAM_PROP_STILL_GAIN : KORCAM_PROP_GAIN];
  float analog[4] = {1, 1, 1, 1}, digital[4] = {1, 1, 1, 1};
  if (s.colour) {
    if (still) {
      analog[kRed] = values_[KORCAM_PROP_STILL_RED];
      analog[kGreen1] = values_[KORCAM_PROP_STILL_GREEN1];
      analog[kGreen2] = values_[KORCAM_PROP_STILL_GREEN2];
      analog[kBlue] = values_[KORCAM_PROP_STILL_BLUE];
    } else {
      analog[kRed] = values_[KORCAM_PROP_GAIN_RED];
      analog[kGreen1] = values_[KORCAM_PROP_GAIN_GREEN1];
      analog[kGreen2] = values_[KORCAM_PROP_GAIN_GREEN2];
      analog[kBlue] = values_[KORCAM_PROP_GAIN_BLUE];
    }
    digital[kRed] = values_[KORCAM_PROP_DIGITAL_RED];
    digital[kGreen1] = digital[kGreen2] = values_[KORCAM_PROP_DIGITAL_GREEN];
    digital[kBlue] = values_[KORCAM_PROP_DIGITAL_BLUE];
  }
  // Only the analog gains are reported with the frame; the digital ones are left out.
  std::copy(analog, analog + 4, job.colour_gains);
  // Largest sample value: 4095 for 12 bits, 1023 for 10.
  const float full = std::ldexp(1.0f, s.adc_bits) - 1.0f;
  for (int site = 0; site < 4; ++site) {
    // Signal scale per mosaic site, linear in exposure: at the reference exposure and with all
    // gains at 1 the scale equals the full range.
    s.gain[site] = full * exposure / kReferenceExposureMs * gain * analog[site] * digital[site];
    // A digital gain below 1 also lowers the saturation level, as it scales samples that are
    // already limited: 0.5 at 12 bits clips at 2047.5. Above 1 the limit stays at full scale.
    s.clip[site] = full * std::min(1.0f, digital[site]);
  }
  if (config_.noise_percent > 0) {
    s.noise = noise_.data();
    // The start position in the noise table varies with the frame number but is repeatable for the
    // same seed and number. The mask replaces a modulo, which needs kSize to be a power of two.
    s.noise_offset = mix32(config_.seed ^ (frame_number * 0x9e3779b9U)) & (NoiseTable::kSize - 1);
  }
  if (model_.column_offsets) {
    // Column offsets appear just in fast readout: for the stream, any rate above the slowest; for
    // a still, both readout speed properties below 1.
    const bool fast_readout =
        still ? values_[KORCAM_PROP_STILL_READOUT_SPEED] < 1.0f && values_[KORCAM_PROP_READOUT_SPEED] < 1.0f
              : rate_ > rates_locked(g).front() + kRateTolerance;
    if (fast_readout) s.column_offsets = column_offsets_.data();
  }
  // The product is formed in 64 bits because a long stream would overflow 32: a step of 3000 at
  // frame 1,000,000 is already 3,000,000,000. The shift is made even, so 15 becomes 14.
  if (specimen_)
    s.stage_dx =
        static_cast<int32_t>((static_cast<int64_t>(config_.stage_step) * frame_number) % specimen_->width) & ~1;

  KORCAM_FRAME_INFO& i = job.info;
  i.size = sizeof(KORCAM_FRAME_INFO);
  i.width = g.out_w;
  i.height = g.out_h;
  i.pixel_format = g.sixteen ? KORCAM_PIXEL_GREY16 : KORCAM_PIXEL_GREY8;
  i.x_offset = g.x;
  i.y_offset = g.y;
  i.subsample_x = static_cast<uint16_t>(g.fx);
  i.flags_x = g.bin_x ? KORCAM_FORMAT_BINNING : 0;
  i.subsample_y = static_cast<uint16_t>(g.fy);
  i.flags_y = g.bin_y ? KORCAM_FORMAT_BINNING : 0;
  i.flags = 0;
  // These flags let the receiver interpret the raw samples later, even after the camera settings
  // have changed; process_raw relies on them.
  if (s.colour && !mixes_colours(g, s.colour, s.bayer_binning)) i.flags |= KORCAM_INFO_MOSAIC;
  if (s.interleaved) i.flags |= KORCAM_INFO_INTERLEAVED;
  if (s.column_offsets) i.flags |= KORCAM_INFO_COLUMN_OFFSETS;
  if (s.low_byte_first) i.flags |= KORCAM_INFO_LOW_BYTE_FIRST;
  i.exposure_ms = exposure;
  i.gain = gain;
  i.frame_number = frame_number;
  i.model_id = model_.id;
  return job;
}

// Renders one frame with the stream's settings without touching the queue, the frame counter or
// the callbacks. The buffer must hold the bytes of the current stream format.
Status Device::render(uint32_t frame_number, uint8_t* buffer) {
  if (!buffer) return KORCAM_ERR_INVALID_ARGUMENT;
  ensure_specimen();
  Job job;
  {
    std::lock_guard lock(mutex_);
    if (Status s = check_usable_locked()) return s;
    job = make_job_locked(stream_geometry_, false, frame_number);
  }
  // The qualification is needed because the member of the same name hides the free function.
  korcam::render(job.shot, buffer);
  return KORCAM_ERR_NONE;
}

// Mosaic and interleaved follow the same conditions as in make_job_locked; if one changes, the
// other must too, or the conversion would misread the samples.
RawLayout Device::layout_locked(const Geometry& g) const {
  RawLayout l;
  l.width = g.out_w;
  l.height = g.out_h;
  l.sixteen = g.sixteen;
  l.low_byte_first = model_.low_byte_first;
  l.mosaic = config_.colour && !mixes_colours(g, config_.colour, model_.bayer_binning);
  l.interleaved = model_.interleaved && g.fy == 1;
  return l;
}

Tone Device::tone_locked() const {
  Tone t;
  t.brightness = values_[KORCAM_PROP_BRIGHTNESS];
  t.contrast = values_[KORCAM_PROP_CONTRAST];
  t.gamma = values_[KORCAM_PROP_GAMMA];
  // A monochrome camera has no hue or saturation property, so the neutral values of Tone stay.
  if (config_.colour) {
    t.hue = values_[KORCAM_PROP_HUE];
    t.saturation = values_[KORCAM_PROP_SATURATION];
  }
  t.black_level = values_[KORCAM_PROP_BLACK_LEVEL];
  t.sharpness = values_[KORCAM_PROP_SHARPNESS];
  t.level_gain = values_[KORCAM_PROP_LEVEL_GAIN];
  return t;
}

// Settings for the processed frames, taken from the properties, whereas convert gets demosaicing
// and colour correction from its caller.
Conversion Device::display_conversion_locked() const {
  Conversion c;
  const float quality = values_[KORCAM_PROP_PREVIEW_QUALITY];
  c.demosaic = quality < 0.5f   ? KORCAM_DEMOSAIC_NONE
               : quality < 1.5f ? KORCAM_DEMOSAIC_FAST
                                : KORCAM_DEMOSAIC_HIGH_QUALITY;
  // Adding 0.5 rounds to the nearest light source: 2.6 selects 3, and below 0.5 no correction is
  // applied.
  c.correction = config_.colour ? static_cast<int32_t>(values_[KORCAM_PROP_LIGHT_SOURCE] + 0.5f) : 0;
  c.tone = tone_locked();
  const int flip = static_cast<int>(values_[KORCAM_PROP_FLIP]);
  c.mirror = (flip & 1) != 0;
  c.flip = (flip & 2) != 0;
  // Grey preview frames follow the flip property as well; convert leaves this off, so its grey
  // outputs keep the raw orientation.
  c.flip_grey = true;
  return c;
}

Status Device::convert(const void* source, int32_t width, int32_t height, bool source16,
                       const KORCAM_CONVERSION& conversion, Output out, void* destination) {
  if (!source || !destination || width <= 0 || height <= 0) return KORCAM_ERR_INVALID_ARGUMENT;
  RawLayout l;
  Conversion c;
  {
    std::lock_guard lock(mutex_);
    if (Status s = check_usable_locked()) return s;
    // The source buffer carries no layout, so it is taken to come from the mode that is active
    // now.
    const Geometry& current = fast_mode_ ? fast_geometry_ : stream_geometry_;
    l = layout_locked(current);
    // Interleaved rows can be sorted back only with the full frame height; a buffer of another
    // height is read as plain rows.
    l.interleaved = l.interleaved && height == current.out_h;
    l.width = width;
    l.height = height;
    l.sixteen = source16;
    c.demosaic = conversion.demosaic;
    c.correction = conversion.colour_correction;
    c.tone = tone_locked();
    const int flip = static_cast<int>(values_[KORCAM_PROP_FLIP]);
    c.mirror = (flip & 1) != 0;
    c.flip = (flip & 2) != 0;
  }
  // Runs after the lock is released, on copies of the settings, so a long conversion does not
  // delay the stream.
  return korcam::convert(l, source, c, out, destination) ? KORCAM_ERR_NONE : KORCAM_ERR_INVALID_ARGUMENT;
}

// Subtracts the column offsets from a raw frame in place. The frame info is not changed, so a
// second call on the same frame would subtract them again.
Status Device::process_raw(void* raw, const KORCAM_FRAME_INFO& info) {
  if (!raw || info.size != static_cast<int32_t>(sizeof(KORCAM_FRAME_INFO)) || info.width <= 0 || info.height <= 0 ||
      info.subsample_x < 1) {
    return KORCAM_ERR_INVALID_ARGUMENT;
  }
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  // Frames read out without offsets are left as they are, and that counts as success.
  if (!(info.flags & KORCAM_INFO_COLUMN_OFFSETS) || column_offsets_.empty()) return KORCAM_ERR_NONE;
  const bool bin = (info.flags_x & KORCAM_FORMAT_BINNING) && info.subsample_x > 1;
  const bool mosaic = (info.flags & KORCAM_INFO_MOSAIC) != 0;
  // Maps an output column to the sensor column it starts at, because the offsets belong to sensor
  // columns, not to positions in the frame.
  const AxisMap ax{info.x_offset, info.subsample_x, bin, mosaic && (!bin || model_.bayer_binning)};
  const bool sixteen = info.pixel_format == KORCAM_PIXEL_GREY16;
  const bool swap = sixteen && !(info.flags & KORCAM_INFO_LOW_BYTE_FIRST);
  // Checks all columns before the first sample is written, so a frame info that does not fit the
  // sensor leaves the buffer untouched.
  for (int32_t c = 0; c < info.width; ++c) {
    const int32_t x = ax.first(c);
    if (x < 0 || x >= static_cast<int32_t>(column_offsets_.size())) return KORCAM_ERR_INVALID_ARGUMENT;
  }
  for (int32_t r = 0; r < info.height; ++r) {
    for (int32_t c = 0; c < info.width; ++c) {
      const int32_t level = column_offsets_[ax.first(c)];
      const size_t i = static_cast<size_t>(r) * info.width + c;
      if (sixteen) {
        uint16_t* p = static_cast<uint16_t*>(raw) + i;
        uint16_t v = swap ? static_cast<uint16_t>((*p >> 8) | (*p << 8)) : *p;
        // Offsets are in 8-bit levels, so a level of 3 is 768 in a 16-bit sample. The result stops
        // at zero instead of wrapping round to a bright value.
        v = static_cast<uint16_t>(std::max(0, v - level * 256));
        *p = swap ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
      } else {
        uint8_t* p = static_cast<uint8_t*>(raw) + i;
        *p = static_cast<uint8_t>(std::max(0, *p - level));
      }
    }
  }
  return KORCAM_ERR_NONE;
}

// ---- the delivery thread ----

void Device::start_worker_locked() {
  // Safe to repeat: an already running worker is kept.
  if (worker_.joinable()) return;
  quit_ = false;
  worker_ = std::thread(&Device::run, this);
  // The new thread first waits for the mutex held here, so no callback can run before its id is
  // known to on_delivery_thread.
  worker_id_ = worker_.get_id();
}

// Expects the lock to be held and must not be called on the worker itself. The mutex is free
// during the join, so callers cannot assume that other state is unchanged afterwards.
void Device::stop_worker(std::unique_lock<std::mutex>& lock) {
  quit_ = true;
  changed_.notify_all();
  // Moved out before unlocking, so that other threads see no worker while this one is being
  // joined.
  std::thread t = std::move(worker_);
  lock.unlock();
  t.join();
  lock.lock();
  worker_id_ = std::thread::id();
  // Cleared so that a later start_worker_locked gets a thread that keeps running.
  quit_ = false;
}

// Fast mode suspends the stream without clearing streaming_, so it can resume in fast_frames_end.
bool Device::stream_on_locked() const { return streaming_ && !fast_mode_ && !removed_ && specimen_; }

// Needs fast mode, so it is never true together with stream_on_locked. The stall fault leaves the
// trigger pending, and a read then runs into its timeout.
bool Device::still_due_locked() const {
  return fast_mode_ && trigger_ == Trigger::Pending && !removed_ && !config_.faults.stall_stills;
}

// Waits until all deliveries due by t have been made and returns the time of the next one, or the
// maximum time point if nothing is scheduled.
Clock::time_point Device::settle(Clock::time_point t) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return quit_ || !worker_.joinable() ||
           ((!stream_on_locked() || next_frame_ > t) && (!still_due_locked() || ready_at_ > t));
  });
  auto next = Clock::time_point::max();
  if (worker_.joinable() && stream_on_locked()) next = std::min(next, next_frame_);
  if (worker_.joinable() && still_due_locked()) next = std::min(next, ready_at_);
  return next;
}

// Wakes all waiters so that they compare their due times and deadlines with the clock again.
void Device::clock_moved() {
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

// Total time spent computing pixels, including the computation in progress; wait_camera_time takes
// differences of it.
Clock::duration Device::rendering_locked() const {
  return rendering_total_ + (rendering_ ? Clock::now() - rendering_since_ : Clock::duration{});
}

// Runs make without the mutex and records how long it took. State can change meanwhile, so make
// should use copies, and callers must check afterwards whether their frame is still wanted.
template <class F>
void Device::make_pixels(std::unique_lock<std::mutex>& lock, F&& make) {
  rendering_ = true;
  rendering_since_ = Clock::now();
  const int32_t slow_ms = config_.faults.slow_pixels_ms;
  lock.unlock();
  make();
  // The artificial delay lies inside the measured span, so it counts as computing time and extends
  // the readers' deadlines too.
  if (slow_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slow_ms));
  lock.lock();
  rendering_total_ += Clock::now() - rendering_since_;
  rendering_ = false;
  changed_.notify_all();
}

// True if a delivery was scheduled by the given time but has not been made yet. Without a worker
// nothing can be owed.
bool Device::owes_delivery_locked(Delivery what, Clock::time_point by) const {
  if (!worker_.joinable()) return false;
  return what == Delivery::Stream ? stream_on_locked() && next_frame_ <= by : still_due_locked() && ready_at_ <= by;
}

// Waits for ready with a timeout that counts the simulated camera's time, not the time the host
// spends on pixels. With a timeout of 1000 ms and 300 ms of rendering during the wait, the
// deadline moves to 1300 ms. Returns false on a timeout.
template <class P>
bool Device::wait_camera_time(std::unique_lock<std::mutex>& lock, Clock::duration timeout, Delivery what, P ready) {
  // Upper bound for that extension, so that a stuck computation cannot block a reader for good.
  constexpr auto kExcusedCeiling = std::chrono::seconds(60);
  const auto start = Clock::now();
  const auto rendered_before = rendering_locked();
  for (;;) {
    const auto excused = std::min<Clock::duration>(rendering_locked() - rendered_before, kExcusedCeiling);
    const auto deadline = start + timeout + excused;
    if (changed_.wait_until(lock, deadline, ready)) return true;
    // Past the deadline: go on if pixel computing since the start moved it.
    if (std::min<Clock::duration>(rendering_locked() - rendered_before, kExcusedCeiling) != excused) continue;
    // A frame the camera would have sent before the deadline is still on the delivery thread,
    // which the host's load held up: the camera was not late, so wait for that delivery.
    if (!owes_delivery_locked(what, deadline)) return false;
    if (!changed_.wait_until(lock, start + timeout + kExcusedCeiling,
                             [&] { return ready() || !owes_delivery_locked(what, deadline); })) {
      return false;
    }
    // The owed delivery was made but did not satisfy this reader, for instance because another one
    // took the frame; go round again with a newly computed deadline.
    if (ready()) return true;
  }
}

// Holds the mutex except while waiting, rendering or calling back. The waits have no condition of
// their own: after any wake-up, even a spurious one, the loop evaluates the whole state again.
void Device::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    const auto now = Clock::now();
    const bool stream_on = stream_on_locked();
    const bool still_due = still_due_locked();
    if (stream_on && now >= next_frame_) {
      deliver_stream_frame(lock);
      continue;
    }
    if (still_due && now >= ready_at_) {
      deliver_still(lock);
      continue;
    }
    if (stream_on && still_due) {
      changed_.wait_until(lock, std::min(next_frame_, ready_at_));
    } else if (stream_on) {
      changed_.wait_until(lock, next_frame_);
    } else if (still_due) {
      changed_.wait_until(lock, ready_at_);
    } else {
      changed_.wait(lock);
    }
  }
}

// Calls the callbacks of one kind with the mutex released, so they may call back into the device.
template <class F>
void Device::call_callbacks(std::unique_lock<std::mutex>& lock, CallbackKind kind, F&& call) {
  // A copy, because callbacks can be added or removed while the mutex is free. The removed flag is
  // tested again before each call, so one callback can cancel a later one in the same round.
  const auto list = callbacks_;
  for (const auto& cb : list) {
    if (cb->kind != kind || cb->removed) continue;
    ++cb->running;
    lock.unlock();
    call(*cb);
    lock.lock();
    --cb->running;
    // A remover may be waiting for running to drop to zero.
    if (cb->removed) changed_.notify_all();
  }
}

// Makes one stream frame in a fixed order: render, raw callbacks, processed callbacks, auto
// exposure, queue. Callbacks get the frame even if the stream was stopped during rendering; the
// queue does not.
void Device::deliver_stream_frame(std::unique_lock<std::mutex>& lock) {
  const Geometry g = stream_geometry_;
  Job job = make_job_locked(g, false, frame_counter_++);
  job.epoch = epoch_;
  // Taken before auto exposure can change the exposure, so the period belongs to the frame just
  // made.
  const float period = frame_period_ms_locked();
  Frame frame;
  // Reusing buffers avoids a large allocation for each frame.
  if (!spare_buffers_.empty()) {
    frame.data = std::move(spare_buffers_.back());
    spare_buffers_.pop_back();
  }
  frame.data.resize(g.bytes());
  frame.info = job.info;
  std::copy(job.colour_gains, job.colour_gains + 4, frame.colour_gains);

  make_pixels(lock, [&] { korcam::render(job.shot, frame.data.data()); });

  const uint32_t bytes = static_cast<uint32_t>(frame.data.size());
  call_callbacks(lock, CallbackKind::Stream, [&](const Callback& cb) {
    reinterpret_cast<KORCAM_RAW_CALLBACK>(cb.function)(cb.context, frame.data.data(), bytes);
  });
  // Saves the whole conversion when nobody wants processed frames.
  if (std::any_of(callbacks_.begin(), callbacks_.end(),
                  [](const auto& cb) { return cb->kind == CallbackKind::Frame; })) {
    make_processed(frame, g, lock);
  }
  // Adjusts on every second frame. The geometry is compared because the format may have changed
  // while the mutex was free, and the window and limits now belong to the new one.
  if ((sdk_ae_ || (exposure_flags_ & KORCAM_FLAG_CAMERA_AE)) && job.info.frame_number % 2 == 0 &&
      stream_geometry_ == g) {
    auto_expose_locked(frame.data.data(), g);
  }

  const auto now = Clock::now();
  next_frame_ += ms_to_duration(period);
  // After a delay the schedule restarts from now instead of sending the missed frames in a burst.
  if (next_frame_ < now) next_frame_ = now;
  // Ten time stamps give frame_rate_now up to nine intervals to average.
  deliveries_.push_back(now);
  while (deliveries_.size() > 10) deliveries_.pop_front();

  // A changed epoch means that a stop, reset or format change came in between, so the frame is
  // outdated and just its buffer is kept.
  if (job.epoch == epoch_ && streaming_ && !fast_mode_ && !removed_) {
    ++delivered_;
    queue_.push_back(std::move(frame));
    while (queue_.size() > kQueueDepth) {
      spare_buffers_.push_back(std::move(queue_.front().data));
      queue_.pop_front();
    }
    // Checked after queueing, but unplug_locked empties the queue, so a reader sees the removal
    // and not this last frame.
    if (config_.faults.unplug_after >= 0 && delivered_ >= config_.faults.unplug_after) unplug_locked();
  } else if (spare_buffers_.size() < kQueueDepth + 1) {
    spare_buffers_.push_back(std::move(frame.data));
  }
  changed_.notify_all();
}

// Converts the raw frame once into the camera's own processed format and derives other formats
// from that on demand.
void Device::make_processed(const Frame& raw, const Geometry& g, std::unique_lock<std::mutex>& lock) {
  // The buffers stay allocated between frames; being thread_local, they are not shared between the
  // delivery threads of several cameras.
  static thread_local std::vector<uint8_t> base, other[3];
  const bool colour = config_.colour;
  const int32_t base_format = colour ? KORCAM_PIXEL_RGB24 : KORCAM_PIXEL_GREY8;
  const Conversion c = display_conversion_locked();
  const RawLayout l = layout_locked(g);
  bool ok = false;
  make_pixels(lock, [&] {
    base.resize(static_cast<size_t>(g.out_w) * g.out_h * (colour ? 3 : 1));
    ok = korcam::convert(l, raw.data.data(), c, colour ? Output::Bgr24 : Output::Grey8, base.data());
  });
  if (!ok) return;
  // One slot each for grey, 24-bit and 32-bit, so several callbacks with the same format share a
  // single conversion.
  bool made[3] = {false, false, false};
  call_callbacks(lock, CallbackKind::Frame, [&](const Callback& cb) {
    std::vector<uint8_t>* frame = &base;
    if (cb.pixel_format != base_format) {
      const int slot = cb.pixel_format == KORCAM_PIXEL_GREY8 ? 0 : cb.pixel_format == KORCAM_PIXEL_RGB24 ? 1 : 2;
      if (!made[slot]) {
        to_format(base, base_format, g, cb.pixel_format, other[slot]);
        made[slot] = true;
      }
      frame = &other[slot];
    }
    reinterpret_cast<KORCAM_FRAME_CALLBACK>(cb.function)(cb.context, frame->data(),
                                                         static_cast<uint32_t>(frame->size()), cb.pixel_format);
  });
}

// Moves the exposure towards the target brightness. The mode set by auto_exposure_on takes
// precedence over the camera's own, which always measures the whole frame and ignores flicker.
void Device::auto_expose_locked(const uint8_t* frame, const Geometry& g) {
  const bool sdk = sdk_ae_;
  const float target = sdk ? ae_target_ : values_[KORCAM_PROP_AE_TARGET];
  int32_t x0 = 0, y0 = 0, x1 = g.out_w, y1 = g.out_h;
  // The window is in output pixels and is cut to the frame; zero width or height selects the whole
  // frame.
  if (sdk && ae_w_ > 0 && ae_h_ > 0) {
    x0 = std::clamp(ae_x_, 0, g.out_w);
    y0 = std::clamp(ae_y_, 0, g.out_h);
    x1 = std::clamp(ae_x_ + ae_w_, x0, g.out_w);
    y1 = std::clamp(ae_y_ + ae_h_, y0, g.out_h);
  }
  // A window entirely outside the frame has nothing to measure, and n below would be zero.
  if (x1 <= x0 || y1 <= y0) return;
  // An odd step visits every site of the mosaic.
  const int32_t step = (x1 - x0) * (y1 - y0) > 65536 ? 3 : 1;
  const bool high_first = g.sixteen && !model_.low_byte_first;
  uint64_t sum = 0, n = 0;
  for (int32_t y = y0; y < y1; y += step) {
    for (int32_t x = x0; x < x1; x += step) {
      const size_t i = static_cast<size_t>(y) * g.out_w + x;
      // Of a 16-bit sample just the high byte is added, which puts the mean on the same 0 to 255
      // scale as the target.
      sum += g.sixteen ? frame[2 * i + (high_first ? 0 : 1)] : frame[i];
      ++n;
    }
  }
  const float mean = static_cast<float>(sum) / static_cast<float>(n);
  // A dead band of 4 levels keeps noise from changing the exposure all the time.
  if (std::fabs(mean - target) <= 4.0f) return;
  // Limits each step to a factor of 2. A mean of 32 with a target of 128 asks for 4 times, but the
  // exposure goes from 20 to 40 ms; the minimum of 1 covers a black frame.
  const float ratio = std::clamp(target / std::max(mean, 1.0f), 0.5f, 2.0f);
  const float lo = model_.min_exposure_ms, hi = max_exposure_at_locked(rate_);
  float e = std::clamp(values_[KORCAM_PROP_EXPOSURE] * ratio, lo, hi);
  const float flicker = sdk ? ae_flicker_ms_ : 0.0f;
  // Rounds to whole flicker periods so that each frame collects the same light: with a period of
  // 10 ms, 24 becomes 20 and 4 becomes 10. If not even one period fits, as with a limit of 8, the
  // limit itself is used.
  if (flicker > 0) {
    float periods = std::max(1.0f, std::round(e / flicker));
    if (periods * flicker > hi) periods = std::floor(hi / flicker);
    e = periods >= 1 ? periods * flicker : hi;
  }
  values_[KORCAM_PROP_EXPOSURE] = e;
}

void Device::deliver_still(std::unique_lock<std::mutex>& lock) {
  // A copy, because a new trigger can replace pending_still_ while the mutex is free.
  Job job = pending_still_;
  const uint64_t trigger = job.epoch;
  Frame frame;
  frame.data.resize(job.shot.g.bytes());
  frame.info = job.info;
  make_pixels(lock, [&] { korcam::render(job.shot, frame.data.data()); });
  const uint32_t bytes = static_cast<uint32_t>(frame.data.size());
  call_callbacks(lock, CallbackKind::Still, [&](const Callback& cb) {
    reinterpret_cast<KORCAM_RAW_CALLBACK>(cb.function)(cb.context, frame.data.data(), bytes);
  });
  // Publishes the still only if the same trigger is still pending. After an abort or a new trigger
  // it is dropped, though the callbacks have already had it. For stills, epoch holds the trigger's
  // serial number and not the stream epoch.
  if (fast_mode_ && trigger_ == Trigger::Pending && pending_still_.epoch == trigger) {
    still_ = std::move(frame);
    trigger_ = Trigger::Ready;
  }
  changed_.notify_all();
}

// ---- streaming ----

Status Device::stream_control(int32_t mode, KORCAM_WINDOW window) {
  // Stopping joins the delivery thread, which cannot wait for itself, so calls from a callback are
  // refused.
  if (on_delivery_thread()) return KORCAM_ERR_BUSY;
  if (mode != KORCAM_STREAM_STOP && mode != KORCAM_STREAM_START && mode != KORCAM_STREAM_WINDOW &&
      mode != KORCAM_STREAM_WINDOW_SECOND) {
    return KORCAM_ERR_INVALID_ARGUMENT;
  }
  std::lock_guard control(control_);
  // Done before taking mutex_, which ensure_specimen locks itself; without a specimen
  // stream_on_locked would stay false.
  if (mode != KORCAM_STREAM_STOP) ensure_specimen();
  std::unique_lock lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  if (mode == KORCAM_STREAM_STOP) {
    streaming_ = false;
    stream_mode_ = KORCAM_STREAM_STOP;
    window_ = nullptr;
    ++epoch_;
    queue_.clear();
    deliveries_.clear();
    changed_.notify_all();
    // In fast mode the worker is still needed for stills, and fast_frames_end stops it later.
    if (!fast_mode_ && worker_.joinable()) stop_worker(lock);
    return KORCAM_ERR_NONE;
  }
  stream_mode_ = mode;
  window_ = mode == KORCAM_STREAM_START ? nullptr : window;
  // Starting a running stream just changes its mode and window; frames, queue and waiting readers
  // are not disturbed.
  if (!streaming_) {
    streaming_ = true;
    ++epoch_;
    queue_.clear();
    deliveries_.clear();
    // The first frame arrives one full period after the start, as it would have to be exposed
    // first.
    next_frame_ = Clock::now() + ms_to_duration(frame_period_ms_locked());
  }
  start_worker_locked();
  changed_.notify_all();
  return KORCAM_ERR_NONE;
}

Status Device::stream_state(int32_t& state) {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  state = !streaming_                            ? KORCAM_STATE_STOPPED
          : stream_mode_ == KORCAM_STREAM_WINDOW ? KORCAM_STATE_WINDOW
          : stream_mode_ == KORCAM_STREAM_START  ? KORCAM_STATE_NO_DISPLAY
                                                 : KORCAM_STATE_WINDOW_SECOND;
  return KORCAM_ERR_NONE;
}

Status Device::video_window(KORCAM_WINDOW& window) {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  window = streaming_ ? window_ : nullptr;
  return KORCAM_ERR_NONE;
}

// A negative threshold disables the fault. grabs_ counts successful video and still reads
// together.
bool Device::grab_fault_locked() const {
  return config_.faults.grab_fail_after >= 0 && grabs_ >= config_.faults.grab_fail_after;
}

// Reads n frames into consecutive places in buffer. A null buffer still consumes and counts the
// frames, and exposed_gains ends up with the gains of the last one.
Status Device::take_video(int32_t n, uint8_t* buffer, float* exposed_gains) {
  if (n <= 0) return KORCAM_ERR_INVALID_ARGUMENT;
  if (on_delivery_thread()) return KORCAM_ERR_BUSY;
  std::unique_lock lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  if (!streaming_) return KORCAM_ERR_NOT_STREAMING;
  // Changes against these snapshots reveal an abort or restart that happened during the wait, even
  // if the stream is running again by then.
  const uint64_t epoch = epoch_;
  const uint64_t aborts = aborts_;
  const size_t bytes = stream_geometry_.bytes();
  for (int32_t i = 0; i < n; ++i) {
    // Without a set timeout, two frame periods plus one second are allowed: 1100 ms for a period
    // of 50 ms.
    const float timeout = video_timeout_ms_ > 0 ? video_timeout_ms_ : 2.0f * frame_period_ms_locked() + 1000.0f;
    const bool woke = wait_camera_time(lock, ms_to_duration(timeout), Delivery::Stream, [&] {
      return !queue_.empty() || removed_ || aborts_ != aborts || !streaming_ || epoch_ != epoch;
    });
    // The order decides which error is reported: an unplug also ends streaming, and a stop also
    // raises the epoch, so the more specific cause is tested first.
    if (removed_) return KORCAM_ERR_DEVICE_REMOVED;
    if (aborts_ != aborts) return KORCAM_ERR_CANCELLED;
    if (!streaming_) return KORCAM_ERR_NOT_STREAMING;
    if (epoch_ != epoch) return KORCAM_ERR_BUSY;
    if (!woke) return KORCAM_ERR_TIMEOUT;
    if (grab_fault_locked()) return KORCAM_ERR_GRAB_FAILED;
    Frame frame = std::move(queue_.front());
    queue_.pop_front();
    if (frame.data.size() != bytes) return KORCAM_ERR_BUSY;
    ++grabs_;
    video_info_ = frame.info;
    have_video_info_ = true;
    if (exposed_gains) std::copy(frame.colour_gains, frame.colour_gains + 4, exposed_gains);
    if (buffer) {
      // The frame has been moved out of the queue and belongs to this call alone, so it can be
      // copied without holding up the delivery thread.
      lock.unlock();
      std::memcpy(buffer + static_cast<size_t>(i) * bytes, frame.data.data(), bytes);
      lock.lock();
    }
    if (spare_buffers_.size() < kQueueDepth + 1) spare_buffers_.push_back(std::move(frame.data));
  }
  return KORCAM_ERR_NONE;
}

Status Device::frame_info(bool still, KORCAM_FRAME_INFO& info) {
  // The caller must fill in size beforehand; another value means that it was built with a
  // different structure.
  if (info.size != static_cast<int32_t>(sizeof(KORCAM_FRAME_INFO))) return KORCAM_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  if (still ? !have_still_info_ : !have_video_info_) return KORCAM_ERR_NO_FRAME;
  info = still ? still_info_ : video_info_;
  return KORCAM_ERR_NONE;
}

Status Device::frame_rate_now(float& fps) {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  fps = 0;
  if (streaming_ && deliveries_.size() >= 2) {
    const float span = elapsed_ms(deliveries_.front(), deliveries_.back());
    // Intervals divided by the time they span: 10 stamps over 450 ms give 9 * 1000 / 450 = 20
    // frames per second.
    if (span > 0) fps = 1000.0f * static_cast<float>(deliveries_.size() - 1) / span;
  }
  return KORCAM_ERR_NONE;
}

Status Device::set_timeout(int32_t which, float ms) {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  // Zero, negative and NaN all select the automatic timeout that the read methods work out
  // themselves.
  const float value = std::isnan(ms) || ms <= 0 ? 0.0f : ms;
  if (which == KORCAM_TIMEOUT_VIDEO) {
    video_timeout_ms_ = value;
  } else if (which == KORCAM_TIMEOUT_STILL) {
    still_timeout_ms_ = value;
  } else {
    return KORCAM_ERR_INVALID_ARGUMENT;
  }
  return KORCAM_ERR_NONE;
}

Status Device::abort_capture() {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  // A counter rather than a flag: all reads now waiting notice the change, and later reads start
  // from the new value without anyone having to reset it.
  ++aborts_;
  // A still that is already finished stays available.
  if (trigger_ == Trigger::Pending) trigger_ = Trigger::None;
  changed_.notify_all();
  return KORCAM_ERR_NONE;
}

// ---- callbacks ----

Status Device::add_callback(CallbackKind kind, void* function, void* context, int32_t pixel_format, const void* owner,
                            int32_t& id) {
  if (!function) return KORCAM_ERR_INVALID_ARGUMENT;
  // The pixel format matters for processed frames alone, so it is not checked for the raw kinds.
  if (kind == CallbackKind::Frame && pixel_format != KORCAM_PIXEL_GREY8 && pixel_format != KORCAM_PIXEL_RGB24 &&
      pixel_format != KORCAM_PIXEL_RGB32) {
    return KORCAM_ERR_INVALID_ARGUMENT;
  }
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  auto cb = std::make_shared<Callback>();
  cb->kind = kind;
  cb->id = next_callback_id_++;
  cb->function = function;
  cb->context = context;
  cb->pixel_format = pixel_format;
  cb->owner = owner;
  callbacks_.push_back(cb);
  id = cb->id;
  return KORCAM_ERR_NONE;
}

Status Device::remove_callback(CallbackKind kind, int32_t id) {
  std::unique_lock lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  auto it = std::find_if(callbacks_.begin(), callbacks_.end(),
                         [&](const auto& cb) { return cb->kind == kind && cb->id == id; });
  if (it == callbacks_.end()) return KORCAM_ERR_NO_CALLBACK;
  // Keeps the callback alive after the erase, since the wait below reads its counter.
  auto cb = *it;
  cb->removed = true;
  callbacks_.erase(it);
  // On return no call is running any more, unless the callback is removing itself or another from
  // the delivery thread, where waiting would block for good.
  if (!on_delivery_thread()) changed_.wait(lock, [&] { return cb->running == 0; });
  return KORCAM_ERR_NONE;
}

Status Device::processed_format(int32_t& format) {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  format = config_.colour ? KORCAM_PIXEL_RGB24 : KORCAM_PIXEL_GREY8;
  return KORCAM_ERR_NONE;
}

// ---- fast frames ----

Status Device::fast_frames_begin(const KORCAM_SNAPSHOT& snap) {
  if (on_delivery_thread()) return KORCAM_ERR_BUSY;
  std::lock_guard control(control_);
  ensure_specimen();
  std::unique_lock lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  Status status;
  const Geometry g = fit_locked(snap.format, status);
  // Leaves before anything is stored, so a bad snapshot format does not disturb a running stream.
  if (status) return status;
  // The snapshot values go through the same limits as the still properties and replace them, so
  // they can be read back and changed there.
  values_[KORCAM_PROP_STILL_EXPOSURE] = clamp_to_range_locked(KORCAM_PROP_STILL_EXPOSURE, snap.exposure_ms);
  values_[KORCAM_PROP_STILL_GAIN] = clamp_to_range_locked(KORCAM_PROP_STILL_GAIN, snap.gain);
  if (config_.colour) {
    values_[KORCAM_PROP_STILL_RED] = clamp_to_range_locked(KORCAM_PROP_STILL_RED, snap.gain_red);
    values_[KORCAM_PROP_STILL_GREEN1] = clamp_to_range_locked(KORCAM_PROP_STILL_GREEN1, snap.gain_green1);
    // With a single green gain the first value counts for both.
    values_[KORCAM_PROP_STILL_GREEN2] =
        clamp_to_range_locked(KORCAM_PROP_STILL_GREEN2, model_.single_green ? snap.gain_green1 : snap.gain_green2);
    values_[KORCAM_PROP_STILL_BLUE] = clamp_to_range_locked(KORCAM_PROP_STILL_BLUE, snap.gain_blue);
  }
  fast_geometry_ = g;
  fast_delay_ms_ = std::isnan(snap.delay_ms) ? 0.0f : std::max(0.0f, snap.delay_ms);
  still_timeout_ms_ = std::isnan(snap.timeout_ms) ? 0.0f : std::max(0.0f, snap.timeout_ms);
  fast_mode_ = true;
  trigger_ = Trigger::None;
  // Ends a take_video that is waiting on the stream with busy, as no stream frames arrive during
  // fast mode.
  ++epoch_;
  queue_.clear();
  start_worker_locked();
  changed_.notify_all();
  return KORCAM_ERR_NONE;
}

Status Device::fast_frame_trigger() {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  if (!fast_mode_) return KORCAM_ERR_NOT_IN_FAST_MODE;
  // Read before the job is replaced. A new serial marks each trigger, so deliver_still can tell a
  // repeated one from the still it is rendering.
  const uint64_t serial = pending_still_.epoch + 1;
  // The settings are captured at the trigger; changing gain or exposure afterwards affects the
  // next still.
  pending_still_ = make_job_locked(fast_geometry_, true, frame_counter_++);
  pending_still_.epoch = serial;
  const float readout = static_cast<float>(fast_geometry_.bytes()) / kReadoutBytesPerMs;
  // No delay, 100 ms of exposure and 2,400,000 bytes give a still that is due after 200 ms.
  ready_at_ = Clock::now() + ms_to_duration(fast_delay_ms_ + values_[KORCAM_PROP_STILL_EXPOSURE] + readout);
  trigger_ = Trigger::Pending;
  changed_.notify_all();
  return KORCAM_ERR_NONE;
}

Status Device::fast_frame_read(uint8_t* buffer) {
  if (!buffer) return KORCAM_ERR_INVALID_ARGUMENT;
  if (on_delivery_thread()) return KORCAM_ERR_BUSY;
  {
    std::lock_guard lock(mutex_);
    if (Status s = check_usable_locked()) return s;
    if (!fast_mode_) return KORCAM_ERR_NOT_IN_FAST_MODE;
    // Tested before a trigger is issued, so a failing grab does not expose a frame.
    if (grab_fault_locked()) return KORCAM_ERR_GRAB_FAILED;
  }
  std::unique_lock lock(mutex_);
  if (trigger_ == Trigger::None) {
    // Without a pending trigger the read exposes a frame itself.
    lock.unlock();
    if (Status s = fast_frame_trigger()) return s;
    lock.lock();
  }
  const uint64_t aborts = aborts_;
  // The automatic timeout covers what is left until the still is due, plus three seconds of
  // margin.
  const auto timeout = still_timeout_ms_ > 0
                           ? ms_to_duration(still_timeout_ms_)
                           : std::max(ready_at_ - Clock::now(), Clock::duration{}) + ms_to_duration(3000.0f);
  // A trigger back at None also ends the wait, since another reader may have taken the still.
  const bool woke = wait_camera_time(lock, timeout, Delivery::Still, [&] {
    return trigger_ == Trigger::Ready || removed_ || aborts_ != aborts || !fast_mode_ || trigger_ == Trigger::None;
  });
  if (removed_) return KORCAM_ERR_DEVICE_REMOVED;
  if (aborts_ != aborts) return KORCAM_ERR_CANCELLED;
  if (!fast_mode_) return KORCAM_ERR_NOT_IN_FAST_MODE;
  if (!woke || trigger_ != Trigger::Ready) {
    // Drops the pending still after a timeout, so that a late delivery is not returned by the next
    // read.
    trigger_ = Trigger::None;
    return woke ? KORCAM_ERR_CANCELLED : KORCAM_ERR_TIMEOUT;
  }
  // Each still can be read once; the next read without a trigger exposes a new one.
  trigger_ = Trigger::None;
  ++grabs_;
  still_info_ = still_.info;
  have_still_info_ = true;
  std::memcpy(buffer, still_.data.data(), still_.data.size());
  return KORCAM_ERR_NONE;
}

Status Device::fast_frames_end() {
  if (on_delivery_thread()) return KORCAM_ERR_BUSY;
  std::lock_guard control(control_);
  std::unique_lock lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  if (!fast_mode_) return KORCAM_ERR_NOT_IN_FAST_MODE;
  fast_mode_ = false;
  trigger_ = Trigger::None;
  ++epoch_;
  changed_.notify_all();
  if (streaming_) {
    // The due time has passed while the stream was suspended, so it starts afresh with one full
    // period.
    next_frame_ = Clock::now() + ms_to_duration(frame_period_ms_locked());
  } else if (worker_.joinable()) {
    stop_worker(lock);
  }
  return KORCAM_ERR_NONE;
}

// ---- auto exposure ----

Status Device::auto_exposure_on(uint8_t target, int32_t x, int32_t y, int32_t w, int32_t h, float flicker_ms) {
  // Takes effect with the next even-numbered stream frame, because auto_expose_locked runs as part
  // of the delivery.
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  if (w < 0 || h < 0) return KORCAM_ERR_INVALID_ARGUMENT;
  sdk_ae_ = true;
  ae_target_ = target;
  ae_x_ = x;
  ae_y_ = y;
  ae_w_ = w;
  ae_h_ = h;
  ae_flicker_ms_ = std::isnan(flicker_ms) ? 0.0f : std::max(0.0f, flicker_ms);
  return KORCAM_ERR_NONE;
}

Status Device::auto_exposure_off() {
  std::lock_guard lock(mutex_);
  if (Status s = check_usable_locked()) return s;
  // The exposure stays at the last value reached, and the camera's own auto exposure goes on if
  // its flag is set.
  sdk_ae_ = false;
  return KORCAM_ERR_NONE;
}

}  // namespace korcam
