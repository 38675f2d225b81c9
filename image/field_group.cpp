/*
 * Packs images of mixed sizes into one heap block, with a fixed table of header slots in front and
 * the pixel entries end to end behind it. No offsets are stored: an entry's address and the space
 * in use are summed from the headers on demand, so headers and pixels must change in step. Adding
 * and reserving append at the end, while removing and swapping shift bytes so that the pool keeps
 * no gaps. The combines and the mosaic only read the fields and build new images. Allocate has to
 * succeed before a field can be added.
 */
#include "image/field_group.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "image/registration.h"

namespace kp {

namespace {

using std::int64_t;
using std::uint8_t;

int64_t PlaneBytes(const FieldHeader& h) { return int64_t{h.width} * h.height; }

// The size of an entry from an outside header: false when it does not fit
// 63 bits (sides near 2^31 with masks would wrap).
bool CheckedEntryBytes(const FieldHeader& h, int64_t& bytes) {
  int64_t plane = 0;
  // The plane must be known to fit before it is multiplied by the number of planes. Two sides of
  // 2147483647 give a plane just under 2^62, which fits, but three such planes do not.
  return !__builtin_mul_overflow(int64_t{h.width}, int64_t{h.height}, &plane) &&
         !__builtin_mul_overflow(int64_t{h.channels} + h.overlayFlag + h.segmentFlag, plane, &bytes);
}

// Headers in the block were checked by CheckedEntryBytes when written, and
// each fits the block, so this never overflows.
int64_t EntryBytes(const FieldHeader& h) {
  // Each stored mask counts as one more plane: 100 x 50 with 3 channels and an overlay takes (3 +
  // 1 + 0) * 5000 = 20000 bytes.
  return (int64_t{h.channels} + h.overlayFlag + h.segmentFlag) * PlaneBytes(h);
}

// The flags must be exactly 0 or 1 because they are added to the channel count as numbers when an
// entry is sized.
bool Describable(int width, int height, int channels, int overlayFlag, int segmentFlag) {
  return width >= 1 && height >= 1 && (channels == 1 || channels == 3) && (overlayFlag == 0 || overlayFlag == 1) &&
         (segmentFlag == 0 || segmentFlag == 1);
}

// The mask flags are left out, so fields that differ only in their stored masks count as one
// format although their entries differ in size.
bool SameFormat(const FieldHeader& a, const FieldHeader& b) {
  return a.width == b.width && a.height == b.height && a.channels == b.channels;
}

// Cut down to a multiple of 8, the quotient truncated towards zero.
int64_t CutToEight(int64_t v) { return v / 8 * 8; }

}  // namespace

CFieldGroup::~CFieldGroup() = default;

bool CFieldGroup::Allocate(int capacity, int megabytes) {
  // The old block is dropped and the counters cleared before the arguments are checked, so a
  // failed call leaves an empty group with capacity 0, in which no index is valid.
  m_block.reset();
  m_blockSize = 0;
  m_capacity = 0;
  m_count = 0;
  if (capacity < 1 || megabytes < 0) return false;
  // Computed in 64 bits: capacity 10 with 1 megabyte gives 480 + 1048576 = 1049056 bytes.
  const int64_t size = int64_t{capacity} * kHeaderBytes + int64_t{megabytes} * 1048576;
  // Matters where size_t is narrower than 64 bits; there the cast below would cut the size short.
  if (static_cast<uint64_t>(size) > SIZE_MAX) return false;
  // Not zeroed: only headers 0 .. count-1 and the entries they describe are read.
  m_block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!m_block) return false;
  m_blockSize = size;
  m_capacity = capacity;
  return true;
}

// Entries exist only through the count, so setting it to 0 frees the whole pool without touching a
// byte.
void CFieldGroup::Reset() { m_count = 0; }

// Returns a copy taken out of the raw bytes. A change to it reaches the block only through
// WriteHeader.
FieldHeader CFieldGroup::ReadHeader(int n) const {
  FieldHeader h;
  std::memcpy(&h, m_block.get() + static_cast<size_t>(n) * kHeaderBytes, sizeof h);
  return h;
}

// Does not check n against the count, because appending writes the slot just past the held headers
// and swapping uses the last slot. The caller must keep n within 0 .. capacity - 1.
void CFieldGroup::WriteHeader(int n, const FieldHeader& h) {
  std::memcpy(m_block.get() + static_cast<size_t>(n) * kHeaderBytes, &h, sizeof h);
}

