/*
 * Measures how sharp a raw frame is and turns the result into a bar value for display. AddCallback
 * registers the meter for the raw stream; OnFrame then checks the frame's size, runs FocusMean and
 * FocusBarValue, and hands the value to post. Frame size, layout and display range are read afresh
 * for each frame, so they can change while the stream runs.
 */
#include "capture/tools/engines/focus_meter.h"

namespace kp::capture {

int32_t FocusBytesPerSample(int32_t layout) { return layout == 1 || layout == 2 ? 2 : 1; }

// Averages the squared difference between four times a sample and its neighbours two places left,
// right, up and down. A distance of two stays within one colour of a 2 x 2 mosaic. An even area
// gives 0; a sample of 10 among neighbours of 8 gives 40 - 32 = 8, squared 64. Frames under 5 x 5
// have no sample with all four neighbours and give 0.
double FocusMean(const uint8_t* data, int32_t width, int32_t height, int32_t layout) {
  if (!data || width - 2 <= 2 || height - 2 <= 2) return 0.0;
  const int32_t bps = FocusBytesPerSample(layout);
  // Only one byte of a two-byte sample is measured, the second in layout 1 and the first in layout
  // 2, so results stay on the 8-bit scale.
  const int32_t pick = layout == 1 ? 1 : 0;
  const int64_t stride = static_cast<int64_t>(width) * bps;
  // Squares are whole numbers below 2^21 and a row's sum below 2^53: summing a row in 64-bit
  // integers first gives the same total as adding every square in floating point.
  double sum = 0.0;
  for (int32_t y = 2; y <= height - 3; ++y) {
    const uint8_t* row = data + y * stride + pick;
    const uint8_t* up = row - 2 * stride;
    const uint8_t* down = row + 2 * stride;
    int64_t rowSum = 0;
    if (bps == 1) {
      for (int32_t x = 2; x <= width - 3; ++x) {
        const int32_t r = 4 * row[x] - row[x - 2] - row[x + 2] - up[x] - down[x];
        rowSum += static_cast<int64_t>(r) * r;
      }
      sum += static_cast<double>(rowSum);
      continue;
    }
    for (int32_t x = 2; x <= width - 3; ++x) {
      const int64_t o = static_cast<int64_t>(x) * bps;
      const int32_t r = 4 * row[o] - row[o - 2 * bps] - row[o + 2 * bps] - up[o] - down[o];
      rowSum += static_cast<int64_t>(r) * r;
    }
    sum += static_cast<double>(rowSum);
  }
  return sum / (static_cast<double>(height - 4) * (width - 4));
}

int32_t FocusBarValue(double mean, int32_t displayRange) {
  if (displayRange <= 0) return 0;
  // Means above the range are cut off before the conversion, so the cast cannot overflow. A mean
  // of 300 in a range of 1200 gives 1024.
  if (displayRange < mean) return 4095;
  return static_cast<int32_t>(mean * 4096.0 / displayRange);
}

CFocusMeter::CFocusMeter(KORCAM_HANDLE camera, int32_t width, int32_t height, int32_t layout, EngineSdk* sdk)
    : m_sdk(sdk ? sdk : RealEngineSdk()), m_camera(camera), m_width(width), m_height(height), m_layout(layout) {}

CFocusMeter::~CFocusMeter() { RemoveCallback(); }

int32_t CFocusMeter::AddCallback() {
  if (m_callbackId != -1) return 1;
  if (!m_camera) return 0;
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  // The size is stored before registration so that the first frame is checked against it. If the
  // format cannot be read, the earlier size stays in use.
  if (m_sdk->GetFormat(m_camera, &f, &rate) && f.subsample_x && f.subsample_y) {
    m_width = f.width / f.subsample_x;
    m_height = f.height / f.subsample_y;
  }
  const int32_t id = m_sdk->AddStreamCallback(m_camera, &CFocusMeter::Trampoline, this);
  if (id < 0) return 0;
  m_callbackId = id;
  return 1;
}

int32_t CFocusMeter::RemoveCallback() {
  if (m_callbackId == -1) return 1;
  // The id is kept when removal fails, so the call can be repeated and AddCallback does not
  // register a second time.
  if (m_sdk->RemoveStreamCallback(m_camera, m_callbackId) != 1) return 0;
  m_callbackId = -1;
  return 1;
}

int32_t CFocusMeter::OnFrame(const uint8_t* data, uint32_t bytes) {
  m_busy = 1;
  const int32_t layout = m_layout.load(), w = m_width.load(), h = m_height.load();
  // FocusMean trusts the size it is given and would read past a shorter buffer, so a frame of
  // another size is dropped. For 640 x 480 in layout 1 exactly 614,400 bytes are expected.
  if (static_cast<int64_t>(bytes) != static_cast<int64_t>(FocusBytesPerSample(layout)) * w * h) {
    m_busy = 0;
    return 0;
  }
  const int32_t value = FocusBarValue(FocusMean(data, w, h, layout), m_range.load());
  // Runs on the thread that delivered the frame, with busy still set, so a slow handler holds up
  // that thread.
  if (post) post(value);
  m_busy = 0;
  return 1;
}

int32_t CFocusMeter::Trampoline(void* context, uint8_t* frame, uint32_t bytes) {
  return static_cast<CFocusMeter*>(context)->OnFrame(frame, bytes);
}

}  // namespace kp::capture
