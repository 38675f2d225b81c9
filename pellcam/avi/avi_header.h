#pragma once
// Frame timing of a finished AVI file, set after recording once the real
// frame count and the measured frame time are known.
#include <cstdint>
#include <string>

#include "pellcam/pellcam_export.h"

namespace pellcam {

// Byte layout the patch relies on: the main AVI header ("avih") at file
// offset 32 and the first stream header ("strh") at 108, as the recorder's
// multiplexer writes them. Fields are little-endian 32-bit.
inline constexpr long kAviMainHeaderOffset = 32;     // 56 bytes
inline constexpr long kAviStreamHeaderOffset = 108;  // 56 bytes
inline constexpr int kAvihMicroSecPerFrame = 0;
inline constexpr int kAvihTotalFrames = 16;
inline constexpr int kStrhScale = 20;
inline constexpr int kStrhRate = 24;
inline constexpr int kStrhLength = 32;

// Rewrites the frame timing of the AVI file at `path` in place. The frame
// time is frameTimeNum / frameTimeDen seconds; with either 0 it is taken
// from the file: microseconds per frame x total frames of the main header,
// spread over the stream's length. Then the main header's total frames :=
// the stream length, its microseconds per frame := the frame time (rounded),
// and the stream's scale / rate := the frame time as a fraction of two
// 31-bit numbers (exact when it fits), so no precision is lost to a coarse
// rate. Returns false, leaving the file untouched, when it cannot be opened
// for reading and writing, does not hold both headers at their offsets, or
// its stream length is 0. A derived frame time of 0 leaves the timing as it
// is and sets only the total frames.
PELLCAM_API bool PatchAviHeaders(const std::string& path, uint64_t frameTimeNum, uint64_t frameTimeDen);

}  // namespace pellcam
