// Measurement records: the result section of ".kpf" documents and the
// results the image database keeps per record. A section loads whole or
// adds nothing, and what loads is stored back as the bytes it was read from.
#include "fuzz/fuzz_support.h"
#include "measure/model/measure_records.h"
#include "platform/system/archive.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  kp::CMeasureRecordList list;
  CArchive in = CArchive::FromBytes(input);
  try {
    list.Serialize(in);
  } catch (const CArchiveException&) {
    FUZZ_CHECK(list.GetCount() == 0);
    return 0;
  }
  if (size < 4) {
    FUZZ_CHECK(list.GetCount() == 0);
    return 0;
  }
  CArchive out = CArchive::ToBytes();
  list.Serialize(out);
  const std::vector<std::uint8_t>& stored = out.Bytes();
  FUZZ_CHECK(stored.size() + in.Remaining() == input.size());
  FUZZ_CHECK(std::equal(stored.begin(), stored.end(), input.begin()));
  return 0;
}
