#pragma once
// The painter batch conversion uses to draw a document's marks and
// annotations over its rendered picture.
#include "image/document_convert.h"
#include "workspace/model/settings.h"

namespace kp {

// Reads the mark and annotation lists that follow the image part and draws
// them over the picture (rows top first, blue, green, red): the marks with
// the measurement style's pen, as the view draws them, then every visible
// object. False when either list cannot be read, so the picture is written
// alone.
AnnotationPainter MakeConversionPainter(const AnnotationStyle& measureStyle);

}  // namespace kp
