// Filters against references computed here independently: direct loops in
// doubles for the neighbourhood filters, OpenCV's own pyramid and DFT calls on
// hand-built mirror extensions for the pyramid and spectrum filters. Results
// are compared as bytes within one level (float against double rounding at
// the truncation).
#include "image/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "image/colour_ops.h"
#include "image/hsv.h"

#include "support/image_fixtures.h"

namespace kp {
namespace {

using test::ExpectMasksAndCalibrationOf;
using test::MakeImage;
using test::PlaneOf;
using test::RandomImage;

// ---------------------------------------------------------------- reference helpers

struct Ref {
  // Pixels lie row by row, (x, y) at y * w + x. The accessors check no bounds, so callers clamp or
  // skip coordinates outside the plane first.
  int w = 0, h = 0;
  std::vector<double> v;
  double& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
  double at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
};

Ref MakeRef(int w, int h, double fill = 0.0) {
  return Ref{w, h, std::vector<double>(static_cast<std::size_t>(w) * h, fill)};
}

// Derivative filters repeat the edge pixel beyond the border (0 | 0 1 2).
int Replicate(int i, int n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

// Applies the kernel as written, without flipping it: k[0] weighs the upper left neighbour and
// k[4] the pixel itself.
Ref Conv3x3(const Ref& in, const std::array<double, 9>& k) {
  Ref out = MakeRef(in.w, in.h);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      double s = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
          s += k[(j + 1) * 3 + (i + 1)] * in.at(Replicate(x + i, in.w), Replicate(y + j, in.h));
      out.at(x, y) = s;
    }
  return out;
}

// Separable edge-renormalised filter: weights(offset) over the samples that exist.
Ref SeparableMean(const Ref& in, int a, int b, const std::function<double(int, bool)>& weight) {
  // Filters rows into tmp, then columns of tmp into out. The flag given to weight is true in the
  // horizontal pass and false in the vertical one.
  Ref tmp = MakeRef(in.w, in.h), out = MakeRef(in.w, in.h);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      double s = 0, ws = 0;
      // Samples outside the plane are left out and the sum is divided by the weights really used.
      // With a = 1 and equal weights, the first pixel of a row becomes (p0 + p1) / 2, so a
      // constant plane stays constant up to its border.
      for (int i = -a; i <= a; ++i)
        if (x + i >= 0 && x + i < in.w) s += weight(i, true) * in.at(x + i, y), ws += weight(i, true);
      tmp.at(x, y) = s / ws;
    }
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      // The vertical pass must read tmp, not in, or the horizontal smoothing would be lost.
      double s = 0, ws = 0;
      for (int j = -b; j <= b; ++j)
        if (y + j >= 0 && y + j < in.h) s += weight(j, false) * tmp.at(x, y + j), ws += weight(j, false);
      out.at(x, y) = s / ws;
    }
  return out;
}

Ref Box(const Ref& in, int r) {
  // A window that is not smaller than both sides returns the input unchanged. On the 8 x 6 fixture
  // radius 2 (5 pixels) filters, while radius 3 (7 pixels) does not.
  if (r < 1 || 2 * r + 1 >= in.w || 2 * r + 1 >= in.h) return in;
  return SeparableMean(in, r, r, [](int, bool) { return 1.0; });
}

Ref Gauss(const Ref& in, int half, double sigma) {
  // Same size rule as Box, and a sigma below 1 also means no smoothing. The weights need no
  // scaling, since SeparableMean divides by their sum.
  if (half < 1 || 2 * half + 1 >= in.w || 2 * half + 1 >= in.h || sigma < 1) return in;
  return SeparableMean(in, half, half, [sigma](int d, bool) { return std::exp(-d * d / (2 * sigma * sigma)); });
}

void NormalizeRange(Ref& r) {
  const auto [mn, mx] = std::minmax_element(r.v.begin(), r.v.end());
  // The extremes are copied before the loop because the iterators point into the values that the
  // loop overwrites.
  const double lo = *mn, range = *mx - *mn;
  // A practically flat plane becomes 0 everywhere instead of being divided by a range near 0.
  for (double& x : r.v) x = range >= 0.00002 ? (x - lo) / range : 0.0;
}

// Unlike NormalizeRange this keeps 0 at 0: negatives are clipped and the rest is divided by the
// peak. With a peak of 0.00002 or less the clipped values stay unscaled.
void NormalizeMax(Ref& r) {
  for (double& x : r.v) x = std::max(x, 0.0);
  const double mx = *std::max_element(r.v.begin(), r.v.end());
  if (mx > 0.00002)
    for (double& x : r.v) x /= mx;
}

std::vector<int> ToBytes(const Ref& r) {
  std::vector<int> b;
  // Truncates instead of rounding: 0.5 gives 127.5 and so 127. Values outside 0..1 clamp to 0 and
  // 255.
  for (double x : r.v) b.push_back(x <= 0 ? 0 : x >= 1 ? 255 : static_cast<int>(x * 255.0));
  return b;
}

cv::Mat ToMat(const Ref& r) {
  cv::Mat m(r.h, r.w, CV_32F);
  // OpenCV indexes by row and then column, the reverse of Ref::at.
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) m.at<float>(y, x) = static_cast<float>(r.at(x, y));
  return m;
}

