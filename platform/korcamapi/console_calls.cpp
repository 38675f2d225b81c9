// Register reads of the simulated cameras. The register block holds only what callers read: bank 4
// from address 71, the second FPGA's version (major, minor).

#include "platform/korcamapi/api_support.h"

using namespace korcam;
using namespace korcam::api;

extern "C" {

int32_t korcam_read_register(KORCAM_HANDLE camera, int32_t bank, int32_t address, int32_t n, void* buffer) {
  auto d = camera_of(camera);
  if (!d) return 0;
  KORCAM_VERSION v{};
  if (Status s = d->version(v)) return finish(s);
  static constexpr uint8_t kBank4[] = {3, 2};  // from address 71
  if (bank != 4 || address < 71 || n <= 0 || !buffer || address - 71 + n > static_cast<int32_t>(sizeof kBank4))
    return finish(KORCAM_ERR_NOT_SUPPORTED);
  auto* out = static_cast<uint8_t*>(buffer);
  for (int32_t i = 0; i < n; ++i) out[i] = kBank4[address - 71 + i];
  return 1;
}

}  // extern "C"
