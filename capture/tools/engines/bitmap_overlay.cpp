/*
 * Loads 24-bit BMP files and blends them into camera frames. A loader first holds off frame
 * processing through HoldOff, reads the file with ReadBmp24 and only then replaces the picture,
 * because Blend reads the pictures without a lock. Frames enter through Process, and BlendFrame
 * and BlendFrame16 supply the pixel arithmetic to the shared Blend, which handles placement,
 * clipping, key colour and the choice of alpha. Pictures are kept bottom row first, and Blend
 * takes frames to be stored the same way.
 */
#include "capture/tools/engines/bitmap_overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kp::capture {

namespace {
// The top byte is widened first; as a plain int, a value from 128 up would be shifted into the
// sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr int32_t kMaxSide = 32768;
}  // namespace

BmpRead ReadBmp24(const std::string& path, BmpPicture* out) {
  if (path.empty()) return BmpRead::NoFile;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return BmpRead::NoFile;
  // Closes the file on each return path below.
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  // 54 bytes are the 14-byte file header plus the 40-byte info header.
  uint8_t h[54];
  if (std::fread(h, 1, 54, f) != 54 || h[0] != 'B' || h[1] != 'M') return BmpRead::BadHeader;
  if (U16(h + 28) != 24) return BmpRead::NotTwentyFourBit;
  const uint32_t offset = U32(h + 10);
  const uint32_t infoSize = U32(h + 14);
  const int32_t width = static_cast<int32_t>(U32(h + 18));
  const int32_t rawHeight = static_cast<int32_t>(U32(h + 22));
  if (infoSize < 40 || U32(h + 30) != 0 || offset < 54) return BmpRead::BadHeader;
  // The limit on the sides also keeps the negation of a negative height below from overflowing.
  if (width <= 0 || width > kMaxSide || rawHeight == 0 || rawHeight < -kMaxSide || rawHeight > kMaxSide)
    return BmpRead::BadHeader;
  // BMP rows are padded to 4 bytes. With a width divisible by 4 there is no padding (8 pixels are
  // 24 bytes), so the pixels can be read in one block.
  if (width % 4 != 0) return BmpRead::WidthNotMultipleOf4;
  const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  const size_t size = rowBytes * height;
  if (std::fseek(f, 0, SEEK_END) != 0) return BmpRead::BadHeader;
  const long fileSize = std::ftell(f);
  // Compared with the file's real size before allocating, so a header that promises more pixels
  // than the file holds costs no memory.
  if (fileSize < 0 || static_cast<uint64_t>(offset) + size > static_cast<uint64_t>(fileSize)) return BmpRead::BadHeader;
  std::vector<uint8_t> pixels(size);
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(pixels.data(), 1, size, f) != size)
    return BmpRead::BadHeader;
  // A negative height marks a file stored top row first; its rows are mirrored. With 5 rows, 0 and
  // 4 then 1 and 3 change places, and row 2 stays.
  if (rawHeight < 0)
    for (int32_t y = 0; y < height / 2; ++y)
      std::swap_ranges(pixels.begin() + rowBytes * y, pixels.begin() + rowBytes * (y + 1),
                       pixels.begin() + rowBytes * (height - 1 - y));
  // out is written only on success.
  out->width = width;
  out->height = height;
  out->pixels = std::move(pixels);
  return BmpRead::Ok;
}

CBitmapOverlayEngine::CBitmapOverlayEngine(KORCAM_HANDLE camera, EngineSdk* sdk, EngineEnv env)
    : CProcessedFrameEngine(camera, sdk, std::move(env)) {}

CBitmapOverlayEngine::~CBitmapOverlayEngine() {
  // Stopped here because the pictures are destroyed as soon as this body ends.
  if (m_callbackId != -1) Stop();
}

void CBitmapOverlayEngine::SetPlacement(int32_t horizontal, int32_t vertical) {
  m_horizontal = std::clamp(horizontal, 0, 2);
  m_vertical = std::clamp(vertical, 0, 2);
}

