#pragma once
// Annotation objects: shapes, arrows, polygons, text, the micrometer scale
// bar, the six tags and the logo overlay. Each keeps its geometry in image
// pixels with y growing upward (the image spans y from 0 down to minus its
// height), stores itself in the archive form below, finds and moves its
// handles and hit-tests itself. Painting lives in measure/render.
//
// Archive form (Persist; the type code is written here, and read by the list
// when loading): type, key, fill, round pen, line style, rectangle (l, t, r,
// b), pen (style, colour, width x, width y), brush (colour, hatch, style), all
// int32: 64 bytes. Rect-based objects add shape, tail style, head style, tail
// width, head width, roundness x, y (to 92); text adds line count,
// alignment, text colour, the 60-byte logical font and the lines as archive
// strings; the micrometer adds length, scale (double) and show text (int32);
// date and time tags add the time (int32). Polygons add count, capacity and
// count points; the logo overlay adds path, width, height and the pixels.
// Loading refuses (CArchiveException) counts the archive cannot hold, and
// keeps the stored corners, roundness and polygon points within 2^24 either
// way and pen and arrow widths within 0..2^24, so the geometry on them stays
// within int.
//
// Not thread-safe; the live document's objects are guarded by the document lock.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CArchive;

namespace kp {

using COLORREF = std::uint32_t;  // 0x00BBGGRR

enum DrawType : std::int32_t {
  kDrawRect = 1,
  kDrawPoly = 2,
  kDrawText = 3,
  kDrawMicrometer = 4,
  kDrawDate = 11,
  kDrawTime = 12,
  kDrawProject = 13,
  kDrawUser = 14,
  kDrawTitle = 15,
  kDrawFileName = 16,
  kDrawOverlay = 17,
};
inline bool IsTagType(std::int32_t type) { return type >= kDrawDate && type <= kDrawOverlay; }

enum DrawShape : std::int32_t {
  kShapeRect = 0,
  kShapeRoundRect = 1,
  kShapeEllipse = 2,
  kShapeLine = 3,
  kShapeArrow = 4
};
inline constexpr std::int32_t kFrameNone = 3;  // text frame without outline

// Style table entries.
enum StyleEntry : int { kStyleGraphics = 0, kStyleText = 1, kStyleMicrometer = 2, kStyleMeasure = 3, kStyleTag = 4 };
inline constexpr int kStyleCount = 5;

struct DrawPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const DrawPoint&) const = default;
};

struct DrawRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const DrawRect&) const = default;
  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  // left <= right, top <= bottom (top is then the smaller y).
  DrawRect Normalized() const;
  // Non-empty intersection of two normalised rectangles.
  bool Meets(const DrawRect& other) const;
};

// The Windows logical font as stored (60 bytes); height is ten times the
// screen font's logical height (tenths of a point when drawn).
struct DrawFont {
  std::int32_t height = -130, width = 0, escapement = 0, orientation = 0, weight = 400;
  std::uint8_t italic = 0, underline = 0, strike_out = 0, char_set = 0;
  std::uint8_t out_precision = 0, clip_precision = 0, quality = 0, pitch_and_family = 0;
  std::array<char, 32> face{};  // zero-terminated
  bool operator==(const DrawFont&) const = default;
  std::string FaceName() const;
  void SetFaceName(const std::string& name);  // cut to 31 bytes
};

struct DrawStyle {
  int round = 1;
  int shine = 1;
  int line_width = 1;
  int line_style = 0;
  COLORREF line_color = 0xFFFF00;
  COLORREF fill_color = 0xC0C0C0;
  int head_width = 8;
  int head_style = 1;
  int tail_width = 8;
  int tail_style = 0;
  DrawFont font;
  COLORREF text_color = 0xFF0000;
  int text_bound = kFrameNone;
  int text_align = 0;
  bool operator==(const DrawStyle&) const = default;
};

// The global style table new objects take their look from.
std::array<DrawStyle, kStyleCount>& DrawStyles();

