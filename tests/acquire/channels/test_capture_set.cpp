// The multispectral capture set: slots, thumbnails, composite, copy-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "acquire/multispectral/model/capture_set.h"
#include "acquire/multispectral/model/levels.h"
#include "image/planar_image.h"
#include "platform/system/profile.h"

using kp::CChannel;
using kp::CChannelList;
using kp::CMultispectralCapture;

namespace {

// Uses one name for both fluorophore and display name and leaves the other fields at their
// defaults, so two calls with equal arguments compare equal; the copy-back test relies on that.
CChannel Channel(const char* name, int wideField, int use, uint32_t colour = 0x00FFFFFF) {
  CChannel c;
  c.fluorophore = name;
  c.display_name = name;
  c.wide_field = wideField;
  c.use = use;
  c.display_color = colour;
  return c;
}

// Fills slot j's 16-bit image with value(x, y, component) and marks it captured.
template <class F>
void Fill16(CMultispectralCapture& set, int j, F value) {
  // The plane is interleaved, three components per pixel, with no padding between rows. In a set
  // 40 wide, component 2 of pixel (5, 1) is at (40 + 5) * 3 + 2 = 137.
  uint16_t* p = set.GetPlane16(j);
  for (int y = 0; y < set.Height(); ++y)
    for (int x = 0; x < set.Width(); ++x)
      for (int k = 0; k < 3; ++k) p[(static_cast<size_t>(y) * set.Width() + x) * 3 + k] = value(x, y, k);
  set.captured[static_cast<size_t>(j)] = 1;
}

}  // namespace

// The set counts in slots, not list positions. Only B and D are in use, so slot 0 is list entry 1
// and slot 1 is entry 3, as channel_index records. Slot 2, one past the last channel, belongs to
// the composite.
TEST(CaptureSet, SetupTakesTheUsedChannelsInListOrder) {
  CChannelList list = {Channel("A", 0, 0), Channel("B", 1, 1), Channel("C", 0, 0), Channel("D", 0, 1, 0x0000FF)};
  list[3].em = 520;
  list[3].x_offset = -4;
  list[3].lower_bound = {1, 2, 3};
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 40, 30, 0.5, 0.25, 40.0));
  ASSERT_EQ(set.GetChannelCount(), 2);
  EXPECT_EQ(set.channel_index, (std::vector<int>{1, 3}));
  EXPECT_EQ(set.GetName(0), "B");
  EXPECT_EQ(set.GetName(1), "D");
  // The composite slot has pixels but no channel behind it, so its name is empty.
  EXPECT_EQ(set.GetName(2), "");
  EXPECT_TRUE(set.IsWideField(0));
  EXPECT_FALSE(set.IsWideField(1));
  EXPECT_FALSE(set.IsWideField(2));  // the composite slot
  EXPECT_EQ(set.x_offset[1], -4);
  EXPECT_EQ(set.LowerBounds(1)[2], 3);
  // B's bounds were not set above, so this is the default upper bound.
  EXPECT_EQ(set.UpperBounds(0)[0], 65535);
  EXPECT_EQ(set.display_colors[1], 0x0000FFu);
  // Three slots per area, every byte 192.
  ASSERT_NE(set.GetPlane8(2), nullptr);
  EXPECT_EQ(set.GetPlane8(3), nullptr);
  EXPECT_EQ(set.GetPlane8(2)[40 * 30 * 3 - 1], 192);
  // A 16-bit sample made of two bytes of 192 (0xC0) reads as 0xC0C0.
  EXPECT_EQ(set.GetPlane16(2)[0], 0xC0C0);
  EXPECT_EQ(set.GetThumbnail(2)[kp::kThumbBytes - 1], 192);
  EXPECT_EQ(set.captured, (std::vector<int>{0, 0}));
}