// The pool begins after all capacity slots, not after the held ones, so a new header never moves
// pixels.
uint8_t* CFieldGroup::Pool() const { return m_block.get() + static_cast<size_t>(m_capacity) * kHeaderBytes; }

// Walks the headers before n, so the cost grows with n. With n equal to the count it gives the
// first free pool byte, which is where Add and ReserveEntry place a new entry.
uint8_t* CFieldGroup::EntryStart(int n) const {
  int64_t offset = 0;
  for (int i = 0; i < n; ++i) offset += EntryBytes(ReadHeader(i));
  return Pool() + offset;
}

// Includes the whole header table, used or not. Callers that want the pool bytes alone subtract
// capacity * 48 again.
int64_t CFieldGroup::UsedBytes() const {
  int64_t used = int64_t{m_capacity} * kHeaderBytes;
  for (int i = 0; i < m_count; ++i) used += EntryBytes(ReadHeader(i));
  return used;
}

int64_t CFieldGroup::FreeBytes() const { return m_blockSize - UsedBytes(); }

int CFieldGroup::Add(const CPlanarImage& image) {
  // The group is checked before the image, so a full group answers -1 even for an image that could
  // not be stored.
  if (!m_block || m_count >= m_capacity) return -1;
  const int w = image.GetWidth(), h = image.GetHeight(), c = image.GetChannels();
  if (!image.GetData() || !Describable(w, h, c, 0, 0)) return -2;
  FieldHeader header;
  header.width = w;
  header.height = h;
  header.channels = c;
  // The flags are settled before the room is checked, since each stored mask adds a plane to the
  // size needed.
  header.overlayFlag = image.HasOverlay() ? 1 : 0;
  header.segmentFlag = image.HasSegmentMask() ? 1 : 0;
  image.GetCalibration(header.xInterval, header.yInterval, header.magnification);
  if (FreeBytes() < EntryBytes(header)) return -2;

  // Colour planes, overlay and segment mask are written in this order because GetImage and Move
  // find the masks by the same steps.
  uint8_t* dst = EntryStart(m_count);
  const size_t plane = image.GetPlaneSize();
  std::memcpy(dst, image.GetData(), plane * static_cast<size_t>(c));
  dst += plane * static_cast<size_t>(c);
  if (header.overlayFlag) {
    std::memcpy(dst, image.GetOverlayMask(), plane);
    dst += plane;
  }
  if (header.segmentFlag) std::memcpy(dst, image.GetSegmentMask(), plane);
  // The header goes in last and the count rises after it; the returned index is the count before
  // the rise.
  WriteHeader(m_count, header);
  return m_count++;
}

std::unique_ptr<CPlanarImage> CFieldGroup::GetImage(int n) const {
  if (!Valid(n)) return nullptr;
  const FieldHeader h = ReadHeader(n);
  auto image = std::make_unique<CPlanarImage>();
  // The image is made without source pixels and filled from the pool below, so it shares no memory
  // with the block.
  image->Create(h.width, h.height, h.channels, nullptr, h.xInterval, h.yInterval, h.magnification);
  const size_t plane = static_cast<size_t>(PlaneBytes(h));
  const uint8_t* src = EntryStart(n);
  std::memcpy(image->GetData(), src, plane * static_cast<size_t>(h.channels));
  // Moves past the colour planes. The segment mask follows the overlay only if one is stored;
  // otherwise it starts right here.
  src += plane * static_cast<size_t>(h.channels);
  if (h.overlayFlag) {
    std::memcpy(image->GetOverlayMask(), src, plane);
    src += plane;
  }
  if (h.segmentFlag) std::memcpy(image->GetSegmentMask(), src, plane);
  return image;
}

int CFieldGroup::GetCalibration(int n, double& xInterval, double& magnification) const {
  if (!Valid(n)) return 0;
  const FieldHeader h = ReadHeader(n);
  xInterval = h.xInterval;
  magnification = h.magnification;
  return 1;
}

const uint8_t* CFieldGroup::GetPlane(int n, int k) const {
  if (!Valid(n)) return nullptr;
  const FieldHeader h = ReadHeader(n);
  if (k < 0 || k >= h.channels) return nullptr;
  // The planes of an entry are contiguous, so plane 2 of a 100 x 50 field starts 10000 bytes into
  // it. The pointer leads into the block itself, not to a copy.
  return EntryStart(n) + k * PlaneBytes(h);
}

