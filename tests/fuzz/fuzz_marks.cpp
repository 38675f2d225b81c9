// The measuring marks' section of ".kpf" documents: loading keeps whole
// marks only; what loads stores as bytes that load whole and store the same
// again (texts that are not UTF-8 are read as Windows-1252 and stored as
// UTF-8, so the first store may differ from the input there); the loaded
// marks draw their regions into a picture-sized plane.
#include "fuzz/fuzz_support.h"
#include "measure/model/mark_list.h"
#include "platform/system/archive.h"

namespace {
std::vector<std::uint8_t> Stored(kp::CMarkList& list) {
  CArchive out = CArchive::ToBytes();
  FUZZ_CHECK(list.Serialize(out));
  return out.Bytes();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kp::CMarkList list;
  CArchive in = CArchive::FromBytes(std::vector<std::uint8_t>(data, data + size));
  bool whole = false;
  try {
    whole = list.Serialize(in);
  } catch (const CArchiveException&) {
    whole = false;
  }
  std::vector<std::uint8_t> plane(64 * 48);
  list.DrawRegions(plane.data(), 64, 48);
  // A document without the section (nothing read) loads no marks.
  if (in.Remaining() == size) FUZZ_CHECK(list.GetCount() == 0);
  if (!whole || in.Remaining() == size) return 0;
  const std::vector<std::uint8_t> first = Stored(list);
  kp::CMarkList again;
  CArchive back = CArchive::FromBytes(first);
  FUZZ_CHECK(again.Serialize(back));
  FUZZ_CHECK(back.Remaining() == 0 && again.GetCount() == list.GetCount());
  FUZZ_CHECK(Stored(again) == first);
  return 0;
}
