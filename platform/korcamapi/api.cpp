// The SDK's C functions: cameras, properties, formats, streaming, callbacks, fast frames and auto
// exposure. Each looks up the handle's camera and maps its status to the C result and last error.

#include <algorithm>
#include <cmath>

#include "platform/korcamapi/api_support.h"

using korcam::Device;
using korcam::Registry;
using korcam::Status;
using korcam::api::camera_of;
using korcam::api::finish;

namespace {
// A getter of one value: the value reaches the caller only when the camera gave it.
template <typename T, typename Get>
int32_t read_value(KORCAM_HANDLE camera, T* out, Get get) {
  // The shared pointer in d keeps the Device object alive until the call returns, even if the
  // handle is closed on another thread meanwhile.
  auto d = camera_of(camera);
  // camera_of has already stored KORCAM_ERR_INVALID_HANDLE, so the entry points return their
  // failure value directly instead of going through finish.
  if (!d) return 0;
  T v{};
  const Status s = get(*d, v);
  // A null out is accepted: the getter still runs and its status is still reported.
  if (!s && out) *out = v;
  return finish(s);
}
}  // namespace

extern "C" {

// The count itself is the result, so it does not pass through finish, which would turn it into 0
// or 1.
int32_t korcam_camera_count(void) { return Registry::instance().camera_count(); }

int32_t korcam_enum_versions(KORCAM_VERSION* records, int32_t n) {
  return Registry::instance().enum_versions(records, n);
}

KORCAM_HANDLE korcam_open(int32_t index) {
  Status status = KORCAM_ERR_NONE;
  KORCAM_HANDLE h = Registry::instance().open(index, status);
  // The handle is the result here, so the registry hands its reason back through status, and it is
  // stored only when no handle came back.
  if (!h) korcam::set_last_error(status);
  return h;
}

// Asks the registry directly rather than camera_of, because the handle itself is being given up;
// the registry's status covers a bad handle.
int32_t korcam_close(KORCAM_HANDLE camera) { return finish(Registry::instance().close(camera)); }

int32_t korcam_camera_versions(KORCAM_HANDLE camera, KORCAM_VERSION* record) {
  return read_value(camera, record, [](Device& d, KORCAM_VERSION& v) { return d.version(v); });
}

int32_t korcam_camera_id(KORCAM_HANDLE camera, int32_t* model_id) {
  return read_value(camera, model_id, [](Device& d, int32_t& v) { return d.model_id(v); });
}

int32_t korcam_interface_type(KORCAM_HANDLE camera, int32_t* type) {
  return read_value(camera, type, [](Device& d, int32_t& v) { return d.interface_type(v); });
}

int32_t korcam_reset_camera(KORCAM_HANDLE camera) {
  auto d = camera_of(camera);
  return d ? finish(d->reset()) : 0;
}

int32_t korcam_get_property(KORCAM_HANDLE camera, int32_t id, float* value, uint32_t* flags) {
  auto d = camera_of(camera);
  return d ? finish(d->get_property(id, value, flags)) : 0;
}

int32_t korcam_set_property(KORCAM_HANDLE camera, int32_t id, float value, uint32_t flags) {
  auto d = camera_of(camera);
  return d ? finish(d->set_property(id, value, flags)) : 0;
}

int32_t korcam_property_range(KORCAM_HANDLE camera, int32_t id, float* minimum, float* maximum, float* default_value,
                              uint32_t* flags) {
  auto d = camera_of(camera);
  if (!d) return 0;
  korcam::PropertyRange r;
  const Status s = d->property_range(id, r);
  // Each output pointer may be null on its own. The values are copied only on success, so after a
  // failure the caller's variables keep what they held.
  if (!s) {
    if (minimum) *minimum = r.minimum;
    if (maximum) *maximum = r.maximum;
    if (default_value) *default_value = r.default_value;
    if (flags) *flags = r.flags;
  }
  return finish(s);
}

int32_t korcam_get_format(KORCAM_HANDLE camera, KORCAM_FRAME_FORMAT* format, float* rate) {
  auto d = camera_of(camera);
  if (!d) return 0;
  KORCAM_FRAME_FORMAT f{};
  float r = 0;
  const Status s = d->get_format(f, r);
  // As in korcam_property_range, both outputs are optional and stay untouched on failure.
  if (!s) {
    if (format) *format = f;
    if (rate) *rate = r;
  }
  return finish(s);
}

int32_t korcam_set_format(KORCAM_HANDLE camera, const KORCAM_FRAME_FORMAT* format, float rate) {
  auto d = camera_of(camera);
  if (!d) return 0;
  // Checked before the dereference below. An invalid handle is reported first, so this error
  // implies that the handle was good.
  if (!format) return finish(KORCAM_ERR_INVALID_ARGUMENT);
  // NaN compares false with every number and could slip past range checks further on, so it is
  // passed as 0.
  return finish(d->set_format(*format, std::isnan(rate) ? 0.0f : rate));
}

int32_t korcam_frame_rates(KORCAM_HANDLE camera, int32_t n, float* rates) {
  auto d = camera_of(camera);
  if (!d) return 0;
  // A null rates is allowed only together with n == 0, the request for the count alone.
  if (n < 0 || (n > 0 && !rates)) return finish(KORCAM_ERR_INVALID_ARGUMENT);
  std::vector<float> list;
  if (Status s = d->frame_rates(list)) return finish(s);
  // Results from here on are counts, not the usual 1 for success. With five rates, n = 0 returns
  // 5, n = 3 copies three and returns 3, and n = 8 copies five and returns 5.
  if (n == 0) return static_cast<int32_t>(list.size());
  const int32_t filled = std::min(n, static_cast<int32_t>(list.size()));
  std::copy_n(list.begin(), filled, rates);
  return filled;
}

int32_t korcam_stream_control(KORCAM_HANDLE camera, int32_t mode, KORCAM_WINDOW window) {
  auto d = camera_of(camera);
  return d ? finish(d->stream_control(mode, window)) : 0;
}

int32_t korcam_stream_state(KORCAM_HANDLE camera, int32_t) {
  auto d = camera_of(camera);
  // The state is returned as the result itself, so failure is -1 here and not 0.
  if (!d) return -1;
  int32_t state = 0;
  if (Status s = d->stream_state(state)) {
    // Called only to store the last error; its result of 0 is dropped.
    finish(s);
    return -1;
  }
  return state;
}

KORCAM_WINDOW korcam_video_window(KORCAM_HANDLE camera) {
  auto d = camera_of(camera);
  if (!d) return nullptr;
  KORCAM_WINDOW w = nullptr;
  // w stays null unless the camera fills it in. The result of finish is dropped, but a failure
  // still reaches the last error, which is how a caller tells it from a null window.
  finish(d->video_window(w));
  return w;
}

int32_t korcam_take_video(KORCAM_HANDLE camera, int32_t n, void* buffer) {
  auto d = camera_of(camera);
  // No buffer size crosses this interface, so the caller must provide room for everything the
  // camera writes.
  return d ? finish(d->take_video(n, static_cast<uint8_t*>(buffer))) : 0;
}

int32_t korcam_video_frame_info(KORCAM_HANDLE camera, KORCAM_FRAME_INFO* info) {
  auto d = camera_of(camera);
  if (!d) return 0;
  if (!info) return finish(KORCAM_ERR_INVALID_ARGUMENT);
  // The flag is the only difference from korcam_still_frame_info: false asks for the video frame's
  // record, true for the still's.
  return finish(d->frame_info(false, *info));
}

int32_t korcam_still_frame_info(KORCAM_HANDLE camera, KORCAM_FRAME_INFO* info) {
  auto d = camera_of(camera);
  if (!d) return 0;
  if (!info) return finish(KORCAM_ERR_INVALID_ARGUMENT);
  return finish(d->frame_info(true, *info));
}

int32_t korcam_frame_rate_now(KORCAM_HANDLE camera, float* fps) {
  return read_value(camera, fps, [](Device& d, float& v) { return d.frame_rate_now(v); });
}

int32_t korcam_set_timeout(KORCAM_HANDLE camera, int32_t which, float ms) {
  auto d = camera_of(camera);
  return d ? finish(d->set_timeout(which, ms)) : 0;
}

int32_t korcam_abort_capture(KORCAM_HANDLE camera) {
  auto d = camera_of(camera);
  return d ? finish(d->abort_capture()) : 0;
}

int32_t korcam_add_stream_callback(KORCAM_HANDLE camera, KORCAM_RAW_CALLBACK callback, void* context) {
  auto d = camera_of(camera);
  if (!d) return -1;
  int32_t id = -1;
  // Both callback types travel through add_callback as void*, so the kind must say which function
  // type to cast back to before the call. The handle goes along with the context, and 0 fills the
  // pixel format, which this callback type does not take.
  const Status s =
      d->add_callback(Device::CallbackKind::Stream, reinterpret_cast<void*>(callback), context, 0, camera, id);
  // The id is returned only on success; on failure finish has stored the reason and the result is
  // -1, so callers must test for -1 and not for 0.
  return finish(s) ? id : -1;
}

int32_t korcam_remove_stream_callback(KORCAM_HANDLE camera, int32_t id) {
  auto d = camera_of(camera);
  // The kind must be the one the callback was added with, as the id is passed on together with it.
  return d ? finish(d->remove_callback(Device::CallbackKind::Stream, id)) : 0;
}

int32_t korcam_add_frame_callback(KORCAM_HANDLE camera, KORCAM_FRAME_CALLBACK callback, void* context,
                                  int32_t pixel_format) {
  auto d = camera_of(camera);
  if (!d) return -1;
  int32_t id = -1;
  // Same path as korcam_add_stream_callback, except that the caller's pixel format is passed on
  // with the callback.
  const Status s = d->add_callback(Device::CallbackKind::Frame, reinterpret_cast<void*>(callback), context,
                                   pixel_format, camera, id);
  return finish(s) ? id : -1;
}

int32_t korcam_remove_frame_callback(KORCAM_HANDLE camera, int32_t id) {
  auto d = camera_of(camera);
  return d ? finish(d->remove_callback(Device::CallbackKind::Frame, id)) : 0;
}

int32_t korcam_processed_format(KORCAM_HANDLE camera, int32_t* pixel_format) {
  return read_value(camera, pixel_format, [](Device& d, int32_t& v) { return d.processed_format(v); });
}

int32_t korcam_fast_frames_begin(KORCAM_HANDLE camera, const KORCAM_SNAPSHOT* snapshot) {
  auto d = camera_of(camera);
  if (!d) return 0;
  // The snapshot is passed on by reference, so a null pointer has to be refused before it is
  // dereferenced.
  if (!snapshot) return finish(KORCAM_ERR_INVALID_ARGUMENT);
  return finish(d->fast_frames_begin(*snapshot));
}

int32_t korcam_fast_frame_trigger(KORCAM_HANDLE camera) {
  auto d = camera_of(camera);
  return d ? finish(d->fast_frame_trigger()) : 0;
}

int32_t korcam_fast_frame_read(KORCAM_HANDLE camera, void* buffer) {
  auto d = camera_of(camera);
  return d ? finish(d->fast_frame_read(static_cast<uint8_t*>(buffer))) : 0;
}

int32_t korcam_fast_frames_end(KORCAM_HANDLE camera) {
  auto d = camera_of(camera);
  return d ? finish(d->fast_frames_end()) : 0;
}

int32_t korcam_auto_exposure_on(KORCAM_HANDLE camera, uint8_t target, int32_t x, int32_t y, int32_t width,
                                int32_t height, float flicker_ms) {
  auto d = camera_of(camera);
  return d ? finish(d->auto_exposure_on(target, x, y, width, height, flicker_ms)) : 0;
}

int32_t korcam_auto_exposure_off(KORCAM_HANDLE camera) {
  auto d = camera_of(camera);
  return d ? finish(d->auto_exposure_off()) : 0;
}

// finish stores an error on failure but does not reset it on success. Read this right after a call
// that reported failure; after a successful one it may still hold an older error.
int32_t korcam_last_error(void) { return korcam::last_error(); }

}  // extern "C"
