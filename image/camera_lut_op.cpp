#include "image/camera_lut_op.h"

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

}  // namespace kp
