/*
 * Builds a table of per-pixel gains and multiplies raw camera frames by it in place. Calibrate
 * takes four frames at full table size, averages them and turns them into gains; LoadGains and
 * SaveGains move the table to and from a file. Start registers one trampoline with the SDK, which
 * leads through OnFrame to FlatFieldCorrect, where each sample is matched to its table position.
 * The delivery side reads m_table and m_geometry without a lock, so changes to them go through
 * BetweenFrames or happen while frames are held off. A table must be in place before Start or
 * SaveGains will work.
 */
#include "capture/tools/engines/flat_field.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "capture/model/still_processing.h"
#include "platform/system/atomic_file.h"

namespace kp::capture {

namespace {
// A calibration sample of 0 has no usable ratio. With this gain a later 0 stays 0, while a value
// of 1 or more saturates: 1 x 999999 is cut to 255, or to 65535 in 16-bit frames.
constexpr double kDeadPixelGain = 999999.0;
}  // namespace

// Works out where the frame's first sample lies in the table, then maps each frame row r to a
// table row R and each column c to a table column C. Nothing is reported when a frame is passed
// over.
void FlatFieldCorrect(const FlatFieldGeometry& g, const double* table, int64_t tableSize, uint8_t* data,
                      uint32_t bytes) {
  if (!table || !data || g.sampleMode == 3) return;
  const int32_t sx = g.subX ? g.subX : 1, sy = g.subY ? g.subY : 1;
  if (sy > 1 && (g.flagsY & 1)) return;
  const int32_t bps = g.sampleMode == 0 ? 1 : 2;
  int32_t w = g.width / sx, h = g.height / sy;
  int32_t tw = g.sensorWidth, th = g.sensorHeight;
  int32_t x0 = g.xOffset / sx, y0 = g.yOffset / sy;
  const bool interleaved = g.interleaved && sy == 1;
  bool shifted = false;
  if (g.borderCapable) {
    if (g.borderMode) {
      tw += 8;
      th += 8;
    }
    // The byte count tells whether the delivered frame includes the border: a match with the plain
    // size means it does not, and otherwise the frame is taken to be 8 columns and 8 rows larger.
    // Without border in the frame but with it in the table, the start moves 4 positions inwards.
    if (static_cast<int64_t>(bytes) == static_cast<int64_t>(bps) * w * h) {
      if (g.borderMode) {
        x0 += 4;
        y0 += 4;
      }
    } else {
      shifted = true;
      if (!g.borderMode) {
        x0 -= 4;
        y0 -= 8;
      }
      w += 8;
      h += 8;
    }
  }
  if (w <= 0 || h <= 0 || tw <= 0) return;
  // Moves the start back when the frame would run past the table's edge. With tw 1288, w 1280, sx
  // 1 and x0 10, the sum is 1290, so x0 becomes 8.
  if (x0 + sx * w > tw) x0 = tw - sx * w;
  if (y0 + sy * h > th) y0 = th - sy * h;
  const int64_t samples = bytes / bps;
  const int64_t rows = samples / w;
  // The loop is bounded by the samples delivered, not by h, so a short frame ends early and its
  // last row may be partial.
  for (int64_t r = 0; r * w < samples; ++r) {
    // Sub-sampling keeps groups of sy neighbouring rows and skips the rest, which preserves the
    // mosaic order. With sy 2, frame rows 0, 1, 2, 3 come from sensor rows 0, 1, 4, 5.
    int64_t R = (r - r % sy) * sy + r % sy;
    // An interleaved frame carries the even sensor rows in its first half and the odd ones in its
    // second. Of 8 rows, frame row 1 is sensor row 2, and frame row 5 is 2 x (5 - 4) + 1 = 3.
    if (interleaved) R = 2 * r * w < samples ? 2 * R : 2 * (R - rows / 2) + 1;
    if (shifted) R = std::max<int64_t>(0, R - 2);
    const int64_t rowBase = (y0 + R) * tw + x0;
    const int64_t end = std::min<int64_t>(samples - r * w, w);
    uint8_t* rowData = data + r * w * bps;
    if (sx == 1 && g.sampleMode == 0) {
      // Columns map one to one: clip the row to the table once, then multiply.
      const int64_t c0 = std::max<int64_t>(0, -rowBase);
      const int64_t c1 = std::min<int64_t>(end, tableSize - rowBase);
      const double* gains = table + rowBase;
      // The limit is applied before the cast because a double beyond the range of uint8_t has no
      // defined conversion. The cast drops the fraction: 200 x 1.5 gives 255, 101 x 1.25 gives
      // 126.
      for (int64_t c = c0; c < c1; ++c) rowData[c] = static_cast<uint8_t>(std::min(rowData[c] * gains[c], 255.0));
      continue;
    }
    for (int64_t c = 0; c < end; ++c) {
      // Same grouping as for the rows: with sx 2, columns 0, 1, 2, 3 map to 0, 1, 4, 5.
      const int64_t C = (c - c % sx) * sx + c % sx;
      const int64_t idx = rowBase + C;
      if (idx < 0 || idx >= tableSize) continue;
      const double gain = table[idx];
      uint8_t* p = rowData + c * bps;
      if (g.sampleMode == 0) {
        p[0] = static_cast<uint8_t>(std::min(p[0] * gain, 255.0));
      } else {
        // lo and hi are the byte positions within the sample. In mode 2 the bytes 0x12 0x34 read
        // as 4660; a gain of 1.5 makes 6990, written back as 0x1B 0x4E.
        const int lo = g.sampleMode == 1 ? 0 : 1, hi = 1 - lo;
        const uint32_t v = p[lo] | (p[hi] << 8);
        const uint32_t out = static_cast<uint32_t>(std::min(v * gain, 65535.0));
        p[lo] = static_cast<uint8_t>(out & 0xFF);
        p[hi] = static_cast<uint8_t>(out >> 8);
      }
    }
  }
}

// Each pixel is compared with the mean of its own mosaic class, so the colours of the lit field
// are not levelled against each other. In a class with mean 120, a sample of 100 gets gain 1.2 and
// one of 150 gets 0.8. The table always comes out in sensor row order, even when the input is
// interleaved.
bool FlatFieldGains(const std::vector<uint32_t>& averaged, int32_t w, int32_t h, bool interleaved,
                    std::vector<double>* gains) {
  const int64_t n = static_cast<int64_t>(w) * h;
  if (w <= 0 || h <= 0 || n / 4 == 0 || static_cast<int64_t>(averaged.size()) < n) return false;
  // Frame row of sensor row y.
  auto frameRow = [&](int32_t y) { return interleaved ? (y % 2 == 0 ? y / 2 : h / 2 + y / 2) : y; };
  double sum[4] = {0, 0, 0, 0};
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = averaged.data() + static_cast<int64_t>(frameRow(y)) * w;
    for (int32_t x = 0; x < w; ++x) sum[(y % 2) * 2 + (x % 2)] += row[x];
  }
  double mean[4];
  for (int k = 0; k < 4; ++k) mean[k] = sum[k] / static_cast<double>(n / 4);
  gains->assign(static_cast<size_t>(n), 0.0);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = averaged.data() + static_cast<int64_t>(frameRow(y)) * w;
    double* out = gains->data() + static_cast<int64_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) out[x] = row[x] == 0 ? kDeadPixelGain : mean[(y % 2) * 2 + (x % 2)] / row[x];
  }
  return true;
}

