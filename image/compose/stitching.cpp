/*
 * Turns the fields of a group into one image or a set of crops by driving a C-style library
 * through opaque handles. Each composition checks the group's common format, makes a library
 * handle and then feeds it field planes. Panorama and shift correction share a path: offsets
 * between neighbours are measured, PlaceFields sums them to positions, and the union or
 * intersection of the rectangles decides the output. The caller's output argument is assigned in
 * the last step, so a failed run leaves it as it was.
 */
#include "image/compose/stitching.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/image_files.h"
#include "platform/tesselib/tesselib.h"

namespace kp {

namespace {

struct Format {
  int count = 0, width = 0, height = 0, channels = 0;
  double xInterval = 1.0, yInterval = 1.0, magnification = 100.0;
};

// The calibration keeps the defaults of Format when field 0 yields no image; callers use f only
// after a true return.
bool ReadFormat(const CFieldGroup& group, Format& f) {
  if (!group.AllSameSize(2)) return false;
  f.count = group.GetCount();
  group.GetFieldSize(0, f.width, f.height, f.channels);
  if (auto first = group.GetImage(0)) first->GetCalibration(f.xInterval, f.yInterval, f.magnification);
  return true;
}

// Frees the library handle on each way out of a composition, early returns included. Keep it a
// local and do not copy it: each copy would call remove on the same pointer.
struct Handle {
  void* p = nullptr;
  void (*remove)(void*) = nullptr;
  ~Handle() {
    if (p) remove(p);
  }
};

// Offsets of every field to its predecessor, measured by `measure`.
template <class Measure>
StitchStatus MeasureOffsets(const CFieldGroup& group, const Format& f, void* handle, Measure measure,
                            std::vector<double>& dx, std::vector<double>& dy) {
  dx.assign(static_cast<std::size_t>(f.count - 1), 0.0);
  dy.assign(static_cast<std::size_t>(f.count - 1), 0.0);
  for (int i = 1; i < f.count; ++i) {
    // Plane 0 alone is measured, and entry i - 1 receives the step from field i - 1 to field i.
    if (!measure(handle, group.GetPlane(i - 1, 0), group.GetPlane(i, 0), &dx[i - 1], &dy[i - 1])) {
      return StitchStatus::kNotAligned;
    }
  }
  return StitchStatus::kOk;
}

}  // namespace

// Example: dx {-10.6, -10.6} and width 640 give x {0, -10, -21}, left -21 and right 640; the span
// of 661 becomes 664.
FieldPlacement PlaceFields(const std::vector<double>& dx, const std::vector<double>& dy, int width, int height) {
  FieldPlacement p;
  // At least one field remains even for empty offsets, so the min and max searches below have an
  // element to point at.
  const std::size_t n = std::min(dx.size(), dy.size()) + 1;
  p.x.assign(n, 0);
  p.y.assign(n, 0);
  double sx = 0.0, sy = 0.0;
  for (std::size_t i = 1; i < n; ++i) {
    sx += dx[i - 1];
    sy += dy[i - 1];
    // The sum is truncated, not each step, so lost fractions do not pile up: three steps of 0.6
    // end at 1, not 0.
    p.x[i] = static_cast<int>(std::trunc(sx));
    p.y[i] = static_cast<int>(std::trunc(sy));
  }
  const int left = *std::min_element(p.x.begin(), p.x.end());
  const int top = *std::min_element(p.y.begin(), p.y.end());
  const long long right = static_cast<long long>(*std::max_element(p.x.begin(), p.x.end())) + width;
  const long long bottom = static_cast<long long>(*std::max_element(p.y.begin(), p.y.end())) + height;
  p.left = left;
  p.top = top;
  const long long w = (right - left + 7) / 8 * 8, h = (bottom - top + 7) / 8 * 8;
  // The cap, itself a multiple of 8, keeps the cast within int when fields lie very far apart.
  p.width = static_cast<int>(std::min<long long>(w, 1LL << 30));
  p.height = static_cast<int>(std::min<long long>(h, 1LL << 30));
  return p;
}

StitchStatus ComposePanorama(const CFieldGroup& group, std::unique_ptr<CPlanarImage>& result) {
  Format f;
  if (!ReadFormat(group, f)) return StitchStatus::kNeedTwoFields;
  Handle stitcher{create_stitcher(f.width, f.height, f.channels), remove_stitcher};
  if (!stitcher.p) return StitchStatus::kNoHandle;
  std::vector<double> dx, dy;
  if (StitchStatus s = MeasureOffsets(group, f, stitcher.p, stitcher_align, dx, dy); s != StitchStatus::kOk) return s;

  const FieldPlacement place = PlaceFields(dx, dy, f.width, f.height);
  if (!AcceptableFileImageSize(place.width, place.height)) return StitchStatus::kTooLarge;
  auto canvas = std::make_unique<CPlanarImage>();
  canvas->Create(place.width, place.height, f.channels, nullptr, f.xInterval, f.yInterval, f.magnification);
  for (int c = 0; c < f.channels; ++c) std::memset(canvas->GetPlane(c), 255, canvas->GetPlaneSize());
  for (int i = 0; i < f.count; ++i) {
    // Subtracting the union's corner makes offsets start at 0: with left -21, field 0 lands at
    // column 21.
    const int ox = place.x[i] - place.left, oy = place.y[i] - place.top;
    for (int c = 0; c < f.channels; ++c) {
      const std::uint8_t* src = group.GetPlane(i, c);
      std::uint8_t* dst = canvas->GetPlane(c);
      for (int r = 0; r < f.height; ++r) {
        std::memcpy(dst + static_cast<std::size_t>(oy + r) * place.width + ox,
                    src + static_cast<std::size_t>(r) * f.width, static_cast<std::size_t>(f.width));
      }
    }
  }
  result = std::move(canvas);
  return StitchStatus::kOk;
}

StitchStatus ComposeLibraryFocus(const CFieldGroup& group, std::unique_ptr<CPlanarImage>& result) {
  Format f;
  if (!ReadFormat(group, f)) return StitchStatus::kNeedTwoFields;
  // One fuser, one colour plane after another: the planes fuse on their
  // own, so one set of pyramids serves them all (the fields are in memory).
  Handle fuser{create_fuser(f.width, f.height), remove_fuser};
  if (!fuser.p) return StitchStatus::kNoHandle;
  auto image = std::make_unique<CPlanarImage>();
  image->Create(f.width, f.height, f.channels, nullptr, f.xInterval, f.yInterval, f.magnification);
  // For each plane the basis from field 0 comes first, then the other slices, then the output; a
  // refusal at any of them is reported as kNoHandle.
  for (int c = 0; c < f.channels; ++c) {
    if (!fuser_set_basis(fuser.p, group.GetPlane(0, c))) return StitchStatus::kNoHandle;
    for (int i = 1; i < f.count; ++i) {
      if (!fuser_add_slice(fuser.p, group.GetPlane(i, c))) return StitchStatus::kNoHandle;
    }
    if (!fuser_out_final(fuser.p, image->GetPlane(c), 0, 0)) return StitchStatus::kNoHandle;
  }
  result = std::move(image);
  return StitchStatus::kOk;
}

StitchStatus ComputeShiftCorrection(const CFieldGroup& group, std::vector<std::unique_ptr<CPlanarImage>>& crops) {
  Format f;
  if (!ReadFormat(group, f)) return StitchStatus::kNeedTwoFields;
  Handle displacer{create_displacer(f.width, f.height, f.channels), remove_displacer};
  if (!displacer.p) return StitchStatus::kNoHandle;
  std::vector<double> dx, dy;
  if (StitchStatus s = MeasureOffsets(group, f, displacer.p, displacer_shift, dx, dy); s != StitchStatus::kOk) {
    return s;
  }
  const FieldPlacement place = PlaceFields(dx, dy, f.width, f.height);
  // Intersection of all field rectangles.
  const int left = *std::max_element(place.x.begin(), place.x.end());
  const int top = *std::max_element(place.y.begin(), place.y.end());
  const int right = *std::min_element(place.x.begin(), place.x.end()) + f.width;
  const int bottom = *std::min_element(place.y.begin(), place.y.end()) + f.height;
  // Rounded down, so the crop stays inside the overlap: 619 becomes 616. Fields without overlap
  // give 0 and fail the size test.
  const int w = right > left ? (right - left) / 8 * 8 : 0;
  const int h = bottom > top ? (bottom - top) / 8 * 8 : 0;
  if (w < 128 || h < 128) return StitchStatus::kAreaTooSmall;

  std::vector<std::unique_ptr<CPlanarImage>> out;
  for (int i = 0; i < f.count; ++i) {
    auto field = group.GetImage(i);
    if (!field) return StitchStatus::kNeedTwoFields;
    // left is the largest x, so the origin within a field is never negative: for fields at 0 and
    // -21 the crop starts at columns 0 and 21.
    out.push_back(field->Crop(left - place.x[i], top - place.y[i], w, h));
  }
  crops = std::move(out);
  return StitchStatus::kOk;
}

}  // namespace kp
