// The vectorised and parallel loops against slow references kept here: the
// plain sequential loops the results were first defined by (double running
// sums in one pass, one pixel at a time through the exact HSV formulas).
// Every comparison is exact, byte for byte or bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "image/colour_ops.h"
#include "image/filters.h"
#include "image/hsv.h"
#include "image/planar_image.h"
#include "image/planes.h"
#include "tests/support/image_fixtures.h"

namespace kp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------- references

// HSV by the integer formulas, with plain division.
void RefRgbToHsv(int r, int g, int b, std::uint8_t& h, std::uint8_t& s, std::uint8_t& v) {
  // Worked example: 200, 100, 50 has maximum 200 and spread 150, so the value is 200, the
  // saturation 255 * 150 / 200 = 191 and the hue 255 * 50 / 900 = 14. The divisions truncate.
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  v = static_cast<std::uint8_t>(mx);
  // Black has a maximum of 0, so its saturation is set to 0 instead of being divided by zero.
  s = static_cast<std::uint8_t>(mx ? 255 * d / mx : 0);
  // A grey has no spread to divide by; its hue is 0 by definition here.
  if (d == 0) {
    h = 0;
    return;
  }
  // The hue is counted in steps of d, six d to the full circle. With red on top and g below b the
  // difference is negative, so a full turn is added: 200, 50, 100 gives -50 + 900 = 850. Red wins
  // ties over green, and green over blue.
  const int num = r == mx ? g - b + (g < b ? 6 * d : 0) : g == mx ? b - r + 2 * d : r - g + 4 * d;
  // The numerator stays below 6 * d, so the result is at most 254; a hue of 255 does not come out
  // of this function.
  h = static_cast<std::uint8_t>(255 * num / (6 * d));
}

void RefHsvToRgb(int h, int s, int v, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
  // A hue of 255 is the same angle as 0. Left alone it would give i = 6, past the six rows of the
  // table below.
  if (h == 255) h = 0;
  // The sector i is 0 to 5 and f, the position inside it, is 0 to 254. Hue 100 gives 600 / 255 = 2
  // and f = 600 - 510 = 90.
  const int i = 6 * h / 255, f = 6 * h - 255 * i;
  // 65025 is 255 * 255, so s * f is scaled in one division and truncated once. With s = 128, v =
  // 200 and f = 90 this gives p = 99, q = 164 and t = 135, and sector 2 yields 99, 200, 135. The
  // largest product, 255 * 65025, fits an int.
  const int p = v * (255 - s) / 255, q = v * (65025 - s * f) / 65025, t = v * (65025 - s * (255 - f)) / 65025;
  const int rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  r = static_cast<std::uint8_t>(rgb[i][0]);
  g = static_cast<std::uint8_t>(rgb[i][1]);
  b = static_cast<std::uint8_t>(rgb[i][2]);
}

// The moving average as one sequential pass: rows with one double running
// sum each, then columns with one running sum per column, top to bottom.
std::vector<float> RefBoxBlur(const std::vector<float>& in, int w, int h, int a, int b) {
  // The first pass is rounded to float in tmp before the columns are summed. A version that kept
  // doubles between the passes could differ in the last bit.
  std::vector<float> tmp(in.size()), out(in.size());
  for (int r = 0; r < h; ++r) {
    const float* s = in.data() + static_cast<std::size_t>(r) * w;
    float* d = tmp.data() + static_cast<std::size_t>(r) * w;
    double sum = 0.0;
    // Primes the sum with samples 0 to a - 1; the loop below adds sample a before the first
    // output. The min keeps the read inside a line shorter than a.
    for (int j = 0; j < std::min(a, w); ++j) sum += s[j];
    for (int i = 0; i < w; ++i) {
      // The entering sample is added before the output and the leaving one subtracted after it, so
      // the sum covers i - a to i + a at the division. Swapping the steps would change both the
      // window and the rounding.
      if (i + a < w) sum += s[i + a];
      // The divisor counts the samples that lie inside the line. For w = 7 and a = 1 it is 2 at i
      // = 0, 3 at i = 3 and 2 again at i = 6.
      d[i] = static_cast<float>(sum / (std::min(w - 1, i + a) - std::max(0, i - a) + 1));
      if (i - a >= 0) sum -= s[i - a];
    }
  }
  std::vector<double> sum(static_cast<std::size_t>(w), 0.0);
  const auto row = [&](int r) { return tmp.data() + static_cast<std::size_t>(r) * w; };
  // Primes the column sums with the first b rows. The rows are read without a bound check, so b
  // must not exceed h.
  for (int j = 0; j < b; ++j)
    for (int c = 0; c < w; ++c) sum[c] += row(j)[c];
  for (int i = 0; i < h; ++i) {
    if (i + b < h)
      for (int c = 0; c < w; ++c) sum[c] += row(i + b)[c];
    // Near the top and bottom the window is cut at the picture edge and n shrinks with it, as in
    // the row pass.
    const double n = std::min(h - 1, i + b) - std::max(0, i - b) + 1;
    for (int c = 0; c < w; ++c) out[static_cast<std::size_t>(i) * w + c] = static_cast<float>(sum[c] / n);
    // The row leaving the window is dropped after the output row is written, so the next step
    // starts with rows i - b + 1 to i + b.
    if (i - b >= 0)
      for (int c = 0; c < w; ++c) sum[c] -= row(i - b)[c];
  }
  return out;
}