CFlatField::CFlatField(KORCAM_HANDLE camera, KORCAM_WINDOW owner, EngineSdk* sdk, EngineEnv env)
    : m_sdk(sdk ? sdk : RealEngineSdk()), m_env(std::move(env)), m_camera(camera), m_owner(owner) {
  int32_t id = 0;
  // A failed or impossible query leaves model 0, which is not in the interleaved list below. The
  // interleaved flag is decided here alone; ReadFormat never sets it, so code that replaces
  // m_geometry must carry it over.
  m_modelId = camera && m_sdk->CameraId(camera, &id) ? id : 0;
  const int low = m_modelId & 0xFF;
  m_geometry.interleaved = low == 0x44 || low == 0x9B || low == 0xA4 || low == 0xB4;
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  if (camera && m_sdk->GetFormat(camera, &f, &rate)) {
    m_geometry.xOffset = f.x_offset;
    m_geometry.yOffset = f.y_offset;
    m_geometry.width = f.width;
    m_geometry.height = f.height;
    m_geometry.subX = f.subsample_x ? f.subsample_x : 1;
    m_geometry.subY = f.subsample_y ? f.subsample_y : 1;
    m_geometry.flagsX = f.flags_x;
    m_geometry.flagsY = f.flags_y;
  }
}

CFlatField::~CFlatField() {
  if (m_streamId != -1 || m_stillId != -1) Stop();
}

