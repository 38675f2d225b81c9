// HSV conversions. The byte forms evaluate the formulas exactly in integers
// (the bytes are k / 255, so every quantity is a ratio of integers) and then
// truncate; evaluating them in doubles instead lands a fraction of a level
// below an exact integer often enough to lose a level on about 0.5 % of all
// inputs.
#include "image/hsv.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

namespace kp {

namespace {

// x / d for 0 <= x < 2^22 and 1 <= d < 2^11 as (x * ceil(2^40 / d)) >> 40:
// the error stays below 2^-18, less than the 1 / d gap to the next integer.
constexpr int kShift = 40;
constexpr std::uint64_t Reciprocal(std::uint64_t d) { return ((std::uint64_t{1} << kShift) + d - 1) / d; }

struct HsvTables {
  std::uint64_t invMax[256];   // for S = 255 (max - min) / max
  std::uint64_t invSixD[256];  // for H = 255 num / (6 (max - min))
  std::uint8_t sextant[256];   // floor(6 h) of hue byte i (hue 255 counts as 0)
  std::uint8_t fraction[256];  // (6 h - floor(6 h)) * 255, an integer
  std::uint8_t pick[256][3];   // sources of r, g, b in {V, q, t, p} by sextant
  HsvTables() {
    invMax[0] = invSixD[0] = 0;
    for (int d = 1; d < 256; ++d) {
      invMax[d] = Reciprocal(d);
      invSixD[d] = Reciprocal(6 * d);
    }
    for (int i = 0; i < 256; ++i) {
      const int h = i == 255 ? 0 : i;
      sextant[i] = static_cast<std::uint8_t>(6 * h / 255);
      fraction[i] = static_cast<std::uint8_t>(6 * h - 255 * sextant[i]);
      // 0: (V, t, p) 1: (q, V, p) 2: (p, V, t) 3: (p, q, V) 4: (t, p, V) 5: (V, p, q)
      static constexpr std::uint8_t kPick[6][3] = {{0, 2, 3}, {1, 0, 3}, {3, 0, 2}, {3, 1, 0}, {2, 3, 0}, {0, 3, 1}};
      for (int c = 0; c < 3; ++c) pick[i][c] = kPick[sextant[i]][c];
    }
  }
};
const HsvTables kTables;

inline std::uint8_t Quotient(std::uint32_t x, std::uint64_t reciprocal) {
  return static_cast<std::uint8_t>((x * reciprocal) >> kShift);
}

// Hue in 0..1 of a pixel whose maximum mx exceeds its minimum mn.
inline double Hue(double r, double g, double b, double mx, double mn) {
  const double d = mx - mn;
  double h;
  if (r == mx)
    h = (g - b) / d;
  else if (g == mx)
    h = (b - r) / d + 2.0;
  else
    h = (r - g) / d + 4.0;
  h *= 60.0;
  if (h < 0.0) h += 360.0;
  return h / 360.0;
}

inline void RgbToHsvByteKernel(int R, int G, int B, std::uint8_t& H, std::uint8_t& S, std::uint8_t& V) {
  const int MX = std::max(R, std::max(G, B));
  const int MN = std::min(R, std::min(G, B));
  const int D = MX - MN;
  V = static_cast<std::uint8_t>(MX);
  // A grey or black pixel (D = 0) needs no branch: S = 0, num = 0 and
  // invSixD[0] = 0 give saturation 0 and hue 0.
  S = Quotient(static_cast<std::uint32_t>(255 * D), kTables.invMax[MX]);
  // 360 h = 60 num / D with num in 0 .. 6D - 1, so H = 255 num / (6D).
  // Selected without branches: which channel is largest changes from pixel
  // to pixel in textured areas.
  const int numR = G - B + (G < B ? 6 * D : 0);
  const int numG = B - R + 2 * D;
  const int numB = R - G + 4 * D;
  const int num = R == MX ? numR : G == MX ? numG : numB;
  H = Quotient(static_cast<std::uint32_t>(255 * num), kTables.invSixD[D]);
}

inline void HsvToRgbByteKernel(int H, int S, int V, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B) {
  // With s = S/255, v = V/255, f = F/255: 255 v (1 - s) = V (255 - S) / 255,
  // 255 v (1 - s f) = V (65025 - S F) / 65025, and likewise with 255 - F.
  // Saturation 0 makes p, q and t all V without a branch.
  const std::uint32_t F = kTables.fraction[H];
  const std::uint32_t v = static_cast<std::uint32_t>(V), s = static_cast<std::uint32_t>(S);
  const std::uint8_t P = static_cast<std::uint8_t>(v * (255 - s) / 255);
  const std::uint8_t Q = static_cast<std::uint8_t>(v * (65025 - s * F) / 65025);
  const std::uint8_t T = static_cast<std::uint8_t>(v * (65025 - s * (255 - F)) / 65025);
  // Sextant i picks (r, g, b) from (V, q, t, p); a table lookup instead of a
  // switch keeps the loop free of unpredictable branches.
  const std::uint8_t values[4] = {static_cast<std::uint8_t>(V), Q, T, P};
  const std::uint8_t* pick = kTables.pick[H];
  R = values[pick[0]];
  G = values[pick[1]];
  B = values[pick[2]];
}

// Pixels per parallel chunk: large enough that a chunk streams well.
constexpr std::size_t kChunk = 64 * 1024;

template <typename Fn>
void ForChunks(std::size_t count, Fn fn) {
  const int chunks = static_cast<int>((count + kChunk - 1) / kChunk);
  if (chunks <= 1) {
    fn(std::size_t{0}, count);
    return;
  }
  cv::parallel_for_(cv::Range(0, chunks), [&](const cv::Range& r) {
    const std::size_t begin = static_cast<std::size_t>(r.start) * kChunk;
    const std::size_t end = std::min(count, static_cast<std::size_t>(r.end) * kChunk);
    fn(begin, end);
  });
}

}  // namespace

void RgbToHsv(double r, double g, double b, double& h, double& s, double& v) {
  const double mx = std::max(r, std::max(g, b));
  const double mn = std::min(r, std::min(g, b));
  v = mx;
  s = mx == 0.0 ? 0.0 : (mx - mn) / mx;
  h = s == 0.0 ? 0.0 : Hue(r, g, b, mx, mn);
}

void HsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
  if (s == 0.0) {
    r = g = b = v;
    return;
  }
  if (h == 1.0) h = 0.0;
  const double u = 6.0 * h;
  const double fl = std::floor(u);
  const double f = u - fl;
  const double p = v * (1.0 - s);
  const double q = v * (1.0 - s * f);
  const double t = v * (1.0 - s * (1.0 - f));
  switch (static_cast<int>(fl)) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
}

void RgbToHsvBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t& h, std::uint8_t& s, std::uint8_t& v) {
  RgbToHsvByteKernel(r, g, b, h, s, v);
}

void HsvToRgbBytes(std::uint8_t h, std::uint8_t s, std::uint8_t v, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
  HsvToRgbByteKernel(h, s, v, r, g, b);
}

void RgbPaletteToHsv(const std::uint8_t* in, std::uint8_t* out) {
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t b = in[4 * i], g = in[4 * i + 1], r = in[4 * i + 2];
    std::uint8_t h, s, v;
    RgbToHsvByteKernel(r, g, b, h, s, v);
    out[4 * i] = v;
    out[4 * i + 1] = s;
    out[4 * i + 2] = h;
    out[4 * i + 3] = 0;
  }
}

void HsvPaletteToRgb(const std::uint8_t* in, std::uint8_t* out) {
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t v = in[4 * i], s = in[4 * i + 1], h = in[4 * i + 2];
    std::uint8_t r, g, b;
    HsvToRgbByteKernel(h, s, v, r, g, b);
    out[4 * i] = b;
    out[4 * i + 1] = g;
    out[4 * i + 2] = r;
    out[4 * i + 3] = 0;
  }
}

void MakeIdentityLut(std::uint8_t* lut) {
  for (int i = 0; i < 256; ++i) lut[i] = static_cast<std::uint8_t>(i);
}

