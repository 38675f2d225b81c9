#pragma once
/*
 * tesselib: the stitching and focus-fusion library's C interface.
 *
 * Conventions shared by every function
 * - Images are planar 8-bit pixels, rows top to bottom without padding: a field of `channels`
 *   planes is channels x width x height bytes, plane after plane (R, G, B for colour). A fuser works
 *   on single planes of width x height bytes. The caller owns every buffer; the library keeps no
 *   pointer past the call.
 * - A handle is an opaque pointer made by create_*, null on failure (sides below 16 or above
 *   65536, channels other than 1 and 3, or no memory), and freed by the matching remove_*.
 *   remove_* accepts null.
 * - Functions that measure or fuse return 1 on success and 0 on failure; on failure their
 *   out-values are left untouched. They never throw.
 * - Offsets are in pixels, x to the right and y towards later rows: the current field's content at
 *   pixel p is the previous field's content at p + (dx, dy), that is the current field lies at
 *   (dx, dy) when the previous one lies at (0, 0). Results are sub-pixel, in steps of 1/64 pixel.
 * - A handle is used by one thread at a time; distinct handles may be used at once.
 */

#define TESSELIB_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- stitcher: where an overlapping tile lies against its predecessor ---- */

TESSELIB_API void* create_stitcher(int width, int height, int channels);
/* The offset of `current` against `previous`, searched over every position at which the two
 * overlap by at least 1/16 of each side (at least 8 pixels). 0 when no position matches
 * (featureless or unrelated fields). */
TESSELIB_API int stitcher_align(void* stitcher, const unsigned char* previous, const unsigned char* current, double* dx,
                                double* dy);
TESSELIB_API void remove_stitcher(void* stitcher);

/* ---- fuser: one sharp plane from a focus series ---- */

TESSELIB_API void* create_fuser(int width, int height);
/* Starts a new fusion with `plane` as the first slice. 0 on failure (the fuser then holds nothing). */
TESSELIB_API int fuser_set_basis(void* fuser, const unsigned char* plane);
/* Adds the next slice; 0 without a basis. */
TESSELIB_API int fuser_add_slice(void* fuser, const unsigned char* plane);
/* Writes the fused plane (width x height bytes); the two trailing arguments must be 0. 0 without a
 * basis. The fusion may be continued afterwards. */
TESSELIB_API int fuser_out_final(void* fuser, unsigned char* output, int reserved1, int reserved2);
TESSELIB_API void remove_fuser(void* fuser);

/* ---- displacer: drift between successive fields of one scene ---- */

TESSELIB_API void* create_displacer(int width, int height, int channels);
/* The shift of `current` against `previous` as for stitcher_align, searched among shifts of at most
 * half of each side. 0 when nothing matches. */
TESSELIB_API int displacer_shift(void* displacer, const unsigned char* previous, const unsigned char* current,
                                 double* dx, double* dy);
TESSELIB_API void remove_displacer(void* displacer);

#ifdef __cplusplus
}
#endif