// Refreshes the geometry field by field, so a failure leaves it partly updated. Width and height
// become 0 when the format cannot be read, which makes FlatFieldCorrect pass frames untouched
// unless a border is added. OnFrame reads the same fields, so frames must be held off while this
// runs.
bool CFlatField::ReadFormat() {
  FlatFieldGeometry& g = m_geometry;
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  if (!m_camera || !m_sdk->GetFormat(m_camera, &f, &rate)) {
    g.width = g.height = 0;
    return false;
  }
  g.xOffset = f.x_offset;
  g.yOffset = f.y_offset;
  g.width = f.width;
  g.height = f.height;
  g.subX = f.subsample_x ? f.subsample_x : 1;
  g.subY = f.subsample_y ? f.subsample_y : 1;
  g.flagsX = f.flags_x;
  g.flagsY = f.flags_y;
  float value = 0;
  uint32_t flags = 0;
  if (!m_sdk->GetProperty(m_camera, KORCAM_PROP_SENSOR_WIDTH, &value, &flags)) {
    g.sensorWidth = 0;
    return false;
  }
  g.sensorWidth = static_cast<int32_t>(value);
  if (!m_sdk->GetProperty(m_camera, KORCAM_PROP_SENSOR_HEIGHT, &value, &flags)) {
    g.sensorHeight = 0;
    return false;
  }
  g.sensorHeight = static_cast<int32_t>(value);
  if (g.sensorWidth == 4008 && g.sensorHeight == 2672) g.yOffset -= 2;
  g.borderCapable = m_sdk->GetProperty(m_camera, 102, &value, &flags) != 0;
  g.borderMode = g.borderCapable && g.sensorWidth == 1280;
  // The 16-bit format alone does not give the byte order; it comes from a flag of the colour
  // property. Other pixel formats get mode 3 and still count as a successful read.
  if (f.pixel_format == KORCAM_PIXEL_GREY8) {
    g.sampleMode = 0;
  } else if (f.pixel_format == KORCAM_PIXEL_GREY16) {
    if (!m_sdk->GetProperty(m_camera, KORCAM_PROP_COLOUR, &value, &flags)) {
      g.sampleMode = 3;
      return false;
    }
    g.sampleMode = (flags & KORCAM_FLAG_LOW_BYTE_FIRST) ? 1 : 2;
  } else {
    g.sampleMode = 3;
  }
  return true;
}

void CFlatField::TableSize(int32_t* w, int32_t* h) const {
  const int32_t border = m_geometry.borderMode ? 8 : 0;
  *w = m_geometry.sensorWidth + border;
  *h = m_geometry.sensorHeight + border;
}

// Polls in steps of 10 ms: 3000 allows 300 sleeps before giving up. An idle engine returns at once
// without sleeping.
bool CFlatField::WaitIdle(int32_t ms) {
  const int32_t n = ms / 10;
  int32_t count = 0;
  while (m_busy.load()) {
    if (count >= n) return false;
    m_env.sleep(10);
    ++count;
  }
  return true;
}

