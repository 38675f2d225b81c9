/*
 * Holds what the measuring marks share: hit tests, collecting points, setting the key, storing and
 * loading, scaled copies, and the two factories that turn a code into a concrete class. The base
 * AddPoint and Finish return 0 and leave the key alone, so finishing is up to the derived classes,
 * which have Stamp and LabelPart for it. For loading, CreateStoredMark makes an empty mark from a
 * type code already read, and Persist then fills it.
 */
#include "measure/model/plani_mark.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "measure/model/marks.h"
#include "platform/system/archive.h"

namespace kp {

namespace {

// Hit distance in pixels, shared by both hit tests. PointHit compares squares with "less than", so
// a point exactly 12 pixels away misses.
constexpr int kHit = 12;

// Reads a count and checks that the rest of the archive can hold `count`
// items of at least `itemBytes` each.
std::int32_t ReadCount(CArchive& ar, std::uint64_t itemBytes) {
  std::int32_t count = 0;
  ar >> count;
  // The product is formed in 64 bits, so a large count cannot wrap around and pass. Callers
  // reserve memory on the strength of this check.
  if (count < 0 || static_cast<std::uint64_t>(count) * itemBytes > ar.Remaining()) {
    throw CArchiveException(CArchiveException::genericException, "mark count out of range");
  }
  return count;
}

}  // namespace

std::int32_t MeasureContext::Now() const { return clock ? clock() : static_cast<std::int32_t>(std::time(nullptr)); }

double MeasureContext::Factor(double scale) const { return microns_per_unit > 0 ? scale / microns_per_unit : 0.0; }

bool PointHit(int x, int y, MarkPoint p) {
  // Widened before subtracting, because the difference of two 32-bit coordinates may not fit an
  // int.
  const std::int64_t dx = std::int64_t(x) - p.x, dy = std::int64_t(y) - p.y;
  return dx * dx + dy * dy < kHit * kHit;
}

bool SegmentHit(int x, int y, MarkPoint a, MarkPoint b) {
  // Coinciding ends would make len 0 and the divisions below meaningless.
  if (a == b) return PointHit(x, y, a);
  const double len = std::hypot(double(a.x) - b.x, double(a.y) - b.y);
  // Unit vector from b to a. The corners combine it with its perpendicular: for a = (100, 0) and b
  // = (0, 0) they are (112, 12), (112, -12), (-12, -12) and (-12, 12).
  const double ux = (a.x - b.x) / len, uy = (a.y - b.y) / len;
  auto t = [](double v) { return static_cast<std::int64_t>(std::trunc(v)); };
  // The band's corners, truncated toward zero, in winding order.
  const std::int64_t qx[4] = {t(a.x + kHit * (ux - uy)), t(a.x + kHit * (ux + uy)), t(b.x - kHit * (ux - uy)),
                              t(b.x - kHit * (ux + uy))};
  const std::int64_t qy[4] = {t(a.y + kHit * (uy + ux)), t(a.y + kHit * (uy - ux)), t(b.y - kHit * (uy + ux)),
                              t(b.y - kHit * (uy - ux))};
  // Non-zero winding: a convex band, so the point is inside when it lies on
  // the same side of every edge (edges included).
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const std::int64_t cross =
        (qx[j] - qx[i]) * (std::int64_t(y) - qy[i]) - (qy[j] - qy[i]) * (std::int64_t(x) - qx[i]);
    if (cross > 0) ++positive;
    if (cross < 0) ++negative;
  }
  return positive == 0 || negative == 0;
}

CPlaniMark::CPlaniMark(std::int32_t type, int x, int y, double scale)
    : m_type(type), m_scale(scale), m_points{{x, y}, {x, y}}, m_flags{1} {}

CPlaniMark::CPlaniMark(std::int32_t type) : m_type(type) {}

CPlaniMark::~CPlaniMark() = default;

