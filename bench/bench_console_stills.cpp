// The capture console's still: frames taken from the stream of the simulated 2592 x 1944 colour camera,
// averaged, converted by the SDK (24-bit, and 48-bit for 16-bit output) and laid out for display,
// beside a memcpy of one raw frame:
//   cpu_ms         CPU time of the calling thread per still (the takes' copies, averaging, the SDK's
//                  conversions with OpenCV kept on this thread, the display rows)
//   conversion_ms  the SDK's conversions alone
//   memcpys        cpu_ms in memcpys of one raw frame; console_memcpys without the conversions
// Arguments: sample bits (8 or 16) and frames averaged (1 or 4). Wall time is the camera's.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "bench/bench_support.h"
#include "capture/model/still_processing.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One frame's memcpy, taken from eight different frames so that the source is not all in cache.
double MemcpyMs(size_t bytes) {
  constexpr int kFrames = 8;
  std::vector<uint8_t> a(bytes * kFrames, 1), b(bytes);
  for (int i = 0; i < kFrames; ++i) std::memcpy(b.data(), a.data() + i * bytes, bytes);
  const int rounds = 5;
  const double t0 = ThreadCpuMs();
  for (int r = 0; r < rounds; ++r)
    for (int i = 0; i < kFrames; ++i) {
      std::memcpy(b.data(), a.data() + i * bytes, bytes);
      benchmark::DoNotOptimize(b.data());
    }
  return (ThreadCpuMs() - t0) / (rounds * kFrames);
}

void BM_ConsoleStill(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const int before = cv::getNumThreads();
  cv::setNumThreads(1);
  korcam_sim::set_cameras("colour5m:serial=902");
  KORCAM_HANDLE cam = korcam_open(1);
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  korcam_get_format(cam, &f, &rate);
  f.pixel_format = bits == 16 ? KORCAM_PIXEL_GREY16 : KORCAM_PIXEL_GREY8;
  korcam_set_format(cam, &f, 99999.0f);
  korcam_stream_control(cam, KORCAM_STREAM_START, nullptr);
  const int w = f.width, h = f.height;
  const size_t frameBytes = static_cast<size_t>(w) * h * (bits == 16 ? 2 : 1);
  std::vector<uint8_t> raw(frameBytes * n), rgb24(static_cast<size_t>(w) * h * 3),
      rgb48(bits == 16 ? static_cast<size_t>(w) * h * 6 : 0);
  float colour = 0;
  uint32_t flags = 0;
  korcam_get_property(cam, KORCAM_PROP_COLOUR, &colour, &flags);
  const KORCAM_CONVERSION c{KORCAM_DEMOSAIC_HIGH_QUALITY, 0};
  double cpu = 0, conversion = 0;
  int stills = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuMs();
    korcam_take_video(cam, n, raw.data());
    if (n > 1) {
      if (bits == 16)
        kp::capture::AverageSamples16(raw.data(), raw.data(), static_cast<int64_t>(w) * h, n,
                                      (flags & KORCAM_FLAG_LOW_BYTE_FIRST) != 0);
      else
        kp::capture::AverageSamples8(raw.data(), raw.data(), static_cast<int64_t>(w) * h, n);
    }
    const double c0 = ThreadCpuMs();
    if (bits == 16) korcam_convert_rgb48(cam, rgb48.data(), raw.data(), w, h, 1, &c);
    korcam_convert_rgb24(cam, rgb24.data(), raw.data(), w, h, bits == 16 ? 1 : 0, &c);
    const double c1 = ThreadCpuMs();
    int32_t bpl = 0;
    auto rows = kp::capture::DisplayRows(rgb24.data(), w, h, &bpl);
    benchmark::DoNotOptimize(rows.data());
    cpu += ThreadCpuMs() - t0;
    conversion += c1 - c0;
    ++stills;
  }
  const double memcpy = MemcpyMs(frameBytes);
  state.counters["cpu_ms"] = cpu / stills;
  state.counters["conversion_ms"] = conversion / stills;
  state.counters["memcpy_ms"] = memcpy;
  state.counters["memcpys"] = cpu / stills / memcpy;
  state.counters["console_memcpys"] = (cpu - conversion) / stills / memcpy;
  korcam_close(cam);
  korcam_sim::set_cameras("");
  cv::setNumThreads(before);
}
BENCHMARK(BM_ConsoleStill)
    ->Args({8, 1})
    ->Args({16, 1})
    ->Args({8, 4})
    ->Args({16, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace
