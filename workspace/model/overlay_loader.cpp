/*
 * Reads a BMP file, scales it to six sizes and hands the pixel buffers to the camera's overlay
 * object. PrepareOverlay does the slow and fallible part in memory of its own, so a failure leaves
 * the overlay object as it was. InstallOverlay then only passes pointers over. Both use the same
 * slot order, in which index 2 is the unscaled size.
 */
#include "workspace/model/overlay_loader.h"

#include <FreeImage.h>

#include <cstring>
#include <new>

#include "pellcam/bitmap_overlay.h"

namespace kp {

namespace {

// Unloads its bitmap on every way out of a scope, early returns included. Copying is disabled
// because two owners would unload the same bitmap twice.
struct Dib {
  explicit Dib(FIBITMAP* b) : p(b) {}
  ~Dib() {
    if (p) FreeImage_Unload(p);
  }
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;
  FIBITMAP* p;
};

// Rounds up to a multiple of 4: 25 gives 28 and 28 stays. At three bytes a pixel such a row fills
// whole 32-bit words, so packed rows need no padding.
int Up4(int v) { return (v + 3) / 4 * 4; }

}  // namespace

// For w = 50 the raw widths 12, 25, 50, 100, 150, 200 become 12, 28, 52, 100, 152, 200. Heights
// are not rounded, so the aspect can shift slightly.
OverlaySlotSizes OverlaySlots(int w, int h) {
  OverlaySlotSizes s;
  const int widths[6] = {w / 4, w / 2, w, 2 * w, 3 * w, 4 * w};
  const int heights[6] = {h / 4, h / 2, h, 2 * h, 3 * h, 4 * h};
  for (int i = 0; i < 6; ++i) {
    s.width[i] = Up4(widths[i]);
    s.height[i] = heights[i];
  }
  return s;
}

std::optional<PreparedOverlay> PrepareOverlay(const std::string& path, OverlayLoadError* error) {
  auto fail = [error](OverlayLoadError e) {
    if (error) *error = e;
    return std::nullopt;
  };
  if (error) *error = OverlayLoadError::kNone;
  if (path.empty()) return fail(OverlayLoadError::kUnreadable);
  const Dib source(FreeImage_Load(FIF_BMP, path.c_str(), 0));
  if (!source.p) return fail(OverlayLoadError::kUnreadable);
  const int w = static_cast<int>(FreeImage_GetWidth(source.p));
  const int h = static_cast<int>(FreeImage_GetHeight(source.p));
  if (w < kMinOverlaySide || h < kMinOverlaySide) return fail(OverlayLoadError::kTooSmall);
  // Must come before OverlaySlots, which multiplies the sides by up to 4 in int.
  if (w > kMaxOverlaySide || h > kMaxOverlaySide) return fail(OverlayLoadError::kTooLarge);
  const Dib rgb(FreeImage_ConvertTo24Bits(source.p));
  if (!rgb.p) return fail(OverlayLoadError::kNoMemory);
  PreparedOverlay out;
  out.sizes = OverlaySlots(w, h);
  for (int i = 0; i < 6; ++i) {
    const int sw = out.sizes.width[i], sh = out.sizes.height[i];
    if (sw <= 0 || sh <= 0) return fail(OverlayLoadError::kTooSmall);
    const Dib scaled(FreeImage_Rescale(rgb.p, sw, sh, FILTER_BILINEAR));
    const Dib scaled24(scaled.p ? FreeImage_ConvertTo24Bits(scaled.p) : nullptr);
    // The cast makes the product size_t from the first factor on, and nothrow turns a failed
    // allocation into the null tested below.
    out.pixels[i].reset(new (std::nothrow) std::uint8_t[static_cast<size_t>(sw) * sh * 3]);
    if (!scaled24.p || !out.pixels[i]) return fail(OverlayLoadError::kNoMemory);
    for (int y = 0; y < sh; ++y) {
      // FreeImage keeps the bottom row first.
      const BYTE* row = FreeImage_GetScanLine(scaled24.p, sh - 1 - y);
      std::uint8_t* dst = out.pixels[i].get() + static_cast<size_t>(y) * sw * 3;
      for (int x = 0; x < sw; ++x) {
        // The FI_RGBA constants give the platform's channel positions, so the output is blue,
        // green, red on each of them.
        dst[3 * x + 0] = row[3 * x + FI_RGBA_BLUE];
        dst[3 * x + 1] = row[3 * x + FI_RGBA_GREEN];
        dst[3 * x + 2] = row[3 * x + FI_RGBA_RED];
      }
    }
  }
  // A count of samples, three per pixel, not of bytes.
  const size_t unit = static_cast<size_t>(out.sizes.width[2]) * out.sizes.height[2] * 3;
  out.pixels16.reset(new (std::nothrow) std::uint16_t[unit]);
  if (!out.pixels16) return fail(OverlayLoadError::kNoMemory);
  // 0xFF becomes 0xFF00, which puts the eight bits at the top of the sixteen.
  for (size_t i = 0; i < unit; ++i) out.pixels16[i] = static_cast<std::uint16_t>(out.pixels[2][i] << 8);
  return out;
}

void InstallOverlay(pellcam::CBitmapOverlay& overlay, std::optional<PreparedOverlay> prepared) {
  overlay.Clean();
  if (!prepared) return;
  for (int i = 0; i < 6; ++i) {
    overlay.width[i] = prepared->sizes.width[i];
    overlay.height[i] = prepared->sizes.height[i];
    overlay.header[i].biWidth = overlay.width[i];
    // A negative height marks a bitmap whose top row comes first, as PrepareOverlay stores it.
    overlay.header[i].biHeight = -overlay.height[i];
    overlay.header[i].biBitCount = 24;
    // release hands the buffer to the overlay object; without it the buffer would be freed when
    // prepared goes out of scope.
    overlay.pixels[i] = prepared->pixels[i].release();
  }
  overlay.pixels16 = prepared->pixels16.release();
  overlay.loaded = 1;
}

}  // namespace kp
