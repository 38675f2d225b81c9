// Every image operation beside its nearest OpenCV pipeline, on the same
// 2592 x 1944 colour picture in the same run, so that each ratio is read from
// one run. Names: Ours/<Operation>/<threads> and Cv/<Operation>/<threads>,
// threads 1 or 0 (all of OpenCV's pool). scripts/bench-ratios prints the
// ratios with medians over repetitions.
//
// The pipelines: OpenCV works on interleaved BGR (its own layout), we on
// planar images with two mask planes. The HSV operations are compared with
// OpenCV's own HSV round trip (cvtColor there and back with the table,
// equalisation or filter on V in between); Unsharp with a Gaussian of the
// same support (23 x 23 for radius 11) plus addWeighted on the float value
// plane. Pixel moves carry all five planes on both sides. Picture files go
// through cv::imread / cv::imwrite with the settings we write with (JPEG at
// quality 100, TIFF uncompressed, PNG at zlib level 6).
//
// The Scale/* cases run one operation at 1, 4, 16 and 64 megapixels and
// report ms_per_MP, which stays flat when the cost is linear in the size
// (the console prints it with a seconds suffix: read the number as
// milliseconds per megapixel).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "image/colour_ops.h"
#include "image/filters.h"
#include "image/geometry.h"
#include "image/hsv.h"
#include "bench_pictures.h"
#include "image/planar_image.h"
#include "image/planes.h"
#include "image/registration.h"
#include "image/render.h"

namespace {

constexpr int kWidth = kp::bench::kSensorWidth;
constexpr int kHeight = kp::bench::kSensorHeight;

// The specimen with a little content in the overlay mask.
kp::CPlanarImage Specimen(int w = kWidth, int h = kHeight, int left = 0, int top = 0) {
  kp::CPlanarImage image = kp::bench::Specimen(w, h, left, top);
  std::uint8_t* overlay = image.GetOverlayMask();
  for (std::size_t i = 0; i < image.GetPlaneSize(); i += 97) overlay[i] = 1;
  return image;
}

// The same picture as OpenCV holds it: BGR interleaved, masks apart.
struct CvPicture {
  cv::Mat bgr;
  cv::Mat overlay;
  cv::Mat segment;
};

CvPicture ToCv(const kp::CPlanarImage& image) {
  const int w = image.GetWidth(), h = image.GetHeight();
  auto plane = [&](int i) { return cv::Mat(h, w, CV_8UC1, const_cast<std::uint8_t*>(image.GetPlane(i))).clone(); };
  CvPicture p;
  cv::merge(std::vector<cv::Mat>{plane(2), plane(1), plane(0)}, p.bgr);
  p.overlay = plane(3);
  p.segment = plane(4);
  return p;
}

// Threads for a run: 1, or 0 for the whole pool.
class ThreadScope {
 public:
  explicit ThreadScope(benchmark::State& state) : saved_(cv::getNumThreads()) {
    const int threads = static_cast<int>(state.range(0));
    cv::setNumThreads(threads == 1 ? 1 : -1);
    state.SetLabel(threads == 1 ? "1 thread" : std::to_string(cv::getNumThreads()) + " threads");
  }
  ~ThreadScope() { cv::setNumThreads(saved_); }