TEST(CaptureSet, StoredDisplayColoursAreReadAsColours) {
  CChannelList list = {Channel("A", 0, 1), Channel("B", 0, 1)};
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 40, 30, 0.5, 0.25, 40.0));
  // Only the low 24 bits of the stored number count as colour: -1 is 0xFFFFFFFF and gives white,
  // 0x7F123456 loses its top byte, and 0x80000000 gives black.
  const struct {
    int stored;
    uint32_t colour;
  } cases[] = {{0x0000FF, 0x0000FFu}, {0x00FFFFFF, 0x00FFFFFFu}, {-1, 0x00FFFFFFu},
               {0x7F123456, 0x00123456u}, {static_cast<int>(0x80000000u), 0u}};
  for (const auto& c : cases) {
    kp::sys::AppProfile().WriteProfileInt("COLOCALIZATION", "DISPLAY_COLOR-1", c.stored);
    // Setup ran before the value was written, so the getter has to read the profile when it is
    // called.
    EXPECT_EQ(set.GetStoredDisplayColor(1), c.colour) << c.stored;
  }
  // The profile outlives this test's set, so the key is removed to keep later tests from reading
  // it.
  kp::sys::AppProfile().DeleteKey("COLOCALIZATION", "DISPLAY_COLOR-1");
}

TEST(CaptureSet, AnImpossibleAllocationIsReportedAndLeavesTheSetEmpty) {
  CChannelList list(3);
  CMultispectralCapture set;
  // Default channels are in use, so this asks for four slots of 2^60 pixels. At three 16-bit
  // components that is 3 * 2^63 bytes, more than a 64-bit size can hold.
  EXPECT_FALSE(set.Setup(&list, 1 << 30, 1 << 30, 1, 1, 100));
  EXPECT_EQ(set.GetChannelCount(), 0);
  EXPECT_EQ(set.GetPlane8(0), nullptr);
  // A zero width is refused as well, although it needs no memory.
  EXPECT_FALSE(set.Setup(&list, 0, 100, 1, 1, 100));
}

TEST(CaptureSet, ThumbnailsAreCentredInTheirSlot) {
  // The longer side is scaled to 128 and the other in proportion. 1600 x 1200 gives 128 x 96 with
  // (128 - 96) / 2 = 16 empty rows above, hence rows 16 to 111. 3 x 300 gives 1.28, so one column,
  // placed at 63; 1 x 300 gives 0.43, so none.
  const struct {
    int w, h;
    int firstCol, lastCol, firstRow, lastRow;
  } cases[] = {
      {1600, 1200, 0, 127, 16, 111},
      {1200, 1600, 16, 111, 0, 127},
      {3, 300, 63, 63, 0, 127},  // one column: sampled without dividing by zero
      {300, 3, 0, 127, 63, 63},
      {1, 300, -1, -1, -1, -1},  // no whole column: nothing drawn
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    CChannelList list = {Channel("A", 1, 1)};
    CMultispectralCapture set;
    ASSERT_TRUE(set.Setup(&list, c.w, c.h, 1, 1, 100));
    // The thumbnail is taken from the 8-bit plane. 7 differs from the initial 192, so drawn and
    // untouched pixels can be told apart.
    std::fill_n(set.GetPlane8(0), static_cast<size_t>(c.w) * c.h * 3, 7);
    set.captured[0] = 1;
    set.MakeThumbnail(0);
    const uint8_t* t = set.GetThumbnail(0);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        // With bounds of -1 this is false for each pixel, so the whole thumbnail must still hold
        // 192.
        const bool inside = x >= c.firstCol && x <= c.lastCol && y >= c.firstRow && y <= c.lastRow;
        ASSERT_EQ(t[(y * 128 + x) * 3], inside ? 7 : 192) << x << "," << y;
      }
  }
}

