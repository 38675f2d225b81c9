/*
 * Keeps the working data of a multi-channel capture: settings in parallel arrays with one slot per
 * used channel, and 8-bit, 16-bit and thumbnail buffers with one extra slot, at index count, for
 * the composite. Setup sizes everything and copies the settings from the channel list. Once planes
 * are filled and marked in captured, MakeThumbnail and MakeComposite derive their pictures from
 * them. CopyBack finally returns the adjustable settings to the list, using channel_index to get
 * from a slot to its list position.
 */
#include "acquire/multispectral/model/capture_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "image/compose/pyramid_blender.h"
#include "image/planar_image.h"
#include "image/wavelength.h"
#include "platform/system/profile.h"

namespace kp {

// Swapping with an empty vector gives the memory back at once, whereas clear() would keep the
// capacity of the large planes.
void CMultispectralCapture::Free() {
  for (auto* v : {&channel_index, &captured, &wide_field, &exposure_time, &gain, &x_offset, &y_offset, &input_channel,
                  &hide_channel, &adjust_black, &adjust_white, &hide_display_color, &treat_as_monochrome,
                  &lower_bounds, &upper_bounds})
    std::vector<int>().swap(*v);
  std::vector<std::string>().swap(names);
  std::vector<uint32_t>().swap(em_colors);
  std::vector<uint32_t>().swap(display_colors);
  std::vector<std::uint8_t>().swap(planes8);
  std::vector<std::uint16_t>().swap(planes16);
  std::vector<std::uint8_t>().swap(thumbnails);
  channel_list = nullptr;
  count = width = height = 0;
  composite_ready = saved = 0;
  pixel_size_x = pixel_size_y = 1.0;
  magnification = 100.0;
}

bool CMultispectralCapture::Setup(CChannelList* list, int w, int h, double psx, double psy, double mag,
                                  int thumbBytesPerPixel) {
  // The old data goes first, so a failed Setup leaves an empty object with count 0 rather than the
  // previous capture.
  Free();
  if (!list || w < 1 || h < 1) return false;
  const int n = UsedChannelCount(*list);
  // Samples of all slots, checked before anything is sized by them.
  std::size_t samples = 0;
  // A slot has width x height x 3 samples and there are n + 1 slots: 2048 x 2048 with three
  // channels gives 4194304 x 12 = 50331648. The last test leaves headroom for the 16-bit planes,
  // whose size in bytes is twice the sample count.
  if (__builtin_mul_overflow(static_cast<std::size_t>(w), static_cast<std::size_t>(h), &samples) ||
      __builtin_mul_overflow(samples, static_cast<std::size_t>(3) * static_cast<std::size_t>(n + 1), &samples) ||
      samples > std::numeric_limits<std::size_t>::max() / 4)
    return false;
  try {
    planes8.assign(samples, 192);
    planes16.assign(samples, 0xC0C0);  // every byte 192
    thumbnails.assign(static_cast<std::size_t>(n + 1) * kThumbBytes, 192);
    for (auto* v : {&channel_index, &captured, &wide_field, &exposure_time, &gain, &x_offset, &y_offset,
                    &input_channel, &hide_channel, &adjust_black, &adjust_white, &hide_display_color,
                    &treat_as_monochrome})
      v->assign(static_cast<size_t>(n), 0);
    // Three levels per channel, with component k of slot s at 3 * s + k.
    lower_bounds.assign(static_cast<size_t>(3 * n), 0);
    upper_bounds.assign(static_cast<size_t>(3 * n), 0xFFFF);
    names.assign(static_cast<size_t>(n), {});
    em_colors.assign(static_cast<size_t>(n), 0);
    display_colors.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    // Some arrays may already have been allocated when one fails, so all are released together.
    Free();
    return false;
  }
  // The list is not owned. It must outlive this object's use of it and keep its order, because
  // channel_index stores positions that CopyBack relies on.
  channel_list = list;
  width = w;
  height = h;
  count = n;
  pixel_size_x = psx;
  pixel_size_y = psy;
  magnification = mag;
  thumb_bpp = thumbBytesPerPixel == 4 ? 4 : 3;
  // j counts slots and pos counts list entries. If entries 1 and 3 of a four-entry list are used,
  // slots 0 and 1 get channel_index 1 and 3.
  int j = 0;
  for (int pos = 0; pos < static_cast<int>(list->size()); ++pos) {
    const CChannel& c = (*list)[static_cast<size_t>(pos)];
    if (!c.use) continue;
    const auto s = static_cast<size_t>(j);
    names[s] = c.display_name;
    em_colors[s] = WavelengthToColor(c.em);
    display_colors[s] = c.display_color;
    channel_index[s] = pos;
    wide_field[s] = c.wide_field;
    exposure_time[s] = c.exposure_time;
    gain[s] = c.gain;
    x_offset[s] = c.x_offset;
    y_offset[s] = c.y_offset;
    input_channel[s] = std::clamp(c.input_channel, 0, 2);
    hide_channel[s] = c.hide_channel;
    adjust_black[s] = c.adjust_black;
    adjust_white[s] = c.adjust_white;
    hide_display_color[s] = c.hide_display_color;
    treat_as_monochrome[s] = c.treat_as_monochrome;
    for (size_t k = 0; k < 3; ++k) {
      // Levels are limited to the 16-bit range here, so later code can rely on 0 to 65535 whatever
      // the list contained.
      lower_bounds[3 * s + k] = std::clamp(c.lower_bound[k], 0, 65535);
      upper_bounds[3 * s + k] = std::clamp(c.upper_bound[k], 0, 65535);
    }
    ++j;
  }
  return true;
}

bool CMultispectralCapture::IsWideField(int j) const { return j >= 0 && j < count && wide_field[static_cast<size_t>(j)]; }

std::string CMultispectralCapture::GetName(int j) const {
  return j >= 0 && j < count ? names[static_cast<size_t>(j)] : std::string();
}

std::uint8_t* CMultispectralCapture::GetPlane8(int j) {
  // j == count is allowed and means the composite slot; the per-channel arrays have no such entry.
  if (j < 0 || j > count || planes8.empty()) return nullptr;
  return planes8.data() + static_cast<size_t>(j) * SlotSamples();
}

std::uint16_t* CMultispectralCapture::GetPlane16(int j) {
  if (j < 0 || j > count || planes16.empty()) return nullptr;
  return planes16.data() + static_cast<size_t>(j) * SlotSamples();
}

std::uint8_t* CMultispectralCapture::GetThumbnail(int j) {
  if (j < 0 || j > count || thumbnails.empty()) return nullptr;
  return thumbnails.data() + static_cast<size_t>(j) * kThumbBytes;
}

uint32_t CMultispectralCapture::GetStoredDisplayColor(int j) const {
  if (j < 0 || j >= count) return 0;
  // The key uses the list position, not the slot, so the stored colour stays with its channel when
  // others are switched off. A colour never stored reads as 0, like a j out of range.
  const std::string key = "DISPLAY_COLOR-" + std::to_string(channel_index[static_cast<size_t>(j)]);
  // A COLORREF: the top byte is no part of the colour.
  return static_cast<uint32_t>(sys::AppProfile().GetProfileInt("COLOCALIZATION", key, 0)) & 0x00FFFFFFu;
}

bool CMultispectralCapture::HasVisibleCapture() const {
  for (int j = 0; j < count; ++j)
    if (captured[static_cast<size_t>(j)] && !hide_channel[static_cast<size_t>(j)]) return true;
  return false;
}

void CMultispectralCapture::MakeThumbnail(int j) {
  std::uint8_t* thumb = GetThumbnail(j);
  if (!thumb) return;
  const bool have = (j < count && captured[static_cast<size_t>(j)]) || (j == count && composite_ready);
  if (have) {
    // The longer side is scaled to kThumbSide and the other in proportion: a 2000 x 1000 image
    // takes the full width and about half the height, centred on grey. For an extremely narrow
    // image the short side can come out as 0, and the thumbnail stays grey.
    const double d = std::max(width, height) / static_cast<double>(kThumbSide);
    const int c = std::min(kThumbSide, static_cast<int>(std::floor(width / d)));
    const int r = std::min(kThumbSide, static_cast<int>(std::floor(height / d)));
    std::fill(thumb, thumb + kThumbBytes, 192);
    const int x0 = (kThumbSide - c) / 2, y0 = (kThumbSide - r) / 2;
    const std::uint8_t* src = GetPlane8(j);
    // A single column or row samples the first one (no division by c - 1 = 0).
    for (int k = 0; k < r; ++k) {
      // Maps the first thumbnail row to the first image row and the last to the last: with r = 5
      // and height 101, k = 1 reads row 25 and k = 4 reads row 100.
      const int sy = r > 1 ? static_cast<int>(static_cast<double>(k) / (r - 1) * (height - 1)) : 0;
      for (int i = 0; i < c; ++i) {
        const int sx = c > 1 ? static_cast<int>(static_cast<double>(i) / (c - 1) * (width - 1)) : 0;
        // Three bytes are copied even at four bytes per pixel; the fourth keeps the 192 from the
        // fill.
        std::memcpy(thumb + (static_cast<size_t>(y0 + k) * kThumbSide + static_cast<size_t>(x0 + i)) * thumb_bpp,
                    src + (static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)) * 3, 3);
      }
    }
  }
  // A hidden channel gets a black line across row 64. The composite slot has no hide flag, so j is
  // tested first to stay inside the array.
  if (j < count && hide_channel[static_cast<size_t>(j)])
    std::fill_n(thumb + static_cast<size_t>(64) * kThumbSide * thumb_bpp, kThumbSide * thumb_bpp, 0);
}