// The tag settings the tag objects read (the "Project" dialog's values).
struct TagSettings {
  int date_enable = 1, time_enable = 1, title_enable = 1, user_enable = 1, project_enable = 1;
  int overlay_enable = 1, filename_enable = 1;
  std::string project, title, user;
  int date_format = 0;  // 0 "%Y-%m-%d", 1 "%m/%d/%Y"
  int time_format = 0;  // 0 12-hour with AM/PM, 1 24-hour
  int full_path = 0;
  int hide_inactive = 0;
  int tags_enabled = 1;
  std::string logo_path;
  int logo_width = 0, logo_height = 0;
  std::vector<std::uint8_t> logo_pixels;  // 32-bit, bottom row first
  // What the file-name tag shows (the capture settings).
  bool capture_to_group_only = false;
  bool capture_verify_name = false;
  std::string capture_folder, capture_title, capture_extension;
  bool capture_auto_number = false;
  int capture_counter = 1000000;
  // The current micrometres per pixel, for the micrometer's refresh.
  double microns_per_pixel = 1.0;
  // Fills the capture fields and microns_per_pixel from the settings that
  // own them, just before a tag or the micrometer reads them, so that they
  // never show a stale copy. Empty: the fields are used as they stand.
  std::function<void(TagSettings&)> read_owners;
  // Seconds since 1970; the system clock when empty.
  std::function<std::int64_t()> clock;
  std::int64_t Now() const;
};
TagSettings& DrawTagSettings();

// Text lines measured in a font: width and height of one line (image pixels).
struct TextExtent {
  int width = 0, height = 0;
};
using TextMeasure = std::function<TextExtent(const DrawFont&, const std::string&)>;

class CDrawObj {
 public:
  CDrawObj(const DrawRect& rect, int styleEntry);
  virtual ~CDrawObj();
  CDrawObj(const CDrawObj&) = delete;
  CDrawObj& operator=(const CDrawObj&) = delete;

  // Makes the empty object a stored record of `type` loads into; null for an
  // unknown type.
  static std::unique_ptr<CDrawObj> CreateForLoad(std::int32_t type);

  virtual void Persist(CArchive& ar);
  virtual void RefreshTag() {}
  virtual void CopyScaledTo(CDrawObj& target, int m, int d, int dx, int dy) const;
  virtual std::unique_ptr<CDrawObj> CloneScaled(int m, int d, int dx, int dy) const = 0;
  virtual int GetHandleCount() const { return 8; }
  virtual DrawPoint GetHandle(int n) const;
  virtual int GetHandleCursor(int n) const;
  virtual void MoveHandleTo(int n, int x, int y);
  virtual void RecalcSize(const TextMeasure&) {}
  virtual void SetRect(const DrawRect& rect) { m_rect = rect; }
  // Handle number (1..) or 0 with handles; 1 for a body hit or 0 without.
  int HitTest(int x, int y, bool handles) const;
  virtual bool Intersects(const DrawRect& rect) const;
  bool IsInside(const DrawRect& rect) const;
  virtual void LoadStyle(int entry);
  virtual void StoreStyle(int entry) const;
  virtual bool IsValidSize() const;
  virtual bool IsVisible() const { return true; }

  std::int32_t m_type = 0;
  std::int32_t m_key = 0;
  DrawRect m_rect;
  std::int32_t m_penStyle = 0, m_penWidthX = 1, m_penWidthY = 1;
  COLORREF m_penColor = 0;
  std::int32_t m_brushStyle = 0, m_brushHatch = 0;
  COLORREF m_brushColor = 0;
  std::int32_t m_fill = 0;
  std::int32_t m_roundPen = 0;
  std::int32_t m_lineStyle = 0;

 protected:
  CDrawObj() = default;  // for loading
  void PersistBase(CArchive& ar);
};

class CDrawRect : public CDrawObj {
 public:
  CDrawRect(const DrawRect& rect, int styleEntry);
  void Persist(CArchive& ar) override;
  void CopyScaledTo(CDrawObj& target, int m, int d, int dx, int dy) const override;
  std::unique_ptr<CDrawObj> CloneScaled(int m, int d, int dx, int dy) const override;
  int GetHandleCount() const override;
  DrawPoint GetHandle(int n) const override;
  int GetHandleCursor(int n) const override;
  void MoveHandleTo(int n, int x, int y) override;
  bool Intersects(const DrawRect& rect) const override;
  void LoadStyle(int entry) override;
  void StoreStyle(int entry) const override;
  bool IsValidSize() const override;
  virtual void ResetRoundness();
  virtual void ClampRoundness();

