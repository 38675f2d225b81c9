#pragma once
// The Field Group store: one block allocated once, holding `capacity` entry
// headers of 48 bytes followed by a pool into which the pixels of every field
// are packed without gaps, in field order: the colour planes, then the
// overlay mask if stored, then the segment mask if stored. A mask that is all
// zero is not stored.
//
// Indices are 0-based; a field index n is valid for 0 <= n < GetCount().
// Pointers into the store (GetPlane, GetRawBlocks, ReserveEntry) stay valid
// only until the group changes. Every image handed out is a new image owned
// by the caller.
//
// No locking: used on the user-interface thread, and read by the multi-focus
// worker while its modal dialog keeps every other command away.
#include <cstdint>
#include <memory>

#include "image/planar_image.h"

namespace kp {

// The entry header, also the 48-byte record of Field Group files.
struct FieldHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t channels = 0;     // 1 or 3
  std::int32_t overlayFlag = 0;  // 1 when the overlay mask is stored
  std::int32_t segmentFlag = 0;  // 1 when the segment mask is stored
  std::int32_t reserved = 0;     // never interpreted
  double xInterval = 1.0;        // micrometres per pixel
  double yInterval = 1.0;
  double magnification = 100.0;
};
static_assert(sizeof(FieldHeader) == 48, "the header is a 48-byte file record");

class CFieldGroup {
 public:
  static constexpr int kHeaderBytes = 48;

  CFieldGroup() = default;
  ~CFieldGroup();
  CFieldGroup(const CFieldGroup&) = delete;
  CFieldGroup& operator=(const CFieldGroup&) = delete;

  // Allocates capacity * 48 + megabytes * 1048576 bytes (any old block is
  // freed first) and empties the group. false, with no block, when the
  // heap refuses or capacity < 1 or megabytes < 0.
  bool Allocate(int capacity, int megabytes);
  // Empties the group; the block stays.
  void Reset();

  int GetCount() const { return m_count; }
  int GetCapacity() const { return m_capacity; }
  std::int64_t GetBlockSize() const { return m_blockSize; }
  // capacity * 48 + the sizes of all held entries; block size - that.
  std::int64_t UsedBytes() const;
  std::int64_t FreeBytes() const;

  // Appends image (1 or 3 channels, with a buffer): the new index, -1 when
  // the group is full (or has no block), -2 when the pool cannot hold the
  // image's store size or the image cannot be stored.
  int Add(const CPlanarImage& image);
  // New image of field n (stored masks copied, others zero); null for a bad n.
  std::unique_ptr<CPlanarImage> GetImage(int n) const;
  // 1 with the X interval and magnification, 0 for a bad n.
  int GetCalibration(int n, double& xInterval, double& magnification) const;
  // Colour plane k of field n in the pool; null for a bad n or k.
  const std::uint8_t* GetPlane(int n, int k) const;
  // 1 with the format of field n; 0 for a bad n (or an empty group).
  int GetFieldSize(int n, int& width, int& height, int& channels) const;

  // direction <= 0 stores image into field n (calibration, colour planes,
  // and each mask the field stores; flags never change); direction > 0
  // loads field n into image (calibration, colour planes, the stored
  // masks; the image's other masks are left). 0 for a bad n or a format
  // that differs from the field's, else 1.
  int Replace(int n, CPlanarImage& image, int direction);
  // As Replace, but only the colour planes move.
  int ReplacePixels(int n, CPlanarImage& image, int direction);

  // Removes field n, closing the gap; nothing for a bad n.
  void Remove(int n);
  // Swaps fields a and a + 1. 0 when the group is full (the last header
  // slot serves as scratch), count is 1, a is out of 0 .. count - 2, or
  // the free pool can hold neither entry; else 1.
  int SwapWithNext(int a);

  // The held headers (count * 48 bytes from the block's start) and the used
  // pool (used bytes - capacity * 48 from the pool's start). 0 for an empty group.
  int GetRawBlocks(std::int64_t& headerBytes, const std::uint8_t*& firstHeader, std::int64_t& poolBytes,
                   const std::uint8_t*& poolStart) const;
  // Appends a header as passed and reserves its pixel bytes: 1 with the
  // byte count and the pool address where the caller must place exactly
  // that many bytes. 0 when the group is full, the free pool is too small,
  // or the header does not describe an entry (sides below 1, channels
  // other than 1 and 3, flags other than 0 and 1).
  int ReserveEntry(int width, int height, int channels, int overlayFlag, int segmentFlag, int reserved,
                   double xInterval, double yInterval, double magnification, std::int64_t& byteCount,
                   std::uint8_t*& destination);

  // 1 when count >= minimum and every field has field 0's width, height and channels.
  int AllSameSize(int minimum) const;
  // 1 with the common format when count >= 2 and all fields agree; else 0.
  int GetCommonSize(int& width, int& height, int& channels) const;
  // 0 for an empty group; 1 when every field has the image's width, height
  // and channels (AllMatchSize: width and height).
  int AllMatch(const CPlanarImage& image) const;
  int AllMatchSize(const CPlanarImage& image) const;
  void SetCalibrationAll(double xInterval, double yInterval, double magnification);

  // Per-channel combines of at least two fields of one format: a copy of
  // field 0 whose colour planes are the element-wise maximum, minimum,
  // saturating sum or average of all fields (values as v / 255 floats).
  // Null otherwise.
  std::unique_ptr<CPlanarImage> CombineMax() const;
  std::unique_ptr<CPlanarImage> CombineMin() const;
  std::unique_ptr<CPlanarImage> CombineSum() const;
  std::unique_ptr<CPlanarImage> CombineAverage() const;
  // 3-channel image whose R, G, B planes are plane 0 of the last three
  // fields (their width and height must agree), with the last field's
  // calibration; null otherwise.
  std::unique_ptr<CPlanarImage> CombineColor() const;
  // Fields laid out row by row (field k at row k / columns, column
  // k % columns), aligned to their neighbours and joined; the result is
  // placed (x, y) at its left and top relative to field 0. Null when
  // refused: fewer than two fields of one format, margin < 0, window < 32,
  // percent < 20, columns * rows < count, a window that does not fit the
  // overlap or margins, or a joined area under 64 pixels either way.
  std::unique_ptr<CPlanarImage> Mosaic(int percent, int margin, int window, int columns, int rows) const;

 private:
  enum class Combine { max, min, sum, average };

  FieldHeader ReadHeader(int n) const;
  void WriteHeader(int n, const FieldHeader& h);
  std::uint8_t* EntryStart(int n) const;
  std::uint8_t* Pool() const;
  bool Valid(int n) const { return n >= 0 && n < m_count; }
  std::unique_ptr<CPlanarImage> CombineChannels(Combine how) const;
  int Move(int n, CPlanarImage& image, int direction, bool withMasks);

  std::unique_ptr<std::uint8_t[]> m_block;
  std::int64_t m_blockSize = 0;
  int m_capacity = 0;
  int m_count = 0;
};

}  // namespace kp
