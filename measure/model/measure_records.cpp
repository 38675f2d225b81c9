/*
 * Maps command and parameter ids to string table ids and keeps a document's ordered list of
 * results, including its archive form. Saving writes the count and then each record through
 * StoreRecord; loading reads them through LoadRecord. The two handle the fields in the same order
 * and must change together. Removal compares a record's time with the key it is given.
 */
#include "measure/model/measure_records.h"

#include <algorithm>

#include "platform/system/archive.h"

namespace kp {

unsigned CommandNameId(std::int32_t command) {
  switch (command) {
    case kCommandCounting:
      return 62000;
    case kCommandAngle:
      return 62001;
    case kCommandPolyline:
      return 62002;
    case kCommandCircle:
      return 62003;
    case kCommandAreaPerimeter:
      return 62004;
    case kCommandPointToPoint:
      return 62005;
    case kCommandPolygon:
      return 62006;
    case kCommandCellCount:
      return 62055;
    default:
      return 0;
  }
}

unsigned ParameterNameId(std::int32_t parameter) {
  // Relies on ids 1 to 8 being consecutive: kParameterArea (6) gives 62007 + 5 = 62012. The
  // diameter lies outside that run.
  if (parameter >= kParameterNumber && parameter <= kParameterDistance) return 62007 + (parameter - 1);
  if (parameter == kParameterDiameter) return 62032;
  return 0;
}

void StoreRecord(CArchive& ar, const MEASUREITEMINFO& r) {
  ar << r.command << r.parameter << r.value << r.unit << r.time;
}

MEASUREITEMINFO LoadRecord(CArchive& ar) {
  MEASUREITEMINFO r;
  ar >> r.command >> r.parameter >> r.value >> r.unit >> r.time;
  return r;
}

bool CMeasureRecordList::RemoveByKey(std::int32_t key) {
  auto it = std::find_if(m_records.begin(), m_records.end(), [key](const auto& r) { return r.time == key; });
  if (it == m_records.end()) return false;
  m_records.erase(it);
  return true;
}

int CMeasureRecordList::RemoveAllByKey(std::int32_t key) {
  return static_cast<int>(std::erase_if(m_records, [key](const auto& r) { return r.time == key; }));
}

bool CMeasureRecordList::RemoveAll() {
  const bool had = !m_records.empty();
  m_records.clear();
  return had;
}

void CMeasureRecordList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<std::int32_t>(m_records.size());
    for (const MEASUREITEMINFO& r : m_records) StoreRecord(ar, r);
    return;
  }
  if (ar.Remaining() < 4) return;  // no result section: not an error
  std::int32_t count = 0;
  ar >> count;
  // Tested before reserve, so a damaged count cannot ask for huge memory: with 50 bytes left, a
  // count of 2 (42 bytes) passes and 3 throws.
  if (count < 0 || static_cast<std::uint64_t>(count) * kMinStoredRecordBytes > ar.Remaining()) {
    throw CArchiveException(CArchiveException::genericException, "record count out of range");
  }
  // Gathered apart first, so a throw from LoadRecord leaves m_records untouched.
  std::vector<MEASUREITEMINFO> loaded;
  loaded.reserve(static_cast<size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) loaded.push_back(LoadRecord(ar));
  m_records.insert(m_records.end(), loaded.begin(), loaded.end());
}

}  // namespace kp
