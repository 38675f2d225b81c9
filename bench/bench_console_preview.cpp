// The capture console's live preview against the bare frame loop, on the default simulated camera
// (colour5m, 2592 x 1944) at 800 x 600 and at full size. The camera runs at the fastest rate of the
// format with a short exposure, so the rate is the camera's, not the exposure's.
//   Bare: frames from the camera with no display (a processed-frame callback counts them).
//   Preview: the console's preview window (CPreview) with the stream shown in it, under the event
//   loop, at the zoom the console opens it with (100 %; the full frame at 50 %, as on a desktop
//   smaller than the sensor).
//   With the frame rate shown (second argument 1) every frame also refreshes the window's title, as
//   the console's Preview Framerate does.
// Counters: camera_fps (frames the camera delivered a second), shown_fps (frames the window took
// and repainted a second), shown_share = shown / delivered. Run pinned to two cores:
//   taskset -c 0,1 build/bench/kp_bench --benchmark_filter=ConsolePreview
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "bench_app.h"
#include "capture/main/preview.h"
#include "capture/model/current_settings.h"
#include "capture/model/mode_table.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/korcamapi/korcamapi_sim.h"
#include "resources/capture/ids.h"

namespace {

constexpr int kFrames = 90;  // delivered frames a run lasts

using kp::bench::App;

struct Camera {
  KORCAM_HANDLE handle = nullptr;
  int width = 0, height = 0;
  // fullSize false: the console's "800 x 600" row, centred on the sensor.
  explicit Camera(bool fullSize) {
    korcam_sim::set_cameras("colour5m:serial=903");
    handle = korcam_open(1);
    KORCAM_FRAME_FORMAT f{};
    float rate = 0;
    korcam_get_format(handle, &f, &rate);
    if (!fullSize) {
      kp::capture::CModeTable table(453, 1.0f);
      table.CentrePreviewRows();
      for (const kp::capture::ModeRow& r : table.PreviewRows())
        if (r.label == "800 x 600") f = kp::capture::CModeTable::RowToFormat(r, KORCAM_PIXEL_GREY8);
    }
    korcam_set_format(handle, &f, 99999.0f);
    korcam_set_property(handle, KORCAM_PROP_EXPOSURE, 2.0f, 0);
    width = f.width / f.subsample_x;
    height = f.height / f.subsample_y;
  }
  ~Camera() {
    korcam_stream_control(handle, KORCAM_STREAM_STOP, nullptr);
    korcam_close(handle);
  }
};

std::atomic<int> g_delivered{0};
int32_t CountFrame(void*, uint8_t*, uint32_t, int32_t) {
  g_delivered.fetch_add(1);
  return 0;
}
int32_t CountRaw(void*, uint8_t*, uint32_t) {
  g_delivered.fetch_add(1);
  return 0;
}
// The console's frame-rate display: every frame posts a title refresh to the user-interface thread.
int32_t CountRawAndTick(void* preview, uint8_t*, uint32_t) {
  g_delivered.fetch_add(1);
  auto* p = static_cast<kp::capture::CPreview*>(preview);
  QMetaObject::invokeMethod(
      p, [p] { p->RefreshTitle(); }, Qt::QueuedConnection);
  return 0;
}

// Runs the event loop (sleeping while it has nothing to do, as the console's does) until done().
void RunEventsUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  check.start(5);
  if (!done()) loop.exec();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ConsolePreviewBare(benchmark::State& state) {
  App();
  Camera cam(state.range(0) != 0);
  const int32_t id = korcam_add_frame_callback(cam.handle, &CountFrame, nullptr, KORCAM_PIXEL_RGB24);
  korcam_stream_control(cam.handle, KORCAM_STREAM_START, nullptr);
  double seconds = 0;
  int frames = 0;
  for (auto _ : state) {
    // The first frame starts the clock: the stream's start-up is not the rate.
    g_delivered = 0;
    while (g_delivered.load() < 1) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    while (g_delivered.load() < kFrames + 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    seconds += Seconds(start);
    frames += kFrames;
    state.SetIterationTime(Seconds(start));
  }
  korcam_remove_frame_callback(cam.handle, id);
  state.counters["camera_fps"] = frames / seconds;
  state.counters["shown_fps"] = 0;
  state.SetLabel(std::to_string(cam.width) + " x " + std::to_string(cam.height));
}

void BM_ConsolePreview(benchmark::State& state) {
  QApplication& app = App();
  Camera cam(state.range(0) != 0);
  kp::capture::CurrentSettings().cameraTitle = "bench";
  const bool rateShown = state.range(1) != 0;
  kp::capture::CurrentSettings().frameRateDisplay = rateShown ? 1 : 0;
  const float zoom = state.range(0) != 0 ? 0.5f : 1.0f;
  kp::capture::CPreview preview(nullptr, cam.handle, 0, 0, cam.width, cam.height, zoom, kp::capture::res::IDI_MAIN,
                                "PELLIX CAPTURE");
  preview.Create();
  preview.show();
  const int32_t id =
      korcam_add_stream_callback(cam.handle, rateShown ? &CountRawAndTick : &CountRaw, rateShown ? &preview : nullptr);
  korcam_stream_control(cam.handle, KORCAM_STREAM_WINDOW, &preview);
  double seconds = 0;
  uint64_t shown = 0;
  int delivered = 0;
  for (auto _ : state) {
    g_delivered = 0;
    RunEventsUntil([] { return g_delivered.load() >= 1; });
    const uint64_t shown0 = preview.FramesShown();
    const auto start = std::chrono::steady_clock::now();
    RunEventsUntil([] { return g_delivered.load() >= kFrames + 1; });
    // The last frame delivered is let through the event loop before the count is read.
    app.processEvents();
    const double s = Seconds(start);
    seconds += s;
    delivered += kFrames;
    shown += preview.FramesShown() - shown0;
    state.SetIterationTime(s);
  }
  korcam_stream_control(cam.handle, KORCAM_STREAM_STOP, nullptr);
  korcam_remove_stream_callback(cam.handle, id);
  state.counters["camera_fps"] = delivered / seconds;
  state.counters["shown_fps"] = static_cast<double>(shown) / seconds;
  state.counters["shown_share"] = static_cast<double>(shown) / delivered;
  state.SetLabel(std::to_string(cam.width) + " x " + std::to_string(cam.height));
}

// Argument: 0 the 800 x 600 row, 1 full size.
BENCHMARK(BM_ConsolePreviewBare)->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
// Arguments: 0 the 800 x 600 row, 1 full size; then 1 with the frame rate shown in the title.
BENCHMARK(BM_ConsolePreview)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
