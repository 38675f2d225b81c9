/*
 * Builds light maps of stained cells and hands them out from a cache keyed by size, colour flag
 * and seed. On a cache miss the cells are drawn one after another, their optical densities are
 * summed per site, and the total dims a wavy background through the site's filter sensitivity.
 * Cell shapes and background phases come from one hashed counter, so adding, removing or
 * reordering a draw changes every later one. Grain is hashed from site coordinates instead and
 * does not depend on drawing order.
 */
#include "platform/korcamapi/pattern.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace korcam {

// Each xor-shift and each multiplication by an odd constant can be undone modulo 2^32, so distinct
// inputs give distinct outputs. Zero maps to zero, so callers mix a seed or offset into their
// counters.
uint32_t mix32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

namespace {

constexpr float kTwoPi = 6.2831853f;

// Sensor response to the illumination through each filter: raw green is the brightest channel,
// so colour pictures need white balance as on a real sensor.
constexpr float kSensitivity[3] = {0.72f, 0.95f, 0.58f};  // red, green, blue

class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 2654435761U + 1) {}
  // The top 24 bits of the hash fit a float exactly, so the result runs from 0 to
  // 16777215/16777216 and never reaches 1.
  float uniform() { return (mix32(state_++) >> 8) * (1.0f / 16777216.0f); }
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

 private:
  uint32_t state_;
};

// One stained cell: cytoplasm (eosin-like, absorbs green most) around a nucleus (haematoxylin-like,
// absorbs red and green). Optical densities per channel red, green, blue.
struct Cell {
  float cx, cy, a, b, cos_t, sin_t;
  float nx, ny, na;  // nucleus centre offset and radius, in units of the cell radius
  float cyto[3], nucleus[3];
};

// Full weight up to r = 1 - softness, then a linear fall to 0 at r = 1. With softness 0.12, r =
// 0.94 gives 0.5.
float smooth_edge(float r, float softness) { return std::clamp((1.0f - r) / softness, 0.0f, 1.0f); }