Ref FromMat(const cv::Mat& m) {
  Ref r = MakeRef(m.cols, m.rows);
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x) r.at(x, y) = m.at<float>(y, x);
  return r;
}

// The plane next to its mirror images: [m, flipLR; flipTB, flipBoth].
cv::Mat MirrorFour(const cv::Mat& m) {
  // The result is twice as wide and high, and each seam joins equal pixels: a row 0 1 2 becomes 0
  // 1 2 2 1 0. The original stays in the upper left corner.
  cv::Mat lr, tb, both, top, bottom, out;
  cv::flip(m, lr, 1);
  cv::flip(m, tb, 0);
  cv::flip(m, both, -1);
  cv::hconcat(m, lr, top);
  cv::hconcat(tb, both, bottom);
  cv::vconcat(top, bottom, out);
  return out;
}

// Mirror extension to multiples of 2^levels, then the four-fold mirror.
cv::Mat Pad(const cv::Mat& m, int levels) {
  const int s = 1 << levels;
  // Rounds each side up to a multiple of 2^levels. For 8 x 6 and two levels s is 4, giving a block
  // of 8 x 8, and 16 x 16 after the second mirroring.
  const int W = std::max(s, (m.cols + s - 1) / s * s), H = std::max(s, (m.rows + s - 1) / s * s);
  // The crop must lie inside the mirrored plane, so W and H may be at most twice the sides of m.
  // Six rows can supply a height of 8 but not one of 16.
  const cv::Mat block = MirrorFour(m)(cv::Rect(0, 0, W, H)).clone();  // enough for these fixtures
  return MirrorFour(block);
}

// Bands of a Laplacian pyramid (finest first) and the rest.
std::vector<cv::Mat> Bands(const cv::Mat& padded, int levels, cv::Mat& rest) {
  std::vector<cv::Mat> bands;
  cv::Mat level = padded;
  for (int k = 0; k < levels; ++k) {
    cv::Mat down, up;
    cv::pyrDown(level, down);
    // The target size is passed explicitly so that up matches level for the subtraction, whatever
    // rounding pyrDown applied.
    cv::pyrUp(down, up, level.size());
    // A band is what is lost by halving and enlarging again, so it holds positive and negative
    // values around 0.
    bands.push_back(level - up);
    // This shares the buffer of down, which is declared anew in each pass, so the caller's padded
    // plane is not overwritten.
    level = down;
  }
  rest = level;
  return bands;
}

// Reverses Bands from the coarsest band to the finest. Unchanged bands and rest give back the
// padded plane, apart from float rounding.
cv::Mat Rebuild(const std::vector<cv::Mat>& bands, cv::Mat rest) {
  for (int k = static_cast<int>(bands.size()) - 1; k >= 0; --k) {
    cv::Mat up;
    cv::pyrUp(rest, up, bands[k].size());
    rest = up + bands[k];
  }
  return rest;
}

// ---------------------------------------------------------------- fixtures

// 8 x 6 plane with a smooth ramp, a bright block and some texture.
Ref Fixture() {
  Ref r = MakeRef(8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      // The ramp and texture reach at most 30 + 84 + 25 + 24 = 163, and the block adds 90 only
      // around the middle, so the limit of 255 is not reached and no detail is clipped.
      int v = 30 + 12 * x + 5 * y + ((x * 7 + y * 3) % 5) * 6;
      if (x >= 4 && x <= 5 && y >= 2 && y <= 3) v += 90;
      r.at(x, y) = std::min(v, 255) / 255.0;
    }
  return r;
}

CFloatPlane ToPlane(const Ref& r) {
  std::vector<float> f(r.v.begin(), r.v.end());
  return CFloatPlane(r.w, r.h, f.data());
}

// Converts through CBytePlane::FromFloat, so the comparison with ToBytes covers that conversion
// too.
std::vector<int> BytesOf(const CFloatPlane& p) {
  CBytePlane b(p.GetWidth(), p.GetHeight());
  b.FromFloat(p);
  return std::vector<int>(b.GetBytes(), b.GetBytes() + p.GetWidth() * p.GetHeight());
}

void ExpectBytesNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance = 1) {
  // The sizes are compared first because the loop indexes both vectors. A fatal failure leaves
  // only this helper; the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], tolerance) << "at " << i;
}

// The fixture's bytes, for filters that are run through CBytePlane.
CBytePlane FixtureBytes() {
  const std::vector<int> b = ToBytes(Fixture());
  std::vector<std::uint8_t> u(b.begin(), b.end());
  return CBytePlane(8, 6, u.data());
}

Ref RefOfBytes(const CBytePlane& p) {
  Ref r = MakeRef(p.GetWidth(), p.GetHeight());
  // Starts the reference from the stored bytes rather than from Fixture(), whose values were
  // truncated on the way to bytes.
  for (std::size_t i = 0; i < r.v.size(); ++i) r.v[i] = p.GetBytes()[i] / 255.0;
  return r;
}

std::vector<int> BytesOf(const CBytePlane& p) {
  return std::vector<int>(p.GetBytes(), p.GetBytes() + p.GetWidth() * p.GetHeight());
}

// ---------------------------------------------------------------- float-plane filters

