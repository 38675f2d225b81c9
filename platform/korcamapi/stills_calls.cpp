// Pixel-shift captures: korcam_shift_scan on the caller's thread, korcam_shift_capture on a thread of
// the SDK's own that reports progress.

#include <thread>

#include "platform/korcamapi/api_support.h"

using namespace korcam;
using namespace korcam::api;

extern "C" {

// Runs the same shift_capture as korcam_shift_capture, but with no progress callback or context.
int32_t korcam_shift_scan(KORCAM_HANDLE camera, const KORCAM_FRAME_FORMAT* format, void* rgb24, int32_t subframes) {
  auto d = camera_of(camera);
  if (!d) return 0;
  if (!format) return finish(KORCAM_ERR_INVALID_ARGUMENT);
  return finish(d->shift_capture(*format, subframes, static_cast<uint8_t*>(rgb24), nullptr, nullptr));
}

int32_t korcam_shift_capture(KORCAM_HANDLE camera, const KORCAM_FRAME_FORMAT* format, void* rgb24, int32_t subframes,
                             KORCAM_PROGRESS_CALLBACK progress, void* context) {
  auto d = camera_of(camera);
  if (!d) return 0;
  if (!format) return finish(KORCAM_ERR_INVALID_ARGUMENT);
  // The join below blocks the calling thread until the capture ends, which would hold up delivery
  // if this were the delivery thread.
  if (d->on_delivery_thread()) return finish(KORCAM_ERR_BUSY);
  Status status = KORCAM_ERR_NONE;
  // The lambda captures locals and parameters by reference, so the thread must be joined before
  // this function returns. The join also makes the worker's write to status visible here.
  std::thread worker(
      [&] { status = d->shift_capture(*format, subframes, static_cast<uint8_t*>(rgb24), progress, context); });
  worker.join();
  return finish(status);
}

}  // extern "C"
