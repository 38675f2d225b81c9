/*
 * Counts how often each byte value occurs per channel, draws the counts as bars and derives
 * stretch bounds from them. Each Generate takes the lock, clears the old result, counts into a
 * temporary ValueCounter, folds its 256 sums per channel into bins, sets type and total and then
 * draws. Stretch and Present take the same lock and work from the stored result. Clear, FoldCounts
 * and DrawBars do not lock, since Generate calls them with the mutex already held.
 */
#include "pellcam/histogram.h"
#include "pellcam/internal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace pellcam {

namespace {

// Bit c stands for channel c, which DrawBars tests with 1 << c; kAll is 1 + 2 + 4.
constexpr int kRed = 1, kGreen = 2, kBlue = 4, kAll = 7;

// Counts of each 8-bit value per channel, folded into bins at the end.
// Values are counted into several partial tables in turn, so runs of equal
// values do not wait on one counter.
class ValueCounter {
 public:
  ValueCounter() { std::memset(h_, 0, sizeof h_); }

  // n contiguous bytes of one channel.
  void AddPlane(int channel, const uint8_t* p, size_t n) {
    uint32_t(&h)[kParts][256] = h_[channel];
    size_t i = 0;
    // Eight bytes are loaded at once and spread over the four partial tables, two to each. Sum
    // adds the tables up, so neither the table a byte lands in nor the machine's byte order
    // changes the result.
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      ++h[0][w & 255];
      ++h[1][(w >> 8) & 255];
      ++h[2][(w >> 16) & 255];
      ++h[3][(w >> 24) & 255];
      ++h[0][(w >> 32) & 255];
      ++h[1][(w >> 40) & 255];
      ++h[2][(w >> 48) & 255];
      ++h[3][w >> 56];
    }
    for (; i < n; ++i) ++h[0][p[i]];
  }

  // n packed pixels of blue, green, red: red into channel 0, green 1, blue 2.
  void AddPixels(const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 2 <= n; i += 2, p += 6) {
      ++h_[2][0][p[0]];
      ++h_[1][0][p[1]];
      ++h_[0][0][p[2]];
      ++h_[2][1][p[3]];
      ++h_[1][1][p[4]];
      ++h_[0][1][p[5]];
    }
    // An odd pixel count leaves one pixel, which p already points at.
    if (i < n) {
      ++h_[2][0][p[0]];
      ++h_[1][0][p[1]];
      ++h_[0][0][p[2]];
    }
  }

  // Per-value counts of the three channels, the partial tables summed.
  struct Totals {
    uint32_t v[3][256];
  };
  Totals Sum() const {
    Totals t;
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v) {
        uint32_t sum = 0;
        for (int k = 0; k < kParts; ++k) sum += h_[c][k][v];
        t.v[c][v] = sum;
      }
    return t;
  }

 private:
  static constexpr int kParts = 4;
  uint32_t h_[3][kParts][256];
};

}  // namespace

CHistogram::CHistogram(int binWidth) {
  bin_width = std::clamp(binWidth, 1, 128);
  bins = 256 / bin_width;
  counts.assign(static_cast<size_t>(bins) * 3, 0);
  image.assign(static_cast<size_t>(bins) * bins * 3, 0);
  header.biSize = 40;
  header.biWidth = bins;
  header.biHeight = bins;
  header.biPlanes = 1;
  header.biBitCount = 24;
}

CHistogram::~CHistogram() = default;

void CHistogram::Clear() {
  std::fill(counts.begin(), counts.end(), 0);
  std::fill(image.begin(), image.end(), 0);
  type = 0;
  total = 0;
}

void CHistogram::Init() { Clear(); }

// A width that does not divide 256 leaves values over: 3 gives 85 bins, and 255 / 3 = 85 is put
// into bin 84, so the last bin covers 252 to 255.
int CHistogram::Bin(int value) const { return std::min(value / bin_width, bins - 1); }

// Adds to what is there, so counts must be cleared first. Channels not passed in keep their zeros,
// which lets Stretch sum three channels for a grey picture too.
void CHistogram::FoldCounts(const uint32_t (*valueCounts)[256], int channels) {
  for (int c = 0; c < channels; ++c) {
    int32_t* hist = counts.data() + static_cast<size_t>(c) * bins;
    for (int v = 0; v < 256; ++v) hist[Bin(v)] += static_cast<int32_t>(valueCounts[c][v]);
  }
}

void CHistogram::DrawBars(int channelMask, bool white) {
  // total is the divisor below, so Generate sets it before drawing.
  if (total <= 0) return;
  const int64_t scale = static_cast<int64_t>(bins) * 20;
  const size_t rowBytes = static_cast<size_t>(bins) * 3;
  for (int c = 0; c < 3; ++c) {
    if (white ? c != 0 : !(channelMask & (1 << c))) continue;
    const int32_t* hist = counts.data() + static_cast<size_t>(c) * bins;
    for (int b = 0; b < bins; ++b) {
      // A bin holding a twentieth of the total reaches full height. With 128 bins and a total of
      // 1000, a count of 10 gives 10 * 2560 / 1000 = 25 rows, and 50 gives 128, cut to 127. The
      // 64-bit scale keeps the product from overflowing an int.
      const int64_t h = std::min<int64_t>(bins - 1, hist[b] * scale / total);
      uint8_t* px = image.data() + static_cast<size_t>(b) * 3;
      for (int64_t r = 0; r < h; ++r, px += rowBytes) {
        if (white) {
          px[0] = px[1] = px[2] = 255;
        } else {
          px[2 - c] = 255;  // red is the third byte, blue the first
        }
      }
    }
  }
}

