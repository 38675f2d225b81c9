// Geometry and flood-fill costs on a 2592 x 1944 colour image, each beside a
// memcpy of the image's whole buffer so the ratio shows.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <cstring>
#include <vector>

#include "image/cell_tools.h"
#include "image/geometry.h"
#include "image/planar_image.h"

namespace {

// Times two rotations and a flood fill on synthetic pictures that each benchmark builds before its
// loop starts. The rotations write into one target kept for the whole run and report source bytes
// per second, so their rates can be set against the memcpy row. The fill reports time alone.
constexpr int kWidth = 2592;
constexpr int kHeight = 1944;

kp::CPlanarImage MakeImage() {
  kp::CPlanarImage image;
  image.Create(kWidth, kHeight, 3);
  std::uint8_t* d = image.GetData();
  // Only the low byte is kept. As 131 is odd, values repeat only after 256 steps, and i >> 9
  // raises the pattern by one every 512 bytes: i = 0, 1, 2 give 0, 131, 6 and i = 512 gives 1.
  for (std::size_t i = 0; i < image.GetDataSize(); ++i) d[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  return image;
}

void BM_GeometryMemcpy(benchmark::State& state) {
  const kp::CPlanarImage src = MakeImage();
  kp::bench::MemcpyLoop(state, src.GetData(), src.GetDataSize());
}
BENCHMARK(BM_GeometryMemcpy)->Unit(benchmark::kMillisecond);

void BM_RotateLeft(benchmark::State& state) {
  const kp::CPlanarImage src = MakeImage();
  kp::CPlanarImage target(src);
  for (auto _ : state) {
    src.RotateLeft(target);
    benchmark::DoNotOptimize(target.GetData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * src.GetDataSize());
}
BENCHMARK(BM_RotateLeft)->Unit(benchmark::kMillisecond);

void BM_Rotate180(benchmark::State& state) {
  const kp::CPlanarImage src = MakeImage();
  kp::CPlanarImage dst(src);
  for (auto _ : state) {
    kp::Rotate180(src, dst);
    benchmark::DoNotOptimize(dst.GetData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * src.GetDataSize());
}
BENCHMARK(BM_Rotate180)->Unit(benchmark::kMillisecond);

// The connected wand over the whole image: every pixel one colour, so the
// region is all 5 million pixels.
void BM_WandSelectConnectedWholeImage(benchmark::State& state) {
  kp::CPlanarImage image;
  image.Create(kWidth, kHeight, 3);
  std::memset(image.GetData(), 120, image.GetPlaneSize() * 3);
  for (auto _ : state) {
    // The previous pass left its selection in the mask, so it is cleared to start each fill alike.
    // This is timed too: 5,038,848 bytes.
    std::memset(image.GetOverlayMask(), 0, image.GetPlaneSize());
    kp::WandSelectConnected(image, 1, 11, 11, 11, kWidth / 2, kHeight / 2);
    benchmark::DoNotOptimize(image.GetOverlayMask());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WandSelectConnectedWholeImage)->Unit(benchmark::kMillisecond);

}  // namespace
