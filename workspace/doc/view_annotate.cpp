// The view's side of annotation objects: drawing them over the image.
#include <QPainter>

#include "measure/render/draw_painter.h"
#include "workspace/doc/kp9_doc.h"
#include "workspace/doc/kp9_view.h"

namespace kp {

void CKp9View::PaintAnnotations(QPainter& p, bool withTrackers) {
  CKp9Doc* doc = GetKp9Doc();
  if (!doc || doc->Annotations().IsEmpty()) return;
  std::unique_lock<std::recursive_mutex> lock = LockLiveDocument();
  DrawAnnotations(p, doc->Annotations(), !withTrackers);
}

}  // namespace kp