TEST(Filters, EdgeEnhanceMatchesReference) {
  const Ref in = Fixture();
  for (double a : {1.0, 0.4}) {
    // The Laplacian is negative on a bright spot, so subtracting it further down raises the spot
    // and sharpens.
    const Ref lap = Conv3x3(in, {0, 1, 0, 1, -4, 1, 0, 1, 0});
    const Ref gx = Conv3x3(in, {-1, 0, 1, -2, 0, 2, -1, 0, 1});
    const Ref gy = Conv3x3(in, {-1, -2, -1, 0, 0, 0, 1, 2, 1});
    Ref g = MakeRef(8, 6);
    for (std::size_t i = 0; i < g.v.size(); ++i) g.v[i] = std::hypot(gx.v[i], gy.v[i]);
    NormalizeMax(g);
    // Gradient strength averaged over 5 x 5 pixels becomes a weight of 0..1. Adding 1 later makes
    // the sharpening run from a in flat areas to 2 * a at the strongest edges.
    Ref w = Box(g, 2);
    NormalizeRange(w);
    Ref want = in;
    for (std::size_t i = 0; i < want.v.size(); ++i) want.v[i] -= a * lap.v[i] * (w.v[i] + 1.0);

    CFloatPlane p = ToPlane(in);
    EdgeEnhance(p, static_cast<float>(a));
    ExpectBytesNear(BytesOf(p), ToBytes(want));
  }
}

TEST(Filters, FlatFieldMatchesReference) {
  const Ref in = Fixture();
  // Radius 1: half-width 1, sigma 1.
  Ref b = Gauss(in, 1, 1.0);
  const double mn = *std::min_element(b.v.begin(), b.v.end());
  Ref want = in;
  // Only the part of the blurred background above its minimum is removed, so the darkest
  // background region keeps its level before the stretch.
  for (std::size_t i = 0; i < want.v.size(); ++i) want.v[i] -= b.v[i] - mn;
  NormalizeRange(want);

  CFloatPlane p = ToPlane(in);
  FlatField(p, 1);
  ExpectBytesNear(BytesOf(p), ToBytes(want));
}

TEST(Filters, FlatFieldOfAPlaneTooSmallForItsGaussianIsBlack) {
  // Radius 2: half-width 3, 7 pixels, not smaller than the height of 6.
  CFloatPlane p = ToPlane(Fixture());
  // In the reference terms Gauss returns the input itself, so in - (in - mn) is the constant mn,
  // and stretching a plane without range gives 0 everywhere.
  FlatField(p, 2);
  EXPECT_EQ(BytesOf(p), std::vector<int>(48, 0));

  // 90 x 200 with radius 31: 93 is not smaller than 90.
  Ref ramp = MakeRef(90, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 90; ++x) ramp.at(x, y) = (x + y) / 300.0;
  CFloatPlane q = ToPlane(ramp);
  FlatField(q, 31);
  EXPECT_EQ(BytesOf(q), std::vector<int>(90 * 200, 0));
}

TEST(Filters, FlatFieldKeepsASpotOnAnEvenFieldAndStretches) {
  CBytePlane p(300, 300);
  std::fill(p.GetBytes(), p.GetBytes() + 300 * 300, 100);
  p.GetBytes()[150 * 300 + 150] = 200;
  p.FlatField(31);
  // The blurred background is highest around the spot, so its neighbours end up lowest and the
  // even field just above them. The stretch then sends the spot to 255 and leaves the others at 0
  // or 1.
  const std::vector<int> out = BytesOf(p);
  EXPECT_EQ(out[150 * 300 + 150], 255);
  int rest = 0;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (i != 150u * 300 + 150) rest = std::max(rest, out[i]);
  EXPECT_LE(rest, 1);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), 0);
}

struct UnsharpCase {
  // Latitude scales the blurred picture, boost scales the detail (input minus blur), and combine
  // says how far the detail gain follows local brightness.
  float latitude, boost, combine;
};

class UnsharpTable : public ::testing::TestWithParam<UnsharpCase> {};

TEST_P(UnsharpTable, MatchesReference) {
  const UnsharpCase c = GetParam();
  const Ref in = Fixture();
  const Ref b = Box(in, 1);
  const double mx = *std::max_element(b.v.begin(), b.v.end());
  Ref want = MakeRef(8, 6);
  for (std::size_t i = 0; i < want.v.size(); ++i) {
    // The gain is 1 where the blur peaks and drops in darker areas. With combine 0.5 and a blur at
    // 0.6 of its peak it is 1 - 0.5 * 0.4 = 0.8; combine 0 gives 1 everywhere.
    const double m = 1.0 - c.combine * (1.0 - b.v[i] / mx);
    want.v[i] = c.latitude * b.v[i] + c.boost * (in.v[i] - b.v[i]) * m;
  }
  NormalizeRange(want);

  CFloatPlane p = ToPlane(in);
  Unsharp(p, c.latitude, c.boost, c.combine, 1);
  ExpectBytesNear(BytesOf(p), ToBytes(want));
}

// The number in each test name is the position in this list, not the value of combine.
INSTANTIATE_TEST_SUITE_P(Filters, UnsharpTable,
                         ::testing::Values(UnsharpCase{0.5f, 1.0f, 0.0f}, UnsharpCase{0.7f, 2.0f, 1.0f},
                                           UnsharpCase{0.2f, 1.5f, 0.5f}),
                         [](const auto& info) { return "Combine" + std::to_string(info.index); });

