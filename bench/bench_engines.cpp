// Per-frame cost of the console's frame engines on a 1280 x 960 frame (processed 24-bit frames for
// the histogram, saturation and bitmap overlays; 8-bit raw frames for the flat field and the focus
// measure), each beside a memcpy of the same frame:
//   memcpys   the engine's time per frame in memcpys of its frame (measured in the same run)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_support.h"
#include "capture/tools/engines/bitmap_overlay.h"
#include "capture/tools/engines/flat_field.h"
#include "capture/tools/engines/focus_meter.h"
#include "capture/tools/engines/histogram_overlay.h"
#include "capture/tools/engines/saturation_overlay.h"

namespace {

constexpr int kW = 1280, kH = 960;

std::vector<uint8_t> Frame(size_t bytes) {
  std::vector<uint8_t> f(bytes);
  std::mt19937 rng(7);
  for (auto& b : f) b = static_cast<uint8_t>(180 + rng() % 76);  // many saturated pixels
  return f;
}

double MemcpyNs(const std::vector<uint8_t>& src) {
  std::vector<uint8_t> dst(src.size());
  const int n = 50;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
}

// Runs work(frame) per iteration on a fresh copy-free frame and reports memcpys.
template <class F>
void Run(benchmark::State& state, std::vector<uint8_t> frame, F work) {
  const double copyNs = MemcpyNs(frame);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    work(frame.data(), static_cast<uint32_t>(frame.size()));
    benchmark::ClobberMemory();
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                    static_cast<double>(state.iterations());
  state.counters["memcpys"] = ns / copyNs;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()));
}

void BM_EngineMemcpyRgb24(benchmark::State& state) {
  const auto f = Frame(kW * kH * 3);
  kp::bench::MemcpyLoop(state, f.data(), f.size());
}

void BM_HistogramOverlay(benchmark::State& state) {
  kp::capture::HistogramBand band;
  Run(state, Frame(kW * kH * 3), [&](uint8_t* d, uint32_t n) { band.Apply(d, n, kW, kH, 3); });
}

void BM_SaturationOverlay(benchmark::State& state) {
  kp::capture::SaturationSettings s;
  Run(state, Frame(kW * kH * 3), [&](uint8_t* d, uint32_t n) {
    benchmark::DoNotOptimize(kp::capture::SaturationApply(s, true, d, n, int64_t{kW} * kH, 3));
  });
}

void BM_BitmapOverlay(benchmark::State& state) {
  // A 512 x 256 overlay with constant alpha, centred.
  const auto path = std::filesystem::temp_directory_path() / "kp_bench_overlay.bmp";
  {
    const int32_t w = 512, h = 256;
    std::vector<uint8_t> b(54 + w * h * 3, 100);
    std::fill(b.begin(), b.begin() + 54, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, w);
    put(22, h);
    b[26] = 1;
    b[28] = 24;
    put(30, 0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  kp::capture::CBitmapOverlayEngine engine(nullptr);
  engine.SetKeyColour(255, 255, 255);
  engine.LoadOverlayBitmap(path.string());
  engine.SetPlacement(1, 1);
  engine.SetAlpha(50.0f);
  engine.SetAlphaMode(1);
  Run(state, Frame(kW * kH * 3), [&](uint8_t* d, uint32_t n) { engine.BlendFrame(d, n, kW, kH, 2); });
  std::filesystem::remove(path);
}

void BM_FlatField8(benchmark::State& state) {
  kp::capture::FlatFieldGeometry g;
  g.width = g.sensorWidth = kW;
  g.height = g.sensorHeight = kH;
  g.sampleMode = 0;
  std::vector<double> table(static_cast<size_t>(kW) * kH, 1.01);
  Run(state, Frame(kW * kH), [&](uint8_t* d, uint32_t n) {
    kp::capture::FlatFieldCorrect(g, table.data(), static_cast<int64_t>(table.size()), d, n);
  });
}

void BM_FocusMeasure8(benchmark::State& state) {
  Run(state, Frame(kW * kH),
      [&](uint8_t* d, uint32_t) { benchmark::DoNotOptimize(kp::capture::FocusMean(d, kW, kH, 0)); });
}

// Peers on OpenCV: the same multiply by a float64 gain table (saturating to 8 bits), and the same
// sum of squared second differences (a 5 x 5 kernel, then the squared L2 norm of the inner part).
void BM_FlatField8OpenCv(benchmark::State& state) {
  cv::Mat gains(kH, kW, CV_64F, cv::Scalar(1.01));
  std::vector<uint8_t> f = Frame(kW * kH);
  Run(state, f, [&](uint8_t* d, uint32_t) {
    cv::Mat frame(kH, kW, CV_8U, d), wide;
    frame.convertTo(wide, CV_64F);
    cv::multiply(wide, gains, wide);
    wide.convertTo(frame, CV_8U);
  });
}

void BM_FocusMeasure8OpenCv(benchmark::State& state) {
  cv::Mat kernel = cv::Mat::zeros(5, 5, CV_32F);
  kernel.at<float>(2, 2) = 4;
  kernel.at<float>(0, 2) = kernel.at<float>(4, 2) = kernel.at<float>(2, 0) = kernel.at<float>(2, 4) = -1;
  Run(state, Frame(kW * kH), [&](uint8_t* d, uint32_t) {
    cv::Mat frame(kH, kW, CV_8U, d), response;
    cv::filter2D(frame, response, CV_32F, kernel);
    benchmark::DoNotOptimize(cv::norm(response(cv::Rect(2, 2, kW - 4, kH - 4)), cv::NORM_L2SQR));
  });
}

BENCHMARK(BM_FlatField8OpenCv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FocusMeasure8OpenCv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineMemcpyRgb24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistogramOverlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaturationOverlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitmapOverlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatField8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FocusMeasure8)->Unit(benchmark::kMicrosecond);

}  // namespace
