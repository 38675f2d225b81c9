/*
 * Answers the questions of still capture from the arguments alone, with no camera access and no
 * state kept between calls. Model ids are matched against fixed lists, and the remaining rules are
 * arithmetic on exposure, factors and frame size. The results are plain values, and acting on them
 * is left to the caller.
 */
#include "capture/model/still_rules.h"

#include "capture/model/camera_rules.h"

namespace kp::capture {

bool IsKeepGainsWhenBinnedModel(int32_t id) {
  return ModelIn(id, {68, 155, 164, 324, 384, 411, 420, 423, 424, 425, 428, 448, 453, 464, 485});
}

// This is the keep-gains list without 425 and 464; the two are separate, so a new model may need
// adding to both.
bool IsKeepDemosaicWhenBinnedModel(int32_t id) {
  return ModelIn(id, {68, 155, 164, 324, 384, 411, 420, 423, 424, 428, 448, 453, 485});
}

bool IsAlwaysSnapshotModel(int32_t id) {
  return ModelIn(id, {68,  138, 154, 155, 162, 164, 165, 324, 345,  346,  384,  394, 410,
                      411, 418, 420, 421, 423, 431, 448, 485, 1186, 1809, 1811, 1814});
}

bool IsRawProcessingModel(int32_t id) { return ModelIn(id, {424, 456}); }

// The capture size comes from the two separate arguments; capture.width and capture.height are not
// read.
bool FormatsDiffer(const FormatSetting& preview, int32_t captureWidth, int32_t captureHeight,
                   const FormatSetting& capture) {
  return preview.width != captureWidth || preview.height != captureHeight || preview.factorX != capture.factorX ||
         preview.factorY != capture.factorY || preview.flagY != capture.flagY;
}

BinningChange BinningChangeFor(int32_t id, float e, const FormatSetting& preview, const FormatSetting& capture) {
  BinningChange c;
  c.exposure = e;
  const bool captureBinned = capture.flagY == 1;
  const bool previewBinned = preview.flagY == 1;
  const bool b1 = ModelIn(id, {428, 453, 485});
  const bool b2 = ModelIn(id, {424, 456});
  // px is at least 1, so it can safely be a divisor.
  const float cx = capture.factorX, px = preview.factorX > 0 ? preview.factorX : 1;
  if (captureBinned && previewBinned) {
    c.involved = true;
    // For e = 10, a capture factor of 4 and a preview factor of 2 give 20.
    if (b1) c.exposure = e * cx / px;
  } else if (captureBinned) {
    c.involved = true;
    c.unityGains = !IsKeepGainsWhenBinnedModel(id);
    // With e = 10 and a factor of 2, the b1 models get 20 and the b2 models get 5. Other models
    // keep 10.
    if (b1) c.exposure = e * cx;
    if (b2 && cx > 0) c.exposure = e / cx;
  } else if (previewBinned) {
    c.involved = true;
    c.restoreGains = true;
    if (b2) c.exposure = e * px;
  }
  return c;
}

StillPath ChooseStillPath(int32_t id, int flatFieldConfirmed, bool alternateInUse, bool binningInvolved, float exposure,
                          float maximumVideoExposure) {
  // Models 1015 and 1271 are settled first, so alternateInUse and binningInvolved cannot change
  // their path.
  if (id == 1015) return StillPath::VideoFrames;
  if (id == 1271) return exposure > maximumVideoExposure ? StillPath::Snapshots : StillPath::VideoFrames;
  const bool snapshot =
      (id == 424 && flatFieldConfirmed == 0) || IsAlwaysSnapshotModel(id) || alternateInUse || binningInvolved;
  return snapshot ? StillPath::Snapshots : StillPath::VideoFrames;
}

// Exactly 4000 ms is not long: 4 x 1000 gives false.
bool IsLongExposure(int32_t n, float exposureMs) {
  return static_cast<double>(n) * static_cast<double>(exposureMs) > 4000.0;
}

uint32_t LongExposureIntervalMs(int32_t id, float exposureMs, float delayMs, int64_t frameBytes) {
  // A frame of 12 000 000 bytes adds 500 ms.
  const double readout = static_cast<double>(frameBytes) * 1000.0 / 24000000.0;
  const double exposures = ModelIn(id, {123, 139, 163, 179}) ? 2.0 * exposureMs : exposureMs;
  const double interval = exposures + delayMs + readout;
  return interval > 0 ? static_cast<uint32_t>(interval) : 0u;
}

int32_t ShiftSubframes(int32_t index) {
  switch (index) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 8;
    default:
      return 0;
  }
}

}  // namespace kp::capture

namespace kp::capture {
uint32_t ParseAveragingCount(const char* text) {
  long long v = 0;
  bool negative = false;
  const char* p = text ? text : "";
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  // Stopping once v reaches 1000 prevents overflow on long input without changing the result,
  // which is 15 anyway. "7 frames" gives 7, and "-5" gives 1.
  for (; *p >= '0' && *p <= '9' && v < 1000; ++p) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  return static_cast<uint32_t>(v <= 0 ? 1 : (v >= 15 ? 15 : v));
}
}  // namespace kp::capture
