// The SDK's conversions of raw frames made by a camera.

#include "platform/korcamapi/api_support.h"

using korcam::Output;
using korcam::api::camera_of;
using korcam::api::finish;

namespace {

// Common path of the four conversions below, which differ only in the Output they pass. Any
// nonzero source_16bit means 16-bit samples. The two buffers are handed on without their sizes, so
// the caller must match them to width, height and format.
int32_t convert(KORCAM_HANDLE camera, void* destination, const void* source, int32_t width, int32_t height,
                int32_t source_16bit, const KORCAM_CONVERSION* conversion, Output out) {
  auto d = camera_of(camera);
  if (!d) return 0;
  // Tested after the handle, so with both wrong the last error names the handle.
  if (!conversion) return finish(KORCAM_ERR_INVALID_ARGUMENT);
  return finish(d->convert(source, width, height, source_16bit != 0, *conversion, out, destination));
}

}  // namespace

extern "C" {

int32_t korcam_convert_rgb24(KORCAM_HANDLE camera, void* destination, const void* source, int32_t width, int32_t height,
                             int32_t source_16bit, const KORCAM_CONVERSION* conversion) {
  // The output is Output::Bgr24: in spite of the function's name, blue is the first byte of each
  // pixel.
  return convert(camera, destination, source, width, height, source_16bit, conversion, Output::Bgr24);
}

int32_t korcam_convert_rgb48(KORCAM_HANDLE camera, void* destination, const void* source, int32_t width, int32_t height,
                             int32_t source_16bit, const KORCAM_CONVERSION* conversion) {
  // Blue comes first here too, with 16 bits per channel.
  return convert(camera, destination, source, width, height, source_16bit, conversion, Output::Bgr48);
}

int32_t korcam_convert_grey8(KORCAM_HANDLE camera, void* destination, const void* source, int32_t width, int32_t height,
                             int32_t source_16bit, const KORCAM_CONVERSION* conversion) {
  return convert(camera, destination, source, width, height, source_16bit, conversion, Output::Grey8);
}

int32_t korcam_convert_grey16(KORCAM_HANDLE camera, void* destination, const void* source, int32_t width,
                              int32_t height, int32_t source_16bit, const KORCAM_CONVERSION* conversion) {
  // Takes 8-bit or 16-bit sources alike; source_16bit describes the input, while the Output fixes
  // the result's depth.
  return convert(camera, destination, source, width, height, source_16bit, conversion, Output::Grey16);
}

int32_t korcam_process_raw_frame(KORCAM_HANDLE camera, void* raw, const KORCAM_FRAME_INFO* info) {
  auto d = camera_of(camera);
  if (!d) return 0;
  if (!info) return finish(KORCAM_ERR_INVALID_ARGUMENT);
  // Takes no destination and no conversion settings: the frame's description comes from info
  // alone, which therefore must not be null.
  return finish(d->process_raw(raw, *info));
}

}  // extern "C"
