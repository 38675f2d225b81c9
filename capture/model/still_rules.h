#pragma once
// Decisions of still capture that depend only on numbers: the per-model lists, whether the capture
// format differs from the preview's, the exposure scaling on binning changes, the path (snapshots or
// video frames), the long-exposure threshold and frame interval, and the pixel-shift factor. No Qt.
#include <cstdint>

#include "capture/model/mode_table.h"

namespace kp::capture {

// Colour gains are not reset to 1.0 for binned captures.
bool IsKeepGainsWhenBinnedModel(int32_t modelId);
// Keep demosaic method 3 for binned captures.
bool IsKeepDemosaicWhenBinnedModel(int32_t modelId);
// Always snapshots.
bool IsAlwaysSnapshotModel(int32_t modelId);
// Raw processing step before conversion.
bool IsRawProcessingModel(int32_t modelId);

// The capture format differs from the preview's: size, sub-sampling or binning flag Y. Offsets,
// binning flag X and the sample width are not compared.
bool FormatsDiffer(const FormatSetting& preview, int32_t captureWidth, int32_t captureHeight,
                   const FormatSetting& capture);

// What a switch between a binned and an unbinned format does to the capture exposure and the colour
// gains (step "binning changes" of still capture).
struct BinningChange {
  bool involved = false;      // any of the three cases applies
  bool unityGains = false;    // write 1.0 to the colour gains before the switch
  bool restoreGains = false;  // write the stored colour gains before the switch
  float exposure = 0.0f;      // the scaled capture exposure
};
BinningChange BinningChangeFor(int32_t modelId, float exposure, const FormatSetting& preview,
                               const FormatSetting& capture);

enum class StillPath { Snapshots, VideoFrames };
// Snapshots or video frames, for a capture that is not a pixel-shift capture.
StillPath ChooseStillPath(int32_t modelId, int flatFieldConfirmed, bool alternateInUse, bool binningInvolved,
                          float exposure, float maximumVideoExposure);

// n snapshots of e ms take the long exposure above 4000 ms in all.
bool IsLongExposure(int32_t n, float exposureMs);
// Frame interval of the long exposure in ms (truncated): exposure (twice for some models) + delay +
// readout of frameBytes at 24 000 000 bytes a second.
uint32_t LongExposureIntervalMs(int32_t modelId, float exposureMs, float delayMs, int64_t frameBytes);
// Sub-frames of a pixel-shift capture by factor index 1..4: 1, 2, 4, 8; 0 for any other index.
int32_t ShiftSubframes(int32_t factorIndex);

}  // namespace kp::capture

namespace kp::capture {
// The averaging count typed in its dialog: the leading decimal digits (none: 0), then values <= 0
// become 1 and values >= 15 become 15.
uint32_t ParseAveragingCount(const char* text);
}  // namespace kp::capture
