#include "workspace/app/conversion_painter.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <vector>

#include "measure/model/draw_obj_list.h"
#include "measure/model/mark_list.h"
#include "measure/render/draw_painter.h"
#include "measure/render/mark_painter.h"
#include "platform/system/archive.h"

namespace kp {

AnnotationPainter MakeConversionPainter(const AnnotationStyle& measureStyle) {
  const QPen pen = MarkPen(measureStyle.line_color, measureStyle.line_width);
  return [pen](CArchive& ar, std::uint8_t* bgr, int w, int h) {
    CMarkList marks;
    CDrawObjList objects;
    if (!marks.Serialize(ar) || !objects.Serialize(ar)) return false;
    // A profile samples the picture as it was, not as the marks paint it:
    // the picture is kept aside only when the document has one.
    std::vector<std::uint8_t> pixels;
    const auto& list = marks.Marks();
    if (std::any_of(list.begin(), list.end(), [](const auto& m) { return m->TypeCode() == kMarkProfiler; }))
      pixels.assign(bgr, bgr + static_cast<std::size_t>(w) * h * 3);
    QImage picture(bgr, w, h, w * 3, QImage::Format_BGR888);
    QPainter painter(&picture);
    painter.setPen(pen);
    MarkPixelSource source;
    source.bits = pixels.empty() ? nullptr : pixels.data();
    source.width = w;
    source.height = h;
    DrawMarks(painter, marks, QSize(w, h), &source);
    DrawAnnotations(painter, objects, true);
    return true;
  };
}

}  // namespace kp
