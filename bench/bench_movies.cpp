// Movie recording at the full 2592 x 1944 sensor: what recording adds to each stream frame (the raw
// ".kvi" write on the delivery thread), and the conversion of raw frames into each AVI kind. The
// frames per second a kind sustains is items_per_second of its conversion (run under
// `taskset -c 0,1` for two cores). A memcpy of the 24-bit frame is the reference.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace {

constexpr int32_t kWidth = 2592;
constexpr int32_t kHeight = 1944;
constexpr uint32_t kFrames = 8;

KORCAM_HANDLE Camera() {
  static KORCAM_HANDLE camera = [] {
    korcam_sim::set_cameras("colour5m");
    KORCAM_HANDLE h = korcam_open(1);
    KORCAM_FRAME_FORMAT f{0, 0, kWidth, kHeight, KORCAM_PIXEL_GREY8, 1, 0, 1, 0};
    korcam_set_format(h, &f, 1000.0f);
    return h;
  }();
  return camera;
}

std::string Scratch(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kp_bench_" + std::to_string(::getpid()) + "_" + name;
}

// Two stream callbacks bracket the recorder's: the first is registered before the recording starts,
// the second after, and callbacks run in registration order. The time between them is the
// recording's own work on each frame (the write of the raw frame).
std::atomic<int64_t> g_before{0};
std::atomic<int64_t> g_total_ns{0};
std::atomic<int> g_frames{0};

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
int32_t Before(void*, uint8_t*, uint32_t) {
  g_before = Now();
  return 0;
}
int32_t After(void*, uint8_t*, uint32_t) {
  g_total_ns += Now() - g_before.load();
  g_frames.fetch_add(1);
  return 0;
}

void BM_MovieRecordRawPerFrame(benchmark::State& state) {
  const std::string path = Scratch("record.kvi");
  KORCAM_HANDLE cam = Camera();
  double per_frame = 0;
  int frames = 0;
  for (auto _ : state) {
    const int32_t a = korcam_add_stream_callback(cam, &Before, nullptr);
    korcam_record_movie(cam, KORCAM_MOVIE_RECORD, path.c_str(), nullptr);
    const int32_t b = korcam_add_stream_callback(cam, &After, nullptr);
    g_total_ns = 0;
    g_frames = 0;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    korcam_remove_stream_callback(cam, b);
    korcam_record_movie(cam, KORCAM_MOVIE_STOP, nullptr, nullptr);
    korcam_remove_stream_callback(cam, a);
    frames = g_frames.load();
    per_frame = frames > 0 ? double(g_total_ns.load()) * 1e-9 / frames : 0.0;
    state.SetIterationTime(per_frame);
  }
  state.counters["frames"] = frames;
  std::remove(path.c_str());
}
BENCHMARK(BM_MovieRecordRawPerFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

const std::string& RawMovie() {
  static const std::string path = [] {
    const std::string p = Scratch("source.kvi");
    KORCAM_HANDLE cam = Camera();
    // Record until the movie holds at least kFrames frames.
    korcam_record_movie(cam, KORCAM_MOVIE_RECORD, p.c_str(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    korcam_record_movie(cam, KORCAM_MOVIE_STOP, nullptr, nullptr);
    return p;
  }();
  return path;
}

int64_t FramesIn(const std::string& kvi) {
  KORCAM_MOVIE m = korcam_movie_open(kvi.c_str());
  int64_t n = 0;
  korcam_movie_frame_count(m, &n);
  korcam_movie_close(m);
  return n;
}

// Conversion of the raw movie into each AVI kind; time per frame = time / items.
void BM_MovieConvert(benchmark::State& state) {
  const int32_t kind = static_cast<int32_t>(state.range(0));
  const std::string& source = RawMovie();
  const int64_t frames = FramesIn(source);
  const std::string out = Scratch("out.avi");
  for (auto _ : state) {
    if (!korcam_convert_movie(Camera(), out.c_str(), source.c_str(), kind)) state.SkipWithError("conversion failed");
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["frames"] = double(frames);
  std::remove(out.c_str());
}
BENCHMARK(BM_MovieConvert)
    ->ArgName("kind")
    ->Arg(KORCAM_MOVIE_AVI24)
    ->Arg(KORCAM_MOVIE_AVI32)
    ->Arg(KORCAM_MOVIE_XVID)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MovieMemcpyRgbFrame(benchmark::State& state) {
  std::vector<uint8_t> src(size_t(kWidth) * kHeight * 3, 7);
  kp::bench::MemcpyLoop(state, src.data(), src.size());
}
BENCHMARK(BM_MovieMemcpyRgbFrame)->Unit(benchmark::kMillisecond);

}  // namespace
