#include <algorithm>
#include <vector>

#include "pellcam/camera.h"

namespace pellcam {

long EnumCameras(unsigned long* serials) {
  const int32_t count = korcam_camera_count();
  if (count <= 0) return count;
  // The caller's array holds kMaxCameras entries; more cameras are not listed.
  const int32_t wanted = std::min<int32_t>(count, kMaxCameras);
  std::vector<KORCAM_VERSION> records(static_cast<size_t>(wanted));
  const int32_t filled = korcam_enum_versions(records.data(), wanted);
  // A camera unplugged between the two calls leaves fewer records.
  const int32_t n = std::clamp<int32_t>(filled, 0, wanted);
  for (int32_t i = 0; i < n; ++i) serials[i] = records[static_cast<size_t>(i)].serial;
  return n;
}

}  // namespace pellcam