 private:
  int saved_;
};

using PlanarOp = std::function<void(const kp::CPlanarImage&, kp::CPlanarImage&)>;
using CvOp = std::function<void(const CvPicture&, CvPicture&)>;

void RunOurs(benchmark::State& state, const PlanarOp& op) {
  const kp::CPlanarImage src = Specimen();
  kp::CPlanarImage dst(src);
  ThreadScope threads(state);
  for (auto _ : state) {
    op(src, dst);
    benchmark::DoNotOptimize(dst.GetData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(src.GetPlaneSize()) * 3);
}

void RunCv(benchmark::State& state, const CvOp& op) {
  const CvPicture src = ToCv(Specimen());
  CvPicture dst{src.bgr.clone(), src.overlay.clone(), src.segment.clone()};
  ThreadScope threads(state);
  for (auto _ : state) {
    op(src, dst);
    benchmark::DoNotOptimize(dst.bgr.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(src.bgr.total()) *
                          3);
}

// Registers Ours/<name> and Cv/<name>, each on one thread and on the pool.
bool Pair(const std::string& name, PlanarOp ours, CvOp cv) {
  benchmark::RegisterBenchmark(("Ours/" + name).c_str(), [ours](benchmark::State& st) { RunOurs(st, ours); })
      ->Arg(1)
      ->Arg(0)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("Cv/" + name).c_str(), [cv](benchmark::State& st) { RunCv(st, cv); })
      ->Arg(1)
      ->Arg(0)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}

// ---------------------------------------------------------------- OpenCV pipelines

// OpenCV's HSV round trip with f applied to the HSV picture (full-range hue).
void CvHsv(const CvPicture& s, CvPicture& d, const std::function<void(cv::Mat&)>& f) {
  cv::Mat hsv;
  cv::cvtColor(s.bgr, hsv, cv::COLOR_BGR2HSV_FULL);
  f(hsv);
  cv::cvtColor(hsv, d.bgr, cv::COLOR_HSV2BGR_FULL);
}

// The value plane of the HSV round trip through g (a float plane 0..1).
void CvHsvValueFloat(const CvPicture& s, CvPicture& d, const std::function<void(cv::Mat&)>& g) {
  CvHsv(s, d, [&](cv::Mat& hsv) {
    cv::Mat v, f;
    cv::extractChannel(hsv, v, 2);
    v.convertTo(f, CV_32F, 1.0 / 255);
    g(f);
    f.convertTo(v, CV_8U, 255.0);
    cv::insertChannel(v, hsv, 2);
  });
}

cv::Mat Lut3(const std::uint8_t* h, const std::uint8_t* s, const std::uint8_t* v) {
  cv::Mat lut(1, 256, CV_8UC3);
  for (int i = 0; i < 256; ++i) lut.at<cv::Vec3b>(i) = cv::Vec3b(h[i], s[i], v[i]);
  return lut;
}

void Identity(std::uint8_t* t) { kp::MakeIdentityLut(t); }

// ---------------------------------------------------------------- point operations

const bool kNegative = Pair(
    "Negative", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Negative(s, d); },
    [](const CvPicture& s, CvPicture& d) { cv::bitwise_not(s.bgr, d.bgr); });

// Ours writes the grey value to all three planes, OpenCV to one.
const bool kMonochrome = Pair(
    "Monochrome", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Monochrome(s, d, 2); },
    [](const CvPicture& s, CvPicture& d) { cv::cvtColor(s.bgr, d.overlay, cv::COLOR_BGR2GRAY); });

const bool kGammaLut = Pair(
    "GammaLut",
    [](const kp::CPlanarImage& s, kp::CPlanarImage& d) {
      std::uint8_t lut[256];
      kp::MakeGammaLut(lut, 150);
      kp::ApplyGammaLut(s, d, lut);
    },
    [](const CvPicture& s, CvPicture& d) {
      std::uint8_t id[256], g[256];
      Identity(id);
      kp::MakeGammaLut(g, 150);
      const cv::Mat lut = Lut3(id, id, g);
      CvHsv(s, d, [&](cv::Mat& hsv) { cv::LUT(hsv, lut, hsv); });
    });

const bool kEqualize = Pair(
    "Equalize", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Equalize(s, d); },
    [](const CvPicture& s, CvPicture& d) {
      CvHsv(s, d, [](cv::Mat& hsv) {
        cv::Mat v;
        cv::extractChannel(hsv, v, 2);
        cv::equalizeHist(v, v);
        cv::insertChannel(v, hsv, 2);
      });
    });

// OpenCV's HSV round trip with the tables of AdjustHsi(10, 5, 3).
void CvAdjustHsi(const CvPicture& s, CvPicture& d) {
  std::uint8_t h[256], sat[256], v[256];
  for (int i = 0; i < 256; ++i) {
    h[i] = static_cast<std::uint8_t>(i + 3);
    sat[i] = static_cast<std::uint8_t>(std::min(255, i + 5));
    v[i] = static_cast<std::uint8_t>(std::min(255, i + 10));
  }
  const cv::Mat lut = Lut3(h, sat, v);
  CvHsv(s, d, [&](cv::Mat& hsv) { cv::LUT(hsv, lut, hsv); });
}

const bool kAdjustHsi = Pair(
    "AdjustHsi", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::AdjustHsi(s, d, 10, 5, 3); }, CvAdjustHsi);

// ---------------------------------------------------------------- filters

const bool kUnsharp11 = Pair(
    "Unsharp11", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Unsharp(s, d, 0.5f, 1.0f, 0.0f, 11); },
    [](const CvPicture& s, CvPicture& d) {
      CvHsvValueFloat(s, d, [](cv::Mat& f) {
        cv::Mat blurred;
        cv::GaussianBlur(f, blurred, cv::Size(23, 23), 0, 0, cv::BORDER_REPLICATE);
        cv::addWeighted(f, 2.0, blurred, -1.0, 0.0, f);
      });
    });