TEST(CaptureSet, HiddenChannelThumbnailHasABlackLineAndStaysOutOfTheComposite) {
  CChannelList list = {Channel("A", 0, 1), Channel("B", 0, 1)};
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 64, 48, 1, 1, 100, 4));
  Fill16(set, 0, [](int, int, int) { return uint16_t{1000}; });
  Fill16(set, 1, [](int, int, int) { return uint16_t{9000}; });
  // The slot stays captured, so the hide flag alone must keep it out of the composite.
  set.hide_channel[1] = 1;
  std::fill_n(set.GetPlane8(1), 64 * 48 * 3, 50);
  set.MakeThumbnail(1);
  const uint8_t* t = set.GetThumbnail(1);
  EXPECT_EQ(t[(64 * 128 + 10) * 4], 0);  // row 64
  EXPECT_EQ(t[(63 * 128 + 10) * 4], 50);
  EXPECT_EQ(t[(63 * 128 + 10) * 4 + 3], 192);  // fourth byte untouched
  set.MakeComposite();
  ASSERT_EQ(set.composite_ready, 1);
  // Adding the hidden channel would give 10000. The 8-bit plane holds the high byte of the sum,
  // here 3.
  EXPECT_EQ(set.GetPlane16(2)[0], 1000);
  EXPECT_EQ(set.GetPlane8(2)[0], 1000 >> 8);
}

TEST(CaptureSet, FluorescenceCompositeIsTheSumOfTheChannels) {
  // "Off" is in use but never captured: it adds nothing to the sum, yet it takes slot 2 and moves
  // the composite to slot 3.
  CChannelList list = {Channel("Ramp", 0, 1), Channel("Square", 0, 1), Channel("Off", 0, 1)};
  CMultispectralCapture set;
  const int w = 80, h = 60;
  ASSERT_TRUE(set.Setup(&list, w, h, 1, 1, 100));
  // The ramp fills component 2 and the square component 1, so the largest sum is 20000 and no
  // rescaling comes into play.
  auto ramp = [](int x, int y, int k) { return static_cast<uint16_t>(k == 2 ? 100 * x + 10 * y : 0); };
  auto square = [](int x, int y, int k) {
    return static_cast<uint16_t>(k == 1 && x >= 20 && x < 50 && y >= 10 && y < 40 ? 20000 : 0);
  };
  Fill16(set, 0, ramp);
  Fill16(set, 1, square);
  // Set beforehand to show that making a new composite clears it.
  set.saved = 1;
  set.MakeComposite();
  ASSERT_EQ(set.composite_ready, 1);
  EXPECT_EQ(set.saved, 0);
  const uint16_t* out = set.GetPlane16(3);
  int worst = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) {
        const int expected = ramp(x, y, k) + square(x, y, k);
        worst = std::max(worst, std::abs(out[(y * w + x) * 3 + k] - expected));
      }
  // The blender may round, so a difference of one is allowed.
  EXPECT_LE(worst, 1);
}

TEST(CaptureSet, CompositeOverTheRangeIsRescaled) {
  CChannelList list = {Channel("A", 0, 1), Channel("B", 0, 1)};
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 40, 40, 1, 1, 100));
  Fill16(set, 0, [](int x, int, int) { return static_cast<uint16_t>(x < 20 ? 60000 : 0); });
  Fill16(set, 1, [](int x, int, int) { return static_cast<uint16_t>(x < 20 ? 60000 : 10000); });
  set.MakeComposite();
  const uint16_t* out = set.GetPlane16(2);
  // 120000 and 10000 rescaled into 0 .. 65535: the maximum reaches the top
  // (within the blender's rounding).
  EXPECT_GE(*std::max_element(out, out + 40 * 40 * 3), 65534);
  // Pixel (35, 10) is in the dark half. Scaled by the maximum alone it would be about 5461, so the
  // limit leaves plenty of room.
  EXPECT_LT(out[(10 * 40 + 35) * 3], 65535 / 2);
}

TEST(CaptureSet, NoVisibleCaptureMeansNoComposite) {
  CChannelList list = {Channel("A", 0, 1), Channel("B", 1, 1)};
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 64, 64, 1, 1, 100));
  // A is captured but hidden, B is visible but not captured. A slot counts only when it is both
  // captured and visible, so the composite keeps its initial fill.
  set.captured[0] = 1;
  set.hide_channel[0] = 1;
  EXPECT_FALSE(set.HasVisibleCapture());
  set.MakeComposite();
  EXPECT_EQ(set.composite_ready, 0);
  EXPECT_EQ(set.GetPlane16(2)[0], 0xC0C0);
}

