/*
 * Checks how an overlay picture is placed on a frame and stamped into 8-bit and 16-bit pixels. The
 * tests fill the overlay's public fields by hand, then call OverlayRect for the position or Apply
 * for the stamping. Load gives pixels values that tell their own column and row, so a result shows
 * which overlay pixel landed where. Apply takes the frame size, then the region's origin and size,
 * then the destination, and for 8-bit pixels a slot.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pellcam/pellcam.h"

using pellcam::CBitmapOverlay;

namespace {

// Fills slot `slot` with a w x h picture whose pixel (x, y) is blue x,
// green y, red 7, and the 16-bit copy with each byte shifted into the high byte.
void Load(CBitmapOverlay& ov, int slot, int w, int h) {
  ov.width[slot] = w;
  ov.height[slot] = h;
  ov.header[slot].biWidth = w;
  // A negative height in a bitmap header marks rows stored from the top down, which is how the
  // loop below fills them.
  ov.header[slot].biHeight = -h;
  // The overlay owns this array from here on and frees it, so it has to come from new[].
  ov.pixels[slot] = new uint8_t[w * h * 3];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = ov.pixels[slot] + (y * w + x) * 3;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 7;
    }
  if (slot == CBitmapOverlay::kUnitSlot) {
    ov.pixels16 = new uint16_t[w * h * 3];
    for (int i = 0; i < w * h * 3; ++i) ov.pixels16[i] = static_cast<uint16_t>(ov.pixels[slot][i] << 8);
  }
  ov.loaded = 1;
}

// Makes one pixel white in the 8-bit picture, the value Apply treats as transparent. The 16-bit
// copy is left as it was. The slot must be loaded first.
void MakeWhite(CBitmapOverlay& ov, int slot, int x, int y) {
  uint8_t* p = ov.pixels[slot] + (y * ov.width[slot] + x) * 3;
  p[0] = p[1] = p[2] = 255;
}

}  // namespace

TEST(BitmapOverlay, StartsEmpty) {
  CBitmapOverlay ov;
  for (int s = 0; s < CBitmapOverlay::kSlots; ++s) {
    EXPECT_EQ(ov.width[s], 0);
    EXPECT_EQ(ov.pixels[s], nullptr);
    // 40 bytes is the size of the standard BITMAPINFOHEADER.
    EXPECT_EQ(ov.header[s].biSize, 40u);
    EXPECT_EQ(ov.header[s].biPlanes, 1);
    EXPECT_EQ(ov.header[s].biBitCount, 24);
  }
  EXPECT_EQ(ov.pixels16, nullptr);
  EXPECT_EQ(ov.loaded, 0);
  EXPECT_EQ(ov.on_preview, 0);
  EXPECT_EQ(ov.on_capture, 0);
  EXPECT_EQ(ov.placement, 0);
}

TEST(BitmapOverlay, PlacementCodesPutTheUnitSlotOnTheFrame) {
  struct Case {
    int placement, frameW, frameH, w, h, left, top;
  };
  // Codes 0 to 3 are top left, bottom left, top right and bottom right, and 4 is the centre; 9 and
  // -1 act like 0. Centring halves the difference: (101 - 20) / 2 = 40. For an overlay larger than
  // the frame, (10 - 13) / 2 gives -1, where rounding down would give -2.
  const Case cases[] = {
      {0, 100, 80, 20, 10, 0, 0},   {1, 100, 80, 20, 10, 0, 70},  {2, 100, 80, 20, 10, 80, 0},
      {3, 100, 80, 20, 10, 80, 70}, {4, 100, 80, 20, 10, 40, 35}, {4, 101, 81, 20, 10, 40, 35},
      {9, 100, 80, 20, 10, 0, 0},   {-1, 100, 80, 20, 10, 0, 0},  {4, 10, 10, 20, 16, -5, -3},
      {4, 10, 10, 13, 13, -1, -1},  // toward zero
  };
  for (const Case& c : cases) {
    CBitmapOverlay ov;
    ov.width[CBitmapOverlay::kUnitSlot] = c.w;
    ov.height[CBitmapOverlay::kUnitSlot] = c.h;
    ov.placement = c.placement;
    const pellcam::CRect r = ov.OverlayRect(c.frameW, c.frameH);
    SCOPED_TRACE(testing::Message() << "placement " << c.placement << " on " << c.frameW << "x" << c.frameH);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.Width(), c.w);
    EXPECT_EQ(r.Height(), c.h);
  }
}

TEST(BitmapOverlay, LargerThanTheFrameIsCentredAndClippedOnBothSides) {
  CBitmapOverlay ov;
  Load(ov, 2, 8, 6);
  ov.placement = 4;  // origin (-2, -1) on a 4 x 4 frame
  std::vector<uint8_t> frame(4 * 4 * 3, 0);
  // Frame pixel (0, 0) shows overlay pixel (2, 1), so columns 2 to 5 and rows 1 to 4 stay visible.
  ov.Apply(4, 4, 0, 0, 4, 4, frame.data(), 2);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = &frame[(y * 4 + x) * 3];
      EXPECT_EQ(p[0], x + 2) << x << "," << y;
      EXPECT_EQ(p[1], y + 1) << x << "," << y;
      EXPECT_EQ(p[2], 7);
    }
}

TEST(BitmapOverlay, WhitePixelsAndUnloadedOverlaysLeaveTheDestination) {
  CBitmapOverlay ov;
  Load(ov, 2, 4, 2);
  MakeWhite(ov, 2, 1, 0);
  std::vector<uint8_t> frame(4 * 2 * 3, 99);
  ov.Apply(4, 2, 0, 0, 4, 2, frame.data(), 2);
  // Bytes 3 to 5 are pixel (1, 0), the white one.
  EXPECT_EQ(frame[3], 99);
  EXPECT_EQ(frame[4], 99);
  EXPECT_EQ(frame[5], 99);
  EXPECT_EQ(frame[0], 0) << "other pixels are stamped";

  // The pictures are still there: clearing the flag alone must stop the drawing.
  ov.loaded = 0;
  std::vector<uint8_t> untouched(4 * 2 * 3, 99);
  ov.Apply(4, 2, 0, 0, 4, 2, untouched.data(), 2);
  for (uint8_t b : untouched) ASSERT_EQ(b, 99);
}

TEST(BitmapOverlay, RegionRowsArePaddedToFourBytes) {
  CBitmapOverlay ov;
  Load(ov, 2, 4, 2);  // at (0, 0) on a 10 x 10 frame
  // Region of 3 x 2 at (1, 1): rows of 9 bytes padded to 12.
  std::vector<uint8_t> region(12 * 2, 0xAA);
  // The region's second row is frame row 2, while the overlay covers only rows 0 and 1, so that
  // row stays as it was.
  ov.Apply(10, 10, 1, 1, 3, 2, region.data(), 2);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(region[x * 3 + 0], x + 1);  // overlay column x + 1
    EXPECT_EQ(region[x * 3 + 1], 1);      // overlay row 1
  }
  for (int i = 9; i < 12; ++i) EXPECT_EQ(region[i], 0xAA) << "padding byte " << i;
  for (int i = 12; i < 24; ++i) EXPECT_EQ(region[i], 0xAA) << "frame row 2 is below the overlay";
}

TEST(BitmapOverlay, SlotArgumentChoosesTheScale) {
  CBitmapOverlay ov;
  Load(ov, 2, 8, 8);
  Load(ov, 0, 4, 2);
  // The position follows the chosen slot's size: (8 - 4, 8 - 2) = (4, 6). Slot 2 would cover the
  // whole frame, so the zeros found outside (4, 6) show that it was not used.
  ov.placement = 3;  // bottom right
  std::vector<uint8_t> frame(8 * 8 * 3, 0);
  ov.Apply(8, 8, 0, 0, 8, 8, frame.data(), 0);
  EXPECT_EQ(frame[(6 * 8 + 4) * 3 + 2], 7) << "the 4 x 2 slot sits at (4, 6)";
  EXPECT_EQ(frame[(5 * 8 + 4) * 3 + 2], 0);
  EXPECT_EQ(frame[(6 * 8 + 3) * 3 + 2], 0);
  // Numbers that name no slot draw nothing.
  for (int bad : {-1, 6}) {
    std::vector<uint8_t> other(8 * 8 * 3, 0);
    ov.Apply(8, 8, 0, 0, 8, 8, other.data(), bad);
    for (uint8_t b : other) ASSERT_EQ(b, 0) << "slot " << bad;
  }
}

TEST(BitmapOverlay, SixteenBitStillsTakeTheSixteenBitCopy) {
  CBitmapOverlay ov;
  Load(ov, 2, 4, 2);
  MakeWhite(ov, 2, 0, 0);  // white in 8 bits, not in the 16-bit copy
  ov.placement = 2;        // top right of a 6 x 3 frame: columns 2..5
  std::vector<uint16_t> still(6 * 3 * 3, 1);
  ov.Apply(6, 3, 0, 0, 6, 3, still.data());
  auto at = [&](int x, int y, int s) { return still[(y * 6 + x) * 3 + s]; };
  // Frame pixel (2, 0) is overlay pixel (0, 0). Its 16-bit copy is not white, yet the pixel is
  // skipped because the 8-bit picture decides.
  EXPECT_EQ(at(2, 0, 0), 1) << "white judged on the 8-bit pixel";
  EXPECT_EQ(at(3, 0, 0), 1 << 8);
  EXPECT_EQ(at(3, 0, 2), 7 << 8);
  // Frame pixel (5, 1) is overlay pixel (3, 1), hence blue 3 and green 1 in the high byte.
  EXPECT_EQ(at(5, 1, 0), 3 << 8);
  EXPECT_EQ(at(5, 1, 1), 1 << 8);
  EXPECT_EQ(at(1, 0, 2), 1) << "left of the overlay";
  EXPECT_EQ(at(5, 2, 2), 1) << "below the overlay";
}

TEST(BitmapOverlay, CleanFreesEverySlot) {
  CBitmapOverlay ov;
  Load(ov, 2, 4, 2);
  // A second slot is filled to show that Clean goes through them all.
  Load(ov, 5, 16, 8);
  ov.Clean();
  EXPECT_EQ(ov.loaded, 0);
  for (auto* p : ov.pixels) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(ov.pixels16, nullptr);
  Load(ov, 2, 4, 2);  // reloading after Clean; the destructor frees it
}
