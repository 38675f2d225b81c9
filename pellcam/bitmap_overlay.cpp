/*
 * Stamps a picture onto frame pixels while leaving out its white ones. Both Apply overloads get
 * the picture's corner from Place, intersect its rectangle with the frame and the caller's region,
 * and copy what remains row by row. OverlayRect goes through the same Place, so its rectangle
 * agrees with where the unit slot is stamped before clipping. Stamping only reads the slots;
 * Clean, which the destructor also runs, releases them.
 */
#include "pellcam/bitmap_overlay.h"

#include <algorithm>

namespace pellcam {

namespace {

struct Span {
  int left, top, right, bottom;  // frame coordinates, right and bottom exclusive
  // Clipping rectangles that do not meet can leave left greater than right, hence >= and not ==.
  bool empty() const { return left >= right || top >= bottom; }
};

bool IsWhite(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

}  // namespace

CBitmapOverlay::CBitmapOverlay() = default;

CBitmapOverlay::~CBitmapOverlay() { Clean(); }

// Nulling each pointer makes a second call harmless, since delete[] accepts null. Widths, heights
// and flags keep their values; loaded = 0 is what makes Apply return early.
void CBitmapOverlay::Clean() {
  for (auto& p : pixels) {
    delete[] p;
    p = nullptr;
  }
  delete[] pixels16;
  pixels16 = nullptr;
  loaded = 0;
}

void CBitmapOverlay::Place(int code, int frameWidth, int frameHeight, int w, int h, int& left, int& top) {
  switch (code) {
    case 1:
      left = 0, top = frameHeight - h;
      break;
    case 2:
      left = frameWidth - w, top = 0;
      break;
    case 3:
      left = frameWidth - w, top = frameHeight - h;
      break;
    case 4:
      // An overlay larger than the frame gets a negative corner: (640 - 800) / 2 = -80. Apply
      // clips that part away.
      left = (frameWidth - w) / 2, top = (frameHeight - h) / 2;
      break;
    default:
      left = 0, top = 0;
      break;
  }
}

CRect CBitmapOverlay::OverlayRect(int frameWidth, int frameHeight) const {
  int left = 0, top = 0;
  Place(placement, frameWidth, frameHeight, width[kUnitSlot], height[kUnitSlot], left, top);
  return CRect{left, top, left + width[kUnitSlot], top + height[kUnitSlot]};
}

void CBitmapOverlay::Apply(int frameWidth, int frameHeight, int x, int y, int regionWidth, int regionHeight,
                           uint8_t* dst, int slot) const {
  if (!loaded || !dst || slot < 0 || slot >= kSlots || !pixels[slot]) return;
  const int w = width[slot], h = height[slot];
  if (w <= 0 || h <= 0 || regionWidth <= 0 || regionHeight <= 0) return;
  int ox = 0, oy = 0;
  Place(placement, frameWidth, frameHeight, w, h, ox, oy);
  // Example: a 200 x 100 overlay with code 3 on a 1600 x 1200 frame starts at 1400, 1100. For a
  // 300 x 150 region at 1500, 1000 the span is 1500..1600 by 1100..1150.
  const Span s{std::max({ox, 0, x}), std::max({oy, 0, y}), std::min({ox + w, frameWidth, x + regionWidth}),
               std::min({oy + h, frameHeight, y + regionHeight})};
  if (s.empty()) return;
  const size_t srcStride = static_cast<size_t>(w) * 3;
  // Rounds the row up to 4 bytes: 5 pixels give (15 + 3) & ~3 = 16.
  const size_t dstStride = (static_cast<size_t>(regionWidth) * 3 + 3) & ~size_t{3};
  for (int row = s.top; row < s.bottom; ++row) {
    // The span starts at or after both ox, oy and x, y, so neither these offsets nor those into
    // dst can be negative.
    const uint8_t* src = pixels[slot] + (row - oy) * srcStride + static_cast<size_t>(s.left - ox) * 3;
    uint8_t* out = dst + (row - y) * dstStride + static_cast<size_t>(s.left - x) * 3;
    for (int col = s.left; col < s.right; ++col, src += 3, out += 3) {
      if (IsWhite(src)) continue;
      out[0] = src[0];
      out[1] = src[1];
      out[2] = src[2];
    }
  }
}

void CBitmapOverlay::Apply(int frameWidth, int frameHeight, int x, int y, int regionWidth, int regionHeight,
                           uint16_t* dst) const {
  const int slot = kUnitSlot;
  if (!loaded || !dst || !pixels[slot] || !pixels16) return;
  const int w = width[slot], h = height[slot];
  if (w <= 0 || h <= 0 || regionWidth <= 0 || regionHeight <= 0) return;
  int ox = 0, oy = 0;
  Place(placement, frameWidth, frameHeight, w, h, ox, oy);
  const Span s{std::max({ox, 0, x}), std::max({oy, 0, y}), std::min({ox + w, frameWidth, x + regionWidth}),
               std::min({oy + h, frameHeight, y + regionHeight})};
  if (s.empty()) return;
  const size_t srcStride = static_cast<size_t>(w) * 3;
  const size_t dstStride = static_cast<size_t>(regionWidth) * 3;
  for (int row = s.top; row < s.bottom; ++row) {
    const size_t srcAt = (row - oy) * srcStride + static_cast<size_t>(s.left - ox) * 3;
    // key and src advance together because both buffers share one layout. White has to be tested
    // on the 8-bit pixels: in pixels16 it is 255 << 8 = 65280, not 65535.
    const uint8_t* key = pixels[slot] + srcAt;
    const uint16_t* src = pixels16 + srcAt;
    uint16_t* out = dst + (row - y) * dstStride + static_cast<size_t>(s.left - x) * 3;
    for (int col = s.left; col < s.right; ++col, key += 3, src += 3, out += 3) {
      if (IsWhite(key)) continue;
      out[0] = src[0];
      out[1] = src[1];
      out[2] = src[2];
    }
  }
}

}  // namespace pellcam