TEST(CaptureSet, TooSmallToBlendLeavesTheCompositeAlone) {
  CChannelList list = {Channel("A", 0, 1)};
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 9, 9, 1, 1, 100));
  // Marked as captured so that the 9 x 9 size, and not a missing image, is what stops the blend;
  // Setup itself accepts that size.
  set.captured[0] = 1;
  set.MakeComposite();
  EXPECT_EQ(set.composite_ready, 0);
}

TEST(CaptureSet, MakeImageCarriesPixelsAndCalibration) {
  CChannelList list = {Channel("A", 1, 1)};
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 4, 2, 0.5, 0.25, 40.0));
  uint8_t* p = set.GetPlane8(0);
  p[0] = 10;  // blue of pixel (0, 0)
  p[1] = 20;
  p[2] = 30;  // red
  // Pixel (3, 1) has index 1 * 4 + 3 = 7, so its red byte is at 23 here and its value at index 7
  // of the image's plane 0.
  p[(1 * 4 + 3) * 3 + 2] = 99;  // red of pixel (3, 1)
  auto image = set.MakeImage(0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetChannels(), 3);
  // The slot is interleaved in blue, green, red order, while the image has separate planes with
  // red first, so the order is reversed on the way.
  EXPECT_EQ(image->GetPlane(0)[0], 30);
  EXPECT_EQ(image->GetPlane(1)[0], 20);
  EXPECT_EQ(image->GetPlane(2)[0], 10);
  EXPECT_EQ(image->GetPlane(0)[7], 99);
  double x = 0, y = 0, m = 0;
  image->GetCalibration(x, y, m);
  EXPECT_EQ(x, 0.5);
  EXPECT_EQ(y, 0.25);
  EXPECT_EQ(m, 40.0);
  // One channel gives slot 0 and the composite slot 1, so slot 2 is out of range and yields null.
  EXPECT_EQ(set.MakeImage(2), nullptr);
}

TEST(CaptureSet, CopyBackWritesTheAdjustedFieldsOnly) {
  CChannelList list = {Channel("A", 0, 0), Channel("B", 0, 1)};
  list[1].em = 600;
  CMultispectralCapture set;
  ASSERT_TRUE(set.Setup(&list, 16, 16, 1, 1, 100));
  // Slot 0 stands for list entry 1, since entry 0 is not in use; the edits must land there and
  // nowhere else.
  set.display_colors[0] = 0x123456;
  set.exposure_time[0] = 5000;
  set.gain[0] = 3000;
  set.x_offset[0] = 3;
  set.y_offset[0] = -2;
  set.input_channel[0] = 1;
  set.hide_channel[0] = 1;
  set.adjust_black[0] = 1;
  set.adjust_white[0] = 1;
  set.hide_display_color[0] = 1;
  set.treat_as_monochrome[0] = 1;
  set.LowerBounds(0)[1] = 512;
  set.UpperBounds(0)[2] = 1024;
  // This field and the name are changed in the set too, but must not reach the list.
  set.wide_field[0] = 1;
  set.names[0] = "changed";
  // Writes through the list pointer given to Setup, so the list has to live as long as the set is
  // used.
  set.CopyBack();
  const CChannel& c = list[1];
  EXPECT_EQ(c.display_color, 0x123456u);
  EXPECT_EQ(c.exposure_time, 5000);
  EXPECT_EQ(c.gain, 3000);
  EXPECT_EQ(c.x_offset, 3);
  EXPECT_EQ(c.y_offset, -2);
  EXPECT_EQ(c.input_channel, 1);
  // Each flag is 0 or 1 here, so the sum is 5 only when all five were copied.
  EXPECT_EQ(c.hide_channel + c.adjust_black + c.adjust_white + c.hide_display_color + c.treat_as_monochrome, 5);
  EXPECT_EQ(c.lower_bound[1], 512);
  EXPECT_EQ(c.upper_bound[2], 1024);
  EXPECT_EQ(c.wide_field, 0);
  EXPECT_EQ(c.display_name, "B");
  EXPECT_EQ(c.em, 600);
  EXPECT_EQ(list[0], Channel("A", 0, 0));
}
