// Colour, tone and filter operations on a 2592 x 1944 colour image, each
// beside a memcpy of the image's whole buffer so the ratio shows. The HSV
// operations run their pixel loop on OpenCV's thread pool; the *_1Thread
// variants show the single-thread cost.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "image/colour_ops.h"
#include "image/filters.h"
#include "image/hsv.h"
#include "image/planar_image.h"

namespace {

// 2592 x 1944 is 5,038,848 pixels a plane, about 15.1 million samples over the three colour
// planes.
constexpr int kWidth = 2592;
constexpr int kHeight = 1944;

// A smooth specimen-like picture: hue, brightness and saturation vary across
// the frame, with fine texture on top (so that branches see real mixtures).
kp::CPlanarImage MakeImage() {
  kp::CPlanarImage image;
  image.Create(kWidth, kHeight, 3);
  std::uint8_t* r = image.GetPlane(0);
  std::uint8_t* g = image.GetPlane(1);
  std::uint8_t* b = image.GetPlane(2);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Planes are addressed row by row with no padding between rows, so the stride is kWidth.
      const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
      // The texture runs from -8 to 8 in whole steps: x = 1, y = 0 gives 7 - 8 = -1. It is added
      // to red and green but subtracted from blue, so it shifts colour as well as brightness.
      const double t = ((x * 7 + y * 13) % 17) - 8.0;
      // Red stays within 20 .. 236 (128 ± 100 ± 8), and green and blue also stay inside the byte
      // range, so the clamp cuts nothing at these amplitudes.
      r[i] = static_cast<std::uint8_t>(std::clamp(128 + 100 * std::sin(x / 97.0) + t, 0.0, 255.0));
      g[i] = static_cast<std::uint8_t>(std::clamp(120 + 90 * std::sin(y / 61.0 + 1) + t, 0.0, 255.0));
      b[i] = static_cast<std::uint8_t>(std::clamp(110 + 80 * std::cos((x + y) / 143.0) - t, 0.0, 255.0));
    }
  return image;
}

void BM_ColourOpsMemcpy(benchmark::State& state) {
  // The same picture as in Run, so the copy and the operations handle equal amounts of data.
  const kp::CPlanarImage src = MakeImage();
  kp::bench::MemcpyLoop(state, src.GetData(), src.GetDataSize());
}
BENCHMARK(BM_ColourOpsMemcpy)->Unit(benchmark::kMillisecond);

// Times op from one fixed source into one destination. Both images are made before the loop, so
// their cost is not counted, and dst starts as a copy of src, which gives it the right size from
// the first pass.
void Run(benchmark::State& state, const std::function<void(const kp::CPlanarImage&, kp::CPlanarImage&)>& op,
         bool oneThread = false) {
  const kp::CPlanarImage src = MakeImage();
  kp::CPlanarImage dst(src);
  // OpenCV's thread count is global to the process. It is saved here and put back after the loop,
  // or every later benchmark would also run on one thread.
  const int threads = cv::getNumThreads();
  if (oneThread) cv::setNumThreads(1);
  for (auto _ : state) {
    op(src, dst);
    // Together with the next call this makes the compiler treat the written pixels as used, so it
    // cannot drop the work.
    benchmark::DoNotOptimize(dst.GetData());
    benchmark::ClobberMemory();
  }
  if (oneThread) cv::setNumThreads(threads);
  // Counts the source buffer once an iteration; bytes written to dst are not added.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * src.GetDataSize());
}

// The table is rebuilt on every call, so its 256 entries are part of the measured time, small
// beside millions of pixels.
void GammaLut(const kp::CPlanarImage& s, kp::CPlanarImage& d) {
  std::uint8_t lut[256];
  kp::MakeGammaLut(lut, 150);
  kp::ApplyGammaLut(s, d, lut);
}

void BM_Negative(benchmark::State& state) { Run(state, kp::Negative); }
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond);

void BM_Monochrome(benchmark::State& state) {
  // Run passes only source and destination, so the lambda fixes the remaining argument.
  Run(state, [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Monochrome(s, d, 2); });
}
BENCHMARK(BM_Monochrome)->Unit(benchmark::kMillisecond);

void BM_ApplyGammaLut(benchmark::State& state) { Run(state, GammaLut); }
BENCHMARK(BM_ApplyGammaLut)->Unit(benchmark::kMillisecond);

void BM_ApplyGammaLut_1Thread(benchmark::State& state) { Run(state, GammaLut, true); }
BENCHMARK(BM_ApplyGammaLut_1Thread)->Unit(benchmark::kMillisecond);

void BM_AdjustHsi(benchmark::State& state) {
  Run(state, [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::AdjustHsi(s, d, 10, 0, 0); });
}
BENCHMARK(BM_AdjustHsi)->Unit(benchmark::kMillisecond);

// Uses the same arguments as BM_AdjustHsi, so the two results differ only by the thread limit.
// Change both together.
void BM_AdjustHsi_1Thread(benchmark::State& state) {
  Run(
      state, [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::AdjustHsi(s, d, 10, 0, 0); }, true);
}
BENCHMARK(BM_AdjustHsi_1Thread)->Unit(benchmark::kMillisecond);

void BM_Equalize(benchmark::State& state) {
  Run(state, [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Equalize(s, d); });
}
BENCHMARK(BM_Equalize)->Unit(benchmark::kMillisecond);

void BM_Unsharp11(benchmark::State& state) {
  Run(state, [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Unsharp(s, d, 0.5f, 1.0f, 0.0f, 11); });
}
BENCHMARK(BM_Unsharp11)->Unit(benchmark::kMillisecond);

void BM_FlatField31(benchmark::State& state) {
  Run(state, [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::FlatField(s, d, 31); });
}
BENCHMARK(BM_FlatField31)->Unit(benchmark::kMillisecond);

void BM_Denoise(benchmark::State& state) {
  Run(state, [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Denoise(s, d, 1, 1, 1); });
}
BENCHMARK(BM_Denoise)->Unit(benchmark::kMillisecond);

void BM_RemoveBadPixels(benchmark::State& state) {
  // The source is const and the result goes to dst, so each iteration works on the unfiltered
  // picture, not on earlier output.
  Run(state, [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::RemoveBadPixels(s, d, 1, 26); });
}
BENCHMARK(BM_RemoveBadPixels)->Unit(benchmark::kMillisecond);

}  // namespace