void CBitmapOverlayEngine::SetKeyColour(uint8_t b0, uint8_t b1, uint8_t b2) {
  // Packed in the byte order of the bitmap's pixels, as Blend packs them for its comparison.
  m_key = static_cast<uint32_t>(b0) | (static_cast<uint32_t>(b1) << 8) | (static_cast<uint32_t>(b2) << 16);
}

int32_t CBitmapOverlayEngine::SetAlphaMode(int32_t fromValue) {
  alphaActive = 1;
  if (fromValue == 0 && !m_alphaLoaded) return 0;
  perPixelAlpha = fromValue ? 0 : 1;
  return 1;
}

void CBitmapOverlayEngine::ReportTimeout() { m_env.debugOut(kCallbackTimeoutText); }

void CBitmapOverlayEngine::FreeBuffers() {
  m_overlay = BmpPicture{};
  m_alpha = BmpPicture{};
  m_overlayLoaded = m_alphaLoaded = m_alphaUsable = false;
}

// After a true result the caller must put m_heldStopping back into m_stopping, as both loaders do.
// There is one slot for the saved value, so hold-offs must not be nested.
bool CBitmapOverlayEngine::HoldOff() {
  m_heldStopping = m_stopping.load();
  m_stopping = 1;
  if (!WaitIdle(5000)) {
    m_env.debugOut(kCallbackTimeoutText);
    return false;
  }
  return true;
}

// Returns 1 when loaded, 0 when loaded but different in size from the alpha picture, -1 when the
// file was not usable (the earlier overlay stays) and -2 when processing did not become idle.
int32_t CBitmapOverlayEngine::LoadOverlayBitmap(const std::string& path) {
  if (!HoldOff()) return -2;
  BmpPicture picture;
  const BmpRead r = ReadBmp24(path, &picture);
  int32_t result = 1;
  if (r == BmpRead::NoFile) {
    result = -1;
  } else if (r == BmpRead::WidthNotMultipleOf4) {
    m_env.messageBox("Can't load bitmap.  The bitmap width must be evenly divisible by 4 to be usable.",
                     "Error - Load Bitmap");
    result = -1;
  } else if (r != BmpRead::Ok) {
    m_env.messageBox("Can't load bitmap. Bad Bitmap Header.", "Error - Load Bitmap");
    result = -1;
  } else {
    m_overlay = std::move(picture);
    m_overlayLoaded = true;
    if (m_alphaLoaded && (m_alpha.width != m_overlay.width || m_alpha.height != m_overlay.height)) {
      m_alphaUsable = false;
      result = 0;
    }
  }
  m_stopping = m_heldStopping;
  return result;
}

int32_t CBitmapOverlayEngine::LoadAlphaBitmap(const std::string& path) {
  if (!HoldOff()) return -2;
  BmpPicture picture;
  const BmpRead r = ReadBmp24(path, &picture);
  int32_t result = 1;
  if (r != BmpRead::Ok) {
    // The caller reports the failure; unlike the overlay loader, this one shows no message.
    result = -1;
  } else if (picture.width != m_overlay.width || picture.height != m_overlay.height || !m_overlayLoaded) {
    result = 0;
  } else {
    m_alpha = std::move(picture);
    m_alphaLoaded = m_alphaUsable = true;
  }
  m_stopping = m_heldStopping;
  return result;
}