// Gaussian of one line, output by output, weights added in kernel order.
void RefGaussianLine(const float* s, std::ptrdiff_t stride, int count, const GaussianKernel& k, float* d,
                     std::ptrdiff_t dstride) {
  const int n = k.n, last = count - 1;
  for (int i = 0; i < count; ++i) {
    // Weight j falls on sample i - n + j, so lo and hi cut the kernel to the weights whose sample
    // exists. For n = 3 and i = 1, lo is 2 and the first sample read is 0.
    const int lo = std::max(0, n - i), hi = std::min(2 * n, n + last - i);
    // The sum is kept in float, so the order of the additions is part of the result.
    float acc = 0.0f;
    for (int j = lo; j <= hi; ++j) acc += k.weights[j] * s[(i - n + j) * stride];
    // The kernel is cut at both ends when the line is shorter than 2 * n samples. No single edge
    // sum fits then, so the weights in use are added up on the spot.
    if (lo > 0 && hi < 2 * n) {
      double sum = 0.0;
      for (int j = lo; j <= hi; ++j) sum += k.weights[j];
      acc /= static_cast<float>(sum);
    } else if (lo > 0) {
      // With one end cut, the divisor is looked up by the distance to that end: i on the left,
      // last - i on the right, both below n. Outputs with the whole kernel inside the line are not
      // divided.
      acc /= k.edgeSums[i];
    } else if (hi < 2 * n) {
      acc /= k.edgeSums[last - i];
    }
    // Strides count floats, so the same loop serves rows with stride 1 and columns with stride w.
    d[i * dstride] = acc;
  }
}

std::vector<float> RefGaussianBlur(const std::vector<float>& in, int w, int h, int a, int b, int sx, int sy) {
  // kx holds the weights for the rows and ky those for the columns; each has its own half-width
  // and sigma.
  const GaussianKernel kx(a, sx), ky(b, sy);
  std::vector<float> tmp(in.size()), out(in.size());
  for (int r = 0; r < h; ++r)
    RefGaussianLine(in.data() + static_cast<std::size_t>(r) * w, 1, w, kx, tmp.data() + static_cast<std::size_t>(r) * w,
                    1);
  // The columns read the finished rows in tmp, so the horizontal pass has to be complete before
  // this loop starts.
  for (int c = 0; c < w; ++c) RefGaussianLine(tmp.data() + c, w, h, ky, out.data() + c, w);
  return out;
}

std::uint8_t RefFloatToByte(float v) {
  // Written as a negated test so that NaN, which fails every ordered comparison, ends up here with
  // the negatives and zero.
  if (!(v > 0.0f)) return 0;
  // Large values and infinity must leave before the cast below, since converting a float outside
  // the range of int is undefined.
  if (v >= 1.0f) return 255;
  // The cast truncates: 0.5 * 255 = 127.5 becomes 127.
  return static_cast<std::uint8_t>(static_cast<int>(v * 255.0f));
}