// Blends the captured, visible channels into the composite slot, wide-field ones as frames and the
// others as references, each shifted by its offsets. Returning early leaves an existing composite
// untouched. Progress starts at 0 and has one step per channel plus one for the result: two
// channels report 0, 1, 2 and 3 of 3.
void CMultispectralCapture::MakeComposite(const std::function<void(int done, int steps)>& progress) {
  if (!HasVisibleCapture()) return;
  CPyramidBlender blender;
  if (!blender.Init(width, height)) return;
  int slots = 0;
  for (int j = 0; j < count; ++j) {
    const auto s = static_cast<size_t>(j);
    if (captured[s] && !hide_channel[s]) ++slots;
  }
  const int steps = slots + 1;
  int done = 0;
  if (progress) progress(done, steps);
  for (int j = 0; j < count; ++j) {
    const auto s = static_cast<size_t>(j);
    if (!captured[s] || hide_channel[s]) continue;
    if (wide_field[s])
      blender.AddFrame(GetPlane16(j), x_offset[s], y_offset[s]);
    else
      blender.AddReference(GetPlane16(j), x_offset[s], y_offset[s]);
    if (progress) progress(++done, steps);
  }
  std::uint16_t* out16 = GetPlane16(count);
  blender.Result(out16);
  std::uint8_t* out8 = GetPlane8(count);
  // The 8-bit plane takes the high byte of each sample, so 0xC0C0 becomes 192.
  // MakeThumbnail(count) reads this plane, so the composite's thumbnail has to be made after this.
  for (size_t k = 0; k < SlotSamples(); ++k) out8[k] = static_cast<std::uint8_t>(out16[k] >> 8);
  composite_ready = 1;
  // A new composite counts as unsaved even if the one before had been saved.
  saved = 0;
  if (progress) progress(++done, steps);
}