TEST(Filters, UnsharpWithUnitLatitudeAndBoostStretchesTheInput) {
  CBytePlane p = FixtureBytes();
  Ref want = RefOfBytes(p);
  NormalizeRange(want);
  // With these arguments the formula is b + (in - b) = in, so the blur cancels and only the final
  // stretch is left to see.
  p.Unsharp(1.0f, 1.0f, 0.0f, 1);
  ExpectBytesNear(BytesOf(p), ToBytes(want));
}

TEST(Filters, DarkfieldMatchesReference) {
  const Ref in = Fixture();
  cv::Mat rest;
  std::vector<cv::Mat> bands = Bands(Pad(ToMat(in), 1), 1, rest);
  // Clearing the rest removes the coarse brightness; only the fine band contributes to the rebuilt
  // plane.
  rest.setTo(0.0f);
  Ref all = FromMat(Rebuild(bands, rest));
  NormalizeMax(all);
  Ref want = MakeRef(8, 6);
  // The square root lifts weak detail: 0.25 of the peak becomes 0.5. NormalizeMax has already
  // clipped negatives, so the root is defined. Only the upper left 8 x 6 part of the padded plane
  // is read.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) want.at(x, y) = std::sqrt(all.at(x, y));

  CFloatPlane p = ToPlane(in);
  Darkfield(p, 1);
  ExpectBytesNear(BytesOf(p), ToBytes(want));
}

TEST(Filters, DarkfieldOfAConstantPlaneIsBlackAndLevelsBelowOneChangeNothing) {
  CBytePlane flat(8, 6);
  // Each band of a constant plane is 0, so no detail is left to show.
  std::fill(flat.GetBytes(), flat.GetBytes() + 48, 140);
  flat.Darkfield(1);
  EXPECT_EQ(BytesOf(flat), std::vector<int>(48, 0));

  CBytePlane p = FixtureBytes();
  const std::vector<int> before = BytesOf(p);
  p.Darkfield(0);
  EXPECT_EQ(BytesOf(p), before);
}

TEST(Filters, RevealTextureMatchesReference) {
  const Ref in = Fixture();
  cv::Mat spectrum;
  cv::dft(ToMat(in), spectrum, cv::DFT_COMPLEX_OUTPUT);
  // The coefficient at (0, 0) is the sum of all pixels; it sets the scale for deciding which
  // coefficients are negligible.
  const float dc = spectrum.at<cv::Vec2f>(0, 0)[0];
  for (int y = 0; y < spectrum.rows; ++y)
    for (int x = 0; x < spectrum.cols; ++x) {
      cv::Vec2f& c = spectrum.at<cv::Vec2f>(y, x);
      const float m = std::hypot(c[0], c[1]);
      // Scales each coefficient to magnitude 1 and keeps its phase, so faint and strong
      // frequencies count alike. Those under a ten-thousandth of the sum become 0, as their phase
      // would be mostly rounding noise.
      c = m >= 0.0001f * dc ? cv::Vec2f(c[0] / m, c[1] / m) : cv::Vec2f(0, 0);
    }
  cv::Mat back;
  // The inverse runs without DFT_SCALE; the constant factor this leaves vanishes in the stretch
  // below.
  cv::dft(spectrum, back, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT);
  Ref want = FromMat(back);
  NormalizeRange(want);

  CFloatPlane p = ToPlane(in);
  RevealTexture(p);
  float mn, mx;
  p.MinMax(mn, mx);
  EXPECT_FLOAT_EQ(mn, 0.0f);
  EXPECT_FLOAT_EQ(mx, 1.0f);
  ExpectBytesNear(BytesOf(p), ToBytes(want));
}

TEST(Filters, RevealTextureLeavesABlackPlane) {
  CBytePlane black(8, 6);
  black.RevealTexture();
  EXPECT_EQ(BytesOf(black), std::vector<int>(48, 0));

  // A sum below 1 counts as black: the plane is left as it is.
  CFloatPlane faint(8, 6);
  faint.GetData()[5] = 0.5f;
  RevealTexture(faint);
  EXPECT_EQ(faint.GetData()[5], 0.5f);
  EXPECT_EQ(faint.GetData()[0], 0.0f);
}

TEST(Filters, DeblurWithUnitGainsAndExponentReturnsTheInput) {
  // With gains and exponent of 1 the bands are added back as they were split off, so the input is
  // its own reference. Four levels need sides that are multiples of 16, more than mirroring six
  // rows once can supply.
  for (int levels : {1, 2, 4}) {
    CBytePlane p = FixtureBytes();
    const std::vector<int> before = BytesOf(p);
    p.Deblur(levels, 1.0f, 1.0f, 1.0f);
    ExpectBytesNear(BytesOf(p), before);
  }
}