// Unsharp as first written: HSV copy, value plane to floats, moving average,
// the mask formula per pixel, range stretch, back to bytes and to RGB.
CPlanarImage RefUnsharp(const CPlanarImage& src, float latitude, float boost, float combine, int radius) {
  const int w = src.GetWidth(), h = src.GetHeight();
  const std::size_t n = src.GetPlaneSize();
  const bool colour = src.IsColor();
  // A grey picture goes straight into val; hue and sat then stay zero and are not read.
  Bytes hue(n), sat(n), val(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (colour)
      RefRgbToHsv(src.GetPlane(0)[i], src.GetPlane(1)[i], src.GetPlane(2)[i], hue[i], sat[i], val[i]);
    else
      val[i] = src.GetPlane(0)[i];
  }
  std::vector<float> f(n);
  for (std::size_t i = 0; i < n; ++i) f[i] = static_cast<float>(val[i]) / 255.0f;
  // The full window has to be smaller than both sides. Radius 20 needs 41 pixels, so a picture 40
  // wide stays unfiltered, and so does any picture at radius 0. In those cases low equals f and
  // the detail term below vanishes.
  const bool fits = radius >= 1 && 2 * radius + 1 < w && 2 * radius + 1 < h;
  const std::vector<float> low = fits ? RefBoxBlur(f, w, h, radius, radius) : f;
  float mx = low[0];
  for (float x : low) mx = x > mx ? x : mx;
  // A nearly black average would make the division by mx unstable, so low itself serves as the
  // factor there.
  const bool scaled = mx > 0.00002f;
  for (std::size_t i = 0; i < n; ++i) {
    // With combine 0 the factor is 1 everywhere; with combine 1 it is about low / mx, so detail in
    // dark places is raised less.
    const float m = scaled ? 1.0f - combine * (1.0f - low[i] / mx) : low[i];
    // Overwrites f in place. This works because low is a separate vector and f[i] is not needed by
    // later pixels.
    f[i] = latitude * low[i] + boost * (f[i] - low[i]) * m;
  }
  float dmn = f[0], dmx = f[0];
  for (float x : f) dmn = x < dmn ? x : dmn, dmx = x > dmx ? x : dmx;
  const float range = dmx - dmn;
  // A range under 0.00002 counts as flat and gives 0 for the whole plane; otherwise the smallest
  // result maps to 0 and the largest to 255.
  for (std::size_t i = 0; i < n; ++i) val[i] = RefFloatToByte(range >= 0.00002f ? (f[i] - dmn) / range : 0.0f);
  CPlanarImage out(src);
  for (std::size_t i = 0; i < n; ++i) {
    if (colour)
      RefHsvToRgb(hue[i], sat[i], val[i], out.GetPlane(0)[i], out.GetPlane(1)[i], out.GetPlane(2)[i]);
    else
      out.GetPlane(0)[i] = val[i];
  }
  return out;
}

// Random floats over many binades (down to 2^-40) and exact zeros: sums of
// these round in doubles, so any change in the order of the additions shows.
std::vector<float> WideRangeFloats(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  // The integer part is below 1000000 and so exact in a float. The exponent runs from -20 to -40,
  // and about one value in seven is zero.
  for (auto& x : v) x = rng() % 7 == 0 ? 0.0f : std::ldexp(static_cast<float>(rng() % 1000000), -20 - int(rng() % 21));
  return v;
}

// Comparing bytes is stricter than ==, since 0.0 and -0.0 count as different. The length comes
// from a, so b must point to at least that many floats.
bool SameBits(const std::vector<float>& a, const float* b) {
  return std::memcmp(a.data(), b, a.size() * sizeof(float)) == 0;
}

// Runs each case on one thread and on the default pool, so that the split
// into pieces is exercised both ways.
class Threads : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The thread count is a setting of the whole process, so it is saved here and put back in
    // TearDown; otherwise later tests would run with this one's count.
    saved_ = cv::getNumThreads();
    cv::setNumThreads(GetParam());
  }
  void TearDown() override { cv::setNumThreads(saved_); }

 private:
  int saved_ = 1;
};

// ---------------------------------------------------------------- HSV runs