int CPlaniMark::Finish(const MeasureContext&) { return 0; }

int CPlaniMark::AddPoint(int x, int y, int flag, const MeasureContext&) {
  // The old rubber-band point settles at the new place and a copy becomes the next one: points [p,
  // p] with flags [1] turn into [p, q, q] with [1, flag].
  SetRubberBand(x, y);
  m_points.push_back({x, y});
  m_flags.push_back(flag);
  return 0;
}

bool CPlaniMark::HitTest(int, int) const { return false; }

bool CPlaniMark::Select(int x, int y) {
  // A miss also clears an earlier selection. A class that does not override HitTest cannot be
  // selected this way.
  m_selected = HitTest(x, y) ? 1 : 0;
  return m_selected != 0;
}

void CPlaniMark::SetRubberBand(int x, int y) {
  if (m_points.empty()) {
    m_points.push_back({x, y});
  } else {
    m_points.back() = {x, y};
  }
}

void CPlaniMark::Rekey(std::int32_t key) {
  m_key = key;
  // Reaches just the records counted so far, so m_recordCount must be set before Stamp or Rekey
  // runs. The second bound keeps the index inside the array of two.
  for (int i = 0; i < m_recordCount && i < 2; ++i) m_records[static_cast<size_t>(i)].time = key;
}

void CPlaniMark::Stamp(const MeasureContext& ctx) { Rekey(ctx.Now()); }

std::string CPlaniMark::LabelPart(const std::string& prefix, double value, const std::string& unit,
                                  const MeasureOptions& options) {
  return prefix + FormatMeasureValue(value, options) + " " + unit;
}

void CPlaniMark::Persist(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_type << m_scale << m_selected << m_key << m_recordCount;
    for (int i = 0; i < m_recordCount; ++i) StoreRecord(ar, m_records[static_cast<size_t>(i)]);
    ar << m_label;
    ar << static_cast<std::int32_t>(m_points.size());
    for (const MarkPoint& p : m_points) ar << p.x << p.y;
    ar << static_cast<std::int32_t>(m_flags.size());
    for (std::int32_t f : m_flags) ar << f;
    ar << static_cast<std::int32_t>(m_values.size());
    for (double v : m_values) ar << v;
    return;
  }
  ar >> m_scale >> m_selected >> m_key >> m_recordCount;
  // Must come before the loop, which writes into a fixed array of two.
  if (m_recordCount < 0 || m_recordCount > 2) {
    throw CArchiveException(CArchiveException::genericException, "a mark holds at most two records");
  }
  for (int i = 0; i < m_recordCount; ++i) m_records[static_cast<size_t>(i)] = LoadRecord(ar);
  ar >> m_label;
  const std::int32_t points = ReadCount(ar, 8);
  // Virtual call: the concrete class sets the limit, and the default of 1 refuses an empty list.
  if (points < MinimumPoints()) {
    throw CArchiveException(CArchiveException::genericException, "mark with too few points");
  }
  // The loops below append, so loading expects a mark built empty. One built at a position would
  // keep its two starting points in front of the loaded ones.
  m_points.reserve(static_cast<size_t>(points));
  // Image pixels: a stored point is kept within 2^24 either way, so lengths,
  // areas and the region drawing on them stay in range.
  constexpr std::int32_t kMaxCoordinate = 1 << 24;
  for (std::int32_t i = 0; i < points; ++i) {
    MarkPoint p;
    ar >> p.x >> p.y;
    m_points.push_back({std::clamp(p.x, -kMaxCoordinate, kMaxCoordinate), std::clamp(p.y, -kMaxCoordinate, kMaxCoordinate)});
  }
  const std::int32_t flags = ReadCount(ar, 4);
  m_flags.reserve(static_cast<size_t>(flags));
  for (std::int32_t i = 0; i < flags; ++i) {
    std::int32_t f = 0;
    ar >> f;
    m_flags.push_back(f);
  }
  const std::int32_t values = ReadCount(ar, 8);
  m_values.reserve(static_cast<size_t>(values));
  for (std::int32_t i = 0; i < values; ++i) {
    double v = 0;
    ar >> v;
    m_values.push_back(v);
  }
}

