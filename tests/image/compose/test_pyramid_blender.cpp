/*
 * Checks a multi-scale image blender on 16-bit, three-channel interleaved pictures, from its
 * one-dimensional filter steps up to whole blends. Small tests pin down values that can be worked
 * out by hand: level counts, placement, averaging, summing and range compression. The last large
 * test runs the blender beside ModelBlend, a slow 64-bit model of the same formulas, and compares
 * the two sample by sample. In each blend the order is Init, then frames and references with their
 * offsets, then Result into a buffer of w * h * 3 samples that the caller owns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/compose/pyramid_blender.h"

namespace kp {
namespace {

// Fills an interleaved picture by calling value for each sample; channel c of pixel (x, y) lies at
// (y * w + x) * 3 + c. The parameter is a plain function pointer, so a lambda passed here must not
// capture anything.
std::vector<std::uint16_t> Frame(int w, int h, std::uint16_t (*value)(int x, int y, int c)) {
  std::vector<std::uint16_t> f(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) f[(static_cast<std::size_t>(y) * w + x) * 3 + c] = value(x, y, c);
  return f;
}

// Repeatable noise from integer hashing in unsigned arithmetic, where overflow is well defined.
// Values run from 1000 to 60999, so a textured sample can't be mistaken for the black that fills
// uncovered pixels.
std::uint16_t Texture(int x, int y, int c) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u ^
                    static_cast<std::uint32_t>(c) * 97u;
  h ^= h >> 15;
  return static_cast<std::uint16_t>(1000 + h % 60000);
}

TEST(PyramidLines, ReduceAndExpandFollowTheirWeights) {
  // Worked by hand from the 5-tap weights with reflected ends.
  const std::int64_t x[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::int64_t y[4];
  // The taps are 1 4 6 4 1 centred on every second sample. At the left end x[-1] reads x[1] and
  // x[-2] reads x[2]: 6*1 + 4*(2+2) + (3+3) = 28. At the right end x[8] reads x[6]: 5 + 4*6 + 6*7
  // + 4*8 + 7 = 110.
  ReduceLine(x, 8, y);
  EXPECT_EQ(y[0], 28);
  EXPECT_EQ(y[1], 48);
  EXPECT_EQ(y[2], 80);
  EXPECT_EQ(y[3], 110);
  const std::int64_t s[3] = {1, 2, 3};
  std::int64_t z[6];
  ExpandLine(s, 3, z);
  // Even outputs weigh three samples 1 6 1, odd ones two samples 4 4. The ends differ: on the left
  // s[-1] reads s[1], giving 6*1 + 2*2 = 10, while on the right the last sample repeats, giving 2
  // + 6*3 + 3 = 23 and 4*(3+3) = 24.
  const std::int64_t expected[6] = {10, 12, 16, 20, 23, 24};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(z[i], expected[i]) << i;
  // A constant line keeps its level: x 16 reduced, x 8 expanded.
  const std::int64_t c[4] = {5, 5, 5, 5};
  std::int64_t r[2], e[8];
  ReduceLine(c, 4, r);
  EXPECT_EQ(r[0], 80);
  EXPECT_EQ(r[1], 80);
  ExpandLine(c, 4, e);
  for (std::int64_t v : e) EXPECT_EQ(v, 40);
}

TEST(PyramidBlender, LevelsAndPaddedSizes) {
  // The shorter side divided by 5 is halved until it reaches 0, and both sides are padded to a
  // multiple of 2^(levels - 1). For 100 x 33, 6 goes to 3, 1, 0: 3 levels, so 33 grows to 36. A 9
  // x 100 picture would get a single level, and Init refuses it.
  struct Case {
    int w, h, ok, levels, pw, ph;
  };
  // 640 x 480: 96 halves to 48, 24, 12, 6, 3, 1, 0: 7 levels, multiples of 64.
  const Case cases[] = {
      {640, 480, 1, 7, 640, 512}, {10, 10, 1, 2, 10, 10}, {9, 100, 0, 0, 0, 0},
      {100, 33, 1, 3, 100, 36},   {1, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CPyramidBlender b;
    EXPECT_EQ(b.Init(c.w, c.h), c.ok) << c.w << "x" << c.h;
    if (!c.ok) continue;
    EXPECT_EQ(b.Levels(), c.levels);
    EXPECT_EQ(b.PaddedWidth(), c.pw);
    EXPECT_EQ(b.PaddedHeight(), c.ph);
  }
}

TEST(PyramidBlender, OneFrameComesBackAsPlaced) {
  const int w = 64, h = 48;
  const auto f = Frame(w, h, Texture);
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  b.AddFrame(f.data(), 3, 2);
  // The non-zero fill exposes any sample that Result leaves unwritten. With offset (3, 2), columns
  // 0 to 2 and the bottom two rows must come out as 0.
  std::vector<std::uint16_t> out(f.size(), 7);
  b.Result(out.data());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Buffer pixel (x, y) shows frame pixel (x - 3, y + 2).
        const int sx = x - 3, sy = y + 2;
        const std::uint16_t want =
            (sx >= 0 && sy < h) ? f[(static_cast<std::size_t>(sy) * w + sx) * 3 + c] : std::uint16_t{0};
        ASSERT_EQ(out[(static_cast<std::size_t>(y) * w + x) * 3 + c], want) << x << "," << y;
      }
    }
  }
}

// Equal details leave the choice between them without effect, and the summed low-pass 2v halves to
// v with no remainder. The texture stays within 0..65535, so no range compression disturbs the
// equality.
TEST(PyramidBlender, TwoIdenticalFramesBlendBackExactly) {
  const int w = 80, h = 60;
  const auto f = Frame(w, h, Texture);
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  b.AddFrame(f.data(), 0, 0);
  b.AddFrame(f.data(), 0, 0);
  std::vector<std::uint16_t> out(f.size());
  b.Result(out.data());
  EXPECT_EQ(out, f);
}

TEST(PyramidBlender, AFrameShiftedByItsWidthIsBlack) {
  const int w = 40, h = 30;
  const auto f = Frame(w, h, Texture);
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  // The offset moves the picture right by its full width, so x - 40 is negative for each column
  // and no frame pixel is shown.
  b.AddFrame(f.data(), w, 0);
  std::vector<std::uint16_t> out(f.size(), 5);
  b.Result(out.data());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint16_t v) { return v == 0; }));
}

TEST(PyramidBlender, AnOvershootingBlendIsScaledSoItsMaximumIs65535) {
  const int w = 64, h = 64;
  const auto checker =
      Frame(w, h, [](int x, int y, int) -> std::uint16_t { return ((x / 4 + y / 4) % 2) ? 65535 : 0; });
  const auto bright = Frame(w, h, [](int, int, int) -> std::uint16_t { return 65535; });
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  b.AddFrame(checker.data(), 0, 0);
  // The constant frame has zero details, so the checker's details win at every level, while the
  // averaged low-pass is lifted towards white. Their sum passes 65535, which forces the
  // compression under test.
  b.AddFrame(bright.data(), 0, 0);
  std::vector<std::uint16_t> out(checker.size());
  b.Result(out.data());
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 65535);
  // The checker's edges survive as the larger details: neighbours differ.
  EXPECT_NE(out[(10 * w + 3) * 3], out[(10 * w + 4) * 3]);
}

TEST(PyramidBlender, CompressedRangeEndsExactlyAt65535) {
  // Two references of 0 and 40000 sum to 0 and 80000: 80000 x (65535 / 80000)
  // in floating point is 65534.99..., the exact quotient 65535; 40000 gives
  // the integer part of 32767.5.
  const int w = 40, h = 40;
  const auto r = Frame(w, h, [](int x, int, int) -> std::uint16_t { return x < 20 ? 0 : 40000; });
  const auto half = Frame(w, h, [](int, int, int) -> std::uint16_t { return 20000; });
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  b.AddReference(r.data(), 0, 0);
  b.AddReference(r.data(), 0, 0);
  std::vector<std::uint16_t> out(r.size());
  b.Result(out.data());
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[(5 * w + 30) * 3], 65535);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 65535);
  // The running sums outlive Result: this third reference is added to the earlier 0 and 80000.
  b.AddReference(half.data(), 0, 0);
  b.Result(out.data());
  // 20000 and 100000 over 0..100000.
  EXPECT_EQ(out[0], 13107);
  EXPECT_EQ(out[(5 * w + 30) * 3], 65535);
}

TEST(PyramidBlender, ReferencesAreSummedNotAveraged) {
  const int w = 40, h = 40;
  const auto r = Frame(w, h, [](int, int, int c) -> std::uint16_t { return static_cast<std::uint16_t>(10000 + c); });
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  b.AddReference(r.data(), 0, 0);
  b.AddReference(r.data(), 0, 0);
  std::vector<std::uint16_t> out(r.size());
  b.Result(out.data());
  // Each channel is constant here, so its sum is stored as it is and not stretched over the 16-bit
  // range. An average would give 10000, 10001 and 10002.
  EXPECT_EQ(out[0], 20000);
  EXPECT_EQ(out[1], 20002);
  EXPECT_EQ(out[out.size() - 1], 20004);
}

TEST(PyramidBlender, SumsOfFullScaleFramesDoNotWrap) {
  // 200 full-scale references sum to 13107000 per pixel; a reduce multiplies
  // by 256 on the way (3.4e9, past 32 bits). The constant plane must come
  // out as one level above 65535, stored as 65535, never a wrapped value.
  const int w = 32, h = 32;
  const auto r = Frame(w, h, [](int, int, int) -> std::uint16_t { return 65535; });
  CPyramidBlender b;
  ASSERT_EQ(b.Init(w, h), 1);
  for (int i = 0; i < 200; ++i) b.AddReference(r.data(), 0, 0);
  // A frame is needed to send the reference sum through the pyramid; references alone are summed
  // without any reduce step. The frame is constant, so it contributes no details.
  b.AddFrame(r.data(), 0, 0);
  std::vector<std::uint16_t> out(r.size());
  b.Result(out.data());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint16_t v) { return v == 65535; }));
}

// A plain model of the blend, straight from the formulas: whole planes, one
// column at a time through the line steps, 64-bit sums everywhere.
class ModelBlend {
 public:
  // Needs a shorter side of at least 5, otherwise levels_ stays 0 and the shift count is negative.
  // For 97 x 83, 16 halves to 8, 4, 2, 1: 5 levels, unit 16, padded to 112 x 96.
  ModelBlend(int w, int h) : w_(w), h_(h) {
    for (int m = std::min(w, h) / 5; m > 0; m /= 2) ++levels_;
    const int unit = 1 << (levels_ - 1);
    pw_ = (w + unit - 1) / unit * unit;
    ph_ = (h + unit - 1) / unit * unit;
  }
  // Merges a frame into the running pyramid: details by larger magnitude, with the earlier frame
  // winning ties, and low-pass planes as a sum that Result divides. frames_ grows only after all
  // three channels, so each channel of the first frame takes the copying branch.
  void Frame(const std::vector<std::uint16_t>& f, int a, int b) {
    for (int c = 0; c < 3; ++c) {
      Pyramid p = Decompose(Load(f, a, b, c));
      if (frames_ == 0) {
        frame_[c] = p;
        continue;
      }
      for (std::size_t k = 0; k + 1 < p.size(); ++k)
        for (std::size_t i = 0; i < p[k].size(); ++i)
          if (std::llabs(frame_[c][k][i]) < std::llabs(p[k][i])) frame_[c][k][i] = p[k][i];
      for (std::size_t i = 0; i < p.back().size(); ++i) frame_[c].back()[i] += p.back()[i];
    }
    ++frames_;
  }
  // References are summed as plain planes and decomposed only in Result, so their details are
  // those of the sum, not of single pictures.
  void Reference(const std::vector<std::uint16_t>& f, int a, int b) {
    for (int c = 0; c < 3; ++c) {
      const Plane p = Load(f, a, b, c);
      if (references_ == 0) ref_[c] = Plane(p.size(), 0);
      for (std::size_t i = 0; i < p.size(); ++i) ref_[c][i] += p[i];
    }
    ++references_;
  }
  // The blend stored with the exact quotient (v - lo') x 65535 / (hi' - lo')
  // and, in `scaled`, with that quotient taken as v times a rounded scale,
  // which may land one lower where the range is compressed.
  std::vector<std::uint16_t> Result(std::vector<std::uint16_t>& scaled) {
    // Needs at least one frame or reference, since Collapse can't work on an empty pyramid.
    std::vector<std::uint16_t> out(static_cast<std::size_t>(w_) * h_ * 3, 0);
    scaled = out;
    for (int c = 0; c < 3; ++c) {
      Plane plane;
      if (references_ > 0 && frames_ > 0) {
        // The loop below stops before the last plane, so the low-pass comes from the references
        // alone and frames can only add stronger details.
        Pyramid r = Decompose(ref_[c]);
        for (std::size_t k = 0; k + 1 < r.size(); ++k)
          for (std::size_t i = 0; i < r[k].size(); ++i)
            if (std::llabs(r[k][i]) < std::llabs(frame_[c][k][i])) r[k][i] = frame_[c][k][i];
        plane = Collapse(r);
      } else if (references_ > 0) {
        plane = ref_[c];
      } else if (frames_ >= 2) {
        // Divides the stored sum in place, so with two or more frames Result may be called just
        // once on a model.
        for (auto& v : frame_[c].back()) v /= frames_;
        plane = Collapse(frame_[c]);
      } else {
        plane = Collapse(frame_[c]);  // details plus low-pass give the plane back
      }
      // The extremes are taken per channel and over the visible w_ x h_ area; padding must not
      // influence the scale.
      long long lo = plane[0], hi = plane[0];
      for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
          lo = std::min(lo, plane[static_cast<std::size_t>(y) * pw_ + x]);
          hi = std::max(hi, plane[static_cast<std::size_t>(y) * pw_ + x]);
        }
      // The range can only widen beyond 0..65535, so a plane already inside it passes through
      // unchanged. With extremes -100 and 70000, -100 maps to 0 and 70000 to 65535.
      const long long lo2 = std::min(lo, 0LL), hi2 = std::max(hi, 65535LL);
      const long double scale = 65535.0L / static_cast<long double>(hi2 - lo2);
      for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
          const long long v = plane[static_cast<std::size_t>(y) * pw_ + x];
          const std::size_t at = (static_cast<std::size_t>(y) * w_ + x) * 3 + c;
          if (lo == hi) {
            out[at] = scaled[at] = static_cast<std::uint16_t>(lo < 0 ? 0 : (hi > 65535 ? 65535 : lo));
            continue;
          }
          // The cast drops the fraction: 30000 over 0..70000 gives 28086.43, stored as 28086.
          out[at] = static_cast<std::uint16_t>(static_cast<long double>(v - lo2) * 65535.0L /
                                               static_cast<long double>(hi2 - lo2));
          scaled[at] = static_cast<std::uint16_t>(static_cast<long double>(v - lo2) * scale);
        }
    }
    return out;
  }

 private:
  using Plane = std::vector<long long>;
  using Pyramid = std::vector<Plane>;

  // Positive a shifts the picture right and positive b shifts it up; uncovered pixels stay 0. The
  // padding is then filled from the placed picture, including any black border.
  Plane Load(const std::vector<std::uint16_t>& f, int a, int b, int c) const {
    Plane p(static_cast<std::size_t>(pw_) * ph_, 0);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const int sx = x - a, sy = y + b;
        if (sx >= 0 && sx < w_ && sy >= 0 && sy < h_)
          p[static_cast<std::size_t>(y) * pw_ + x] = f[(static_cast<std::size_t>(sy) * w_ + sx) * 3 + c];
      }
    // Mirrors about the last visible column without repeating it: for w_ = 97, column 97 copies
    // column 95 and column 111 copies column 81. The padding is narrower than a fifth of the
    // shorter side, so the source index stays inside the picture.
    for (int y = 0; y < h_; ++y)
      for (int x = w_; x < pw_; ++x)
        p[static_cast<std::size_t>(y) * pw_ + x] = p[static_cast<std::size_t>(y) * pw_ + 2 * w_ - x - 2];
    // Runs after the columns and over the full padded width, so the corner block is filled from
    // columns that are already mirrored.
    for (int y = h_; y < ph_; ++y)
      for (int x = 0; x < pw_; ++x)
        p[static_cast<std::size_t>(y) * pw_ + x] = p[static_cast<std::size_t>(2 * h_ - y - 2) * pw_ + x];
    return p;
  }
  // Separable step on a w x h plane: rows then columns through fn, >> shift.
  template <typename Fn>
  static Plane Separable(const Plane& in, int w, int h, int ow, int oh, int shift, Fn fn) {
    // The row pass keeps its full sums and the shift comes once, after the columns, so rounding
    // happens a single time. The shifts undo the squared gains: 16 * 16 = 256 is 8 bits for a
    // reduce, 8 * 8 = 64 is 6 bits for an expand.
    Plane rows(static_cast<std::size_t>(ow) * h), out(static_cast<std::size_t>(ow) * oh);
    std::vector<std::int64_t> line(std::max(w, h)), res(std::max(ow, oh));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) line[x] = in[static_cast<std::size_t>(y) * w + x];
      fn(line.data(), w, res.data());
      for (int x = 0; x < ow; ++x) rows[static_cast<std::size_t>(y) * ow + x] = res[x];
    }
    for (int x = 0; x < ow; ++x) {
      for (int y = 0; y < h; ++y) line[y] = rows[static_cast<std::size_t>(y) * ow + x];
      fn(line.data(), h, res.data());
      for (int y = 0; y < oh; ++y) out[static_cast<std::size_t>(y) * ow + x] = res[y] >> shift;
    }
    return out;
  }
  static Plane Reduce(const Plane& p, int w, int h) { return Separable(p, w, h, w / 2, h / 2, 8, ReduceLine); }
  static Plane Expand(const Plane& p, int w, int h) { return Separable(p, w, h, 2 * w, 2 * h, 6, ExpandLine); }
  // Brings stored planes to the range of a signed 32-bit integer, while the sums that produce them
  // stay 64-bit.
  static void Wrap(Plane& p) {
    for (auto& v : p) v = static_cast<std::int32_t>(v);
  }
  // Returns levels_ planes, plane k being pw_ >> k by ph_ >> k: details first, the low-pass last.
  // Each detail is the level minus the expansion of its already rounded reduction, so the rounding
  // loss is kept in the detail. Padding to a multiple of the unit keeps each halving exact.
  Pyramid Decompose(Plane level) const {
    Pyramid p;
    for (int k = 0; k + 1 < levels_; ++k) {
      Plane down = Reduce(level, pw_ >> k, ph_ >> k);
      Wrap(down);
      const Plane up = Expand(down, pw_ >> (k + 1), ph_ >> (k + 1));
      for (std::size_t i = 0; i < level.size(); ++i) level[i] -= up[i];
      Wrap(level);
      p.push_back(level);
      level = down;
    }
    p.push_back(level);
    return p;
  }
  // Works from coarse to fine, because p[k] must be complete before it is expanded into p[k - 1].
  // It adds back the same expansion that Decompose subtracted, so an unmodified pyramid returns
  // its plane exactly. The by-value parameter leaves the caller's pyramid intact.
  Plane Collapse(Pyramid p) const {
    for (int k = levels_ - 1; k >= 1; --k) {
      const Plane up = Expand(p[k], pw_ >> k, ph_ >> k);
      for (std::size_t i = 0; i < up.size(); ++i) p[k - 1][i] += up[i];
      Wrap(p[k - 1]);
    }
    return p[0];
  }

  int w_, h_, levels_ = 0, pw_ = 0, ph_ = 0, frames_ = 0, references_ = 0;
  // Per channel, the strongest details so far and the undivided low-pass sum.
  Pyramid frame_[3];
  Plane ref_[3];
};

TEST(PyramidBlender, BlendsEqualThePlainModelBitForBit) {
  struct Case {
    int w, h, frames, references, referenceRepeats;
  };
  // Padded and unpadded sizes; frames alone, with references, references
  // alone; 300 summed references push the planes past 2^23.
  const Case cases[] = {
      {64, 48, 2, 0, 1}, {100, 36, 3, 0, 1}, {97, 83, 2, 1, 1},  {131, 45, 1, 2, 1},
      {40, 40, 0, 2, 1}, {72, 50, 2, 1, 300}, {333, 211, 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " frames " << c.frames << " refs " << c.references);
    CPyramidBlender blender;
    ASSERT_EQ(blender.Init(c.w, c.h), 1);
    ModelBlend model(c.w, c.h);
    for (int i = 0; i < c.frames; ++i) {
      const auto f = Frame(c.w, c.h, Texture);
      std::vector<std::uint16_t> g(f);
      // The cast wraps modulo 65536, which gives each frame different content with steep jumps.
      // The offsets below take both signs: a is -2, 1, 4 and b is 1, -1, -3.
      for (std::size_t k = 0; k < g.size(); ++k) g[k] = static_cast<std::uint16_t>(g[k] * (i + 1) + 7 * k);
      const int a = 3 * i - 2, b = 1 - 2 * i;
      blender.AddFrame(g.data(), a, b);
      model.Frame(g, a, b);
    }
    for (int i = 0; i < c.references; ++i) {
      const auto r = Frame(c.w, c.h, [](int x, int y, int ch) -> std::uint16_t {
        return static_cast<std::uint16_t>((x * 131 + y * 71 + ch * 5000) % 65536);
      });
      for (int n = 0; n < c.referenceRepeats; ++n) {
        blender.AddReference(r.data(), i, -i);
        model.Reference(r, i, -i);
      }
    }
    std::vector<std::uint16_t> got(static_cast<std::size_t>(c.w) * c.h * 3, 1);
    blender.Result(got.data());
    std::vector<std::uint16_t> scaled;
    const std::vector<std::uint16_t> want = model.Result(scaled);
    ASSERT_EQ(got.size(), want.size());
    std::size_t differing = 0, first = got.size();
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Either rounding of the quotient is accepted, separately for each sample.
      if (got[i] == want[i] || got[i] == scaled[i]) continue;
      if (differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "first at pixel " << first / 3 << " channel " << first % 3 << ": "
                             << (first < got.size() ? got[first] : 0) << " against "
                             << (first < got.size() ? want[first] : 0);
  }
}

TEST(PyramidBlender, InitReportsMemoryItCannotHave) {
  CPyramidBlender b;
  // A single plane would hold 2^60 pixels, a count that also overflows 32-bit arithmetic. Init has
  // to answer 0; an escaping allocation exception would fail the test.
  EXPECT_EQ(b.Init(1 << 30, 1 << 30), 0);
}

}  // namespace
}  // namespace kp
