// The analysis application's live window against the camera's own rate, on the default simulated
// camera (colour5m, 2592 x 1944) as the application opens it at start-up: the main window with the
// live window in it, the live thread pulling display frames, the window repainting under the event
// loop (sleeping while it has nothing to do, as the application's does).
// Counters: camera_fps (frames the camera delivered a second, counted by a stream callback of its
// own), taken_fps (frames the live thread handed to the window), shown_fps (frames painted, each
// once), shown_share = shown / delivered. Run pinned to two cores, as for the console's preview:
//   taskset -c 0,1 build/bench/kp_bench --benchmark_filter=LiveWindow
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench_app.h"
#include "pellcam/camera.h"
#include "platform/korcamapi/korcamapi.h"
#include "platform/korcamapi/korcamapi_sim.h"
#include "workspace/app/app.h"
#include "workspace/app/main_frame.h"
#include "workspace/doc/kp9_view.h"
#include "workspace/doc/live_view.h"
#include "workspace/model/data_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 90;  // delivered frames a run lasts

std::atomic<int> g_delivered{0};
int32_t CountRaw(void*, uint8_t*, uint32_t) {
  g_delivered.fetch_add(1);
  return 0;
}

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

// A profile, data folder and executable folder of the benchmark's own, so the user's are left alone.
fs::path PrepareHome() {
  const fs::path root = fs::temp_directory_path() / "kp_bench_live_window";
  fs::remove_all(root);
  for (const char* sub : {"home", "config", "data", "bin/Guide/English", "bin/Language"})
    fs::create_directories(root / sub);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  kp::OverrideExePath((root / "bin" / "Kp9").string());
  return root;
}

void BM_LiveWindow(benchmark::State& state) {
  QApplication& qt = kp::bench::App();
  const fs::path root = PrepareHome();
  korcam_sim::set_cameras("colour5m:serial=903");
  auto app = std::make_unique<kp::CKp9App>();
  app->SetShowSplash(false);
  kp::CLiveSession* live = nullptr;
  if (app->InitInstance({QStringLiteral("Kp9")})) {
    RunEventsUntil([&] {
      auto* view = dynamic_cast<kp::CKp9View*>(app->FindLiveView());
      live = view ? view->Live() : nullptr;
      return live && live->FrameCount() >= 2;
    });
  }
  if (!live || !app->Camera() || !app->Camera()->camera) {
    state.SkipWithError("the live window did not open");
    for (auto _ : state) {
    }
    app->ExitInstance(0);
    return;
  }
  const int32_t id = korcam_add_stream_callback(app->Camera()->camera, &CountRaw, nullptr);
  double seconds = 0;
  std::uint64_t shown = 0, taken = 0;
  int delivered = 0;
  for (auto _ : state) {
    g_delivered = 0;
    RunEventsUntil([] { return g_delivered.load() >= 1; });
    const std::uint64_t shown0 = live->FramesShown(), taken0 = live->FrameCount();
    const auto start = std::chrono::steady_clock::now();
    RunEventsUntil([] { return g_delivered.load() >= kFrames + 1; });
    // The last frame delivered is let through the event loop before the counts are read.
    qt.processEvents();
    const double s = Seconds(start);
    seconds += s;
    delivered += kFrames;
    shown += live->FramesShown() - shown0;
    taken += live->FrameCount() - taken0;
    state.SetIterationTime(s);
  }
  korcam_remove_stream_callback(app->Camera()->camera, id);
  state.counters["camera_fps"] = delivered / seconds;
  state.counters["taken_fps"] = static_cast<double>(taken) / seconds;
  state.counters["shown_fps"] = static_cast<double>(shown) / seconds;
  state.counters["shown_share"] = static_cast<double>(shown) / delivered;
  if (app->MainFrame()) app->MainFrame()->close();
  qt.processEvents();
  app->ExitInstance(0);
  app.reset();
  qt.processEvents();
  korcam_sim::set_cameras("");
  kp::OverrideExePath("");
  fs::remove_all(root);
}

BENCHMARK(BM_LiveWindow)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
