// Test hooks of korcamapi_sim.h (the model table lives in models.cpp).

#include <algorithm>

#include "platform/korcamapi/api_support.h"
#include "platform/korcamapi/clock.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace korcam_sim {

bool set_cameras(const std::string& list, std::string* error) {
  return korcam::Registry::instance().set_cameras(list, error);
}

// A false result from any of the registry hooks is passed straight through, with the reason left
// to the registry's error string.
bool plug(const std::string& camera, std::string* error) { return korcam::Registry::instance().plug(camera, error); }

bool configure(int32_t index, const std::string& options, std::string* error) {
  return korcam::Registry::instance().configure(index, options, error);
}

bool unplug(int32_t index) { return korcam::Registry::instance().unplug(index); }

void fail_camera_count(int32_t code) { korcam::Registry::instance().fail_count(code); }

bool render_frame(KORCAM_HANDLE camera, uint32_t frame_number, void* buffer) {
  auto d = korcam::api::camera_of(camera);
  // A handle that camera_of does not resolve gives false here without finish() being called.
  return d && korcam::api::finish(d->render(frame_number, static_cast<uint8_t*>(buffer)));
}

void drive_clock(bool driven) {
  korcam::drive_clock(driven);
  for (const auto& d : korcam::Registry::instance().devices()) d->clock_moved();
}

// Time moves in steps, not one jump. If the target is 100 ms ahead and devices report 30 and 45,
// the clock goes to 30 first, then every device is asked again.
void advance_clock(double ms) {
  using korcam::Clock;
  // Written as !(ms >= 0) so that NaN is refused along with negative values.
  if (!korcam::clock_driven() || !(ms >= 0)) return;
  const auto target =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
  for (;;) {
    // Fetched anew on each pass, so a camera added or removed meanwhile is noticed.
    const auto devices = korcam::Registry::instance().devices();
    const auto now = Clock::now();
    auto next = target;
    for (const auto& d : devices) next = std::min(next, d->settle(now));
    // Tested after settle(), so devices also settle at the target time itself.
    if (now >= target) return;
    korcam::set_driven_time(next);
    for (const auto& d : devices) d->clock_moved();
  }
}

}  // namespace korcam_sim
