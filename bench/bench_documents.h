#pragma once
// Analysis documents for the conversion benchmarks: a picture with empty mark and annotation lists.

#include <string>

#include "image/planar_image.h"
#include "measure/model/draw_obj_list.h"
#include "measure/model/mark_list.h"
#include "platform/system/archive.h"

namespace kp::bench {

inline void WritePlainDocument(const std::string& path, CPlanarImage& image) {
  CArchive ar(path, CArchive::store);
  CMarkList marks;
  CDrawObjList objects;
  image.Serialize(ar);
  marks.Serialize(ar);
  objects.Serialize(ar);
  ar.Close();
}

}  // namespace kp::bench