TEST(Filters, DeblurMatchesReference) {
  const Ref in = Fixture();
  const int levels = 2;
  const float gc = 1.5f, gf = 0.8f, e = 0.7f;
  cv::Mat rest;
  std::vector<cv::Mat> bands = Bands(Pad(ToMat(in), levels), levels, rest);  // 8 x 6 -> 16 x 16
  ASSERT_EQ(bands[0].cols, 16);
  ASSERT_EQ(bands[0].rows, 16);
  rest *= gc;
  for (int k = 0; k < levels; ++k) {
    // The gain moves geometrically from gf at the finest band towards gc. Here band 0 gets 0.8 and
    // band 1 gets sqrt(1.5 * 0.8), about 1.095, while the rest above gets the full 1.5.
    const double t = static_cast<double>(k) / levels;
    bands[k] *= std::pow(gc, t) * std::pow(gf, 1.0 - t);
    double mn, mx;
    cv::minMaxLoc(bands[k], &mn, &mx);
    // The larger of the two absolute extremes is the peak that the exponent leaves in place.
    const double g = std::max(std::fabs(mn), std::fabs(mx));
    // The Mat_ header shares the band's float buffer, so writing through v changes the band
    // itself. Values are taken relative to the peak and keep their sign; an exponent below 1
    // raises weak detail.
    for (float& v : cv::Mat_<float>(bands[k]))
      v = g < 0.00002 ? 0.0f : static_cast<float>((v < 0 ? -1 : 1) * g * std::pow(std::fabs(v) / g, e));
  }
  const Ref all = FromMat(Rebuild(bands, rest));
  Ref want = MakeRef(8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) want.at(x, y) = all.at(x, y);

  CFloatPlane p = ToPlane(in);
  Deblur(p, levels, gc, gf, e);
  ExpectBytesNear(BytesOf(p), ToBytes(want));
  // Some of the result is out of 0..1 and clamps, without normalisation.
  float mn, mx;
  p.MinMax(mn, mx);
  // Makes sure the fixture reaches the clamping, as otherwise a stretch or a missing clamp might
  // go unnoticed.
  EXPECT_TRUE(mn < 0.0f || mx > 1.0f);
}

