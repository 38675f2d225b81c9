#pragma once
// The bitmap overlay loader: reads a ".bmp" file and prepares it at the six
// scales the camera library's overlay object stamps. Preparing works on
// buffers of its own, so the overlay object is touched only by the swap,
// which the caller does under the lock that keeps frames from being stamped.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pellcam {
class CBitmapOverlay;
}

namespace kp {

// Largest side whose 4x slot row still counts its bytes in an int.
constexpr int kMaxOverlaySide = 0x7FFFFFFF / 12 - 1;
// Smallest side the overlay accepts.
constexpr int kMinOverlaySide = 32;

struct OverlaySlotSizes {
  std::array<int, 6> width{}, height{};
};

// Widths w/4, w/2, w, 2w, 3w, 4w each rounded up to a multiple of 4;
// heights h/4, h/2, h, 2h, 3h, 4h.
OverlaySlotSizes OverlaySlots(int w, int h);

struct PreparedOverlay {
  OverlaySlotSizes sizes;
  std::array<std::unique_ptr<std::uint8_t[]>, 6> pixels;  // blue, green, red, top row first
  std::unique_ptr<std::uint16_t[]> pixels16;              // the scale-1 slot, bytes shifted left by 8
};

enum class OverlayLoadError { kNone, kUnreadable, kTooSmall, kTooLarge, kNoMemory };

// Reads and scales the bitmap. nullopt with the reason when it is not a
// readable BMP, is under 32 pixels on a side (or beyond kMaxOverlaySide), or
// the slots cannot be allocated.
std::optional<PreparedOverlay> PrepareOverlay(const std::string& path, OverlayLoadError* error = nullptr);

// Moves the prepared slots into the overlay object (loaded = 1), or empties
// it (loaded = 0) for nullopt. The caller holds the stamping lock.
void InstallOverlay(pellcam::CBitmapOverlay& overlay, std::optional<PreparedOverlay> prepared);

}  // namespace kp