int CFieldGroup::GetFieldSize(int n, int& width, int& height, int& channels) const {
  if (!Valid(n)) return 0;
  const FieldHeader h = ReadHeader(n);
  width = h.width;
  height = h.height;
  channels = h.channels;
  return 1;
}

// Shared body of Replace and ReplacePixels. The format must match exactly, which keeps the entry's
// size, and so the place of every later entry, unchanged.
int CFieldGroup::Move(int n, CPlanarImage& image, int direction, bool withMasks) {
  if (!Valid(n) || !image.GetData()) return 0;
  FieldHeader h = ReadHeader(n);
  if (image.GetWidth() != h.width || image.GetHeight() != h.height || image.GetChannels() != h.channels) return 0;
  const size_t plane = static_cast<size_t>(PlaneBytes(h));
  const size_t colour = plane * static_cast<size_t>(h.channels);
  uint8_t* entry = EntryStart(n);
  uint8_t* overlay = entry + colour;
  // Without a stored overlay both mask pointers are equal; each is used only when its flag is set.
  uint8_t* segment = overlay + (h.overlayFlag ? plane : 0);
  if (direction <= 0) {
    std::memcpy(entry, image.GetData(), colour);
    if (withMasks) {
      // Only the calibration in the copied header is replaced. The flags stay as they were,
      // because they fix the size of the entry.
      image.GetCalibration(h.xInterval, h.yInterval, h.magnification);
      WriteHeader(n, h);
      if (h.overlayFlag) std::memcpy(overlay, image.GetOverlayMask(), plane);
      if (h.segmentFlag) std::memcpy(segment, image.GetSegmentMask(), plane);
    }
  } else {
    std::memcpy(image.GetData(), entry, colour);
    if (withMasks) {
      image.SetCalibration(h.xInterval, h.yInterval, h.magnification);
      if (h.overlayFlag) std::memcpy(image.GetOverlayMask(), overlay, plane);
      if (h.segmentFlag) std::memcpy(image.GetSegmentMask(), segment, plane);
    }
  }
  return 1;
}

int CFieldGroup::Replace(int n, CPlanarImage& image, int direction) { return Move(n, image, direction, true); }

int CFieldGroup::ReplacePixels(int n, CPlanarImage& image, int direction) { return Move(n, image, direction, false); }

void CFieldGroup::Remove(int n) {
  if (!Valid(n)) return;
  // The last field has nothing behind it, so lowering the count is enough.
  if (n < m_count - 1) {
    uint8_t* start = EntryStart(n);
    // Sizes and addresses are taken while the headers are still in place, since they are computed
    // from them. With entries of 100, 200 and 300 bytes, removing field 1 gives a tail of 600 -
    // (100 + 200) = 300 bytes.
    const int64_t size = EntryBytes(ReadHeader(n));
    const int64_t used = UsedBytes() - int64_t{m_capacity} * kHeaderBytes;
    const int64_t tail = (Pool() + used) - (start + size);
    // Source and target overlap when the tail is longer than the gap, hence memmove.
    std::memmove(start, start + size, static_cast<size_t>(tail));
    uint8_t* headers = m_block.get();
    std::memmove(headers + static_cast<size_t>(n) * kHeaderBytes, headers + static_cast<size_t>(n + 1) * kHeaderBytes,
                 static_cast<size_t>(m_count - 1 - n) * kHeaderBytes);
  }
  --m_count;
}

int CFieldGroup::SwapWithNext(int a) {
  // The count of 0 is refused too, as a >= 0 is then above count - 2.
  if (m_count == m_capacity || m_count == 1 || a < 0 || a > m_count - 2) return 0;
  const FieldHeader ha = ReadHeader(a), hb = ReadHeader(a + 1);
  const int64_t sizeA = EntryBytes(ha), sizeB = EntryBytes(hb);
  const int64_t freeBytes = FreeBytes();
  // Room for one of the two entries is enough, because only one is set aside while the other
  // slides across.
  if (freeBytes < sizeA && freeBytes < sizeB) return 0;

  uint8_t* startA = EntryStart(a);
  uint8_t* startB = startA + sizeA;
  // The first free pool byte, behind all entries, serves as the temporary place.
  uint8_t* parking = Pool() + (UsedBytes() - int64_t{m_capacity} * kHeaderBytes);
  const size_t a64 = static_cast<size_t>(sizeA), b64 = static_cast<size_t>(sizeB);
  // Example: A has 100 bytes, B has 300 and 150 are free. A is set aside, B slides down 100 bytes,
  // and A lands 300 bytes after the start. The two together still fill 400 bytes, so later entries
  // stay put.
  if (freeBytes >= sizeA) {
    std::memcpy(parking, startA, a64);
    std::memmove(startA, startB, b64);
    std::memcpy(startA + b64, parking, a64);
  } else {
    // A does not fit in the free space but B does, so B is set aside and A slides up by B's size.
    std::memcpy(parking, startB, b64);
    std::memmove(startA + b64, startA, a64);
    std::memcpy(startA, parking, b64);
  }
  // The last header slot is free in a group that is not full: use it as scratch.
  const int scratch = m_capacity - 1;
  WriteHeader(scratch, ha);
  WriteHeader(a, hb);
  WriteHeader(a + 1, ReadHeader(scratch));
  return 1;
}

