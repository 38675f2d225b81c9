/*
 * Finds the pixels whose bytes all fall inside a configured band, counts them and optionally
 * repaints them in place. Each frame passes through Process, which stores the count, and then
 * AfterFrame, which reports it, both on the delivery thread. The setters change the shared
 * settings through BetweenFrames, so one frame is never processed with half-updated values.
 */
#include "capture/tools/engines/saturation_overlay.h"

#include <algorithm>

namespace kp::capture {

int32_t SaturationApply(const SaturationSettings& s, bool recolour, uint8_t* frame, uint32_t bytes, int64_t pixelCount,
                        int32_t bpp) {
  if (!frame || pixelCount <= 0 || (bpp != 1 && bpp != 3 && bpp != 4)) return 0;
  // A short buffer limits the work to whole pixels: 1000 bytes at 3 bytes each give 333. The check
  // above has already ruled out a zero bpp.
  const int64_t n = std::min<int64_t>(pixelCount, bytes / bpp);
  int32_t count = 0;
  if (bpp == 1) {
    const int32_t lo = s.monoBand[0], hi = s.monoBand[1];
    const int32_t start = s.monoRamp[0], end = s.monoRamp[1];
    for (int64_t i = 0; i < n; ++i) {
      const int32_t v = frame[i];
      if (v < lo || v > hi) continue;
      ++count;
      if (recolour) {
        // Equal limits would divide by zero; step 1 selects the end value instead.
        const int32_t step = hi == lo ? 1 : (v - lo) / (hi - lo);
        frame[i] = static_cast<uint8_t>(start + step * (end - start));
      }
    }
    return count;
  }
  // A byte's membership and new value depend on the byte alone: one table per pixel byte.
  bool in[3][256];
  uint8_t out[3][256];
  for (int k = 0; k < 3; ++k) {
    const int32_t width = s.bandHigh[k] - s.bandLow[k];
    for (int v = 0; v < 256; ++v) {
      in[k][v] = v >= s.bandLow[k] && v <= s.bandHigh[k];
      // With the default band and ramp, v = 247 gives t = 8 / 16 = 0.5, so byte 0 becomes 50 - 25
      // = 25. Entries outside the band are extrapolated and may wrap, but they are not used, since
      // a pixel is repainted only when all its bytes are in band.
      const double t = width == 0 ? 1.0 : static_cast<double>(v - s.bandLow[k]) / width;
      out[k][v] = static_cast<uint8_t>(static_cast<int32_t>(s.rampStart[k] + t * (s.rampEnd[k] - s.rampStart[k])));
    }
  }
  // Branch-free: saturated and unsaturated pixels mix at random in a live picture.
  for (int64_t i = 0; i < n; ++i) {
    uint8_t* p = frame + i * bpp;
    const uint8_t b0 = p[0], b1 = p[1], b2 = p[2];
    // The single & evaluates all three lookups without short-circuit jumps. A fourth byte, when
    // present, is neither tested nor changed.
    const bool m = in[0][b0] & in[1][b1] & in[2][b2];
    count += m;
    if (recolour) {
      p[0] = m ? out[0][b0] : b0;
      p[1] = m ? out[1][b1] : b1;
      p[2] = m ? out[2][b2] : b2;
    }
  }
  return count;
}

CSaturationOverlay::CSaturationOverlay(KORCAM_HANDLE camera, EngineSdk* sdk, EngineEnv env)
    : CProcessedFrameEngine(camera, sdk, std::move(env)) {}

CSaturationOverlay::~CSaturationOverlay() {
  // The callback must end before this class's settings and Process go away, which happens ahead of
  // the base destructor.
  if (m_callbackId != -1) Stop();
}

// Values are not range-checked and end up cast to a byte, so 256 would paint as 0. Don't call the
// setters from an EventPixelCount handler: busy is set there, so BetweenFrames would wait for its
// own caller until the time-out and change nothing.
int32_t CSaturationOverlay::SetColourRamp(int32_t s0, int32_t s1, int32_t s2, int32_t e0, int32_t e1, int32_t e2) {
  BetweenFrames([&] {
    m_settings.rampStart[0] = s0;
    m_settings.rampStart[1] = s1;
    m_settings.rampStart[2] = s2;
    m_settings.rampEnd[0] = e0;
    m_settings.rampEnd[1] = e1;
    m_settings.rampEnd[2] = e2;
  });
  return 1;
}

// Reads without holding frames off, because the settings are written only by the setters on the
// user-interface thread. The pointers must not be null.
int32_t CSaturationOverlay::GetColourRamp(int32_t* s0, int32_t* s1, int32_t* s2, int32_t* e0, int32_t* e1,
                                          int32_t* e2) const {
  *s0 = m_settings.rampStart[0];
  *s1 = m_settings.rampStart[1];
  *s2 = m_settings.rampStart[2];
  *e0 = m_settings.rampEnd[0];
  *e1 = m_settings.rampEnd[1];
  *e2 = m_settings.rampEnd[2];
  return 1;
}

// Both limits are inclusive. A low limit above its high limit matches no byte value, and since all
// three bytes must match, no pixel is counted.
int32_t CSaturationOverlay::SetColourBand(int32_t l0, int32_t l1, int32_t l2, int32_t h0, int32_t h1, int32_t h2) {
  BetweenFrames([&] {
    m_settings.bandLow[0] = l0;
    m_settings.bandLow[1] = l1;
    m_settings.bandLow[2] = l2;
    m_settings.bandHigh[0] = h0;
    m_settings.bandHigh[1] = h1;
    m_settings.bandHigh[2] = h2;
  });
  return 1;
}

int32_t CSaturationOverlay::GetColourBand(int32_t* l0, int32_t* l1, int32_t* l2, int32_t* h0, int32_t* h1,
                                          int32_t* h2) const {
  *l0 = m_settings.bandLow[0];
  *l1 = m_settings.bandLow[1];
  *l2 = m_settings.bandLow[2];
  *h0 = m_settings.bandHigh[0];
  *h1 = m_settings.bandHigh[1];
  *h2 = m_settings.bandHigh[2];
  return 1;
}

int32_t CSaturationOverlay::SetMonoRamp(int32_t start, int32_t end) {
  BetweenFrames([&] {
    m_settings.monoRamp[0] = start;
    m_settings.monoRamp[1] = end;
  });
  return 1;
}

int32_t CSaturationOverlay::GetMonoRamp(int32_t* start, int32_t* end) const {
  *start = m_settings.monoRamp[0];
  *end = m_settings.monoRamp[1];
  return 1;
}

// Used only for one-byte pixels; the colour band is ignored for those.
int32_t CSaturationOverlay::SetMonoBand(int32_t low, int32_t high) {
  BetweenFrames([&] {
    m_settings.monoBand[0] = low;
    m_settings.monoBand[1] = high;
  });
  return 1;
}

int32_t CSaturationOverlay::GetMonoBand(int32_t* low, int32_t* high) const {
  *low = m_settings.monoBand[0];
  *high = m_settings.monoBand[1];
  return 1;
}

void CSaturationOverlay::Process(uint8_t* frame, uint32_t bytes) {
  const int64_t n = static_cast<int64_t>(FrameWidth()) * FrameHeight();
  // Counting goes on with recolouring off; the flag is read once, so a whole frame is treated
  // alike.
  m_count = SaturationApply(m_settings, recolour.load() != 0, frame, bytes, n, m_bytesPerPixel);
}

void CSaturationOverlay::AfterFrame() {
  // Stopping is tested again because it may have been set while Process ran; the event is then
  // skipped so the waiting thread gets its idle flag sooner.
  if (reportCount.load() && !m_stopping.load() && EventPixelCount) EventPixelCount(m_count);
}

}  // namespace kp::capture