int MakeGammaLut(std::uint8_t* lut, int gamma) {
  if (gamma <= 0) return 0;
  const double exponent = 100.0 / gamma;
  for (int i = 0; i < 256; ++i)
    lut[i] = static_cast<std::uint8_t>(static_cast<int>(255.0 * std::pow(i / 255.0, exponent)));
  return 1;
}

void MapRgbThroughHsv(const std::uint8_t* srcRgb, std::uint8_t* dstRgb, std::size_t count,
                      const std::uint8_t* valueTable, const std::uint8_t* saturationTable,
                      const std::uint8_t* hueTable) {
  std::uint8_t identity[256];
  MakeIdentityLut(identity);
  const std::uint8_t* vt = valueTable ? valueTable : identity;
  const std::uint8_t* st = saturationTable ? saturationTable : identity;
  const std::uint8_t* ht = hueTable ? hueTable : identity;
  // Pointers are copied into the worker and pixels go through locals: a
  // byte store may alias anything, which would otherwise force reloads.
  ForChunks(count, [=](std::size_t begin, std::size_t end) {
    const std::uint8_t* const sr = srcRgb;
    const std::uint8_t* const sg = srcRgb + count;
    const std::uint8_t* const sb = srcRgb + 2 * count;
    std::uint8_t* const dr = dstRgb;
    std::uint8_t* const dg = dstRgb + count;
    std::uint8_t* const db = dstRgb + 2 * count;
    const std::uint8_t* const v8 = vt;
    const std::uint8_t* const s8 = st;
    const std::uint8_t* const h8 = ht;
    for (std::size_t i = begin; i < end; ++i) {
      std::uint8_t h, s, v, r, g, b;
      RgbToHsvByteKernel(sr[i], sg[i], sb[i], h, s, v);
      HsvToRgbByteKernel(h8[h], s8[s], v8[v], r, g, b);
      dr[i] = r;
      dg[i] = g;
      db[i] = b;
    }
  });
}

CHsvImage::CHsvImage(int width, int height, const std::uint8_t* rgb)
    : m_width(std::max(0, width)), m_height(std::max(0, height)), m_data(3 * PlaneSize()) {
  const std::size_t n = PlaneSize();
  if (!rgb || n == 0) return;
  std::uint8_t* V = GetPlane(kValue);
  std::uint8_t* S = GetPlane(kSaturation);
  std::uint8_t* H = GetPlane(kHue);
  ForChunks(n, [=](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      std::uint8_t h, s, v;
      RgbToHsvByteKernel(rgb[i], rgb[n + i], rgb[2 * n + i], h, s, v);
      H[i] = h;
      S[i] = s;
      V[i] = v;
    }
  });
}

void CHsvImage::ToRgb(std::uint8_t* rgb) const {
  const std::size_t n = PlaneSize();
  if (!rgb || n == 0) return;
  const std::uint8_t* V = GetPlane(kValue);
  const std::uint8_t* S = GetPlane(kSaturation);
  const std::uint8_t* H = GetPlane(kHue);
  ForChunks(n, [=](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      std::uint8_t r, g, b;
      HsvToRgbByteKernel(H[i], S[i], V[i], r, g, b);
      rgb[i] = r;
      rgb[n + i] = g;
      rgb[2 * n + i] = b;
    }
  });
}

CBytePlane CHsvImage::PlaneToByte(int index) const {
  if (index < 0 || index > 2) return CBytePlane(m_width, m_height);
  return CBytePlane(m_width, m_height, GetPlane(index));
}

void CHsvImage::PlaneFromByte(const CBytePlane& plane, int index) {
  if (index < 0 || index > 2 || plane.GetWidth() != m_width || plane.GetHeight() != m_height) return;
  plane.CopyTo(GetPlane(index));
}

}  // namespace kp
