#include "pellcam/histogram.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace pellcam {

namespace {

void YieldAfterUnlock() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

constexpr int kRed = 1, kGreen = 2, kBlue = 4, kAll = 7;

// Counts `n` bytes `step` apart into hist through the value-to-bin table.
// Four partial histograms keep repeated values from stalling on one counter.
void CountBytes(const uint8_t* p, size_t n, size_t step, const uint8_t* binOf, int32_t* hist,
                int bins) {
  std::vector<int32_t> part(static_cast<size_t>(bins) * 4, 0);
  int32_t* h0 = part.data();
  int32_t* h1 = h0 + bins;
  int32_t* h2 = h1 + bins;
  int32_t* h3 = h2 + bins;
  size_t i = 0;
  for (; i + 4 <= n; i += 4, p += 4 * step) {
    ++h0[binOf[p[0]]];
    ++h1[binOf[p[step]]];
    ++h2[binOf[p[2 * step]]];
    ++h3[binOf[p[3 * step]]];
  }
  for (; i < n; ++i, p += step) ++h0[binOf[p[0]]];
  for (int b = 0; b < bins; ++b) hist[b] += h0[b] + h1[b] + h2[b] + h3[b];
}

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

int CHistogram::Bin(int value) const { return std::min(value / bin_width, bins - 1); }

void CHistogram::DrawBars(int channelMask, bool white) {
  if (total <= 0) return;
  const int64_t scale = static_cast<int64_t>(bins) * 20;
  const size_t rowBytes = static_cast<size_t>(bins) * 3;
  for (int c = 0; c < 3; ++c) {
    if (white ? c != 0 : !(channelMask & (1 << c))) continue;
    const int32_t* hist = counts.data() + static_cast<size_t>(c) * bins;
    for (int b = 0; b < bins; ++b) {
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
      uint8_t binOf[256];
      for (int v = 0; v < 256; ++v) binOf[v] = static_cast<uint8_t>(Bin(v));
      const auto* p = reinterpret_cast<const uint8_t*>(pixels);
      CountBytes(p + 2, static_cast<size_t>(count), 3, binOf, counts.data(), bins);
      CountBytes(p + 1, static_cast<size_t>(count), 3, binOf, counts.data() + bins, bins);
      CountBytes(p, static_cast<size_t>(count), 3, binOf, counts.data() + 2 * bins, bins);
      type = 3;
      total = count;
      DrawBars(kAll, false);
    }
  }
  YieldAfterUnlock();
}

void CHistogram::Generate(const uint8_t* planes, int width, int height, int typeIn) {
  std::lock_guard<std::mutex> guard(lock);
  Clear();
  if (!planes || width <= 0 || height <= 0 || (typeIn != 1 && typeIn != 3)) return;
  uint8_t binOf[256];
  for (int v = 0; v < 256; ++v) binOf[v] = static_cast<uint8_t>(Bin(v));
  const size_t plane = static_cast<size_t>(width) * height;
  for (int c = 0; c < typeIn; ++c)
    CountBytes(planes + c * plane, plane, 1, binOf, counts.data() + c * bins, bins);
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
      uint8_t binOf[256];
      for (int v = 0; v < 256; ++v) binOf[v] = static_cast<uint8_t>(Bin(v));
      const int bytesPerPixel = bpp / 8;
      const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~size_t{3};
      for (int r = 0; r < height; ++r) {
        const uint8_t* row = bits + r * stride;
        if (bpp == 24) {
          CountBytes(row + 2, width, 3, binOf, counts.data(), bins);
          CountBytes(row + 1, width, 3, binOf, counts.data() + bins, bins);
          CountBytes(row, width, 3, binOf, counts.data() + 2 * bins, bins);
        } else {
          CountBytes(row, width, 1, binOf, counts.data(), bins);
        }
      }
      type = bpp == 24 ? 3 : 1;
      total = width * height;
      if (bpp == 8) {
        DrawBars(0, true);
      } else {
        const int mask = selector == 3 ? kAll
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