int CFieldGroup::GetRawBlocks(int64_t& headerBytes, const uint8_t*& firstHeader, int64_t& poolBytes,
                              const uint8_t*& poolStart) const {
  // The output arguments are left untouched for an empty group.
  if (m_count == 0) return 0;
  // Two ranges are handed out because unused header slots may lie between them: with capacity 10
  // and 2 fields, the headers take 96 bytes and the pool starts at byte 480.
  headerBytes = int64_t{m_count} * kHeaderBytes;
  firstHeader = m_block.get();
  poolBytes = UsedBytes() - int64_t{m_capacity} * kHeaderBytes;
  poolStart = Pool();
  return 1;
}

int CFieldGroup::ReserveEntry(int width, int height, int channels, int overlayFlag, int segmentFlag, int reserved,
                              double xInterval, double yInterval, double magnification, int64_t& byteCount,
                              uint8_t*& destination) {
  if (!m_block || m_count >= m_capacity) return 0;
  // Headers come from files: refuse what cannot describe an entry before sizing anything.
  if (!Describable(width, height, channels, overlayFlag, segmentFlag)) return 0;
  // The values are matched to the header's fields by position, so this list must follow the
  // declaration order of FieldHeader.
  const FieldHeader h{width, height, channels, overlayFlag, segmentFlag, reserved, xInterval, yInterval, magnification};
  int64_t size = 0;
  if (!CheckedEntryBytes(h, size) || FreeBytes() < size) return 0;
  destination = EntryStart(m_count);
  byteCount = size;
  WriteHeader(m_count, h);
  // The field counts as held from here on, before its pixels exist. A caller that cannot fill the
  // bytes has to remove it again.
  ++m_count;
  return 1;
}

int CFieldGroup::AllSameSize(int minimum) const {
  if (m_count < minimum) return 0;
  // Reached only with a minimum of 0 or less; it keeps ReadHeader(0) from reading a slot that
  // holds no field.
  if (m_count == 0) return 1;
  const FieldHeader first = ReadHeader(0);
  for (int i = 1; i < m_count; ++i)
    if (!SameFormat(first, ReadHeader(i))) return 0;
  return 1;
}

int CFieldGroup::GetCommonSize(int& width, int& height, int& channels) const {
  if (m_count < 2 || !AllSameSize(2)) return 0;
  const FieldHeader h = ReadHeader(0);
  width = h.width;
  height = h.height;
  channels = h.channels;
  return 1;
}

int CFieldGroup::AllMatch(const CPlanarImage& image) const {
  if (m_count == 0) return 0;
  for (int i = 0; i < m_count; ++i) {
    const FieldHeader h = ReadHeader(i);
    if (h.width != image.GetWidth() || h.height != image.GetHeight() || h.channels != image.GetChannels()) return 0;
  }
  return 1;
}

// Unlike AllMatch it ignores channels, so a 1-channel image can match a group of 3-channel fields.
int CFieldGroup::AllMatchSize(const CPlanarImage& image) const {
  if (m_count == 0) return 0;
  for (int i = 0; i < m_count; ++i) {
    const FieldHeader h = ReadHeader(i);
    if (h.width != image.GetWidth() || h.height != image.GetHeight()) return 0;
  }
  return 1;
}

// Touches headers only; no entry changes size or place.
void CFieldGroup::SetCalibrationAll(double xInterval, double yInterval, double magnification) {
  for (int i = 0; i < m_count; ++i) {
    FieldHeader h = ReadHeader(i);
    h.xInterval = xInterval;
    h.yInterval = yInterval;
    h.magnification = magnification;
    WriteHeader(i, h);
  }
}

// ------------------------------------------------------------------ combines

