// The region of interest and decimation, each applied by a stream restart.
#include <algorithm>
#include <chrono>
#include <utility>

#include "pellcam/camera.h"
#include "pellcam/internal.h"

namespace pellcam {

namespace {

constexpr int kSmallestRegion = 128;  // pixels in each direction

}  // namespace

// Normalises the caller's rectangle, writes the outcome back through the pointer and restarts the
// stream with it. Null does nothing.
void CPellixVision::Crop(CRect* region) {
  if (!region) return;
  {
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    CRect r = *region;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, sensor_width);
    r.bottom = std::min(r.bottom, sensor_height);
    // A rectangle wholly off the sensor has a width or height of zero or less once clipped, so it
    // ends as the full sensor too.
    if (r.Width() < kSmallestRegion || r.Height() < kSmallestRegion) r = CRect{0, 0, sensor_width, sensor_height};
    // Sides are rounded down to multiples of 16 and the region is centred, so the requested
    // position is lost: on a sensor 1280 wide, 100 to 600 becomes 392 to 888.
    if (quad_tap) {
      const int w = r.Width() / 16 * 16, h = r.Height() / 16 * 16;
      r.left = (sensor_width - w) / 2;
      r.top = (sensor_height - h) / 2;
      r.right = r.left + w;
      r.bottom = r.top + h;
    }
    *region = r;

    const int wasSnapshot = snapshot_preview;
    if (wasSnapshot) PreviewInSnapshotMode(0);
    request_left = r.left;
    request_top = r.top;
    request_width = r.Width();
    request_height = r.Height();
    if (decimation_kind < 2) decimation = 1;
    _restart_stream();
    // Entered again after the restart, because the snapshot record copies the frame fields when
    // the mode begins.
    if (wasSnapshot) PreviewInSnapshotMode(1);
  }
  YieldAfterUnlock();
}

// Toggles: a second call goes back to no decimation.
void CPellixVision::Decimate(CRect* region) {
  {
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    const int wasSnapshot = snapshot_preview;
    if (wasSnapshot) PreviewInSnapshotMode(0);
    decimation = decimation == 1 ? decimation_factor : 1;
    if (decimation_kind < 2) {
      int w = sensor_width, h = sensor_height;
      // With a sensor 1300 wide and a decimation of 2 the step is 64, so 1280 columns are used.
      if (decimation > 1) {
        const int step = 32 * decimation;
        w = sensor_width / step * step;
        h = sensor_height / step * step;
      }
      request_left = request_top = 0;
      request_width = w;
      request_height = h;
      frame_x = frame_y = 0;
      frame_width = w;
      frame_height = h;
      margin_x = margin_y = 0;
    }
    if (region) *region = CRect{request_left, request_top, request_left + request_width, request_top + request_height};
    _restart_stream();
    if (wasSnapshot) PreviewInSnapshotMode(1);
  }
  YieldAfterUnlock();
}

}  // namespace pellcam