TEST(HsvRuns, EveryRgbAndEveryHsvTripleMatchesTheIntegerFormulas) {
  const std::size_t n = std::size_t{1} << 24;
  Bytes a(n), b(n), c(n), x(n), y(n), z(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The index is split into three bytes, so 2^24 pixels run through every triple once. Index
    // 0x010203 gives 1, 2, 3.
    a[i] = static_cast<std::uint8_t>(i >> 16);
    b[i] = static_cast<std::uint8_t>(i >> 8);
    c[i] = static_cast<std::uint8_t>(i);
  }
  RgbToHsvRun(a.data(), b.data(), c.data(), x.data(), y.data(), z.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t h, s, v;
    RefRgbToHsv(a[i], b[i], c[i], h, s, v);
    // ASSERT stops at the first wrong triple; EXPECT could print millions of lines.
    ASSERT_TRUE(x[i] == h && y[i] == s && z[i] == v) << "rgb " << int(a[i]) << " " << int(b[i]) << " " << int(c[i]);
  }
  // The same three planes are now read as hue, saturation and value, which also covers hue 255, a
  // value the forward formulas do not produce.
  HsvToRgbRun(a.data(), b.data(), c.data(), x.data(), y.data(), z.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t r, g, bl;
    RefHsvToRgb(a[i], b[i], c[i], r, g, bl);
    ASSERT_TRUE(x[i] == r && y[i] == g && z[i] == bl) << "hsv " << int(a[i]) << " " << int(b[i]) << " " << int(c[i]);
  }
}

TEST(HsvRuns, RunsOfAnyLengthAndStartDoTheLastPixelsToo) {
  std::mt19937 rng(8);
  // Three planes of 200 bytes, one after the other. The longest run from the latest start, 5 +
  // 195, ends exactly at the end of its plane.
  Bytes in(3 * 200);
  for (auto& v : in) v = static_cast<std::uint8_t>(rng());
  for (std::size_t start : {0, 1, 5}) {
    // Lengths just below, at and above 8, and others that are no multiple of it, leave remainders
    // of different sizes after a loop that takes several pixels at once.
    for (std::size_t len : {1, 7, 8, 9, 23, 64, 195}) {
      Bytes h(len), s(len), v(len), r(len), g(len), b(len);
      const std::uint8_t* R = in.data() + start;
      const std::uint8_t* G = in.data() + 200 + start;
      const std::uint8_t* B = in.data() + 400 + start;
      RgbToHsvRun(R, G, B, h.data(), s.data(), v.data(), len);
      // The random bytes do duty as HSV here, so both directions meet the same starts and lengths.
      HsvToRgbRun(R, G, B, r.data(), g.data(), b.data(), len);
      for (std::size_t i = 0; i < len; ++i) {
        std::uint8_t e[3], f[3];
        RefRgbToHsv(R[i], G[i], B[i], e[0], e[1], e[2]);
        RefHsvToRgb(R[i], G[i], B[i], f[0], f[1], f[2]);
        ASSERT_TRUE(h[i] == e[0] && s[i] == e[1] && v[i] == e[2]) << start << " " << len << " " << i;
        ASSERT_TRUE(r[i] == f[0] && g[i] == f[1] && b[i] == f[2]) << start << " " << len << " " << i;
      }
    }
  }
}

TEST_P(Threads, ValueReplacementKeepsHueAndSaturationOfEveryPixel) {
  const int w = 517, h = 301;  // several parallel pieces and a partial block
  const CPlanarImage src = test::RandomImage(w, h, 3, 21);
  const std::size_t n = src.GetPlaneSize();
  // The result holds its three planes back to back, so green starts at n and blue at 2 * n.
  Bytes value(n), newValue(n), got(3 * n);
  ValuePlane(src.GetData(), n, value.data());
  // 37 is odd, so the new values run through all 256 bytes before repeating, with no relation to
  // the old ones.
  for (std::size_t i = 0; i < n; ++i) newValue[i] = static_cast<std::uint8_t>(i * 37 + 11);
  ReplaceValue(src.GetData(), newValue.data(), got.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t hh, s, v, r, g, b;
    RefRgbToHsv(src.GetPlane(0)[i], src.GetPlane(1)[i], src.GetPlane(2)[i], hh, s, v);
    ASSERT_EQ(value[i], v) << i;
    // The expected pixel keeps the source's hue and saturation and takes the new value, through
    // the full round trip. Rounding in both conversions is therefore part of what has to match.
    RefHsvToRgb(hh, s, newValue[i], r, g, b);
    ASSERT_TRUE(got[i] == r && got[n + i] == g && got[2 * n + i] == b) << i;
  }
}

