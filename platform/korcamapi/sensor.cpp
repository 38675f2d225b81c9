/*
 * Turns a shot, meaning a window, stage position, gains and noise, into raw sensor bytes from the
 * specimen's light map. The entry point picks a packer for 8 or 16 bits, then a direct path for
 * unit factors or a grouped path for sub-sampling and binning. Both prepare gain and clip per
 * column for even and odd sensor rows, then work row by row through gain, clip, noise, column
 * offset, clamp and packing. Scratch buffers are per thread, so renders on different threads do
 * not share them.
 */
#include "platform/korcamapi/sensor.h"

#include <algorithm>
#include <cmath>

namespace korcam {

// Values are fractions of full scale, and the renderers multiply them by their own full scale. A
// sigma of zero or less leaves the table all zeros.
void NoiseTable::build(uint32_t seed, float sigma_fraction) {
  values_.assign(kSize + kPad, 0.0f);
  if (sigma_fraction <= 0) return;
  for (uint32_t i = 0; i < kSize; i += 2) {
    // Box-Muller from two hashed uniforms.
    const float u1 = ((mix32(seed ^ (i * 0x9e3779b9U)) >> 8) + 1) * (1.0f / 16777217.0f);
    const float u2 = (mix32(seed + i * 0x85ebca6bU + 1) >> 8) * (1.0f / 16777216.0f);
    // The + 1 in u1 keeps the logarithm's argument above zero, so r is finite and at most about
    // 5.8 sigma.
    const float r = std::sqrt(-2.0f * std::log(u1)) * sigma_fraction;
    values_[i] = r * std::cos(6.2831853f * u2);
    values_[i + 1] = r * std::sin(6.2831853f * u2);
  }
  // Repeats the start of the table after its end, so a row beginning at any index below kSize can
  // read kPad values straight through without wrapping.
  std::copy(values_.begin(), values_.begin() + kPad, values_.begin() + kSize);
}

namespace {

// Keeps the top eight bits: a 12-bit 4095 shifted by 4 gives 255. The value must already be
// clamped to the converter's range.
struct Pack8 {
  using T = uint8_t;
  int shift;
  T operator()(float v) const { return static_cast<T>(static_cast<int32_t>(v) >> shift); }
};
// Moves the sample to the top of the word: a 12-bit 4095 becomes 0xFFF0, and 0xF0FF when the bytes
// are swapped.
struct Pack16 {
  using T = uint16_t;
  int shift;
  bool swap;
  T operator()(float v) const {
    const uint16_t s = static_cast<uint16_t>(static_cast<int32_t>(v) << shift);
    return swap ? static_cast<uint16_t>((s >> 8) | (s << 8)) : s;
  }
};

// Frame row (from the bottom) of delivery row d.
int32_t delivery_to_frame_row(const Shot& s, int32_t d) { return s.interleaved ? interleaved_row(d, s.g.out_h) : d; }

// One run of contiguous specimen samples; k, clip and offsets are per output column.
template <class P>
void run(const uint16_t* light, int32_t n, const float* k, const float* clip, const float* offset, const float* noise,
         float full, P pack, typename P::T* out) {
  for (int32_t j = 0; j < n; ++j) {
    // Clipping comes before noise and offset, so saturated sites still vary from pixel to pixel.
    float v = std::min(light[j] * k[j], clip[j]) + noise[j] * full + offset[j];
    v = std::clamp(v, 0.0f, full);
    out[j] = pack(v);
  }
}

// One output pixel per sensor pixel. Each row needs at most two contiguous runs, because the
// window crosses the specimen's right edge no more than once; it must therefore not be wider than
// the specimen.
template <class P>
void render_direct(const Shot& s, P pack, typename P::T* out, float full) {
  const Geometry& g = s.g;
  const int32_t W = s.specimen->width, H = s.specimen->height;
  const uint16_t* light = s.specimen->light.data();
  // Kept between calls to avoid allocating for every frame; sizes and contents are set anew each
  // time.
  static thread_local std::vector<float> k[2], clip[2], offset, zeros;
  // The filter pattern repeats every two rows, so two sets of column factors serve all rows and
  // the site lookup stays out of the pixel loop.
  for (int p = 0; p < 2; ++p) {
    k[p].resize(g.out_w);
    clip[p].resize(g.out_w);
    for (int32_t c = 0; c < g.out_w; ++c) {
      const int site = s.colour ? site_of(g.x + c, p) : 0;
      k[p][c] = s.gain[site] / 65535.0f;
      clip[p][c] = s.clip[site];
    }
  }
  offset.assign(g.out_w, 0.0f);
  if (s.column_offsets) {
    // Offsets are given in 8-bit steps: with 12 bits one step is 16 converter levels.
    const float level = std::ldexp(1.0f, s.adc_bits - 8);
    // Indexed by sensor column, so the stripes stay fixed to the sensor when the window or stage
    // moves.
    for (int32_t c = 0; c < g.out_w; ++c) offset[c] = s.column_offsets[g.x + c] * level;
  }
  zeros.assign(g.out_w, 0.0f);

  const int32_t sx0 = ((g.x + s.stage_dx) % W + W) % W;
  // With W = 1000, sx0 = 900 and 300 columns, the first run covers 100 and the second reads 200
  // from column 0.
  const int32_t first = std::min(g.out_w, W - sx0);
  for (int32_t d = 0; d < g.out_h; ++d) {
    const int32_t n = delivery_to_frame_row(s, d);
    const int32_t sensor_y = g.y + (g.out_h - 1 - n);
    const int32_t sy = ((sensor_y + s.stage_dy) % H + H) % H;
    // Parity comes from the sensor row, not the stage-shifted specimen row, because gain and clip
    // belong to the sensor site.
    const int p = sensor_y & 1;
    const uint16_t* row = light + static_cast<size_t>(sy) * W;
    // Each row starts 7919 values further on, so neighbouring rows do not repeat the same noise.
    // The mask acts as a remainder only because kSize is a power of two.
    const float* noise = s.noise
                             ? s.noise + ((s.noise_offset + static_cast<uint32_t>(d) * 7919u) & (NoiseTable::kSize - 1))
                             : zeros.data();
    typename P::T* dst = out + static_cast<size_t>(d) * g.out_w;
    run(row + sx0, first, k[p].data(), clip[p].data(), offset.data(), noise, full, pack, dst);
    if (first < g.out_w) {
      run(row, g.out_w - first, k[p].data() + first, clip[p].data() + first, offset.data() + first, noise + first, full,
          pack, dst + first);
    }
  }
}

// Light times gain, clipped per site, for n window columns of one sensor row starting at specimen
// column sx0 (wrapping once at the specimen's width).
void clip_row(const uint16_t* row, int32_t sx0, int32_t W, int32_t n, const float* k, const float* clip, float* out) {
  const int32_t first = std::min(n, W - sx0);
  for (int32_t j = 0; j < first; ++j) out[j] = std::min(row[sx0 + j] * k[j], clip[j]);
  for (int32_t j = first; j < n; ++j) out[j] = std::min(row[j - first] * k[j], clip[j]);
}

// Factors other than 1: each used sensor row is clipped across the window in one contiguous pass,
// then the output columns gather (sub-sampling) or sum (binning) their sensor columns from it.
template <class P>
void render_grouped(const Shot& s, P pack, typename P::T* out, float full) {
  const Geometry& g = s.g;
  const int32_t W = s.specimen->width, H = s.specimen->height;
  const uint16_t* light = s.specimen->light.data();
  // On colour sensors the last flag is false only for an axis that bins without bayer_binning.
  const AxisMap ax{g.x, g.fx, g.bin_x, s.colour && (!g.bin_x || s.bayer_binning)};
  const AxisMap ay{g.y, g.fy, g.bin_y, s.colour && (!g.bin_y || s.bayer_binning)};
  const int32_t span = g.out_w * g.fx;  // window columns
  const int32_t per_x = ax.count();
  const float level = std::ldexp(1.0f, s.adc_bits - 8);
  // Groups are averaged, not summed, so full scale stays the same: a 2 x 2 group is multiplied by
  // 0.25.
  const float inv_count = 1.0f / static_cast<float>(per_x * ay.count());

  static thread_local std::vector<float> k[2], clip[2], values, acc, offset, zeros;
  static thread_local std::vector<int32_t> cols;  // per output column and group pixel: window column
  for (int p = 0; p < 2; ++p) {
    k[p].resize(span);
    clip[p].resize(span);
    for (int32_t x = 0; x < span; ++x) {
      const int site = s.colour ? site_of(g.x + x, p) : 0;
      k[p][x] = s.gain[site] / 65535.0f;
      clip[p][x] = s.clip[site];
    }
  }
  values.resize(span);
  acc.resize(g.out_w);
  cols.resize(static_cast<size_t>(g.out_w) * per_x);
  offset.assign(g.out_w, 0.0f);
  zeros.assign(g.out_w, 0.0f);
  for (int32_t c = 0; c < g.out_w; ++c) {
    // Subtracting g.x turns sensor columns into indexes of the clipped row, which begins at the
    // window's left edge.
    for (int32_t i = 0; i < per_x; ++i) cols[c * per_x + i] = ax.first(c) + i * ax.step() - g.x;
    if (s.column_offsets) offset[c] = s.column_offsets[ax.first(c)] * level;
  }
  const int32_t sx0 = ((g.x + s.stage_dx) % W + W) % W;

  // Plain pointers: thread_local lookups stay out of the loops.
  float* const acc_p = acc.data();
  float* const values_p = values.data();
  const int32_t* const cols_p = cols.data();
  const float* const offset_p = offset.data();
  const float* const zeros_p = zeros.data();
  for (int32_t d = 0; d < g.out_h; ++d) {
    // Frame rows count from the bottom, the axis map from the top: with out_h = 4, frame row 0
    // becomes 3.
    const int32_t oy = g.out_h - 1 - delivery_to_frame_row(s, d);
    std::fill(acc_p, acc_p + g.out_w, 0.0f);
    for (int32_t j = 0; j < ay.count(); ++j) {
      const int32_t sensor_y = ay.first(oy) + j * ay.step();
      const uint16_t* row = light + static_cast<size_t>(((sensor_y + s.stage_dy) % H + H) % H) * W;
      const int p = sensor_y & 1;
      // Each sensor pixel is clipped before it joins its group, so a saturated one adds no more
      // than its own limit.
      clip_row(row, sx0, W, span, k[p].data(), clip[p].data(), values_p);
      if (per_x == 1) {
        for (int32_t c = 0; c < g.out_w; ++c) acc_p[c] += values_p[cols_p[c]];
      } else {
        for (int32_t c = 0; c < g.out_w; ++c) {
          const int32_t* group = cols_p + c * per_x;
          float sum = 0;
          for (int32_t i = 0; i < per_x; ++i) sum += values_p[group[i]];
          acc_p[c] += sum;
        }
      }
    }
    const float* noise =
        s.noise ? s.noise + ((s.noise_offset + static_cast<uint32_t>(d) * 7919u) & (NoiseTable::kSize - 1)) : zeros_p;
    typename P::T* dst = out + static_cast<size_t>(d) * g.out_w;
    for (int32_t c = 0; c < g.out_w; ++c) {
      // Offset and noise enter once per output pixel, after averaging, so grouping does not lower
      // the noise.
      const float v = acc_p[c] * inv_count + offset_p[c] + noise[c] * full;
      dst[c] = pack(std::clamp(v, 0.0f, full));
    }
  }
}

template <class P>
void render_with(const Shot& s, P pack, typename P::T* out) {
  const float full = std::ldexp(1.0f, s.adc_bits) - 1.0f;
  if (s.g.fx == 1 && s.g.fy == 1) {
    render_direct(s, pack, out, full);
  } else {
    render_grouped(s, pack, out, full);
  }
}

}  // namespace

// Converter depth must lie between 8 and 16 bits, or one of the packers' shifts becomes negative.
// For 16-bit output the buffer must be aligned for uint16_t and hold two bytes per pixel.
void render(const Shot& s, uint8_t* out) {
  if (s.g.sixteen) {
    render_with(s, Pack16{16 - s.adc_bits, !s.low_byte_first}, reinterpret_cast<uint16_t*>(out));
  } else {
    render_with(s, Pack8{s.adc_bits - 8}, out);
  }
}

}  // namespace korcam
