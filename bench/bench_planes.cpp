// Plane and planar image throughput on a 2592 x 1944 frame, each beside a
// memcpy of the same number of bytes so the ratio to memory bandwidth shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/planar_image.h"
#include "image/planes.h"

namespace {

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;
constexpr std::int64_t kPixels = static_cast<std::int64_t>(kWidth) * kHeight;

// Keeps the low 8 bits of each draw. A fixed seed gives the same bytes on every run, so timings
// stay comparable.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// The seed is fixed at 3, so the blur and FFT benchmarks all work on the same plane.
kp::CFloatPlane RandomPlane() {
  const std::vector<std::uint8_t> bytes = RandomBytes(kPixels, 3);
  return kp::CBytePlane(kWidth, kHeight, bytes.data()).ToFloat();
}

void BM_Memcpy(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> src(n, 1), dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    // Escaping the pointer and clobbering memory make the compiler carry out each copy, though
    // nothing reads dst.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
// The sizes below: the BGR source of Create, the whole planar buffer read by
// the statistics, and one float plane.
BENCHMARK(BM_Memcpy)->Arg(kPixels * 3)->Arg(kPixels * 5)->Arg(kPixels * 4)->Unit(benchmark::kMillisecond);

void BM_CreateFromBottomUpBgr(benchmark::State& state) {
  const std::vector<std::uint8_t> bgr = RandomBytes(kPixels * 3, 1);
  kp::CPlanarImage img;
  for (auto _ : state) {
    img.Create(kWidth, kHeight, 3, bgr.data(), 1.0, 1.0, 100.0, true);
    benchmark::DoNotOptimize(img.GetData());
  }
  // Only the 3 source bytes per pixel count, not the planes written, so the rate compares with the
  // kPixels * 3 memcpy.
  state.SetBytesProcessed(state.iterations() * kPixels * 3);
}
BENCHMARK(BM_CreateFromBottomUpBgr)->Unit(benchmark::kMillisecond);

void BM_ComputeMaskStatistics(benchmark::State& state) {
  const std::vector<std::uint8_t> bgr = RandomBytes(kPixels * 3, 2);
  kp::CPlanarImage img;
  img.Create(kWidth, kHeight, 3, bgr.data(), 1.0, 1.0, 100.0, true);
  // Segment mask: the left half; overlay mask: every third pixel.
  for (int r = 0; r < kHeight; ++r)
    std::memset(img.GetSegmentMask() + static_cast<std::size_t>(r) * kWidth, 255, kWidth / 2);
  // A row is 864 x 3 pixels long, so a step of 3 marks the same columns in each row: vertical
  // stripes, 432 of them inside the segmented left half of 1296 columns.
  for (std::int64_t i = 0; i < kPixels; i += 3) img.GetOverlayMask()[i] = 1;
  kp::MaskStatistics stats;
  for (auto _ : state) {
    img.ComputeMaskStatistics(stats);
    benchmark::DoNotOptimize(stats.records[0].mean[0]);
  }
  // Five planes, three colour and two mask: 25,194,240 bytes a pass.
  state.SetBytesProcessed(state.iterations() * kPixels * 5);
}
BENCHMARK(BM_ComputeMaskStatistics)->Unit(benchmark::kMillisecond);

// Arguments: half-width and sigma in both directions (the flat-field default
// radius 31 gives half-width 46).
void BM_GaussianBlur(benchmark::State& state) {
  const kp::CFloatPlane plane = RandomPlane();
  const int half = static_cast<int>(state.range(0));
  const int sigma = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // plane is const, so each pass blurs the same input, not its own output. Creating and
    // destroying the result is timed too.
    kp::CFloatPlane out = plane.GaussianBlur(half, half, sigma, sigma);
    benchmark::DoNotOptimize(out.GetData());
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
// A half-width of n spans 2n + 1 pixels: 5 in the first case, 93 in the second.
BENCHMARK(BM_GaussianBlur)->Args({2, 1})->Args({46, 31})->Unit(benchmark::kMillisecond);

void BM_BoxBlur(benchmark::State& state) {
  const kp::CFloatPlane plane = RandomPlane();
  for (auto _ : state) {
    // Half-widths again: 2 x 11 + 1 = 23 pixels each way.
    kp::CFloatPlane out = plane.BoxBlur(11, 11);
    benchmark::DoNotOptimize(out.GetData());
  }
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_BoxBlur)->Unit(benchmark::kMillisecond);

void BM_FftRoundTrip(benchmark::State& state) {
  const kp::CFloatPlane plane = RandomPlane();
  // Created once and overwritten each pass; the spectrum is a new plane each time, so its creation
  // is timed.
  kp::CFloatPlane back(kWidth, kHeight);
  for (auto _ : state) {
    const kp::CFloatPlane spectrum = plane.ForwardFft();
    spectrum.InverseFftInto(back);
    benchmark::DoNotOptimize(back.GetData());
  }
  // Counts one plane of 4-byte floats for the whole round trip, although two transforms run.
  state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_FftRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
