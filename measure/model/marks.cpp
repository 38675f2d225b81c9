/*
 * Implements how the marks collect points, compute results and answer hit tests. The last entry of
 * m_points is normally a trailing point behind the clicked ones, so a mark that needs two clicks
 * is complete at three points. Marks with a fixed number of clicks finish in AddPoint, while
 * counts, polylines and polygons wait for Finish. Measuring marks fill m_records and m_label
 * before calling Stamp. Geometry stays in image pixels, and ctx.Factor converts only the results,
 * so hit tests do not depend on the unit.
 */
#include "measure/model/marks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kp {

namespace {

// One operand is converted to double before subtracting, so distant coordinates cannot overflow
// int.
double Distance(MarkPoint a, MarkPoint b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

MEASUREITEMINFO Result(std::int32_t command, std::int32_t parameter, double value, const std::string& unit) {
  MEASUREITEMINFO r;
  r.command = command;
  r.parameter = parameter;
  r.value = value;
  r.unit = unit;
  return r;
}

// Joins two optional label parts with one blank.
std::string Join(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + " " + second;
}

}  // namespace

// ---- calibrator ----

int CCalibrator::AddPoint(int x, int y, int flag, const MeasureContext& ctx) {
  CPlaniMark::AddPoint(x, y, flag, ctx);
  if (m_points.size() == 3) {
    m_key = ctx.Now();
    // The callback receives the length in pixels, without the mark's scale. Two equal clicks have
    // no length to calibrate with, so it is skipped.
    if (!(m_points[0] == m_points[1]) && ctx.calibrate) ctx.calibrate(Distance(m_points[0], m_points[1]));
  }
  return 1;
}

// ---- grids ----

int CGridMark::AddPoint(int x, int y, int flag, const MeasureContext& ctx) {
  CPlaniMark::AddPoint(x, y, flag, ctx);
  // Three points are two clicks plus the trailing point. A second click on the origin would give a
  // spacing of 0, so it does not finish the grid.
  if (m_points.size() == 3 && !(m_points[0] == m_points[1])) {
    Stamp(ctx);
    return 1;
  }
  return 0;
}

// The larger axis difference counts: origin (10, 10) and second point (40, 25) give 30. The 64-bit
// arithmetic and the final clamp cover coordinates at the ends of the int range.
int CGridMark::Spacing() const {
  if (m_points.size() < 2) return 0;
  const std::int64_t dx = std::llabs(std::int64_t(m_points[0].x) - m_points[1].x);
  const std::int64_t dy = std::llabs(std::int64_t(m_points[0].y) - m_points[1].y);
  return static_cast<int>(std::min<std::int64_t>(std::max(dx, dy), INT32_MAX));
}

std::vector<int> GridLinePositions(int origin, int spacing, int extent) {
  std::vector<int> lines;
  if (spacing <= 0 || extent <= 0) return lines;
  const std::int64_t d = spacing;
  // Lattice lines outside the image draw nothing; start at the first inside.
  std::int64_t v = origin;
  // Rounds the distance up to whole spacings. Origin -25 with spacing 10 moves by 30 to 5, and an
  // extent of 30 then gives 5, 15 and 25.
  if (v < 0) v += (-v + d - 1) / d * d;
  for (; v < extent; v += d) lines.push_back(static_cast<int>(v));
  v = std::int64_t(origin) - d;
  // When the origin lies beyond the far edge, this jumps to the first line below the extent.
  // Origin 47, spacing 10 and extent 30 start at 37, drop by 10 to 27, and go on with 17 and 7.
  if (v >= extent) v -= (v - extent) / d * d + d;
  for (; v >= 0; v -= d) lines.push_back(static_cast<int>(v));
  return lines;
}

bool CRectGrid::HitTest(int x, int y) const {
  if (m_points.size() < 2) return false;
  // A grid so fine that its second point hits its origin counts as hit everywhere. The test comes
  // before the remainder below, which needs a non-zero d.
  if (PointHit(m_points[1].x, m_points[1].y, m_points[0])) return true;
  const std::int64_t d = Spacing();
  // Gives the distance to the nearest grid line on one axis. With d = 50, an offset of -8 becomes
  // 42 and then 8, which is a hit; an offset of 70 becomes 20, a miss.
  auto fold = [d](std::int64_t v) {
    v %= d;
    if (v < 0) v += d;
    if (v > d / 2) v = d - v;
    return v;
  };
  return fold(std::int64_t(x) - m_points[0].x) <= 11 || fold(std::int64_t(y) - m_points[0].y) <= 11;
}

bool CCircleGrid::HitTest(int x, int y) const {
  if (m_points.size() < 2) return false;
  if (PointHit(m_points[1].x, m_points[1].y, m_points[0])) return true;
  const std::int64_t d = Spacing();
  const auto rho = static_cast<std::int64_t>(std::hypot(double(x) - m_points[0].x, double(y) - m_points[0].y));
  // Inside the first ring only that ring can be hit, because the centre itself is not a ring. With
  // d = 50, a distance of 39 hits and 5 does not, while 108 hits the ring at 100.
  if (rho < d) return d - rho < 12;
  const std::int64_t m = rho % d;
  return m <= 11 || d - m <= 11;
}

// ---- profile ----

int CProfiler::AddPoint(int x, int y, int, const MeasureContext& ctx) {
  // The base AddPoint is not called: the last point is moved instead of a new one added, so Row()
  // is the row of this call.
  SetRubberBand(x, y);
  Stamp(ctx);
  return 1;
}

// The profile covers its whole row, so x plays no part.
bool CProfiler::HitTest(int, int y) const { return !m_points.empty() && std::llabs(std::int64_t(y) - Row()) < 12; }

// ---- counting ----

CTouch::CTouch(int x, int y, double scale) : CPlaniMark(kMarkTouch, x, y, scale) { m_recordCount = 1; }

int CTouch::Finish(const MeasureContext& ctx) {
  if (m_points.empty()) return 0;
  // The last point repeats the last click and is not counted: four clicks leave five points and a
  // result of 4.
  m_records[0] = Result(kCommandCounting, kParameterNumber, double(m_points.size() - 1), " ");
  m_label.clear();
  Stamp(ctx);
  return 1;
}

bool CTouch::HitTest(int x, int y) const {
  return std::any_of(m_points.begin(), m_points.end(), [x, y](MarkPoint p) { return PointHit(x, y, p); });
}

// ---- angle ----

CAngle::CAngle(int x, int y, double scale) : CPlaniMark(kMarkAngle, x, y, scale) { m_recordCount = 1; }

int CAngle::AddPoint(int x, int y, int flag, const MeasureContext& ctx) {
  CPlaniMark::AddPoint(x, y, flag, ctx);
  if (m_points.size() != 4) return 0;
  const MarkPoint p0 = m_points[0], p1 = m_points[1], p2 = m_points[2];
  // A leg of zero length has no direction, and equal end points would enclose no angle, so such a
  // mark stays unfinished.
  if (p0 == p1 || p1 == p2 || p0 == p2) return 0;
  constexpr double kTwoPi = 6.283185307;
  // Both legs are measured from the middle point. Image y grows downward, which mirrors both
  // angles alike and leaves their difference unchanged.
  double a1 = std::atan2(double(p0.y) - p1.y, double(p0.x) - p1.x);
  if (a1 < 0) a1 += kTwoPi;
  double a2 = std::atan2(double(p2.y) - p1.y, double(p2.x) - p1.x);
  if (a2 < 0) a2 += kTwoPi;
  double d = std::fabs((a1 - a2) * 57.29577951471995);
  // Takes the smaller of the two angles between the legs: directions of 10 and 350 degrees differ
  // by 340, which becomes 20.
  if (d > 180) d = 360 - d;
  m_records[0] = Result(kCommandAngle, kParameterAngle, d, "degree");
  m_label.clear();
  if (ctx.options.generate_annotation) {
    // The angle label always keeps the decimal point.
    m_label = ctx.options.angle + FormatMeasureValue(d, ctx.options.number_of_decimal_places, false) + " degree";
  }
  Stamp(ctx);
  return 1;
}

bool CAngle::HitTest(int x, int y) const {
  if (m_points.size() < 2) return false;
  if (SegmentHit(x, y, m_points[0], m_points[1])) return true;
  return m_points.size() > 2 && SegmentHit(x, y, m_points[2], m_points[1]);
}

// ---- polyline ----

CPolyline::CPolyline(int x, int y, double scale) : CPlaniMark(kMarkPolyline, x, y, scale) { m_recordCount = 2; }

int CPolyline::Finish(const MeasureContext& ctx) {
  if (m_points.size() < 3) return 0;
  // Removes the trailing point, which is not part of the line. m_flags is not shortened with it,
  // and flagOf reads a missing flag as 0.
  m_points.pop_back();
  const double f = ctx.Factor(m_scale);
  auto flagOf = [this](size_t i) { return i < m_flags.size() ? m_flags[i] : 0; };
  m_values.clear();
  double run = 0;
  int previous = flagOf(0);
  const size_t k = m_points.size() - 1;
  // A clicked segment (flag 1) is a length of its own, while consecutive dragged ones (flag 0) add
  // up to a single length. Flags 1, 1, 0, 0, 1 with segments 5, 2, 3, 4 store 5, 5 and 4.
  for (size_t i = 1; i <= k; ++i) {
    const double s = Distance(m_points[i], m_points[i - 1]) * f;
    const int flag = flagOf(i);
    if (flag == 1) {
      if (previous == 0) {
        m_values.push_back(run);
        run = 0;
      }
      m_values.push_back(s);
    } else {
      run += s;
      // A dragged run that reaches the last point has no click after it to store it, so it is
      // stored here.
      if (i == k) m_values.push_back(run);
    }
    previous = flag;
  }
  double total = 0;
  for (double v : m_values) total += v;
  // The average is taken over the stored lengths, not over the point pairs: 5, 5 and 4 give 14 /
  // 3.
  const double average = m_values.empty() ? 0.0 : total / double(m_values.size());
  m_records[0] = Result(kCommandPolyline, kParameterLengthTotal, total, ctx.linear_unit);
  m_records[1] = Result(kCommandPolyline, kParameterLengthAverage, average, ctx.linear_unit);
  const MeasureOptions& o = ctx.options;
  m_label.clear();
  if (o.generate_annotation) {
    m_label =
        Join(o.generate_length_total ? LabelPart(o.length_total, total, ctx.linear_unit, o) : std::string(),
             o.generate_length_average ? LabelPart(o.length_average, average, ctx.linear_unit, o) : std::string());
  }
  Stamp(ctx);
  return 1;
}

bool CPolyline::HitTest(int x, int y) const {
  for (size_t i = 1; i < m_points.size(); ++i) {
    if (SegmentHit(x, y, m_points[i - 1], m_points[i])) return true;
  }
  return false;
}

// ---- polygon ----

CPolygon::CPolygon(int x, int y, double scale) : CPlaniMark(kMarkPolygon, x, y, scale) { m_recordCount = 2; }

int CPolygon::Finish(const MeasureContext& ctx) {
  if (m_points.size() < 4) return 0;
  // The trailing point is overwritten with the first one, so the loop below also covers the
  // closing edge.
  m_points.back() = m_points.front();
  double perimeter = 0, s = 0;
  for (size_t i = 1; i < m_points.size(); ++i) {
    const MarkPoint a = m_points[i - 1], b = m_points[i];
    perimeter += Distance(b, a);
    // Sums the cross products of neighbouring corners, which is twice the signed area; fabs later
    // removes the effect of the drawing direction. A 10 x 10 square gives 200, so area 100 and
    // perimeter 40; with f = 0.5 they become 25 and 20.
    s += double(std::int64_t(a.x) * b.y) - double(std::int64_t(b.x) * a.y);
  }
  const double f = ctx.Factor(m_scale);
  const double area = std::fabs(s) / 2 * f * f;
  perimeter *= f;
  m_records[0] = Result(kCommandPolygon, kParameterArea, area, ctx.square_unit);
  m_records[1] = Result(kCommandPolygon, kParameterPerimeter, perimeter, ctx.linear_unit);
  const MeasureOptions& o = ctx.options;
  m_label.clear();
  if (o.generate_annotation) {
    m_label = Join(o.generate_area ? LabelPart(o.area, area, ctx.square_unit, o) : std::string(),
                   o.generate_perimeter ? LabelPart(o.perimeter, perimeter, ctx.linear_unit, o) : std::string());
  }
  Stamp(ctx);
  return 1;
}

bool CPolygon::HitTest(int x, int y) const {
  const size_t n = m_points.size();
  for (size_t i = 0; i < n; ++i) {
    // The wrap joins the last point to the first. That closes the outline while it is still being
    // drawn; after Finish the two are equal.
    if (SegmentHit(x, y, m_points[i], m_points[(i + 1) % n])) return true;
  }
  return false;
}

// ---- circles ----

std::optional<CircleGeometry> CircleThrough(double x0, double y0, double x1, double y1, double x2, double y2) {
  // Finds where the perpendicular bisectors of the first two and the last two points meet. (nx,
  // ny) is perpendicular to the second chord, and t is the distance along it from that chord's
  // midpoint, in multiples of its length. For (0, 0), (10, 0), (10, 10), t is 0.5, the centre (5,
  // 5) and the radius about 7.07.
  const double ax = x1 - x0, ay = y1 - y0;
  const double nx = y1 - y2, ny = x2 - x1;
  const double denominator = ax * nx + ay * ny;
  // Two coinciding points also give 0 here.
  if (denominator == 0) return std::nullopt;  // collinear
  const double m1x = (x0 + x1) / 2, m1y = (y0 + y1) / 2;
  const double m2x = (x1 + x2) / 2, m2y = (y1 + y2) / 2;
  const double t = (ax * (m1x - m2x) + ay * (m1y - m2y)) / denominator;
  CircleGeometry c;
  c.cx = m2x + t * nx;
  c.cy = m2y + t * ny;
  c.r = std::hypot(c.cx - x1, c.cy - y1);
  return c;
}

CCircle3::CCircle3(int x, int y, double scale) : CPlaniMark(kMarkCircle3, x, y, scale) { m_recordCount = 2; }

int CCircle3::AddPoint(int x, int y, int flag, const MeasureContext& ctx) {
  CPlaniMark::AddPoint(x, y, flag, ctx);
  if (m_points.size() != 4) return 0;
  const auto circle =
      CircleThrough(m_points[0].x, m_points[0].y, m_points[1].x, m_points[1].y, m_points[2].x, m_points[2].y);
  // Without a circle there is nothing to record, and the mark stays unfinished.
  if (!circle) return 0;
  const double radius = circle->r * ctx.Factor(m_scale);
  m_records[0] = Result(kCommandCircle, kParameterRadius, radius, ctx.linear_unit);
  m_records[1] = Result(kCommandCircle, kParameterDiameter, 2 * radius, ctx.linear_unit);
  const MeasureOptions& o = ctx.options;
  m_label.clear();
  if (o.generate_annotation) {
    m_label = Join(o.generate_radius ? LabelPart(o.radius, radius, ctx.linear_unit, o) : std::string(),
                   o.generate_diameter ? LabelPart(o.diameter, 2 * radius, ctx.linear_unit, o) : std::string());
  }
  Stamp(ctx);
  return 1;
}

// The circle is computed again from the points because the recorded radius is in the measuring
// unit, not pixels. Only a band around the outline counts, not the inside.
bool CCircle3::HitTest(int x, int y) const {
  if (m_points.size() < 3) return false;
  const auto c =
      CircleThrough(m_points[0].x, m_points[0].y, m_points[1].x, m_points[1].y, m_points[2].x, m_points[2].y);
  if (!c) return false;
  return std::fabs(c->r - std::hypot(c->cx - x, c->cy - y)) < 12;
}

CCircle2::CCircle2(int x, int y, double scale) : CPlaniMark(kMarkCircle2, x, y, scale) { m_recordCount = 1; }

// The first point is the top or bottom of the circle, not its centre. (100, 50) and (130, 90) give
// radius 30 and centre (100, 80). With equal y the centre lies above the first point.
CircleGeometry CCircle2::Geometry(double x0, double y0, double x1, double y1) {
  CircleGeometry c;
  c.r = std::fabs(x0 - x1);
  c.cx = x0;
  c.cy = y0 < y1 ? y0 + c.r : y0 - c.r;
  return c;
}

int CCircle2::AddPoint(int x, int y, int flag, const MeasureContext& ctx) {
  CPlaniMark::AddPoint(x, y, flag, ctx);
  if (m_points.size() != 3 || m_points[1].x == m_points[0].x) return 0;
  // Must stay the same radius as in Geometry, which HitTest uses, or the area would not match the
  // circle that is hit.
  const double r = std::fabs(double(m_points[0].x) - m_points[1].x);
  const double f = ctx.Factor(m_scale);
  const double area = r * r * 3.1415926 * f * f;
  m_records[0] = Result(kCommandCircle, kParameterArea, area, ctx.square_unit);
  const MeasureOptions& o = ctx.options;
  m_label.clear();
  if (o.generate_annotation && o.generate_circle_area) m_label = LabelPart(o.circle_area, area, ctx.square_unit, o);
  Stamp(ctx);
  return 1;
}

bool CCircle2::HitTest(int x, int y) const {
  if (m_points.size() < 2) return false;
  const CircleGeometry c = Geometry(m_points[0].x, m_points[0].y, m_points[1].x, m_points[1].y);
  return std::fabs(std::hypot(x - c.cx, y - c.cy) - c.r) < 12;
}

// ---- caliper ----

CCaliper::CCaliper(int x, int y, double scale) : CPlaniMark(kMarkCaliper, x, y, scale) { m_recordCount = 1; }

int CCaliper::AddPoint(int x, int y, int flag, const MeasureContext& ctx) {
  CPlaniMark::AddPoint(x, y, flag, ctx);
  // Two equal clicks have no distance, so the caliper does not finish on them.
  if (m_points.size() != 3 || m_points[0] == m_points[1]) return 0;
  const double distance = Distance(m_points[0], m_points[1]) * ctx.Factor(m_scale);
  m_records[0] = Result(kCommandPointToPoint, kParameterDistance, distance, ctx.linear_unit);
  m_label.clear();
  if (ctx.options.generate_annotation) {
    m_label = LabelPart(ctx.options.caliper, distance, ctx.linear_unit, ctx.options);
  }
  Stamp(ctx);
  return 1;
}

bool CCaliper::HitTest(int x, int y) const {
  // Two points are enough, so a caliper still being placed can be hit along its current segment.
  return m_points.size() >= 2 && SegmentHit(x, y, m_points[0], m_points[1]);
}

}  // namespace kp
