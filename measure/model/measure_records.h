#pragma once
// Measurement results: one record per measured quantity, and the ordered list
// a document keeps of them.
//
// A record's time is its measurement key: the finish time (seconds since
// 1970, UTC) of the mark that produced it, also held by the mark and by the
// label annotation that shows it; 0 for records tied to no mark (the cell
// count). Values are in the unit the record names.
//
// Archive form of a list: int32 count n, then n times int32 command, int32
// parameter, double value, string unit, int32 time.
//
// Not thread-safe: the live document's list is changed under the document
// lock by its caller.
#include <cstdint>
#include <string>
#include <vector>

class CArchive;

namespace kp {

// Command ids (what was measured).
enum MeasureCommand : std::int32_t {
  kCommandCounting = 1,
  kCommandAngle = 2,
  kCommandPolyline = 3,
  kCommandCircle = 4,
  kCommandAreaPerimeter = 5,
  kCommandPointToPoint = 6,
  kCommandPolygon = 7,
  kCommandCellCount = 8,
};

// Parameter ids (which quantity).
enum MeasureParameter : std::int32_t {
  kParameterNumber = 1,
  kParameterAngle = 2,
  kParameterLengthTotal = 3,
  kParameterLengthAverage = 4,
  kParameterRadius = 5,
  kParameterArea = 6,
  kParameterPerimeter = 7,
  kParameterDistance = 8,
  kParameterDiameter = 9,
};

// String table id of a command's or a parameter's display name; 0 for ids
// outside the tables (never produced).
unsigned CommandNameId(std::int32_t command);
unsigned ParameterNameId(std::int32_t parameter);

struct MEASUREITEMINFO {
  std::int32_t command = 0;
  std::int32_t parameter = 0;
  double value = 0.0;
  std::string unit;
  std::int32_t time = 0;
  bool operator==(const MEASUREITEMINFO&) const = default;
};

// The smallest stored record: three int32, a double and an empty string.
inline constexpr std::uint64_t kMinStoredRecordBytes = 4 + 4 + 8 + 1 + 4;

void StoreRecord(CArchive& ar, const MEASUREITEMINFO& record);
// Throws CArchiveException when the archive ends inside the record.
MEASUREITEMINFO LoadRecord(CArchive& ar);

class CMeasureRecordList {
 public:
  void Append(const MEASUREITEMINFO& record) { m_records.push_back(record); }
  // Removes the first record, in list order, whose time equals key.
  bool RemoveByKey(std::int32_t key);
  // Removes every record whose time equals key (a mark's results and its
  // segment records); returns how many went.
  int RemoveAllByKey(std::int32_t key);
  // True when the list held any record.
  bool RemoveAll();
  bool HasRecords() const { return !m_records.empty(); }
  int GetCount() const { return static_cast<int>(m_records.size()); }
  const std::vector<MEASUREITEMINFO>& Records() const { return m_records; }

  // Stores the list, or loads records and appends them. Loading: an archive
  // that ends before the count adds nothing and is no error. A negative
  // count, a count the rest of the archive cannot hold, or an archive that
  // ends inside a record throws CArchiveException and adds nothing.
  void Serialize(CArchive& ar);

 private:
  std::vector<MEASUREITEMINFO> m_records;
};

}  // namespace kp
