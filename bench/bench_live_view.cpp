// The live window's display path, from the camera's display buffer to the
// widget's surface, beside its nearest OpenCV pipeline, on a 2592 x 1944
// colour frame. Ours: the live look-up table on a copy of the buffer
// (CLiveLut::Map08, a stretch curve applied; the camera library's part), the
// frame expanded to 32-bit pixels and swapped in under the document lock,
// then painted as the live window paints it: the frame drawn onto the
// window's surface (DrawLiveFrame) and the rest of the client filled
// (FillAround). OpenCV: cv::LUT, cvtColor to 32-bit BGRA wrapped as a
// QImage, blitted to the surface. Each case reports its
// time in memcpys of the frame ("memcpys"), the Memcpy case being one.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench_pictures.h"
#include "pellcam/live_lut.h"
#include "workspace/doc/live_view.h"

namespace {

constexpr int kWidth = kp::bench::kSensorWidth;
constexpr int kHeight = kp::bench::kSensorHeight;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 3;

// The camera's display buffer: a synthetic specimen, blue, green, red.
const std::vector<std::uint8_t>& DisplayBuffer() {
  static const std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> b(kBytes);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t* p = b.data() + (static_cast<size_t>(y) * kWidth + x) * 3;
        p[0] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
        p[1] = static_cast<std::uint8_t>(((x ^ y) * 5) & 0xFF);
        p[2] = static_cast<std::uint8_t>((x + 2 * y) & 0xFF);
      }
    }
    return b;
  }();
  return buffer;
}

// Seconds of one memcpy of the frame, measured once.
double MemcpySeconds() {
  static const double seconds = [] {
    std::vector<std::uint8_t> dst(kBytes);
    const auto& src = DisplayBuffer();
    std::memcpy(dst.data(), src.data(), kBytes);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRounds = 40;
    for (int i = 0; i < kRounds; ++i) {
      std::memcpy(dst.data(), src.data(), kBytes);
      benchmark::DoNotOptimize(dst.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
  }();
  return seconds;
}

void ReportMemcpys(benchmark::State& state, double seconds, std::int64_t iterations) {
  state.counters["memcpys"] = seconds / static_cast<double>(std::max<std::int64_t>(iterations, 1)) / MemcpySeconds();
  state.SetBytesProcessed(static_cast<std::int64_t>(kBytes) * iterations);
}

void BM_Live_Memcpy(benchmark::State& state) {
  std::vector<std::uint8_t> dst(kBytes);
  const auto& src = DisplayBuffer();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBytes);
    benchmark::DoNotOptimize(dst.data());
  }
  ReportMemcpys(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                state.iterations());
}

void StretchCurve(pellcam::CLiveLut& lut) {
  int inv = 0, on = 1;
  float x1 = 0.1f, y1 = 0.004f, x2 = 0.8f, y2 = 0.996f;
  lut.Set(&inv, &x1, &y1, &x2, &y2, &inv, &x1, &y1, &x2, &y2, &inv, &x1, &y1, &x2, &y2);
  lut.Apply_Set(&on);
}

void LiveOurs(benchmark::State& state, bool withTable) {
  pellcam::CLiveLut lut;
  StretchCurve(lut);
  std::recursive_mutex documentLock;
  kp::LiveFrame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.sensor_rect = QRect(0, 0, kWidth, kHeight);
  QImage surface(kWidth, kHeight, QImage::Format_RGB32);
  const QRect client(0, 0, kWidth, kHeight);
  const QImage none;
  const auto& display = DisplayBuffer();
  std::vector<std::uint8_t> mapped;
  QImage spare;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The camera library maps its frame through the table; the window
    // expands it into its spare picture and swaps that in under the lock.
    const std::uint8_t* pixels = display.data();
    if (withTable) {
      mapped.assign(display.begin(), display.end());
      lut.Map08(kWidth * kHeight, mapped.data());
      pixels = mapped.data();
    }
    kp::ExpandBgrFrame(pixels, kWidth, kHeight, spare);
    {
      std::lock_guard<std::recursive_mutex> lock(documentLock);
      frame.picture.swap(spare);
    }
    {
      QPainter p(&surface);
      const QRect covered =
          kp::DrawLiveFrame(p, frame, QPoint(0, 0), 1.0, QSize(kWidth, kHeight), none, false, Qt::black);
      kp::FillAround(p, client, covered, Qt::white);
    }
    benchmark::DoNotOptimize(surface.constBits());
  }
  ReportMemcpys(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                state.iterations());
}

void LiveCv(benchmark::State& state, bool withTable) {
  cv::Mat table(1, 256, CV_8UC3);
  for (int i = 0; i < 256; ++i) {
    const float x = i / 255.0f;
    const float y = std::clamp(0.004f + (x - 0.1f) * (0.996f - 0.004f) / (0.8f - 0.1f), 0.0f, 1.0f);
    const auto v = static_cast<std::uint8_t>(y * 255.0f + 0.5f);
    table.at<cv::Vec3b>(0, i) = cv::Vec3b(v, v, v);
  }
  const auto& display = DisplayBuffer();
  const cv::Mat src(kHeight, kWidth, CV_8UC3, const_cast<std::uint8_t*>(display.data()));
  cv::Mat mapped, bgra;
  QImage surface(kWidth, kHeight, QImage::Format_RGB32);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (withTable) {
      cv::LUT(src, table, mapped);
      cv::cvtColor(mapped, bgra, cv::COLOR_BGR2BGRA);
    } else {
      cv::cvtColor(src, bgra, cv::COLOR_BGR2BGRA);
    }
    const QImage image(bgra.data, kWidth, kHeight, static_cast<qsizetype>(bgra.step), QImage::Format_RGB32);
    QPainter blit(&surface);
    blit.drawImage(QPoint(0, 0), image);
    benchmark::DoNotOptimize(surface.constBits());
  }
  ReportMemcpys(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                state.iterations());
}

BENCHMARK(BM_Live_Memcpy)->Unit(benchmark::kMillisecond);
void BM_Live_Ours(benchmark::State& state) { LiveOurs(state, true); }
void BM_Live_Cv(benchmark::State& state) { LiveCv(state, true); }
// Without the table: the window's own part.
void BM_Live_OursDisplay(benchmark::State& state) { LiveOurs(state, false); }
void BM_Live_CvDisplay(benchmark::State& state) { LiveCv(state, false); }

BENCHMARK(BM_Live_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Live_Cv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Live_OursDisplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Live_CvDisplay)->Unit(benchmark::kMillisecond);

}  // namespace
