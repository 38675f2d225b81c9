#pragma once
// The camera SDK calls the frame engines make, behind one interface so that tests drive the engines
// through a synchronous stub; EngineSdk itself forwards to korcamapi. Every call has korcamapi's
// meaning and result. Also the engines' injected environment: how they sleep and how they report.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

class EngineSdk {
 public:
  virtual ~EngineSdk() = default;
  virtual int32_t GetFormat(KORCAM_HANDLE c, KORCAM_FRAME_FORMAT* f, float* rate);
  virtual int32_t SetFormat(KORCAM_HANDLE c, const KORCAM_FRAME_FORMAT* f, float rate);
  virtual int32_t GetProperty(KORCAM_HANDLE c, int32_t id, float* value, uint32_t* flags);
  virtual int32_t CameraId(KORCAM_HANDLE c, int32_t* id);
  virtual int32_t ProcessedFormat(KORCAM_HANDLE c, int32_t* format);
  virtual int32_t AddFrameCallback(KORCAM_HANDLE c, KORCAM_FRAME_CALLBACK cb, void* ctx, int32_t format);
  virtual int32_t RemoveFrameCallback(KORCAM_HANDLE c, int32_t id);
  virtual int32_t AddStreamCallback(KORCAM_HANDLE c, KORCAM_RAW_CALLBACK cb, void* ctx);
  virtual int32_t RemoveStreamCallback(KORCAM_HANDLE c, int32_t id);
  virtual int32_t AddStillCallback(KORCAM_HANDLE c, KORCAM_RAW_CALLBACK cb, void* ctx);
  virtual int32_t RemoveStillCallback(KORCAM_HANDLE c, int32_t id);
  virtual int32_t StreamControl(KORCAM_HANDLE c, int32_t mode, KORCAM_WINDOW w);
  virtual int32_t TakeVideo(KORCAM_HANDLE c, int32_t n, void* buffer);
};

// The SDK itself (one shared instance).
EngineSdk* RealEngineSdk();

// How an engine waits and reports. The defaults sleep for real, write debugger text to standard
// error and show message boxes through the handler the console installs (SetEngineMessageBox);
// without one the text goes to standard error.
struct EngineEnv {
  std::function<void(int ms)> sleep;
  // A modal message box without owner: text, caption.
  std::function<void(const std::string& text, const std::string& caption)> messageBox;
  std::function<void(const std::string& text)> debugOut;
};
EngineEnv DefaultEngineEnv();
void SetEngineMessageBox(std::function<void(const std::string&, const std::string&)> handler);

inline constexpr const char* kCallbackTimeoutText = "Callback timeout. (deadlock problem)";

}  // namespace kp::capture
