/*
 * Implements the objects drawn over an image: shapes, polygons, text boxes, scale bars, tags and
 * logos, with their saving, scaling, handle editing and hit tests. Loading starts with
 * CreateForLoad, which picks the class from a type number the caller has already read; Persist
 * then reads the remaining fields, the base class's part first, so the order of calls is the file
 * format. CloneScaled builds an object of the same class and lets CopyScaledTo fill it level by
 * level. Styles and tag settings are single shared instances that constructors and refreshes read.
 * The functions at the end turn objects into plain points and dash lengths for drawing.
 */
#include "measure/model/draw_obj.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/system/archive.h"

namespace kp {

namespace {

// A logo is a small picture; anything beyond this is a damaged record.
constexpr std::uint64_t kMaxLogoBytes = 64ull << 20;

// Throws, so a Persist that finds an impossible count or size stops before it allocates or reads
// by it.
[[noreturn]] void Damaged(const char* what) { throw CArchiveException(CArchiveException::genericException, what); }

// Serves both directions, so one list of calls in a Persist fixes the same field order for saving
// and loading.
void Xfer(CArchive& ar, std::int32_t& v) {
  if (ar.IsStoring())
    ar << v;
  else
    ar >> v;
}
void Xfer(CArchive& ar, std::uint32_t& v) {
  if (ar.IsStoring())
    ar << v;
  else
    ar >> v;
}

// Coordinates are image pixels (image sides are at most 65536). A stored one
// is kept within this either way, so that differences, mid-points and the
// hit tests on them stay within int.
constexpr std::int32_t kMaxCoordinate = 1 << 24;

// The bound is 2^24 = 16777216, so the sum or difference of two clamped values is at most 2^25 in
// size, far inside int.
std::int32_t ClampCoordinate(std::int32_t v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); }

void XferCoordinate(CArchive& ar, std::int32_t& v) {
  Xfer(ar, v);
  // Values are limited on loading alone; saving writes the member as it stands. A stored 20000000
  // is read as 16777216.
  if (ar.IsLoading()) v = ClampCoordinate(v);
}

// Pen and arrow widths, in pixels, within the same bound.
void XferWidth(CArchive& ar, std::int32_t& v) {
  Xfer(ar, v);
  // The lower bound is 0, as a negative width has no meaning for a pen.
  if (ar.IsLoading()) v = std::clamp(v, 0, kMaxCoordinate);
}

// Takes the offset off first and scales afterwards: v 110 with offset 10 and m/d = 1/2 gives 50.
// The product is formed in 64 bits and the division truncates toward zero. A d of 0 returns v
// untouched, offset included.
std::int32_t Map(std::int32_t v, int m, int d, int offset) {
  if (d == 0) return v;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(v) - offset) * m / d);
}
// The counterpart of Map for lengths, which have a size but no position and so take no offset.
std::int32_t Scale(std::int32_t v, int m, int d) {
  return d == 0 ? v : static_cast<std::int32_t>(std::int64_t(v) * m / d);
}

// Largest |v| the rectangle's quarter allows, keeping the sign.
std::int32_t ClampSigned(std::int32_t v, std::int32_t limit) { return std::clamp(v, -limit, limit); }

// Is some point of rect inside the shape centred in box? Both the rounded
// rectangle and the ellipse shrink toward their centre along each axis, so
// the point of the rect nearest the centre on both axes decides.
void NearestToCentre(const DrawRect& box, const DrawRect& rect, double& px, double& py) {
  DrawRect b = box.Normalized(), r = rect.Normalized();
  double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
  double l = std::max(b.left, r.left), t = std::max(b.top, r.top);
  double rr = std::min(b.right, r.right), bb = std::min(b.bottom, r.bottom);
  // The result is relative to the centre. With box 0..100 and rect 80..120 the overlap is 80..100,
  // the centre 50 is clamped to 80, and px is 30. Callers test Meets first, because clamp needs
  // its lower bound not above its upper one.
  px = std::clamp(cx, l, rr) - cx;
  py = std::clamp(cy, t, bb) - cy;
}

bool EllipseMeets(const DrawRect& box, const DrawRect& rect) {
  if (!box.Meets(rect)) return false;
  double px, py;
  NearestToCentre(box, rect, px, py);
  DrawRect b = box.Normalized();
  double a = b.Width() / 2.0, c = b.Height() / 2.0;
  if (a <= 0 || c <= 0) return false;
  // For a box of 100 x 100, a rect starting at 80 on both axes gives (30/50)^2 twice, 0.72, and
  // meets. One starting at 90 gives 1.28 and misses, although the boxes overlap.
  return (px * px) / (a * a) + (py * py) / (c * c) <= 1.0;
}

bool RoundRectMeets(const DrawRect& box, DrawPoint roundness, const DrawRect& rect) {
  if (!box.Meets(rect)) return false;
  double px, py;
  NearestToCentre(box, rect, px, py);
  DrawRect b = box.Normalized();
  double hx = b.Width() / 2.0, hy = b.Height() / 2.0;
  double rx = std::abs(roundness.x), ry = std::abs(roundness.y);
  double ax = std::abs(px), ay = std::abs(py);
  // Without a radius on one of the axes the corners are square, so the overlap of the boxes
  // already decides; this also keeps the divisions below from dividing by 0.
  if (rx <= 0 || ry <= 0) return true;
  // Inside the straight parts.
  if (ax <= hx - rx || ay <= hy - ry) return true;
  // The point lies in a corner, so it is measured from the centre of that corner's ellipse. With
  // half sides 50 and radii 25, the point (45, 45) gives 0.8 on both axes and 1.28 in sum,
  // outside; (40, 40) gives 0.72, inside.
  double ex = (ax - (hx - rx)) / rx, ey = (ay - (hy - ry)) / ry;
  return ex * ex + ey * ey <= 1.0;
}

