#pragma once
// The protocol the processed-frame engines share (saturation overlay, bitmap overlay, histogram):
// they hook the SDK's processed frames and work on each frame in place before it is shown.
//
// Threads: OnFrame runs on the SDK's delivery thread, everything else on the user-interface thread.
// busy is written only by the delivery thread, started and stopping only by the user-interface
// thread; all three are atomics and no lock is taken. OnFrame sets busy before it looks at stopping,
// so once the user-interface thread has set stopping and then seen busy clear, no frame is being
// worked on and none will be until stopping is cleared: settings and buffers may change then.
//
// States: idle (started 0, stopping 0, no callback), running (1, 0, registered), paused (1, 1,
// callback removed), stop timed out (1, 1, registered). A registration the SDK refuses leaves the
// engine idle: Start reports it and returns -1.
//
// Frames: (width / sub-sampling x) x (height / sub-sampling y) pixels of 1, 3 or 4 bytes (processed
// pixel format 0, 2 or 6), rows packed, bottom row first.
#include <atomic>
#include <cstdint>
#include <string>

#include "capture/tools/engines/engine_sdk.h"
#include "capture/tools/engines/frame_engine.h"

namespace kp::capture {

class CProcessedFrameEngine : public IFrameEngine {
 public:
  // Reads the frame format once. sdk and camera are borrowed; null sdk: the real SDK.
  CProcessedFrameEngine(KORCAM_HANDLE camera, EngineSdk* sdk = nullptr, EngineEnv env = DefaultEngineEnv());
  ~CProcessedFrameEngine() override;
  CProcessedFrameEngine(const CProcessedFrameEngine&) = delete;
  CProcessedFrameEngine& operator=(const CProcessedFrameEngine&) = delete;

  // Keeps width, height, sub-sampling and flags; on failure width and height become 0 and false.
  bool ReadFormat();
  // The new callback id; -1 refused or unusable pixel format; -2 one is registered already.
  int32_t AddCallback();
  // 0 none registered, 1 removed, -1 the SDK refused; the id is -1 afterwards in every case.
  int32_t RemoveCallback();
  // Waits until busy is clear, sleeping 10 ms at a time, at most ms / 10 sleeps. True when idle,
  // also when it became idle during the last sleep.
  bool WaitIdle(int32_t ms);
  // 1 started; the callback id when it resumed a paused engine; -1 format unreadable or
  // registration refused (reported, engine stays idle); -2 already started.
  int32_t Start();
  int32_t Pause(int32_t pause) override;
  // The callback's removal result, 0 when not started; -2 when the callback did not finish within
  // 2000 ms (reported; the engine keeps its callback, started and stopping stay set).
  int32_t Stop();
  // Stops and drops the camera and the engine's buffers; 1. When the callback cannot be removed
  // (a stop that timed out) the buffers and camera stay and the result is 0: the owner must then
  // not delete the engine, the SDK may still call it.
  int32_t Detach();
  bool IsBusy() const override { return m_busy.load(); }

  // The per-frame entry; public for the SDK trampoline and for tests.
  void OnFrame(uint8_t* frame, uint32_t bytes);

  bool IsStarted() const { return m_started.load() != 0; }
  bool IsStopping() const { return m_stopping.load() != 0; }
  int32_t CallbackId() const { return m_callbackId; }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  int32_t FrameWidth() const { return m_subX ? m_width / m_subX : 0; }
  int32_t FrameHeight() const { return m_subY ? m_height / m_subY : 0; }
  int32_t BytesPerPixel() const { return m_bytesPerPixel; }
  int32_t PixelFormat() const { return m_pixelFormat; }

 protected:
  // The engine's work on one frame (busy set, stopping clear).
  virtual void Process(uint8_t* frame, uint32_t bytes) = 0;
  // After Process, before busy clears (events raised on the delivery thread).
  virtual void AfterFrame() {}
  // How a stop time-out is reported; the default shows the message box.
  virtual void ReportTimeout();
  // Frees the engine's own buffers (Detach).
  virtual void FreeBuffers() {}

  // Runs change on the user-interface thread while no frame is worked on: a running engine is held
  // off (stopping) until its callback is idle. False, with nothing changed, when the callback did
  // not finish within ms.
  template <class F>
  bool BetweenFrames(F change, int32_t ms = 2000) {
    if (!m_started.load() || m_stopping.load()) {
      change();
      return true;
    }
    m_stopping = 1;
    const bool idle = WaitIdle(ms);
    if (idle) change();
    m_stopping = 0;
    return idle;
  }

  static int32_t Trampoline(void* context, uint8_t* frame, uint32_t bytes, int32_t pixelFormat);

  EngineSdk* m_sdk;
  EngineEnv m_env;
  KORCAM_HANDLE m_camera;
  std::atomic<int> m_started{0};
  std::atomic<int> m_busy{0};
  std::atomic<int> m_stopping{0};
  int32_t m_callbackId = -1;
  // Frame format: written by the user-interface thread only while no frame is worked on.
  int32_t m_width = 0, m_height = 0;
  uint16_t m_subX = 1, m_subY = 1, m_flagsX = 0, m_flagsY = 0;
  int32_t m_pixelFormat = 0;
  int32_t m_bytesPerPixel = 1;
};

}  // namespace kp::capture