void CHistogram::Generate(const RGBTRIPLE* pixels, int count) {
  {
    std::lock_guard<std::mutex> guard(lock);
    Clear();
    if (pixels && count > 0) {
      auto counter = std::make_unique<ValueCounter>();
      counter->AddPixels(reinterpret_cast<const uint8_t*>(pixels), static_cast<size_t>(count));
      FoldCounts(counter->Sum().v, 3);
      type = 3;
      total = count;
      DrawBars(kAll, false);
    }
  }
  // The inner block has ended, so the lock is already released here.
  YieldAfterUnlock();
}

void CHistogram::Generate(const uint8_t* planes, int width, int height, int typeIn) {
  std::lock_guard<std::mutex> guard(lock);
  Clear();
  if (!planes || width <= 0 || height <= 0 || (typeIn != 1 && typeIn != 3)) return;
  const size_t plane = static_cast<size_t>(width) * height;
  auto counter = std::make_unique<ValueCounter>();
  for (int c = 0; c < typeIn; ++c) counter->AddPlane(c, planes + c * plane, plane);
  FoldCounts(counter->Sum().v, typeIn);
  type = typeIn;
  total = width * height;
  DrawBars(kAll, typeIn == 1);
}

void CHistogram::Generate(const BITMAPINFOHEADER* hdr, const uint8_t* bits, int selector) {
  {
    std::lock_guard<std::mutex> guard(lock);
    Clear();
    const int bpp = hdr ? hdr->biBitCount : 0;
    const int width = hdr ? hdr->biWidth : 0;
    const int height = hdr ? (hdr->biHeight < 0 ? -hdr->biHeight : hdr->biHeight) : 0;
    if (bits && (bpp == 8 || bpp == 24) && width > 0 && height > 0) {
      const int bytesPerPixel = bpp / 8;
      // Rounds the row up to a multiple of 4: 5 pixels of 24 bits take 15 bytes, and (15 + 3) & ~3
      // is 16.
      const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~size_t{3};
      auto counter = std::make_unique<ValueCounter>();
      for (int r = 0; r < height; ++r) {
        const uint8_t* row = bits + r * stride;
        if (bpp == 24)
          counter->AddPixels(row, static_cast<size_t>(width));
        else
          counter->AddPlane(0, row, static_cast<size_t>(width));
      }
      FoldCounts(counter->Sum().v, bpp == 24 ? 3 : 1);
      type = bpp == 24 ? 3 : 1;
      total = width * height;
      if (bpp == 8) {
        DrawBars(0, true);
      } else {
        const int mask = selector == 3   ? kAll
                         : selector == 2 ? kRed
                         : selector == 1 ? kGreen
                         : selector == 0 ? kBlue
                                         : 0;
        DrawBars(mask, false);
      }
    }
  }
  YieldAfterUnlock();
}

void CHistogram::Stretch(float fraction, float* low, float* high) {
  {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<int64_t> sum(bins, 0);
    int64_t all = 0;
    for (int b = 0; b < bins; ++b) {
      sum[b] = int64_t{counts[b]} + counts[bins + b] + counts[2 * bins + b];
      all += sum[b];
    }
    // With 4 bins summing to 5, 10, 80, 5 and a fraction of 0.1, t is 10. From below, 5 + 10 first
    // exceeds it at bin 1; from above, 5 + 80 does at bin 2, so the bounds are 1/3 and 2/3.
    const int64_t t = static_cast<int64_t>(fraction * static_cast<double>(all));
    const float top = static_cast<float>(bins - 1);
    *low = static_cast<float>(bins) / top;
    *high = -1.0f / top;
    int64_t run = 0;
    for (int b = 0; b < bins; ++b) {
      run += sum[b];
      if (run > t) {
        *low = static_cast<float>(b) / top;
        break;
      }
    }
    run = 0;
    for (int b = bins - 1; b >= 0; --b) {
      run += sum[b];
      if (run > t) {
        *high = static_cast<float>(b) / top;
        break;
      }
    }
  }
  YieldAfterUnlock();
}

void CHistogram::Present(const ClientArea* window, DrawSurface* dc, int x, int y) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (total && type && dc && dc->bits) {
      if (window) {
        x = (window->width - bins) / 2;
        y = (window->height - bins) / 2;
      }
      // Columns are clipped once for all rows. x0 - x is the number of picture columns cut off at
      // the left: with x = -10, each row is copied from its column 10.
      const int x0 = std::max(x, 0);
      const int x1 = std::min(x + bins, dc->width);
      if (x0 < x1) {
        for (int r = 0; r < bins; ++r) {
          const int dy = y + bins - 1 - r;  // the picture's first row is its bottom
          if (dy < 0 || dy >= dc->height) continue;
          const uint8_t* src = image.data() + (static_cast<size_t>(r) * bins + (x0 - x)) * 3;
          uint8_t* dst = dc->bits + static_cast<size_t>(dy) * dc->stride + static_cast<size_t>(x0) * 3;
          std::memcpy(dst, src, static_cast<size_t>(x1 - x0) * 3);
        }
      }
    }
  }
  YieldAfterUnlock();
}

}  // namespace pellcam