TEST(Filters, PowerCompressKeepsSignAndPeak) {
  const float v[] = {-1.0f, 0.5f, 0.25f, 0.0f};
  CFloatPlane p(4, 1, v);
  // The peak is 1, so the exponent acts on the values directly: 0.5 becomes about 0.707 and 0.25
  // becomes 0.5.
  p.PowerCompress(0.5f);
  EXPECT_FLOAT_EQ(p.GetData()[0], -1.0f);
  EXPECT_NEAR(p.GetData()[1], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(p.GetData()[2], 0.5f, 1e-6);
  EXPECT_EQ(p.GetData()[3], 0.0f);

  // The largest absolute value here is 0.000015, too small to divide by sensibly, so the plane is
  // expected to become 0.
  const float tiny[] = {0.00001f, -0.000015f};
  CFloatPlane q(2, 1, tiny);
  q.PowerCompress(2.0f);
  EXPECT_EQ(q.GetData()[0], 0.0f);
  EXPECT_EQ(q.GetData()[1], 0.0f);
}

TEST(Filters, SplitMagnitudeKeepsPhaseAndDropsSmallCoefficients) {
  // Values pair up as real and imaginary parts. (3, -4) has magnitude 5 and becomes (0.6, -0.8);
  // (0.001, 0) lies under the threshold of 0.01 and becomes 0.
  const float v[] = {3.0f, -4.0f, 0.001f, 0.0f, 0.0f, 0.0f};
  CFloatPlane p(6, 1, v);
  p.SplitMagnitude(0.01f);
  EXPECT_FLOAT_EQ(p.GetData()[0], 0.6f);
  EXPECT_FLOAT_EQ(p.GetData()[1], -0.8f);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(p.GetData()[i], 0.0f);
  // A zero coefficient with no threshold stays 0 (no division by 0).
  CFloatPlane z(2, 1);
  z.SplitMagnitude(0.0f);
  EXPECT_EQ(z.GetData()[0], 0.0f);
}

// ---------------------------------------------------------------- planar images

struct ImageOp {
  // The name labels the test case or failure message; run takes the source first and the
  // destination second.
  std::string name;
  std::function<void(const CPlanarImage&, CPlanarImage&)> run;
};

// A colour image gets exactly the grey filter of its HSV value plane, with its
// own hue and saturation; masks and calibration stay.
class FilterOnColour : public ::testing::TestWithParam<ImageOp> {};

TEST_P(FilterOnColour, RunsOnTheValuePlaneAndKeepsHueSaturationMasksAndCalibration) {
  const ImageOp& op = GetParam();
  const CPlanarImage src = RandomImage(23, 17, 3, 9);
  CPlanarImage dst(src);
  op.run(src, dst);

  CHsvImage hsv(23, 17, src.GetData());
  CPlanarImage grey;
  // A one-channel image made from the value plane goes through the same operation and serves as
  // the reference for the colour result.
  grey.Create(23, 17, 1, hsv.GetPlane(CHsvImage::kValue));
  CPlanarImage greyOut(grey);
  op.run(grey, greyOut);
  // If the filter changed nothing, an operation that merely copies would pass the comparison
  // below.
  ASSERT_NE(PlaneOf(greyOut, 0), PlaneOf(grey, 0)) << "the fixture should exercise the filter";

  for (std::size_t i = 0; i < src.GetPlaneSize(); ++i) {
    std::uint8_t r, g, b;
    // Joins the original hue and saturation with the filtered value, which is what each colour
    // pixel must equal.
    HsvToRgbBytes(hsv.GetPlane(CHsvImage::kHue)[i], hsv.GetPlane(CHsvImage::kSaturation)[i], greyOut.GetPlane(0)[i], r,
                  g, b);
    // Compared as int so that a failure prints numbers instead of characters.
    ASSERT_EQ((std::array<int, 3>{dst.GetPlane(0)[i], dst.GetPlane(1)[i], dst.GetPlane(2)[i]}),
              (std::array<int, 3>{r, g, b}))
        << "pixel " << i;
  }
  ExpectMasksAndCalibrationOf(dst, src);
  ExpectMasksAndCalibrationOf(greyOut, grey);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterOnColour,
    ::testing::Values(
        ImageOp{"EdgeEnhance", [](const CPlanarImage& s, CPlanarImage& d) { EdgeEnhance(s, d, 1.0f); }},
        ImageOp{"FlatField", [](const CPlanarImage& s, CPlanarImage& d) { FlatField(s, d, 2); }},
        ImageOp{"Unsharp", [](const CPlanarImage& s, CPlanarImage& d) { Unsharp(s, d, 0.5f, 1.0f, 0.0f, 2); }},
        ImageOp{"Darkfield", [](const CPlanarImage& s, CPlanarImage& d) { Darkfield(s, d, 1); }},
        ImageOp{"RevealTexture", [](const CPlanarImage& s, CPlanarImage& d) { RevealTexture(s, d); }},
        ImageOp{"Deblur", [](const CPlanarImage& s, CPlanarImage& d) { Deblur(s, d, 4, 1.0f, 1.0f, 0.7f); }}),
    [](const auto& info) { return info.param.name; });

TEST(Filters, RefusedParametersLeaveTheCopyExactly) {
  const CPlanarImage src = RandomImage(12, 10, 3, 4);
  // Zero levels, an unknown kind and negative sizes must act as a plain copy, not as an error or a
  // cleared picture.
  const std::vector<ImageOp> refused = {
      {"Darkfield0", [](const CPlanarImage& s, CPlanarImage& d) { Darkfield(s, d, 0); }},
      {"Deblur0", [](const CPlanarImage& s, CPlanarImage& d) { Deblur(s, d, 0, 1.0f, 1.0f, 0.5f); }},
      {"DenoiseKind3", [](const CPlanarImage& s, CPlanarImage& d) { Denoise(s, d, 1, 1, 3); }},
      {"DenoiseNegative", [](const CPlanarImage& s, CPlanarImage& d) { Denoise(s, d, -1, 1, 0); }},
      {"RemoveBadPixelsNegative", [](const CPlanarImage& s, CPlanarImage& d) { RemoveBadPixels(s, d, -1, 26); }},
  };
  for (const ImageOp& op : refused) {
    CPlanarImage dst(src);
    op.run(src, dst);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(PlaneOf(dst, c), PlaneOf(src, c)) << op.name;
  }
}

// ---------------------------------------------------------------- Denoise and RemoveBadPixels

int Median(std::vector<int> v) {
  // Puts only the middle element in its sorted place, which suffices here. For nine values that is
  // index 4, the fifth smallest; v is a copy, so the caller's order stays.
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Direct references on one byte plane with replicated edges.
std::vector<int> Smooth(const std::vector<int>& p, int w, int h, int a, int b, int kind) {
  // Clamping the coordinates repeats the border pixels, so each window has its full number of
  // samples and the weights need no correction.
  auto at = [&](int x, int y) { return p[std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1)]; };
  const double k3[] = {0.25, 0.5, 0.25};  // OpenCV's 3-tap Gaussian for sigma from the window
  std::vector<int> out(p.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (kind == 2) {
        std::vector<int> win;
        // The median window uses a in both directions and ignores b.
        for (int j = -a; j <= a; ++j)
          for (int i = -a; i <= a; ++i) win.push_back(at(x + i, y + j));
        out[y * w + x] = Median(win);
        continue;
      }
      double s = 0;
      // The box gives each sample the same share, 1/15 for a = 1 and b = 2. The Gaussian branch
      // indexes k3 by offset plus 1, so it is valid only for a and b up to 1.
      for (int j = -b; j <= b; ++j)
        for (int i = -a; i <= a; ++i)
          s += (kind == 0 ? 1.0 / ((2 * a + 1) * (2 * b + 1)) : k3[i + 1] * k3[j + 1]) * at(x + i, y + j);
      // Rounds to nearest, unlike ToBytes, which truncates.
      out[y * w + x] = static_cast<int>(std::lround(s));
    }
  return out;
}

struct DenoiseCase {
  // Half-widths across (a) and down (b); kind 0 is the box mean, 1 the Gaussian and 2 the median.
  int a, b, kind;
};

class DenoiseTable : public ::testing::TestWithParam<DenoiseCase> {};

TEST_P(DenoiseTable, SmoothsEveryColourPlaneLikeTheReference) {
  const DenoiseCase c = GetParam();
  const CPlanarImage src = RandomImage(8, 6, 3, 21);
  CPlanarImage dst(src);
  Denoise(src, dst, c.a, c.b, c.kind);
  // A median is one of the input bytes and must match exactly, while the means may differ by one
  // level through rounding.
  for (int p = 0; p < 3; ++p)
    ExpectBytesNear(PlaneOf(dst, p), Smooth(PlaneOf(src, p), 8, 6, c.a, c.b, c.kind), c.kind == 2 ? 0 : 1);
  ExpectMasksAndCalibrationOf(dst, src);
}

// Window 3 wide and 5 high for the box shows the orientation; the median is
// always square.
INSTANTIATE_TEST_SUITE_P(Filters, DenoiseTable,
                         ::testing::Values(DenoiseCase{1, 1, 0}, DenoiseCase{1, 2, 0}, DenoiseCase{1, 1, 1},
                                           DenoiseCase{1, 1, 2}, DenoiseCase{2, 1, 2}),
                         [](const auto& info) {
                           const DenoiseCase& c = info.param;
                           return "Kind" + std::to_string(c.kind) + "A" + std::to_string(c.a) + "B" +
                                  std::to_string(c.b);
                         });

TEST(Filters, RemoveBadPixelsReplacesOutliersOnlyBeyondTheThreshold) {
  // Field of 100 with an isolated 255, a pixel exactly 26 above and one 27
  // above, and a 3-pixel-wide vertical line of 250.
  const CPlanarImage src = MakeImage(12, 9, 1, [](int, int x, int y) {
    if (x == 2 && y == 2) return 255;
    if (x == 2 && y == 6) return 126;
    if (x == 5 && y == 6) return 127;
    if (x >= 8 && x <= 10) return 250;
    return 100;
  });
  CPlanarImage dst(src);
  // The median around each isolated pixel is 100. The differences are 155, 26 and 27, and only
  // those greater than 26 are replaced, so 126 stays.
  RemoveBadPixels(src, dst, 1, 26);
  const std::vector<int> out = PlaneOf(dst, 0);
  EXPECT_EQ(out[2 * 12 + 2], 100);
  EXPECT_EQ(out[6 * 12 + 2], 126);
  EXPECT_EQ(out[6 * 12 + 5], 100);
  // Even at the line's outer columns six of the nine window pixels are 250, so the median is 250
  // and the line survives.
  for (int y = 0; y < 9; ++y)
    for (int x = 8; x <= 10; ++x) ASSERT_EQ(out[y * 12 + x], 250) << x << "," << y;
  ExpectMasksAndCalibrationOf(dst, src);
}

TEST(Filters, RemoveBadPixelsThresholdExtremes) {
  const CPlanarImage src = RandomImage(9, 7, 1, 8);
  // With kind 2 the helper returns the plain 3 x 3 median, the full set of values the filter can
  // choose from.
  const std::vector<int> median = Smooth(PlaneOf(src, 0), 9, 7, 1, 1, 2);
  const std::vector<int> original = PlaneOf(src, 0);
  // Every difference exceeds -1 (the plane becomes its median), none exceeds 255.
  const std::vector<std::pair<int, std::vector<int>>> cases = {{-1, median}, {255, original}, {1000, original}};
  for (const auto& [threshold, want] : cases) {
    CPlanarImage dst(src);
    RemoveBadPixels(src, dst, 1, threshold);
    EXPECT_EQ(PlaneOf(dst, 0), want) << threshold;
  }
}

TEST(Filters, RemoveBadPixelsWorksOnEachColourPlane) {
  // The outlier sits in green only; red and blue keep their texture.
  const CPlanarImage src = MakeImage(7, 7, 3, [](int c, int x, int y) {
    if (c == 1) return x == 3 && y == 3 ? 0 : 180;
    return 40 + 30 * ((x + y) % 2);  // checkerboard: median differs by 30 > 26
  });
  CPlanarImage dst(src);
  RemoveBadPixels(src, dst, 1, 26);
  EXPECT_EQ(dst.GetPlane(1)[3 * 7 + 3], 180);
  // Inside the board a pixel shares its value with the four diagonal neighbours, five of nine, and
  // stays. Along a side, corners aside, the repeated border turns this into five of the other
  // value, so the pixel changes by 30.
  const std::vector<int> red = PlaneOf(src, 0);
  // Where a checker pixel differs from its median it does so by 30 > 26, so
  // the plane becomes its median.
  EXPECT_EQ(PlaneOf(dst, 0), Smooth(red, 7, 7, 1, 1, 2));
  EXPECT_EQ(PlaneOf(dst, 2), PlaneOf(dst, 0));
}

// ---------------------------------------------------------------- command arguments

// The arguments the commands pass, on pictures where each filter has work to
// do: 48 x 40 (wider than the 23-pixel mean of Unsharp), uneven lighting from
// left to right under a checker texture with noise, three hot pixels and one
// black pixel, so the value plane already spans 0..255 and a bare stretch
// would give back the same bytes. (Without the uneven lighting Unsharp at
// these arguments comes close to the identity: latitude 0.5 and boost 1 give
// I - 0.5 B, and a uniform local mean B vanishes in the stretch.) Colour
// planes are offset from each other so the colour picture has hue and
// saturation.
constexpr int kTexW = 48, kTexH = 40;
// Stored as (x, y), away from the borders and from each other, so no window of 3 x 3 contains two
// of them.
const std::array<std::pair<int, int>, 3> kHot = {{{9, 7}, {30, 12}, {20, 31}}};

CPlanarImage TexturedPicture(int channels) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> noise(-20, 20);
  // The noise is drawn once per position and shared by the channels, so a pixel's value does not
  // depend on the order in which MakeImage visits them.
  std::vector<int> n(static_cast<std::size_t>(kTexW) * kTexH);
  for (int& v : n) v = noise(rng);
  return MakeImage(kTexW, kTexH, channels, [&](int c, int x, int y) {
    for (const auto& [hx, hy] : kHot)
      if (x == hx && y == hy) return 255;
    if (x == 40 && y == 35) return 0;
    // The range is 30 - 20 = 10 up to 30 + 94 + 40 + 40 + 20 = 224. Nothing clips, and the hot and
    // black pixels remain the only 255 and 0.
    return 30 + 2 * x + 40 * ((x / 6 + y / 5) % 2) + 20 * c + n[static_cast<std::size_t>(y) * kTexW + x];
  });
}

