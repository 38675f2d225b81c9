#pragma once
// One attached simulated camera: its properties, formats, stream with the delivery ("sequence")
// thread, fast frames, callbacks and fault switches. Handles (registry.h) share a Device.
//
// Locking: mutex_ guards every member below it; control_ serialises the operations that start or
// join the delivery thread (stream control, fast-frame mode, reset, release) and is always taken
// before mutex_. The delivery thread renders, converts and calls callbacks without holding mutex_.
// Methods return a KORCAM_ERR_* status (KORCAM_ERR_NONE on success).

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/korcamapi/clock.h"
#include "platform/korcamapi/config.h"
#include "platform/korcamapi/convert.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/korcamapi/sensor.h"

namespace korcam {

using Status = int32_t;

struct PropertyRange {
  float minimum = 0, maximum = 0, default_value = 0;
  uint32_t flags = 0;
  bool read_only = false;
};

class Device {
 public:
  Device(const CameraConfig& config, uint32_t serial);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // True on this camera's delivery thread (inside its callbacks).
  bool on_delivery_thread() const;

  // Identity.
  bool removed() const;
  bool open_fails() const;
  Status version(KORCAM_VERSION& out) const;
  Status model_id(int32_t& out) const;
  Status interface_type(int32_t& out) const;
  KORCAM_VERSION version_record() const;  // also for an unplugged camera (enumeration)

  // Simulation control.
  Status configure(const std::string& options, std::string* error);
  void unplug();
  // Called when the last handle closes: stream and fast frames end, waiters wake.
  void release();
  // Callbacks registered through a handle go when it closes.
  void remove_callbacks_of(const void* owner);

  // Properties.
  Status get_property(int32_t id, float* value, uint32_t* flags);
  Status set_property(int32_t id, float value, uint32_t flags);
  Status property_range(int32_t id, PropertyRange& out);
  Status reset();

  // Formats.
  Status get_format(KORCAM_FRAME_FORMAT& format, float& rate);
  Status set_format(const KORCAM_FRAME_FORMAT& format, float rate);
  Status frame_rates(std::vector<float>& out);

  // Streaming.
  Status stream_control(int32_t mode, KORCAM_WINDOW window);
  Status stream_state(int32_t& state);
  Status video_window(KORCAM_WINDOW& window);
  // exposed_gains (optional): the analog colour gains by site (red, green 1, green 2, blue) the last
  // frame taken was exposed with; queued frames can predate a gain change.
  Status take_video(int32_t n, uint8_t* buffer, float* exposed_gains = nullptr);
  Status frame_info(bool still, KORCAM_FRAME_INFO& info);
  Status frame_rate_now(float& fps);
  Status set_timeout(int32_t which, float ms);
  Status abort_capture();

  // Callbacks. kind: stream (raw), frame (processed) or still (raw fast frames).
  enum class CallbackKind { Stream, Frame, Still };
  Status add_callback(CallbackKind kind, void* function, void* context, int32_t pixel_format, const void* owner,
                      int32_t& id);
  Status remove_callback(CallbackKind kind, int32_t id);
  Status processed_format(int32_t& format);

  // Fast frames.
  Status fast_frames_begin(const KORCAM_SNAPSHOT& snapshot);
  Status fast_frame_trigger();
  Status fast_frame_read(uint8_t* buffer);
  Status fast_frames_end();

  // Pixel shift (korcam_shift_scan): the combined top-down 24-bit picture into out; progress may be null.
  Status shift_capture(const KORCAM_FRAME_FORMAT& format, int32_t subframes, uint8_t* out,
                       KORCAM_PROGRESS_CALLBACK progress, void* context);

  // Auto exposure done by the SDK.
  Status auto_exposure_on(uint8_t target, int32_t x, int32_t y, int32_t w, int32_t h, float flicker_ms);
  Status auto_exposure_off();

  // Conversions of this camera's raw frames.
  Status convert(const void* source, int32_t width, int32_t height, bool source16, const KORCAM_CONVERSION& c,
                 Output out, void* destination);
  Status process_raw(void* raw, const KORCAM_FRAME_INFO& info);

  // Test hook: frame frame_number of the stream format with the current settings.
  Status render(uint32_t frame_number, uint8_t* buffer);

  // Driven clock (clock.h): waits until everything due by t is delivered (frames with their
  // callbacks, a triggered still); then the time of the next due event, max() when none.
  Clock::time_point settle(Clock::time_point t);
  // The clock moved: the delivery thread and time-outs look at it again.
  void clock_moved();

