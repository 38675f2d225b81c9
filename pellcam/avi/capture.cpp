// The camera object's recording calls and the process's one recorder.
#include <chrono>
#include <mutex>
#include <thread>

#include "pellcam/avi/avi_compressors.h"
#include "pellcam/internal.h"
#include "pellcam/avi/avi_recorder.h"
#include "pellcam/camera.h"

namespace pellcam {

namespace {

// Frame spacing of a file until its measured rate replaces it, when the
// camera reports no rate.
constexpr double kFallbackRate = 100.0;

// Ends whatever recorder is installed (a waiting hand-over returns), removes
// it, and completes the file. Caller holds Process::lock.
void TearDown(CAviRecorder& recorder) {
  if (CFrameRecorder* r = GetFrameRecorder()) r->End();
  SetFrameRecorder(nullptr);
  recorder.Stop();
}

// The process's recorder. `lock` serialises starting and stopping across
// camera objects; a recording still running when the library unloads is
// completed.
struct Process {
  std::mutex lock;
  CAviRecorder recorder;
  ~Process() {
    std::lock_guard<std::mutex> guard(lock);
    TearDown(recorder);
  }
};

Process& TheProcess() {
  static Process process;
  return process;
}

}  // namespace

void CPellixVision::Encoders(std::vector<std::string>* list, int* defaultIndex) {
  const std::vector<std::string> names = AviCompressorNames();
  if (list) *list = names;
  if (defaultIndex) *defaultIndex = AviDefaultCompressor(names);
}

void CPellixVision::EnterCapture(std::string path, int compressorIndex) {
  Process& p = TheProcess();
  {
    std::lock_guard<std::mutex> guard(p.lock);
    TearDown(p.recorder);
    avi_path.clear();
    double rate = Speed();
    if (!(rate > 0.0)) rate = kFallbackRate;
    if (p.recorder.Start(path, compressorIndex, frame_width / decimation, frame_height / decimation, rate)) {
      avi_path = std::move(path);
      SetFrameRecorder(&p.recorder);
    }
  }
  YieldAfterUnlock();
}

void CPellixVision::LeaveCapture() {
  Process& p = TheProcess();
  {
    std::lock_guard<std::mutex> guard(p.lock);
    TearDown(p.recorder);
    avi_path.clear();
  }
  YieldAfterUnlock();
}

}  // namespace pellcam