int Median3x3(const CPlanarImage& img, int c, int x, int y) {
  std::vector<int> win;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i)
      win.push_back(img.GetPlane(c)[std::clamp(y + j, 0, kTexH - 1) * kTexW + std::clamp(x + i, 0, kTexW - 1)]);
  return Median(win);
}

struct CommandCase {
  std::string name;
  std::function<void(const CPlanarImage&, CPlanarImage&)> run;
  // A lower bound that catches a command whose arguments turn the filter into a copy.
  double minChangedShare;  // of the pixels of every colour plane
  // Extra check at each hot pixel of colour plane c: got is the value written.
  std::function<void(const CPlanarImage& src, int c, int x, int y, int got)> hot;
};

// googletest finds this overload through the type's namespace and prints the name in place of a
// dump of the object's bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandArguments : public ::testing::TestWithParam<std::tuple<CommandCase, int>> {};

TEST_P(CommandArguments, ChangeATexturedPictureWithHotPixels) {
  const auto& [op, channels] = GetParam();
  const CPlanarImage src = TexturedPicture(channels);
  CPlanarImage dst(src);
  op.run(src, dst);
  for (int c = 0; c < channels; ++c) {
    const std::vector<int> before = PlaneOf(src, c), after = PlaneOf(dst, c);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    // Each plane has 1920 pixels, so a share of 0.8 asks for at least 1536 changed ones and 0.01
    // for at least 20.
    EXPECT_GE(changed, op.minChangedShare * before.size()) << "plane " << c;
    // The hot pixel check is optional; cases that pass nullptr are judged by the changed share
    // alone.
    if (op.hot)
      for (const auto& [x, y] : kHot) op.hot(src, c, x, y, after[static_cast<std::size_t>(y) * kTexW + x]);
  }
  ExpectMasksAndCalibrationOf(dst, src);
}

