// HSV conversions. The byte forms evaluate the formulas exactly in integers
// (the bytes are k / 255, so every quantity is a ratio of integers) and then
// truncate; evaluating them in doubles instead lands a fraction of a level
// below an exact integer often enough to lose a level on about 0.5 % of all
// inputs.
#include "image/hsv.h"
#include "image/parallel.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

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

}  // namespace

// Eight pixels at a time in 32-bit lanes, for processors with AVX2. The
// quotients are taken as truncated float divisions, which are exact here: the
// dividend is an integer below 2^24, the quotient below 256, and a quotient
// that is not an integer lies at least 1 / divisor (>= 1 / 65025 > 2^-16)
// below the next integer, farther than the half float spacing (<= 2^-17)
// that rounding can move it. The sextant and p use floor(x / 255) =
// ((x + 1) * 257) >> 16, exact for x <= 65025.
// Each function carries the target itself (rather than a GCC target pragma) so that clang, which
// ignores the pragma, compiles the same code.
#define KP_AVX2 __attribute__((target("avx2")))
namespace {

using u8 = std::uint8_t;

KP_AVX2 inline __m256i Load8(const u8* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
// 8 int32 lanes (0..255) to 8 bytes at p.
KP_AVX2 inline void Store8(u8* p, __m256i x) {
  const __m128i lo = _mm256_castsi256_si128(x), hi = _mm256_extracti128_si256(x, 1);
  const __m128i w = _mm_packus_epi32(lo, hi);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(w, w));
}
// trunc(a / b) of non-negative integers a < 2^24, b >= 1, quotient < 256.
KP_AVX2 inline __m256i Quot(__m256i a, __m256i b) {
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_cvtepi32_ps(b)));
}

KP_AVX2 void Forward8(const u8* pr, const u8* pg, const u8* pb, u8* ph, u8* ps, u8* pv) {
  const __m256i R = Load8(pr), G = Load8(pg), B = Load8(pb);
  const __m256i mx = _mm256_max_epi32(R, _mm256_max_epi32(G, B));
  const __m256i mn = _mm256_min_epi32(R, _mm256_min_epi32(G, B));
  const __m256i d = _mm256_sub_epi32(mx, mn);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i grey = _mm256_cmpeq_epi32(d, zero);
  const __m256i c255 = _mm256_set1_epi32(255);
  // grey lanes divide 0 by 1 instead of by 0
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i mxSafe = _mm256_max_epi32(mx, one);
  const __m256i S = Quot(_mm256_mullo_epi32(d, c255), mxSafe);
  const __m256i d2 = _mm256_add_epi32(d, d);
  const __m256i d4 = _mm256_add_epi32(d2, d2);
  const __m256i d6 = _mm256_add_epi32(d4, d2);
  const __m256i gb = _mm256_sub_epi32(G, B);
  const __m256i numR = _mm256_add_epi32(gb, _mm256_and_si256(_mm256_cmpgt_epi32(B, G), d6));
  const __m256i numG = _mm256_add_epi32(_mm256_sub_epi32(B, R), d2);
  const __m256i numB = _mm256_add_epi32(_mm256_sub_epi32(R, G), d4);
  const __m256i isR = _mm256_cmpeq_epi32(R, mx), isG = _mm256_cmpeq_epi32(G, mx);
  __m256i num = _mm256_blendv_epi8(numB, numG, isG);
  num = _mm256_blendv_epi8(num, numR, isR);
  const __m256i d6Safe = _mm256_max_epi32(d6, one);
  __m256i H = Quot(_mm256_mullo_epi32(num, c255), d6Safe);
  H = _mm256_andnot_si256(grey, H);
  Store8(ph, H);
  Store8(ps, S);
  Store8(pv, mx);
}

// floor(x / 255) for x < 65536 as ((x + 1) * 257) >> 16
KP_AVX2 inline __m256i Div255(__m256i x) {
  return _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), _mm256_set1_epi32(257)), 16);
}
KP_AVX2 inline __m256i LanesEqual(__m256i x, int k) { return _mm256_cmpeq_epi32(x, _mm256_set1_epi32(k)); }

KP_AVX2 void Backward8(const u8* ph, const u8* ps, const u8* pv, u8* pr, u8* pg, u8* pb) {
  const __m256i c255 = _mm256_set1_epi32(255);
  __m256i H = Load8(ph);
  const __m256i S = Load8(ps), V = Load8(pv);
  H = _mm256_andnot_si256(_mm256_cmpeq_epi32(H, c255), H);  // 255 counts as 0
  const __m256i h6 = _mm256_mullo_epi32(H, _mm256_set1_epi32(6));
  const __m256i sext = Div255(h6);
  const __m256i F = _mm256_sub_epi32(h6, _mm256_mullo_epi32(sext, c255));
  const __m256i P = Div255(_mm256_mullo_epi32(V, _mm256_sub_epi32(c255, S)));
  const __m256i c65025 = _mm256_set1_epi32(65025);
  const __m256i sF = _mm256_mullo_epi32(S, F);
  const __m256i Q = Quot(_mm256_mullo_epi32(V, _mm256_sub_epi32(c65025, sF)), c65025);
  const __m256i sG = _mm256_sub_epi32(_mm256_mullo_epi32(S, c255), sF);  // S (255 - F)
  const __m256i T = Quot(_mm256_mullo_epi32(V, _mm256_sub_epi32(c65025, sG)), c65025);
  const __m256i e0 = LanesEqual(sext, 0), e1 = LanesEqual(sext, 1), e2 = LanesEqual(sext, 2), e3 = LanesEqual(sext, 3),
                e4 = LanesEqual(sext, 4), e5 = LanesEqual(sext, 5);
  // (V, t, p) (q, V, p) (p, V, t) (p, q, V) (t, p, V) (V, p, q)
  __m256i r = P;
  r = _mm256_blendv_epi8(r, V, _mm256_or_si256(e0, e5));
  r = _mm256_blendv_epi8(r, Q, e1);
  r = _mm256_blendv_epi8(r, T, e4);
  __m256i g = P;
  g = _mm256_blendv_epi8(g, V, _mm256_or_si256(e1, e2));
  g = _mm256_blendv_epi8(g, T, e0);
  g = _mm256_blendv_epi8(g, Q, e3);
  __m256i b = P;
  b = _mm256_blendv_epi8(b, V, _mm256_or_si256(e3, e4));
  b = _mm256_blendv_epi8(b, T, e2);
  b = _mm256_blendv_epi8(b, Q, e5);
  Store8(pr, r);
  Store8(pg, g);
  Store8(pb, b);
}

