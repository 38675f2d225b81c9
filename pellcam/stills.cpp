// Normal stills: frames of the full sensor averaged in 8 or 16 bits, converted,
// mapped, stamped and binned; the still exposure, the JPEG quality and the
// image-file writer.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "pellcam/camera.h"
#include "pellcam/internal.h"

namespace pellcam {

namespace {

// Frame sums are 32-bit: 65536 frames of 16-bit samples still fit.
constexpr int kMostShots = 65536;

// Each output pixel and channel is the integer mean of the f x f block at the
// same place; rows of `srcWidth` pixels in, of `width` pixels out.
template <typename T>
void Bin(const T* src, int srcWidth, int f, T* dst, int width, int height) {
  // Output rows are packed, without padding. The caller keeps width * f within srcWidth and height
  // * f within the source height, since no bounds are checked here.
  const size_t outRow = static_cast<size_t>(width) * 3;
  if (f == 1) {
    for (int y = 0; y < height; ++y)
      std::memcpy(dst + y * outRow, src + static_cast<size_t>(y) * srcWidth * 3, outRow * sizeof(T));
    return;
  }
  // One output row of 32-bit sums serves the whole picture. Even a 4 x 4 block of 16-bit samples,
  // 16 * 65535, is far below the limit.
  std::vector<uint32_t> acc(outRow);
  const uint32_t n = static_cast<uint32_t>(f * f);
  for (int y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0u);
    for (int dy = 0; dy < f; ++dy) {
      // Source rows advance by the full srcWidth, so columns to the right of the last whole block
      // are skipped.
      const T* row = src + static_cast<size_t>(y * f + dy) * srcWidth * 3;
      for (int x = 0; x < width; ++x) {
        const T* block = row + static_cast<size_t>(x) * f * 3;
        uint32_t* a = acc.data() + static_cast<size_t>(x) * 3;
        for (int dx = 0; dx < f; ++dx) {
          a[0] += block[dx * 3];
          a[1] += block[dx * 3 + 1];
          a[2] += block[dx * 3 + 2];
        }
      }
    }
    T* out = dst + y * outRow;
    // The division truncates: with f = 2, a block of 10, 11, 11 and 11 sums to 43 and gives 10.
    for (size_t i = 0; i < outRow; ++i) out[i] = static_cast<T>(acc[i] / n);
  }
}

}  // namespace

// ---- steps of a normal still ----

int CPellixVision::_suspend_stream(int snapshot, int sixteenBit) {
  // The stream stands still before the format changes. Snapshot stills leave the stream format
  // alone and carry their own in the snapshot record, so nothing needs saving for them.
  korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
  if (snapshot) return 1;
  // Kept for _restore_stream(), which puts this format and rate back after the still.
  korcam_get_format(camera, &saved_format, &saved_rate);
  const KORCAM_FRAME_FORMAT f = _sensor(sixteenBit);
  const float rate = rate_switch == 3 ? 10.0f : rate_switch ? fast_rate : 1000.0f;
  // A camera that refuses the format would deliver frames of another size.
  return korcam_set_format(camera, &f, rate) ? 1 : 0;
}

// Prepares the camera for the frames that _form() reads. When preview and still use different
// modes, the readout speed of the preview's mode is copied to the still's mode's property or the
// reverse, and leave_grab_whole_mode() undoes it. Null exposure or gain means the current
// parameter.
int CPellixVision::enter_grab_whole_mode(int previewWasSnapshot, int snapshot, int sixteenBit, const float* exposure,
                                         const float* gain) {
  // Both properties are read even if the first read fails. A speed is changed only when both are
  // known, because the old value is needed to put it back.
  auto readSpeeds = [this] {
    speed_read_126 = korcam_get_property(camera, KORCAM_PROP_STILL_READOUT_SPEED, &speed_126, nullptr) ? 1 : 0;
    speed_read_106 = korcam_get_property(camera, KORCAM_PROP_READOUT_SPEED, &speed_106, nullptr) ? 1 : 0;
    return speed_read_126 && speed_read_106;
  };
  if (snapshot) {
    if (!previewWasSnapshot && rate_switch != 3 && readSpeeds())
      korcam_set_property(camera, KORCAM_PROP_READOUT_SPEED, speed_126, kWrite);
    // The snapshot record carries exposure and gain itself, so this path leaves the camera's
    // exposure and gain properties untouched.
    const KORCAM_SNAPSHOT s = _snapshot(exposure, gain, 1, sixteenBit);
    return korcam_fast_frames_begin(camera, &s) ? 1 : 0;
  }
  if (previewWasSnapshot && rate_switch != 3 && readSpeeds())
    korcam_set_property(camera, KORCAM_PROP_STILL_READOUT_SPEED, speed_106, kWrite);
  korcam_set_property(camera, KORCAM_PROP_EXPOSURE, exposure ? *exposure : Ld(parameters.exposure), kWrite);
  korcam_set_property(camera, KORCAM_PROP_GAIN, gain ? *gain : Ld(parameters.gain), kWrite);
  korcam_stream_control(camera, KORCAM_STREAM_START, nullptr);
  korcam_take_video(camera, 2, nullptr);
  return 1;
}

