/*
 * Aligns 8-bit planar images by exhaustive search over mean squared differences, then merges
 * placed images plane by plane. A search ranks windows of the second image by Sobel gradient
 * energy, crops the strongest as a template, scores it at each offset in range and keeps the first
 * lowest score; FindShift can score the whole overlap instead. The paste and blend members take no
 * part in the search: they clip both rectangles to their overlap and write into the image they are
 * called on. Inputs that fail the checks yield kNoMatch, a zero shift or a zero return.
 */
#include "image/registration.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kp {

namespace {

using std::int64_t;
using std::size_t;
using std::uint8_t;

// Sum of squared differences of n bytes. Chunks keep the int accumulator
// (which vectorises well) below overflow: 32768 * 255^2 < 2^31.
int64_t SquaredDifferenceSum(const uint8_t* a, const uint8_t* b, int n) {
  int64_t total = 0;
  while (n > 0) {
    const int chunk = std::min(n, 32768);
    int acc = 0;
    for (int i = 0; i < chunk; ++i) {
      const int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
      acc += d * d;
    }
    // The int accumulator is flushed into the 64-bit total after each chunk, so n itself may
    // exceed 32768.
    total += acc;
    a += chunk;
    b += chunk;
    n -= chunk;
  }
  return total;
}

// Colour plane c of image, rectangle (left, top, w, h) inside it, as floats v / 255.
CFloatPlane PlaneRectToFloat(const CPlanarImage& image, int c, int left, int top, int w, int h) {
  CFloatPlane out(w, h);
  // Source rows advance by the full image width while the output is packed at w. Nothing is
  // clipped here, so callers must pass a rectangle that lies inside the image.
  const size_t stride = static_cast<size_t>(image.GetWidth());
  const uint8_t* src = image.GetPlane(c) + stride * static_cast<size_t>(top) + static_cast<size_t>(left);
  float* d = out.GetData();
  for (int r = 0; r < h; ++r) {
    const uint8_t* s = src + stride * static_cast<size_t>(r);
    for (int col = 0; col < w; ++col) d[col] = s[col] / 255.0f;
    d += w;
  }
  return out;
}

// One float plane per channel, in channel order and all w x h, which is what GradientEnergy needs
// to add them up.
std::vector<CFloatPlane> ChannelRects(const CPlanarImage& image, int left, int top, int w, int h) {
  std::vector<CFloatPlane> planes;
  planes.reserve(static_cast<size_t>(image.GetChannels()));
  for (int c = 0; c < image.GetChannels(); ++c) planes.push_back(PlaneRectToFloat(image, c, left, top, w, h));
  return planes;
}

// The first plane fixes the size of the result; no planes give a default-constructed one.
CFloatPlane GradientEnergy(const std::vector<CFloatPlane>& planes) {
  if (planes.empty()) return CFloatPlane();
  const int w = planes[0].GetWidth(), h = planes[0].GetHeight();
  CFloatPlane energy(w, h);
  float* e = energy.GetData();
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (const CFloatPlane& p : planes) {
    // A plane of another size would be read out of step with the energy buffer, so it adds
    // nothing.
    if (p.GetWidth() != w || p.GetHeight() != h) continue;
    const CFloatPlane gx = p.SobelX(3);
    const CFloatPlane gy = p.SobelY(3);
    const float* x = gx.GetData();
    const float* y = gy.GetData();
    for (size_t i = 0; i < n; ++i) e[i] += x[i] * x[i] + y[i] * y[i];
  }
  return energy;
}

// Offset of the window of `side` consecutive lines with the largest sum,
// by a running sum; the first window wins ties.
int BestWindow(const std::vector<double>& lines, int side) {
  const int count = static_cast<int>(lines.size());
  // With no more lines than the window needs there is no choice to make.
  if (side < 1 || count <= side) return 0;
  double score = 0.0;
  for (int k = 0; k < side; ++k) score += lines[static_cast<size_t>(k)];
  double best = score;
  int bestOffset = 0;
  for (int k = 1; k + side <= count; ++k) {
    score += lines[static_cast<size_t>(k + side - 1)] - lines[static_cast<size_t>(k - 1)];
    if (score > best) {
      best = score;
      bestOffset = k;
    }
  }
  return bestOffset;
}

bool Usable(const CPlanarImage& image) { return image.GetData() && image.GetChannels() >= 1; }

}  // namespace