// Both return the number of pixels done (n rounded down to a multiple of 8).
KP_AVX2 std::size_t ForwardAvx2(const u8* r, const u8* g, const u8* b, u8* h, u8* s, u8* v, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) Forward8(r + i, g + i, b + i, h + i, s + i, v + i);
  return i;
}
KP_AVX2 std::size_t BackwardAvx2(const u8* h, const u8* s, const u8* v, u8* r, u8* g, u8* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) Backward8(h + i, s + i, v + i, r + i, g + i, b + i);
  return i;
}

}  // namespace
#undef KP_AVX2

namespace {
bool HaveAvx2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}
}  // namespace

void RgbToHsvRun(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::uint8_t* h, std::uint8_t* s,
                 std::uint8_t* v, std::size_t n) {
  std::size_t i = HaveAvx2() ? ForwardAvx2(r, g, b, h, s, v, n) : 0;
  for (; i < n; ++i) RgbToHsvByteKernel(r[i], g[i], b[i], h[i], s[i], v[i]);
}

void HsvToRgbRun(const std::uint8_t* h, const std::uint8_t* s, const std::uint8_t* v, std::uint8_t* r, std::uint8_t* g,
                 std::uint8_t* b, std::size_t n) {
  std::size_t i = HaveAvx2() ? BackwardAvx2(h, s, v, r, g, b, n) : 0;
  for (; i < n; ++i) HsvToRgbByteKernel(h[i], s[i], v[i], r[i], g[i], b[i]);
}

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
  ParallelForEven(count, kPixelsPerPiece, [=](std::size_t begin, std::size_t end) {
    // Blocks small enough to stay in the first-level cache between the
    // two conversions; the tables are applied in between.
    constexpr std::size_t kBlock = 512;
    std::uint8_t h[kBlock], s[kBlock], v[kBlock];
    for (std::size_t i = begin; i < end; i += kBlock) {
      const std::size_t n = std::min(kBlock, end - i);
      RgbToHsvRun(srcRgb + i, srcRgb + count + i, srcRgb + 2 * count + i, h, s, v, n);
      if (valueTable)
        for (std::size_t k = 0; k < n; ++k) v[k] = valueTable[v[k]];
      if (saturationTable)
        for (std::size_t k = 0; k < n; ++k) s[k] = saturationTable[s[k]];
      if (hueTable)
        for (std::size_t k = 0; k < n; ++k) h[k] = hueTable[h[k]];
      HsvToRgbRun(h, s, v, dstRgb + i, dstRgb + count + i, dstRgb + 2 * count + i, n);
    }
  });
}

void ValuePlane(const std::uint8_t* rgb, std::size_t n, std::uint8_t* value) {
  ParallelForEven(n, kPixelsPerPiece, [=](std::size_t begin, std::size_t end) {
    const std::uint8_t* const r = rgb;
    const std::uint8_t* const g = rgb + n;
    const std::uint8_t* const b = rgb + 2 * n;
    std::uint8_t* const v = value;
    for (std::size_t i = begin; i < end; ++i) v[i] = std::max(r[i], std::max(g[i], b[i]));
  });
}

void ReplaceValue(const std::uint8_t* srcRgb, const std::uint8_t* value, std::uint8_t* dstRgb, std::size_t n) {
  ParallelForEven(n, kPixelsPerPiece, [=](std::size_t begin, std::size_t end) {
    constexpr std::size_t kBlock = 512;
    std::uint8_t h[kBlock], s[kBlock], v[kBlock];
    for (std::size_t i = begin; i < end; i += kBlock) {
      const std::size_t m = std::min(kBlock, end - i);
      RgbToHsvRun(srcRgb + i, srcRgb + n + i, srcRgb + 2 * n + i, h, s, v, m);
      HsvToRgbRun(h, s, value + i, dstRgb + i, dstRgb + n + i, dstRgb + 2 * n + i, m);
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
  ParallelForEven(n, kPixelsPerPiece, [=](std::size_t begin, std::size_t end) {
    RgbToHsvRun(rgb + begin, rgb + n + begin, rgb + 2 * n + begin, H + begin, S + begin, V + begin, end - begin);
  });
}

void CHsvImage::ToRgb(std::uint8_t* rgb) const {
  const std::size_t n = PlaneSize();
  if (!rgb || n == 0) return;
  const std::uint8_t* V = GetPlane(kValue);
  const std::uint8_t* S = GetPlane(kSaturation);
  const std::uint8_t* H = GetPlane(kHue);
  ParallelForEven(n, kPixelsPerPiece, [=](std::size_t begin, std::size_t end) {
    HsvToRgbRun(H + begin, S + begin, V + begin, rgb + begin, rgb + n + begin, rgb + 2 * n + begin, end - begin);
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