template <class T, class Put>
void CBitmapOverlayEngine::Blend(T* data, int64_t pixelsInBuffer, int32_t width, int32_t height, int32_t perPixel,
                                 Put put) const {
  if (!m_overlayLoaded || width <= 0 || height <= 0 || m_overlay.width <= 0) return;
  const int32_t ow = m_overlay.width, oh = m_overlay.height;
  // A 200-pixel overlay centred in a 640-pixel row starts at 220. One of 800 pixels starts at -80,
  // and the clipping below then begins with its column 80.
  int32_t ox = 0, oy = 0;
  switch (m_horizontal.load()) {
    case 1:
      ox = (width - ow) / 2;
      break;
    case 2:
      ox = width - ow;
      break;
    default:
      ox = 0;
  }
  switch (m_vertical.load()) {
    case 0:
      // Vertical 0 is the top of the image, which lies in the last rows of the buffer.
      oy = height - oh;
      break;
    case 1:
      oy = (height - oh) / 2;
      break;
    default:
      oy = 0;
  }
  const uint32_t key = m_key.load();
  const bool active = alphaActive.load() != 0;
  const bool fromBitmap = perPixelAlpha.load() != 0;
  const bool alphaUsable = m_alphaUsable && m_alpha.width == ow && m_alpha.height == oh;
  const float constant = std::clamp(alphaPercent.load() / 100.0f, 0.0f, 1.0f);
  const int32_t x0 = std::max(0, ox), x1 = std::min(width, ox + ow);
  const int32_t y0 = std::max(0, oy), y1 = std::min(height, oy + oh);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const int64_t p = static_cast<int64_t>(y) * width + x;
      // Guards against a buffer shorter than width x height; p only grows, so nothing later could
      // fit either.
      if (p >= pixelsInBuffer) return;
      const size_t o = (static_cast<size_t>(y - oy) * ow + (x - ox)) * 3;
      const uint8_t* b = &m_overlay.pixels[o];
      if ((static_cast<uint32_t>(b[0]) | (b[1] << 8) | (b[2] << 16)) == key) continue;
      float a = 0.0f;
      // An alpha picture that does not fit counts as 0, which leaves the frame unchanged.
      // Otherwise the first byte of its pixel decides: 51 gives 0.2.
      if (active) a = fromBitmap ? (alphaUsable ? m_alpha.pixels[o] / 255.0f : 0.0f) : constant;
      put(data + p * perPixel, b, active, a);
    }
  }
}

int32_t CBitmapOverlayEngine::BlendFrame(uint8_t* frame, uint32_t bytes, int32_t width, int32_t height,
                                         int32_t pixelFormat) const {
  // Other formats are left untouched and still return 1.
  const int32_t bpp = pixelFormat == 0 ? 1 : pixelFormat == 2 ? 3 : pixelFormat == 6 ? 4 : 0;
  if (!frame || bpp == 0) return 1;
  Blend(frame, bytes / bpp, width, height, bpp, [bpp](uint8_t* px, const uint8_t* b, bool active, float a) {
    int v[3];
    for (int k = 0; k < 3; ++k) {
      const uint8_t f = bpp == 1 ? px[0] : px[k];
      v[k] = active ? static_cast<int>(f * (1.0f - a) + b[k] * a) : b[k];
    }
    if (bpp == 1) {
      // Grey frames get the mean of three blends: grey 100 with overlay 30, 60, 90 at alpha 0.5
      // gives 65, 80, 95, so 80.
      px[0] = static_cast<uint8_t>((v[0] + v[1] + v[2]) / 3);
    } else {
      for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(v[k]);
    }
  });
  return 1;
}

int32_t CBitmapOverlayEngine::BlendFrame16(uint16_t* samples, uint32_t count, int32_t width, int32_t height,
                                           int32_t pixelFormat) const {
  const int32_t spp = pixelFormat == 7 ? 3 : pixelFormat == 6 ? 4 : 0;
  if (!samples || spp == 0) return 1;
  Blend(samples, count / spp, width, height, spp, [](uint16_t* px, const uint8_t* b, bool active, float a) {
    // The factor 256 lifts 8-bit values to the 16-bit range: 200 at alpha 0.5 over 1000 gives
    // 25600 + 500 = 26100.
    for (int k = 0; k < 3; ++k)
      px[k] = static_cast<uint16_t>(active ? static_cast<int>(b[k] * a * 256.0f + px[k] * (1.0f - a)) : b[k] * 256);
  });
  return 1;
}

void CBitmapOverlayEngine::Process(uint8_t* frame, uint32_t bytes) {
  BlendFrame(frame, bytes, FrameWidth(), FrameHeight(), m_pixelFormat);
}

}  // namespace kp::capture
