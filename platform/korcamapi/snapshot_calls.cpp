// Single stills and the raw callbacks of fast frames, built on the camera's fast-frame mode.

#include "platform/korcamapi/api_support.h"

using korcam::Device;
using korcam::Status;
using namespace korcam::api;

extern "C" {

// Begins fast-frame mode, reads one frame and ends the mode again, all before returning. A failed
// begin returns at once, with no matching end.
int32_t korcam_take_snapshot(KORCAM_HANDLE camera, const KORCAM_SNAPSHOT* snapshot, void* buffer) {
  auto d = camera_of(camera);
  if (!d) return 0;
  if (!snapshot || !buffer) return finish(KORCAM_ERR_INVALID_ARGUMENT);
  if (Status s = d->fast_frames_begin(*snapshot)) return finish(s);
  const Status read = d->fast_frame_read(static_cast<uint8_t*>(buffer));
  // Ends the mode even after a failed read, so the camera is not left in it. If both calls fail,
  // the read error is the one reported.
  const Status end = d->fast_frames_end();
  return finish(read ? read : end);
}

int32_t korcam_add_still_callback(KORCAM_HANDLE camera, KORCAM_RAW_CALLBACK callback, void* context) {
  auto d = camera_of(camera);
  if (!d) return -1;
  // Stays -1 unless registration succeeds, so -1 is the failure value here, where the other calls
  // return 0.
  int32_t id = -1;
  const Status s =
      d->add_callback(Device::CallbackKind::Still, reinterpret_cast<void*>(callback), context, 0, camera, id);
  return finish(s) ? id : -1;
}

int32_t korcam_remove_still_callback(KORCAM_HANDLE camera, int32_t id) {
  auto d = camera_of(camera);
  return d ? finish(d->remove_callback(Device::CallbackKind::Still, id)) : 0;
}

}  // extern "C"