std::unique_ptr<CPlaniMark> CPlaniMark::CloneScaled(int num, int den, int x0, int y0) const {
  if (m_key == 0 || m_type == kMarkCalibrator || num == 0 || den == 0) return nullptr;
  std::unique_ptr<CPlaniMark> copy = CloneEmpty();
  // A resized pixel covers den / num times as much, so real lengths hold: at 1/2 a scale of 0.5
  // becomes 1.0. That is why the records and label can be copied without computing them again.
  copy->m_scale = m_scale / num * den;
  copy->m_key = m_key;
  copy->m_recordCount = m_recordCount;
  copy->m_records = m_records;
  copy->m_label = m_label;
  copy->m_flags = m_flags;
  copy->m_values = m_values;
  copy->m_points.reserve(m_points.size());
  // The crop offset comes off before scaling. With x0 = 4 at 1/2, x = 15 gives 11 / 2 = 5, and x =
  // 1 gives -3 / 2 = -1.
  for (const MarkPoint& p : m_points) {
    // 64-bit products: the integer form truncates toward zero like the division.
    copy->m_points.push_back({static_cast<std::int32_t>((std::int64_t(p.x) - x0) * num / den),
                              static_cast<std::int32_t>((std::int64_t(p.y) - y0) * num / den)});
  }
  return copy;
}

std::unique_ptr<CPlaniMark> CreateStoredMark(std::int32_t type) {
  switch (type) {
    case kMarkRectGrid:
      return std::make_unique<CRectGrid>();
    case kMarkCircleGrid:
      return std::make_unique<CCircleGrid>();
    case kMarkProfiler:
      return std::make_unique<CProfiler>();
    case kMarkTouch:
      return std::make_unique<CTouch>();
    case kMarkAngle:
      return std::make_unique<CAngle>();
    case kMarkPolyline:
      return std::make_unique<CPolyline>();
    case kMarkCircle3:
      return std::make_unique<CCircle3>();
    case kMarkPolygon:
    case kToolPolygonByClicks:
      return std::make_unique<CPolygon>();
    case kMarkCaliper:
      return std::make_unique<CCaliper>();
    case kMarkCircle2:
      return std::make_unique<CCircle2>();
    default:
      return nullptr;
  }
}

// The calibrator is made here but not by CreateStoredMark, so it can be drawn but not loaded. Any
// other new mark class needs a case in both switches.
std::unique_ptr<CPlaniMark> CreateToolMark(int tool, int x, int y, double scale) {
  switch (tool) {
    case kMarkCalibrator:
      return std::make_unique<CCalibrator>(x, y, scale);
    case kMarkRectGrid:
      return std::make_unique<CRectGrid>(x, y, scale);
    case kMarkCircleGrid:
      return std::make_unique<CCircleGrid>(x, y, scale);
    case kMarkProfiler:
      return std::make_unique<CProfiler>(x, y, scale);
    case kMarkTouch:
      return std::make_unique<CTouch>(x, y, scale);
    case kMarkAngle:
      return std::make_unique<CAngle>(x, y, scale);
    case kMarkPolyline:
      return std::make_unique<CPolyline>(x, y, scale);
    case kMarkCircle3:
      return std::make_unique<CCircle3>(x, y, scale);
    case kMarkPolygon:
    case kToolPolygonByClicks:
      return std::make_unique<CPolygon>(x, y, scale);
    case kMarkCaliper:
      return std::make_unique<CCaliper>(x, y, scale);
    case kMarkCircle2:
      return std::make_unique<CCircle2>(x, y, scale);
    default:
      return nullptr;
  }
}

}  // namespace kp
