// The simulated cameras' list (KORCAM_SIM_CAMERAS, KORCAM_SIM_CONFIG and the
// test hooks): every entry parses or is refused; a start-up list attaches at
// most 128 cameras, each of a known model.
#include "fuzz/fuzz_support.h"
#include "platform/korcamapi/config.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const std::string& entry : korcam::split_entries(text)) {
    FUZZ_CHECK(!entry.empty());
    korcam::CameraConfig c;
    std::string error;
    if (korcam::parse_camera(entry, c, &error)) {
      FUZZ_CHECK(c.model != nullptr);
      FUZZ_CHECK(c.interface_type >= 1 && c.interface_type <= 4);
      FUZZ_CHECK(c.noise_percent >= 0 && c.noise_percent <= 100);
    } else {
      FUZZ_CHECK(!error.empty());
    }
  }
  if (std::memchr(data, 0, size) == nullptr) {
    setenv("KORCAM_SIM_CAMERAS", text.c_str(), 1);
    const auto cameras = korcam::startup_cameras();
    FUZZ_CHECK(cameras.size() <= korcam::kMaxCameras);
    for (const auto& c : cameras) FUZZ_CHECK(c.model != nullptr);
  }
  return 0;
}