  std::int32_t m_shape = kShapeRect;
  std::int32_t m_tailStyle = 0, m_headStyle = 0;
  std::int32_t m_tailWidth = 8, m_headWidth = 8;
  DrawPoint m_roundness;

 protected:
  CDrawRect() = default;
  friend class CDrawObj;
};

class CDrawPoly : public CDrawObj {
 public:
  explicit CDrawPoly(const DrawRect& rect);
  void Persist(CArchive& ar) override;
  void CopyScaledTo(CDrawObj& target, int m, int d, int dx, int dy) const override;
  std::unique_ptr<CDrawObj> CloneScaled(int m, int d, int dx, int dy) const override;
  int GetHandleCount() const override { return static_cast<int>(m_points.size()); }
  DrawPoint GetHandle(int n) const override;
  int GetHandleCursor(int) const override { return 0; }
  void MoveHandleTo(int n, int x, int y) override;
  void SetRect(const DrawRect& rect) override;
  bool Intersects(const DrawRect& rect) const override;
  bool IsValidSize() const override;
  void AddPoint(DrawPoint p);
  // The rectangle becomes the points' bounding box; true when it changed.
  bool RecalcBounds();
  const std::vector<DrawPoint>& Points() const { return m_points; }
  std::int32_t Capacity() const { return m_capacity; }

 private:
  CDrawPoly() = default;
  friend class CDrawObj;
  std::vector<DrawPoint> m_points;
  std::int32_t m_capacity = 0;
};

class CDrawText : public CDrawRect {
 public:
  static constexpr int kMaxLines = 32;
  CDrawText(const DrawRect& rect, int styleEntry);
  void Persist(CArchive& ar) override;
  void CopyScaledTo(CDrawObj& target, int m, int d, int dx, int dy) const override;
  std::unique_ptr<CDrawObj> CloneScaled(int m, int d, int dx, int dy) const override;
  int GetHandleCount() const override;
  DrawPoint GetHandle(int n) const override;
  int GetHandleCursor(int n) const override;
  void MoveHandleTo(int n, int x, int y) override;
  bool Intersects(const DrawRect& rect) const override;
  void LoadStyle(int entry) override;
  void StoreStyle(int entry) const override;
  bool IsValidSize() const override { return CDrawObj::IsValidSize(); }
  void RecalcSize(const TextMeasure& measure) override;
  void EnsureMinSize(int w, int h);
  // Appends a line; dropped when 32 are there.
  void AddLine(const std::string& text);
  void ClearLines() { m_lines.clear(); }
  const std::vector<std::string>& Lines() const { return m_lines; }
  // Width of the widest line and the summed line height.
  TextExtent MeasureText(const TextMeasure& measure) const;

  std::int32_t m_alignment = 0;
  DrawFont m_font;
  COLORREF m_textColor = 0;

 protected:
  CDrawText() = default;
  friend class CDrawObj;
  std::vector<std::string> m_lines;
};

class CDrawMicrometer : public CDrawText {
 public:
  CDrawMicrometer(const DrawRect& rect, int styleEntry = kStyleMicrometer);
  void Persist(CArchive& ar) override;
  void CopyScaledTo(CDrawObj& target, int m, int d, int dx, int dy) const override;
  std::unique_ptr<CDrawObj> CloneScaled(int m, int d, int dx, int dy) const override;
  void RefreshTag() override;
  void LoadStyle(int) override { CDrawText::LoadStyle(kStyleMicrometer); }
  void RecalcSize(const TextMeasure& measure) override;
  // Bar length in pixels, trunc(length / scale); 0 for a scale that is not positive.
  int BarPixels() const;

  double m_length = 100.0;  // micrometres
  double m_scale = 1.0;     // micrometres per image pixel
  std::int32_t m_showText = 1;

 private:
  CDrawMicrometer() = default;
  friend class CDrawObj;
};

