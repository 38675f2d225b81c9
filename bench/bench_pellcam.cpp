// The camera library's display path on a simulated 2592 x 1944 colour camera
// streaming at its top rate: grab, convert (fast demosaic), live look-up
// table, histogram on every 6th frame, overlay and the copy into the display
// buffer. Reported beside a memcpy of one 24-bit frame:
//   fps            display frames served per second (the camera's rate bounds it)
//   cpu_ms         CPU time of the whole process per display frame, all threads
//                  (the simulated SDK's frame making included)
//   memcpys        cpu_ms in memcpys of the 24-bit frame
//   display_ms     CPU time of Preview per frame (the caller's thread): look-up
//                  table, histogram every 6th frame, overlay, display copy
//   grab_ms        CPU time of the grab thread per frame (the SDK's frame hand-over)
//   convert_ms     CPU time of the convert thread per frame (the SDK's conversion
//                  on this thread, auto exposure)
// The goal: the path keeps up with 60 fps (cpu_ms under 16.7 even on one
// core) at a cost of at most 8 memcpys.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pellcam/pellcam.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace {

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 3;

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU time of another thread of this process.
double ThreadCpuMs(std::thread& thread) {
  clockid_t id;
  timespec t{};
  if (pthread_getcpuclockid(thread.native_handle(), &id) != 0 || clock_gettime(id, &t) != 0) return 0.0;
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double MemcpyMs() {
  static const double ms = [] {
    std::vector<uint8_t> a(kFrameBytes, 1), b(kFrameBytes);
    for (int i = 0; i < 3; ++i) std::memcpy(b.data(), a.data(), kFrameBytes);
    const int n = 30;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      a[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
      std::memcpy(b.data(), a.data(), kFrameBytes);
      benchmark::DoNotOptimize(b.data());
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / n;
  }();
  return ms;
}

void BM_MemcpyDisplayFrame(benchmark::State& state) {
  std::vector<uint8_t> a(kFrameBytes, 7), b(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kFrameBytes);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_MemcpyDisplayFrame)->Unit(benchmark::kMillisecond);

// The application's side of the display path, as its live window sets it up.
struct LiveSetup {
  pellcam::CLiveLut lut;
  pellcam::CHistogram histogram;
  pellcam::CBitmapOverlay overlay;
  std::filesystem::path folder;
  std::unique_ptr<pellcam::CPellixVision> camera;

  LiveSetup() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kp-bench-XXXXXX").string();
    folder = mkdtemp(tmpl.data()) ? tmpl : std::filesystem::temp_directory_path().string();
    korcam_sim::set_cameras("colour5m:serial=900");
    // A tone curve that changes every value, applied.
    const int no = 0, on = 1;
    const float x1 = 0.1f, y1 = 0.05f, x2 = 0.8f, y2 = 0.95f;
    lut.Set(&no, &x1, &y1, &x2, &y2, &no, &x1, &y1, &x2, &y2, &no, &x1, &y1, &x2, &y2);
    lut.Apply_Set(&on);
    // A 256 x 64 logo in the bottom right corner, a quarter of it white.
    const int s = pellcam::CBitmapOverlay::kUnitSlot, w = 256, h = 64;
    overlay.width[s] = w;
    overlay.height[s] = h;
    overlay.pixels[s] = new uint8_t[w * h * 3];
    for (int i = 0; i < w * h; ++i) {
      const uint8_t v = (i % w) < w / 4 ? 255 : static_cast<uint8_t>(i);
      std::memset(overlay.pixels[s] + i * 3, v, 3);
    }
    overlay.placement = 3;
    overlay.on_preview = 1;
    overlay.loaded = 1;
    std::string name;
    camera = std::make_unique<pellcam::CPellixVision>(1, 900, &lut, &histogram, &overlay, folder.string() + "/", &name);
  }
  ~LiveSetup() {
    camera.reset();
    korcam_sim::set_cameras("");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

void BM_LiveDisplayPath(benchmark::State& state) {
  LiveSetup live;
  pellcam::CPellixVision& cam = *live.camera;
  if (!cam.camera) {
    state.SkipWithError("no simulated camera");
    return;
  }
  cam.parameters.exposure = 10.0f;  // shorter than the fastest frame period
  cam.Update_ExposureTime();
  for (int i = 0; i < 3; ++i) cam.Preview(0, 0, 0);  // the pipeline is full

  int64_t frames = 0;
  double inside = 0.0;
  const double grab0 = ThreadCpuMs(cam.grab_thread), convert0 = ThreadCpuMs(cam.convert_thread);
  const double cpu0 = ProcessCpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Waiting for the next frame costs no CPU time.
    const double a = ThreadCpuMs();
    if (!cam.Preview(frames % 6 == 0, 0, 0)) {
      state.SkipWithError("streaming stopped");
      break;
    }
    inside += ThreadCpuMs() - a;
    ++frames;
  }
  const double cpu = ProcessCpuMs() - cpu0;
  const double grab = ThreadCpuMs(cam.grab_thread) - grab0;
  const double convert = ThreadCpuMs(cam.convert_thread) - convert0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (frames == 0) return;
  state.counters["fps"] = frames / seconds;
  state.counters["camera_fps"] = cam.Speed();
  state.counters["cpu_ms"] = cpu / frames;
  state.counters["memcpys"] = cpu / frames / MemcpyMs();
  state.counters["display_ms"] = inside / frames;
  state.counters["grab_ms"] = grab / frames;
  state.counters["convert_ms"] = convert / frames;
  state.counters["memcpy_ms"] = MemcpyMs();
}
BENCHMARK(BM_LiveDisplayPath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(120);

}  // namespace
