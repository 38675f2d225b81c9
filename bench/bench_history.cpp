// Image history steps, document image parts, picture files, shift search and
// mosaic on a 2592 x 1944 colour image. Each stands beside its reference: a
// memcpy of the image with its masks, or FreeImage called directly on the
// same pixels with the same flags.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/field_group.h"
#include "image/image_files.h"
#include "image/image_history.h"
#include "bench_pictures.h"
#include "image/planar_image.h"
#include "image/registration.h"
#include "platform/system/archive.h"

namespace {

// Times the image library's copying, storing and matching work on specimen pictures built before
// the clock starts. The history and archive rows are read against the two memcpy rows, and each
// picture file row against a direct row that shares its Format entry. File benchmarks write into
// one temporary folder and overwrite their own files on every run. The readers write their input
// first, so any benchmark can be run alone.
constexpr int kWidth = kp::bench::kSensorWidth;
constexpr int kHeight = kp::bench::kSensorHeight;
using kp::bench::Specimen;

// Creates the folder on each call, which does nothing when it is already there, so no benchmark
// depends on another having run first.
std::string BenchPath(const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() / "kp_bench_history";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

void BM_HistoryMemcpy(benchmark::State& state) {
  const kp::CPlanarImage src = Specimen();
  kp::bench::MemcpyLoop(state, src.GetData(), src.GetDataSize());
}
BENCHMARK(BM_HistoryMemcpy)->Unit(benchmark::kMillisecond);

// The same copies around six buffers, as the ring makes them: the source was
// written one copy before, the destination five copies before.
void BM_HistoryMemcpyRing6(benchmark::State& state) {
  const kp::CPlanarImage src = Specimen();
  // Filling the buffers with ones touches their memory before the clock starts, so the loop does
  // not pay for first use of the pages.
  std::vector<std::vector<std::uint8_t>> ring(6, std::vector<std::uint8_t>(src.GetDataSize(), 1));
  std::size_t k = 0;
  for (auto _ : state) {
    // The indices wrap round: k = 0 copies buffer 0 into 1, and k = 5 copies buffer 5 into 0.
    std::memcpy(ring[(k + 1) % 6].data(), ring[k % 6].data(), src.GetDataSize());
    ++k;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * src.GetDataSize());
}
BENCHMARK(BM_HistoryMemcpyRing6)->Unit(benchmark::kMillisecond);

// One step once the ring is full: BeginStep copies into a reused slot.
void BM_HistoryStep(benchmark::State& state) {
  kp::CImageHistory history(6, std::make_unique<kp::CPlanarImage>(Specimen()));
  // These untimed steps fill the ring, so that the loop measures only its steady state.
  for (int i = 0; i < 6; ++i) {
    history.BeginStep();
    history.EndStep();
  }
  for (auto _ : state) {
    history.BeginStep();
    history.EndStep();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * history.GetCurrent()->GetDataSize());
}
BENCHMARK(BM_HistoryStep)->Unit(benchmark::kMillisecond);

// --------------------------------------------------------- document image

void BM_DocumentImageWrite(benchmark::State& state) {
  kp::CPlanarImage image = Specimen();
  for (auto _ : state) {
    // A new archive for each pass, inside the clock, so the cost of building up its bytes from
    // nothing is counted every time.
    CArchive ar = CArchive::ToBytes();
    image.Serialize(ar);
    benchmark::DoNotOptimize(ar.Bytes().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * image.GetDataSize());
}
BENCHMARK(BM_DocumentImageWrite)->Unit(benchmark::kMillisecond);

void BM_DocumentImageRead(benchmark::State& state) {
  kp::CPlanarImage image = Specimen();
  CArchive out = CArchive::ToBytes();
  image.Serialize(out);
  const std::vector<std::uint8_t> bytes = out.Bytes();
  for (auto _ : state) {
    // Setting up the archive and the empty image is left out of the time. Both are destroyed at
    // the end of the pass, after the clock has resumed, so releasing them is counted.
    state.PauseTiming();
    CArchive ar = CArchive::FromBytes(bytes);
    kp::CPlanarImage loaded;
    state.ResumeTiming();
    loaded.Serialize(ar);
    benchmark::DoNotOptimize(loaded.GetData());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * image.GetDataSize());
}
BENCHMARK(BM_DocumentImageRead)->Unit(benchmark::kMillisecond);

void BM_DocumentImageFileRoundTrip(benchmark::State& state) {
  kp::CPlanarImage image = Specimen();
  const std::string path = BenchPath("doc.kpf");
  for (auto _ : state) {
    {
      // The inner scope and Close() finish with the file before LoadKpfImage opens the same path.
      CArchive ar(path, CArchive::store);
      image.Serialize(ar);
      ar.Close();
    }
    auto history = kp::LoadKpfImage(6, path);
    benchmark::DoNotOptimize(history.get());
  }
}
BENCHMARK(BM_DocumentImageFileRoundTrip)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------- picture files

struct DirectBitmap {
  // Builds the 24-bit bitmap that the direct rows save, and owns it until the destructor unloads
  // it, so keep it a local that is not copied. Planes 0, 1 and 2 go to red, green and blue.
  explicit DirectBitmap(const kp::CPlanarImage& image) {
    const int w = image.GetWidth(), h = image.GetHeight();
    dib = FreeImage_Allocate(w, h, 24);
    for (int r = 0; r < h; ++r) {
      BYTE* line = FreeImage_GetScanLine(dib, h - 1 - r);
      for (int c = 0; c < w; ++c) {
        line[3 * c + FI_RGBA_RED] = image.GetPlane(0)[r * w + c];
        line[3 * c + FI_RGBA_GREEN] = image.GetPlane(1)[r * w + c];
        line[3 * c + FI_RGBA_BLUE] = image.GetPlane(2)[r * w + c];
      }
    }
  }
  ~DirectBitmap() { FreeImage_Unload(dib); }
  FIBITMAP* dib;
};

// The format and flags serve only the direct FreeImage calls; our own reader and writer are given
// just the path. If their settings change, these must follow, or the two rows no longer do the
// same work.
struct Format {
  const char* file;
  FREE_IMAGE_FORMAT fif;
  int saveFlags;
  int loadFlags;
};
const Format kJpeg{"pic.jpg", FIF_JPEG, JPEG_QUALITYSUPERB, JPEG_ACCURATE};
const Format kTiff{"pic.tif", FIF_TIFF, TIFF_NONE, 0};

void PictureWrite(benchmark::State& state, const Format& f) {
  const kp::CPlanarImage image = Specimen();
  const std::string path = BenchPath(f.file);
  for (auto _ : state) benchmark::DoNotOptimize(image.WriteImageFile(path));
}

void PictureWriteDirect(benchmark::State& state, const Format& f) {
  const DirectBitmap bitmap(Specimen());
  // The prefix keeps this output apart from the file that our own writer makes under the same
  // name.
  const std::string path = BenchPath(std::string("direct_") + f.file);
  for (auto _ : state) benchmark::DoNotOptimize(FreeImage_Save(f.fif, bitmap.dib, path.c_str(), f.saveFlags));
}

void PictureRead(benchmark::State& state, const Format& f) {
  const std::string path = BenchPath(f.file);
  Specimen().WriteImageFile(path);
  for (auto _ : state) {
    // Constructed in the loop so that its memory is obtained and released on every pass, as the
    // direct row does with its bitmap.
    kp::CPlanarImage image;
    benchmark::DoNotOptimize(image.ReadPictureFile(path));
  }
}

void PictureReadDirect(benchmark::State& state, const Format& f) {
  const std::string path = BenchPath(f.file);
  // Written by our writer, as in PictureRead, so both readers decode a file made in the same way.
  Specimen().WriteImageFile(path);
  for (auto _ : state) {
    FIBITMAP* dib = FreeImage_Load(f.fif, path.c_str(), f.loadFlags);
    benchmark::DoNotOptimize(dib);
    // Unloaded within the pass, or each one would leave a whole bitmap behind.
    FreeImage_Unload(dib);
  }
}

BENCHMARK_CAPTURE(PictureWrite, jpeg, kJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureWriteDirect, jpeg, kJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureRead, jpeg, kJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureReadDirect, jpeg, kJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureWrite, tiff, kTiff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureWriteDirect, tiff, kTiff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureRead, tiff, kTiff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PictureReadDirect, tiff, kTiff)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------ shift and mosaic

// The multi-focus registration: template 64, margin 32, range = the step
// displacement either way.
void BM_FindShift(benchmark::State& state) {
  // A range of 4 either way spans 9 x 9 = 81 whole-pixel displacements, and 16 spans 33 x 33 =
  // 1,089.
  const int step = static_cast<int>(state.range(0));
  const kp::CPlanarImage previous = Specimen(kWidth, kHeight, 100, 100);
  // The arguments differ from those above by 3 and -2, which lies within even the smaller range of
  // 4.
  const kp::CPlanarImage next = Specimen(kWidth, kHeight, 103, 98);
  int dx = 0, dy = 0;
  for (auto _ : state) {
    kp::FindShift(previous, next, dx, dy, step, step, 64, 32);
    benchmark::DoNotOptimize(dx);
  }
  // Reports the shift from the last pass, so a change in the result shows beside the time.
  state.counters["dx"] = dx;
  state.counters["dy"] = dy;
}
BENCHMARK(BM_FindShift)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_Mosaic3x3(benchmark::State& state) {
  kp::CFieldGroup group;
  group.Allocate(9, 32);
  // Fields of 640 x 480 are placed about 500 and 380 apart, leaving overlaps of about 140 and 100.
  // The small extra terms make the spacing uneven: r = 1, c = 1 gives 504 and 382 instead of 500
  // and 380.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) group.Add(Specimen(640, 480, c * 500 + (r * 3 + c) % 5, r * 380 + c * 2));
  for (auto _ : state) {
    // The fields are added once, and each pass makes a mosaic from the same group.
    auto mosaic = group.Mosaic(20, 16, 32, 3, 3);
    benchmark::DoNotOptimize(mosaic.get());
  }
}
BENCHMARK(BM_Mosaic3x3)->Unit(benchmark::kMillisecond);

}  // namespace