std::unique_ptr<CPlanarImage> CFieldGroup::CombineChannels(Combine how) const {
  if (!AllSameSize(2)) return nullptr;
  // Field 0's copy supplies the masks and calibration of the result, and its colour planes are the
  // starting values.
  std::unique_ptr<CPlanarImage> result = GetImage(0);
  const int w = result->GetWidth(), h = result->GetHeight();
  for (int c = 0; c < result->GetChannels(); ++c) {
    // Field 0's plane is taken from the result before FromFloatPlane overwrites it, which is why
    // the inner loop starts at field 1.
    CFloatPlane acc = result->ToFloatPlane(c);
    for (int k = 1; k < m_count; ++k) {
      const CFloatPlane p = CBytePlane(w, h, GetPlane(k, c)).ToFloat();
      switch (how) {
        case Combine::max:
          acc.Max(p);
          break;
        case Combine::min:
          acc.Min(p);
          break;
        case Combine::sum:
        case Combine::average:
          acc.Add(p);
          break;
      }
    }
    // Averaging adds like the sum and divides once at the end: 0.1, 0.3 and 0.5 add up to 0.9, and
    // 0.9 / 3 = 0.3.
    if (how == Combine::average) acc.DivScalar(static_cast<float>(m_count));
    result->FromFloatPlane(c, acc);
  }
  return result;
}

std::unique_ptr<CPlanarImage> CFieldGroup::CombineMax() const { return CombineChannels(Combine::max); }
std::unique_ptr<CPlanarImage> CFieldGroup::CombineMin() const { return CombineChannels(Combine::min); }
std::unique_ptr<CPlanarImage> CFieldGroup::CombineSum() const { return CombineChannels(Combine::sum); }
std::unique_ptr<CPlanarImage> CFieldGroup::CombineAverage() const { return CombineChannels(Combine::average); }

std::unique_ptr<CPlanarImage> CFieldGroup::CombineColor() const {
  if (m_count < 3) return nullptr;
  const FieldHeader last = ReadHeader(m_count - 1);
  // Only the last three fields are compared. With 5 fields, planes 0 of fields 2, 3 and 4 become
  // R, G and B; their channel counts may differ.
  for (int k = m_count - 3; k < m_count; ++k) {
    const FieldHeader h = ReadHeader(k);
    if (h.width != last.width || h.height != last.height) return nullptr;
  }
  auto result = std::make_unique<CPlanarImage>();
  result->Create(last.width, last.height, 3, nullptr, last.xInterval, last.yInterval, last.magnification);
  for (int c = 0; c < 3; ++c) std::memcpy(result->GetPlane(c), GetPlane(m_count - 3 + c, 0), result->GetPlaneSize());
  return result;
}

// -------------------------------------------------------------------- mosaic