// ------------------------------------------------------------------ scores

int CPlanarImage::MeanSquaredDifference(const CPlanarImage& tmpl, int left, int top) const {
  const int tw = tmpl.m_width, th = tmpl.m_height;
  if (!m_data || !tmpl.m_data || m_channels < 1 || tmpl.m_channels != m_channels || tw < 1 || th < 1) return kNoMatch;
  // The template must lie inside; outside there is nothing to compare.
  if (left < 0 || top < 0 || left > m_width - tw || top > m_height - th) return kNoMatch;
  const size_t stride = static_cast<size_t>(m_width);
  int64_t sum = 0;
  for (int c = 0; c < m_channels; ++c) {
    const uint8_t* a = GetPlane(c) + stride * static_cast<size_t>(top) + static_cast<size_t>(left);
    const uint8_t* b = tmpl.GetPlane(c);
    for (int r = 0; r < th; ++r)
      sum += SquaredDifferenceSum(a + stride * static_cast<size_t>(r), b + static_cast<size_t>(tw) * r, tw);
  }
  // Integer division drops the fraction: a sum of 11 over 12 samples scores 0, so 0 does not prove
  // equality. The largest possible score is 255^2 = 65025, which stays below kNoMatch.
  return static_cast<int>(sum / (static_cast<int64_t>(m_channels) * tw * th));
}

int OverlapDifference(const CPlanarImage& image, const CPlanarImage& other, int dx, int dy) {
  const int w = image.GetWidth(), h = image.GetHeight(), channels = image.GetChannels();
  if (!Usable(image) || !other.GetData() || other.GetWidth() != w || other.GetHeight() != h ||
      other.GetChannels() != channels)
    return kNoMatch;
  // Past this check the overlap has at least one column and one row, so the divisor below cannot
  // be 0.
  if (dx <= -w || dx >= w || dy <= -h || dy >= h) return kNoMatch;
  // With w = 100, dx = 30 compares image columns 30..99 with other's 0..69, and dx = -30 compares
  // 0..69 with 30..99.
  const int x0 = std::max(0, dx), x1 = std::min(w, w + dx);
  const int y0 = std::max(0, dy), y1 = std::min(h, h + dy);
  const int ow = x1 - x0, oh = y1 - y0;
  const size_t stride = static_cast<size_t>(w);
  int64_t sum = 0;
  for (int c = 0; c < channels; ++c) {
    const uint8_t* a = image.GetPlane(c);
    const uint8_t* b = other.GetPlane(c);
    for (int yy = y0; yy < y1; ++yy)
      sum += SquaredDifferenceSum(a + stride * static_cast<size_t>(yy) + static_cast<size_t>(x0),
                                  b + stride * static_cast<size_t>(yy - dy) + static_cast<size_t>(x0 - dx), ow);
  }
  return static_cast<int>(sum / (static_cast<int64_t>(channels) * ow * oh));
}

// --------------------------------------------------------- template choice

int TexturedWindowDown(const std::vector<CFloatPlane>& strip, int side) {
  // Returning early also spares the Sobel passes when the window cannot move.
  if (strip.empty() || strip[0].GetHeight() <= side) return 0;
  const CFloatPlane energy = GradientEnergy(strip);
  const int w = energy.GetWidth(), h = energy.GetHeight();
  // Each row is reduced to one sum, because the window spans the full strip width and only its
  // vertical position is open. Doubles keep small energies from vanishing in long sums.
  std::vector<double> rows(static_cast<size_t>(h), 0.0);
  const float* e = energy.GetData();
  for (int r = 0; r < h; ++r) {
    double sum = 0.0;
    for (int c = 0; c < w; ++c) sum += e[static_cast<size_t>(r) * w + c];
    rows[static_cast<size_t>(r)] = sum;
  }
  return BestWindow(rows, side);
}

