#pragma once
// A histogram of 8-bit values per colour channel and its bar picture.
//
// The application owns its histograms and lends one to the camera object,
// which fills it from live frames; the application fills the other from its
// own images and reads the public members to draw the picture.
// Locking: `counts`, `type`, `total` and `image` are guarded by `lock`.
// A reader enters it while it copies them. `lock` is not re-entrant: do not
// call a method of this object while holding it.
#include <cstdint>
#include <mutex>
#include <vector>

#include "pellcam/pellcam_export.h"
#include "pellcam/pellcam_types.h"

namespace pellcam {

// A 24-bit memory surface standing in for a device context: `height` rows of
// `stride` bytes, the first row at the top, pixels blue, green, red. Not owned.
struct DrawSurface {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The client area of the window a picture is centred in.
struct ClientArea {
  int width = 0;
  int height = 0;
};

class PELLCAM_API CHistogram {
 public:
  // binWidth values per bin; bins = 256 / binWidth. Widths outside 1..128
  // are taken as the nearest of those (at least two bins).
  explicit CHistogram(int binWidth = 2);
  ~CHistogram();
  CHistogram(const CHistogram&) = delete;
  CHistogram& operator=(const CHistogram&) = delete;

  // Clears counts and picture, type and total 0, without taking the lock.
  void Init();

  // Each Generate first clears counts and picture (type 0, total 0), then
  // counts and draws the bars: a bin of count c is min(bins - 1,
  // c * bins * 20 / total) rows high, from row 0 (the bottom row) upwards, in
  // the channel's byte (red third, green second, blue first; all three for
  // grey). Nothing is counted or drawn for an empty picture.
  //
  // `count` packed pixels, blue, green, red: all three channels, type 3.
  void Generate(const RGBTRIPLE* pixels, int count);
  // Planes of width * height bytes one after another: type 3, three planes
  // (red, green, blue) drawn in colour; type 1, one plane drawn white; any
  // other type counts nothing.
  void Generate(const uint8_t* planes, int width, int height, int type);
  // A device-independent bitmap with rows padded to 4 bytes (|biHeight| rows
  // counted). 24 bits: type 3, all channels counted, drawn: `selector` 3 all,
  // 2 red, 1 green, 0 blue (others none). 8 bits: type 1, white bars. Other
  // depths leave the histogram empty.
  void Generate(const BITMAPINFOHEADER* header, const uint8_t* bits, int selector);

  // Percentile bounds of the three channels' counts summed per bin, in
  // 0..1 of the bin range: with T = trunc(fraction * all counts), *low is
  // the first bin from the bottom whose running sum exceeds T, *high the
  // first from the top; / (bins - 1). When no bin qualifies, *low is
  // bins / (bins - 1) and *high is -1 / (bins - 1).
  void Stretch(float fraction, float* low, float* high);

  // When something has been counted, copies the bar picture unscaled onto
  // `dc` with its top-left corner at (x, y), or centred in `window` when one
  // is given; clipped to the surface.
  void Present(const ClientArea* window, DrawSurface* dc, int x, int y);

  int bin_width;
  int bins;
  std::vector<int32_t> counts;  // 3 * bins: red (or grey), then green, then blue
  int type = 0;                 // 0 nothing counted, 1 grey, 3 colour
  int total = 0;                // pixels counted
  BITMAPINFOHEADER header;      // bins x bins, 24 bits, positive height
  std::vector<uint8_t> image;   // bins rows of bins * 3 bytes, bottom row first
  std::mutex lock;

 private:
  void Clear();  // caller holds lock
  // Bars of the channels in channelMask (bit 0 red, 1 green, 2 blue), or
  // white bars of channel 0; caller holds lock.
  void DrawBars(int channelMask, bool white);
  int Bin(int value) const;
  // Adds per-value counts (channels x 256) into the bins of `counts`.
  void FoldCounts(const uint32_t (*valueCounts)[256], int channels);
};

}  // namespace pellcam