 private:
  struct Callback;
  // Computes pixels with the lock released, counted as the camera's own making time.
  template <class F>
  void make_pixels(std::unique_lock<std::mutex>& lock, F&& make);
  Clock::duration rendering_locked() const;
  enum class Delivery { Stream, Still };
  // True when the delivery thread has a stream frame (or a still) due by `by` not yet handed over.
  bool owes_delivery_locked(Delivery what, Clock::time_point by) const;
  // Waits on changed_ until ready() or the time-out has passed in camera time, which leaves out the
  // delivery thread's pixel computing since the wait began and any delivery of `what` due before
  // the deadline that the thread has not made yet. Returns ready().
  template <class P>
  bool wait_camera_time(std::unique_lock<std::mutex>& lock, Clock::duration timeout, Delivery what, P ready);
  struct Frame {
    std::vector<uint8_t> data;
    KORCAM_FRAME_INFO info{};
    float colour_gains[4] = {1, 1, 1, 1};  // analog, by site
  };
  struct Job {
    Shot shot;
    KORCAM_FRAME_INFO info{};
    float colour_gains[4] = {1, 1, 1, 1};
    uint64_t epoch = 0;
    std::shared_ptr<const Specimen> specimen;
  };

  Status check_usable_locked() const;
  bool property_fails_locked(int32_t id) const;
  bool describe_locked(int32_t id, PropertyRange& out) const;
  float clamp_to_range_locked(int32_t id, float value) const;
  void set_defaults_locked();

  Geometry fit_locked(const KORCAM_FRAME_FORMAT& f, Status& status) const;
  std::vector<float> rates_locked(const Geometry& g) const;
  float pick_rate_locked(const Geometry& g, float wanted) const;
  float max_exposure_at_locked(float rate) const;
  float frame_period_ms_locked() const;
  bool very_fast_locked() const;

  Job make_job_locked(const Geometry& g, bool still, uint32_t frame_number);
  void ensure_specimen();
  void start_worker_locked();
  void stop_worker(std::unique_lock<std::mutex>& lock);
  void run();
  bool stream_on_locked() const;
  bool still_due_locked() const;
  void deliver_stream_frame(std::unique_lock<std::mutex>& lock);
  void deliver_still(std::unique_lock<std::mutex>& lock);
  template <class F>
  void call_callbacks(std::unique_lock<std::mutex>& lock, CallbackKind kind, F&& call);
  void auto_expose_locked(const uint8_t* frame, const Geometry& g);
  void make_processed(const Frame& raw, const Geometry& g, std::unique_lock<std::mutex>& lock);
  Conversion display_conversion_locked() const;
  Tone tone_locked() const;
  RawLayout layout_locked(const Geometry& g) const;
  float temperature_locked() const;
  void set_cooling_locked(bool on, float target);
  void unplug_locked();
  bool grab_fault_locked() const;

  std::mutex control_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  CameraConfig config_;
  const korcam_sim::ModelInfo& model_;
  uint32_t serial_;
  bool removed_ = false;

  std::array<float, 257> values_{};
  uint32_t exposure_flags_ = 0;  // KORCAM_FLAG_CAMERA_AE while the camera exposes automatically
  bool cooling_on_ = false;
  float cooling_target_ = 0;
  float temperature_start_ = 0;
  Clock::time_point temperature_since_;

  Geometry stream_geometry_;
  float rate_ = 0;
  NoiseTable noise_;
  std::vector<uint8_t> column_offsets_;
  std::shared_ptr<const Specimen> specimen_;
  uint32_t frame_counter_ = 0;

  bool streaming_ = false;
  int32_t stream_mode_ = KORCAM_STREAM_STOP;
  KORCAM_WINDOW window_ = nullptr;
  uint64_t epoch_ = 0;  // changes whenever queued frames become stale
  Clock::time_point next_frame_;
  std::deque<Frame> queue_;
  std::vector<std::vector<uint8_t>> spare_buffers_;
  std::deque<Clock::time_point> deliveries_;
  KORCAM_FRAME_INFO video_info_{};
  bool have_video_info_ = false;
  float video_timeout_ms_ = 0;
  float still_timeout_ms_ = 0;
  // Time the delivery thread spent computing pixels: a real sensor makes its frame whatever the
  // host's load, so time-outs do not count this (up to a ceiling only a hang reaches).
  Clock::duration rendering_total_{};
  Clock::time_point rendering_since_;
  bool rendering_ = false;
  uint64_t aborts_ = 0;
  int64_t grabs_ = 0;
  int64_t delivered_ = 0;

  bool sdk_ae_ = false;
  uint8_t ae_target_ = 128;
  int32_t ae_x_ = 0, ae_y_ = 0, ae_w_ = 0, ae_h_ = 0;
  float ae_flicker_ms_ = 0;

  bool fast_mode_ = false;
  Geometry fast_geometry_;
  float fast_delay_ms_ = 0;
  enum class Trigger { None, Pending, Ready } trigger_ = Trigger::None;
  Clock::time_point ready_at_;
  Job pending_still_;
  Frame still_;
  KORCAM_FRAME_INFO still_info_{};
  bool have_still_info_ = false;

  std::vector<std::shared_ptr<Callback>> callbacks_;
  int32_t next_callback_id_ = 0;

  std::thread worker_;
  std::atomic<std::thread::id> worker_id_{};
  bool quit_ = false;
};

}  // namespace korcam