std::unique_ptr<CPlanarImage> CMultispectralCapture::MakeImage(int j) const {
  if (j < 0 || j > count || planes8.empty()) return nullptr;
  auto image = std::make_unique<CPlanarImage>();
  image->Create(width, height, 3, planes8.data() + static_cast<size_t>(j) * SlotSamples(), pixel_size_x,
                pixel_size_y, magnification, false);
  return image;
}

// Returns what can be adjusted during capture; names, wavelengths, and the wide-field and use
// flags stay as the list has them. A position past the end of a list that has become shorter is
// skipped.
void CMultispectralCapture::CopyBack() {
  if (!channel_list) return;
  for (int j = 0; j < count; ++j) {
    const auto s = static_cast<size_t>(j);
    const int pos = channel_index[s];
    if (pos < 0 || pos >= static_cast<int>(channel_list->size())) continue;
    CChannel& c = (*channel_list)[static_cast<size_t>(pos)];
    c.display_color = display_colors[s];
    c.exposure_time = exposure_time[s];
    c.gain = gain[s];
    c.x_offset = x_offset[s];
    c.y_offset = y_offset[s];
    c.input_channel = input_channel[s];
    c.hide_channel = hide_channel[s];
    c.adjust_black = adjust_black[s];
    c.adjust_white = adjust_white[s];
    c.hide_display_color = hide_display_color[s];
    c.treat_as_monochrome = treat_as_monochrome[s];
    for (size_t k = 0; k < 3; ++k) {
      c.lower_bound[k] = lower_bounds[3 * s + k];
      c.upper_bound[k] = upper_bounds[3 * s + k];
    }
  }
}

}  // namespace kp
