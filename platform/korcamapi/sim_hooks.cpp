// Test hooks of korcamapi_sim.h (the model table lives in models.cpp).

#include "platform/korcamapi/api_support.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace korcam_sim {

bool set_cameras(const std::string& list, std::string* error) {
  return korcam::Registry::instance().set_cameras(list, error);
}

bool plug(const std::string& camera, std::string* error) { return korcam::Registry::instance().plug(camera, error); }

bool configure(int32_t index, const std::string& options, std::string* error) {
  return korcam::Registry::instance().configure(index, options, error);
}

bool unplug(int32_t index) { return korcam::Registry::instance().unplug(index); }

void fail_camera_count(int32_t code) { korcam::Registry::instance().fail_count(code); }

bool render_frame(KORCAM_HANDLE camera, uint32_t frame_number, void* buffer) {
  auto d = korcam::api::camera_of(camera);
  return d && korcam::api::finish(d->render(frame_number, static_cast<uint8_t*>(buffer)));
}

}  // namespace korcam_sim
