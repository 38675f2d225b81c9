// Everything of the image model that calls into the camera library (its
// live look-up tables and histogram picture) is in this file, so that a
// program using only the rest of the image model (a batch conversion, a
// command-line tool) links without the library and does not load it.
#include "image/camera_lut_op.h"

#include "image/image_history.h"
#include "pellcam/histogram.h"
#include "pellcam/live_lut.h"

namespace kp {

void ApplyCameraLut(CPlanarImage& target, pellcam::CLiveLut& lut) {
  if (!target.GetData()) return;
  const int n = static_cast<int>(target.GetPlaneSize());
  if (target.IsColor()) {
    lut.MapR(n, target.GetPlane(0));
    lut.MapG(n, target.GetPlane(1));
    lut.MapB(n, target.GetPlane(2));
  } else if (target.GetChannels() == 1) {
    lut.MapM(n, target.GetPlane(0));
  }
}

void CPlanarImage::ComputeHistogram(pellcam::CHistogram& h) const {
  // The colour planes lie one after another from the start of the buffer,
  // which is the plane form the histogram counts.
  h.Generate(GetData(), m_width, m_height, IsColor() ? 3 : 1);
}

void CImageHistory::ComputeHistogram(pellcam::CHistogram& histogram) const {
  GetCurrent()->ComputeHistogram(histogram);
}

void CImageHistory::ApplyCameraLut(pellcam::CLiveLut& lut) {
  Step([&](const CPlanarImage&, CPlanarImage& t) { kp::ApplyCameraLut(t, lut); });
}

}  // namespace kp