int TexturedWindowAcross(const std::vector<CFloatPlane>& strip, int side) {
  if (strip.empty() || strip[0].GetWidth() <= side) return 0;
  const CFloatPlane energy = GradientEnergy(strip);
  const int w = energy.GetWidth(), h = energy.GetHeight();
  // The transpose of TexturedWindowDown: energies are gathered per column, still reading the plane
  // row by row.
  std::vector<double> columns(static_cast<size_t>(w), 0.0);
  const float* e = energy.GetData();
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) columns[static_cast<size_t>(c)] += e[static_cast<size_t>(r) * w + c];
  return BestWindow(columns, side);
}

namespace {

// Sobel (3) gradient energy of an image's colour planes computed on the bytes:
// the same kernels and replicated edges as on float planes of v / 255, summed
// exactly in integers and scaled once. Spares the search on a whole image a
// dozen float planes.
CFloatPlane ByteGradientEnergy(const CPlanarImage& image) {
  const int w = image.GetWidth(), h = image.GetHeight();
  CFloatPlane energy(w, h);
  if (w < 1 || h < 1) return energy;
  // One row of sums over all channels. A single gradient reaches at most 4 * 255 = 1020, so a
  // channel adds at most 2 * 1020^2 = 2080800 per pixel, far inside 32 bits for ordinary channel
  // counts.
  std::vector<std::int32_t> acc(static_cast<size_t>(w));
  const float scale = 1.0f / (255.0f * 255.0f);
  const size_t stride = static_cast<size_t>(w);
  for (int yy = 0; yy < h; ++yy) {
    // Clamping the row above and below repeats the border row, so in a one-row image all three
    // rows coincide and gy is 0.
    const int ym = std::max(yy - 1, 0), yp = std::min(yy + 1, h - 1);
    std::fill(acc.begin(), acc.end(), 0);
    for (int c = 0; c < image.GetChannels(); ++c) {
      const uint8_t* a = image.GetPlane(c) + stride * static_cast<size_t>(ym);
      const uint8_t* b = image.GetPlane(c) + stride * static_cast<size_t>(yy);
      const uint8_t* d = image.GetPlane(c) + stride * static_cast<size_t>(yp);
      // Adds one channel's gx^2 + gy^2 at column x; l and r are the left and right neighbour
      // columns, already clamped by the caller.
      auto at = [&](int x, int l, int r) {
        const int gx = (a[r] + 2 * b[r] + d[r]) - (a[l] + 2 * b[l] + d[l]);
        const int gy = (d[l] + 2 * d[x] + d[r]) - (a[l] + 2 * a[x] + a[r]);
        acc[static_cast<size_t>(x)] += gx * gx + gy * gy;
      };
      // The end columns are handled apart so the inner loop needs no clamping. A one-column image
      // uses column 0 as both neighbours, giving gx = 0, and skips the last call.
      at(0, 0, std::min(1, w - 1));
      for (int x = 1; x < w - 1; ++x) at(x, x - 1, x + 1);
      if (w > 1) at(w - 1, w - 2, w - 1);
    }
    float* e = energy.GetData() + stride * static_cast<size_t>(yy);
    for (int x = 0; x < w; ++x) e[x] = static_cast<float>(acc[static_cast<size_t>(x)]) * scale;
  }
  return energy;
}

void SquareFromEnergy(const CFloatPlane& gradientEnergy, int rangeX, int rangeY, int side, int margin, int& left,
                      int& top) {
  const int half = side / 2;
  // After the blur each cell stands for the texture around it, so the square's centre can be
  // picked by looking at single cells.
  const CFloatPlane energy = gradientEnergy.BoxBlur(half - 1, half - 1);
  const int w = energy.GetWidth(), h = energy.GetHeight();
  int bestX = w / 2, bestY = h / 2;
  float best = 0.0f;
  // Smallest centre that leaves room for the shift and the margin. With range 10, side 32, margin
  // 4 and w = 200, centres run from 30 to 170; centre 30 puts the left edge at 14, and a shift of
  // -10 still leaves 4 columns.
  const int bx = rangeX + half + margin, by = rangeY + half + margin;
  // The ends are inclusive, and the clamps keep reads inside the plane when range and margin are
  // small. If the borders use up the whole image, the loops do not run and the centre stands.
  const int xEnd = std::min(w - bx, w - 1), yEnd = std::min(h - by, h - 1);
  const float* e = energy.GetData();
  for (int yy = std::max(by, 0); yy <= yEnd; ++yy)
    for (int xx = std::max(bx, 0); xx <= xEnd; ++xx) {
      const float v = e[static_cast<size_t>(yy) * w + xx];
      // Starting from 0 with a strict comparison leaves a flat image at its centre and gives ties
      // to the first cell in raster order.
      if (v > best) {
        best = v;
        bestX = xx;
        bestY = yy;
      }
    }
  // The corner is not clamped here; FindShift does that before it crops.
  left = bestX - half;
  top = bestY - half;
}

}  // namespace

