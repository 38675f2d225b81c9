/*
 * Passes the engines' camera calls to korcamapi with arguments and results unchanged, and builds
 * the default environment through which engines sleep and report. The forwarding object keeps no
 * state of its own, so one shared instance can serve several camera handles. The message box
 * handler is the one piece of changeable shared data: SetEngineMessageBox stores it under a mutex,
 * and the default messageBox looks it up anew at each call.
 */
#include "capture/tools/engines/engine_sdk.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace kp::capture {

int32_t EngineSdk::GetFormat(KORCAM_HANDLE c, KORCAM_FRAME_FORMAT* f, float* rate) {
  return korcam_get_format(c, f, rate);
}
int32_t EngineSdk::SetFormat(KORCAM_HANDLE c, const KORCAM_FRAME_FORMAT* f, float rate) {
  return korcam_set_format(c, f, rate);
}
int32_t EngineSdk::GetProperty(KORCAM_HANDLE c, int32_t id, float* value, uint32_t* flags) {
  return korcam_get_property(c, id, value, flags);
}
int32_t EngineSdk::CameraId(KORCAM_HANDLE c, int32_t* id) { return korcam_camera_id(c, id); }
int32_t EngineSdk::ProcessedFormat(KORCAM_HANDLE c, int32_t* format) { return korcam_processed_format(c, format); }
int32_t EngineSdk::AddFrameCallback(KORCAM_HANDLE c, KORCAM_FRAME_CALLBACK cb, void* ctx, int32_t format) {
  return korcam_add_frame_callback(c, cb, ctx, format);
}
int32_t EngineSdk::RemoveFrameCallback(KORCAM_HANDLE c, int32_t id) { return korcam_remove_frame_callback(c, id); }
int32_t EngineSdk::AddStreamCallback(KORCAM_HANDLE c, KORCAM_RAW_CALLBACK cb, void* ctx) {
  return korcam_add_stream_callback(c, cb, ctx);
}
int32_t EngineSdk::RemoveStreamCallback(KORCAM_HANDLE c, int32_t id) { return korcam_remove_stream_callback(c, id); }
int32_t EngineSdk::AddStillCallback(KORCAM_HANDLE c, KORCAM_RAW_CALLBACK cb, void* ctx) {
  return korcam_add_still_callback(c, cb, ctx);
}
int32_t EngineSdk::RemoveStillCallback(KORCAM_HANDLE c, int32_t id) { return korcam_remove_still_callback(c, id); }
int32_t EngineSdk::StreamControl(KORCAM_HANDLE c, int32_t mode, KORCAM_WINDOW w) {
  return korcam_stream_control(c, mode, w);
}
int32_t EngineSdk::TakeVideo(KORCAM_HANDLE c, int32_t n, void* buffer) { return korcam_take_video(c, n, buffer); }

EngineSdk* RealEngineSdk() {
  // Built on the first call, which C++ makes safe against concurrent first calls; callers borrow
  // the pointer and must not delete it.
  static EngineSdk sdk;
  return &sdk;
}

namespace {
std::mutex g_boxMutex;
std::function<void(const std::string&, const std::string&)> g_box;
}  // namespace

// Takes effect for environments already handed out too, because they look the handler up when they
// report. An empty function brings back the output to standard error.
void SetEngineMessageBox(std::function<void(const std::string&, const std::string&)> handler) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  g_box = std::move(handler);
}

EngineEnv DefaultEngineEnv() {
  EngineEnv env;
  env.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  env.messageBox = [](const std::string& text, const std::string& caption) {
    std::function<void(const std::string&, const std::string&)> box;
    {
      // The handler is copied under the lock but called after it is released. A modal box can stay
      // open for long, and a handler that itself called SetEngineMessageBox would deadlock on this
      // non-recursive mutex.
      std::lock_guard<std::mutex> lock(g_boxMutex);
      box = g_box;
    }
    if (box)
      box(text, caption);
    else
      std::fprintf(stderr, "%s\n", text.c_str());
  };
  env.debugOut = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
  return env;
}

}  // namespace kp::capture
