#pragma once
// Measurement marks: the figures a user draws on an image to measure it.
//
// Geometry: every point is an image pixel (int32, x right, y down). While a
// mark is drawn, the last point of its list is the rubber-band point that
// follows the mouse; a mark made at p starts with the points [p, p] and the
// flags [1] (1 = placed by a click, 0 = added while dragging), so the point
// list is one longer than the flag list until the class finishes.
//
// Life: a mark is unfinished (key 0) until AddPoint or Finish finishes it;
// finishing computes its records and label in the context's unit and sets its
// key (the measurement key, copied into each record's time). A finished mark
// changes only its selection. Drawing lives in measure/render.
//
// Archive form (Persist): int32 type code (stored here; when loading the list
// has read it), double scale, int32 selected, int32 key, int32 record count
// n (0..2) and n records, string label, int32 point count and the points
// (int32 x, y), int32 flag count and the flags, int32 value count and the
// values (double). Loading refuses (CArchiveException) counts the archive
// cannot hold, more than two records and fewer points than the class needs,
// and keeps every point within 2^24 either way.
//
// Not thread-safe; the live document's marks are guarded by the document lock.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "measure/model/measure_options.h"
#include "measure/model/measure_records.h"

class CArchive;

namespace kp {

// Type codes (also the measuring-tool ids that make them).
enum MarkType : std::int32_t {
  kMarkCalibrator = 10,
  kMarkRectGrid = 20,
  kMarkCircleGrid = 21,
  kMarkProfiler = 100,
  kMarkTouch = 101,
  kMarkAngle = 102,
  kMarkPolyline = 103,
  kMarkCircle3 = 104,
  kMarkPolygon = 105,
  kMarkCaliper = 106,
  kToolPolygonByClicks = 107,  // makes a kMarkPolygon
  kMarkCircle2 = 108,
};

struct MarkPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const MarkPoint&) const = default;
};

// What finishing a mark reads: the unit of results (taken at finishing), the
// label options, the clock and, for the calibrator, the calibration step.
struct MeasureContext {
  double microns_per_unit = 1.0;
  std::string linear_unit = "um";
  std::string square_unit = "um2";
  MeasureOptions options;
  // Seconds since 1970; the system clock when empty.
  std::function<std::int32_t()> clock;
  // The calibrator's second click over `pixels` image pixels: asks for the
  // known length and calibrates the application. Empty: nothing happens.
  std::function<void(double pixels)> calibrate;

  std::int32_t Now() const;
  // Lengths: pixels x scale / micrometres per unit; 0 when the unit is 0.
  double Factor(double scale) const;
};

// Point hit: within 12 pixels (squared distance below 144).
bool PointHit(int x, int y, MarkPoint p);
// Segment hit: inside the 24-pixel-wide band around a-b that reaches 12
// pixels beyond each end; the point hit when a and b coincide.
bool SegmentHit(int x, int y, MarkPoint a, MarkPoint b);

class CPlaniMark {
 public:
  // The mark at (x, y): points [p, p], flags [1].
  CPlaniMark(std::int32_t type, int x, int y, double scale);
  // Empty, for loading.
  explicit CPlaniMark(std::int32_t type);
  virtual ~CPlaniMark();
  CPlaniMark(const CPlaniMark&) = default;
  CPlaniMark& operator=(const CPlaniMark&) = delete;

  // Finish gesture: non-zero when the mark is now finished.
  virtual int Finish(const MeasureContext& ctx);
  // Sets the rubber-band point to (x, y), appends a new one there and the
  // flag. Non-zero when the mark is done with (finished, or to be discarded).
  virtual int AddPoint(int x, int y, int flag, const MeasureContext& ctx);
  virtual bool HitTest(int x, int y) const;
  bool Select(int x, int y);
  // The fewest points a finished mark of the class holds.
  virtual int MinimumPoints() const { return 1; }
  // Whether the rubber-band point follows the mouse.
  virtual bool HasRubberBand() const { return true; }

  void Persist(CArchive& ar);
  // A copy onto a resized or cropped image: points ((x - x0) * num / den,
  // (y - y0) * num / den) truncating toward zero, scale * den / num, selection
  // cleared, everything else kept. Null for an unfinished mark, a calibrator
  // or num or den of 0.
  std::unique_ptr<CPlaniMark> CloneScaled(int num, int den, int x0, int y0) const;

  std::int32_t TypeCode() const { return m_type; }
  double Scale() const { return m_scale; }
  bool IsSelected() const { return m_selected != 0; }
  void SetSelected(bool selected) { m_selected = selected ? 1 : 0; }
  std::int32_t Key() const { return m_key; }
  bool IsFinished() const { return m_key != 0; }
  // Gives a finished mark another key (also in its records).
  void Rekey(std::int32_t key);
  int RecordCount() const { return m_recordCount; }
  const MEASUREITEMINFO& Record(int i) const { return m_records[static_cast<size_t>(i)]; }
  const std::string& Label() const { return m_label; }
  const std::vector<MarkPoint>& Points() const { return m_points; }
  const std::vector<std::int32_t>& Flags() const { return m_flags; }
  const std::vector<double>& Values() const { return m_values; }
  // Moves the rubber-band point (the last point).
  void SetRubberBand(int x, int y);

 protected:
  virtual std::unique_ptr<CPlaniMark> CloneEmpty() const = 0;
  // Sets the key from the clock and copies it into the records.
  void Stamp(const MeasureContext& ctx);
  // prefix + value + " " + unit, with the options' decimals and notation.
  static std::string LabelPart(const std::string& prefix, double value, const std::string& unit,
                               const MeasureOptions& options);

  std::int32_t m_type;
  double m_scale = 0.0;
  std::int32_t m_selected = 0;
  std::int32_t m_key = 0;
  std::int32_t m_recordCount = 0;
  std::array<MEASUREITEMINFO, 2> m_records;
  std::string m_label;
  std::vector<MarkPoint> m_points;
  std::vector<std::int32_t> m_flags;
  std::vector<double> m_values;
};

// An empty mark of the class a stored type code selects (107 gives a
// polygon); null for any other code, the calibrator's included.
std::unique_ptr<CPlaniMark> CreateStoredMark(std::int32_t type);
// The mark a measuring tool makes at its first point; null for tools that
// make none.
std::unique_ptr<CPlaniMark> CreateToolMark(int tool, int x, int y, double scale);

}  // namespace kp
