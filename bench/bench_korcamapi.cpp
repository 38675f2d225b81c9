// The simulated camera's per-frame work on its default 2592 x 1944 colour sensor: rendering a raw
// frame and converting it, beside a memcpy of the raw frame so the ratio shows. Frame making must
// stay far below a frame period so that it never limits a benchmark of the camera library.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/korcamapi/korcamapi.h"
#include "platform/korcamapi/korcamapi_sim.h"

namespace {

constexpr int32_t kWidth = 2592;
constexpr int32_t kHeight = 1944;
constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;

KORCAM_HANDLE Camera() {
  static KORCAM_HANDLE camera = [] {
    korcam_sim::set_cameras("colour5m");
    return korcam_open(1);
  }();
  return camera;
}

void SetSampleWidth(int32_t pixel_format) {
  KORCAM_FRAME_FORMAT f{0, 0, kWidth, kHeight, pixel_format, 1, 0, 1, 0};
  korcam_set_format(Camera(), &f, 1000.0f);
}

void BM_MemcpyRawFrame(benchmark::State& state) {
  std::vector<uint8_t> src(kPixels, 1), dst(kPixels);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kPixels);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_MemcpyRawFrame);

void BM_RenderFrame(benchmark::State& state) {
  const bool sixteen = state.range(0) == 16;
  SetSampleWidth(sixteen ? KORCAM_PIXEL_GREY16 : KORCAM_PIXEL_GREY8);
  std::vector<uint8_t> frame(kPixels * (sixteen ? 2 : 1));
  uint32_t n = 0;
  korcam_sim::render_frame(Camera(), n++, frame.data());  // the specimen is made once, here
  for (auto _ : state) {
    korcam_sim::render_frame(Camera(), n++, frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
  SetSampleWidth(KORCAM_PIXEL_GREY8);
}
BENCHMARK(BM_RenderFrame)->Arg(8)->Arg(16);

// 2 x 2 binning reads every sensor pixel into a quarter of the output pixels.
void BM_RenderFrameBinned2x2(benchmark::State& state) {
  KORCAM_FRAME_FORMAT f{0, 0, kWidth, kHeight, KORCAM_PIXEL_GREY8, 2, KORCAM_FORMAT_BINNING, 2, KORCAM_FORMAT_BINNING};
  korcam_set_format(Camera(), &f, 1000.0f);
  std::vector<uint8_t> frame(kPixels / 4);
  uint32_t n = 0;
  korcam_sim::render_frame(Camera(), n++, frame.data());
  for (auto _ : state) {
    korcam_sim::render_frame(Camera(), n++, frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
  SetSampleWidth(KORCAM_PIXEL_GREY8);
}
BENCHMARK(BM_RenderFrameBinned2x2);

// Raw frame to 24-bit colour; range(0): demosaicing method, range(1): light source (14: none).
void BM_ConvertRgb24(benchmark::State& state) {
  SetSampleWidth(KORCAM_PIXEL_GREY8);
  std::vector<uint8_t> raw(kPixels), rgb(kPixels * 3);
  korcam_sim::render_frame(Camera(), 0, raw.data());
  const KORCAM_CONVERSION conversion{static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))};
  for (auto _ : state) {
    korcam_convert_rgb24(Camera(), rgb.data(), raw.data(), kWidth, kHeight, 0, &conversion);
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ConvertRgb24)
    ->Args({KORCAM_DEMOSAIC_FAST, KORCAM_CORRECTION_NONE})
    ->Args({KORCAM_DEMOSAIC_FAST, KORCAM_LIGHT_DAYLIGHT})
    ->Args({KORCAM_DEMOSAIC_HIGH_QUALITY, KORCAM_CORRECTION_NONE});

// What the delivery thread and a fast-preview consumer spend per frame together.
void BM_RenderAndConvertFast(benchmark::State& state) {
  SetSampleWidth(KORCAM_PIXEL_GREY8);
  std::vector<uint8_t> raw(kPixels), rgb(kPixels * 3);
  const KORCAM_CONVERSION conversion{KORCAM_DEMOSAIC_FAST, KORCAM_CORRECTION_NONE};
  uint32_t n = 0;
  korcam_sim::render_frame(Camera(), n++, raw.data());
  for (auto _ : state) {
    korcam_sim::render_frame(Camera(), n++, raw.data());
    korcam_convert_rgb24(Camera(), rgb.data(), raw.data(), kWidth, kHeight, 0, &conversion);
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_RenderAndConvertFast);

}  // namespace