// The point operations through the HSV tables, pixel by pixel.
TEST_P(Threads, GammaHsiAndEqualizeMatchThePixelByPixelRoundTrip) {
  const CPlanarImage src = test::RandomImage(333, 257, 3, 4);
  const std::size_t n = src.GetPlaneSize();
  std::uint8_t gamma[256], shift[256], sat[256];
  MakeGammaLut(gamma, 180);
  for (int i = 0; i < 256; ++i) {
    // The tables saturate at the ends of the byte range: 10 - 30 becomes 0, and for saturation 250
    // + 12 becomes 255.
    shift[i] = static_cast<std::uint8_t>(std::clamp(i - 30, 0, 255));
    sat[i] = static_cast<std::uint8_t>(std::clamp(i + 12, 0, 255));
  }
  // Builds the expected picture one pixel at a time. A null table leaves its component alone.
  const auto expect = [&](const std::uint8_t* vt, const std::uint8_t* st, const std::uint8_t* ht, int hueShift) {
    CPlanarImage out(src);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t h, s, v;
      RefRgbToHsv(src.GetPlane(0)[i], src.GetPlane(1)[i], src.GetPlane(2)[i], h, s, v);
      if (vt) v = vt[v];
      if (st) s = st[s];
      // The hue wraps modulo 256 instead of clamping: 230 + 40 = 270 becomes 14. ht works as a
      // switch and is not looked up.
      if (ht) h = static_cast<std::uint8_t>(h + hueShift);
      RefHsvToRgb(h, s, v, out.GetPlane(0)[i], out.GetPlane(1)[i], out.GetPlane(2)[i]);
    }
    return out;
  };
  CPlanarImage dst(src);
  ApplyGammaLut(src, dst, gamma);
  EXPECT_TRUE(test::SameImage(dst, expect(gamma, nullptr, nullptr, 0)));
  // Starts again from the source, so that nothing left by the gamma step can pass for a result of
  // the next one.
  dst = src;
  // The three amounts match the tables above: -30 for value, 12 for saturation and 40 for the hue
  // shift.
  AdjustHsi(src, dst, -30, 12, 40);
  EXPECT_TRUE(test::SameImage(dst, expect(shift, sat, shift, 40)));
}

// Runs the tests of this fixture twice, with one and with four OpenCV threads.
INSTANTIATE_TEST_SUITE_P(FastPaths, Threads, ::testing::Values(1, 4));

TEST(MonochromeRuns, EveryColourGivesTheIntegerFormulaOfEachMode) {
  // All 2^24 colours, one per pixel.
  CPlanarImage src;
  // 4096 * 4096 is 2^24, one pixel for each colour.
  src.Create(4096, 4096, 3);
  const std::size_t n = src.GetPlaneSize();
  for (std::size_t i = 0; i < n; ++i) {
    src.GetPlane(0)[i] = static_cast<std::uint8_t>(i >> 16);
    src.GetPlane(1)[i] = static_cast<std::uint8_t>(i >> 8);
    src.GetPlane(2)[i] = static_cast<std::uint8_t>(i);
  }
  for (int mode = 0; mode < 3; ++mode) {
    CPlanarImage dst(src);
    Monochrome(src, dst, mode);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t r = i >> 16 & 255, g = i >> 8 & 255, b = i & 255;
      // Mode 0 takes the maximum, 1 the truncated mean and 2 a weighted sum. The weights add up to
      // 1000000, so white stays 255, and the largest sum, 255000000, fits 32 bits. Pure red gives
      // 255, 85 and 54.
      const std::uint32_t expected = mode == 0   ? std::max({r, g, b})
                                     : mode == 1 ? (r + g + b) / 3
                                                 : (212671 * r + 715160 * g + 72169 * b) / 1000000;
      ASSERT_TRUE(dst.GetPlane(0)[i] == expected && dst.GetPlane(1)[i] == expected && dst.GetPlane(2)[i] == expected)
          << "mode " << mode << " rgb " << r << " " << g << " " << b;
    }
  }
}

// ---------------------------------------------------------------- conversions