// The same mask with OpenCV's box kernel of the same support (23 x 23), the
// kernel our filter uses.
const bool kUnsharpBox11 = Pair(
    "UnsharpBox11", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Unsharp(s, d, 0.5f, 1.0f, 0.0f, 11); },
    [](const CvPicture& s, CvPicture& d) {
      CvHsvValueFloat(s, d, [](cv::Mat& f) {
        cv::Mat blurred;
        cv::blur(f, blurred, cv::Size(23, 23), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        cv::addWeighted(f, 2.0, blurred, -1.0, 0.0, f);
      });
    });

// The float moving average alone beside cv::blur on the same float plane.
cv::Mat FloatValuePlane() {
  const kp::CPlanarImage colour = Specimen();
  cv::Mat f;
  cv::Mat(colour.GetHeight(), colour.GetWidth(), CV_8UC1, const_cast<std::uint8_t*>(colour.GetPlane(1)))
      .convertTo(f, CV_32F, 1.0 / 255);
  return f;
}
void BM_Ours_BoxBlurFloat(benchmark::State& state) {
  const cv::Mat f = FloatValuePlane();
  kp::CFloatPlane plane(f.cols, f.rows);
  std::memcpy(plane.GetData(), f.data, f.total() * sizeof(float));
  ThreadScope threads(state);
  for (auto _ : state) {
    const kp::CFloatPlane out = plane.BoxBlur(11, 11);
    benchmark::DoNotOptimize(out.GetData());
  }
}
void BM_Cv_BoxBlurFloat(benchmark::State& state) {
  const cv::Mat f = FloatValuePlane();
  ThreadScope threads(state);
  for (auto _ : state) {
    cv::Mat out;
    cv::blur(f, out, cv::Size(23, 23), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_Ours_BoxBlurFloat)->Name("Ours/BoxBlurFloat")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cv_BoxBlurFloat)->Name("Cv/BoxBlurFloat")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same filter on a grey picture: no HSV on either side.
void BM_Ours_UnsharpGrey(benchmark::State& state) {
  const kp::CPlanarImage colour = Specimen();
  kp::CPlanarImage src;
  src.Create(colour.GetWidth(), colour.GetHeight(), 1, colour.GetPlane(1));
  kp::CPlanarImage dst(src);
  ThreadScope threads(state);
  for (auto _ : state) {
    kp::Unsharp(src, dst, 0.5f, 1.0f, 0.0f, 11);
    benchmark::DoNotOptimize(dst.GetData());
  }
}
void BM_Cv_UnsharpGrey(benchmark::State& state) {
  const CvPicture pic = ToCv(Specimen());
  cv::Mat grey, f, blurred, out;
  cv::extractChannel(pic.bgr, grey, 1);
  ThreadScope threads(state);
  for (auto _ : state) {
    grey.convertTo(f, CV_32F, 1.0 / 255);
    cv::GaussianBlur(f, blurred, cv::Size(23, 23), 0, 0, cv::BORDER_REPLICATE);
    cv::addWeighted(f, 2.0, blurred, -1.0, 0.0, f);
    f.convertTo(out, CV_8U, 255.0);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_Ours_UnsharpGrey)->Name("Ours/UnsharpGrey")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cv_UnsharpGrey)->Name("Cv/UnsharpGrey")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Radius 31: a Gaussian of half-width 46 and sigma 31 above its minimum taken
// away, the rest stretched.
const bool kFlatField31 = Pair(
    "FlatField31", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::FlatField(s, d, 31); },
    [](const CvPicture& s, CvPicture& d) {
      CvHsvValueFloat(s, d, [](cv::Mat& f) {
        cv::Mat shading;
        cv::GaussianBlur(f, shading, cv::Size(93, 93), 31, 31, cv::BORDER_REPLICATE);
        double mn, mx;
        cv::minMaxLoc(shading, &mn, &mx);
        cv::subtract(f, shading, f);
        cv::add(f, cv::Scalar(mn), f);
        cv::normalize(f, f, 0.0, 1.0, cv::NORM_MINMAX);
      });
    });

const bool kDenoiseGauss3 = Pair(
    "DenoiseGauss3", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Denoise(s, d, 1, 1, 1); },
    [](const CvPicture& s, CvPicture& d) {
      cv::GaussianBlur(s.bgr, d.bgr, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
    });