void TexturedSquare(const std::vector<CFloatPlane>& planes, int rangeX, int rangeY, int side, int margin, int& left,
                    int& top) {
  SquareFromEnergy(GradientEnergy(planes), rangeX, rangeY, side, margin, left, top);
}

// ------------------------------------------------------------ joins, shifts

void FindJoinRight(const CPlanarImage& image, const CPlanarImage& other, int startColumn, int range, int side, int& dx,
                   int& dy) {
  dx = dy = 0;
  const int w = other.GetWidth(), h = other.GetHeight();
  const int stripHeight = h - 2 * range;
  if (!Usable(image) || !Usable(other) || image.GetChannels() != other.GetChannels() || side < 1 || range < 0 ||
      side > w || range + side > h)
    return;
  // A strip no longer than the window (or none at all) leaves the template at its top.
  const int w0 = stripHeight > side ? TexturedWindowDown(ChannelRects(other, 0, range, side, stripHeight), side) : 0;
  // The crop fits: a non-zero w0 is at most stripHeight - side, so it ends at least range rows
  // above the bottom, and otherwise range + side <= h was checked above.
  const std::unique_ptr<CPlanarImage> tmpl = other.Crop(0, range + w0, side, side);
  int best = kNoMatch;
  int bestX = startColumn, bestY = w0 + range;
  // The template begins at row range + w0 of other, so finding it at that same row means dy = 0.
  // With range 5 and w0 = 12, rows 12..22 are tried and stand for dy = -5..5.
  for (int yy = w0; yy <= 2 * range + w0; ++yy)
    for (int xx = startColumn; xx <= image.GetWidth() - side; ++xx) {
      const int score = image.MeanSquaredDifference(*tmpl, xx, yy);
      // Positions partly outside the image score kNoMatch and can never win; if none fits, the
      // result is startColumn with dy = 0.
      if (score < best) {
        best = score;
        bestX = xx;
        bestY = yy;
      }
    }
  // No correction is needed across, since the template starts at other's column 0.
  dx = bestX;
  dy = bestY - w0 - range;
}

void FindJoinBelow(const CPlanarImage& image, const CPlanarImage& other, int startRow, int range, int side, int& dx,
                   int& dy) {
  dx = dy = 0;
  const int w = other.GetWidth(), h = other.GetHeight();
  const int stripWidth = w - 2 * range;
  if (!Usable(image) || !Usable(other) || image.GetChannels() != other.GetChannels() || side < 1 || range < 0 ||
      side > h || range + side > w)
    return;
  // Mirrors FindJoinRight with the axes swapped: the strip lies along other's top edge, inset by
  // range at both ends so the template can move either way.
  const int w0 = stripWidth > side ? TexturedWindowAcross(ChannelRects(other, range, 0, stripWidth, side), side) : 0;
  const std::unique_ptr<CPlanarImage> tmpl = other.Crop(range + w0, 0, side, side);
  int best = kNoMatch;
  int bestX = w0 + range, bestY = startRow;
  for (int yy = startRow; yy <= image.GetHeight() - side; ++yy)
    for (int xx = w0; xx <= 2 * range + w0; ++xx) {
      const int score = image.MeanSquaredDifference(*tmpl, xx, yy);
      if (score < best) {
        best = score;
        bestX = xx;
        bestY = yy;
      }
    }
  // Removes the template's own column in other, leaving only the sideways shift; the row needs
  // none because the template starts at row 0.
  dx = bestX - w0 - range;
  dy = bestY;
}