TEST(FloatToByteTest, ClampsTruncatesAndTakesNanAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float v;
    int expected;
  } cases[] = {{nan, 0},    {-inf, 0},     {-1.0f, 0},         {-0.0f, 0},  {1e-30f, 0}, {0.0039f, 0}, {1.0f / 255, 1},
               {0.5f, 127}, {0.999f, 254}, {0.99999994f, 254}, {1.0f, 255}, {1.5f, 255}, {inf, 255},   {2.0f / 255, 2}};
  // 0.99999994f is the largest float below 1 and still gives 254, so 255 is reached from 1.0 on.
  // 1.0f / 255 has to give 1, not 0.
  for (const auto& c : cases) EXPECT_EQ(FloatToByte(c.v), c.expected) << c.v;
  // The whole plane conversion agrees value by value.
  CFloatPlane f(static_cast<int>(std::size(cases)), 1);
  // Puts the cases into a plane one pixel high, so the plane conversion meets NaN and the
  // infinities too.
  for (std::size_t i = 0; i < std::size(cases); ++i) f.GetData()[i] = cases[i].v;
  CBytePlane b(f.GetWidth(), 1);
  b.FromFloat(f);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(b.GetBytes()[i], cases[i].expected) << cases[i].v;
}

// ---------------------------------------------------------------- separable filters

struct BlurCase {
  // Picture size, then the half-widths: a along the rows, b along the columns.
  int w, h, a, b;
};

// The parameter pairs a blur case with a thread count, so every case runs with each count.
class BlurTable : public ::testing::TestWithParam<std::tuple<BlurCase, int>> {
 protected:
  void SetUp() override {
    saved_ = cv::getNumThreads();
    cv::setNumThreads(std::get<1>(GetParam()));
  }
  void TearDown() override { cv::setNumThreads(saved_); }

 private:
  int saved_ = 1;
};

TEST_P(BlurTable, BoxBlurOfAnyFloatsEqualsTheSequentialPass) {
  const BlurCase c = std::get<0>(GetParam());
  const std::vector<float> in = WideRangeFloats(static_cast<std::size_t>(c.w) * c.h, c.w * 31 + c.h);
  const CFloatPlane p(c.w, c.h, in.data());
  EXPECT_TRUE(SameBits(RefBoxBlur(in, c.w, c.h, c.a, c.b), p.BoxBlur(c.a, c.b).GetData()));
}

// Averages of bytes / 255 land on float rounding midpoints often enough that
// every plane here meets cases where only the division rounds right.
TEST_P(BlurTable, BoxBlurOfBytesOver255EqualsTheSequentialPass) {
  const BlurCase c = std::get<0>(GetParam());
  const CPlanarImage img = test::RandomImage(c.w, c.h, 1, c.w * 3 + c.h);
  std::vector<float> in(img.GetPlaneSize());
  // Same scaling as in the unsharp reference: a float division by 255, not a product with 1 / 255,
  // which can round differently.
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(img.GetPlane(0)[i]) / 255.0f;
  const CFloatPlane p(c.w, c.h, in.data());
  EXPECT_TRUE(SameBits(RefBoxBlur(in, c.w, c.h, c.a, c.b), p.BoxBlur(c.a, c.b).GetData()));
}

TEST_P(BlurTable, ByteMovingAverageEqualsTheSequentialPassOnBytesOver255) {
  const BlurCase c = std::get<0>(GetParam());
  const CPlanarImage img = test::RandomImage(c.w, c.h, 1, c.w + c.h);
  const std::size_t n = img.GetPlaneSize();
  std::vector<float> in(n), got(n);
  for (std::size_t i = 0; i < n; ++i) in[i] = static_cast<float>(img.GetPlane(0)[i]) / 255.0f;
  // Takes the bytes themselves, while the reference gets them already divided by 255; the floats
  // must still agree bit for bit.
  MovingAverageBytes(img.GetPlane(0), c.w, c.h, c.a, c.b, got.data());
  EXPECT_TRUE(SameBits(RefBoxBlur(in, c.w, c.h, c.a, c.b), got.data()));
}