template <class F>
bool CFlatField::BetweenFrames(F change) {
  if (!m_started.load() || m_paused.load()) {
    change();
    return true;
  }
  // On a time-out the change is not made and the pause is lifted again, so correction goes on with
  // the old data. Callers must check the result before they rely on the change.
  m_paused = 1;
  const bool idle = WaitIdle(3000);
  if (idle) change();
  m_paused = 0;
  return idle;
}

std::pair<int32_t, int32_t> CFlatField::AllocGains() {
  // The old table goes at once: until a calibration or a load succeeds there is no valid table.
  // The new one starts neutral, so a running correction passes frames unchanged meanwhile. The
  // flag is read on this thread only; the table and format change between frames.
  m_loaded = false;
  // Both sizes stay 0 if the wait times out, and Calibrate then gives up before it touches the
  // stream.
  int32_t w = 0, h = 0;
  BetweenFrames([&] {
    ReadFormat();
    TableSize(&w, &h);
    m_table.assign(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)), 1.0);
    m_tableW = w;
    m_tableH = h;
  });
  return {w, h};
}

int32_t CFlatField::Calibrate() {
  const std::pair<int32_t, int32_t> size = AllocGains();
  const int32_t w = size.first, h = size.second;  // not bindings: the table swap below captures them
  if (!m_camera) return 0;
  const FlatFieldGeometry g = m_geometry;
  if (g.sensorWidth <= 0 || g.sensorHeight <= 0 || w <= 0 || h <= 0) return 0;
  const int64_t n = static_cast<int64_t>(w) * h;
  const int32_t border = g.borderMode ? 4 : 0;
  const int32_t bps = g.sampleMode == 0 ? 1 : 2;

  if (!m_sdk->StreamControl(m_camera, KORCAM_STREAM_STOP, nullptr)) return 0;
  KORCAM_FRAME_FORMAT current{};
  float rate = 0;
  if (!m_sdk->GetFormat(m_camera, &current, &rate)) return 0;
  // Used on failures after the format may have changed. It stops the stream before setting the
  // format, then restarts it in the owner's window.
  auto restore = [&] {
    m_sdk->StreamControl(m_camera, KORCAM_STREAM_STOP, nullptr);
    m_sdk->SetFormat(m_camera, &current, rate);
    m_sdk->StreamControl(m_camera, KORCAM_STREAM_WINDOW, m_owner);
  };
  KORCAM_FRAME_FORMAT cal = current;
  cal.width = w;
  cal.height = h;
  // In 8-bit mode the window starts at -4, -4 when there is a border, so that the frame covers the
  // border positions too, and sub-sampling is switched off. In the other modes sub-sampling stays
  // as it was, and the size check below refuses a sub-sampled camera.
  if (g.sampleMode == 0) {
    cal.x_offset = cal.y_offset = -border;
    cal.subsample_x = cal.subsample_y = 1;
  } else {
    cal.x_offset = cal.y_offset = 0;
  }
  if (!m_sdk->SetFormat(m_camera, &cal, rate)) {
    restore();
    return 0;
  }
  // The frames must hold one sample per table position, or the table would be built from the
  // wrong pixels.
  KORCAM_FRAME_FORMAT got{};
  float gotRate = 0;
  if (!m_sdk->GetFormat(m_camera, &got, &gotRate) || got.subsample_x == 0 || got.subsample_y == 0 ||
      got.width / got.subsample_x != w || got.height / got.subsample_y != h) {
    restore();
    return 0;
  }
  // Holds four whole frames one after another, as the averaging below expects: 1600 x 1200 at 16
  // bits needs 15,360,000 bytes.
  std::vector<uint8_t> buffer(static_cast<size_t>(4 * n * bps));
  if (!m_sdk->StreamControl(m_camera, KORCAM_STREAM_START, nullptr) || !m_sdk->TakeVideo(m_camera, 3, nullptr) ||
      !m_sdk->TakeVideo(m_camera, 4, buffer.data())) {
    restore();
    return 0;
  }
  m_sdk->StreamControl(m_camera, KORCAM_STREAM_STOP, nullptr);
  if (!m_sdk->SetFormat(m_camera, &current, rate)) {
    restore();
    return 0;
  }

  std::vector<uint32_t> averaged(static_cast<size_t>(n));
  if (g.sampleMode == 0) {
    // The average is written over the start of the same buffer, then widened to the 32-bit samples
    // FlatFieldGains takes.
    AverageSamples8(buffer.data(), buffer.data(), n, 4);
    for (int64_t i = 0; i < n; ++i) averaged[i] = buffer[i];
  } else {
    const int lo = g.sampleMode == 2 ? 1 : 0, hi = 1 - lo;
    for (int64_t i = 0; i < n; ++i) {
      uint32_t sum = 0;
      for (int k = 0; k < 4; ++k) {
        const uint8_t* p = buffer.data() + (k * n + i) * 2;
        sum += p[lo] | (p[hi] << 8);
      }
      // Four 16-bit samples add up to at most 262,140, so the sum cannot overflow. The division
      // drops the fraction: 403 / 4 gives 100.
      averaged[i] = sum / 4;
    }
  }
  std::vector<double> gains;
  // The camera already has its former format back, so restarting the stream is enough here.
  if (!FlatFieldGains(averaged, w, h, g.interleaved, &gains)) {
    m_sdk->StreamControl(m_camera, KORCAM_STREAM_WINDOW, m_owner);
    return 0;
  }
  // The table and the geometry change in one step, so no frame is corrected with a mixture of old
  // and new. ReadFormat runs again because the camera is back in its working format; fields it
  // does not reach keep the values in g.
  const bool swapped = BetweenFrames([&] {
    m_table = std::move(gains);
    m_tableW = w;
    m_tableH = h;
    m_geometry = g;
    ReadFormat();
    m_loaded = true;
  });
  m_sdk->StreamControl(m_camera, KORCAM_STREAM_WINDOW, m_owner);
  return swapped ? 1 : 0;
}

