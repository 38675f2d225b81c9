// Measurement records: the result section of ".kpf" documents and the
// results the image database keeps per record. A section loads whole or
// adds nothing; what loads stores as bytes that load into the same records
// (unit texts that are not UTF-8 are read as Windows-1252 and stored as
// UTF-8, so the first store may differ from the input there).
#include "fuzz/fuzz_support.h"
#include "measure/model/measure_records.h"
#include "platform/system/archive.h"

namespace {
std::vector<std::uint8_t> Stored(kp::CMeasureRecordList& list) {
  CArchive out = CArchive::ToBytes();
  list.Serialize(out);
  return out.Bytes();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kp::CMeasureRecordList list;
  CArchive in = CArchive::FromBytes(std::vector<std::uint8_t>(data, data + size));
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
  const std::vector<std::uint8_t> first = Stored(list);
  kp::CMeasureRecordList again;
  CArchive back = CArchive::FromBytes(first);
  again.Serialize(back);
  FUZZ_CHECK(back.Remaining() == 0);
  FUZZ_CHECK(again.GetCount() == list.GetCount());
  FUZZ_CHECK(Stored(again) == first);
  return 0;
}
