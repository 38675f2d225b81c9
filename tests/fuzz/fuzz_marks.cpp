// The measuring marks' section of ".kpf" documents: loading keeps whole
// marks only, what loads is stored back as the bytes it was read from, and
// the loaded marks draw their regions into a picture-sized plane.
#include "fuzz/fuzz_support.h"
#include "measure/model/mark_list.h"
#include "platform/system/archive.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  kp::CMarkList list;
  CArchive in = CArchive::FromBytes(input);
  bool whole = false;
  try {
    whole = list.Serialize(in);
  } catch (const CArchiveException&) {
    whole = false;
  }
  std::vector<std::uint8_t> plane(64 * 48);
  list.DrawRegions(plane.data(), 64, 48);
  // A document without the section (nothing read) loads no marks.
  if (in.Remaining() == input.size()) FUZZ_CHECK(list.GetCount() == 0);
  if (!whole || in.Remaining() == input.size()) return 0;
  CArchive out = CArchive::ToBytes();
  FUZZ_CHECK(list.Serialize(out));
  const std::vector<std::uint8_t>& stored = out.Bytes();
  FUZZ_CHECK(stored.size() + in.Remaining() == input.size());
  FUZZ_CHECK(std::equal(stored.begin(), stored.end(), input.begin()));
  return 0;
}
