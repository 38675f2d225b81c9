#pragma once
// Integer pyramid blending of 16-bit RGB frames of one scene, each placed at
// its own pixel shift: every frame is split per colour into an integer
// Laplacian pyramid, detail coefficients are merged by largest magnitude and
// the coarsest level is averaged (or, with reference frames, taken from
// their sum).
//
// Frames in and out are width x height pixels of three uint16 values (red,
// green, blue), rows one after the other, no padding. Levels are int32
// planes; the 5-tap reduce (weights summing to 16 each way, >> 8) and expand
// (8 each way, >> 6) sum in 64 bits, so no level overflows in between.
//
// Calling order: Init (stop when it fails), any mix of AddFrame and
// AddReference, one Result. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kp {

// Releases a plane of the aligned allocator.
struct AlignedPlaneFree {
  void operator()(std::int32_t* p) const;
};

class CIntPyramid {
 public:
  // levels >= 1; width and height multiples of 2^(levels - 1). False (and
  // empty) when the sizes do not fit or memory is short.
  bool Allocate(int levels, int width, int height);
  // work: bands x WorkLength(width) int64 values of row scratch; the rows
  // are split into that many bands on the pool (the result does not depend
  // on the split).
  static std::size_t WorkLength(int width) { return 6 * static_cast<std::size_t>(width) + 16; }
  void Decompose(std::int64_t* work, int bands = 1);
  void Collapse(std::int64_t* work, int bands = 1);
  // Low-pass values / divisor (truncating towards zero), then Collapse.
  void NormalizeCollapse(std::int64_t* work, int divisor, int bands = 1);
  // Adds a plane of level 0's size value by value into level 0.
  void AddToBase(const std::int32_t* plane);
  // Details: each value whose magnitude is strictly smaller than other's is
  // replaced by other's; low-pass added (Merge) or left (MergeDetails).
  void Merge(const CIntPyramid& other);
  void MergeDetails(const CIntPyramid& other);
  int Levels() const { return m_levels; }
  int Width(int k = 0) const { return m_width >> k; }
  int Height(int k = 0) const { return m_height >> k; }
  std::int32_t* Level(int k) { return m_planes[static_cast<std::size_t>(k)].get(); }
  const std::int32_t* Level(int k) const { return m_planes[static_cast<std::size_t>(k)].get(); }

 private:
  int m_levels = 0, m_width = 0, m_height = 0;
  // Zero-filled blocks of the aligned allocator: pages a level never
  // writes (the reference pyramids when no reference comes) stay unused.
  std::vector<std::unique_ptr<std::int32_t[], AlignedPlaneFree>> m_planes;
};

// The one-dimensional steps, exposed for their tables. Reduce: line of even
// length L >= 4 to L / 2 values (unscaled, weights summing to 16). Expand: n
// >= 2 values to 2n (weights summing to 8).
void ReduceLine(const std::int64_t* in, int length, std::int64_t* out);
void ExpandLine(const std::int64_t* in, int n, std::int64_t* out);

class CPyramidBlender {
 public:
  // levels = how often min(width, height) / 5 halves before reaching 0; 0
  // when that is under 2 or memory is short, else 1. Counts reset.
  int Init(int width, int height);
  void AddFrame(const std::uint16_t* frame, int xShift, int yShift);
  void AddReference(const std::uint16_t* frame, int xShift, int yShift);
  // Writes the blend; nothing when neither frames nor references were added.
  void Result(std::uint16_t* output);

  int Levels() const { return m_levels; }
  int PaddedWidth() const { return m_padWidth; }
  int PaddedHeight() const { return m_padHeight; }

 private:
  void LoadRow(const std::uint16_t* frame, int xShift, int yShift, int c, int y, std::int32_t* row) const;
  void LoadChannel(const std::uint16_t* frame, int xShift, int yShift, int c, std::int32_t* plane) const;
  void MergeChannel(const std::uint16_t* frame, int xShift, int yShift, int c);
  void Store(const std::int32_t* plane, int c, std::uint16_t* output) const;

  CIntPyramid m_frames[3];
  CIntPyramid m_references[3];
  CIntPyramid m_scratch;  // a frame's levels from 1 down, while it is merged
  int m_frameCount = 0, m_referenceCount = 0;
  int m_levels = 0, m_width = 0, m_height = 0, m_padWidth = 0, m_padHeight = 0;
  std::unique_ptr<std::int32_t[], AlignedPlaneFree> m_work;  // zero pages until a reference comes
  std::vector<std::int64_t> m_line;  // row scratch for up to kMaxBands bands
  static constexpr int kMaxBands = 16;
  int Bands() const;
};

}  // namespace kp