const bool kDenoiseMedian3 = Pair(
    "DenoiseMedian3", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Denoise(s, d, 1, 1, 2); },
    [](const CvPicture& s, CvPicture& d) { cv::medianBlur(s.bgr, d.bgr, 3); });

const bool kRemoveBadPixels = Pair(
    "RemoveBadPixels", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::RemoveBadPixels(s, d, 1, 26); },
    [](const CvPicture& s, CvPicture& d) {
      cv::Mat median, diff, bad;
      cv::medianBlur(s.bgr, median, 3);
      cv::absdiff(s.bgr, median, diff);
      cv::compare(diff, cv::Scalar::all(26), bad, cv::CMP_GT);
      s.bgr.copyTo(d.bgr);
      median.copyTo(d.bgr, bad);
    });

// ---------------------------------------------------------------- pixel moves (five planes each side)

void CvMove(const CvPicture& s, CvPicture& d, const std::function<void(const cv::Mat&, cv::Mat&)>& move) {
  move(s.bgr, d.bgr);
  move(s.overlay, d.overlay);
  move(s.segment, d.segment);
}

const bool kRotateLeft = Pair(
    "RotateLeft", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { s.RotateLeft(d); },
    [](const CvPicture& s, CvPicture& d) {
      CvMove(s, d, [](const cv::Mat& a, cv::Mat& b) { cv::rotate(a, b, cv::ROTATE_90_COUNTERCLOCKWISE); });
    });

const bool kRotate180 = Pair(
    "Rotate180", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::Rotate180(s, d); },
    [](const CvPicture& s, CvPicture& d) {
      CvMove(s, d, [](const cv::Mat& a, cv::Mat& b) { cv::rotate(a, b, cv::ROTATE_180); });
    });

const bool kFlipHorizontal = Pair(
    "FlipHorizontal", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::FlipHorizontal(s, d); },
    [](const CvPicture& s, CvPicture& d) { CvMove(s, d, [](const cv::Mat& a, cv::Mat& b) { cv::flip(a, b, 1); }); });

const bool kFlipVertical = Pair(
    "FlipVertical", [](const kp::CPlanarImage& s, kp::CPlanarImage& d) { kp::FlipVertical(s, d); },
    [](const CvPicture& s, CvPicture& d) { CvMove(s, d, [](const cv::Mat& a, cv::Mat& b) { cv::flip(a, b, 0); }); });

// A 128 x 128 thumbnail, nearest pixel, centred on white.
const bool kThumbnail128 = Pair(
    "Thumbnail128",
    [](const kp::CPlanarImage& s, kp::CPlanarImage& d) {
      static std::vector<std::uint8_t> out(128 * 128 * 3);
      kp::RenderThumbnail(s, 128, out.data(), 24);
      benchmark::DoNotOptimize(out.data());
    },
    [](const CvPicture& s, CvPicture& d) {
      const int n = 128, m = 128 * s.bgr.rows / s.bgr.cols;
      cv::Mat small, out(n, n, CV_8UC3, cv::Scalar::all(255));
      cv::resize(s.bgr, small, cv::Size(n, m), 0, 0, cv::INTER_NEAREST);
      small.copyTo(out(cv::Rect(0, (n - m) / 2, n, m)));
      benchmark::DoNotOptimize(out.data);
    });

// ---------------------------------------------------------------- shift search

