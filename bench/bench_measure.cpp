// The marks' region mask, redrawn into the segment mask on every update of a
// still view, at the camera's full size, against OpenCV filling the same
// outlines straight and a memcpy of the plane. And the mark section of a
// document read back, and a repaint of a dashed outline far beyond the view.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <fstream>
#include <iterator>

#include "bench_support.h"
#include "image/planar_image.h"
#include "measure/model/draw_obj_list.h"
#include "measure/model/mark_list.h"
#include "measure/model/marks.h"
#include "measure/render/draw_painter.h"
#include "platform/system/archive.h"

namespace {

constexpr int kW = 2592, kH = 1944;

// Forty polygons of 24 corners and forty polylines spread over the picture.
const kp::CMarkList& Marks() {
  static const kp::CMarkList& marks = *[] {
    auto* list = new kp::CMarkList;  // lives as long as the program
    kp::CMarkList& m = *list;
    kp::MeasureContext ctx;
    for (int i = 0; i < 40; ++i) {
      const int cx = 150 + (i % 8) * 300, cy = 150 + (i / 8) * 350, r = 60 + (i % 5) * 15;
      m.SetTool(kp::kToolPolygonByClicks);
      for (int k = 0; k < 24; ++k) {
        const double a = k * 6.283185307 / 24;
        m.OnLButtonDown(cx + int(r * std::cos(a)), cy + int(r * std::sin(a)), kH, 1.0, 1, ctx);
      }
      m.FinishCurrent(ctx);
      m.SetTool(kp::kMarkPolyline);
      for (int k = 0; k < 8; ++k) m.OnLButtonDown(cx - 100 + 25 * k, cy + 120 + (k % 2) * 20, kH, 1.0, 1, ctx);
      m.FinishCurrent(ctx);
    }
    m.SetTool(0);
    return list;
  }();
  return marks;
}

void BM_MarkMask_Regions(benchmark::State& state) {
  kp::CPlanarImage image;
  image.Create(kW, kH, 3);
  for (auto _ : state) {
    Marks().DrawRegions(image.GetSegmentMask(), kW, kH);
    benchmark::DoNotOptimize(image.GetSegmentMask());
  }
}
BENCHMARK(BM_MarkMask_Regions)->Unit(benchmark::kMillisecond);

void BM_MarkMask_OpenCV(benchmark::State& state) {
  std::vector<std::vector<cv::Point>> polygons, lines;
  for (const auto& m : Marks().Marks()) {
    std::vector<cv::Point> pts;
    for (const kp::MarkPoint& p : m->Points()) pts.emplace_back(p.x, p.y);
    (m->TypeCode() == kp::kMarkPolygon ? polygons : lines).push_back(pts);
  }
  cv::Mat mask(kH, kW, CV_8UC1);
  for (auto _ : state) {
    mask.setTo(0);
    cv::fillPoly(mask, polygons, cv::Scalar(255));
    cv::polylines(mask, lines, false, cv::Scalar(255));
    benchmark::DoNotOptimize(mask.data);
  }
}
BENCHMARK(BM_MarkMask_OpenCV)->Unit(benchmark::kMillisecond);

void BM_MarkMask_Memcpy(benchmark::State& state) {
  static const std::vector<std::uint8_t> bitmap(size_t(kW) * kH, 1);
  kp::bench::MemcpyLoop(state, bitmap.data(), bitmap.size());
}
BENCHMARK(BM_MarkMask_Memcpy)->Unit(benchmark::kMillisecond);

void BM_MarkSection_Load(benchmark::State& state) {
  CArchive out = CArchive::ToBytes();
  const_cast<kp::CMarkList&>(Marks()).Serialize(out);  // storing leaves the list as it is
  const std::vector<std::uint8_t> bytes = out.Bytes();
  for (auto _ : state) {
    CArchive in = CArchive::FromBytes(bytes);
    kp::CMarkList loaded;
    loaded.Serialize(in);
    benchmark::DoNotOptimize(loaded.GetCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_MarkSection_Load)->Unit(benchmark::kMicrosecond);

// The dashed 100-point polygon of a document whose points lie near +-2^24,
// repainted as the image view paints it over the document's 64 x 32 picture
// zoomed by 8 in a 640 x 480 window.
void BM_Repaint_FarDashedPolygon(benchmark::State& state) {
  std::ifstream in(KP_TEST_DATA_DIR "/fuzz/annotations/dashed-polygon-far-out", std::ios::binary);
  CArchive ar = CArchive::FromBytes({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  kp::CDrawObjList list;
  if (!list.Serialize(ar) || list.Objects().size() != 1) {
    state.SkipWithError("the polygon did not load");
    return;
  }
  QImage window(640, 480, QImage::Format_RGB32);
  for (auto _ : state) {
    window.fill(Qt::white);
    QPainter p(&window);
    p.translate(64, 112);
    p.scale(8, 8);
    kp::DrawAnnotations(p, list, true);
  }
}
BENCHMARK(BM_Repaint_FarDashedPolygon)->Unit(benchmark::kMillisecond);

}  // namespace