std::unique_ptr<CPlanarImage> CFieldGroup::Mosaic(int percent, int margin, int window, int columns, int rows) const {
  if (!AllSameSize(2) || margin < 0 || window < 32 || percent < 20 || columns < 1 || rows < 1 ||
      int64_t{columns} * rows < m_count)
    return nullptr;
  const FieldHeader first = ReadHeader(0);
  const int64_t W = first.width, H = first.height;
  // The share of a side given by percent, in whole pixels: 20 percent of a width of 1000 is 200,
  // so window must then be below 800.
  const int64_t ox = static_cast<int64_t>(percent * W * 0.01);
  const int64_t oy = static_cast<int64_t>(percent * H * 0.01);
  if (window >= W - ox || window >= H - oy || window >= H - 2 * int64_t{margin} || window >= W - 2 * int64_t{margin})
    return nullptr;

  std::vector<std::unique_ptr<CPlanarImage>> fields;
  fields.reserve(static_cast<size_t>(m_count));
  for (int k = 0; k < m_count; ++k) fields.push_back(GetImage(k));

  // Offsets against the neighbour, then positions relative to field 0.
  const int rowCount = (m_count + columns - 1) / columns;
  // The last row may be short: 7 fields in 3 columns make 3 rows, 0 to 2, 3 to 5, and 6 alone.
  auto rowFirst = [&](int r) { return r * columns; };
  auto rowLast = [&](int r) { return std::min(m_count, (r + 1) * columns) - 1; };
  std::vector<int64_t> px(static_cast<size_t>(m_count), 0), py(static_cast<size_t>(m_count), 0);
  // The first column is chained downwards first, because each row is then chained to the right
  // from the position of its own first field.
  for (int r = 1; r < rowCount; ++r) {
    int dx = 0, dy = 0;
    FindJoinBelow(*fields[static_cast<size_t>(rowFirst(r - 1))], *fields[static_cast<size_t>(rowFirst(r))],
                  static_cast<int>(oy), margin, window, dx, dy);
    px[static_cast<size_t>(rowFirst(r))] = px[static_cast<size_t>(rowFirst(r - 1))] + dx;
    py[static_cast<size_t>(rowFirst(r))] = py[static_cast<size_t>(rowFirst(r - 1))] + dy;
  }
  for (int r = 0; r < rowCount; ++r)
    for (int k = rowFirst(r) + 1; k <= rowLast(r); ++k) {
      int dx = 0, dy = 0;
      FindJoinRight(*fields[static_cast<size_t>(k - 1)], *fields[static_cast<size_t>(k)], static_cast<int>(ox), margin,
                    window, dx, dy);
      px[static_cast<size_t>(k)] = px[static_cast<size_t>(k - 1)] + dx;
      py[static_cast<size_t>(k)] = py[static_cast<size_t>(k - 1)] + dy;
    }

  // Keeps the rectangle inside the outer edges of the rows. Field 0 lies at (0, 0) and takes part
  // in both maxima, so starting left and top at 0 adds no limit of its own.
  int64_t left = 0, top = 0, right = INT64_MAX, bottom = INT64_MAX;
  for (int r = 0; r < rowCount; ++r) {
    left = std::max(left, px[static_cast<size_t>(rowFirst(r))]);
    // A short last row takes part as well and can narrow the result.
    right = std::min(right, px[static_cast<size_t>(rowLast(r))] + W);
  }
  for (int k = rowFirst(0); k <= rowLast(0); ++k) top = std::max(top, py[static_cast<size_t>(k)]);
  for (int k = rowFirst(rowCount - 1); k <= rowLast(rowCount - 1); ++k)
    bottom = std::min(bottom, py[static_cast<size_t>(k)] + H);
  // If the edges do not enclose an area, the difference is zero or negative and the test below
  // refuses it.
  const int64_t width = CutToEight(right - left), height = CutToEight(bottom - top);
  if (width < 64 || height < 64 || width > INT32_MAX || height > INT32_MAX) return nullptr;

  auto result = std::make_unique<CPlanarImage>();
  result->Create(static_cast<int>(width), static_cast<int>(height), first.channels, nullptr, first.xInterval,
                 first.yInterval, first.magnification);
  result->x = static_cast<int>(left);
  result->y = static_cast<int>(top);

  for (int r = 0; r < rowCount; ++r) {
    const int a = rowFirst(r), b = rowLast(r);
    // The strip keeps only the lines that all fields of the row share. For a height of 1000 and
    // tops at 0, 5 and -3 it runs from 5 to 997, which is 992 lines. Tops can be negative, so the
    // maximum starts at the lowest value.
    int64_t stripTop = INT64_MIN, stripBottom = INT64_MAX;
    for (int k = a; k <= b; ++k) {
      stripTop = std::max(stripTop, py[static_cast<size_t>(k)]);
      stripBottom = std::min(stripBottom, py[static_cast<size_t>(k)] + H);
    }
    const int64_t stripLeft = px[static_cast<size_t>(a)];
    const int64_t stripWidth = CutToEight(px[static_cast<size_t>(b)] + W - stripLeft);
    const int64_t stripHeight = CutToEight(stripBottom - stripTop);
    if (stripWidth < 64 || stripHeight < 64 || stripWidth > INT32_MAX || stripHeight > INT32_MAX) return nullptr;
    CPlanarImage strip;
    strip.Create(static_cast<int>(stripWidth), static_cast<int>(stripHeight), first.channels, nullptr, first.xInterval,
                 first.yInterval, first.magnification);
    strip.x = static_cast<int>(stripLeft);
    strip.y = static_cast<int>(stripTop);
    for (int k = a; k <= b; ++k) {
      CPlanarImage& field = *fields[static_cast<size_t>(k)];
      // Fields, strips and the result all carry positions in field 0's coordinates, set before
      // they are blended.
      field.x = static_cast<int>(px[static_cast<size_t>(k)]);
      field.y = static_cast<int>(py[static_cast<size_t>(k)]);
      strip.BlendColumns(field, 0, 0);
    }
    result->BlendRows(strip, 0, 0);
  }
  return result;
}

}  // namespace kp