// Reads the frames, averages them in place in the raw buffer, converts the full sensor picture,
// and bins last. Returns 0 as soon as a frame or a conversion fails, leaving width and height as
// they were.
int CPellixVision::_form(uint8_t* rgb24, uint8_t* rgb48, int* width, int* height, int snapshot, int shots, int factor) {
  const int W = sensor_width, H = sensor_height;
  const size_t n = static_cast<size_t>(W) * H;
  const bool sixteen = rgb48 != nullptr;
  uint8_t* raw = still_buffer.data();
  auto take = [&] { return (snapshot ? korcam_fast_frame_read(camera, raw) : korcam_take_video(camera, 1, raw)) != 0; };

  // Every frame must arrive: a still is never made of an earlier buffer.
  if (!take()) return 0;
  // A count of 1 or less takes this branch's other way: the single frame already read is used as
  // it is.
  if (shots > 1) {
    uint32_t* sum = sum_buffer.data();
    const double count = shots;
    if (sixteen) {
      auto* samples = reinterpret_cast<uint16_t*>(raw);
      // Samples that arrive high byte first are swapped before adding and the mean is swapped
      // back, so the conversion sees the byte order the camera delivered.
      const bool low = LowByteFirst(camera);
      // The first pass overwrites the sums left by an earlier still, which saves a separate
      // clearing pass.
      auto add = [&](bool first) {
        if (low) {
          for (size_t i = 0; i < n; ++i) sum[i] = (first ? 0u : sum[i]) + samples[i];
        } else {
          for (size_t i = 0; i < n; ++i) sum[i] = (first ? 0u : sum[i]) + Swap(samples[i]);
        }
      };
      add(true);
      for (int s = 1; s < shots; ++s) {
        if (!take()) return 0;
        add(false);
      }
      for (size_t i = 0; i < n; ++i) {
        // Sums reach 65536 * 65535 = 4294901760, more than a float can hold exactly, hence the
        // double.
        const auto mean = static_cast<uint16_t>(static_cast<double>(sum[i]) / count);
        samples[i] = low ? mean : Swap(mean);
      }
    } else {
      for (size_t i = 0; i < n; ++i) sum[i] = raw[i];
      for (int s = 1; s < shots; ++s) {
        if (!take()) return 0;
        for (size_t i = 0; i < n; ++i) sum[i] += raw[i];
      }
      // Sums of 8-bit samples stay below 2^24: a float quotient truncates to the exact integer mean.
      const float shotsF = static_cast<float>(shots);
      for (size_t i = 0; i < n; ++i)
        raw[i] = static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(sum[i])) / shotsF));
    }
  }

  // The output size is the binned size rounded down to a multiple of 8: 1300 columns at factor 3
  // give 433, then 432. The columns and rows left over at the right and at the end are dropped.
  const int outW = W / factor / 8 * 8;
  const int outH = H / factor / 8 * 8;
  const KORCAM_CONVERSION c = _conversion(1, 1);
  const bool stamp = overlay && overlay->loaded && overlay->on_capture;
  if (sixteen) {
    auto* work = reinterpret_cast<uint16_t*>(work_buffer.data());
    if (!korcam_convert_rgb48(camera, work, raw, W, H, 1, &c)) return 0;
    // The table comes before the overlay, so the stamp keeps its own colours, and both come before
    // binning, so the stamp shrinks with the picture.
    if (lut) lut->Map16(W * H, work);
    if (stamp) overlay->Apply(W, H, 0, 0, W, H, work);
    auto* out48 = reinterpret_cast<uint16_t*>(rgb48);
    Bin(work, W, factor, out48, outW, outH);
    const size_t samples = static_cast<size_t>(outW) * outH * 3;
    // The 8-bit picture is the high byte of each 16-bit sample, so 0x12FF becomes 0x12 without
    // rounding.
    for (size_t i = 0; i < samples; ++i) rgb24[i] = static_cast<uint8_t>(out48[i] >> 8);
  } else {
    uint8_t* work = work_buffer.data();
    if (!korcam_convert_rgb24(camera, work, raw, W, H, 0, &c)) return 0;
    if (lut) lut->Map08(W * H, work);
    if (stamp) overlay->Apply(W, H, 0, 0, W, H, work, CBitmapOverlay::kUnitSlot);
    Bin(work, W, factor, rgb24, outW, outH);
  }
  if (width) *width = outW;
  if (height) *height = outH;
  return 1;
}