void FindShift(const CPlanarImage& image, const CPlanarImage& other, int& dx, int& dy, int rangeX, int rangeY, int side,
               int margin) {
  dx = dy = 0;
  // With a single candidate there is nothing to search. The zero shift stands on each early return
  // below as well.
  if (rangeX == 0 && rangeY == 0) return;
  if (!Usable(image) || !Usable(other) || image.GetChannels() != other.GetChannels()) return;
  int best = kNoMatch;
  if (side > 0) {
    const int w = other.GetWidth(), h = other.GetHeight();
    if (side > w || side > h) return;
    int cx = 0, cy = 0;
    SquareFromEnergy(ByteGradientEnergy(other), rangeX, rangeY, side, margin, cx, cy);
    // An odd side or an empty search area can put the square's corner one
    // step off the image; keep the template inside.
    cx = std::clamp(cx, 0, w - side);
    // The clamp relies on side <= w and side <= h, checked above; otherwise its bounds would be
    // reversed.
    cy = std::clamp(cy, 0, h - side);
    const std::unique_ptr<CPlanarImage> tmpl = other.Crop(cx, cy, side, side);
    for (int sy = -rangeY; sy <= rangeY; ++sy)
      for (int sx = -rangeX; sx <= rangeX; ++sx) {
        // Adding the shift to the template's own corner makes sx and sy the answer directly.
        // Candidates that leave the image score kNoMatch and are passed over.
        const int score = image.MeanSquaredDifference(*tmpl, cx + sx, cy + sy);
        if (score < best) {
          best = score;
          dx = sx;
          dy = sy;
        }
      }
    return;
  }
  // Each candidate reads nearly the whole image, so the cost grows with (2 * rangeX + 1) * (2 *
  // rangeY + 1). Scores are means, so overlaps of different area compare fairly; images of
  // different size never match and keep (0, 0).
  for (int sy = -rangeY; sy <= rangeY; ++sy)
    for (int sx = -rangeX; sx <= rangeX; ++sx) {
      const int score = OverlapDifference(image, other, sx, sy);
      if (score < best) {
        best = score;
        dx = sx;
        dy = sy;
      }
    }
}

// ------------------------------------------------------------ paste, blends

int CPlanarImage::PastePlane(const CPlanarImage& source, int left, int top, int plane) {
  if (!m_data || !source.m_data || source.m_channels != m_channels || plane < 0 || plane >= m_channels) return 0;
  // 64-bit sums keep left + width from overflowing. With left = -3 and a source 10 wide, columns
  // 0..6 are written, starting from source column 3.
  const int64_t x0 = std::max<int64_t>(0, left), x1 = std::min<int64_t>(m_width, int64_t{left} + source.m_width);
  const int64_t y0 = std::max<int64_t>(0, top), y1 = std::min<int64_t>(m_height, int64_t{top} + source.m_height);
  if (x0 >= x1 || y0 >= y1) return 0;
  const size_t n = static_cast<size_t>(x1 - x0);
  for (int64_t r = y0; r < y1; ++r)
    std::memcpy(GetPlane(plane) + static_cast<size_t>(r * m_width + x0),
                source.GetPlane(plane) + static_cast<size_t>((r - top) * source.m_width + (x0 - left)), n);
  // The number of pixels written, which is 0 when the rectangles do not meet.
  return static_cast<int>((x1 - x0) * (y1 - y0));
}