// Each command runs on a grey and on a colour picture, eight tests in all, with names such as
// DenoiseGrey and DenoiseColour.
INSTANTIATE_TEST_SUITE_P(
    Filters, CommandArguments,
    ::testing::Combine(
        ::testing::Values(
            CommandCase{"Denoise", [](const CPlanarImage& s, CPlanarImage& d) { Denoise(s, d, 1, 1, 1); }, 0.8,
                        [](const CPlanarImage&, int c, int x, int y, int got) {
                          // The centre has a quarter of the Gaussian's weight, so a hot pixel must
                          // fall clearly from 255 towards its neighbours.
                          EXPECT_LE(got, 230) << "hot pixel " << x << "," << y << " plane " << c;
                        }},
            CommandCase{"RemoveBadPixels", [](const CPlanarImage& s, CPlanarImage& d) { RemoveBadPixels(s, d, 1, 26); },
                        0.01,
                        [](const CPlanarImage& src, int c, int x, int y, int got) {
                          // Ordinary pixels reach at most 224, so a hot pixel lies at least 31
                          // above its median, beyond the threshold of 26, and must be replaced by
                          // exactly that median.
                          EXPECT_EQ(got, Median3x3(src, c, x, y)) << "hot pixel " << x << "," << y << " plane " << c;
                        }},
            CommandCase{"Unsharp", [](const CPlanarImage& s, CPlanarImage& d) { Unsharp(s, d, 0.5f, 1.0f, 0.0f, 11); },
                        0.8, nullptr},
            CommandCase{"Darkfield", [](const CPlanarImage& s, CPlanarImage& d) { Darkfield(s, d, 1); }, 0.8, nullptr}),
        ::testing::Values(1, 3)),
    [](const auto& info) { return std::get<0>(info.param).name + (std::get<1>(info.param) == 3 ? "Colour" : "Grey"); });

// A black picture (what FlatField leaves of a picture too small for its
// Gaussian) has nothing for these filters to change.
TEST(Filters, CommandArgumentsLeaveABlackPictureBlack) {
  // The same four commands and arguments as above, now with no detail to enhance and no peak to
  // scale by: a stretch must not divide by 0 or turn black into white.
  const std::vector<ImageOp> ops = {
      {"Denoise", [](const CPlanarImage& s, CPlanarImage& d) { Denoise(s, d, 1, 1, 1); }},
      {"RemoveBadPixels", [](const CPlanarImage& s, CPlanarImage& d) { RemoveBadPixels(s, d, 1, 26); }},
      {"Unsharp", [](const CPlanarImage& s, CPlanarImage& d) { Unsharp(s, d, 0.5f, 1.0f, 0.0f, 11); }},
      {"Darkfield", [](const CPlanarImage& s, CPlanarImage& d) { Darkfield(s, d, 1); }},
  };
  const CPlanarImage black = MakeImage(kTexW, kTexH, 3, [](int, int, int) { return 0; });
  for (const ImageOp& op : ops) {
    CPlanarImage dst = TexturedPicture(3);  // whatever dst held must be overwritten
    op.run(black, dst);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(PlaneOf(dst, c), PlaneOf(black, c)) << op.name << " plane " << c;
  }
}

}  // namespace
}  // namespace kp
