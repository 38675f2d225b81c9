#pragma once
// The attached cameras and the open handles, process-wide; and the thread's last error.
// Loaded from the environment on first use (config.h). One mutex guards the lists; Device calls
// are made after it is released.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/korcamapi/device.h"
#include "platform/korcamapi/korcamapi.h"

// Handle tokens: a handle is the address of one of these, live between open and close.
struct korcam_camera {
  char unused;
};

namespace korcam {

void set_last_error(int32_t code);
int32_t last_error();

class Registry {
 public:
  static Registry& instance();

  int32_t camera_count();
  int32_t enum_versions(KORCAM_VERSION* records, int32_t n);
  KORCAM_HANDLE open(int32_t index, Status& status);
  Status close(KORCAM_HANDLE handle);
  // The camera of an open handle, or null.
  std::shared_ptr<Device> device(KORCAM_HANDLE handle);

  bool set_cameras(const std::string& list, std::string* error);
  bool plug(const std::string& entry, std::string* error);
  bool configure(int32_t index, const std::string& options, std::string* error);
  bool unplug(int32_t index);
  void fail_count(int32_t code);
  // Every camera still in use: the attached ones and the unplugged ones with open handles.
  std::vector<std::shared_ptr<Device>> devices();

 private:
  Registry();
  std::vector<std::shared_ptr<Device>> attached_locked();
  std::shared_ptr<Device> make_device(const CameraConfig& config, uint32_t default_serial);

  std::mutex mutex_;
  std::vector<std::shared_ptr<Device>> attached_;
  std::map<KORCAM_HANDLE, std::shared_ptr<Device>> handles_;
  std::map<const Device*, int> open_counts_;
  uint32_t next_serial_ = 1001;
  int32_t count_fault_ = 0;
};

}  // namespace korcam