// Template 64 with margin 32, range 16 either way. OpenCV: gradient energy by
// Sobel, its box mean for the textured square, then a squared-difference
// template match over the range.
void BM_Ours_FindShift(benchmark::State& state) {
  const kp::CPlanarImage previous = Specimen(kWidth, kHeight, 100, 100);
  const kp::CPlanarImage next = Specimen(kWidth, kHeight, 103, 98);
  ThreadScope threads(state);
  int dx = 0, dy = 0;
  for (auto _ : state) {
    kp::FindShift(previous, next, dx, dy, 16, 16, 64, 32);
    benchmark::DoNotOptimize(dx);
  }
}
void BM_Cv_FindShift(benchmark::State& state) {
  const CvPicture previous = ToCv(Specimen(kWidth, kHeight, 100, 100));
  const CvPicture next = ToCv(Specimen(kWidth, kHeight, 103, 98));
  ThreadScope threads(state);
  const int side = 64, range = 16;
  for (auto _ : state) {
    cv::Mat gx, gy, energy, mean;
    cv::Sobel(next.bgr, gx, CV_32F, 1, 0, 3);
    cv::Sobel(next.bgr, gy, CV_32F, 0, 1, 3);
    energy = gx.mul(gx) + gy.mul(gy);
    cv::transform(energy, energy, cv::Matx13f(1, 1, 1));
    cv::boxFilter(energy, mean, -1, cv::Size(side, side));
    const int border = range + side / 2 + 32;
    double best;
    cv::Point at;
    cv::minMaxLoc(mean(cv::Rect(border, border, mean.cols - 2 * border, mean.rows - 2 * border)), nullptr, &best,
                  nullptr, &at);
    const cv::Rect tmpl(at.x + border - side / 2, at.y + border - side / 2, side, side);
    cv::Mat score;
    cv::matchTemplate(previous.bgr(cv::Rect(tmpl.x - range, tmpl.y - range, side + 2 * range, side + 2 * range)),
                      next.bgr(tmpl), score, cv::TM_SQDIFF);
    cv::Point shift;
    cv::minMaxLoc(score, nullptr, nullptr, &shift, nullptr);
    benchmark::DoNotOptimize(shift);
  }
}
BENCHMARK(BM_Ours_FindShift)->Name("Ours/FindShift")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cv_FindShift)->Name("Cv/FindShift")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------- picture files

