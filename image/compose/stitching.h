#pragma once
// The Field Group compositions that run on the stitching library: the
// panorama, the library's multi-focus composition and the shift correction
// for stereo microscopes. Each reads a store of at least two fields of one
// format and hands the library pointers straight into the store's pool.
//
// Results carry field 0's X and Y sampling intervals and magnification.
// Nothing here shows a message: the caller turns the status into one.
//
// User-interface thread (the store is not locked).
#include <memory>
#include <vector>

#include "image/field_group.h"
#include "image/planar_image.h"

namespace kp {

enum class StitchStatus {
  kOk,
  kNeedTwoFields,  // fewer than two fields, or mixed formats
  kNoHandle,       // the library could not make its stitcher, fuser or displacer
  kNotAligned,     // the library could not find where a field lies
  kTooLarge,       // the fields' union is larger than an image may be
  kAreaTooSmall,   // the common area is under 128 pixels either way
};

// Integer positions of fields from their offsets to their predecessors:
// running sums, each truncated towards zero; field 0 at (0, 0).
struct FieldPlacement {
  std::vector<int> x, y;
  // The union of all width x height rectangles: left, top and its sides
  // rounded up to multiples of 8.
  int left = 0, top = 0, width = 0, height = 0;
};
FieldPlacement PlaceFields(const std::vector<double>& dx, const std::vector<double>& dy, int width, int height);

// A white canvas covering every field, the fields pasted in order (later ones
// over earlier ones).
StitchStatus ComposePanorama(const CFieldGroup& group, std::unique_ptr<CPlanarImage>& result);
// Every colour plane fused on its own over the fields in order.
StitchStatus ComposeLibraryFocus(const CFieldGroup& group, std::unique_ptr<CPlanarImage>& result);
// Crops of every field to the area common to all after their measured drift,
// sides cut to multiples of 8, in field order. The caller replaces the fields
// by them.
StitchStatus ComputeShiftCorrection(const CFieldGroup& group, std::vector<std::unique_ptr<CPlanarImage>>& crops);

}  // namespace kp