// Mirrors enter_grab_whole_mode(): each speed property gets back the value read there, and the
// video path also rewrites exposure and gain, so values passed for one still do not stay in the
// preview.
void CPellixVision::leave_grab_whole_mode(int previewWasSnapshot, int snapshot) {
  const bool speeds = speed_read_126 && speed_read_106 && rate_switch != 3;
  if (snapshot) {
    korcam_fast_frames_end(camera);
    if (!previewWasSnapshot && speeds) korcam_set_property(camera, KORCAM_PROP_READOUT_SPEED, speed_106, kWrite);
    return;
  }
  korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
  if (previewWasSnapshot && speeds) korcam_set_property(camera, KORCAM_PROP_STILL_READOUT_SPEED, speed_126, kWrite);
  korcam_set_property(camera, KORCAM_PROP_EXPOSURE, Ld(parameters.exposure), kWrite);
  korcam_set_property(camera, KORCAM_PROP_GAIN, Ld(parameters.gain), kWrite);
}

// A snapshot still never changed the stream format, so there the stream is just started again.
void CPellixVision::_restore_stream(int snapshot) {
  if (!snapshot) korcam_set_format(camera, &saved_format, saved_rate);
  korcam_stream_control(camera, KORCAM_STREAM_START, nullptr);
}

// Takes one still under the camera lock: preview snapshot mode off, stream stopped, mode entered,
// picture formed, then everything undone in reverse order. rgb24 is required; a non-null rgb48
// selects 16-bit capture and fills both buffers.
int CPellixVision::_grab_whole(int* width, int* height, int shots, int factor, float* exposure, float* gain,
                               uint8_t* rgb24, uint8_t* rgb48, int snapshot) {
  // Cleared before any check, so a caller sees a size of 0 x 0 whenever the still fails.
  if (width) *width = 0;
  if (height) *height = 0;
  // Binning beyond 4 is not offered; 0 or less has no meaning.
  if (factor < 1 || factor > 4 || shots > kMostShots || !rgb24 || !camera || still_buffer.empty()) return 0;
  const int sixteen = rgb48 ? 1 : 0;
  int ok = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(camera_lock);
    const int wasSnapshot = snapshot_preview;
    if (wasSnapshot) PreviewInSnapshotMode(0);
    // Speeds are written back only if both flags are set. Clearing them keeps values read for an
    // earlier still from being written now.
    speed_read_126 = speed_read_106 = 0;
    ok = _suspend_stream(snapshot, sixteen);
    if (ok) ok = enter_grab_whole_mode(wasSnapshot, snapshot, sixteen, exposure, gain);
    if (ok) ok = _form(rgb24, rgb48, width, height, snapshot, shots, factor);
    // Runs after a failed step as well, so that the preview comes back whatever became of the
    // still.
    leave_grab_whole_mode(wasSnapshot, snapshot);
    _restore_stream(snapshot);
    if (wasSnapshot) PreviewInSnapshotMode(1);
  }
  YieldAfterUnlock();
  return ok;
}

// ---- small still settings and files ----

void CPellixVision::StillExposure(float ms) {
  korcam_set_property(camera, KORCAM_PROP_STILL_EXPOSURE, ms, kWrite);
  // The wait is the exposure plus 3 seconds: 500 ms gives 3500 ms. Set both together, or a long
  // exposure could outlast its timeout.
  korcam_set_timeout(camera, KORCAM_TIMEOUT_STILL, ms + 3000.0f);
}

// Index 0 and any index outside 1 to 4 give 99.
void CPellixVision::JpegQuality(int index) {
  float quality = 99.0f;
  switch (index) {
    case 1:
      quality = 95.0f;
      break;
    case 2:
      quality = 85.0f;
      break;
    case 3:
      quality = 70.0f;
      break;
    case 4:
      quality = 50.0f;
      break;
    default:
      break;
  }
  korcam_set_property(camera, KORCAM_PROP_JPEG_QUALITY, quality, kWrite);
}

namespace {

// Any depth other than 32 or 48 is treated as 24 bits.
int32_t PixelFormatOf(int bitsPerPixel) {
  return bitsPerPixel == 32 ? KORCAM_PIXEL_RGB32 : bitsPerPixel == 48 ? KORCAM_PIXEL_RGB48 : KORCAM_PIXEL_RGB24;
}

}  // namespace

void CPellixVision::SaveKorvaneBitmap(int bitsPerPixel, int width, int height, uint8_t* data, const char* path) {
  korcam_save_camera_image(camera, width, height, PixelFormatOf(bitsPerPixel), data, path);
}

// Needs no camera handle, unlike the member of the same name.
void SaveKorvaneBitmap(int bitsPerPixel, int width, int height, uint8_t* data, const char* path) {
  korcam_save_image_file(width, height, PixelFormatOf(bitsPerPixel), data, path);
}

}  // namespace pellcam
