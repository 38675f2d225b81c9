#pragma once
// Small helpers shared by the camera library's own sources; not exported.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/korcamapi/korcamapi.h"

namespace pellcam {

// Every lock is left, then the thread yields for 1 ms so a waiting thread gets in.
inline void YieldAfterUnlock() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Relaxed read of a field another thread may write.
template <typename T>
T Ld(const T& v) {
  return std::atomic_ref<T>(const_cast<T&>(v)).load(std::memory_order_relaxed);
}

// The SDK flag word every property write of the library carries.
constexpr uint32_t kWrite = 0x80000000u;

// 16-bit samples come low byte first unless the colour property says otherwise.
inline bool LowByteFirst(KORCAM_HANDLE camera) {
  float value = 0.0f;
  uint32_t flags = 0;
  if (!korcam_get_property(camera, KORCAM_PROP_COLOUR, &value, &flags)) return true;
  return (flags & KORCAM_FLAG_LOW_BYTE_FIRST) != 0;
}

inline uint16_t Swap(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

}  // namespace pellcam
