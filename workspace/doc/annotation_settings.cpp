/*
 * Copies annotation styles and project tags between the saved settings and the drawing model, in
 * both directions. Each Exchange function lists its field pairs once and the toModel flag picks
 * the side to write, so loading and storing cover the same fields. AdoptAnnotationSettings and
 * StoreAnnotationSettings work on the shared DrawStyles and DrawTagSettings, while the remaining
 * converters work on objects given by the caller.
 */
#include "workspace/doc/annotation_settings.h"

namespace kp {

namespace {

// One field list serves both directions: toModel copies profile -> drawing model.
template <class P, class M>
void Pass(bool toModel, P& profile, M& model) {
  // The casts let the two sides differ in type. Where a number meets a bool, 5 becomes true and
  // comes back as 1.
  if (toModel)
    model = static_cast<M>(profile);
  else
    profile = static_cast<P>(model);
}

void ExchangeFont(bool toModel, LogFont& a, DrawFont& f) {
  Pass(toModel, a.height, f.height);
  Pass(toModel, a.width, f.width);
  Pass(toModel, a.escapement, f.escapement);
  Pass(toModel, a.orientation, f.orientation);
  Pass(toModel, a.weight, f.weight);
  Pass(toModel, a.italic, f.italic);
  Pass(toModel, a.underline, f.underline);
  Pass(toModel, a.strike_out, f.strike_out);
  Pass(toModel, a.char_set, f.char_set);
  Pass(toModel, a.out_precision, f.out_precision);
  Pass(toModel, a.clip_precision, f.clip_precision);
  Pass(toModel, a.quality, f.quality);
  Pass(toModel, a.pitch_and_family, f.pitch_and_family);
  // The face name goes through a setter and a getter, so Pass, which needs a reference to each
  // side, cannot handle it.
  if (toModel)
    f.SetFaceName(a.face_name);
  else
    a.face_name = f.FaceName();
}

void ExchangeStyle(bool toModel, AnnotationStyle& a, DrawStyle& d) {
  Pass(toModel, a.round, d.round);
  Pass(toModel, a.shine, d.shine);
  Pass(toModel, a.line_width, d.line_width);
  Pass(toModel, a.line_style, d.line_style);
  Pass(toModel, a.line_color, d.line_color);
  Pass(toModel, a.fill_color, d.fill_color);
  Pass(toModel, a.arrow_head_width, d.head_width);
  Pass(toModel, a.arrow_head_style, d.head_style);
  Pass(toModel, a.arrow_tail_width, d.tail_width);
  Pass(toModel, a.arrow_tail_style, d.tail_style);
  Pass(toModel, a.text_color, d.text_color);
  Pass(toModel, a.text_bound, d.text_bound);
  Pass(toModel, a.text_align, d.text_align);
  ExchangeFont(toModel, a.font, d.font);
}

// Some pairs differ in name: filename goes with filename_enable and overlay_string with logo_path.
// A new field must be listed here to travel in either direction.
void ExchangeProject(bool toModel, ProjectSettings& p, TagSettings& t) {
  Pass(toModel, p.date_enable, t.date_enable);
  Pass(toModel, p.time_enable, t.time_enable);
  Pass(toModel, p.title_enable, t.title_enable);
  Pass(toModel, p.user_enable, t.user_enable);
  Pass(toModel, p.project_enable, t.project_enable);
  Pass(toModel, p.overlay_enable, t.overlay_enable);
  Pass(toModel, p.filename, t.filename_enable);
  Pass(toModel, p.project_string, t.project);
  Pass(toModel, p.title_string, t.title);
  Pass(toModel, p.user_string, t.user);
  Pass(toModel, p.date_format, t.date_format);
  Pass(toModel, p.time_format, t.time_format);
  Pass(toModel, p.full_path, t.full_path);
  Pass(toModel, p.hide_inactive, t.hide_inactive);
  Pass(toModel, p.tags_enabled, t.tags_enabled);
  Pass(toModel, p.overlay_string, t.logo_path);
  Pass(toModel, p.logo_width, t.logo_width);
  Pass(toModel, p.logo_height, t.logo_height);
  Pass(toModel, p.logo_pixels, t.logo_pixels);
}

}  // namespace

void AdoptAnnotationSettings(const CKp9Settings& settings) {
  // The exchange functions take both sides as non-const references, so the const source is copied
  // first, although this direction only reads it.
  CKp9Settings copy = settings;
  for (int i = 0; i < kStyleCount && i < kAnnotationStyles; ++i)
    ExchangeStyle(true, copy.annotation_styles[i], DrawStyles()[i]);
  ExchangeProject(true, copy.project, DrawTagSettings());
}

// Overwrites only the listed fields; the rest of the settings keep their values.
void StoreAnnotationSettings(CKp9Settings& settings) {
  for (int i = 0; i < kStyleCount && i < kAnnotationStyles; ++i)
    ExchangeStyle(false, settings.annotation_styles[i], DrawStyles()[i]);
  ExchangeProject(false, settings.project, DrawTagSettings());
}

void TagSettingsFromProject(const ProjectSettings& project, TagSettings& tags) {
  ProjectSettings copy = project;
  ExchangeProject(true, copy, tags);
}

// Fills the capture fields and the scale, none of which TagSettingsFromProject touches, so the two
// can be called on the same tags in either order.
void TagSettingsFromCapture(const CaptureOptions& capture, double micronsPerPixel, TagSettings& tags) {
  // Only the value 1 sets this flag, while the name check and auto number flags take a nonzero
  // value as true.
  tags.capture_to_group_only = capture.to == 1;
  tags.capture_verify_name = capture.verify_file_name != 0;
  tags.capture_folder = capture.folder;
  tags.capture_title = capture.name;
  tags.capture_extension = capture.extension;
  tags.capture_auto_number = capture.increment_file_name != 0;
  tags.capture_counter = capture.count;
  tags.microns_per_pixel = micronsPerPixel;
}

// base comes by value and is returned with the listed fields replaced, so its other fields survive
// and the caller's own object is unchanged.
ProjectSettings ProjectFromTagSettings(const TagSettings& tags, ProjectSettings base) {
  TagSettings copy = tags;
  ExchangeProject(false, base, copy);
  return base;
}

}  // namespace kp
