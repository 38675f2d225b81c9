#pragma once
// Everything one run of the multispectral wizard produces: working copies of
// the used channels' settings, an 8-bit and a 16-bit image per used channel
// plus the composite (slot n), a 128 x 128 thumbnail of each, and the
// composite blended from the channel images.
//
// Images are interleaved blue, green, red, rows top to bottom, width x height
// pixels with no padding: 3 bytes per pixel (8-bit) or 3 uint16 samples per
// pixel (16-bit). Slot j of an area starts at j x width x height x 3 samples.
// Thumbnails are 128 x 128 pixels of `bytes per pixel` (3 or 4) bytes, rows
// of 128 pixels, each in a 65536-byte slot.
//
// User-interface thread only: the wizard's preview threads write into their
// pages' own buffers, never into this object.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquire/channels/channel.h"

namespace kp {

class CPlanarImage;

inline constexpr int kThumbSide = 128;
inline constexpr int kThumbBytes = 65536;

class CMultispectralCapture {
 public:
  CMultispectralCapture() = default;

  // Frees every array; counts 0, calibration 1.0, 1.0, 100.0.
  void Free();
  // Takes the channels with `use` set from `list` (which must outlive the set
  // and not change while it is in use), allocates the slots for width x height
  // and fills the images with bytes 192. False (and the set empty) when the
  // images cannot be allocated (the sizes do not fit or memory is short).
  // thumbBytesPerPixel: the screen's, 3 or 4 (other values count as 3).
  bool Setup(CChannelList* list, int width, int height, double pixelSizeX, double pixelSizeY, double magnification,
             int thumbBytesPerPixel = 3);

  int GetChannelCount() const { return count; }
  int Width() const { return width; }
  int Height() const { return height; }
  // Only for 0 <= j < n with wide_field set: the composite counts as fluorescence.
  bool IsWideField(int j) const;
  // Empty outside 0 .. n - 1.
  std::string GetName(int j) const;
  // Slot j, 0 <= j <= n; null outside or when not set up.
  std::uint8_t* GetPlane8(int j);
  std::uint16_t* GetPlane16(int j);
  std::uint8_t* GetThumbnail(int j);
  int ThumbBytesPerPixel() const { return thumb_bpp; }
  // The bounds of slot j (three lower, then three upper values).
  int* LowerBounds(int j) { return &lower_bounds[static_cast<size_t>(3 * j)]; }
  int* UpperBounds(int j) { return &upper_bounds[static_cast<size_t>(3 * j)]; }

  // The display colour the profile stores for slot j's channel
  // (COLOCALIZATION / DISPLAY_COLOR-<list position>, default 0).
  uint32_t GetStoredDisplayColor(int j) const;
  // Some slot is captured and not hidden.
  bool HasVisibleCapture() const;
  // Thumbnail of slot j from its 8-bit image when it is captured (or, for
  // slot n, when the composite is ready), centred on bytes 192; a hidden
  // channel gets a black line at row 64.
  void MakeThumbnail(int j);
  // Blends the captured, visible slots into slot n: wide-field slots as
  // frames, fluorescence slots as references, each at its shift. Nothing
  // without a visible capture or when the image is too small to blend.
  // `progress`, when given, is called on the calling thread with the steps
  // done and the steps in all: 0 before the first slot, then once per slot
  // blended and once when the result is stored.
  void MakeComposite(const std::function<void(int done, int steps)>& progress = {});
  // A new 3-channel image of slot j's 8-bit image with the set's calibration;
  // null outside 0 .. n.
  std::unique_ptr<CPlanarImage> MakeImage(int j) const;
  // Writes the adjusted settings of every slot back into the channel list.
  void CopyBack();

  // ---- per slot, index j (public as the wizard pages read and write them) ----
  std::vector<int> channel_index, captured, wide_field, exposure_time, gain, x_offset, y_offset, input_channel,
      hide_channel, adjust_black, adjust_white, hide_display_color, treat_as_monochrome;
  std::vector<int> lower_bounds, upper_bounds;  // 3 per slot: blue, green, red
  std::vector<std::string> names;
  std::vector<uint32_t> em_colors, display_colors;

  CChannelList* channel_list = nullptr;
  double pixel_size_x = 1.0, pixel_size_y = 1.0, magnification = 100.0;
  int count = 0, width = 0, height = 0;
  int composite_ready = 0;
  int saved = 0;

 private:
  std::size_t SlotSamples() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * 3; }
  std::vector<std::uint8_t> planes8;
  std::vector<std::uint16_t> planes16;
  std::vector<std::uint8_t> thumbnails;
  int thumb_bpp = 3;
};

}  // namespace kp
