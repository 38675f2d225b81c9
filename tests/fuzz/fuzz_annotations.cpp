// The annotation section of ".kpf" documents and the live window's tags
// file: what loads stores as bytes that load whole and store the same again
// (date and time tags rebuild their text from their stored time, so the
// first store may differ from the input there), and the loaded objects can
// be hit-tested, selected, laid out for drawing (arrow ends, line end
// bars, the scale bar) and painted as the image view paints them, with their
// handles, whatever their coordinates.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "measure/model/draw_obj_list.h"
#include "measure/render/draw_painter.h"
#include "platform/system/archive.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kp::fuzz::Scratch();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

namespace {
// A repaint of a window onto a small picture, zoomed in and scrolled.
void Repaint(const kp::CDrawObjList& list) {
  QImage window(96, 64, QImage::Format_RGB32);
  window.fill(Qt::white);
  QPainter p(&window);
  p.translate(16, 40);
  p.scale(2, 2);
  kp::DrawAnnotations(p, list, false);
}
std::vector<std::uint8_t> Stored(kp::CDrawObjList& list) {
  CArchive out = CArchive::ToBytes();
  FUZZ_CHECK(list.Serialize(out));
  return out.Bytes();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kp::CDrawObjList list;
  CArchive in = CArchive::FromBytes(std::vector<std::uint8_t>(data, data + size));
  const bool whole = list.Serialize(in);
  for (const auto& obj : list.Objects()) {
    FUZZ_CHECK(obj != nullptr);
    if (const auto* rect = dynamic_cast<const kp::CDrawRect*>(obj.get())) {
      kp::ComputeArrow(*rect);
      kp::LineEndBars(*rect);
    }
    if (const auto* bar = dynamic_cast<const kp::CDrawMicrometer*>(obj.get())) kp::MicrometerBar(*bar);
  }
  list.ObjectAt(0, 0);
  list.ObjectAt(-100, 100);
  list.SelectNextAt(10, -10);
  list.SelectInRect(kp::DrawRect{-1000000, 1000000, 1000000, -1000000});
  list.SelectAll();
  Repaint(list);
  if (!whole) return 0;
  const std::vector<std::uint8_t> first = Stored(list);
  kp::CDrawObjList again;
  CArchive back = CArchive::FromBytes(first);
  FUZZ_CHECK(again.Serialize(back));
  FUZZ_CHECK(back.Remaining() == 0);
  FUZZ_CHECK(again.Objects().size() == list.Objects().size());
  FUZZ_CHECK(Stored(again) == first);
  return 0;
}