// Both sizes must be positive, since coordinates are wrapped by remainders of w and h.
std::shared_ptr<Specimen> make(int32_t w, int32_t h, bool colour, uint32_t seed) {
  auto sp = std::make_shared<Specimen>();
  sp->width = w;
  sp->height = h;
  Random rnd(seed);

  // Optical density of the channel each site sees, accumulated cell by cell.
  std::vector<float> density(static_cast<size_t>(w) * h, 0.0f);
  auto site_channel = [&](int32_t x, int32_t y) {
    if (!colour) return -1;
    if ((y & 1) == 0) return (x & 1) == 0 ? 0 : 1;
    return (x & 1) == 0 ? 1 : 2;
  };

  // About one cell per 115 x 115 sites and at least four: a 1150 x 1150 map gets 100. The product
  // is taken in double so that it cannot overflow 32 bits.
  const int count = std::max(4, static_cast<int>(static_cast<double>(w) * h / (115.0 * 115.0)));
  for (int i = 0; i < count; ++i) {
    Cell c{};
    c.cx = rnd.range(0, static_cast<float>(w));
    c.cy = rnd.range(0, static_cast<float>(h));
    c.a = rnd.range(18, 46);
    c.b = c.a * rnd.range(0.6f, 1.0f);
    float t = rnd.range(0, kTwoPi);
    c.cos_t = std::cos(t);
    c.sin_t = std::sin(t);
    c.na = rnd.range(0.3f, 0.48f);
    // The offset is at most 0.354 and the radius at most 0.48, so the nucleus ends by 0.834 of the
    // cell radius, inside the part where the cytoplasm has full weight.
    c.nx = rnd.range(-0.25f, 0.25f);
    c.ny = rnd.range(-0.25f, 0.25f);
    float stain = rnd.range(0.7f, 1.3f);
    const float cyto[3] = {0.06f, 0.38f, 0.16f};
    const float nuc[3] = {0.62f, 0.58f, 0.22f};
    for (int k = 0; k < 3; ++k) {
      c.cyto[k] = cyto[k] * stain;
      c.nucleus[k] = nuc[k] * rnd.range(0.8f, 1.25f);
    }
    const uint32_t grain_seed = mix32(seed ^ (0x9e3779b9U * (i + 1)));

    // b never exceeds a, so a square of this reach holds the ellipse at any angle; the extra 2
    // covers the truncation of the centre.
    const int32_t reach = static_cast<int32_t>(std::ceil(c.a)) + 2;
    for (int32_t yy = static_cast<int32_t>(c.cy) - reach; yy <= static_cast<int32_t>(c.cy) + reach; ++yy) {
      // The second remainder brings negative rows into range: -3 with h = 100 becomes 97. Cells
      // crossing an edge thus continue on the opposite side and the map stays periodic.
      const int32_t y = ((yy % h) + h) % h;
      for (int32_t xx = static_cast<int32_t>(c.cx) - reach; xx <= static_cast<int32_t>(c.cx) + reach; ++xx) {
        const float dx = xx - c.cx, dy = yy - c.cy;
        // Rotated into the cell's own axes and divided by them, the ellipse becomes the unit
        // circle, so r < 1 means inside.
        const float u = (dx * c.cos_t + dy * c.sin_t) / c.a;
        const float v = (-dx * c.sin_t + dy * c.cos_t) / c.b;
        const float r = std::sqrt(u * u + v * v);
        if (r >= 1.0f) continue;
        const float nr = std::sqrt((u - c.nx) * (u - c.nx) + (v - c.ny) * (v - c.ny)) / c.na;
        const int32_t x = ((xx % w) + w) % w;
        const float grain =
            0.8f +
            0.4f *
                (mix32(grain_seed ^ (static_cast<uint32_t>(x) * 73856093U ^ static_cast<uint32_t>(y) * 19349663U)) >>
                 8) *
                (1.0f / 16777216.0f);
        const float a_cell = smooth_edge(r, 0.12f) * grain;
        const float a_nuc = nr < 1.0f ? smooth_edge(nr, 0.2f) : 0.0f;
        const int ch = site_channel(x, y);
        float od;
        if (ch >= 0) {
          od = a_cell * c.cyto[ch] + a_nuc * c.nucleus[ch];
        } else {
          od = a_cell * (0.3f * c.cyto[0] + 0.59f * c.cyto[1] + 0.11f * c.cyto[2]) +
               a_nuc * (0.3f * c.nucleus[0] + 0.59f * c.nucleus[1] + 0.11f * c.nucleus[2]);
        }
        // Densities add where cells overlap, which multiplies their transmittances when the power
        // of ten is taken below.
        density[static_cast<size_t>(y) * w + x] += od;
      }
    }
  }

  // Background: uneven mounting medium (waves whose periods divide the map) and fine grain.
  const float p1 = rnd.range(0, kTwoPi), p2 = rnd.range(0, kTwoPi);
  sp->light.resize(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const float fx = static_cast<float>(x) / w, fy = static_cast<float>(y) / h;
      const float grain =
          (mix32(seed ^ static_cast<uint32_t>(x * 2654435761U) ^ static_cast<uint32_t>(y * 40503U)) >> 8) *
          (1.0f / 16777216.0f);
      // Background stays between 0.80 and 0.96. The whole-number factors on fx and fy make each
      // wave complete full turns across the map, so no seam shows at the wrap.
      const float bg = 0.88f + 0.04f * std::sin(kTwoPi * (2 * fx + fy) + p1) +
                       0.03f * std::sin(kTwoPi * (fx - 3 * fy) + p2) + 0.02f * (grain - 0.5f);
      const int ch = site_channel(x, y);
      const float sens =
          ch >= 0 ? kSensitivity[ch] : 0.3f * kSensitivity[0] + 0.59f * kSensitivity[1] + 0.11f * kSensitivity[2];
      // Density 0.3 passes about half the light and density 1 a tenth.
      const float t = std::pow(10.0f, -density[static_cast<size_t>(y) * w + x]);
      const float value = std::clamp(bg * t * sens, 0.0f, 1.0f);
      sp->light[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(value * 65535.0f + 0.5f);
    }
  }
  return sp;
}

}  // namespace

std::shared_ptr<const Specimen> specimen_for(int32_t width, int32_t height, bool colour, uint32_t seed) {
  static std::mutex mutex;
  static std::map<std::tuple<int32_t, int32_t, bool, uint32_t>, std::shared_ptr<const Specimen>> cache;
  // Held while the map is made, so two threads asking for the same key cannot both build it;
  // requests for other keys wait as well. Entries are never dropped and live as long as the
  // process.
  std::lock_guard lock(mutex);
  auto key = std::make_tuple(width, height, colour, seed);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  auto sp = make(width, height, colour, seed);
  cache.emplace(key, sp);
  return sp;
}

}  // namespace korcam
