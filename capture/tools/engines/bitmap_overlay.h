#pragma once
// The bitmap overlay: stamps a 24-bit BMP picture into the preview frames (and, on request, into
// captured stills) at one of nine places, one key colour transparent, with optional alpha blending
// by a constant percent or per pixel from a second BMP of the same size.
//
// Bitmaps are replaced on the user-interface thread only while the preview callback is held off
// (stopping set, busy clear). The switches and placement are atomics read by the delivery thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/tools/engines/processed_engine.h"

namespace kp::capture {

// A 24-bit BMP read into bottom-up rows of width x 3 bytes, no padding.
struct BmpPicture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
enum class BmpRead { Ok, NoFile, NotTwentyFourBit, WidthNotMultipleOf4, BadHeader };
// Checks the file before anything is taken from it: the "BM" signature, an uncompressed 24-bit
// header of at least 40 bytes, a width above 0, a height other than 0 (negative: top-down rows,
// turned bottom-up here), both at most 32768, and pixel data from the header's offset (at least 54)
// that the file holds in full.
BmpRead ReadBmp24(const std::string& path, BmpPicture* out);

class CBitmapOverlayEngine : public CProcessedFrameEngine {
 public:
  explicit CBitmapOverlayEngine(KORCAM_HANDLE camera, EngineSdk* sdk = nullptr, EngineEnv env = DefaultEngineEnv());
  ~CBitmapOverlayEngine() override;

  void SetPlacement(int32_t horizontal, int32_t vertical);
  void SetKeyColour(uint8_t b0, uint8_t b1, uint8_t b2);
  float GetAlpha() const { return alphaPercent.load(); }
  void SetAlpha(float percent) { alphaPercent = percent; }
  // Alpha active = 1; from the alpha bitmap (fromValue 0) only when one is loaded (else 0).
  int32_t SetAlphaMode(int32_t fromValue);
  void AlphaOff() { alphaActive = 0; }
  // 1 loaded, 0 loaded but the alpha bitmap (overlay) no longer fits, -1 refused, -2 the callback
  // did not finish within 5000 ms (the preview overlay stays held off).
  int32_t LoadOverlayBitmap(const std::string& path);
  int32_t LoadAlphaBitmap(const std::string& path);
  // Blend the overlay into a frame in place: width x height pixels; pixel format 0, 2 or 6 (8-bit
  // samples) or, for BlendFrame16, 7 or 6 (16-bit samples, 3 or 4 per pixel). Pixels outside the
  // frame or beyond `count` are never written. 1.
  int32_t BlendFrame(uint8_t* frame, uint32_t bytes, int32_t width, int32_t height, int32_t pixelFormat) const;
  int32_t BlendFrame16(uint16_t* samples, uint32_t count, int32_t width, int32_t height, int32_t pixelFormat) const;

  bool OverlayLoaded() const { return m_overlayLoaded; }
  bool AlphaLoaded() const { return m_alphaLoaded; }
  int32_t OverlayWidth() const { return m_overlay.width; }
  int32_t OverlayHeight() const { return m_overlay.height; }
  int32_t Horizontal() const { return m_horizontal.load(); }
  int32_t Vertical() const { return m_vertical.load(); }

  std::string overlayPath, alphaPath;
  std::atomic<int> useOverlay{0};
  std::atomic<int> alphaBlendingOn{0};
  std::atomic<int> alphaFromValue{0};
  std::atomic<int> onPreview{0}, onCapture{0};
  std::atomic<float> alphaPercent{100.0f};
  std::atomic<int> alphaActive{0};
  std::atomic<int> perPixelAlpha{0};

 protected:
  void Process(uint8_t* frame, uint32_t bytes) override;
  void ReportTimeout() override;
  void FreeBuffers() override;

 private:
  // Holds the preview callback off for a bitmap change; false (debug text) on time-out.
  bool HoldOff();
  template <class T, class Put>
  void Blend(T* data, int64_t pixelsInBuffer, int32_t width, int32_t height, int32_t perPixel, Put put) const;

  std::atomic<int32_t> m_horizontal{1}, m_vertical{1};
  std::atomic<uint32_t> m_key{0};
  BmpPicture m_overlay, m_alpha;
  bool m_overlayLoaded = false, m_alphaLoaded = false, m_alphaUsable = false;
  int m_heldStopping = 0;
};

}  // namespace kp::capture
