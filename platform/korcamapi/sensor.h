#pragma once
// Raw frame synthesis: the specimen seen through a sensor window at a given exposure. Brightness is
// light x exposure x gain x colour gain per Bayer site, clipped at the ADC's full scale; digital
// gains act after the ADC. No allocation: the caller owns the output buffer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/korcamapi/pattern.h"

namespace korcam {

// A frame format as the camera delivers it (offsets and sizes already fitted to the sensor).
struct Geometry {
  int32_t x = 0, y = 0;          // sensor offsets of the window
  int32_t out_w = 0, out_h = 0;  // delivered pixels
  int32_t fx = 1, fy = 1;        // factors
  bool bin_x = false, bin_y = false;
  bool sixteen = false;  // 16-bit samples

  size_t bytes() const { return static_cast<size_t>(out_w) * out_h * (sixteen ? 2 : 1); }
  bool operator==(const Geometry&) const = default;
};

// Read noise: a seeded table of normal deviates (fractions of full scale) that frames read at
// shifting offsets.
class NoiseTable {
 public:
  static constexpr uint32_t kSize = 1u << 16;
  static constexpr uint32_t kPad = 8192;  // longer than any row, so a row never wraps
  void build(uint32_t seed, float sigma_fraction);
  const float* data() const { return values_.empty() ? nullptr : values_.data(); }

 private:
  std::vector<float> values_;
};

// Site classes of the RGGB mosaic (sensor coordinates): R, Gr ("green 1"), Gb ("green 2"), B.
enum Site { kRed = 0, kGreen1 = 1, kGreen2 = 2, kBlue = 3 };
inline int site_of(int32_t sensor_x, int32_t sensor_y) { return ((sensor_y & 1) << 1) | (sensor_x & 1); }

struct Shot {
  const Specimen* specimen = nullptr;
  Geometry g;
  bool colour = true;
  bool bayer_binning = true;  // binning keeps the mosaic (else averages neighbouring colours)
  bool interleaved = false;   // deliver all even rows, then all odd rows
  bool low_byte_first = true;
  int32_t adc_bits = 12;
  float gain[4] = {1, 1, 1, 1};  // ADC counts per unit of specimen light (light / 65535), per site
  float clip[4] = {0, 0, 0, 0};  // per-site ceiling in ADC counts (full scale, lowered by digital gains < 1)
  const float* noise = nullptr;  // NoiseTable data or null
  uint32_t noise_offset = 0;
  const uint8_t* column_offsets = nullptr;  // per sensor column, in 8-bit levels; null: none
  int32_t stage_dx = 0, stage_dy = 0;       // specimen shift (even)
};

// Writes shot.g.bytes() bytes: rows bottom first (then interleaved when asked), samples packed as the
// SDK delivers them.
void render(const Shot& shot, uint8_t* out);

// Delivery row d of an interleaved frame of h rows holds frame row interleaved_row(d, h).
inline int32_t interleaved_row(int32_t d, int32_t h) {
  const int32_t even_rows = (h + 1) / 2;
  return d < even_rows ? 2 * d : 2 * (d - even_rows) + 1;
}

// Sensor coordinates of output position o along one axis (first sensor pixel of the group; binning
// adds step() per further pixel).
struct AxisMap {
  int32_t origin, factor;
  bool bin, bayer;  // bayer: keep the 2 x 2 mosaic (colour sub-sampling and mosaic-keeping binning)
  int32_t first(int32_t o) const { return bayer ? origin + (o / 2) * 2 * factor + (o % 2) : origin + o * factor; }
  int32_t count() const { return bin ? factor : 1; }
  int32_t step() const { return bayer ? 2 : 1; }
};

}  // namespace korcam