std::string BenchPath(const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() / "kp_bench_vs_opencv";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

struct FileFormat {
  const char* file;
  std::vector<int> cvParams;
};
const FileFormat kJpeg{"p.jpg", {cv::IMWRITE_JPEG_QUALITY, 100}};
const FileFormat kTiff{"p.tif", {cv::IMWRITE_TIFF_COMPRESSION, 1}};
const FileFormat kPng{"p.png", {cv::IMWRITE_PNG_COMPRESSION, 6}};
const FileFormat kBmp{"p.bmp", {}};

void OursWrite(benchmark::State& state, const FileFormat& f) {
  const kp::CPlanarImage image = Specimen();
  const std::string path = BenchPath(std::string("ours_") + f.file);
  for (auto _ : state) benchmark::DoNotOptimize(image.WriteImageFile(path));
}
void CvWrite(benchmark::State& state, const FileFormat& f) {
  const CvPicture pic = ToCv(Specimen());
  const std::string path = BenchPath(std::string("cv_") + f.file);
  for (auto _ : state) benchmark::DoNotOptimize(cv::imwrite(path, pic.bgr, f.cvParams));
}
// Both read the same file, written by us.
void OursRead(benchmark::State& state, const FileFormat& f) {
  const std::string path = BenchPath(f.file);
  Specimen().WriteImageFile(path);
  for (auto _ : state) {
    kp::CPlanarImage image;
    benchmark::DoNotOptimize(image.ReadPictureFile(path));
  }
}
void CvRead(benchmark::State& state, const FileFormat& f) {
  const std::string path = BenchPath(f.file);
  Specimen().WriteImageFile(path);
  for (auto _ : state) {
    cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
    benchmark::DoNotOptimize(m.data);
  }
}

#define KP_FILES(fmt, Fmt)                                                                                        \
  BENCHMARK_CAPTURE(OursWrite, fmt, Fmt)->Name("Ours/Write/" #fmt)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK_CAPTURE(CvWrite, fmt, Fmt)->Name("Cv/Write/" #fmt)->Unit(benchmark::kMillisecond)->UseRealTime();     \
  BENCHMARK_CAPTURE(OursRead, fmt, Fmt)->Name("Ours/Read/" #fmt)->Unit(benchmark::kMillisecond)->UseRealTime();   \
  BENCHMARK_CAPTURE(CvRead, fmt, Fmt)->Name("Cv/Read/" #fmt)->Unit(benchmark::kMillisecond)->UseRealTime()

KP_FILES(jpeg, kJpeg);
KP_FILES(tiff, kTiff);
KP_FILES(png, kPng);
KP_FILES(bmp, kBmp);

// ---------------------------------------------------------------- size scaling

// Sides for about 1, 4, 16 and 64 megapixels at 4:3.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int mp : {1, 4, 16, 64})
    for (int threads : {1, 0}) b->Args({mp, threads});
}

// The side lengths for state.range(0) megapixels, and the thread count of
// state.range(1), for the life of the object.
class ScaledRun {
 public:
  explicit ScaledRun(benchmark::State& state) : state_(state), saved_(cv::getNumThreads()) {
    const int mp = static_cast<int>(state.range(0));
    w = static_cast<int>(std::lround(std::sqrt(mp * 1e6 * 4 / 3) / 32) * 32);
    h = w / 4 * 3;
    cv::setNumThreads(state.range(1) == 1 ? 1 : -1);
    state.SetLabel(std::to_string(w) + " x " + std::to_string(h) + ", " + std::to_string(cv::getNumThreads()) +
                   " threads");
  }
  ~ScaledRun() {
    cv::setNumThreads(saved_);
    // Iterations x megapixels / 1000 per second, inverted: milliseconds per megapixel.
    state_.counters["ms_per_MP"] = benchmark::Counter(static_cast<double>(state_.iterations()) * w * h / 1e9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
  int w = 0, h = 0;

 private:
  benchmark::State& state_;
  int saved_;
};

void RunScaled(benchmark::State& state, const PlanarOp& op) {
  ScaledRun run(state);
  const kp::CPlanarImage src = Specimen(run.w, run.h);
  kp::CPlanarImage dst(src);
  op(src, dst);  // warm the scratch pool as a running program has it
  for (auto _ : state) {
    op(src, dst);
    benchmark::DoNotOptimize(dst.GetData());
    benchmark::ClobberMemory();
  }
}

void RunScaledCv(benchmark::State& state, const CvOp& op) {
  ScaledRun run(state);
  const CvPicture src = ToCv(Specimen(run.w, run.h));
  CvPicture dst{src.bgr.clone(), src.overlay.clone(), src.segment.clone()};
  op(src, dst);
  for (auto _ : state) {
    op(src, dst);
    benchmark::DoNotOptimize(dst.bgr.data);
    benchmark::ClobberMemory();
  }
}

void BM_ScaleUnsharp(benchmark::State& s) {
  RunScaled(s, [](const kp::CPlanarImage& a, kp::CPlanarImage& b) { kp::Unsharp(a, b, 0.5f, 1.0f, 0.0f, 11); });
}
void BM_ScaleAdjustHsi(benchmark::State& s) {
  RunScaled(s, [](const kp::CPlanarImage& a, kp::CPlanarImage& b) { kp::AdjustHsi(a, b, 10, 5, 3); });
}
void BM_ScaleRotateLeft(benchmark::State& s) {
  RunScaled(s, [](const kp::CPlanarImage& a, kp::CPlanarImage& b) { a.RotateLeft(b); });
}
void BM_ScaleMedian(benchmark::State& s) {
  RunScaled(s, [](const kp::CPlanarImage& a, kp::CPlanarImage& b) { kp::Denoise(a, b, 1, 1, 2); });
}
// The floor of any operation that reads and writes every plane once: the
// same bytes copied. Its own spread is the memory hierarchy's (a small
// picture stays in the cache, a large one streams from memory).
void BM_ScaleCopy(benchmark::State& s) {
  RunScaled(s, [](const kp::CPlanarImage& a, kp::CPlanarImage& b) {
    std::memcpy(b.GetData(), a.GetData(), a.GetDataSize());
  });
}
// OpenCV's HSV round trip with the same tables, for its own spread.
void BM_ScaleCvAdjustHsi(benchmark::State& s) { RunScaledCv(s, CvAdjustHsi); }
BENCHMARK(BM_ScaleCvAdjustHsi)->Name("Scale/CvAdjustHsi")->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// OpenCV's rotation of the same five planes, for its own spread.
void BM_ScaleCvRotateLeft(benchmark::State& s) {
  RunScaled(s, [](const kp::CPlanarImage& a, kp::CPlanarImage& b) {
    const int w = a.GetWidth(), h = a.GetHeight();
    for (int p = 0; p < a.GetChannels() + 2; ++p) {
      const cv::Mat from(h, w, CV_8UC1, const_cast<std::uint8_t*>(a.GetPlane(p)));
      cv::Mat to(w, h, CV_8UC1, b.GetPlane(p));
      cv::rotate(from, to, cv::ROTATE_90_COUNTERCLOCKWISE);
    }
  });
}
BENCHMARK(BM_ScaleCvRotateLeft)->Name("Scale/CvRotateLeft")->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaleCopy)->Name("Scale/Copy")->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaleUnsharp)->Name("Scale/Unsharp11")->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaleAdjustHsi)->Name("Scale/AdjustHsi")->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaleRotateLeft)->Name("Scale/RotateLeft")->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaleMedian)->Name("Scale/Median3")->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
