// A full-sensor still of the simulated 2592 x 1944 colour camera averaged over
// 8 stream frames (`_grab_whole`), in 8 and 16 bits, beside a memcpy of the 8
// raw frames it takes:
//   still_ms         wall time of one still (bounded by the camera: 2 discarded
//                    and 8 kept frames at its full-sensor rate)
//   cpu_ms           CPU time of the calling thread per still: frame copies,
//                    averaging, the SDK's conversion (OpenCV kept on this
//                    thread), binning and the 24-bit copy
//   conversion_ms    the SDK's conversion of the same averaged frame alone
//   forming_ms       cpu_ms - conversion_ms: what the library itself spends
//   memcpys, forming_memcpys   those in memcpys of the 8 raw frames
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "bench/bench_support.h"
#include "pellcam/pellcam.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace {

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;
constexpr int kShots = 8;
constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;

double CallerCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU time of memcpys of the 8 raw frames (1 or 2 bytes a sample).
double MemcpyFramesMs(int bytesPerSample) {
  const size_t bytes = kPixels * bytesPerSample;
  std::vector<uint8_t> a(bytes * kShots, 1), b(bytes);
  for (int i = 0; i < kShots; ++i) std::memcpy(b.data(), a.data() + i * bytes, bytes);
  const int rounds = 5;
  const double t0 = CallerCpuMs();
  for (int r = 0; r < rounds; ++r)
    for (int i = 0; i < kShots; ++i) {
      std::memcpy(b.data(), a.data() + i * bytes, bytes);
      benchmark::DoNotOptimize(b.data());
    }
  return (CallerCpuMs() - t0) / rounds;
}

// OpenCV on the calling thread only, so that thread's CPU time holds the
// SDK's whole conversion.
struct OneThread {
  int before = cv::getNumThreads();
  OneThread() { cv::setNumThreads(1); }
  ~OneThread() { cv::setNumThreads(before); }
};

struct StillSetup {
  OneThread oneThread;
  pellcam::CLiveLut lut;
  pellcam::CHistogram histogram;
  pellcam::CBitmapOverlay overlay;
  std::filesystem::path folder;
  std::unique_ptr<pellcam::CPellixVision> camera;

  StillSetup() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kp-bench-XXXXXX").string();
    folder = mkdtemp(tmpl.data()) ? tmpl : std::filesystem::temp_directory_path().string();
    korcam_sim::set_cameras("colour5m:serial=901");
    std::string name;
    camera = std::make_unique<pellcam::CPellixVision>(1, 901, &lut, &histogram, &overlay, folder.string() + "/", &name);
  }
  ~StillSetup() {
    camera.reset();
    korcam_sim::set_cameras("");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

// The 8 raw frames' bytes in one memcpy.
void BM_MemcpyStillFrames(benchmark::State& state) {
  const std::vector<uint8_t> frames(kPixels * state.range(0) / 8 * kShots, 7);
  kp::bench::MemcpyLoop(state, frames.data(), frames.size());
}
BENCHMARK(BM_MemcpyStillFrames)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_GrabWholeAverage8(benchmark::State& state) {
  const bool sixteen = state.range(0) == 16;
  StillSetup setup;
  pellcam::CPellixVision& cam = *setup.camera;
  if (!cam.camera) {
    state.SkipWithError("no simulated camera");
    return;
  }
  std::vector<uint8_t> rgb24(kPixels * 3), rgb48(kPixels * 6), scratch(kPixels * 6);
  const KORCAM_CONVERSION c = cam._conversion(1, 1);
  float exposure = 1.0f, gain = 1.0f;
  int width = 0, height = 0;
  // The first still also pays for the conversions' set-up.
  cam._grab_whole(&width, &height, 1, 1, &exposure, &gain, rgb24.data(), sixteen ? rgb48.data() : nullptr, 0);
  double cpu = 0.0, conversion = 0.0;
  int64_t stills = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double a = CallerCpuMs();
    if (!cam._grab_whole(&width, &height, kShots, 1, &exposure, &gain, rgb24.data(), sixteen ? rgb48.data() : nullptr,
                         0)) {
      state.SkipWithError("the still failed");
      break;
    }
    cpu += CallerCpuMs() - a;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++stills;
    // The same conversion of the same averaged frame, alone.
    state.PauseTiming();
    const double b = CallerCpuMs();
    if (sixteen)
      korcam_convert_rgb48(cam.camera, scratch.data(), cam.still_buffer.data(), kWidth, kHeight, 1, &c);
    else
      korcam_convert_rgb24(cam.camera, scratch.data(), cam.still_buffer.data(), kWidth, kHeight, 0, &c);
    conversion += CallerCpuMs() - b;
    state.ResumeTiming();
  }
  if (stills == 0) return;
  const double memcpyMs = MemcpyFramesMs(sixteen ? 2 : 1);
  state.counters["still_ms"] = seconds * 1e3 / stills;
  state.counters["cpu_ms"] = cpu / stills;
  state.counters["conversion_ms"] = conversion / stills;
  state.counters["forming_ms"] = (cpu - conversion) / stills;
  state.counters["memcpy_ms"] = memcpyMs;
  state.counters["memcpys"] = cpu / stills / memcpyMs;
  state.counters["forming_memcpys"] = (cpu - conversion) / stills / memcpyMs;
}
BENCHMARK(BM_GrabWholeAverage8)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
