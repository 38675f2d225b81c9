#pragma once
// Helpers of the C entry points (api*.cpp; later SDK areas add files of their own using these).

#include <memory>

#include "platform/korcamapi/registry.h"

namespace korcam::api {

// The camera of an open handle; null (last error KORCAM_ERR_INVALID_HANDLE) otherwise.
inline std::shared_ptr<Device> camera_of(KORCAM_HANDLE handle) {
  auto device = Registry::instance().device(handle);
  if (!device) set_last_error(KORCAM_ERR_INVALID_HANDLE);
  return device;
}

// The C result of a status: 1 on success, else 0 with the last error set.
inline int32_t finish(Status status) {
  if (status == KORCAM_ERR_NONE) return 1;
  set_last_error(status);
  return 0;
}

}  // namespace korcam::api
