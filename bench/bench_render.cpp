// Display rendering and histogram counting on a full 5-megapixel colour
// frame, each beside a plain copy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "image/planar_image.h"
#include "image/render.h"
#include "pellcam/histogram.h"

namespace {

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;

// A colour frame with smooth gradients and noise, and a selection of 300
// round cells in its overlay mask.
const kp::CPlanarImage& Frame() {
  // Built once, on the first call, and shared by the benchmarks here, so they all see identical
  // data and its making stays outside the timed loops.
  static const kp::CPlanarImage frame = [] {
    kp::CPlanarImage img;
    img.Create(kWidth, kHeight, 3);
    uint32_t seed = 12345;
    for (int p = 0; p < 3; ++p) {
      uint8_t* plane = img.GetPlane(p);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          seed = seed * 1664525u + 1013904223u;
          // seed >> 28 adds noise of 0 to 15. The sum can exceed a byte, at most 235 + 277 + 80 +
          // 15 = 607, which & 255 wraps to 95, so the gradients run as repeated ramps.
          plane[y * kWidth + x] = static_cast<uint8_t>((x / 11 + y / 7 + 40 * p + (seed >> 28)) & 255);
        }
    }
    // The Mat is only a header over the image's own mask memory, so the circles are drawn straight
    // into img.
    cv::Mat mask(kHeight, kWidth, CV_8UC1, img.GetOverlayMask());
    for (int i = 0; i < 300; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // The low bits of such a generator repeat quickly; the shift by 8 drops them. Centres fall
      // in 40..2551 by 40..1903 and radii in 12..31, so each circle lies whole inside the frame,
      // though circles may overlap.
      const int cx = 40 + static_cast<int>((seed >> 8) % (kWidth - 80));
      seed = seed * 1664525u + 1013904223u;
      const int cy = 40 + static_cast<int>((seed >> 8) % (kHeight - 80));
      cv::circle(mask, {cx, cy}, 12 + i % 20, cv::Scalar(1), cv::FILLED);
    }
    return img;
  }();
  return frame;
}

void BM_MemcpyColourFrame(benchmark::State& state) {
  const kp::CPlanarImage& img = Frame();
  const size_t bytes = img.GetPlaneSize() * 3;
  std::vector<uint8_t> dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), img.GetData(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_MemcpyColourFrame)->Unit(benchmark::kMillisecond);

void BM_RenderDisplayOverlayCodes(benchmark::State& state) {
  const kp::CPlanarImage& img = Frame();
  std::vector<uint8_t> display(img.GetPlaneSize() * 3);
  int w = 0, h = 0;
  for (auto _ : state) {
    kp::RenderDisplay(img, display.data(), kp::kDefaultOverlayFlags | kp::kOverlayInside, 20, w, h);
    benchmark::DoNotOptimize(display.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * display.size());
}
BENCHMARK(BM_RenderDisplayOverlayCodes)->Unit(benchmark::kMillisecond);

void BM_RenderDisplayNoOverlay(benchmark::State& state) {
  // Works on a copy, because clearing the mask of the shared Frame() would change the other
  // benchmarks' input.
  kp::CPlanarImage img(Frame());
  std::memset(img.GetOverlayMask(), 0, img.GetPlaneSize());
  std::vector<uint8_t> display(img.GetPlaneSize() * 3);
  int w = 0, h = 0;
  for (auto _ : state) {
    // kOverlayInside is dropped as well, so the gap to the case above reflects both the empty mask
    // and the flag.
    kp::RenderDisplay(img, display.data(), kp::kDefaultOverlayFlags, 20, w, h);
    benchmark::DoNotOptimize(display.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * display.size());
}
BENCHMARK(BM_RenderDisplayNoOverlay)->Unit(benchmark::kMillisecond);

// The 24-bit bitmap form, as live frames and pictures are counted.
void BM_HistogramGenerateBitmap(benchmark::State& state) {
  const kp::CPlanarImage& img = Frame();
  std::vector<uint8_t> bits(img.GetPlaneSize() * 3);  // 2592 * 3 is a multiple of 4
  int w = 0, h = 0;
  // Rendered once before the loop, with no overlay flags, so only the counting is timed.
  kp::RenderDisplay(img, bits.data(), 0, 20, w, h);
  pellcam::BITMAPINFOHEADER header;
  header.biWidth = kWidth;
  // A negative height marks a top-down bitmap, whose first row in memory is the top one.
  header.biHeight = -kHeight;
  pellcam::CHistogram histogram(2);
  for (auto _ : state) {
    histogram.Generate(&header, bits.data(), 3);
    benchmark::DoNotOptimize(histogram.counts.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bits.size());
}
// Wall time: the default CPU clock covers the calling thread only and would miss work done on
// others.
BENCHMARK(BM_HistogramGenerateBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plane form, as a still image is counted.
void BM_ComputeHistogram(benchmark::State& state) {
  const kp::CPlanarImage& img = Frame();
  pellcam::CHistogram histogram(2);
  for (auto _ : state) {
    img.ComputeHistogram(histogram);
    benchmark::DoNotOptimize(histogram.counts.data());
  }
  // The same byte count as the bitmap form, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * img.GetPlaneSize() * 3);
}
BENCHMARK(BM_ComputeHistogram)->Unit(benchmark::kMillisecond);

}  // namespace
