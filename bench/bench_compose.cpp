// Field Group compositions: the multi-focus engine on 10 colour slices of
// 2592 x 1944 (time per slice, the composite taken after every slice, beside
// a memcpy of one slice; peak memory of the process) and the panorama of
// 3 x 3 tiles of 1296 x 972 on the stitching library.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "image/compose/focus_stacker.h"
#include "image/compose/pyramid_blender.h"
#include "image/compose/stitching.h"
#include "image/field_group.h"
#include "image/planar_image.h"

namespace {

constexpr int kSliceWidth = 2592, kSliceHeight = 1944, kSlices = 10;
constexpr int kTileWidth = 1296, kTileHeight = 972;

// A textured scene seen through a window at (left, top); `blur` softens it
// (a slice out of focus) everywhere but the rows [sharpTop, sharpBottom).
kp::CPlanarImage Scene(int w, int h, int left, int top, int sharpTop = 0, int sharpBottom = 1 << 30) {
  kp::CPlanarImage image;
  image.Create(w, h, 3);
  for (int c = 0; c < 3; ++c) {
    std::uint8_t* p = image.GetPlane(c);
    for (int y = 0; y < h; ++y) {
      const bool sharp = y >= sharpTop && y < sharpBottom;
      for (int x = 0; x < w; ++x) {
        const int sx = x + left, sy = y + top;
        const double t = sharp ? ((sx * 7 + sy * 13 + c * 5) % 17) - 8.0 : 0.0;
        const double v = 128 + 80 * std::sin(sx / (53.0 + 9 * c)) * std::cos(sy / 71.0) +
                         30 * std::sin(sx * 0.011 + sy * 0.017) + 3 * t;
        p[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return image;
}

// Peak resident memory of the process so far, in MB.
double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

const std::vector<kp::CPlanarImage>& FocusSlices() {
  static const std::vector<kp::CPlanarImage> slices = [] {
    std::vector<kp::CPlanarImage> v;
    const int band = kSliceHeight / kSlices;
    for (int i = 0; i < kSlices; ++i) v.push_back(Scene(kSliceWidth, kSliceHeight, 0, 0, i * band, (i + 1) * band));
    return v;
  }();
  return slices;
}

// One iteration: a whole run (Init with slice 0, then every further slice
// added and the composite taken), reported per slice added.
void BM_MultiFocusPerSlice(benchmark::State& state) {
  const auto& slices = FocusSlices();
  const int step = static_cast<int>(state.range(0));
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    kp::CFocusStacker stacker;
    if (!stacker.Init(slices[0], step, step, 4, 64, 32)) {
      state.SkipWithError("refused");
      return;
    }
    for (int i = 1; i < kSlices; ++i) {
      int dx = 0, dy = 0;
      stacker.AddSlice(slices[i], 0, 0, step ? &dx : nullptr, step ? &dy : nullptr, nullptr);
      auto result = stacker.Result();
      benchmark::DoNotOptimize(result->GetData());
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ms_per_slice"] = 1000.0 * seconds / (static_cast<double>(kSlices - 1) * state.iterations());
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_MultiFocusPerSlice)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_MultiFocusSliceMemcpy(benchmark::State& state) {
  const auto& slices = FocusSlices();
  kp::bench::MemcpyLoop(state, slices[0].GetData(), slices[0].GetPlaneSize() * 3);
}
BENCHMARK(BM_MultiFocusSliceMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Starts a fresh peak for PeakMegabytes (the peak so far becomes the
// present resident size).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A 16-bit RGB truth (smooth shading with fine texture) and frames that each
// show it moved by (a, b): placed back at their shifts they give the truth
// again, so the blend's distance from it is its quality.
constexpr int kBlendWidth = 2592, kBlendHeight = 1944;
std::vector<std::uint16_t> BlendTruth() {
  std::vector<std::uint16_t> t(static_cast<std::size_t>(kBlendWidth) * kBlendHeight * 3);
  for (int y = 0; y < kBlendHeight; ++y)
    for (int x = 0; x < kBlendWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        const double v = 30000 + 18000 * std::sin(x / (53.0 + 9 * c)) * std::cos(y / 71.0) +
                         6000 * std::sin(x * 0.011 + y * 0.017) + 400.0 * (((x * 7 + y * 13 + c * 5) % 17) - 8);
        t[(static_cast<std::size_t>(y) * kBlendWidth + x) * 3 + c] =
            static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
      }
  return t;
}
std::vector<std::uint16_t> Moved(const std::vector<std::uint16_t>& truth, int a, int b) {
  std::vector<std::uint16_t> f(truth.size(), 0);
  for (int y = 0; y < kBlendHeight; ++y)
    for (int x = 0; x < kBlendWidth; ++x) {
      const int sx = x + a, sy = y - b;
      if (sx < 0 || sx >= kBlendWidth || sy < 0 || sy >= kBlendHeight) continue;
      std::memcpy(&f[(static_cast<std::size_t>(y) * kBlendWidth + x) * 3],
                  &truth[(static_cast<std::size_t>(sy) * kBlendWidth + sx) * 3], 3 * sizeof(std::uint16_t));
    }
  return f;
}

// PSNR in dB of a against the truth over the pixels every frame covers.
double PsnrInside(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& truth, int margin) {
  double sq = 0.0;
  std::size_t n = 0;
  for (int y = margin; y < kBlendHeight - margin; ++y)
    for (int x = margin; x < kBlendWidth - margin; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = (static_cast<std::size_t>(y) * kBlendWidth + x) * 3 + c;
        const double d = static_cast<double>(a[i]) - truth[i];
        sq += d * d;
        ++n;
      }
  const double mse = sq / static_cast<double>(n);
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(65535.0 * 65535.0 / mse);
}

// A pair of 5 MP 16-bit frames blended whole (Init, two frames, Result), on
// one thread (1) or the pool (0); peak memory of this case alone and the
// quality against the truth. scripts/bench-peers sets it beside enblend.
void BM_PyramidBlendPair(benchmark::State& state) {
  const int saved = cv::getNumThreads();
  cv::setNumThreads(state.range(0) == 1 ? 1 : -1);
  std::vector<std::uint16_t> first, second;
  {
    const std::vector<std::uint16_t> truth = BlendTruth();  // not held while blending, as a peer holds none
    first = Moved(truth, 3, 2);
    second = Moved(truth, -2, -1);
  }
  std::vector<std::uint16_t> out(first.size());
  ResetPeak();
  // Memory of the first blend, as one run of a program meets it (later ones
  // reuse the heap the first left behind).
  double peak = 0.0;
  for (auto _ : state) {
    kp::CPyramidBlender blender;
    if (!blender.Init(kBlendWidth, kBlendHeight)) {
      state.SkipWithError("refused");
      break;
    }
    blender.AddFrame(first.data(), 3, 2);
    blender.AddFrame(second.data(), -2, -1);
    blender.Result(out.data());
    benchmark::DoNotOptimize(out.data());
    if (peak == 0.0) peak = PeakMegabytes();
  }
  state.counters["peak_MB"] = peak;
  state.counters["psnr_dB"] = PsnrInside(out, BlendTruth(), 8);
  cv::setNumThreads(saved);
}
BENCHMARK(BM_PyramidBlendPair)->Name("Ours/PyramidBlendPair")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);

// The stitching library's fuser on the 10-slice colour series (each slice
// sharp in one band of rows), with peak memory and the quality against the
// sharp scene. scripts/bench-peers sets it beside enfuse.
// With KP_BENCH_FOCUS_DIR set, the slices are read from slice00.tif ..
// slice09.tif there and the truth from focus-truth.tif (what
// scripts/bench-peers makes for enfuse), so both work on the same pictures.
kp::CPlanarImage ReadColour(const std::string& path) {
  const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
  kp::CPlanarImage image;
  if (bgr.empty()) return image;
  image.Create(bgr.cols, bgr.rows, 3);
  // Split straight into the picture's planes (R, G, B), without a third copy of the frame.
  std::vector<cv::Mat> planes;
  for (int c = 2; c >= 0; --c) planes.emplace_back(bgr.rows, bgr.cols, CV_8UC1, image.GetPlane(c));
  cv::split(bgr, planes);
  return image;
}

// The focus series and its truth from KP_BENCH_FOCUS_DIR (slice00.tif ...,
// focus-truth.tif, as scripts/bench-peers writes them for enfuse); without it
// read stays empty and the truth is the generated scene.
bool ReadFocusSeries(int count, std::vector<kp::CPlanarImage>& read, kp::CPlanarImage& sharp,
                     benchmark::State& state) {
  const char* dir = std::getenv("KP_BENCH_FOCUS_DIR");
  if (!dir) {
    sharp = Scene(kSliceWidth, kSliceHeight, 0, 0);
    return true;
  }
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/slice%02d.tif", i);
    read.push_back(ReadColour(dir + std::string(name)));
    if (read.back().GetPlaneSize() == 0) {
      state.SkipWithError("a slice did not read");
      return false;
    }
  }
  sharp = ReadColour(dir + std::string("/focus-truth.tif"));
  return true;
}

// Peak signal to noise of a colour composite against the truth, in dB.
double Psnr(const kp::CPlanarImage& image, const kp::CPlanarImage& truth) {
  double sq = 0.0;
  const std::size_t n = truth.GetPlaneSize() * 3;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(image.GetData()[i]) - truth.GetData()[i];
    sq += d * d;
  }
  return sq == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sq);
}

void BM_LibraryFocus10(benchmark::State& state) {
  std::vector<kp::CPlanarImage> read;
  kp::CPlanarImage sharp;
  if (!ReadFocusSeries(kSlices, read, sharp, state)) return;
  const auto& slices = read.empty() ? FocusSlices() : read;
  kp::CFieldGroup group;
  // Room for every slice: a pool too small takes only the first few.
  group.Allocate(kSlices, static_cast<int>((slices[0].GetPlaneSize() * 3 * kSlices >> 20) + 1));
  for (const kp::CPlanarImage& s : slices) {
    if (group.Add(s) < 0) {
      state.SkipWithError("the group cannot hold the series");
      return;
    }
  }
  std::unique_ptr<kp::CPlanarImage> fused;
  ResetPeak();
  double peak = 0.0;
  for (auto _ : state) {
    if (kp::ComposeLibraryFocus(group, fused) != kp::StitchStatus::kOk) {
      state.SkipWithError("refused");
      return;
    }
    benchmark::DoNotOptimize(fused->GetData());
    if (peak == 0.0) peak = PeakMegabytes();
  }
  state.counters["peak_MB"] = peak;
  state.counters["psnr_dB"] = Psnr(*fused, sharp);
}
BENCHMARK(BM_LibraryFocus10)->Name("Ours/LibraryFocus10")->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);

// The multi-focus engine on the first 5 slices (read from KP_BENCH_FOCUS_DIR
// when set, as for LibraryFocus10), no registration, the composite taken once
// at the end: peak memory of the run and quality against the truth.
// scripts/bench-peers sets it beside enfuse on the same 5 slices. Read from
// files, each slice is read when it is added and let go after, as the
// application's run takes its fields (reading is outside the time), so the
// peak is the engine's with one slice in hand; the truth is read at the end.
void BM_MultiFocus5(benchmark::State& state) {
  constexpr int kFive = 5;
  const char* dir = std::getenv("KP_BENCH_FOCUS_DIR");
  auto slice = [&](int i) {
    char name[32];
    std::snprintf(name, sizeof name, "/slice%02d.tif", i);
    return dir ? ReadColour(dir + std::string(name)) : FocusSlices()[static_cast<std::size_t>(i)];
  };
  if (!dir) FocusSlices();  // made once, before the peak is counted
  std::unique_ptr<kp::CPlanarImage> result;
  ResetPeak();
  state.counters["base_MB"] = PeakMegabytes();  // the program and its libraries before the run
  double peak = 0.0;
  for (auto _ : state) {
    kp::CFocusStacker stacker;
    {
      state.PauseTiming();
      const kp::CPlanarImage first = slice(0);
      state.ResumeTiming();
      if (first.GetPlaneSize() == 0 || !stacker.Init(first, 0, 0, 4, 64, 32)) {
        state.SkipWithError("refused");
        return;
      }
    }
    for (int i = 1; i < kFive; ++i) {
      state.PauseTiming();
      const kp::CPlanarImage next = slice(i);
      state.ResumeTiming();
      stacker.AddSlice(next, 0, 0, nullptr, nullptr, nullptr);
    }
    result = stacker.Result();
    benchmark::DoNotOptimize(result->GetData());
    if (peak == 0.0) peak = PeakMegabytes();
  }
  state.counters["peak_MB"] = peak;
  const kp::CPlanarImage sharp =
      dir ? ReadColour(dir + std::string("/focus-truth.tif")) : Scene(kSliceWidth, kSliceHeight, 0, 0);
  state.counters["psnr_dB"] = Psnr(*result, sharp);
}
BENCHMARK(BM_MultiFocus5)->Name("Ours/MultiFocus5")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// 3 x 3 tiles visited row by row in a snake, 20 % overlap.
void BM_Panorama3x3(benchmark::State& state) {
  kp::CFieldGroup group;
  group.Allocate(9, 64);
  const int stepX = kTileWidth * 8 / 10, stepY = kTileHeight * 8 / 10;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      const int c = r % 2 ? 2 - k : k;
      group.Add(Scene(kTileWidth, kTileHeight, c * stepX, r * stepY));
    }
  }
  for (auto _ : state) {
    std::unique_ptr<kp::CPlanarImage> canvas;
    if (kp::ComposePanorama(group, canvas) != kp::StitchStatus::kOk) {
      state.SkipWithError("not aligned");
      return;
    }
    benchmark::DoNotOptimize(canvas->GetData());
  }
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_Panorama3x3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: OpenCV's own phase correlation of the same 8 neighbouring pairs
// (grey, float), which finds shifts only modulo the tile size and places nothing.
void BM_Panorama3x3OpenCvPhaseCorrelate(benchmark::State& state) {
  const int stepX = kTileWidth * 8 / 10, stepY = kTileHeight * 8 / 10;
  std::vector<cv::Mat> tiles;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      const int c = r % 2 ? 2 - k : k;
      const kp::CPlanarImage t = Scene(kTileWidth, kTileHeight, c * stepX, r * stepY);
      cv::Mat grey(kTileHeight, kTileWidth, CV_32F, cv::Scalar(0));
      for (int p = 0; p < 3; ++p) {
        cv::Mat plane(kTileHeight, kTileWidth, CV_8U, const_cast<std::uint8_t*>(t.GetPlane(p)));
        cv::accumulate(plane, grey);
      }
      tiles.push_back(grey);
    }
  }
  for (auto _ : state) {
    for (std::size_t i = 1; i < tiles.size(); ++i) {
      benchmark::DoNotOptimize(cv::phaseCorrelate(tiles[i - 1], tiles[i]));
    }
  }
}
BENCHMARK(BM_Panorama3x3OpenCvPhaseCorrelate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Panorama3x3CanvasMemcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> canvas(static_cast<std::size_t>(kTileWidth * 2.6) * kTileHeight * 2.6 * 3);
  kp::bench::MemcpyLoop(state, canvas.data(), canvas.size());
}
BENCHMARK(BM_Panorama3x3CanvasMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