TEST_P(BlurTable, GaussianBlurEqualsTheSequentialPass) {
  const BlurCase c = std::get<0>(GetParam());
  const std::vector<float> in = WideRangeFloats(static_cast<std::size_t>(c.w) * c.h, c.h * 7 + c.a);
  const CFloatPlane p(c.w, c.h, in.data());
  // The sigmas follow the half-widths but stay at 1 or more, since 1 / 2 and 1 / 3 would truncate
  // to 0. Half-widths 3 and 11 give 1 and 3.
  const int sx = std::max(1, c.a / 2), sy = std::max(1, c.b / 3);
  EXPECT_TRUE(SameBits(RefGaussianBlur(in, c.w, c.h, c.a, c.b, sx, sy), p.GaussianBlur(c.a, c.b, sx, sy).GetData()));
}

// Bands of 128 rows and stripes of columns meet inside these planes; the
// widest half-width (600) is past the limit of the exact byte path.
INSTANTIATE_TEST_SUITE_P(FastPaths, BlurTable,
                         ::testing::Combine(::testing::Values(BlurCase{7, 5, 1, 1}, BlurCase{40, 300, 3, 11},
                                                              BlurCase{613, 271, 11, 11}, BlurCase{301, 520, 2, 60},
                                                              BlurCase{1250, 140, 600, 5}, BlurCase{90, 1203, 44, 600}),
                                            ::testing::Values(1, 4)));

// ---------------------------------------------------------------- 3 x 3 median

// OpenCV's own median filter (edges replicated) is the reference: for every
// size, down to single rows and columns and widths around the 16-pixel steps.
TEST_P(Threads, MedianOfThreeEqualsOpenCvsMedianBlurAtEverySize) {
  const int sizes[][2] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {3, 3}, {17, 3}, {18, 4}, {19, 2}, {33, 20}, {517, 301}};
  for (const auto& wh : sizes) {
    const CPlanarImage src = test::RandomImage(wh[0], wh[1], 3, wh[0] * 100 + wh[1]);
    CPlanarImage denoised(src), cleaned(src);
    // The last argument picks the filter: 2 is compared with the median here, 1 with the Gaussian
    // further down.
    Denoise(src, denoised, 1, 1, 2);
    RemoveBadPixels(src, cleaned, 1, 40);
    for (int c = 0; c < 3; ++c) {
      // The Mat is a view of the plane, rows before columns, and copies nothing. The cast is
      // needed because its constructor takes a non-const pointer; the filter just reads through
      // it.
      cv::Mat plane(wh[1], wh[0], CV_8UC1, const_cast<std::uint8_t*>(src.GetPlane(c))), median;
      cv::medianBlur(plane, median, 3);
      const std::uint8_t* m = median.data;
      for (std::size_t i = 0; i < src.GetPlaneSize(); ++i) {
        ASSERT_EQ(denoised.GetPlane(c)[i], m[i]) << wh[0] << "x" << wh[1] << " c" << c << " i" << i;
        const int p = src.GetPlane(c)[i];
        // A pixel is replaced when it differs from the median by more than 40. With p = 100, a
        // median of 60 keeps 100 and a median of 59 replaces it.
        ASSERT_EQ(cleaned.GetPlane(c)[i], std::abs(p - m[i]) > 40 ? m[i] : p) << wh[0] << "x" << wh[1];
      }
    }
  }
}

// ---------------------------------------------------------------- 3 x 3 Gaussian

// OpenCV's own 3 x 3 Gaussian of bytes (sigma from the window, edges
// replicated) is the reference, as for the median.
TEST_P(Threads, GaussianOfThreeEqualsOpenCvsGaussianBlurAtEverySize) {
  const int sizes[][2] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {3, 3}, {17, 3}, {33, 20}, {65, 130}, {517, 301}};
  for (const auto& wh : sizes) {
    const CPlanarImage src = test::RandomImage(wh[0], wh[1], 3, wh[0] * 7 + wh[1]);
    CPlanarImage smoothed(src);
    Denoise(src, smoothed, 1, 1, 1);
    for (int c = 0; c < 3; ++c) {
      cv::Mat plane(wh[1], wh[0], CV_8UC1, const_cast<std::uint8_t*>(src.GetPlane(c))), blurred;
      // The border has to be named, since OpenCV's default for this call reflects the picture
      // instead of repeating the edge pixel.
      cv::GaussianBlur(plane, blurred, cv::Size(3, 3), 0.0, 0.0, cv::BORDER_REPLICATE);
      ASSERT_EQ(std::memcmp(smoothed.GetPlane(c), blurred.data, src.GetPlaneSize()), 0)
          << wh[0] << "x" << wh[1] << " c" << c;
    }
  }
}