// Separating-axis test of a convex polygon against a rectangle.
bool ConvexMeetsRect(const std::vector<DrawPoint>& poly, const DrawRect& rect) {
  DrawRect r = rect.Normalized();
  std::vector<std::pair<double, double>> rp = {
      {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  // The rectangle's own edge directions; the polygon adds the normal of its edges. Two convex
  // shapes are apart exactly when their projections on one of these axes do not overlap.
  std::vector<std::pair<double, double>> axes = {{1, 0}, {0, 1}};
  for (size_t i = 0; i < poly.size(); ++i) {
    const DrawPoint& a = poly[i];
    const DrawPoint& b = poly[(i + 1) % poly.size()];
    double nx = -(double(b.y) - a.y), ny = double(b.x) - a.x;
    // Two equal neighbouring points would give the axis (0, 0). Everything projects to 0 on it,
    // and the test below would then report a gap that is not there.
    if (nx != 0 || ny != 0) axes.emplace_back(nx, ny);
  }
  for (auto [ax, ay] : axes) {
    double pmin = std::numeric_limits<double>::max(), pmax = -pmin;
    for (const DrawPoint& p : poly) {
      double v = p.x * ax + p.y * ay;
      pmin = std::min(pmin, v);
      pmax = std::max(pmax, v);
    }
    double qmin = std::numeric_limits<double>::max(), qmax = -qmin;
    for (auto [x, y] : rp) {
      double v = x * ax + y * ay;
      qmin = std::min(qmin, v);
      qmax = std::max(qmax, v);
    }
    // Shapes that merely touch count as apart, in line with DrawRect::Meets.
    if (pmax <= qmin || qmax <= pmin) return false;
  }
  return true;
}

// Even-odd rule: counts the edges crossed by a ray going from the point toward larger x, and an
// odd count means inside.
bool PointInPolygon(const std::vector<DrawPoint>& poly, double x, double y) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const DrawPoint& a = poly[i];
    const DrawPoint& b = poly[j];
    // Comparing with > on both ends makes a vertex at the ray's height belong to one side, so it
    // is not counted twice. It also skips horizontal edges, which keeps b.y - a.y from being 0.
    if ((a.y > y) != (b.y > y) && x < double(b.x - a.x) * (y - a.y) / double(b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

bool SegmentsCross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
  auto cross = [](double ox, double oy, double px, double py, double qx, double qy) {
    return (px - ox) * (qy - oy) - (py - oy) * (qx - ox);
  };
  double d1 = cross(cx, cy, dx, dy, ax, ay), d2 = cross(cx, cy, dx, dy, bx, by);
  double d3 = cross(ax, ay, bx, by, cx, cy), d4 = cross(ax, ay, bx, by, dx, dy);
  // The segments cross when the ends of either one lie on different sides of the other. A product
  // of 0 is grouped with the negative side, so segments on one common line are not reported.
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

std::string FormatTime(std::int64_t t, const char* format) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // The time is shown in the machine's local time zone.
  localtime_r(&tt, &tm);
  char buf[64];
  // strftime returns 0 when the text does not fit the buffer, which gives an empty string.
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace

// Objects keep their sides in the direction they were drawn, so left may exceed right. Size and
// overlap tests go through this copy; the order in m_rect itself matters, since it tells a line's
// start from its end.
DrawRect DrawRect::Normalized() const {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

bool DrawRect::Meets(const DrawRect& other) const {
  DrawRect a = Normalized(), b = other.Normalized();
  // Strict comparison: 0..10 and 10..20 share an edge but do not meet, and a rectangle without
  // width or height meets nothing.
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// strnlen stops at the end of the array, so a face that fills it without a terminator is still
// read within bounds.
std::string DrawFont::FaceName() const { return std::string(face.data(), strnlen(face.data(), face.size())); }

void DrawFont::SetFaceName(const std::string& name) {
  // Clearing first removes the rest of a longer old name, since CDrawText::Persist writes the
  // whole array. Copying at most size - 1 bytes leaves a terminating zero.
  face.fill(0);
  std::memcpy(face.data(), name.data(), std::min(name.size(), face.size() - 1));
}

// One table for the whole process, built on first use. StoreStyle changes an entry here, and
// objects that load the entry later get the change.
std::array<DrawStyle, kStyleCount>& DrawStyles() {
  static std::array<DrawStyle, kStyleCount> styles;
  return styles;
}

TagSettings& DrawTagSettings() {
  static TagSettings settings;
  return settings;
}

std::int64_t TagSettings::Now() const {
  // A clock set in the settings replaces the system's, which makes tag times predictable.
  if (clock) return clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---- CDrawObj ----

CDrawObj::CDrawObj(const DrawRect& rect, int styleEntry) : m_rect(rect) { CDrawObj::LoadStyle(styleEntry); }

CDrawObj::~CDrawObj() = default;

std::unique_ptr<CDrawObj> CDrawObj::CreateForLoad(std::int32_t type) {
  std::unique_ptr<CDrawObj> obj;
  switch (type) {
    case kDrawRect:
      obj.reset(new CDrawRect());
      break;
    case kDrawPoly:
      obj.reset(new CDrawPoly());
      break;
    case kDrawText:
      obj.reset(new CDrawText());
      break;
    case kDrawMicrometer:
      obj.reset(new CDrawMicrometer());
      break;
    case kDrawDate:
      obj.reset(new CDrawDate());
      break;
    case kDrawTime:
      obj.reset(new CDrawTime());
      break;
    case kDrawProject:
      obj.reset(new CDrawProject());
      break;
    case kDrawUser:
      obj.reset(new CDrawUser());
      break;
    case kDrawTitle:
      obj.reset(new CDrawTitle());
      break;
    case kDrawFileName:
      obj.reset(new CDrawFileName());
      break;
    case kDrawOverlay:
      obj.reset(new CDrawOverlay());
      break;
    default:
      // An unknown type yields null without touching the archive; the caller has to handle it, as
      // the length of such a record is not known here.
      return nullptr;
  }
  // Sets the type whatever the no-argument constructor left, since PersistBase does not read it
  // back and a tag's Persist depends on it.
  obj->m_type = type;
  return obj;
}

void CDrawObj::PersistBase(CArchive& ar) {
  // Written but not read here: the loader has to consume the type beforehand in order to choose
  // the class through CreateForLoad.
  if (ar.IsStoring()) ar << m_type;
  Xfer(ar, m_key);
  Xfer(ar, m_fill);
  Xfer(ar, m_roundPen);
  Xfer(ar, m_lineStyle);
  XferCoordinate(ar, m_rect.left);
  XferCoordinate(ar, m_rect.top);
  XferCoordinate(ar, m_rect.right);
  XferCoordinate(ar, m_rect.bottom);
  Xfer(ar, m_penStyle);
  Xfer(ar, m_penColor);
  XferWidth(ar, m_penWidthX);
  XferWidth(ar, m_penWidthY);
  Xfer(ar, m_brushColor);
  Xfer(ar, m_brushHatch);
  Xfer(ar, m_brushStyle);
}

void CDrawObj::Persist(CArchive& ar) { PersistBase(ar); }

void CDrawObj::CopyScaledTo(CDrawObj& t, int m, int d, int dx, int dy) const {
  t.m_type = m_type;
  // The copy does not take over the key. With key 0 a copied text also follows the style entry it
  // is asked for, where a keyed one is tied to kStyleMeasure (see CDrawText::LoadStyle).
  t.m_key = 0;
  t.m_penStyle = m_penStyle;
  // Pen widths keep their pixel size; it is the geometry that scales.
  t.m_penWidthX = m_penWidthX;
  t.m_penWidthY = m_penWidthY;
  t.m_penColor = m_penColor;
  t.m_brushStyle = m_brushStyle;
  t.m_brushHatch = m_brushHatch;
  t.m_brushColor = m_brushColor;
  t.m_fill = m_fill;
  t.m_roundPen = m_roundPen;
  t.m_lineStyle = m_lineStyle;
  t.m_rect = {Map(m_rect.left, m, d, dx), Map(m_rect.top, m, d, dy), Map(m_rect.right, m, d, dx),
              Map(m_rect.bottom, m, d, dy)};
}

DrawPoint CDrawObj::GetHandle(int n) const {
  const DrawRect& r = m_rect;
  // Half the difference is added to left and top, so an odd side rounds toward them: 0..5 gives 2,
  // while 5..0 gives 3.
  std::int32_t cx = r.left + (r.right - r.left) / 2, cy = r.top + (r.bottom - r.top) / 2;
  // Handles 1 to 8 run round the rectangle from its left/top corner, odd numbers on corners and
  // even ones on sides; other numbers mean the centre. The sides are taken as stored, so on a
  // rectangle drawn from right to left handle 1 sits at the right.
  switch (n) {
    case 1:
      return {r.left, r.top};
    case 2:
      return {cx, r.top};
    case 3:
      return {r.right, r.top};
    case 4:
      return {r.right, cy};
    case 5:
      return {r.right, r.bottom};
    case 6:
      return {cx, r.bottom};
    case 7:
      return {r.left, r.bottom};
    case 8:
      return {r.left, cy};
    default:
      return {cx, cy};
  }
}

// Opposite handles, such as 1 and 5, pull along the same direction and share a cursor number; 0
// stands for a handle without one.
int CDrawObj::GetHandleCursor(int n) const {
  switch (n) {
    case 1:
    case 5:
      return 1;
    case 2:
    case 6:
      return 2;
    case 3:
    case 7:
      return 3;
    case 4:
    case 8:
      return 4;
    default:
      return 0;
  }
}

namespace {
// Works on a copy with the sides moved that handle n governs, so the caller can judge the new size
// before accepting it. A side may pass its opposite, which leaves the rectangle reversed.
DrawRect CandidateRect(DrawRect r, int n, int x, int y) {
  switch (n) {
    case 1:
      r.left = x, r.top = y;
      break;
    case 2:
      r.top = y;
      break;
    case 3:
      r.right = x, r.top = y;
      break;
    case 4:
      r.right = x;
      break;
    case 5:
      r.right = x, r.bottom = y;
      break;
    case 6:
      r.bottom = y;
      break;
    case 7:
      r.left = x, r.bottom = y;
      break;
    case 8:
      r.left = x;
      break;
    default:
      break;
  }
  return r;
}
}  // namespace

void CDrawObj::MoveHandleTo(int n, int x, int y) {
  DrawRect c = CandidateRect(m_rect, n, x, y);
  int cw = std::abs(c.Width()), ch = std::abs(c.Height());
  int w = std::abs(m_rect.Width()), h = std::abs(m_rect.Height());
  // Refuses a move that leaves a side at 16 or less while making either side smaller: 40 x 40 to
  // 12 x 40 is ignored. An object that is already small can still be enlarged, as from 10 x 10 to
  // 14 x 12.
  if ((cw <= 16 || ch <= 16) && (cw < w || ch < h)) return;
  m_rect = c;
}

int CDrawObj::HitTest(int x, int y, bool handles) const {
  if (handles) {
    for (int n = 1; n <= GetHandleCount(); ++n) {
      DrawPoint h = GetHandle(n);
      // A box 10 pixels wide and high round the handle, with one edge of each pair excluded. Where
      // boxes overlap, the lowest handle number wins.
      if (h.x - 5 <= x && x < h.x + 5 && h.y - 5 < y && y <= h.y + 5) return n;
    }
    return 0;
  }
  return (m_rect.left <= x && x < m_rect.right && m_rect.bottom < y && y <= m_rect.top) ? 1 : 0;
}

bool CDrawObj::Intersects(const DrawRect& rect) const { return m_rect.Meets(rect); }

bool CDrawObj::IsInside(const DrawRect& rect) const {
  DrawRect r = rect.Normalized(), o = m_rect.Normalized();
  // Shared edges count as inside, unlike in Meets, where they do not count as overlap.
  return r.left <= o.left && r.top <= o.top && o.right <= r.right && o.bottom <= r.bottom;
}

void CDrawObj::LoadStyle(int entry) {
  // An entry out of range takes the nearest style instead of reading past the table; StoreStyle
  // does the same.
  const DrawStyle& s = DrawStyles()[std::clamp(entry, 0, kStyleCount - 1)];
  m_penStyle = 0;
  m_penWidthX = m_penWidthY = s.line_width;
  m_penColor = s.line_color;
  m_brushStyle = 0;
  m_brushHatch = 0;
  m_brushColor = s.fill_color;
  // Fill is kept as the opposite of the style's shine, and StoreStyle turns it back.
  m_fill = s.shine ? 0 : 1;
  m_roundPen = s.round;
  m_lineStyle = s.line_style;
}

void CDrawObj::StoreStyle(int entry) const {
  DrawStyle& s = DrawStyles()[std::clamp(entry, 0, kStyleCount - 1)];
  // A style has one line width, and the horizontal pen width supplies it; LoadStyle gives it to
  // both directions.
  s.line_width = m_penWidthX;
  s.line_color = m_penColor;
  s.fill_color = m_brushColor;
  s.shine = m_fill ? 0 : 1;
  s.round = m_roundPen;
  s.line_style = m_lineStyle;
}

// The same limit of 16 that MoveHandleTo keeps while a handle is dragged.
bool CDrawObj::IsValidSize() const { return std::abs(m_rect.Width()) > 16 && std::abs(m_rect.Height()) > 16; }

// ---- CDrawRect ----

CDrawRect::CDrawRect(const DrawRect& rect, int styleEntry) : CDrawObj(rect, styleEntry) {
  m_type = kDrawRect;
  // The base constructor ran just its own LoadStyle, since calls made while a base is being built
  // do not reach derived versions. Each level therefore loads its own fields by a qualified call.
  CDrawRect::LoadStyle(styleEntry);
}

// CDrawText::Persist calls this before its own fields, so a field added here would shift whatever
// text, scale bar and tag records hold after it.
void CDrawRect::Persist(CArchive& ar) {
  PersistBase(ar);
  Xfer(ar, m_shape);
  Xfer(ar, m_tailStyle);
  Xfer(ar, m_headStyle);
  XferWidth(ar, m_tailWidth);
  XferWidth(ar, m_headWidth);
  XferCoordinate(ar, m_roundness.x);
  XferCoordinate(ar, m_roundness.y);
}

void CDrawRect::CopyScaledTo(CDrawObj& target, int m, int d, int dx, int dy) const {
  CDrawObj::CopyScaledTo(target, m, d, dx, dy);
  // A target of another class gets the base fields alone.
  if (auto* t = dynamic_cast<CDrawRect*>(&target)) {
    t->m_shape = m_shape;
    t->m_tailStyle = m_tailStyle;
    t->m_headStyle = m_headStyle;
    // Arrow ends scale with the image although the pen does not: a head width of 10 at 1/2 becomes
    // 5.
    t->m_tailWidth = Scale(m_tailWidth, m, d);
    t->m_headWidth = Scale(m_headWidth, m, d);
    t->m_roundness = {Scale(m_roundness.x, m, d), Scale(m_roundness.y, m, d)};
  }
}

std::unique_ptr<CDrawObj> CDrawRect::CloneScaled(int m, int d, int dx, int dy) const {
  // The style entry is just a starting point; CopyScaledTo then replaces it with this object's own
  // look.
  auto obj = std::make_unique<CDrawRect>(m_rect, kStyleGraphics);
  CopyScaledTo(*obj, m, d, dx, dy);
  return obj;
}

int CDrawRect::GetHandleCount() const {
  // Lines and arrows have their two ends; the ninth handle of a round rectangle sets the corner
  // size.
  if (m_shape == kShapeLine || m_shape == kShapeArrow) return 2;
  return m_shape == kShapeRoundRect ? 9 : 8;
}

DrawPoint CDrawRect::GetHandle(int n) const {
  if (m_shape == kShapeLine || m_shape == kShapeArrow) {
    // The second end of a line is the corner opposite handle 1, which the base class numbers 5.
    // MoveHandleTo makes the same change.
    if (n == 2) n = 5;
  } else if (m_shape == kShapeRoundRect && n == 9) {
    // The corner handle sits at the centre displaced by the roundness, so its distance from the
    // centre shows the radii.
    return {(m_rect.left + m_rect.right) / 2 + m_roundness.x, (m_rect.top + m_rect.bottom) / 2 + m_roundness.y};
  }
  return CDrawObj::GetHandle(n);
}

int CDrawRect::GetHandleCursor(int n) const {
  if (m_shape == kShapeLine || m_shape == kShapeArrow) return 0;
  if (m_shape == kShapeRoundRect && n == 9) return 5;
  return CDrawObj::GetHandleCursor(n);
}

void CDrawRect::MoveHandleTo(int n, int x, int y) {
  if (m_shape == kShapeLine || m_shape == kShapeArrow) {
    if (n == 2) n = 5;
    DrawRect c = CandidateRect(m_rect, n, x, y);
    int cw = std::abs(c.Width()), ch = std::abs(c.Height());
    int w = std::abs(m_rect.Width()), h = std::abs(m_rect.Height());
    // A line may be flat, so the move is refused when both sides end at 16 or less and both
    // shrink. 40 x 40 to 40 x 5 is accepted; 40 x 40 to 10 x 10 is not.
    if (!(cw <= 16 && ch <= 16 && cw < w && ch < h)) m_rect = c;
  } else if (m_shape == kShapeRoundRect && n == 9) {
    DrawRect r = m_rect.Normalized();
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    int qx = r.Width() / 4, qy = r.Height() / 4;
    // The radii stop at a quarter of the sides: with a width of 100 and centre 50, dragging to x =
    // 90 is held at 75 and gives 25. Dragging to the other side gives a negative value, which
    // users of the radii take as its size.
    m_roundness = {std::clamp(x, cx - qx, cx + qx) - cx, std::clamp(y, cy - qy, cy + qy) - cy};
  } else {
    CDrawObj::MoveHandleTo(n, x, y);
  }
  // A smaller rectangle has smaller quarters, so radii that fitted before the move may need
  // cutting.
  ClampRoundness();
}

bool CDrawRect::Intersects(const DrawRect& rect) const {
  // Lines skip the box test because a horizontal or vertical one has a box without area, which
  // meets nothing.
  if (m_shape != kShapeLine && m_shape != kShapeArrow && !m_rect.Meets(rect)) return false;
  switch (m_shape) {
    case kShapeRect:
      return true;
    case kShapeRoundRect:
      return RoundRectMeets(m_rect, m_roundness, rect);
    case kShapeEllipse:
      return EllipseMeets(m_rect, rect);
    case kShapeLine:
    case kShapeArrow: {
      // Half the width of the band tested round the line: half the pen plus 5 pixels of tolerance,
      // so a pen of 2 gives 6. An arrow widens it by its head.
      int a = (m_penWidthX + 10) / 2;
      if (m_shape == kShapeArrow) a += m_headWidth;
      DrawRect n = m_rect.Normalized();
      double dx = n.Width(), dy = n.Height();
      double len = std::sqrt(dx * dx + dy * dy);
      int ox = 0, oy = 0;
      if (len > 0) {
        // Sides 30 and 40 make a length of 50; with a = 10 the offset is (8, 6), which is 10 long.
        ox = static_cast<int>(dy * a / len);
        oy = static_cast<int>(dx * a / len);
      }
      // Perpendicular to the segment (vx, vy) is (-vy, vx).
      int vx = m_rect.right - m_rect.left, vy = m_rect.bottom - m_rect.top;
      // The offsets were found from absolute sides, so the line's direction gives them their
      // signs. For (30, 40) the result is (-8, 6), at right angles to the line: -240 + 240 = 0.
      int px = vy > 0 ? -ox : ox, py = vx < 0 ? -oy : oy;
      DrawPoint a1{m_rect.left + px, m_rect.top + py}, a2{m_rect.right + px, m_rect.bottom + py};
      DrawPoint b2{m_rect.right - px, m_rect.bottom - py}, b1{m_rect.left - px, m_rect.top - py};
      // The corners go round the band in order, because ConvexMeetsRect takes neighbouring points
      // as edges.
      return ConvexMeetsRect({a1, a2, b2, b1}, rect);
    }
    default:
      return true;
  }
}

// Leaves the shape and roundness alone; a style describes the ends of a line, not which shape it
// is.
void CDrawRect::LoadStyle(int entry) {
  CDrawObj::LoadStyle(entry);
  const DrawStyle& s = DrawStyles()[std::clamp(entry, 0, kStyleCount - 1)];
  m_tailWidth = s.tail_width;
  m_headWidth = s.head_width;
  m_tailStyle = s.tail_style;
  m_headStyle = s.head_style;
}

void CDrawRect::StoreStyle(int entry) const {
  CDrawObj::StoreStyle(entry);
  DrawStyle& s = DrawStyles()[std::clamp(entry, 0, kStyleCount - 1)];
  s.tail_width = m_tailWidth;
  s.head_width = m_headWidth;
  s.tail_style = m_tailStyle;
  s.head_style = m_headStyle;
}

bool CDrawRect::IsValidSize() const {
  int w = std::abs(m_rect.Width()), h = std::abs(m_rect.Height());
  // A horizontal or vertical line has one side near 0, so one long side is enough.
  if (m_shape == kShapeLine || m_shape == kShapeArrow) return w > 16 || h > 16;
  return w > 16 && h > 16;
}

// Gives the largest radii allowed: 100 x 60 gives 25 and 15.
void CDrawRect::ResetRoundness() { m_roundness = {std::abs(m_rect.Width()) / 4, std::abs(m_rect.Height()) / 4}; }

void CDrawRect::ClampRoundness() {
  if (m_shape != kShapeRoundRect) return;
  DrawRect r = m_rect.Normalized();
  // Cuts the size and keeps the sign: -30 in a width of 80 becomes -20. Radii within the limit
  // stay as they are.
  m_roundness = {ClampSigned(m_roundness.x, r.Width() / 4), ClampSigned(m_roundness.y, r.Height() / 4)};
}

// ---- CDrawPoly ----

CDrawPoly::CDrawPoly(const DrawRect& rect) : CDrawObj(rect, kStyleGraphics) { m_type = kDrawPoly; }

void CDrawPoly::Persist(CArchive& ar) {
  PersistBase(ar);
  if (ar.IsStoring()) {
    ar << static_cast<std::int32_t>(m_points.size()) << m_capacity;
    for (const DrawPoint& p : m_points) ar << p.x << p.y;
    return;
  }
  std::int32_t count = 0, capacity = 0;
  ar >> count >> capacity;
  // Checked before the count sizes anything; a negative count would become a huge size in resize.
  if (count < 0 || capacity < 0 || count > capacity) Damaged("polygon point count out of range");
  // A record with capacity 0 ends here, since a count not above it is 0 as well.
  if (capacity == 0) return;
  // A point is two 32-bit numbers, so 1000 points need 8000 bytes to follow. The test precedes the
  // resize, so a damaged count cannot claim memory the data does not back.
  if (std::uint64_t(count) * 8 > ar.Remaining()) Damaged("polygon points beyond the data");
  // Slots beyond the points are never stored: keep the capacity within reach.
  if (capacity > count + 1024) Damaged("polygon capacity out of range");
  m_capacity = capacity;
  m_points.resize(count);
  for (DrawPoint& p : m_points) {
    ar >> p.x >> p.y;
    p = {ClampCoordinate(p.x), ClampCoordinate(p.y)};
  }
}

void CDrawPoly::CopyScaledTo(CDrawObj& target, int m, int d, int dx, int dy) const {
  CDrawObj::CopyScaledTo(target, m, d, dx, dy);
  if (auto* t = dynamic_cast<CDrawPoly*>(&target)) {
    t->m_capacity = m_capacity;
    t->m_points.clear();
    // The points go through the same mapping as the rectangle, so they stay within the copied
    // bounds.
    for (const DrawPoint& p : m_points) t->m_points.push_back({Map(p.x, m, d, dx), Map(p.y, m, d, dy)});
  }
}

std::unique_ptr<CDrawObj> CDrawPoly::CloneScaled(int m, int d, int dx, int dy) const {
  auto obj = std::make_unique<CDrawPoly>(m_rect);
  CopyScaledTo(*obj, m, d, dx, dy);
  return obj;
}

DrawPoint CDrawPoly::GetHandle(int n) const {
  // Handle n is point n - 1; a number without a point falls back to the centre of the bounds.
  if (n < 1 || n > static_cast<int>(m_points.size())) return CDrawObj::GetHandle(0);
  return m_points[n - 1];
}

void CDrawPoly::MoveHandleTo(int n, int x, int y) {
  if (n < 1 || n > static_cast<int>(m_points.size())) return;
  // A point may not land on another one, which would leave an edge without length. A move to its
  // own place also ends here.
  for (const DrawPoint& p : m_points)
    if (p.x == x && p.y == y) return;
  DrawPoint oldPoint = m_points[n - 1];
  DrawRect oldRect = m_rect;
  // The move is made first because its bounds are known only after RecalcBounds; the old point and
  // rectangle are kept to undo it when both sides end small and both shrank.
  m_points[n - 1] = {x, y};
  RecalcBounds();
  int w = std::abs(m_rect.Width()), h = std::abs(m_rect.Height());
  if (w <= 16 && h <= 16 && w < std::abs(oldRect.Width()) && h < std::abs(oldRect.Height())) {
    m_points[n - 1] = oldPoint;
    m_rect = oldRect;
  }
}

void CDrawPoly::SetRect(const DrawRect& rect) {
  if (rect != m_rect) {
    // Taken from the old rectangle, so it must come before m_rect is replaced. The points are
    // shifted by the movement of left and top; a changed size does not stretch them.
    int dx = rect.left - m_rect.left, dy = rect.top - m_rect.top;
    for (DrawPoint& p : m_points) p = {p.x + dx, p.y + dy};
  }
  m_rect = rect;
}

bool CDrawPoly::Intersects(const DrawRect& rect) const {
  if (m_points.size() < 3) {
    // A polygon region needs three points; fewer give no region.
    return false;
  }
  DrawRect r = rect.Normalized();
  // Even-odd region: a corner or the centre of rect inside, a vertex inside rect, or crossing edges.
  double probes[5][2] = {{r.left + 0.5, r.top + 0.5},
                         {r.right - 0.5, r.top + 0.5},
                         {r.left + 0.5, r.bottom - 0.5},
                         {r.right - 0.5, r.bottom - 0.5},
                         {(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0}};
  // Finds a rectangle lying wholly within the polygon, where no edges cross and no vertex falls
  // inside it. The corners are probed half a pixel inward, off the integer coordinates of the
  // vertices.
  for (auto& p : probes)
    if (PointInPolygon(m_points, p[0], p[1])) return true;
  // Finds a small polygon lying inside the rectangle between the probes.
  for (const DrawPoint& p : m_points)
    if (r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom) return true;
  double rx[4][4] = {{double(r.left), double(r.top), double(r.right), double(r.top)},
                     {double(r.right), double(r.top), double(r.right), double(r.bottom)},
                     {double(r.right), double(r.bottom), double(r.left), double(r.bottom)},
                     {double(r.left), double(r.bottom), double(r.left), double(r.top)}};
  // Finds a thin polygon that passes right through, with its vertices outside and no probe within
  // it.
  for (size_t i = 0; i < m_points.size(); ++i) {
    const DrawPoint& a = m_points[i];
    const DrawPoint& b = m_points[(i + 1) % m_points.size()];
    for (auto& e : rx)
      if (SegmentsCross(a.x, a.y, b.x, b.y, e[0], e[1], e[2], e[3])) return true;
  }
  return false;
}

// One long side suffices, so a flat polygon is valid.
bool CDrawPoly::IsValidSize() const { return std::abs(m_rect.Width()) > 16 || std::abs(m_rect.Height()) > 16; }

void CDrawPoly::AddPoint(DrawPoint p) {
  // The capacity is saved with the points, and loading refuses a count above it, so it has to stay
  // ahead: the eleventh point on a capacity of 10 raises it to 20.
  if (static_cast<std::int32_t>(m_points.size()) >= m_capacity) m_capacity += 10;
  m_points.push_back(p);
  RecalcBounds();
}

// Returns whether the rectangle changed. Without points it stays as it was.
bool CDrawPoly::RecalcBounds() {
  if (m_points.empty()) return false;
  DrawRect b{m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y};
  for (const DrawPoint& p : m_points) {
    b.left = std::min(b.left, p.x);
    b.right = std::max(b.right, p.x);
    b.top = std::min(b.top, p.y);
    b.bottom = std::max(b.bottom, p.y);
  }
  if (b == m_rect) return false;
  m_rect = b;
  return true;
}

// ---- CDrawText ----

CDrawText::CDrawText(const DrawRect& rect, int styleEntry) : CDrawRect(rect, styleEntry) {
  m_type = kDrawText;
  CDrawText::LoadStyle(styleEntry);
}

void CDrawText::Persist(CArchive& ar) {
  CDrawRect::Persist(ar);
  // When saving this is the number written; when loading Xfer replaces it with the stored one.
  std::int32_t count = static_cast<std::int32_t>(m_lines.size());
  Xfer(ar, count);
  Xfer(ar, m_alignment);
  Xfer(ar, m_textColor);
  Xfer(ar, m_font.height);
  Xfer(ar, m_font.width);
  Xfer(ar, m_font.escapement);
  Xfer(ar, m_font.orientation);
  Xfer(ar, m_font.weight);
  // The order of this list is the order of the bytes in the record.
  std::uint8_t* bytes[8] = {&m_font.italic,   &m_font.underline,       &m_font.strike_out,
                            &m_font.char_set, &m_font.out_precision,   &m_font.clip_precision,
                            &m_font.quality,  &m_font.pitch_and_family};
  for (std::uint8_t* b : bytes) {
    if (ar.IsStoring())
      ar << *b;
    else
      ar >> *b;
  }
  if (ar.IsStoring()) {
    ar.Write(m_font.face.data(), m_font.face.size());
    for (const std::string& line : m_lines) ar << line;
    return;
  }
  ar.Read(m_font.face.data(), m_font.face.size());
  // The face comes from the file as a raw block, so its last byte is forced to zero to end the
  // name within the array.
  m_font.face.back() = 0;
  // The same limit as in AddLine, tested before the loop so that a damaged count does not drive
  // the reading.
  if (count < 0 || count > kMaxLines) Damaged("text line count out of range");
  m_lines.clear();
  for (int i = 0; i < count; ++i) {
    std::string line;
    ar >> line;
    m_lines.push_back(std::move(line));
  }
}

void CDrawText::CopyScaledTo(CDrawObj& target, int m, int d, int dx, int dy) const {
  CDrawRect::CopyScaledTo(target, m, d, dx, dy);
  if (auto* t = dynamic_cast<CDrawText*>(&target)) {
    t->m_lines = m_lines;
    t->m_alignment = m_alignment;
    t->m_textColor = m_textColor;
    t->m_font = m_font;
    // The font's height alone is scaled; its width field is copied as it is.
    t->m_font.height = Scale(m_font.height, m, d);
  }
}

std::unique_ptr<CDrawObj> CDrawText::CloneScaled(int m, int d, int dx, int dy) const {
  auto obj = std::make_unique<CDrawText>(m_rect, kStyleText);
  CopyScaledTo(*obj, m, d, dx, dy);
  return obj;
}

// A text box is handled as a box whatever its shape, so the two-ended handling of lines in
// CDrawRect is bypassed here and in the handle methods below.
int CDrawText::GetHandleCount() const { return m_shape == kShapeRoundRect ? 9 : 8; }

DrawPoint CDrawText::GetHandle(int n) const {
  if (n == 9 && m_shape == kShapeRoundRect) return CDrawRect::GetHandle(9);
  return CDrawObj::GetHandle(n);
}

int CDrawText::GetHandleCursor(int n) const {
  if (n == 9 && m_shape == kShapeRoundRect) return 5;
  return CDrawObj::GetHandleCursor(n);
}

void CDrawText::MoveHandleTo(int n, int x, int y) {
  if (n == 9 && m_shape == kShapeRoundRect) {
    CDrawRect::MoveHandleTo(n, x, y);
    return;
  }
  CDrawObj::MoveHandleTo(n, x, y);
  // The base class moves the sides without knowing about corner radii, so they are brought back
  // within the new quarters here.
  ClampRoundness();
}

bool CDrawText::Intersects(const DrawRect& rect) const {
  if (!m_rect.Meets(rect)) return false;
  if (m_shape == kShapeRoundRect) return RoundRectMeets(m_rect, m_roundness, rect);
  if (m_shape == kShapeEllipse) return EllipseMeets(m_rect, rect);
  return true;
}

void CDrawText::LoadStyle(int entry) {
  // A text with a key takes the measurement style, whatever entry was asked for.
  if (m_key != 0) entry = kStyleMeasure;
  CDrawRect::LoadStyle(entry);
  const DrawStyle& s = DrawStyles()[std::clamp(entry, 0, kStyleCount - 1)];
  // For texts the shape is part of the style, so loading one may change the box's outline.
  m_shape = s.text_bound;
  m_alignment = s.text_align;
  m_font = s.font;
  m_textColor = s.text_color;
}

void CDrawText::StoreStyle(int entry) const {
  CDrawRect::StoreStyle(entry);
  DrawStyle& s = DrawStyles()[std::clamp(entry, 0, kStyleCount - 1)];
  s.text_bound = m_shape;
  s.text_align = m_alignment;
  s.font = m_font;
  s.text_color = m_textColor;
}

void CDrawText::AddLine(const std::string& text) {
  // Lines beyond the limit are dropped without a sign, which keeps the count one that Persist will
  // load again.
  if (static_cast<int>(m_lines.size()) < kMaxLines) m_lines.push_back(text);
}

TextExtent CDrawText::MeasureText(const TextMeasure& measure) const {
  TextExtent e;
  for (const std::string& line : m_lines) {
    TextExtent l = measure(m_font, line);
    // The block is as wide as its widest line and as high as the lines together; lines of 30 x 12
    // and 50 x 12 make 50 x 24.
    e.width = std::max(e.width, std::abs(l.width));
    e.height += std::abs(l.height);
  }
  return e;
}

void CDrawText::RecalcSize(const TextMeasure& measure) {
  TextExtent e = MeasureText(measure);
  DrawRect previous = m_rect.Normalized();
  int a = 2 * m_penWidthX + 4;
  // EnsureMinSize adds two more pen widths to what it is given. With a pen of 1 and text of 50 x
  // 12, a is 6, the request is 56 x 22, and the least size is 58 x 24.
  EnsureMinSize(a + std::max(e.width, 16), std::max(e.height, 16) + a);
  DrawRect n = m_rect.Normalized();
  // Joined with the previous rectangle, so recalculating lets the box grow but not shrink.
  m_rect = {std::min(n.left, previous.left), std::min(n.top, previous.top), std::max(n.right, previous.right),
            std::max(n.bottom, previous.bottom)};
  // The radii go back to a quarter of the sides, replacing ones set by hand.
  ResetRoundness();
}

void CDrawText::EnsureMinSize(int w, int h) {
  int m = 2 * m_penWidthX;
  if (std::abs(m_rect.right - m_rect.left) < w + m) {
    // The side with the larger coordinate moves and the other stays put, so the rectangle keeps
    // its direction as it grows.
    if (m_rect.left < m_rect.right)
      m_rect.right = m_rect.left + m + w;
    else
      m_rect.left = m_rect.right + m + w;
  }
  if (std::abs(m_rect.bottom - m_rect.top) < h + m) {
    if (m_rect.top < m_rect.bottom)
      m_rect.bottom = m_rect.top + m + h;
    else
      m_rect.top = m_rect.bottom + m + h;
  }
}

// ---- CDrawMicrometer ----

CDrawMicrometer::CDrawMicrometer(const DrawRect& rect, int styleEntry) : CDrawText(rect, styleEntry) {
  m_type = kDrawMicrometer;
  CDrawMicrometer::LoadStyle(styleEntry);
}

void CDrawMicrometer::Persist(CArchive& ar) {
  CDrawText::Persist(ar);
  if (ar.IsStoring()) {
    ar << m_length << m_scale << m_showText;
  } else {
    ar >> m_length >> m_scale >> m_showText;
  }
}

void CDrawMicrometer::CopyScaledTo(CDrawObj& target, int m, int d, int dx, int dy) const {
  CDrawText::CopyScaledTo(target, m, d, dx, dy);
  if (auto* t = dynamic_cast<CDrawMicrometer*>(&target)) {
    t->m_length = m_length;
    t->m_showText = m_showText;
    // This is micrometres per pixel, so it changes inversely to the image: 0.5 at 2/1 becomes
    // 0.25, and a 100 um bar goes from 200 to 400 pixels, still the same length. An m of 0 would
    // divide by zero and keeps the scale.
    t->m_scale = (m == 0) ? m_scale : m_scale / m * d;
  }
}

std::unique_ptr<CDrawObj> CDrawMicrometer::CloneScaled(int m, int d, int dx, int dy) const {
  auto obj = std::make_unique<CDrawMicrometer>(m_rect, kStyleMicrometer);
  CopyScaledTo(*obj, m, d, dx, dy);
  return obj;
}

namespace {
// The tag settings with the fields other settings own brought up to date.
const TagSettings& CurrentTagSettings() {
  TagSettings& s = DrawTagSettings();
  // The callback writes into the shared settings, so later readers of DrawTagSettings see the
  // refreshed fields too.
  if (s.read_owners) s.read_owners(s);
  return s;
}
}  // namespace

// Replaces the bar's own scale with the one in the settings; a bar that belongs to another
// calibration loses it here.
void CDrawMicrometer::RefreshTag() { m_scale = CurrentTagSettings().microns_per_pixel; }

int CDrawMicrometer::BarPixels() const {
  // The negated test also catches a NaN scale. A result of 0 means there is no bar to draw.
  if (!(m_scale > 0) || !std::isfinite(m_length)) return 0;
  double d = std::trunc(m_length / m_scale);
  if (!(d > 0)) return 0;
  // Capped before the cast, since converting a double outside the range of int is undefined. In
  // the normal case 100 um at 0.3 gives 333.
  return d > 1e9 ? 1000000000 : static_cast<int>(d);
}

void CDrawMicrometer::RecalcSize(const TextMeasure& measure) {
  TextExtent e = MeasureText(measure);
  // Wide enough for the longer of text and bar, with 10 pixels to spare.
  int a = std::max({e.width, 16, BarPixels()}) + 10;
  if (std::abs(m_rect.right - m_rect.left) < a) {
    // Grows about the middle, so the bar stays in place; the rectangle comes out with left below
    // right, whichever way it was drawn.
    m_rect.left = (m_rect.left + m_rect.right) / 2 - a / 2;
    m_rect.right = m_rect.left + a;
  }
  // Two and a half text heights plus 25, to hold the text and the bar: a height of 20 gives 50 +
  // 25 = 75.
  int v = std::max(e.height, 16) * 5 / 2;
  int hh = v + 25;
  if (std::abs(m_rect.bottom - m_rect.top) < hh) {
    int cy = (m_rect.top + m_rect.bottom) / 2;
    // Keeps the vertical direction. An odd height is split without losing a pixel: 75 becomes 37
    // on one side of the middle and 38 on the other.
    if (m_rect.bottom < m_rect.top) {
      m_rect.top = cy + hh / 2;
      m_rect.bottom = m_rect.top - hh;
    } else {
      m_rect.top = cy - hh / 2;
      m_rect.bottom = cy + hh - hh / 2;
    }
  }
  ResetRoundness();
}

// ---- Tags ----

CDrawTag::CDrawTag(std::int32_t type, const DrawRect& rect) : CDrawText(rect, kStyleTag) {
  m_type = type;
  CDrawTag::LoadStyle(kStyleTag);
  if (type == kDrawDate || type == kDrawTime) {
    // Taken directly, because RefreshTag moves the time only while the tag is enabled; a tag made
    // while disabled still gets its moment of creation.
    m_time = DrawTagSettings().Now();
    RefreshText();
  } else {
    RefreshTag();
  }
}

void CDrawTag::Persist(CArchive& ar) {
  CDrawText::Persist(ar);
  // Date and time records carry one extra field; the other tags end with the text part, and
  // reading on would run into the next record.
  if (m_type != kDrawDate && m_type != kDrawTime) return;
  if (ar.IsStoring()) {
    ar << static_cast<std::int32_t>(m_time);
  } else {
    std::int32_t t = 0;
    ar >> t;
    m_time = t;
    // The loaded line was formatted under the settings at the time of saving, so it is rebuilt
    // from the time under the present ones.
    RefreshText();
  }
}

std::unique_ptr<CDrawTag> MakeDrawTag(std::int32_t type, const DrawRect& rect) {
  switch (type) {
    case kDrawDate:
      return std::make_unique<CDrawDate>(rect);
    case kDrawTime:
      return std::make_unique<CDrawTime>(rect);
    case kDrawProject:
      return std::make_unique<CDrawProject>(rect);
    case kDrawUser:
      return std::make_unique<CDrawUser>(rect);
    case kDrawTitle:
      return std::make_unique<CDrawTitle>(rect);
    case kDrawFileName:
      return std::make_unique<CDrawFileName>(rect);
    default:
      // The overlay is no text tag and is not made here; CloneScaled passes the null on.
      return nullptr;
  }
}

std::unique_ptr<CDrawObj> CDrawTag::CloneScaled(int m, int d, int dx, int dy) const {
  std::unique_ptr<CDrawTag> obj = MakeDrawTag(m_type, m_rect);
  if (!obj) return nullptr;
  // Copied by hand because the text copying done next does not cover it. The copy keeps the
  // original's moment instead of the one its constructor took.
  obj->m_time = m_time;
  CopyScaledTo(*obj, m, d, dx, dy);
  return obj;
}

void CDrawTag::RefreshTag() {
  const TagSettings& s = DrawTagSettings();
  // A disabled date or time keeps its last moment.
  if ((m_type == kDrawDate && s.date_enable) || (m_type == kDrawTime && s.time_enable)) m_time = s.Now();
  RefreshText();
}

void CDrawTag::RefreshText() {
  // A tag has a single line, so the old one goes before the new is added.
  m_lines.clear();
  m_lines.push_back(TagText(m_type, m_time, CurrentTagSettings()));
}

bool CDrawTag::IsVisible() const {
  const TagSettings& s = DrawTagSettings();
  // The general switch comes before those of the single tags.
  if (!s.tags_enabled) return false;
  switch (m_type) {
    case kDrawDate:
      return s.date_enable != 0;
    case kDrawTime:
      return s.time_enable != 0;
    case kDrawProject:
      // An enabled tag without a value shows its placeholder, unless inactive ones are to be
      // hidden; user and title follow the same rule.
      return s.project_enable && !(s.hide_inactive && s.project.empty());
    case kDrawUser:
      return s.user_enable && !(s.hide_inactive && s.user.empty());
    case kDrawTitle:
      return s.title_enable && !(s.hide_inactive && s.title.empty());
    case kDrawFileName:
      return s.filename_enable != 0;
    default:
      return false;
  }
}

const char* TagPlaceholder(std::int32_t type) {
  switch (type) {
    case kDrawDate:
      return "<DATE>";
    case kDrawTime:
      return "<TIME>";
    case kDrawProject:
      return "<PROJECT>";
    case kDrawUser:
      return "<USER>";
    case kDrawTitle:
      return "<TITLE>";
    case kDrawFileName:
      return "<FILENAME>";
    case kDrawOverlay:
      return "<OVERLAY>";
    default:
      return "";
  }
}

// A case that finds its tag disabled, its value empty or its format unknown breaks out to the
// placeholder at the end.
std::string TagText(std::int32_t type, std::int64_t time, const TagSettings& s) {
  switch (type) {
    case kDrawDate:
      if (s.date_enable && s.date_format == 0) return FormatTime(time, "%Y-%m-%d");
      if (s.date_enable && s.date_format == 1) return FormatTime(time, "%m/%d/%Y");
      break;
    case kDrawTime:
      if (s.time_enable && s.time_format == 0) {
        std::time_t tt = static_cast<std::time_t>(time);
        std::tm tm{};
        localtime_r(&tt, &tm);
        // AM or PM is added by hand since strftime's %p follows the locale: 13:05:09 becomes
        // 01:05:09PM.
        return FormatTime(time, "%I:%M:%S") + (tm.tm_hour < 12 ? "AM" : "PM");
      }
      if (s.time_enable && s.time_format == 1) return FormatTime(time, "%H:%M:%S");
      break;
    case kDrawProject:
      if (s.project_enable && !s.project.empty()) return s.project;
      break;
    case kDrawUser:
      if (s.user_enable && !s.user.empty()) return s.user;
      break;
    case kDrawTitle:
      if (s.title_enable && !s.title.empty()) return s.title;
      break;
    case kDrawFileName:
      if (s.filename_enable && !s.capture_to_group_only && !s.capture_verify_name) {
        std::string text;
        if (s.full_path) text += s.capture_folder;
        text += s.capture_title;
        if (s.capture_auto_number) {
          std::string counter = std::to_string(s.capture_counter);
          // The counter's first digit gives way to the dash, so 1007 becomes -007, and title "img"
          // with extension "jpg" gives "img-007.jpg". The remaining digits keep their leading
          // zeros.
          if (!counter.empty()) counter[0] = '-';
          text += counter;
        }
        return text + "." + s.capture_extension;
      }
      break;
    default:
      break;
  }
  return TagPlaceholder(type);
}

// ---- CDrawOverlay ----

CDrawOverlay::CDrawOverlay(const DrawRect& rect) : CDrawObj(rect, kStyleTag) {
  m_type = kDrawOverlay;
  RefreshTag();
}

void CDrawOverlay::Persist(CArchive& ar) {
  PersistBase(ar);
  if (ar.IsStoring()) {
    // A pixel takes 4 bytes. A buffer that does not match its width and height is left out, and
    // the path is stored with a size of 0 x 0.
    bool whole = m_width > 0 && m_height > 0 && m_pixels.size() == std::uint64_t(m_width) * m_height * 4;
    // Width and height announce pixels only when they follow.
    ar << m_path << (whole ? m_width : 0) << (whole ? m_height : 0);
    if (whole) ar.Write(m_pixels.data(), m_pixels.size());
    return;
  }
  std::int32_t w = 0, h = 0;
  ar >> m_path >> w >> h;
  if (w < 0 || h < 0) Damaged("logo size out of range");
  m_width = w;
  m_height = h;
  m_pixels.clear();
  if (w == 0 || h == 0) return;
  // Both sides are non-negative 32-bit numbers, so even the largest product times 4 stays below
  // 2^64 and cannot wrap past the checks.
  std::uint64_t bytes = std::uint64_t(w) * std::uint64_t(h) * 4;
  if (bytes > kMaxLogoBytes || bytes > ar.Remaining()) Damaged("logo pixels beyond the data");
  m_pixels.resize(bytes);
  ar.Read(m_pixels.data(), bytes);
}

std::unique_ptr<CDrawObj> CDrawOverlay::CloneScaled(int m, int d, int dx, int dy) const {
  auto obj = std::make_unique<CDrawOverlay>(m_rect);
  CopyScaledTo(*obj, m, d, dx, dy);
  // Set after construction because the constructor calls RefreshTag, which may have filled in the
  // current logo. The pixels are copied at full size; just the frame is scaled.
  obj->m_path = m_path;
  obj->m_width = m_width;
  obj->m_height = m_height;
  obj->m_pixels = m_pixels;
  return obj;
}

void CDrawOverlay::RefreshTag() {
  const TagSettings& s = DrawTagSettings();
  // The logo is recognised by its path, and its pixels are copied when the path differs from the
  // one held. While the overlay is disabled or no logo is loaded, the object keeps what it has.
  if (s.overlay_enable && !s.logo_pixels.empty() && m_path != s.logo_path) {
    m_path = s.logo_path;
    m_width = s.logo_width;
    m_height = s.logo_height;
    m_pixels = s.logo_pixels;
  }
}

bool CDrawOverlay::IsVisible() const {
  const TagSettings& s = DrawTagSettings();
  // Without pixels it stays visible, unless inactive tags are to be hidden.
  return s.tags_enabled && s.overlay_enable && !(s.hide_inactive && !HasPixels());
}

// ---- Geometry ----

std::vector<LineBand> LayoutTextLines(const DrawRect& rect, const std::vector<int>& lineHeights) {
  int total = 0;
  for (int h : lineHeights) total += std::abs(h);
  // Centres the block and works toward smaller y. With the middle at 50 and heights 20 and 10, it
  // starts at 65 and gives the bands 65 to 45 and 45 to 35.
  int y = (rect.top + rect.bottom) / 2 + total / 2;
  std::vector<LineBand> bands;
  for (int h : lineHeights) {
    h = std::abs(h);
    bands.push_back({y, y - h});
    y -= h;
  }
  return bands;
}

namespace {
// Arrow geometry is worked in 64 bits: widths and coordinates each fit in
// int, but their products (W * v, 2Q - P) do not. A point that ends outside
// int is not drawn.
using Wide = std::int64_t;
struct WidePoint {
  Wide x = 0, y = 0;
};

bool Fits(Wide v) { return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max(); }

// a * b / c truncated toward zero, as int division does; c != 0. The product
// may pass 64 bits (coordinates and widths of full int range).
Wide MulDiv(Wide a, Wide b, Wide c) { return static_cast<Wide>(static_cast<__int128>(a) * b / c); }

// All or nothing: one point outside int empties the list, so a partly converted shape is not
// drawn.
bool Narrow(std::initializer_list<WidePoint> points, std::vector<DrawPoint>& out) {
  out.clear();
  for (const WidePoint& p : points) {
    if (!Fits(p.x) || !Fits(p.y)) {
      out.clear();
      return false;
    }
    out.push_back({static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)});
  }
  return true;
}

ArrowEnd EndShape(int style, WidePoint P, WidePoint Q, Wide W, WidePoint v) {
  ArrowEnd end;
  end.style = style;
  // A width below 1 would divide by zero; such an end draws as width 1.
  W = std::max<Wide>(W, 1);
  // v runs along the line with a length of about 2W, so n is half of it, to be applied at right
  // angles as (n.x, -n.y). With W = 10 and v = (20, 0), n is (0, 10) and the base reaches 10 to
  // either side of Q.
  const WidePoint n{MulDiv(W, v.y, 2 * W), MulDiv(W, v.x, 2 * W)};
  bool fits = true;
  switch (style) {
    case 1:
      fits = Narrow({P, {Q.x + n.x, Q.y - n.y}, {Q.x - n.x, Q.y + n.y}}, end.polygon);
      break;
    case 2:
      // The same three points as style 1, but with the tip P between the two barbs.
      fits = Narrow({{Q.x + n.x, Q.y - n.y}, P, {Q.x - n.x, Q.y + n.y}}, end.polygon);
      break;
    case 3: {
      // Q mirrored away from the tip: P at 0 and Q at 20 give R at 40. The barbs sit at R and Q
      // becomes the notch between them.
      const WidePoint R{2 * Q.x - P.x, 2 * Q.y - P.y};
      fits = Narrow({P, {R.x + n.x, R.y - n.y}, Q, {R.x - n.x, R.y + n.y}}, end.polygon);
      break;
    }
    case 4: {
      const WidePoint M{(P.x + Q.x) / 2, (P.y + Q.y) / 2};
      const double w = static_cast<double>(W);
      // A quarter of v, half of what n holds, so the diamond is half as wide as the triangles'
      // base.
      const WidePoint e{static_cast<Wide>(0.5 * w * static_cast<double>(v.y) / (2.0 * w)),
                        static_cast<Wide>(0.5 * w * static_cast<double>(v.x) / (2.0 * w))};
      fits = Narrow({P, {M.x + e.x, M.y - e.y}, Q, {M.x - e.x, M.y + e.y}}, end.polygon);
      break;
    }
    case 5: {
      const WidePoint M{(P.x + Q.x) / 2, (P.y + Q.y) / 2};
      const double dx = static_cast<double>(P.x - Q.x), dy = static_cast<double>(P.y - Q.y);
      // The circle reaches just past both ends: a distance of 20 gives a radius of 11 about the
      // middle.
      const Wide r = static_cast<Wide>(std::sqrt(dx * dx + dy * dy)) / 2 + 1;
      std::vector<DrawPoint> box;
      fits = Narrow({{M.x - r, M.y - r}, {M.x + r, M.y + r}}, box);
      if (fits) {
        end.ellipse = true;
        end.box = {box[0].x, box[0].y, box[1].x, box[1].y};
      }
      break;
    }
    default:
      end.style = 0;
      break;
  }
  // Style 0 means no end, so a shape that did not fit is left out while the rest of the arrow
  // stays.
  if (!fits) end.style = 0;
  return end;
}
}  // namespace

ArrowGeometry ComputeArrow(const CDrawRect& a) {
  const DrawRect& r = a.m_rect;
  const Wide pw = a.m_penWidthX;
  const Wide wt = std::max(a.m_tailWidth, 1), wh = std::max(a.m_headWidth, 1);
  // Points from the right/bottom end toward left/top, where the head sits.
  const Wide lx = Wide{r.left} - r.right, ly = Wide{r.top} - r.bottom;
  const double fx = static_cast<double>(ly), fy = static_cast<double>(lx);
  const Wide len = static_cast<Wide>(std::sqrt(fx * fx + fy * fy));
  WidePoint t, h;
  // A line without length has no direction; its end vectors stay 0.
  if (len != 0) {
    // Scaled to twice the end's width along the line: for lx = -100, length 100 and width 5 this
    // is -10.
    t = {MulDiv(lx, 2 * wt, len), MulDiv(ly, 2 * wt, len)};
    h = {MulDiv(lx, 2 * wh, len), MulDiv(ly, 2 * wh, len)};
  }
  const bool head = a.m_headStyle != 0, tail = a.m_tailStyle != 0;
  WidePoint S, E;
  // Both branches pull the shaft's ends inward, by part of the pen and by the arrow end when there
  // is one; the direction decides which way is inward. The parts pw / 2 and (pw + 1) / 2 add up to
  // the pen, 1 and 2 for a pen of 3.
  if (r.top > r.bottom) {
    S.y = r.top - pw / 2 - (head ? std::abs(h.y) : 0);
    E.y = r.bottom + (pw + 1) / 2 + (tail ? std::abs(t.y) : 0);
  } else {
    S.y = r.top + (pw + 1) / 2 + (head ? std::abs(h.y) : 0);
    E.y = r.bottom - pw / 2 - (tail ? std::abs(t.y) : 0);
  }
  if (r.left > r.right) {
    S.x = r.left - pw / 2 - (head ? std::abs(h.x) : 0);
    E.x = r.right + (pw + 1) / 2 + (tail ? std::abs(t.x) : 0);
  } else {
    // For left 0, right 100, a pen of 3 and a head 5 wide, S.x is 0 + 2 + 10 = 12; without a tail
    // E.x is 100 - 1 = 99.
    S.x = r.left + (pw + 1) / 2 + (head ? std::abs(h.x) : 0);
    E.x = r.right - pw / 2 - (tail ? std::abs(t.x) : 0);
  }
  ArrowGeometry g;
  std::vector<DrawPoint> shaft;
  if (!Narrow({S, E}, shaft)) {
    g.drawable = false;
    return g;
  }
  g.shaftStart = shaft[0];
  g.shaftEnd = shaft[1];
  // The ends get the object's true corners as tips and the shortened shaft ends as bases.
  g.tail = EndShape(a.m_tailStyle, {r.right, r.bottom}, E, wt, t);
  g.head = EndShape(a.m_headStyle, {r.left, r.top}, S, wh, h);
  return g;
}

std::vector<DrawPoint> MicrometerBar(const CDrawMicrometer& bar) {
  int c = bar.m_penWidthX == 0 ? 5 : 5 * bar.m_penWidthX;
  int d = bar.BarPixels();
  // A bar no longer than its end ticks is left out: with a pen of 2 the ticks are 10, so the bar
  // needs at least 11 pixels.
  if (!(c < d)) return {};
  const DrawRect& r = bar.m_rect;
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // One open line: up one tick, along the bar and down the other. Halving drops an odd pixel, so
  // 333 is drawn as 332.
  return {{cx - d / 2, cy + c}, {cx - d / 2, cy}, {cx + d / 2, cy}, {cx + d / 2, cy + c}};
}

std::vector<int> MakeDashPattern(bool round, int w, int style) {
  // Round line caps reach half a width past both ends, so dashes are shorter and gaps longer to
  // look alike: at w = 4, a dash of 8 covers 12 and a gap of 8 leaves 4 open.
  int dash = round ? 2 * w : 3 * w, dot = round ? 1 : w, gap = round ? 2 * w : w;
  // Styles 6 to 9 repeat 1 to 4 with double gaps. At w = 2 without round ends, style 3 is 6, 2, 2,
  // 2 and style 8 is 6, 4, 2, 4.
  if (style > 5) gap *= 2;
  switch (style) {
    case 0:
      return {};
    case 1:
    case 6:
      return {dash, gap};
    case 2:
    case 7:
      return {dot, gap};
    case 3:
    case 8:
      return {dash, gap, dot, gap};
    case 4:
    case 9:
      return {dash, gap, dot, gap, dot, gap};
    default:
      // A negative style is solid like 0; 5 and anything above 9 get the pattern with three dots.
      if (style < 0) return {};
      return {dash, gap, dot, gap, dot, gap, dot, gap};
  }
}

std::vector<DrawPoint> LineEndBars(const CDrawRect& line) {
  const DrawRect& r = line.m_rect;
  // dy is taken upside down against dx on purpose of the result: (dy, dx) is then at right angles
  // to the line without a further change of sign.
  double dx = r.right - r.left, dy = r.top - r.bottom;
  double sq = dx * dx + dy * dy;
  if (line.m_roundPen || sq < 1) return {};
  double len = std::sqrt(sq);
  int L = line.m_penWidthX == 0 ? 5 : 5 * line.m_penWidthX;
  // From (0, 0) to (100, 0) with a pen of 1, L is 5, a is 0 and b is 5, so the bars run from y = 5
  // to y = -5 at both ends. The points come in pairs, one pair for each bar.
  int a = static_cast<int>(L * dy / len), b = static_cast<int>(L * dx / len);
  return {{r.left + a, r.top + b}, {r.left - a, r.top - b}, {r.right + a, r.bottom + b}, {r.right - a, r.bottom - b}};
}

}  // namespace kp
