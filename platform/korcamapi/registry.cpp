/*
 * Tracks which simulated cameras are attached and which handles are open on them, and keeps one
 * last-error code per thread. Cameras come from the startup configuration, a replaced list or a
 * later plug; opening one maps a new token to it and raises its open count. Closing the last
 * handle releases the camera. An unplugged camera leaves the attached list but lives on through
 * its handles' shared pointers. All maps and lists are read and changed under one mutex.
 */
#include "platform/korcamapi/registry.h"

#include <algorithm>

namespace korcam {
namespace {
thread_local int32_t t_last_error = KORCAM_ERR_NONE;
}

void set_last_error(int32_t code) { t_last_error = code; }
int32_t last_error() { return t_last_error; }

// Built on the first call; the language guarantees a single construction even if several threads
// arrive together.
Registry& Registry::instance() {
  static Registry registry;
  return registry;
}

Registry::Registry() {
  for (const auto& config : startup_cameras()) attached_.push_back(make_device(config, next_serial_++));
}

// The counter advances in the callers even when the entry brings its own serial: if the second of
// three startup cameras has one, the third still gets 1003.
std::shared_ptr<Device> Registry::make_device(const CameraConfig& config, uint32_t default_serial) {
  return std::make_shared<Device>(config, config.serial_given ? config.serial : default_serial);
}

// Needs mutex_ held. Removed cameras are dropped first, so later ones move up a position. The
// result is a copy that stays usable after unlocking.
std::vector<std::shared_ptr<Device>> Registry::attached_locked() {
  std::erase_if(attached_, [](const auto& d) { return d->removed(); });
  return attached_;
}

int32_t Registry::camera_count() {
  std::lock_guard lock(mutex_);
  // A non-zero fault code is returned in place of the count until fail_count(0) clears it.
  if (count_fault_ != 0) return count_fault_;
  return static_cast<int32_t>(attached_locked().size());
}

int32_t Registry::enum_versions(KORCAM_VERSION* records, int32_t n) {
  std::vector<std::shared_ptr<Device>> list;
  {
    std::lock_guard lock(mutex_);
    list = attached_locked();
  }
  // Tested before the pointer, so a call asking for no records succeeds even with a null array.
  if (n <= 0) return 0;
  if (!records) {
    set_last_error(KORCAM_ERR_INVALID_ARGUMENT);
    return -1;
  }
  const int32_t filled = std::min(n, static_cast<int32_t>(list.size()));
  for (int32_t i = 0; i < filled; ++i) records[i] = list[i]->version_record();
  return filled;
}

// Positions count from 1. A camera may be opened several times, each time with its own token. The
// device is queried with mutex_ held, so open_fails() must not call back into the registry.
KORCAM_HANDLE Registry::open(int32_t index, Status& status) {
  std::lock_guard lock(mutex_);
  const auto list = attached_locked();
  if (index < 1 || index > static_cast<int32_t>(list.size())) {
    status = KORCAM_ERR_INVALID_ARGUMENT;
    return nullptr;
  }
  const auto& device = list[index - 1];
  if (device->open_fails()) {
    status = KORCAM_ERR_OPEN_FAILED;
    return nullptr;
  }
  KORCAM_HANDLE handle = new korcam_camera{};
  handles_.emplace(handle, device);
  // A new entry starts at 0. The raw pointer stays valid as a key because handles_ holds the
  // device while its count exists.
  ++open_counts_[device.get()];
  status = KORCAM_ERR_NONE;
  return handle;
}

Status Registry::close(KORCAM_HANDLE handle) {
  std::shared_ptr<Device> device;
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) return KORCAM_ERR_INVALID_HANDLE;
    device = it->second;
    const auto count = open_counts_.find(device.get());
    last = count->second == 1;
    // Refused before anything is changed, so the handle stays open and can be closed later from
    // another thread.
    if (last && device->on_delivery_thread()) return KORCAM_ERR_BUSY;
    handles_.erase(it);
    if (last) {
      open_counts_.erase(count);
    } else {
      --count->second;
    }
  }
  // Runs without mutex_; the local shared pointer keeps the device alive although its map entry is
  // gone.
  device->remove_callbacks_of(handle);
  if (last) device->release();
  delete handle;  // only now, so that no later open reuses the address while its callbacks go
  return KORCAM_ERR_NONE;
}

// The returned pointer keeps the camera alive for the caller even if the handle is closed
// meanwhile.
std::shared_ptr<Device> Registry::device(KORCAM_HANDLE handle) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : it->second;
}

// Parses the whole list before touching any state, so a bad entry leaves the present cameras in
// place. The error pointer may be null for the count limit.
bool Registry::set_cameras(const std::string& list, std::string* error) {
  std::vector<CameraConfig> configs;
  for (const auto& entry : split_entries(list)) {
    CameraConfig c;
    if (configs.size() == kMaxCameras) {
      if (error) *error = "more than " + std::to_string(kMaxCameras) + " cameras";
      return false;
    }
    if (!parse_camera(entry, c, error)) return false;
    configs.push_back(c);
  }
  std::vector<std::shared_ptr<Device>> old;
  {
    std::lock_guard lock(mutex_);
    old.swap(attached_);
    // Numbering restarts, so the same list gets the same default serials each time.
    next_serial_ = 1001;
    for (const auto& c : configs) attached_.push_back(make_device(c, next_serial_++));
  }
  for (const auto& d : old) d->unplug();
  return true;
}

bool Registry::plug(const std::string& entry, std::string* error) {
  CameraConfig c;
  if (!parse_camera(entry, c, error)) return false;
  std::lock_guard lock(mutex_);
  if (attached_.size() >= kMaxCameras) {
    if (error) *error = "more than " + std::to_string(kMaxCameras) + " cameras";
    return false;
  }
  attached_.push_back(make_device(c, next_serial_++));
  return true;
}

bool Registry::configure(int32_t index, const std::string& options, std::string* error) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(mutex_);
    const auto list = attached_locked();
    if (index < 1 || index > static_cast<int32_t>(list.size())) {
      if (error) *error = "no camera at position " + std::to_string(index);
      return false;
    }
    device = list[index - 1];
  }
  return device->configure(options, error) == KORCAM_ERR_NONE;
}

// Only tells the device; the list entry goes at a later attached_locked() call, once removed()
// reports true.
bool Registry::unplug(int32_t index) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(mutex_);
    const auto list = attached_locked();
    if (index < 1 || index > static_cast<int32_t>(list.size())) return false;
    device = list[index - 1];
  }
  device->unplug();
  return true;
}

void Registry::fail_count(int32_t code) {
  std::lock_guard lock(mutex_);
  count_fault_ = code;
}

std::vector<std::shared_ptr<Device>> Registry::devices() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Device>> list = attached_;
  for (const auto& [handle, device] : handles_) {
    // A camera that is attached, or open through several handles, is listed once.
    if (std::find(list.begin(), list.end(), device) == list.end()) list.push_back(device);
  }
  return list;
}

}  // namespace korcam
