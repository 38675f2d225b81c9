/*
 * Moves the program's settings between a profile and the records that hold them, and keeps the
 * live camera objects in step. Each section is described once by a Visit template: given a Loader
 * it reads and bounds the fields, given a Saver it writes them under the same keys. LoadSettings
 * pushes look-up table, overlay and count colours into the live objects as it reads; SaveSettings
 * first takes their current values back, then writes everything in one batch. Per-camera,
 * multispectral and single-value settings have their own pairs of functions and are not part of
 * that batch.
 */
#include "workspace/model/settings.h"

#include <FreeImage.h>

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "image/image_files.h"
#include "image/image_files_probe.h"
#include "image/render.h"
#include "pellcam/bitmap_overlay.h"
#include "pellcam/live_lut.h"
#include "platform/system/memory.h"
#include "workspace/model/data_paths.h"

namespace kp {
namespace {

using kp::sys::Profile;

// Float to stored integer: value x scale, truncated toward zero. Worked in
// double so that the truncation is the one of the exact product.
int Truncate(double value) {
  // The negated comparison also catches NaN, which becomes 0; a cast of a value outside the int
  // range would be undefined.
  if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int>(value);
}

// Percentages are stored rounded: a value loaded as p x 0.01 must save as p
// again, or it drifts down by one on every exit.
int Round(double value) { return Truncate(std::round(value)); }

// A count read from the profile, bounded before any list is sized by it.
int BoundedCount(int stored, int maximum) { return std::clamp(stored, 0, maximum); }

// Colours are 0x00BBGGRR: the top byte of a stored value is not part of it.
constexpr uint32_t kColourMask = 0xFFFFFF;
// Bounds of values the option dialogs give no range for: image pixels and
// page displacements are kept to what an image or a page can have.
constexpr int kMaxImageSide = 65536;
constexpr int kMaxPageDisplacement = 10000;
constexpr int kMaxFontSize = 100000;
// Stain coefficients are percent; ten times either way is far past any stain.
constexpr int kMaxStainPercent = 1000;
constexpr int kMaxWavelength = 100000;  // nm

// Cuts a UTF-8 text to at most `bytes` bytes without splitting a character.
std::string CutUtf8(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // The byte at end is the first one dropped. While it is a continuation byte (10xxxxxx) the cut
  // would fall inside a character, so it moves back: "aé" is three bytes, and a limit of 2 gives
  // "a".
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// Builds a numbered key: "COLOR_%02i" with 3 gives "COLOR_03". The format must consume exactly one
// int, and a key longer than 63 bytes is cut off.
std::string Indexed(const char* format, int i) {
  char key[64];
  std::snprintf(key, sizeof key, format, i);
  return key;
}

std::string Indexed(const char* format, int i, int j) {
  char key[64];
  std::snprintf(key, sizeof key, format, i, j);
  return key;
}

// One visitor per direction: each section is described once, by a function
// that hands every field to the visitor with its key, kind and default.
class Loader {
 public:
  // Keeps a reference to the profile, so a Loader must not outlive it; here they are locals or
  // temporaries.
  Loader(Profile& profile, std::string section) : p_(profile), s_(std::move(section)) {}
  int Get(const std::string& key, int def) { return p_.GetProfileInt(s_, key, def); }

  // Every number is clamped to [lo, hi] of its stored form as it is read, so
  // a hand-edited or damaged profile cannot carry a value no dialog allows.
  void Int(const std::string& key, int& v, int def, int lo, int hi) { v = std::clamp(Get(key, def), lo, hi); }
  // Keys whose owner clamps the whole record after reading (channels).
  void Int(const std::string& key, int& v, int def) { v = Get(key, def); }
  void Bool(const std::string& key, int& v, int def) { v = Get(key, def) != 0 ? 1 : 0; }
  // A byte field keeps the low byte, as the logical font's BYTE fields do.
  void Byte(const std::string& key, uint8_t& v, int def) { v = static_cast<uint8_t>(Get(key, def)); }
  // The default travels through a signed int and back, which leaves the colour bits unchanged
  // before the mask is applied.
  void Color(const std::string& key, uint32_t& v, uint32_t def) {
    v = static_cast<uint32_t>(Get(key, static_cast<int>(def))) & kColourMask;
  }
  // Not clamped: the look-up table's Set refuses a set with any value
  // outside 0..1, leaving the identity.
  void Fraction(const std::string& key, float& v, int def) { v = static_cast<float>(Get(key, def) / 255.0); }
  // x 0.01, not / 100: the two differ in the last bit of a double, and the
  // quotient of e.g. 57 saves back as 56.
  void Percent(const std::string& key, float& v, int def, int lo, int hi) {
    // The limits are in stored percent, not in the field's unit: a range of 0 to 200 bounds the
    // field to 0.0 to 2.0.
    v = static_cast<float>(std::clamp(Get(key, def), lo, hi) * 0.01);
  }
  void Percent(const std::string& key, double& v, int def, int lo, int hi) {
    v = std::clamp(Get(key, def), lo, hi) * 0.01;
  }
  // Reads exactly like Percent. It has its own name because Saver stores the two kinds
  // differently.
  void TruncatedPercent(const std::string& key, double& v, int def, int lo, int hi) { Percent(key, v, def, lo, hi); }
  // The profile holds thousandths, so a stored 300000 reads as 300.0. The limits apply to the
  // stored number.
  void Milli(const std::string& key, float& v, int def, int lo, int hi) {
    v = static_cast<float>(std::clamp(Get(key, def), lo, hi) / 1000.0);
  }
  // 16 stays; any other stored depth reads as 8.
  void BitDepth(const std::string& key, int& v, int def) { v = Get(key, def) == 16 ? 16 : 8; }
  void Text(const std::string& key, std::string& v, const std::string& def) { v = p_.GetProfileString(s_, key, def); }
  // A stored empty text reads as the fallback.
  void TextOr(const std::string& key, std::string& v, const std::string& fallback) {
    // The empty default makes a missing key and a stored empty text look the same, so both get the
    // fallback.
    v = p_.GetProfileString(s_, key, "");
    if (v.empty()) v = fallback;
  }

 private:
  Profile& p_;
  std::string s_;
};

// Mirrors the signatures of Loader so that the Visit templates compile with either class. Defaults
// and ranges are accepted but ignored: values are written as they are, and the limits take effect
// at the next load. A new kind of field needs a method in both classes.
class Saver {
 public:
  Saver(Profile& profile, std::string section) : p_(profile), s_(std::move(section)) {}
  void Put(const std::string& key, int v) { p_.WriteProfileInt(s_, key, v); }

  void Int(const std::string& key, const int& v, int, int, int) { Put(key, v); }
  void Int(const std::string& key, const int& v, int) { Put(key, v); }
  void Bool(const std::string& key, const int& v, int) { Put(key, v != 0 ? 1 : 0); }
  void Byte(const std::string& key, const uint8_t& v, int) { Put(key, v); }
  // The field is written without a mask; Loader removes the top byte when it reads the colour
  // back.
  void Color(const std::string& key, const uint32_t& v, uint32_t) { Put(key, static_cast<int>(v)); }
  void Fraction(const std::string& key, const float& v, int) { Put(key, Truncate(v * 255.0)); }
  // The float nearest to 0.57 is slightly below it, so the product is 56.99999...; rounding stores
  // 57 where truncation would store 56.
  void Percent(const std::string& key, const float& v, int, int, int) { Put(key, Round(v * 100.0)); }
  void Percent(const std::string& key, const double& v, int, int, int) { Put(key, Round(v * 100.0)); }
  // Stored as the integer part of the percentage; the small allowance keeps a
  // loaded percentage whose hundredth is a little below in binary (0.29 x 100
  // = 28.999...) from losing one at every save.
  void TruncatedPercent(const std::string& key, const double& v, int, int, int) {
    Put(key, Truncate(v * 100.0 + 1e-9));
  }
  void Milli(const std::string& key, const float& v, int, int, int) { Put(key, Truncate(v * 1000.0)); }
  void BitDepth(const std::string& key, const int& v, int) { Put(key, v); }
  void Text(const std::string& key, const std::string& v, const std::string&) { p_.WriteProfileString(s_, key, v); }
  // An emptied text is stored empty, and comes back as the fallback at the next load.
  void TextOr(const std::string& key, const std::string& v, const std::string&) { p_.WriteProfileString(s_, key, v); }

 private:
  Profile& p_;
  std::string s_;
};

// ------------------------------------------------------------ sections

template <class V, class S>
void VisitLut(V& v, S& s) {
  // The defaults put each channel's two points at (0, 0) and (1, 1), a straight line that leaves
  // the image unchanged.
  v.Fraction("RX1", s.rx1, 0);
  v.Fraction("RY1", s.ry1, 0);
  v.Fraction("RX2", s.rx2, 255);
  v.Fraction("RY2", s.ry2, 255);
  v.Fraction("GX1", s.gx1, 0);
  v.Fraction("GY1", s.gy1, 0);
  v.Fraction("GX2", s.gx2, 255);
  v.Fraction("GY2", s.gy2, 255);
  v.Fraction("BX1", s.bx1, 0);
  v.Fraction("BY1", s.by1, 0);
  v.Fraction("BX2", s.bx2, 255);
  v.Fraction("BY2", s.by2, 255);
  v.Bool("R_INVERT", s.r_invert, 0);
  v.Bool("G_INVERT", s.g_invert, 0);
  v.Bool("B_INVERT", s.b_invert, 0);
  v.Int("CHANNEL", s.channel, 0, 0, 3);
}

template <class V, class S>
void VisitBitmapOverlay(V& v, S& s) {
  v.Bool("APPLY_TO_PREVIEW", s.apply_to_preview, 0);
  v.Bool("APPLY_TO_CAPTURE", s.apply_to_capture, 0);
  v.Int("LOCATION", s.location, 0, 0, 4);
  v.Text("BITMAP_SOURCE", s.bitmap_source, "");
}

template <class V, class S>
void VisitColorTable(V& v, S& s) {
  // A fresh record supplies both the number of colours and their defaults, so neither is repeated
  // here. The keys run from COLOR_00 upward.
  const ColorTableSettings defaults;
  for (int i = 0; i < static_cast<int>(defaults.color.size()); ++i) {
    v.Color(Indexed("COLOR_%02i", i), s.color[i], defaults.color[i]);
  }
}

template <class V, class S>
void VisitCaptureOptions(V& v, S& s) {
  v.Int("AVERAGE_LEVEL", s.average_level, 0, 0, 3);
  v.Int("RESAMPLE_LEVEL", s.resample_level, 0, 0, 3);
  v.Int("TO", s.to, 0, 0, 2);
  v.Int("COUNT", s.count, 1000000, 0, INT32_MAX);
  // The empty default is a marker: LoadSettings replaces it with the pictures folder.
  v.Text("FOLDER", s.folder, "");
  v.TextOr("NAME", s.name, "Image");
  v.TextOr("EXTENSION", s.extension, "bmp");
  v.Bool("FULL_FIELD", s.full_field, 1);
  v.Bool("PREVIEW", s.preview, 1);
  v.Bool("VERIFY_FILE_NAME", s.verify_file_name, 0);
  v.Bool("INCREMENT_FILE_NAME", s.increment_file_name, 0);
  v.Bool("16BIT", s.bit16, 0);
  v.Bool("SNAPSHOT", s.snapshot, 0);
  v.Bool("ALTERNATE", s.alternate, 0);
}

template <class V, class S>
void VisitGrid(V& v, S& s) {
  // A stored spacing of 0 stays: the grid commands then add no grid.
  v.Int("RECTANGULAR_X", s.rectangular_x, 0, -kMaxImageSide, kMaxImageSide);
  v.Int("RECTANGULAR_Y", s.rectangular_y, 0, -kMaxImageSide, kMaxImageSide);
  v.Int("RECTANGULAR_SPACING", s.rectangular_spacing, 16, 0, kMaxImageSide);
  v.Int("CIRCULAR_X", s.circular_x, 0, -kMaxImageSide, kMaxImageSide);
  v.Int("CIRCULAR_Y", s.circular_y, 0, -kMaxImageSide, kMaxImageSide);
  v.Int("CIRCULAR_SPACING", s.circular_spacing, 16, 0, kMaxImageSide);
}

template <class V, class S>
void VisitIncrements(V& v, S& s) {
  // The lower limit of 1 lifts a stored 0, so these steps always have some effect.
  v.Int("HUE", s.hue, 16, 1, 128);
  v.Int("SATURATION", s.saturation, 16, 1, 128);
  v.Int("INTENSITY", s.intensity, 16, 1, 128);
}

template <class V, class S>
void VisitUnsharp(V& v, S& s) {
  v.Int("RADIUS", s.radius, 11, 3, 256);
  // The leading underscore belongs to the stored key. Changing it would make existing profiles
  // read as the defaults.
  v.Percent("_PERCENTAGE_LATITUDE", s.latitude, 50, 0, 200);
  v.Percent("_PERCENTAGE_HIGH", s.high, 100, 0, 1000);
  v.Percent("_PERCENTAGE_COMBINE", s.combine, 0, 0, 100);
}

template <class V, class S>
void VisitPrintOptions(V& v, S& s) {
  v.Int("X", s.x, 0, -kMaxPageDisplacement, kMaxPageDisplacement);
  v.Int("Y", s.y, 0, -kMaxPageDisplacement, kMaxPageDisplacement);
  // The lower limit of 1 percent keeps the zoom above zero, and the upper one allows a factor of
  // 100. On saving, the fraction of a percent is dropped.
  v.TruncatedPercent("ZOOM_PERCENTAGE", s.zoom, 100, 1, 10000);
  v.Int("ALIGNMENT", s.alignment, 2, 0, 2);
  v.Int("UNIT", s.unit, 0, 0, 1);
}

template <class V, class S>
void VisitMeasureOptions(V& v, S& s) {
  v.Bool("GENERATE_ANNOTATION", s.generate_annotation, 1);
  v.Bool("GENERATE_AREA", s.generate_area, 1);
  v.Bool("GENERATE_LENGTH_AVERAGE", s.generate_length_average, 1);
  v.Bool("GENERATE_LENGTH_TOTAL", s.generate_length_total, 1);
  v.Bool("GENERATE_PERIMETER", s.generate_perimeter, 1);
  v.Bool("GENERATE_DIAMETER", s.generate_diameter, 1);
  v.Bool("GENERATE_RADIUS", s.generate_radius, 1);
  v.Bool("GENERATE_CIRCLE_AREA", s.generate_circle_area, 1);
  v.Bool("GENERATE_SEGMENT", s.generate_segment, 1);
  // These are prefixes put before measured values. A prefix cannot be kept empty: an empty one
  // reads back as the text given here.
  v.TextOr("ANGLE", s.angle, "A=");
  v.TextOr("LENGTH_TOTAL", s.length_total, "T=");
  v.TextOr("LENGTH_AVERAGE", s.length_average, "M=");
  v.TextOr("RADIUS", s.radius, "R=");
  v.TextOr("DIAMETER", s.diameter, "D=");
  v.TextOr("AREA", s.area, "S=");
  v.TextOr("PERIMETER", s.perimeter, "P=");
  v.TextOr("CALIPER", s.caliper, "L=");
  v.TextOr("CIRCLE_AREA", s.circle_area, "S=");
  v.Int("NUMBER_OF_DECIMAL_PLACES", s.number_of_decimal_places, 2, 0, 15);
  v.Bool("DECIMAL_NOTATION", s.decimal_notation, 0);
}

// The defaults here are those of a custom section that lacks a key, not the
// built-in look.
template <class V, class S>
void VisitStyleKeys(V& v, S& s) {
  v.Bool("ANNOTATION_Round", s.round, 0);
  v.Bool("ANNOTATION_Shine", s.shine, 0);
  v.Int("ANNOTATION_LineWidth", s.line_width, 1, 0, 100);
  v.Int("ANNOTATION_LineStyle", s.line_style, 0, 0, 10);
  v.Int("ANNOTATION_ArrowHeadWidth", s.arrow_head_width, 8, 1, 100);
  v.Int("ANNOTATION_ArrowHeadStyle", s.arrow_head_style, 1, 0, 5);
  v.Int("ANNOTATION_ArrowTailWidth", s.arrow_tail_width, 8, 1, 100);
  v.Int("ANNOTATION_ArrowTailStyle", s.arrow_tail_style, 0, 0, 5);
  v.Color("ANNOTATION_TextColor", s.text_color, 0);
  v.Color("ANNOTATION_LineColor", s.line_color, 0);
  // In 0x00BBGGRR order this is full blue and green with red at 0xC0, a pale cyan.
  v.Color("ANNOTATION_FillColor", s.fill_color, 0xFFFFC0);
  v.Int("ANNOTATION_TextBound", s.text_bound, 0, 0, 3);
  v.Int("ANNOTATION_TextAlign", s.text_align, 0, 0, 2);
}

// Every key's default is the field's current value.
template <class V, class F>
void VisitFontKeys(V& v, F& f) {
  // Heights are ten times the screen font's; angles are tenths of a degree.
  v.Int("FONT_Height", f.height, f.height, -kMaxFontSize, kMaxFontSize);
  v.Int("FONT_Width", f.width, f.width, -kMaxFontSize, kMaxFontSize);
  v.Int("FONT_Escapement", f.escapement, f.escapement, -3600, 3600);
  v.Int("FONT_Orientation", f.orientation, f.orientation, -3600, 3600);
  v.Int("FONT_Weight", f.weight, f.weight, 0, 1000);
  // A byte field wraps instead of being clamped: a stored 256 reads as 0.
  v.Byte("FONT_Italic", f.italic, f.italic);
  v.Byte("FONT_Underline", f.underline, f.underline);
  v.Byte("FONT_StrikeOut", f.strike_out, f.strike_out);
  v.Byte("FONT_CharSet", f.char_set, f.char_set);
  v.Byte("FONT_OutPrecision", f.out_precision, f.out_precision);
  v.Byte("FONT_ClipPrecision", f.clip_precision, f.clip_precision);
  v.Byte("FONT_Quality", f.quality, f.quality);
  v.Byte("FONT_PitchAndFamily", f.pitch_and_family, f.pitch_and_family);
  // The explicit copy keeps the default separate from the string being overwritten, since both
  // come from the same field.
  v.Text("FONT_FaceName", f.face_name, std::string(f.face_name));
}

template <class V, class S>
void VisitProject(V& v, S& s) {
  // Serves both directions for the texts and switches only. The logo's pixels are not stored;
  // LoadSettings reads them again from the path in OVERLAY_STRING.
  v.Bool("FULL_PATH", s.full_path, 1);
  v.Bool("HIDE_INACTIVE", s.hide_inactive, 1);
  v.Bool("PROJECT_ENABLE", s.project_enable, 1);
  v.Text("PROJECT_STRING", s.project_string, "");
  v.Bool("USER_ENABLE", s.user_enable, 1);
  v.Text("USER_STRING", s.user_string, "");
  v.Bool("TITLE_ENABLE", s.title_enable, 1);
  v.Text("TITLE_STRING", s.title_string, "");
  v.Bool("OVERLAY_ENABLE", s.overlay_enable, 1);
  v.Text("OVERLAY_STRING", s.overlay_string, "");
  v.Bool("FILENAME", s.filename, 1);
  v.Bool("DATE_ENABLE", s.date_enable, 1);
  v.Int("DATE_FORMAT", s.date_format, 0, 0, 1);
  v.Bool("TIME_ENABLE", s.time_enable, 1);
  v.Int("TIME_FORMAT", s.time_format, 0, 0, 1);
}

template <class V, class S>
void VisitStain(V& v, S& s, int i) {
  // Stain 2 uses the key Stain_2 for its name and Stain_2_Coef_0 to Stain_2_Coef_8 for its
  // coefficients.
  v.Text(Indexed("Stain_%i", i), s.name, "");
  for (int j = 0; j < 9; ++j) v.Int(Indexed("Stain_%i_Coef_%i", i, j), s.coef[j], 0, -kMaxStainPercent, kMaxStainPercent);
}

template <class V, class S>
void VisitPair(V& v, S& a, int i) {
  // The keys carry the list position, as in TITLE0, EXPOSURE_TIME0 and GAIN0. A missing entry
  // reads as an empty title with time 300.0 and gain 1.0.
  v.Text(Indexed("TITLE%i", i), a.title, "");
  v.Milli(Indexed("EXPOSURE_TIME%i", i), a.exposure_time, 300000, 0, INT32_MAX);
  v.Milli(Indexed("GAIN%i", i), a.gain, 1000, 0, INT32_MAX);
}

template <class V, class S>
void VisitMultispectral(V& v, S& s) {
  v.Int("PREVIEW_EXPOSURE_RANGE", s.preview_exposure_range, 100, 10, 1000);
  v.Int("PREVIEW_METHOD", s.preview_method, 0, 0, 2);
  // A stored 12 reads as 8, while a missing key gives 16.
  v.BitDepth("BIT_DEPTH", s.bit_depth, 16);
}

// ------------------------------------------------------------ live objects

void PushLut(pellcam::CLiveLut& lut, LutSettings& s) {
  // All curve points and inversions go over in a single call, because the table accepts or refuses
  // them as a set. The channel is set separately.
  lut.Set(&s.r_invert, &s.rx1, &s.ry1, &s.rx2, &s.ry2, &s.g_invert, &s.gx1, &s.gy1, &s.gx2, &s.gy2, &s.b_invert, &s.bx1,
          &s.by1, &s.bx2, &s.by2);
  lut.Channel_Set(&s.channel);
}

// Overwrites the record with what the table holds now. The argument order must match PushLut, or
// points would change places between channels.
void PullLut(pellcam::CLiveLut& lut, LutSettings& s) {
  lut.Get(&s.r_invert, &s.rx1, &s.ry1, &s.rx2, &s.ry2, &s.g_invert, &s.gx1, &s.gy1, &s.gx2, &s.gy2, &s.b_invert, &s.bx1,
          &s.by1, &s.bx2, &s.by2);
  lut.Channel_Get(&s.channel);
}

// ------------------------------------------------------------ annotation styles

struct StyleDefaults {
  // The order of these members matters: the table below fills them by position, with the line
  // colour first.
  uint32_t line_color, text_color;
  int text_bound, text_align;
};
// Indexed by the same entry number as kStyleSections, so both must keep one order. Colours are
// 0x00BBGGRR, which makes 0xFFFF00 cyan and 0x00FFFF yellow.
constexpr StyleDefaults kStyleDefaults[kAnnotationStyles] = {
    {0xFFFF00, 0xFF0000, 3, 0},  // general
    {0xFFFF00, 0xFF0000, 0, 0},  // textual
    {0x00FFFF, 0x00FFFF, 3, 0},  // scaling
    {0xFF00FF, 0xFF00FF, 3, 1},  // measure
    {0xC0C0C0, 0xC0C0C0, 3, 0},  // project
};
constexpr const char* kStyleSections[kAnnotationStyles] = {
    "GENERAL_ANNOTATION", "TEXTUAL_ANNOTATION", "SCALING_ANNOTATION", "MEASURE_ANNOTATION", "PROJECT_ANNOTATION"};

// Style fonts are kept at ten times the screen height, with the sign preserved: -13 becomes -130.
LogFont ScaledGuiFont() {
  LogFont f = DefaultGuiLogFont();
  f.height *= 10;
  return f;
}

// Expects s to hold the built-in style already. Without a nonzero CUSTOM key it returns at once
// and leaves that style alone.
void LoadStyle(Profile& p, int entry, AnnotationStyle& s) {
  const std::string section = kStyleSections[entry];
  if (p.GetProfileInt(section, "CUSTOM", 0) == 0) return;
  Loader l(p, section);
  VisitStyleKeys(l, s);
  // Must come before the font keys are read, because VisitFontKeys uses the current field values
  // as its defaults; a key that is missing then means the GUI font's value.
  s.font = ScaledGuiFont();
  // Only a 1, or a missing key, selects the GUI font; any other number makes the stored font keys
  // count.
  if (p.GetProfileInt(section, "FONT_SYSTEM_DEFAULT", 1) != 1) {
    VisitFontKeys(l, s.font);
    // The profile can hold a name of any length, so the byte limit is applied after reading.
    s.font.face_name = CutUtf8(s.font.face_name, kMaxFaceNameBytes);
  }
}

// Writes every style as custom with its own font. Without these two switches LoadStyle would pass
// over the keys saved beside them and show the built-in look or the GUI font.
void SaveStyle(Profile& p, int entry, const AnnotationStyle& s) {
  const std::string section = kStyleSections[entry];
  Saver w(p, section);
  w.Put("CUSTOM", 1);
  VisitStyleKeys(w, s);
  w.Put("FONT_SYSTEM_DEFAULT", 0);
  VisitFontKeys(w, s.font);
}

// ------------------------------------------------------------ lists

void LoadStains(Profile& p, std::vector<CStain>& stains) {
  // The stored count is limited to kMaxStains before the loop, so a damaged number cannot make the
  // list grow without bound.
  const int n = BoundedCount(p.GetProfileInt("FLUORESCENCE", "FLUORESCENCE_NUMBER", 0), kMaxStains);
  Loader l(p, "FLUORESCENCE");
  for (int i = 0; i < n; ++i) {
    CStain s;
    VisitStain(l, s, i);
    stains.push_back(std::move(s));
  }
}

// A list that has become shorter leaves its old higher-numbered keys in the profile. They do no
// harm, because loading stops at the count written here.
void SaveStains(Profile& p, const std::vector<CStain>& stains) {
  Saver w(p, "FLUORESCENCE");
  w.Put("FLUORESCENCE_NUMBER", static_cast<int>(stains.size()));
  for (int i = 0; i < static_cast<int>(stains.size()); ++i) VisitStain(w, stains[i], i);
}

// Replaces the list, so a second load does not add the channels again.
void LoadChannels(Profile& p, std::vector<ChannelSettings>& channels) {
  channels.clear();
  const int n = BoundedCount(p.GetProfileInt("COLOCALIZATION", "CHANNEL_COUNT", 0), kMaxChannels);
  Loader l(p, "COLOCALIZATION");
  for (int i = 0; i < n; ++i) {
    ChannelSettings c;
    VisitChannelKeys(l, c, i);
    // Channel keys may be read without limits of their own, so the record is brought into range
    // before it joins the list.
    ClampChannel(c);
    channels.push_back(std::move(c));
  }
}

// As with stains, the count decides how many numbered entries the next load reads.
void SaveChannels(Profile& p, const std::vector<ChannelSettings>& channels) {
  Saver w(p, "COLOCALIZATION");
  w.Put("CHANNEL_COUNT", static_cast<int>(channels.size()));
  for (int i = 0; i < static_cast<int>(channels.size()); ++i) VisitChannelKeys(w, channels[i], i);
}

// ------------------------------------------------------------ tag logo

struct LogoDibDeleter {
  // Lets a unique_ptr own a FreeImage bitmap, so the early returns of ReadProjectLogo need no
  // cleanup of their own.
  void operator()(FIBITMAP* dib) const {
    if (dib) FreeImage_Unload(dib);
  }
};
using LogoDib = std::unique_ptr<FIBITMAP, LogoDibDeleter>;

}  // namespace

// ------------------------------------------------------------ public

const char* AnnotationStyleSection(int entry) {
  // An entry out of range gives an empty string rather than null, so the result can be used as
  // text directly.
  return entry >= 0 && entry < kAnnotationStyles ? kStyleSections[entry] : "";
}

// An entry out of range gets the first style. Fields not assigned here, such as the line width,
// keep the initial values of AnnotationStyle.
AnnotationStyle BuiltInAnnotationStyle(int entry) {
  AnnotationStyle s;
  if (entry < 0 || entry >= kAnnotationStyles) entry = 0;
  const StyleDefaults& d = kStyleDefaults[entry];
  s.line_color = d.line_color;
  s.text_color = d.text_color;
  s.text_bound = d.text_bound;
  s.text_align = d.text_align;
  s.font = ScaledGuiFont();
  return s;
}

// QFontInfo describes the font actually matched, so its pixel size is usable even when the
// requested font was given in points.
LogFont DefaultGuiLogFont() {
  const QFont font = QGuiApplication::font();
  const QFontInfo info(font);
  LogFont f;
  // In a logical font a negative height means the character height and a positive one the cell
  // height. Zero would ask for a default size, so at least 1 is kept.
  f.height = -std::max(1, info.pixelSize());
  f.weight = std::clamp(static_cast<int>(info.weight()), 1, 1000);
  f.italic = info.italic() ? 1 : 0;
  f.underline = font.underline() ? 1 : 0;
  f.strike_out = font.strikeOut() ? 1 : 0;
  f.char_set = 1;  // any character set
  f.face_name = CutUtf8(info.family().toStdString(), kMaxFaceNameBytes);
  return f;
}

// Clears the outputs first and fills them only after the last check, so every false return leaves
// an empty logo. On success pixels holds width x height x 4 bytes, bottom row first.
bool ReadProjectLogo(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels) {
  width = 0;
  height = 0;
  pixels.clear();
  if (path.empty()) return false;
  std::vector<uint8_t> bytes;
  {
    // Opening at the end lets tellg report the file size.
    std::ifstream in(std::filesystem::path(path), std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // Tested before the buffer is allocated; a failed tellg returns -1 and is refused here too.
    if (size <= 0 || static_cast<uint64_t>(size) > kMaxPictureFileBytes) return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
  }
  // The declared size first, so a picture bomb is refused before any pixel is decoded.
  PictureHeader header;
  if (!ProbePicture(bytes.data(), bytes.size(), header) || header.format != PictureFormat::kBmp ||
      CheckPictureBudget(header, PicturePixelLimit(), kp::sys::AvailableMemoryBytes()) != PictureBudget::kAccepted) {
    return false;
  }
  // The memory stream reads straight from bytes without copying, so that vector must stay alive
  // and unchanged until the stream is closed.
  FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
  if (!memory) return false;
  const LogoDib dib(FreeImage_LoadFromMemory(FIF_BMP, memory, 0));
  // The decoded bitmap has memory of its own, so the stream can go before the result is even
  // checked.
  FreeImage_CloseMemory(memory);
  if (!dib || !FreeImage_HasPixels(dib.get())) return false;
  // At 32 bits a row is exactly w x 4 bytes with no padding, so rows can be copied end to end.
  const LogoDib rgba(FreeImage_ConvertTo32Bits(dib.get()));
  if (!rgba) return false;
  const int w = static_cast<int>(FreeImage_GetWidth(rgba.get()));
  const int h = static_cast<int>(FreeImage_GetHeight(rgba.get()));
  if (!AcceptableFileImageSize(w, h)) return false;
  const size_t row = static_cast<size_t>(w) * 4;
  pixels.resize(row * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    std::copy_n(FreeImage_GetScanLine(rgba.get(), y), row, pixels.data() + row * y);
  }
  width = w;
  height = h;
  return true;
}

// Fills the record section by section and applies each part to the live objects once it is read.
// The live pointers and callbacks may be empty; the record is loaded all the same.
void LoadSettings(CKp9Settings& s, const LiveSettingsObjects& live, Profile& p) {
  {
    Loader l(p, "LUT");
    VisitLut(l, s.lut);
    if (live.lut) {
      PushLut(*live.lut, s.lut);
      // Reading back after the push makes the record show what the table really holds. If Set
      // refused the stored points, the refused values would otherwise remain in s.lut.
      PullLut(*live.lut, s.lut);
    }
  }
  {
    Loader l(p, "BITMAP_OVERLAY");
    VisitBitmapOverlay(l, s.bitmap_overlay);
    if (live.overlay) {
      live.overlay->on_preview = s.bitmap_overlay.apply_to_preview;
      live.overlay->on_capture = s.bitmap_overlay.apply_to_capture;
      live.overlay->placement = s.bitmap_overlay.location;
    }
    // Comes after the section has been read, so the stored bitmap path and placement are already
    // in the record. It runs even when there is no overlay object.
    if (live.load_overlay_bitmap) live.load_overlay_bitmap();
  }
  {
    Loader l(p, "COLOR_TABLE");
    VisitColorTable(l, s.color_table);
    // The count colours in use live outside the record; SaveSettings collects them again with
    // GetCountColorRef.
    for (int i = 0; i < kCountColors; ++i) SetCountColor(i, s.color_table.color[i]);
  }
  Loader(p, "CROSSHAIRS").Bool("SHOW", s.crosshairs.show, 0);
  {
    Loader l(p, "CAPTURE_OPTIONS");
    VisitCaptureOptions(l, s.capture_options);
    // Resolved here rather than as a key default, so the folder is looked up only when none is
    // stored.
    if (s.capture_options.folder.empty()) s.capture_options.folder = GetPicturesFolder();
  }
  {
    Loader l(p, "GRID");
    VisitGrid(l, s.grid);
  }
  {
    Loader l(p, "INCREMENTS");
    VisitIncrements(l, s.increments);
  }
  Loader(p, "STILL_FFC").Int("RADIUS", s.still_ffc.radius, 31, 3, 256);
  {
    Loader l(p, "UNSHARP");
    VisitUnsharp(l, s.unsharp);
  }
  Loader(p, "SAC").Int("PARAMETER", s.sac.parameter, 80, 1, 200);
  {
    Loader l(p, "PRINT_OPTIONS");
    VisitPrintOptions(l, s.print_options);
  }
  {
    Loader l(p, "MEASURE_OPTIONS");
    VisitMeasureOptions(l, s.measure_options);
  }
  // Each style needs its built-in values before LoadStyle runs, since that function changes
  // nothing for a style that is not custom.
  for (int i = 0; i < kAnnotationStyles; ++i) s.annotation_styles[i] = BuiltInAnnotationStyle(i);
  for (int i = 0; i < kAnnotationStyles; ++i) LoadStyle(p, i, s.annotation_styles[i]);
  {
    Loader l(p, "PROJECT");
    ProjectSettings& t = s.project;
    VisitProject(l, t);
    // With no path stored ReadProjectLogo is not called, so a logo from an earlier load has to be
    // removed here.
    t.logo_width = t.logo_height = 0;
    t.logo_pixels.clear();
    // A logo that cannot be read also loses its path, and the next save then stores an empty one.
    if (!t.overlay_string.empty() && !ReadProjectLogo(t.overlay_string, t.logo_width, t.logo_height, t.logo_pixels)) {
      t.overlay_string.clear();
    }
  }
  LoadStains(p, s.stains);
  LoadChannels(p, s.channels);
  Loader(p, "OPERATION").Int("SCREEN_GAMMA", s.operation.screen_gamma, 100, 1, 400);
  if (live.apply_screen_gamma) live.apply_screen_gamma(s.operation.screen_gamma);
}

// The record is not const because the live values are copied into it before each section is
// written. Returns whether the batch reached the profile.
bool SaveSettings(CKp9Settings& s, const LiveSettingsObjects& live, Profile& p) {
  Profile::Batch batch(p);  // hundreds of keys: one rewrite of the file
  {
    // The table may have been changed since loading; without this pull the save would store the
    // old curve.
    if (live.lut) PullLut(*live.lut, s.lut);
    Saver w(p, "LUT");
    VisitLut(w, s.lut);
  }
  {
    if (live.overlay) {
      // The overlay's own switches and placement win over the record, just as the table's values
      // do above.
      s.bitmap_overlay.apply_to_preview = live.overlay->on_preview;
      s.bitmap_overlay.apply_to_capture = live.overlay->on_capture;
      s.bitmap_overlay.location = live.overlay->placement;
    }
    Saver w(p, "BITMAP_OVERLAY");
    VisitBitmapOverlay(w, s.bitmap_overlay);
  }
  {
    for (int i = 0; i < kCountColors; ++i) s.color_table.color[i] = GetCountColorRef(i);
    Saver w(p, "COLOR_TABLE");
    VisitColorTable(w, s.color_table);
  }
  // Written directly, without the 0 or 1 normalising of Bool; the load does that.
  Saver(p, "CROSSHAIRS").Put("SHOW", s.crosshairs.show);
  {
    Saver w(p, "CAPTURE_OPTIONS");
    VisitCaptureOptions(w, s.capture_options);
  }
  {
    Saver w(p, "GRID");
    VisitGrid(w, s.grid);
  }
  {
    Saver w(p, "INCREMENTS");
    VisitIncrements(w, s.increments);
  }
  Saver(p, "STILL_FFC").Put("RADIUS", s.still_ffc.radius);
  {
    Saver w(p, "UNSHARP");
    VisitUnsharp(w, s.unsharp);
  }
  Saver(p, "SAC").Put("PARAMETER", s.sac.parameter);
  {
    Saver w(p, "PRINT_OPTIONS");
    VisitPrintOptions(w, s.print_options);
  }
  {
    Saver w(p, "MEASURE_OPTIONS");
    VisitMeasureOptions(w, s.measure_options);
  }
  for (int i = 0; i < kAnnotationStyles; ++i) SaveStyle(p, i, s.annotation_styles[i]);
  {
    Saver w(p, "PROJECT");
    VisitProject(w, s.project);
  }
  SaveStains(p, s.stains);
  SaveChannels(p, s.channels);
  // The success is kept in a variable because the screen gamma still has to be put back before
  // returning.
  const bool written = batch.Commit();
  // Returns the display to 100, the value a profile without the key also gives. The user's gamma
  // is not written by this function; SaveScreenGamma stores it.
  if (live.apply_screen_gamma) live.apply_screen_gamma(100);
  return written;
}

// The camera's name is the section name, so each camera keeps its own exposure list and preset.
void LoadCameraSettings(const std::string& cameraName, CameraSettings& camera, Profile& p) {
  Loader l(p, cameraName);
  l.Milli("ALTERNATE_EXPOSURE_TIME", camera.alternate_exposure_time, 300000, 0, INT32_MAX);
  l.Milli("ALTERNATE_GAIN", camera.alternate_gain, 1000, 0, INT32_MAX);
  // The list length is bounded before the loop, and the old list is cleared so that loading again
  // replaces it.
  const int n = BoundedCount(l.Get("ALTERNATE_LIST_LENGTH", 0), kMaxAlternates);
  camera.alternates.clear();
  for (int i = 0; i < n; ++i) {
    CAlternate a;
    VisitPair(l, a, i);
    camera.alternates.push_back(std::move(a));
  }
  // -1 is both the default and the lowest value accepted. There is no upper limit related to the
  // number of presets.
  l.Int("PRESET_INDEX", camera.preset_index, -1, -1, INT32_MAX);
}

void SaveCameraSettings(const std::string& cameraName, const CameraSettings& camera, Profile& p) {
  Saver w(p, cameraName);
  // The zeros stand in for a default and range that Saver ignores; the limits that matter are in
  // LoadCameraSettings.
  w.Milli("ALTERNATE_EXPOSURE_TIME", camera.alternate_exposure_time, 0, 0, 0);
  w.Milli("ALTERNATE_GAIN", camera.alternate_gain, 0, 0, 0);
  w.Put("ALTERNATE_LIST_LENGTH", static_cast<int>(camera.alternates.size()));
  for (int i = 0; i < static_cast<int>(camera.alternates.size()); ++i) {
    VisitPair(w, camera.alternates[i], i);
  }
  w.Put("PRESET_INDEX", camera.preset_index);
}

// Anything below -1 becomes -1. The index has no upper limit here, so a caller has to compare it
// with its own list.
int LoadCompressorIndex(Profile& p) { return std::max(p.GetProfileInt("COMPRESSOR", "INDEX", -1), -1); }
void SaveCompressorIndex(int index, Profile& p) { p.WriteProfileInt("COMPRESSOR", "INDEX", index); }
int LoadQuickDraw(Profile& p) { return p.GetProfileInt("DRAW", "QUICK", 0) != 0 ? 1 : 0; }
void SaveQuickDraw(int quick, Profile& p) { p.WriteProfileInt("DRAW", "QUICK", quick); }
// A stored index outside 0 to 4 moves to the nearer end.
int LoadJpegQualityIndex(Profile& p) { return std::clamp(p.GetProfileInt("JPEG", "QUALITY_INDEX", 0), 0, 4); }
void SaveJpegQualityIndex(int index, Profile& p) { p.WriteProfileInt("JPEG", "QUALITY_INDEX", index); }
// A stored zero or negative limit becomes 1 millisecond; a missing key gives 500.
int LoadTimeLimit(Profile& p) { return std::max(p.GetProfileInt("OPERATION", "TIME_LIMIT", 500), 1); }
void SaveTimeLimit(int milliseconds, Profile& p) { p.WriteProfileInt("OPERATION", "TIME_LIMIT", milliseconds); }
int LoadStepCount(Profile& p) { return std::clamp(p.GetProfileInt("OPERATION", "STEP_COUNT", 6), 1, 16); }
void SaveStepCount(int steps, Profile& p) { p.WriteProfileInt("OPERATION", "STEP_COUNT", steps); }
// Limits the value while saving, to the same 1 to 400 that LoadSettings applies to this key when
// it reads it.
void SaveScreenGamma(int gamma, Profile& p) {
  p.WriteProfileInt("OPERATION", "SCREEN_GAMMA", std::clamp(gamma, 1, 400));
}

// Starts from a fresh record and shares its keys with the save function through
// VisitMultispectral.
MultispectralSettings LoadMultispectralSettings(Profile& p) {
  MultispectralSettings s;
  Loader l(p, "MULTISPECTRAL");
  VisitMultispectral(l, s);
  return s;
}

void SaveMultispectralSettings(const MultispectralSettings& s, Profile& p) {
  Saver w(p, "MULTISPECTRAL");
  VisitMultispectral(w, s);
}

// Only the count is set to 0. Other keys in the section stay in the profile.
void ResetColocalZoomPercentages(Profile& p) { p.WriteProfileInt("COLOCAL_ZOOM_PERCENTAGES", "COUNT", 0); }

// A missing key counts as 1, so a new profile reports a first instance until 0 is saved.
int LoadFirstInstance(Profile& p) { return p.GetProfileInt("Settings", "FirstInstance", 1) != 0 ? 1 : 0; }
bool SaveFirstInstance(int first, Profile& p) { return p.WriteProfileInt("Settings", "FirstInstance", first); }
int LoadMainWindowMaximized(Profile& p) {
  // Without a stored value the main window starts maximized.
  return p.GetProfileInt("Settings", "MainWindowMaximized", 1) != 0 ? 1 : 0;
}
void SaveMainWindowMaximized(int maximized, Profile& p) {
  p.WriteProfileInt("Settings", "MainWindowMaximized", maximized);
}

}  // namespace kp