int32_t CFlatField::LoadGains(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    m_env.debugOut("Flat field correction file not found.");
    return 0;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  uint8_t header[8];
  if (!in.read(reinterpret_cast<char*>(header), 8)) return 0;
  int32_t byteCount = 0;
  std::memcpy(&byteCount, header + 4, 4);
  // Reading the format changes m_geometry before the file has been accepted. The copy is put back
  // on refusal so that the geometry stays the one used with the current table.
  FlatFieldGeometry saved = m_geometry;
  if (!BetweenFrames([&] { ReadFormat(); })) return 0;
  int32_t w = 0, h = 0;
  TableSize(&w, &h);
  const int64_t n = static_cast<int64_t>(w) * h;
  const uint64_t fileSize = std::filesystem::file_size(path, ec);
  // The checks come before the table is allocated and read. For a 1600 x 1200 table the count must
  // be 15,360,000 and the file at least 15,360,008 bytes long; further bytes are ignored.
  if (ec || n <= 0 || static_cast<int64_t>(byteCount) != 8 * n || fileSize < 8 + static_cast<uint64_t>(byteCount)) {
    BetweenFrames([&] { m_geometry = saved; });
    return 0;
  }
  std::vector<double> gains(static_cast<size_t>(n));
  if (!in.read(reinterpret_cast<char*>(gains.data()), byteCount)) {
    BetweenFrames([&] { m_geometry = saved; });
    return 0;
  }
  if (!BetweenFrames([&] {
        m_table = std::move(gains);
        m_tableW = w;
        m_tableH = h;
        m_loaded = true;
      }))
    return 0;
  return 1;
}

int32_t CFlatField::SaveGains(const std::string& path) const {
  if (!m_loaded) return -1;
  // The header describes the table written, whatever the camera's format is now.
  const int32_t version = 1;
  const int32_t byteCount = static_cast<int32_t>(m_table.size() * sizeof(double));
  std::string bytes(8 + m_table.size() * sizeof(double), '\0');
  // Both header fields and the gains are written in the machine's own byte order, which is also
  // how LoadGains reads them.
  std::memcpy(bytes.data(), &version, 4);
  std::memcpy(bytes.data() + 4, &byteCount, 4);
  std::memcpy(bytes.data() + 8, m_table.data(), m_table.size() * sizeof(double));
  return kp::sys::WriteFileAtomically(path, bytes) ? 1 : 0;
}