namespace {

struct Overlap {
  int64_t left, top, right, bottom;  // canvas coordinates, right and bottom exclusive
  bool Empty() const { return left >= right || top >= bottom; }
};

// Intersects the two images' rectangles on the shared canvas. Disjoint images produce left >=
// right or top >= bottom, which Empty reports.
Overlap PlacedOverlap(const CPlanarImage& a, const CPlanarImage& b) {
  return {std::max<int64_t>(a.x, b.x), std::max<int64_t>(a.y, b.y),
          std::min<int64_t>(int64_t{a.x} + a.GetWidth(), int64_t{b.x} + b.GetWidth()),
          std::min<int64_t>(int64_t{a.y} + a.GetHeight(), int64_t{b.y} + b.GetHeight())};
}

// Weighted mean with w as other's share, cut down rather than rounded: 0.5 between 101 and 100
// gives 100.
inline uint8_t Mix(double w, uint8_t other, uint8_t self) {
  return static_cast<uint8_t>(static_cast<int>(w * other + (1.0 - w) * self));
}

}  // namespace

int CPlanarImage::BlendColumns(const CPlanarImage& other, int rampEnd, int flag) {
  if (!m_data || !other.m_data || other.m_channels != m_channels) return 0;
  const Overlap o = PlacedOverlap(*this, other);
  if (o.Empty()) return 0;
  const int64_t width = o.right - o.left;
  // Columns L + i < rampEnd fade in with weight i / (rampEnd - L); the rest are copied.
  const int64_t ramp = flag ? std::clamp<int64_t>(rampEnd - o.left, 0, width) : 0;
  // Used as a divisor only when ramp > 0, which implies rampEnd > o.left and so a positive span.
  const double span = static_cast<double>(rampEnd - o.left);
  for (int c = 0; c < m_channels; ++c)
    for (int64_t yy = o.top; yy < o.bottom; ++yy) {
      // Canvas coordinates become local ones by subtracting each image's own position: with x =
      // 100 and an overlap starting at 130, writing begins at column 30.
      uint8_t* d = GetPlane(c) + static_cast<size_t>((yy - y) * m_width + (o.left - x));
      const uint8_t* s = other.GetPlane(c) + static_cast<size_t>((yy - other.y) * other.m_width + (o.left - other.x));
      // Column 0 has weight 0 and keeps its old value. With the overlap at 100 and rampEnd 110,
      // column 105 is an even mix and column 110 is the first plain copy.
      for (int64_t i = 0; i < ramp; ++i) d[i] = Mix(static_cast<double>(i) / span, s[i], d[i]);
      std::memcpy(d + ramp, s + ramp, static_cast<size_t>(width - ramp));
    }
  return 1;
}

int CPlanarImage::BlendRows(const CPlanarImage& other, int rampEnd, int flag) {
  if (!m_data || !other.m_data || other.m_channels != m_channels) return 0;
  const Overlap o = PlacedOverlap(*this, other);
  if (o.Empty()) return 0;
  const size_t width = static_cast<size_t>(o.right - o.left);
  // May be zero or negative, but is divided by only in rows with yy < rampEnd, where it is at
  // least 1.
  const double span = static_cast<double>(rampEnd - o.top);
  for (int c = 0; c < m_channels; ++c)
    for (int64_t yy = o.top; yy < o.bottom; ++yy) {
      uint8_t* d = GetPlane(c) + static_cast<size_t>((yy - y) * m_width + (o.left - x));
      const uint8_t* s = other.GetPlane(c) + static_cast<size_t>((yy - other.y) * other.m_width + (o.left - other.x));
      // The weight depends on the row alone, so a row is either mixed throughout or copied whole;
      // without flag all rows are copied.
      if (flag && yy < rampEnd) {
        const double w = static_cast<double>(yy - o.top) / span;
        for (size_t i = 0; i < width; ++i) d[i] = Mix(w, s[i], d[i]);
      } else {
        std::memcpy(d, s, width);
      }
    }
  return 1;
}

}  // namespace kp
