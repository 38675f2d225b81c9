/*
 * Replaces the camera SDK with fields and maps, so engine tests run without a camera or a second
 * thread. A test sets the result fields, lets the engine register its callbacks, then delivers
 * frames itself, either through the helper for processed frames or by calling the stored raw
 * callbacks. Setting a format also changes what later queries return and how large the frames of a
 * video capture are. A companion environment counts sleeps and keeps message texts, so waiting
 * loops finish at once and their output can be compared.
 */
#pragma once
// A synchronous stand-in for the SDK calls of the frame engines: formats and results are set by the
// test, registrations are kept so the test delivers frames itself on its own thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "capture/tools/engines/engine_sdk.h"

namespace kp::capture::test {

class StubSdk : public EngineSdk {
 public:
  KORCAM_FRAME_FORMAT format{0, 0, 640, 480, KORCAM_PIXEL_GREY8, 1, 0, 1, 0};
  bool formatOk = true;
  int32_t processedFormat = KORCAM_PIXEL_RGB24;
  bool processedOk = true;
  bool refuseAdd = false;
  bool refuseRemove = false;
  std::map<int32_t, float> properties;  // readable properties
  int32_t modelId = 453;
  // One counter serves all three callback maps, so an id given to a frame callback never turns up
  // as a stream or still id. A refused registration returns -1 and uses up no id.
  int32_t nextId = 0;
  std::map<int32_t, std::pair<KORCAM_FRAME_CALLBACK, void*>> frameCallbacks;
  std::map<int32_t, std::pair<KORCAM_RAW_CALLBACK, void*>> streamCallbacks, stillCallbacks;
  uint32_t colourFlags = KORCAM_FLAG_LOW_BYTE_FIRST;

  int32_t GetFormat(KORCAM_HANDLE, KORCAM_FRAME_FORMAT* f, float* rate) override {
    if (!formatOk) return 0;
    *f = format;
    if (rate) *rate = 10.0f;
    return 1;
  }
  // An id missing from the map fails and leaves both outputs as the caller had them. Only the
  // colour property reports flags; the others give 0.
  int32_t GetProperty(KORCAM_HANDLE, int32_t id, float* value, uint32_t* flags) override {
    auto it = properties.find(id);
    if (it == properties.end()) return 0;
    *value = it->second;
    if (flags) *flags = id == KORCAM_PROP_COLOUR ? colourFlags : 0;
    return 1;
  }
  int32_t CameraId(KORCAM_HANDLE, int32_t* id) override {
    *id = modelId;
    return 1;
  }
  int32_t ProcessedFormat(KORCAM_HANDLE, int32_t* f) override {
    if (!processedOk) return 0;
    *f = processedFormat;
    return 1;
  }
  int32_t AddFrameCallback(KORCAM_HANDLE, KORCAM_FRAME_CALLBACK cb, void* ctx, int32_t) override {
    if (refuseAdd) return -1;
    frameCallbacks[nextId] = {cb, ctx};
    return nextId++;
  }
  // Erasing an unknown or already removed id returns 0, the same result as a refusal.
  int32_t RemoveFrameCallback(KORCAM_HANDLE, int32_t id) override {
    if (refuseRemove) return 0;
    return frameCallbacks.erase(id) ? 1 : 0;
  }
  int32_t AddStreamCallback(KORCAM_HANDLE, KORCAM_RAW_CALLBACK cb, void* ctx) override {
    if (refuseAdd) return -1;
    streamCallbacks[nextId] = {cb, ctx};
    return nextId++;
  }
  int32_t RemoveStreamCallback(KORCAM_HANDLE, int32_t id) override { return streamCallbacks.erase(id) ? 1 : 0; }
  int32_t AddStillCallback(KORCAM_HANDLE, KORCAM_RAW_CALLBACK cb, void* ctx) override {
    if (refuseAdd) return -1;
    stillCallbacks[nextId] = {cb, ctx};
    return nextId++;
  }
  int32_t RemoveStillCallback(KORCAM_HANDLE, int32_t id) override { return stillCallbacks.erase(id) ? 1 : 0; }

  // Stream and calibration calls, recorded; TakeVideo fills frames from `scene` (null: zeros).
  std::vector<std::string> calls;
  std::vector<KORCAM_FRAME_FORMAT> setFormats;
  bool failTake = false;
  bool failSetFormat = false;
  std::function<void(int32_t frameIndex, uint8_t* frame, const KORCAM_FRAME_FORMAT& f)> scene;
  int32_t framesTaken = 0;
  // The call is logged before the failure check, so a refused format shows up in the call list but
  // not among the accepted formats, and the current format stays.
  int32_t SetFormat(KORCAM_HANDLE, const KORCAM_FRAME_FORMAT* f, float) override {
    calls.push_back("set_format");
    if (failSetFormat) return 0;
    setFormats.push_back(*f);
    format = *f;
    return 1;
  }
  int32_t StreamControl(KORCAM_HANDLE, int32_t mode, KORCAM_WINDOW) override {
    calls.push_back("stream " + std::to_string(mode));
    return 1;
  }
  // Frames lie back to back: at 640 x 480, 8-bit grey and subsampling 1, each takes 307200 bytes
  // and frame 2 starts at 614400. Both subsampling values must be nonzero because they divide. The
  // frame index runs on across calls, and without a scene the buffer is left untouched.
  int32_t TakeVideo(KORCAM_HANDLE, int32_t n, void* buffer) override {
    calls.push_back("take " + std::to_string(n));
    if (failTake) return 0;
    const size_t bytes = static_cast<size_t>(format.width / format.subsample_x) * (format.height / format.subsample_y) *
                         (format.pixel_format == KORCAM_PIXEL_GREY16 ? 2 : 1);
    for (int32_t k = 0; k < n; ++k, ++framesTaken)
      if (buffer && scene) scene(framesTaken, static_cast<uint8_t*>(buffer) + k * bytes, format);
    return 1;
  }

  // Hands a processed frame to every registered processed-frame callback.
  void DeliverProcessed(std::vector<uint8_t>& frame) {
    // Iterating over a copy lets a callback unregister itself without invalidating the loop; one
    // removed during the delivery is still called this time.
    auto copy = frameCallbacks;
    for (auto& [id, c] : copy) c.first(c.second, frame.data(), static_cast<uint32_t>(frame.size()), processedFormat);
  }
};

// An environment that records instead of sleeping and showing.
struct RecordingEnv {
  int sleeps = 0;
  std::vector<std::string> boxes, debug;
  std::function<void(int)> onSleep;
  // The functions hold a pointer to this object, so it must outlive the returned environment and
  // must not be moved. The sleep hook receives the count after the increment, 1 for the first
  // sleep.
  EngineEnv Env() {
    EngineEnv e;
    e.sleep = [this](int) {
      ++sleeps;
      if (onSleep) onSleep(sleeps);
    };
    e.messageBox = [this](const std::string& t, const std::string&) { boxes.push_back(t); };
    e.debugOut = [this](const std::string& t) { debug.push_back(t); };
    return e;
  }
};

inline KORCAM_HANDLE FakeCamera() { return reinterpret_cast<KORCAM_HANDLE>(0x1); }

}  // namespace kp::capture::test