int32_t CFlatField::Start(int32_t withPreview) {
  if (!m_loaded) return -3;
  if (m_paused.load() && m_started.load()) {
    Pause(0);
    return m_streamId;
  }
  // The geometry must be ready before registration, since a frame may arrive as soon as a callback
  // is added.
  if (!ReadFormat()) return -1;
  if (m_started.load() || m_streamId != -1 || m_stillId != -1) return -2;
  m_paused = 0;
  if (withPreview) m_streamId = m_sdk->AddStreamCallback(m_camera, &CFlatField::Trampoline, this);
  m_stillId = m_sdk->AddStillCallback(m_camera, &CFlatField::Trampoline, this);
  // Without preview the stream id is rightly still -1, so it counts as a failure only when a
  // preview was asked for. Whichever callback did register is removed again, and both ids return
  // to -1 so that a later Start is not refused with -2.
  if ((withPreview && m_streamId < 0) || m_stillId < 0) {
    if (m_streamId >= 0) m_sdk->RemoveStreamCallback(m_camera, m_streamId);
    if (m_stillId >= 0) m_sdk->RemoveStillCallback(m_camera, m_stillId);
    m_streamId = m_stillId = -1;
    m_env.debugOut("Cannot add flat field callback: correction is not started.");
    return -1;
  }
  m_started = 1;
  return 1;
}

int32_t CFlatField::Pause(int32_t pause) {
  if (!m_started.load()) return 1;
  // Resuming reads the format again, as it may have changed during the pause. If that fails,
  // m_paused is left alone and a paused engine stays paused.
  if (!pause && !ReadFormat()) return 0;
  m_paused = pause ? 1 : 0;
  return 1;
}

int32_t CFlatField::Stop() {
  int32_t result = 0;
  if (m_started.load()) {
    // New frames are turned away first, then the running one is awaited. After a time-out the
    // pause and both ids remain, so frames stay uncorrected and Stop can be called again.
    m_paused = 1;
    if (!WaitIdle(3000)) {
      m_env.messageBox(kCallbackTimeoutText, "");
      return -2;
    }
  }
  if (m_streamId != -1 || m_stillId != -1) {
    m_sdk->RemoveStillCallback(m_camera, m_stillId);
    result = m_sdk->RemoveStreamCallback(m_camera, m_streamId) == 1 ? 1 : -1;
  }
  m_streamId = m_stillId = -1;
  m_started = 0;
  m_paused = 0;
  return result;
}

int32_t CFlatField::Detach() {
  // The table may be freed only after Stop has got past its wait, because a running callback could
  // still be reading it.
  if (Stop() == -2) return 0;
  m_table.clear();
  m_table.shrink_to_fit();
  m_tableW = m_tableH = 0;
  m_loaded = false;
  m_camera = nullptr;
  m_owner = nullptr;
  return 1;
}

void CFlatField::OnFrame(uint8_t* data, uint32_t bytes) {
  // The default, sequentially consistent order of these atomics matters: either this call sees the
  // pause, or the waiting thread sees busy. Weaker ordering would let a table be replaced while in
  // use. Busy clears only after the last use of the table.
  m_busy = 1;
  if (!m_paused.load()) FlatFieldCorrect(m_geometry, m_table.data(), static_cast<int64_t>(m_table.size()), data, bytes);
  m_busy = 0;
}

int32_t CFlatField::Trampoline(void* context, uint8_t* frame, uint32_t bytes) {
  // The context is the engine pointer given at registration in Start.
  static_cast<CFlatField*>(context)->OnFrame(frame, bytes);
  return 0;
}

}  // namespace kp::capture
