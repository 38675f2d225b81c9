#pragma once
// The overlay bitmap (a logo or scale picture) stamped over live frames and
// stills, held at six scales. Pure white (255, 255, 255) is transparent.
//
// The application owns the object and fills its slots directly: each slot's
// width (a multiple of 4), height, header and pixels, `pixels16` and
// `loaded`. The buffers must come from new[] (uint8_t[] and uint16_t[]);
// from then on the object owns them: Clean() and the destructor free them.
// There is no lock: change the slots only while no frame or still is being
// stamped.
#include <cstdint>

#include "pellcam/pellcam_export.h"
#include "pellcam/pellcam_types.h"

namespace pellcam {

class PELLCAM_API CBitmapOverlay {
 public:
  static constexpr int kSlots = 6;     // scales 1/4, 1/2, 1, 2, 3, 4
  static constexpr int kUnitSlot = 2;  // scale 1

  // All slots empty (0 x 0, no pixels, headers 40 bytes, 1 plane, 24 bits),
  // no 16-bit copy, flags 0, placement 0.
  CBitmapOverlay();
  ~CBitmapOverlay();
  CBitmapOverlay(const CBitmapOverlay&) = delete;
  CBitmapOverlay& operator=(const CBitmapOverlay&) = delete;

  // Frees every slot's pixels and pixels16; loaded := 0.
  void Clean();

  // When loaded, places slot `slot` (0..5) on a W x H frame by `placement`
  // and copies its non-white pixels that fall inside both the frame and the
  // region (x, y, width, height) into `dst`, which holds that region as
  // 24-bit rows of width * 3 bytes rounded up to a multiple of 4, at
  // (column - x, row - y). Rows run downwards on the frame.
  void Apply(int frameWidth, int frameHeight, int x, int y, int width, int height, uint8_t* dst, int slot) const;
  // The same for 48-bit stills with the scale-1 slot: white is judged on its
  // 8-bit pixels, the values come from pixels16; `dst` rows are width * 3
  // samples without padding.
  void Apply(int frameWidth, int frameHeight, int x, int y, int width, int height, uint16_t* dst) const;

  // The scale-1 slot placed on a W x H frame (not clipped).
  CRect OverlayRect(int frameWidth, int frameHeight) const;

  // Top-left corner of a w x h overlay on a W x H frame for a placement code:
  // 0 top left, 1 bottom left, 2 top right, 3 bottom right, 4 centre; any
  // other code counts as 0.
  static void Place(int placement, int frameWidth, int frameHeight, int w, int h, int& left, int& top);

  int width[kSlots] = {};
  int height[kSlots] = {};
  uint8_t* pixels[kSlots] = {};     // blue, green, red; top row first; rows of width * 3 bytes
  BITMAPINFOHEADER header[kSlots];  // height negative: top-down rows
  uint16_t* pixels16 = nullptr;     // scale-1 slot, each byte shifted into the high byte
  int loaded = 0;
  int on_preview = 0;  // stamp display frames
  int on_capture = 0;  // stamp captured stills
  int placement = 0;   // 0..4, see Place
};

}  // namespace pellcam
