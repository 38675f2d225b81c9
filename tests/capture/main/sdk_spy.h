#pragma once
// A spy on the SDK calls of the console: sdk_spy.cpp defines the recorded functions in the test
// program, so the console's calls reach them first; each records and passes the call on to the
// simulated SDK. It can also refuse calls and keep copies of the frames the SDK handed out.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/korcamapi/korcamapi.h"

namespace kp::capture::test {

struct SpyCall {
  std::string fn;   // "set_property", "set_format", "stream", "reset", "save", "take_video", "shift", "snapshot"
  int32_t id = 0;   // property id, stream mode, frame count
  float value = 0;  // property value, format rate
  uint32_t flags = 0;
  KORCAM_FRAME_FORMAT format{};
  KORCAM_SNAPSHOT snapshot{};
  std::string path;
  int32_t result = 0;
};

class SdkSpy {
 public:
  static SdkSpy& Get();
  void Clear();
  std::vector<SpyCall> Calls();
  void Record(const SpyCall& call);
  // The calls of one function, in order.
  std::vector<SpyCall> Calls(const std::string& fn);
  // Frames the SDK delivered to the console through korcam_take_video (non-null buffers) and fast
  // frame reads, one vector each, in order.
  std::vector<std::vector<uint8_t>> Frames();

  std::atomic<int32_t> failSetFormat{0};  // that many next korcam_set_format calls fail
  std::atomic<int32_t> failSave{0};       // that many next image writes fail
  std::function<void(const SpyCall&)> observer;

 private:
  std::mutex m_mutex;
  std::vector<SpyCall> m_calls;
  std::vector<std::vector<uint8_t>> m_frames;
  friend void TapFrame(const void* data, size_t bytes);
};

void TapFrame(const void* data, size_t bytes);

}  // namespace kp::capture::test
