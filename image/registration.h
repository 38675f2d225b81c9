#pragma once
// Matching and pasting primitives of the Field Group compositions: where a
// neighbouring tile continues an image (mosaic joins), the small shift between
// two exposures of one scene (multi-focus), and the blends of placed images.
//
// Scores are mean squared differences of 8-bit colour planes in integer
// arithmetic: lower is better, kNoMatch (65536, above any real score) means
// that the two cannot be compared. Masks never take part.
//
// The members MeanSquaredDifference, PastePlane, BlendColumns and BlendRows
// of CPlanarImage are defined with these functions.
#include <vector>

#include "image/planar_image.h"
#include "image/planes.h"

namespace kp {

inline constexpr int kNoMatch = 65536;

// other (same width, height and channels as image) shifted by (dx, dy):
// image pixel (x, y) is compared with other pixel (x - dx, y - dy) over the
// overlap; the sum of squared differences over all channels divided by
// channels * overlap area. kNoMatch unless |dx| < width, |dy| < height and the
// formats agree.
int OverlapDifference(const CPlanarImage& image, const CPlanarImage& other, int dx, int dy);

// Template choice on float planes (values 0..1, all of one size); gradient
// energy is the sum over the planes of SobelX(3)^2 + SobelY(3)^2.
// Top offset of the side x side window of a vertical strip (planes of width
// side) with the largest gradient energy; the first of equal windows wins.
// 0 when the strip is not longer than side.
int TexturedWindowDown(const std::vector<CFloatPlane>& strip, int side);
// Left offset of the side x side window of a horizontal strip (planes of
// height side), likewise.
int TexturedWindowAcross(const std::vector<CFloatPlane>& strip, int side);
// Top-left corner (left, top) of the side x side square centred on the point
// of largest box-averaged gradient energy within rangeX + side / 2 + margin
// (rangeY likewise) of the borders; the image centre when no point there has
// energy above 0.
void TexturedSquare(const std::vector<CFloatPlane>& planes, int rangeX, int rangeY, int side, int margin, int& left,
                    int& top);

// Where other's left edge continues image (tiles of one size and channel
// count): other's column 0 lies on image column dx, other's row 0 on image
// row dy. The template is a textured side x side square of other's first
// columns, searched from column startColumn and within +-range rows.
// (0, 0) when the sizes make no search possible.
void FindJoinRight(const CPlanarImage& image, const CPlanarImage& other, int startColumn, int range, int side, int& dx,
                   int& dy);
// Where other's top edge continues image, searched from row startRow and
// within +-range columns; as FindJoinRight.
void FindJoinBelow(const CPlanarImage& image, const CPlanarImage& other, int startRow, int range, int side, int& dx,
                   int& dy);

// The shift (dx, dy) of other against image within +-rangeX and +-rangeY:
// other's content at p is image's content at p + (dx, dy). With side > 0 a
// textured side x side template of other (margin pixels further from the
// borders) is matched; with side 0 the whole overlap is compared. (0, 0) when
// both ranges are 0 or nothing could be compared.
void FindShift(const CPlanarImage& image, const CPlanarImage& other, int& dx, int& dy, int rangeX, int rangeY, int side,
               int margin);

}  // namespace kp
