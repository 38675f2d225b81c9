/*
 * Previews colour changes by recolouring a 256-entry palette instead of the pixels. Setup builds
 * the index image and reference palettes, SetHsiOffsets or ApplyIntensityTable derives a new
 * palette from them, and Render expands the indices to pixels.
 */
#include "image/adjust_preview.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>

#include "image/hsv.h"

namespace kp {

namespace {

// Owns one bitmap and unloads it on every return path of Setup. Copying is barred because two
// owners would unload it twice.
struct Dib {
  explicit Dib(FIBITMAP* b) : p(b) {}
  ~Dib() {
    if (p) FreeImage_Unload(p);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  FIBITMAP* p;
};

}  // namespace

bool CAdjustPreview::Setup(int w, int h, const std::uint8_t* source) {
  // Emptied first and sized last, so a failure in between leaves IsReady false.
  m_w = m_h = 0;
  m_index.clear();
  if (w <= 0 || h <= 0 || !source) return false;
  const Dib rgb(FreeImage_Allocate(w, h, 24));
  if (!rgb.p) return false;
  for (int y = 0; y < h; ++y) {
    // FreeImage rows run bottom up.
    BYTE* dst = FreeImage_GetScanLine(rgb.p, h - 1 - y);
    const std::uint8_t* src = source + static_cast<size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      dst[3 * x + FI_RGBA_BLUE] = src[3 * x];
      dst[3 * x + FI_RGBA_GREEN] = src[3 * x + 1];
      dst[3 * x + FI_RGBA_RED] = src[3 * x + 2];
    }
  }
  const Dib quantised(FreeImage_ColorQuantize(rgb.p, FIQ_WUQUANT));
  if (!quantised.p) return false;
  const RGBQUAD* pal = FreeImage_GetPalette(quantised.p);
  const unsigned colours = FreeImage_GetColorsUsed(quantised.p);
  m_palette.fill(0);
  for (unsigned i = 0; i < std::min(colours, 256u); ++i) {
    m_palette[4 * i] = pal[i].rgbBlue;
    m_palette[4 * i + 1] = pal[i].rgbGreen;
    m_palette[4 * i + 2] = pal[i].rgbRed;
  }
  m_quantised = m_palette;
  RgbPaletteToHsv(m_palette.data(), m_hsv.data());
  m_index.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Copied row by row because FreeImage pads rows to 4 bytes: a width of 5 takes 8.
    std::memcpy(m_index.data() + static_cast<size_t>(y) * w, FreeImage_GetScanLine(quantised.p, h - 1 - y), w);
  }
  m_w = w;
  m_h = h;
  m_hue = m_saturation = m_intensity = 0;
  return true;
}

void CAdjustPreview::SetHsiOffsets(int hue, int saturation, int intensity) {
  m_hue = hue;
  m_saturation = saturation;
  m_intensity = intensity;
  // Starts from the stored HSV palette, so offsets replace earlier ones: 10 followed by 20 gives
  // 20, not 30.
  std::array<std::uint8_t, 1024> hsv = m_hsv;
  for (int i = 0; i < 256; ++i) {
    hsv[4 * i] = static_cast<std::uint8_t>(std::clamp(m_hsv[4 * i] + intensity, 0, 255));
    hsv[4 * i + 1] = static_cast<std::uint8_t>(std::clamp(m_hsv[4 * i + 1] + saturation, 0, 255));
    // The second modulo handles negative sums: hue 10 with offset -20 gives -10, then 246.
    hsv[4 * i + 2] = static_cast<std::uint8_t>(((m_hsv[4 * i + 2] + hue) % 256 + 256) % 256);
  }
  Apply(hsv);
}

void CAdjustPreview::Apply(const std::array<std::uint8_t, 1024>& hsv) {
  HsvPaletteToRgb(hsv.data(), m_palette.data());
  for (int i = 0; i < 256; ++i) {
    if (std::memcmp(&hsv[4 * i], &m_hsv[4 * i], 3) == 0) std::memcpy(&m_palette[4 * i], &m_quantised[4 * i], 4);
  }
}

// The table needs 256 entries. The result replaces any offset palette and leaves the stored
// offsets as they are.
void CAdjustPreview::ApplyIntensityTable(const std::uint8_t* table) {
  std::array<std::uint8_t, 1024> hsv = m_hsv;
  for (int i = 0; i < 256; ++i) hsv[4 * i] = table[m_hsv[4 * i]];
  Apply(hsv);
}

std::vector<std::uint8_t> CAdjustPreview::Render() const {
  std::vector<std::uint8_t> out(m_index.size() * 3);
  for (size_t i = 0; i < m_index.size(); ++i) {
    const std::uint8_t* p = &m_palette[4 * m_index[i]];
    out[3 * i] = p[0];
    out[3 * i + 1] = p[1];
    out[3 * i + 2] = p[2];
  }
  return out;
}

std::array<int, 2> CAdjustPreview::FitDisplay(int w, int h, int clientW, int clientH) {
  if (w <= 0 || h <= 0 || clientW <= 0 || clientH <= 0) return {0, 0};
  // Compares the aspect ratios by cross-multiplying, in 64 bits against overflow. For 2000x1000 in
  // 500x500, 500000 < 1000000, so the width limits and the result is 500x250.
  if (static_cast<long long>(clientW) * h < static_cast<long long>(clientH) * w) {
    return {clientW, static_cast<int>(h / (static_cast<double>(w) / clientW))};
  }
  return {static_cast<int>(w / (static_cast<double>(h) / clientH)), clientH};
}

}  // namespace kp
