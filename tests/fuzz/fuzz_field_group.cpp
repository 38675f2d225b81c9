// Field Group entries from outside headers (the 48-byte file records): each
// record is reserved as it stands; the group's raw blocks then rebuild an
// equal group.
#include "fuzz/fuzz_support.h"
#include "image/field_group.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kp::CFieldGroup group;
  FUZZ_CHECK(group.Allocate(8, 1));
  std::size_t at = 0;
  // at never passes size, so the unsigned difference cannot wrap. With 100 bytes of input and a
  // first record that reserves 30, at goes to 48, then 78, and the 22 bytes left are too few for
  // another header.
  while (size - at >= sizeof(kp::FieldHeader)) {
    kp::FieldHeader h;
    // Copied out because data + at need not be aligned for the struct.
    std::memcpy(&h, data + at, sizeof h);
    at += sizeof h;
    std::int64_t bytes = 0;
    std::uint8_t* destination = nullptr;
    // A refused record is skipped by its header alone: the next header is read right after this
    // one.
    if (!group.ReserveEntry(h.width, h.height, h.channels, h.overlayFlag, h.segmentFlag, h.reserved, h.xInterval,
                            h.yInterval, h.magnification, bytes, destination))
      continue;
    FUZZ_CHECK(bytes > 0 && bytes <= group.GetBlockSize());
    // The pixels follow the header in the input, as far as they go.
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(bytes), size - at);
    // Filling the whole reservation gives the bytes beyond the input a fixed value and writes to
    // every byte the group handed out.
    std::memset(destination, 0x5A, static_cast<std::size_t>(bytes));
    std::memcpy(destination, data + at, take);
    at += take;
  }
  FUZZ_CHECK(group.FreeBytes() >= 0);
  std::int64_t headerBytes = 0, poolBytes = 0;
  const std::uint8_t *headers = nullptr, *pool = nullptr;
  if (!group.GetRawBlocks(headerBytes, headers, poolBytes, pool)) return 0;
  kp::CFieldGroup copy;
  FUZZ_CHECK(copy.Allocate(8, 1));
  std::int64_t offset = 0;
  for (int n = 0; n < group.GetCount(); ++n) {
    kp::FieldHeader h;
    std::memcpy(&h, headers + n * sizeof h, sizeof h);
    std::int64_t bytes = 0;
    std::uint8_t* destination = nullptr;
    // This group was allocated like the first, so an entry that fitted there has to fit here.
    FUZZ_CHECK(copy.ReserveEntry(h.width, h.height, h.channels, h.overlayFlag, h.segmentFlag, h.reserved, h.xInterval,
                                 h.yInterval, h.magnification, bytes, destination) == 1);
    std::memcpy(destination, pool + offset, static_cast<std::size_t>(bytes));
    offset += bytes;
  }
  // The pool holds the entries back to back in order, so their sizes add up to its length.
  FUZZ_CHECK(offset == poolBytes);
  std::int64_t headerBytes2 = 0, poolBytes2 = 0;
  const std::uint8_t *headers2 = nullptr, *pool2 = nullptr;
  FUZZ_CHECK(copy.GetRawBlocks(headerBytes2, headers2, poolBytes2, pool2) == 1);
  FUZZ_CHECK(headerBytes2 == headerBytes && poolBytes2 == poolBytes);
  FUZZ_CHECK(std::memcmp(headers2, headers, static_cast<std::size_t>(headerBytes)) == 0);
  FUZZ_CHECK(std::memcmp(pool2, pool, static_cast<std::size_t>(poolBytes)) == 0);
  return 0;
}
