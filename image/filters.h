#pragma once
// Enhancement and correction filters of the still image.
//
// Float-plane forms work in place on values 0..1 (a byte plane divided by
// 255); their results may leave 0..1 and are clamped when converted back to
// bytes. The CBytePlane methods of the same names (planes.h) wrap them.
//
// Planar-image forms follow the conventions of colour_ops.h: src is read, dst
// (a same-format copy of src) is written, masks and calibration are never
// touched, a refused parameter leaves dst as the copy. EdgeEnhance ..
// Deblur run on the grey plane or on the HSV value plane of a colour image;
// Denoise and RemoveBadPixels run on every colour plane in bytes.
#include "image/planar_image.h"
#include "image/planes.h"

namespace kp {

// ---------------------------------------------------------------- float planes

// I - weight * Laplacian(I) * W, with W the 5 x 5 mean of the gradient
// magnitude stretched to 0..1, plus 1 (1 on flat areas, 2 on the strongest
// edges).
void EdgeEnhance(CFloatPlane& plane, float weight);

// Removes the illumination shading: the Gaussian (half-width radius +
// radius / 2, sigma radius) above its own minimum is subtracted and the rest
// stretched to 0..1. A plane with a side not larger than twice the half-width
// + 1 is not blurred, so the difference is uniform and the result all 0.
void FlatField(CFloatPlane& plane, int radius);

// Unsharp mask with a (2 radius + 1)-square moving average B:
// latitude * B + boost * (I - B) * M, M = 1 - combine * (1 - B / max B),
// stretched to 0..1.
void Unsharp(CFloatPlane& plane, float latitude, float boost, float combine, int radius);

// Removes the low-pass rest of a Laplacian pyramid of `levels` levels (on the
// mirror-padded plane), clips negatives, scales the maximum to 1 and takes the
// square root. levels < 1 changes nothing.
void Darkfield(CFloatPlane& plane, int levels);

// Amplitude depletion: every Fourier coefficient set to unit magnitude (phase
// kept; those below 0.0001 times the zero-frequency term to 0), transformed
// back and stretched to 0..1. A plane whose sum is below 1 is left as it is.
void RevealTexture(CFloatPlane& plane);

// Spherical-aberration correction on a Laplacian pyramid of `levels` levels:
// the low-pass rest times coarseGain, band j (0 the finest) times
// coarseGain^(j / levels) * fineGain^(1 - j / levels), every band
// PowerCompress'ed with exponent (below 1 lifts weak detail), rebuilt. No
// normalisation. levels < 1 changes nothing.
void Deblur(CFloatPlane& plane, int levels, float coarseGain, float fineGain, float exponent);

// ---------------------------------------------------------------- planar images

void EdgeEnhance(const CPlanarImage& src, CPlanarImage& dst, float weight);
void FlatField(const CPlanarImage& src, CPlanarImage& dst, int radius);
void Unsharp(const CPlanarImage& src, CPlanarImage& dst, float latitude, float boost, float combine, int radius);
void Darkfield(const CPlanarImage& src, CPlanarImage& dst, int levels);
void RevealTexture(const CPlanarImage& src, CPlanarImage& dst);
void Deblur(const CPlanarImage& src, CPlanarImage& dst, int levels, float coarseGain, float fineGain, float exponent);

// Smoothing of every colour plane with a window (2a + 1) wide and (2b + 1)
// high, edges replicated: kind 0 box mean, kind 1 Gaussian with the sigma
// OpenCV derives from the window, kind 2 median over (2a + 1) x (2a + 1).
// Refused for another kind or a negative half-size.
void Denoise(const CPlanarImage& src, CPlanarImage& dst, int a, int b, int kind);

// Every colour byte p whose (2a + 1)-square median M satisfies |p - M| > threshold
// is replaced by M. Refused for a < 0.
void RemoveBadPixels(const CPlanarImage& src, CPlanarImage& dst, int a, int threshold);

}  // namespace kp
