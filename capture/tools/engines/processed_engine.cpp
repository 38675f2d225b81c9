/*
 * Runs the life cycle of a processed-frame callback: registering it with the SDK, pausing,
 * resuming and stopping it, and passing frames to the derived engine's Process. Start reads the
 * format before registering, because Process relies on the stored size and pixel width. Stop and
 * OnFrame cooperate through the stopping and busy flags instead of a lock.
 */
#include "capture/tools/engines/processed_engine.h"

namespace kp::capture {

CProcessedFrameEngine::CProcessedFrameEngine(KORCAM_HANDLE camera, EngineSdk* sdk, EngineEnv env)
    : m_sdk(sdk ? sdk : RealEngineSdk()), m_env(std::move(env)), m_camera(camera) {
  ReadFormat();
}

CProcessedFrameEngine::~CProcessedFrameEngine() = default;

bool CProcessedFrameEngine::ReadFormat() {
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  if (!m_camera || !m_sdk->GetFormat(m_camera, &f, &rate)) {
    m_width = m_height = 0;
    return false;
  }
  m_width = f.width;
  m_height = f.height;
  // A factor of 0 would divide by zero in every frame size; the SDK never reports one.
  m_subX = f.subsample_x ? f.subsample_x : 1;
  m_subY = f.subsample_y ? f.subsample_y : 1;
  m_flagsX = f.flags_x;
  m_flagsY = f.flags_y;
  return true;
}

int32_t CProcessedFrameEngine::AddCallback() {
  if (m_callbackId != -1) return -2;
  int32_t format = -1;
  const int32_t ok = m_sdk->ProcessedFormat(m_camera, &format);
  if (ok) {
    // The pixel width is stored before registration, so the first frame delivered already finds it
    // set.
    if (format == KORCAM_PIXEL_GREY8)
      m_bytesPerPixel = 1;
    else if (format == KORCAM_PIXEL_RGB24)
      m_bytesPerPixel = 3;
    else if (format == KORCAM_PIXEL_RGB32)
      m_bytesPerPixel = 4;
  }
  if (!ok) return m_callbackId;
  if (format != KORCAM_PIXEL_GREY8 && format != KORCAM_PIXEL_RGB24 && format != KORCAM_PIXEL_RGB32) return -1;
  m_pixelFormat = format;
  m_callbackId = m_sdk->AddFrameCallback(m_camera, &CProcessedFrameEngine::Trampoline, this, format);
  // Any negative id from the SDK is folded into -1, the one value the other methods test for "not
  // registered".
  if (m_callbackId < 0) m_callbackId = -1;
  return m_callbackId;
}

int32_t CProcessedFrameEngine::RemoveCallback() {
  if (m_callbackId == -1) return 0;
  const int32_t r = m_sdk->RemoveFrameCallback(m_camera, m_callbackId);
  m_callbackId = -1;
  return r == 1 ? 1 : -1;
}

bool CProcessedFrameEngine::WaitIdle(int32_t ms) {
  const int32_t n = ms / 10;
  int32_t count = 0;
  while (m_busy.load()) {
    // The flag is tested again after the last sleep, before giving up: 2000 ms allows 200 sleeps
    // and 201 looks.
    if (count >= n) return false;
    m_env.sleep(10);
    ++count;
  }
  return true;
}

int32_t CProcessedFrameEngine::Start() {
  // A paused engine still counts as started, so this test must precede the -2 return for Start to
  // resume it.
  if (m_stopping.load()) {
    Pause(0);
    return m_callbackId;
  }
  if (!ReadFormat()) return -1;
  if (m_started.load()) return -2;
  if (AddCallback() < 0) {
    m_env.debugOut("Cannot add frame callback: the engine is not started.");
    return -1;
  }
  m_stopping = 0;
  m_started = 1;
  return 1;
}

int32_t CProcessedFrameEngine::Pause(int32_t pause) {
  if (!m_started.load()) return 1;
  if (pause) {
    RemoveCallback();
    m_stopping = 1;
    return 1;
  }
  if (!ReadFormat()) return 0;
  // Stopping is still set while the callback is registered; frames arriving before it clears are
  // dropped by OnFrame.
  AddCallback();
  m_stopping = 0;
  return 1;
}

int32_t CProcessedFrameEngine::Stop() {
  if (!m_started.load()) {
    m_callbackId = -1;
    m_stopping = 0;
    return 0;
  }
  m_stopping = 1;
  // On a time-out the flags stay set, so later frames return early while the callback remains
  // registered.
  if (!WaitIdle(2000)) {
    ReportTimeout();
    return -2;
  }
  const int32_t r = RemoveCallback();
  m_stopping = 0;
  m_started = 0;
  return r;
}

int32_t CProcessedFrameEngine::Detach() {
  // Buffers may be freed only once the callback is gone; a paused engine has none and skips the
  // stop.
  if (m_callbackId != -1 && Stop() == -2) return 0;
  FreeBuffers();
  m_camera = nullptr;
  return 1;
}

void CProcessedFrameEngine::ReportTimeout() { m_env.messageBox(kCallbackTimeoutText, ""); }

void CProcessedFrameEngine::OnFrame(uint8_t* frame, uint32_t bytes) {
  m_busy = 1;
  if (m_stopping.load()) {
    m_busy = 0;
    return;
  }
  Process(frame, bytes);
  // Busy still covers this hook, so a handler that blocks on the user-interface thread during Stop
  // makes the wait time out.
  AfterFrame();
  m_busy = 0;
}

int32_t CProcessedFrameEngine::Trampoline(void* context, uint8_t* frame, uint32_t bytes, int32_t) {
  static_cast<CProcessedFrameEngine*>(context)->OnFrame(frame, bytes);
  return 0;
}

}  // namespace kp::capture
