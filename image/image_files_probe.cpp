/*
 * Works out a picture's format, size and depth from its header bytes alone, and judges from them
 * whether decoding it is affordable. The first bytes choose a probe for BMP, PNG, GIF, JPEG or
 * TIFF, which reads at fixed offsets or walks the file's blocks through one bounds-checked reader,
 * over memory or an open file. Each probe also sets a generous ceiling on the pixels that a file
 * of this length could hold. CheckPictureBudget then compares the declared pixels with a limit,
 * that ceiling and the available memory, so a header has to be probed before it is checked.
 */
#include "image/image_files_probe.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "image/image_files.h"

namespace kp {

namespace {

using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

// Saturates instead of wrapping, so an oversized product compares as huge, not as a small number
// that would pass a limit.
uint64_t MulOrMax(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

// Reads within data[0, size) only, or within the first size bytes of an
// open file (read where asked, never whole); false past the end.
class Bytes {
 public:
  Bytes(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  Bytes(int fd, std::size_t size) : m_fd(fd), m_size(size) {}
  std::size_t size() const { return m_size; }
  // Tests the room left after at, because at + n could wrap for offsets taken from the file.
  bool Has(std::size_t at, std::size_t n) const { return at <= m_size && n <= m_size - at; }
  bool U8(std::size_t at, uint32_t& v) const {
    uint8_t b[1];
    if (!Get(at, 1, b)) return false;
    v = b[0];
    return true;
  }
  bool Le16(std::size_t at, uint32_t& v) const {
    uint8_t b[2];
    if (!Get(at, 2, b)) return false;
    v = b[0] | (uint32_t{b[1]} << 8);
    return true;
  }
  bool Be16(std::size_t at, uint32_t& v) const {
    uint8_t b[2];
    if (!Get(at, 2, b)) return false;
    v = (uint32_t{b[0]} << 8) | b[1];
    return true;
  }
  bool Le32(std::size_t at, uint32_t& v) const {
    uint8_t b[4];
    if (!Get(at, 4, b)) return false;
    v = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
    return true;
  }
  bool Be32(std::size_t at, uint32_t& v) const {
    uint8_t b[4];
    if (!Get(at, 4, b)) return false;
    v = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return true;
  }
  bool Starts(const char* magic, std::size_t n) const {
    uint8_t b[8];
    // The signature may be at most 8 bytes, the size of b; a longer one gives false.
    return n <= sizeof b && Get(0, n, b) && std::memcmp(b, magic, n) == 0;
  }

 private:
  // Every read passes through here. A null m_data selects the descriptor; pread leaves the file
  // position alone, and a short read, as when the file has shrunk, counts as failure. Neither
  // source is owned.
  bool Get(std::size_t at, std::size_t n, uint8_t* out) const {
    if (!Has(at, n)) return false;
    if (m_data) {
      std::memcpy(out, m_data + at, n);
      return true;
    }
    return m_fd >= 0 && ::pread(m_fd, out, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
  }

  const uint8_t* m_data = nullptr;
  int m_fd = -1;
  std::size_t m_size;
};

// Pixels whose decoded data (rowBytes per row) fits `ratio` times the file.
uint64_t CapacityByData(uint64_t fileBytes, uint64_t ratio, uint64_t rowBytes, uint64_t width) {
  if (rowBytes == 0) return 0;
  // The division drops a partial row: 100 bytes at ratio 2 with 12-byte rows give 16 rows, so 64
  // pixels at width 4.
  const uint64_t rows = MulOrMax(fileBytes, ratio) / rowBytes;
  return MulOrMax(rows, width);
}

// Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
uint64_t BitsToBytes(uint64_t width, uint64_t bits) { return (MulOrMax(width, bits) + 7) / 8; }

bool ProbeBmp(const Bytes& b, PictureHeader& h) {
  uint32_t infoSize = 0, bpp = 0, compression = 0;
  if (!b.Le32(14, infoSize)) return false;
  // The 12-byte header stores 16-bit sizes; those of 40 bytes or more store signed 32-bit sizes
  // and a compression field.
  if (infoSize == 12) {
    uint32_t w = 0, hh = 0;
    if (!b.Le16(18, w) || !b.Le16(20, hh) || !b.Le16(24, bpp)) return false;
    h.width = w;
    h.height = hh;
  } else if (infoSize >= 40) {
    uint32_t w = 0, hh = 0;
    if (!b.Le32(18, w) || !b.Le32(22, hh) || !b.Le16(28, bpp) || !b.Le32(30, compression)) return false;
    const auto sw = static_cast<std::int32_t>(w), sh = static_cast<std::int32_t>(hh);
    // INT32_MIN is refused because its negation below would not fit in 32 bits.
    if (sw <= 0 || sh == 0 || sh == INT32_MIN) return false;
    h.width = static_cast<uint32_t>(sw);
    h.height = static_cast<uint32_t>(sh < 0 ? -sh : sh);  // negative: rows top first
  } else {
    return false;
  }
  if (h.width == 0 || h.height == 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  h.bitsPerPixel = bpp;
  switch (compression) {
    case 0:  // plain rows, 4-byte aligned
    case 3:  // bit fields
    case 6: {
      // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
      // 16 bytes.
      const uint64_t stride = (MulOrMax(h.width, bpp) + 31) / 32 * 4;
      h.pixelCapacity = CapacityByData(b.size(), 2, stride, h.width);
      return true;
    }
    case 1:  // RLE8
    case 2:  // RLE4
      // An encoded run is two bytes and yields at most 255 pixels, so 256 per file byte is a loose
      // ceiling.
      h.pixelCapacity = MulOrMax(b.size(), 256);
      return true;
    default:
      return false;
  }
}

bool ProbePng(const Bytes& b, PictureHeader& h) {
  uint32_t length = 0, type = 0, w = 0, hh = 0, depth = 0, colour = 0;
  // IHDR has to be the first chunk, straight after the 8-byte signature, with its fixed length of
  // 13; the offsets below rely on that.
  if (!b.Be32(8, length) || length != 13 || !b.Be32(12, type) || type != 0x49484452u /* IHDR */) return false;
  if (!b.Be32(16, w) || !b.Be32(20, hh) || !b.U8(24, depth) || !b.U8(25, colour)) return false;
  if (w == 0 || hh == 0 || w > 0x7FFFFFFFu || hh > 0x7FFFFFFFu) return false;
  uint32_t channels = 0;
  switch (colour) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return false;
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return false;
  h.width = w;
  h.height = hh;
  h.bitsPerPixel = std::max<uint32_t>(channels * depth, 1);
  // Each row is its bytes plus the filter byte.
  h.pixelCapacity = CapacityByData(b.size(), 1032, BitsToBytes(w, uint64_t{channels} * depth) + 1, w);
  return true;
}

bool ProbeGif(const Bytes& b, PictureHeader& h) {
  uint32_t screenW = 0, screenH = 0, flags = 0;
  if (!b.Le16(6, screenW) || !b.Le16(8, screenH) || !b.U8(10, flags)) return false;
  std::size_t at = 13;
  // Skips the global colour table of 2^(n+1) three-byte entries: n = 7 gives 3 << 8 = 768 bytes.
  if (flags & 0x80) at += 3u << ((flags & 7) + 1);
  // Skip extensions up to the first image; decoders size their bitmap from
  // the image or from the screen, so both count.
  for (;;) {
    uint32_t tag = 0;
    if (!b.U8(at, tag)) return false;
    if (tag == 0x2C) break;
    if (tag != 0x21) return false;  // trailer or damage before any image
    // Steps over the introducer and the label, to the first sub-block's length byte.
    at += 2;
    for (;;) {
      uint32_t len = 0;
      if (!b.U8(at, len)) return false;
      // Moves at least one byte each time, so the walk ends at a zero length or at the end of the
      // data.
      at += 1 + len;
      if (len == 0) break;
    }
  }
  uint32_t left = 0, top = 0, w = 0, hh = 0;
  if (!b.Le16(at + 1, left) || !b.Le16(at + 3, top) || !b.Le16(at + 5, w) || !b.Le16(at + 7, hh)) return false;
  // An image may reach past the screen: a screen 100 wide with an image 20 wide at left 90 gives
  // 110.
  h.width = std::max(screenW, left + w);
  h.height = std::max(screenH, top + hh);
  if (h.width == 0 || h.height == 0 || w == 0 || hh == 0) return false;
  h.bitsPerPixel = 8;
  // An LZW table has at most 4096 entries and strings grow by one pixel per entry, so no code
  // yields more than 4096 pixels.
  h.pixelCapacity = MulOrMax(b.size(), 4096);
  return true;
}

// Walks the marker segments after the two-byte start marker until a frame header gives the size.
// Reaching the scan data or the end marker first is a failure.
bool ProbeJpeg(const Bytes& b, PictureHeader& h) {
  std::size_t at = 2;
  for (;;) {
    uint32_t ff = 0, marker = 0;
    if (!b.U8(at, ff) || ff != 0xFF) return false;
    do {  // fill bytes
      ++at;
      if (!b.U8(at, marker)) return false;
    } while (marker == 0xFF);
    ++at;
    // These markers stand alone, with no length field to skip.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
    uint32_t length = 0;
    // The length counts its own two bytes; a smaller value could leave the walk standing still.
    if (!b.Be16(at, length) || length < 2) return false;
    // C4, C8 and CC lie inside the range but are not frame headers.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      uint32_t hh = 0, w = 0, components = 0;
      if (!b.Be16(at + 3, hh) || !b.Be16(at + 5, w) || !b.U8(at + 7, components)) return false;
      if (w == 0 || hh == 0 || components == 0) return false;  // a height given later (DNL) is not taken
      h.width = w;
      h.height = hh;
      // A component count other than 1 or 4 is taken as 24 bits.
      h.bitsPerPixel = components == 1 ? 8 : components == 4 ? 32 : 24;
      const bool arithmetic = marker >= 0xC9;
      h.pixelCapacity = MulOrMax(b.size(), arithmetic ? 8192 : 1024);
      return true;
    }
    // at still points to the length field, which counts itself, so this lands on the next marker.
    at += length;
  }
}

// Reads the first directory only. Callers have already matched one of the two byte-order
// signatures, so anything not little-endian is read as big-endian.
bool ProbeTiff(const Bytes& b, PictureHeader& h) {
  const bool little = b.Starts("II*\0", 4);
  auto u16 = [&](std::size_t at, uint32_t& v) { return little ? b.Le16(at, v) : b.Be16(at, v); };
  auto u32 = [&](std::size_t at, uint32_t& v) { return little ? b.Le32(at, v) : b.Be32(at, v); };
  uint32_t ifd = 0, entries = 0;
  if (!u32(4, ifd) || !u16(ifd, entries)) return false;
  // The values of bits, samples and compression stand when the directory lacks the tag; a missing
  // width or height stays 0 and is refused below.
  uint32_t w = 0, hh = 0, bits = 1, samples = 1, compression = 1;
  for (uint32_t i = 0; i < entries; ++i) {
    const std::size_t e = std::size_t{ifd} + 2 + std::size_t{i} * 12;
    uint32_t tag = 0, type = 0, count = 0;
    if (!u16(e, tag) || !u16(e + 2, type) || !u32(e + 4, count)) return false;
    // The first value of the entry: inline when it fits in 4 bytes.
    uint32_t value = 0;
    if (type == 3) {
      std::size_t at = e + 8;
      // Two 16-bit values fit in the 4-byte field. Three, such as the bits per sample of an RGB
      // picture, do not, so the field then holds their offset, and the first value stands for all.
      if (count > 2) {
        uint32_t offset = 0;
        if (!u32(e + 8, offset)) return false;
        at = offset;
      }
      if (!u16(at, value)) return false;
    } else if (type == 4) {
      std::size_t at = e + 8;
      if (count > 1) {
        uint32_t offset = 0;
        if (!u32(e + 8, offset)) return false;
        at = offset;
      }
      if (!u32(at, value)) return false;
    } else {
      continue;
    }
    switch (tag) {
      case 256:
        w = value;
        break;
      case 257:
        hh = value;
        break;
      case 258:
        bits = value;
        break;
      case 259:
        compression = value;
        break;
      case 277:
        samples = value;
        break;
      default:
        break;
    }
  }
  // These ranges keep bits * samples at 1024 or less, so the row size below cannot overflow.
  if (w == 0 || hh == 0 || bits == 0 || bits > 64 || samples == 0 || samples > 16) return false;
  h.width = w;
  h.height = hh;
  // Only the reported depth is capped at 128; the capacity below uses the full product.
  h.bitsPerPixel = std::min<uint32_t>(bits * samples, 128);
  // Deflate expands by at most about 1032 to 1. Compression codes not listed below keep this ratio
  // too.
  uint64_t ratio = 1032;
  switch (compression) {
    case 1:
      ratio = 2;
      break;
    case 32773:
      ratio = 64;
      break;
    case 5:
      ratio = 4096;
      break;
    case 8:
    case 32946:
      ratio = 1032;
      break;
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
      ratio = 8192;
      break;
    default:
      break;
  }
  h.pixelCapacity = CapacityByData(b.size(), ratio, BitsToBytes(w, uint64_t{bits} * samples), w);
  return true;
}

// Atomic because the limit can be set while readers on other threads ask for it.
std::atomic<uint64_t> g_pixelLimit{kMaxFileImagePixels};

}  // namespace

// The header is reset first, and its format stays set even when the probe fails, which tells a
// damaged file of a known format from an unrecognised one.
bool ProbePicture(const uint8_t* data, std::size_t size, PictureHeader& header) {
  header = PictureHeader{};
  if (!data) return false;
  const Bytes b(data, size);
  bool ok = false;
  if (b.Starts("BM", 2)) {
    header.format = PictureFormat::kBmp;
    ok = ProbeBmp(b, header);
  } else if (b.Starts("\x89PNG\r\n\x1a\n", 8)) {
    header.format = PictureFormat::kPng;
    ok = ProbePng(b, header);
  } else if (b.Starts("GIF87a", 6) || b.Starts("GIF89a", 6)) {
    header.format = PictureFormat::kGif;
    ok = ProbeGif(b, header);
  } else if (b.Starts("\xFF\xD8\xFF", 3)) {
    header.format = PictureFormat::kJpeg;
    ok = ProbeJpeg(b, header);
  } else if (b.Starts("II*\0", 4) || b.Starts("MM\0*", 4)) {
    header.format = PictureFormat::kTiff;
    ok = ProbeTiff(b, header);
  }
  return ok;
}

// Only the bytes asked for are read, so a large file is never loaded whole. The descriptor stays
// open and remains the caller's.
bool ProbeTiffFile(int fd, std::uint64_t size, PictureHeader& header) {
  header = PictureHeader{};
  if (fd < 0 || size > SIZE_MAX) return false;
  const Bytes b(fd, static_cast<std::size_t>(size));
  if (!b.Starts("II*\0", 4) && !b.Starts("MM\0*", 4)) return false;
  header.format = PictureFormat::kTiff;
  return ProbeTiff(b, header);
}

uint64_t PictureDecodeBytes(const PictureHeader& header) {
  const uint64_t pixels = uint64_t{header.width} * header.height;
  // Rounds the depth up to bytes and adds eight more per pixel: 24 bits give 3 + 3 + 5 = 11, so
  // 1000 x 1000 pixels need 11,000,000 bytes.
  const uint64_t perPixel = (uint64_t{header.bitsPerPixel} + 7) / 8 + 3 + 5;
  return MulOrMax(pixels, perPixel);
}

// The first test that fails names the reason, and equal values pass. A 1000-byte RGB PNG declaring
// 10000 x 10000 has 30001-byte rows, so 1032000 / 30001 = 34 rows, 340000 pixels:
// kBeyondFileBytes, if the limit allows 100 million. An availableBytes of 0 skips the memory test.
PictureBudget CheckPictureBudget(const PictureHeader& header, uint64_t pixelLimit, uint64_t availableBytes) {
  const uint64_t pixels = uint64_t{header.width} * header.height;
  if (pixels > pixelLimit) return PictureBudget::kOverPixelLimit;
  if (pixels > header.pixelCapacity) return PictureBudget::kBeyondFileBytes;
  if (availableBytes != 0 && PictureDecodeBytes(header) > availableBytes) return PictureBudget::kBeyondMemory;
  return PictureBudget::kAccepted;
}

// Zero restores the default limit instead of refusing every picture.
void SetPicturePixelLimit(uint64_t pixels) { g_pixelLimit = pixels ? pixels : kMaxFileImagePixels; }

uint64_t PicturePixelLimit() { return g_pixelLimit; }

}  // namespace kp
