// Picture files through whole roads, beside the nearest peer in the same
// program:
//
//   Ours/ConvertJpeg50/0: the batch conversion of 50 documents of 2592 x 1944
//     to JPEG as the dialog runs it (each document read and rendered in
//     order, coded and written by the writers), beside Cv/ConvertJpeg50/0:
//     cv::imread of the same pictures as BMP files and cv::imwrite to JPEG at
//     the same quality (95), one after the other. Counter files_per_s.
//   Ours/TiffNegate: read an uncompressed TIFF, make its negative, write it
//     uncompressed (what `convert in.tif -negate out.tif` does; the row in
//     scripts/bench-peers times that program on the same file). The file is
//     $KP_BENCH_TIFF_DIR/in.tif, written by us when missing; the result goes
//     to ours.tif beside it. Sides that are whole multiples of 32 keep the
//     picture whole (the reader keeps only whole blocks of 32).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "bench_documents.h"
#include "bench_pictures.h"
#include "image/colour_ops.h"
#include "image/document_convert.h"
#include "image/planar_image.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDocuments = 50;

struct Batch {
  std::vector<std::string> documents;  // .kpf, with empty mark and annotation lists
  std::vector<std::string> pictures;   // the same pictures as .bmp
};

// Made once per process: the specimen, each document's planes shifted by a
// few columns so that no two pictures are the same.
const Batch& Documents() {
  static const Batch batch = [] {
    Batch b;
    const fs::path folder = fs::temp_directory_path() / "kp_bench_conversion";
    fs::create_directories(folder);
    const kp::CPlanarImage specimen = kp::bench::Specimen();
    const int w = specimen.GetWidth(), h = specimen.GetHeight();
    for (int i = 0; i < kDocuments; ++i) {
      const std::string name = "doc" + std::to_string(i);
      const fs::path doc = folder / (name + ".kpf"), bmp = folder / (name + ".bmp");
      b.documents.push_back(doc.string());
      b.pictures.push_back(bmp.string());
      if (fs::exists(doc) && fs::exists(bmp)) continue;
      kp::CPlanarImage image = kp::bench::Turned(specimen, i);
      kp::bench::WritePlainDocument(doc.string(), image);
      std::vector<cv::Mat> planes;
      for (int c = 2; c >= 0; --c) planes.emplace_back(h, w, CV_8UC1, image.GetPlane(c));
      cv::Mat bgr;
      cv::merge(planes, bgr);
      cv::imwrite(bmp.string(), bgr);
    }
    return b;
  }();
  return batch;
}

void Report(benchmark::State& state) {
  state.counters["files_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kDocuments, benchmark::Counter::kIsRate);
}

void BM_Ours_ConvertJpeg50(benchmark::State& state) {
  const Batch& batch = Documents();
  for (auto _ : state) {
    kp::ConversionWriters writers;
    for (const std::string& doc : batch.documents)
      writers.Add(kp::RenderConvertedPicture(doc, kp::kConvertJpg, false, {}));
    const auto results = writers.Finish();
    for (kp::ConvertResult r : results)
      if (r != kp::ConvertResult::kConverted) state.SkipWithError("a document was not converted");
  }
  Report(state);
}

void BM_Cv_ConvertJpeg50(benchmark::State& state) {
  const Batch& batch = Documents();
  const std::vector<int> params{cv::IMWRITE_JPEG_QUALITY, 95};
  for (auto _ : state) {
    for (const std::string& picture : batch.pictures) {
      const cv::Mat m = cv::imread(picture, cv::IMREAD_COLOR);
      fs::path out(picture);
      out.replace_extension(".cv.jpg");
      if (m.empty() || !cv::imwrite(out.string(), m, params)) state.SkipWithError("a picture was not converted");
    }
  }
  Report(state);
}

BENCHMARK(BM_Ours_ConvertJpeg50)->Name("Ours/ConvertJpeg50/0")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Cv_ConvertJpeg50)->Name("Cv/ConvertJpeg50/0")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

fs::path TiffFolder() {
  const char* dir = std::getenv("KP_BENCH_TIFF_DIR");
  const fs::path folder = dir && *dir ? fs::path(dir) : fs::temp_directory_path() / "kp_bench_tiff";
  fs::create_directories(folder);
  return folder;
}

// One pass: read, negative in place (as the peer makes it), write.
void TiffNegate(const std::string& in, const std::string& out, benchmark::State& state) {
  kp::CPlanarImage image;
  if (!image.ReadPictureFile(in)) state.SkipWithError("the picture was not read");
  kp::Negative(image, image);
  if (!image.WriteImageFile(out)) state.SkipWithError("the picture was not written");
}

// Warmed up (passes before the timed ones): a running program reads and
// writes into memory it has touched before. Ours/FirstTiffNegate is the
// first pass alone, what a fresh process pays (run it in a process of its
// own).
void BM_Ours_TiffNegate(benchmark::State& state, bool warm) {
  const fs::path folder = TiffFolder();
  const std::string in = (folder / "in.tif").string(), out = (folder / "ours.tif").string();
  if (!fs::exists(in)) kp::bench::Specimen().WriteImageFile(in);
  // Two passes: after the first the allocator still hands out fresh pages.
  for (int i = 0; warm && i < 2; ++i) TiffNegate(in, out, state);
  for (auto _ : state) TiffNegate(in, out, state);
}
BENCHMARK_CAPTURE(BM_Ours_TiffNegate, warm, true)
    ->Name("Ours/TiffNegate")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Ours_TiffNegate, first, false)
    ->Name("Ours/FirstTiffNegate")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