// The six text tags; the type code says which.
class CDrawTag : public CDrawText {
 public:
  CDrawTag(std::int32_t type, const DrawRect& rect);
  void Persist(CArchive& ar) override;
  std::unique_ptr<CDrawObj> CloneScaled(int m, int d, int dx, int dy) const override;
  void RefreshTag() override;
  void LoadStyle(int) override { CDrawText::LoadStyle(kStyleTag); }
  bool IsVisible() const override;
  // Sets the single line from the settings (date and time from m_time).
  void RefreshText();

  std::int64_t m_time = 0;  // date and time tags

 protected:
  explicit CDrawTag(std::int32_t type) { m_type = type; }
  friend class CDrawObj;
};

// The tags by class, each the CDrawTag of its type code (11 .. 16).
template <std::int32_t Type>
class CDrawTagOf : public CDrawTag {
 public:
  explicit CDrawTagOf(const DrawRect& rect) : CDrawTag(Type, rect) {}

 private:
  CDrawTagOf() : CDrawTag(Type) {}
  friend class CDrawObj;
};
using CDrawDate = CDrawTagOf<kDrawDate>;
using CDrawTime = CDrawTagOf<kDrawTime>;
using CDrawProject = CDrawTagOf<kDrawProject>;
using CDrawUser = CDrawTagOf<kDrawUser>;
using CDrawTitle = CDrawTagOf<kDrawTitle>;
using CDrawFileName = CDrawTagOf<kDrawFileName>;

// The tag of a type code (11 .. 16) as its class; null for any other code.
std::unique_ptr<CDrawTag> MakeDrawTag(std::int32_t type, const DrawRect& rect);

class CDrawOverlay : public CDrawObj {
 public:
  explicit CDrawOverlay(const DrawRect& rect);
  void Persist(CArchive& ar) override;
  std::unique_ptr<CDrawObj> CloneScaled(int m, int d, int dx, int dy) const override;
  void RefreshTag() override;
  void LoadStyle(int) override { CDrawObj::LoadStyle(kStyleTag); }
  void StoreStyle(int) const override { CDrawObj::StoreStyle(kStyleTag); }
  bool IsVisible() const override;
  bool HasPixels() const { return !m_pixels.empty(); }

  std::string m_path;
  std::int32_t m_width = 0, m_height = 0;
  std::vector<std::uint8_t> m_pixels;  // width x height x 4, bottom row first

 private:
  CDrawOverlay() { m_type = kDrawOverlay; }
  friend class CDrawObj;
};

// ---- Geometry as pure functions (the painter and the tests use them). ----

// The placeholder a tag shows when inactive ("<DATE>" ...).
const char* TagPlaceholder(std::int32_t type);
// The text a tag shows under `s` (date and time from `time`, local time).
std::string TagText(std::int32_t type, std::int64_t time, const TagSettings& s);

// Vertical band of each text line: from `top` down to `bottom` (upward y).
struct LineBand {
  int top = 0, bottom = 0;
};
std::vector<LineBand> LayoutTextLines(const DrawRect& rect, const std::vector<int>& lineHeights);

// One end shape of an arrow: its polygon (empty for none), whether it is
// filled, the open style's extra stroke, and the oval's box.
struct ArrowEnd {
  int style = 0;
  std::vector<DrawPoint> polygon;  // closed for 1, 3, 4; the open stroke path for 2
  bool ellipse = false;            // style 5: box below
  DrawRect box;
};
struct ArrowGeometry {
  DrawPoint shaftStart, shaftEnd;  // S (head side), E (tail side)
  ArrowEnd tail, head;
  bool drawable = true;  // false: the shaft leaves int, nothing is drawn
};
// Worked in 64 bits for any int coordinates and widths; an end shape with a
// point outside int has style 0 and no points (it is not drawn).
ArrowGeometry ComputeArrow(const CDrawRect& arrow);

// The micrometer bar as a four-point polyline; empty when the ticks are as
// long as the bar or longer.
std::vector<DrawPoint> MicrometerBar(const CDrawMicrometer& bar);

// Dash runs in pixels for a line style (0 = solid, no runs): dash, gap and
// dot lengths from the pen width w, the gap doubled for styles above 5.
std::vector<int> MakeDashPattern(bool round, int w, int style);

// The end bars of a flat-ended line: two strokes (four points).
std::vector<DrawPoint> LineEndBars(const CDrawRect& line);

}  // namespace kp