// One bright pixel in the middle of a dark 3 x 3 plane spreads with weights
// 1, 2 and 4 sixteenths; a sum of exactly half a level rounds up.
TEST(Gaussian3, SpreadsOnePixelWithTheBinomialWeightsRoundingHalvesUp) {
  struct Case {
    int centre, corner, edge, middle;
  };
  // 255 / 16 = 15.9 gives 16. 8 / 16 is exactly half and gives 1, and 24 / 16 = 1.5 gives 2;
  // truncation or rounding halves to even would fail the case of 8.
  for (const Case k : {Case{255, 16, 32, 64}, Case{8, 1, 1, 2}, Case{24, 2, 3, 6}}) {
    CPlanarImage src;
    src.Create(3, 3, 1);
    std::memset(src.GetData(), 0, src.GetDataSize());
    // Index 4 is the centre of the 3 x 3 plane. The pixels around it are 0, so repeating them past
    // the edge adds nothing to the sums.
    src.GetPlane(0)[4] = static_cast<std::uint8_t>(k.centre);
    CPlanarImage dst(src);
    Denoise(src, dst, 1, 1, 1);
    const std::uint8_t* d = dst.GetPlane(0);
    const int want[9] = {k.corner, k.edge, k.corner, k.edge, k.middle, k.edge, k.corner, k.edge, k.corner};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(d[i], want[i]) << "centre " << k.centre << " pixel " << i;
  }
}

// ---------------------------------------------------------------- fused unsharp

struct UnsharpCase {
  // Channels is 3 for the path through HSV and 1 for a grey plane filtered directly.
  int w, h, channels, radius;
  float latitude, boost, combine;
};

class UnsharpExact : public ::testing::TestWithParam<std::tuple<UnsharpCase, int>> {
 protected:
  void SetUp() override {
    saved_ = cv::getNumThreads();
    cv::setNumThreads(std::get<1>(GetParam()));
  }
  void TearDown() override { cv::setNumThreads(saved_); }

 private:
  int saved_ = 1;
};

TEST_P(UnsharpExact, EqualsThePlaneByPlanePipeline) {
  const UnsharpCase c = std::get<0>(GetParam());
  const CPlanarImage src = test::RandomImage(c.w, c.h, c.channels, c.w * 3 + c.radius);
  CPlanarImage dst(src);
  Unsharp(src, dst, c.latitude, c.boost, c.combine, c.radius);
  // The reference goes through whole planes step by step, so a fused loop has to reproduce its
  // rounding as well as its formula.
  EXPECT_TRUE(test::SameImage(dst, RefUnsharp(src, c.latitude, c.boost, c.combine, c.radius)));
}

// The list mixes colour and grey, combine at 0, 0.5 and 1, and radii that filter as well as radii
// that do not.
INSTANTIATE_TEST_SUITE_P(FastPaths, UnsharpExact,
                         ::testing::Combine(::testing::Values(UnsharpCase{300, 290, 3, 11, 0.5f, 1.0f, 0.0f},
                                                              UnsharpCase{257, 140, 3, 3, 0.7f, 2.0f, 1.0f},
                                                              UnsharpCase{190, 333, 1, 7, 0.2f, 1.5f, 0.5f},
                                                              UnsharpCase{40, 36, 3, 20, 0.5f, 1.0f,
                                                                          0.0f},  // window too wide: unfiltered
                                                              UnsharpCase{64, 48, 3, 0, 0.5f, 1.0f, 0.0f}),
                                            ::testing::Values(1, 4)));

// A uniform picture has no detail range: the value plane becomes 0.
TEST(UnsharpFused, UniformPictureTurnsBlackAsThePlaneFilterDoes) {
  const CPlanarImage src = test::Filled(64, 64, 3, 140);
  CPlanarImage dst(src);
  Unsharp(src, dst, 0.5f, 1.0f, 0.0f, 5);
  EXPECT_TRUE(test::SameImage(dst, RefUnsharp(src, 0.5f, 1.0f, 0.0f, 5)));
  // A fixed number beside the reference, so that an error shared by both would still show.
  EXPECT_EQ(dst.GetPlane(0)[100], 0);
}

}  // namespace
}  // namespace kp
