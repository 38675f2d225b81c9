// The SDK spy: these definitions come before the simulated SDK's for the console's code linked into
// this program; each records the call and passes it on.
#include "capture/main/sdk_spy.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace kp::capture::test {

// Built on the first call, and C++ makes that first construction safe when several threads arrive
// at once. The wrappers below and the tests share this one instance, so refusals set by a test
// reach the next SDK call.
SdkSpy& SdkSpy::Get() {
  static SdkSpy spy;
  return spy;
}

// Unused refusals and the observer go too, so a count left at 1 cannot refuse a call that comes
// after the reset.
void SdkSpy::Clear() {
  std::lock_guard guard(m_mutex);
  m_calls.clear();
  m_frames.clear();
  failSetFormat = 0;
  failSave = 0;
  observer = nullptr;
}

// Returns a copy made under the lock, so the caller can walk it while further calls are being
// recorded.
std::vector<SpyCall> SdkSpy::Calls() {
  std::lock_guard guard(m_mutex);
  return m_calls;
}

// Filters the copy from Calls(), which does the locking; holding m_mutex here as well would
// deadlock, since it is not recursive. Names are the short ones the wrappers give, such as
// "set_format"; "korcam_set_format" finds nothing.
std::vector<SpyCall> SdkSpy::Calls(const std::string& fn) {
  std::vector<SpyCall> out;
  for (const SpyCall& c : Calls())
    if (c.fn == fn) out.push_back(c);
  return out;
}

std::vector<std::vector<uint8_t>> SdkSpy::Frames() {
  std::lock_guard guard(m_mutex);
  return m_frames;
}

// The inner block releases the mutex before the observer runs, so an observer may itself call
// Calls() or a wrapped SDK function. The call is already in the list by then.
void SdkSpy::Record(const SpyCall& call) {
  {
    std::lock_guard guard(m_mutex);
    m_calls.push_back(call);
  }
  if (observer) observer(call);
}

// Copies the bytes, so the stored frame stays as it was when the caller reuses its buffer. A size
// of 0 still adds an empty entry.
void TapFrame(const void* data, size_t bytes) {
  SdkSpy& spy = SdkSpy::Get();
  std::lock_guard guard(spy.m_mutex);
  const auto* p = static_cast<const uint8_t*>(data);
  spy.m_frames.emplace_back(p, p + bytes);
}

namespace {

// RTLD_NEXT starts the search after the object that holds this code; an ordinary lookup could find
// the wrapper again and recurse without end. F must match the function's real signature, as the
// cast checks nothing.
template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Size of one frame in the camera's present format: 640 x 480 with both subsample values 2 in
// GREY16 gives 320 * 240 * 2 = 153600. A failed query or a zero divisor gives 0.
size_t FrameBytes(KORCAM_HANDLE camera) {
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  using Fn = int32_t (*)(KORCAM_HANDLE, KORCAM_FRAME_FORMAT*, float*);
  static const Fn get = Next<Fn>("korcam_get_format");
  if (!get(camera, &f, &rate) || f.subsample_x == 0 || f.subsample_y == 0) return 0;
  return static_cast<size_t>(f.width / f.subsample_x) * static_cast<size_t>(f.height / f.subsample_y) *
         (f.pixel_format == KORCAM_PIXEL_GREY16 ? 2 : 1);
}

// A call of the given function with its first arguments; the rest stay as
// the record's defaults.
SpyCall Call(const char* fn, int32_t id = 0, float value = 0, uint32_t flags = 0) {
  SpyCall c;
  c.fn = fn;
  c.id = id;
  c.value = value;
  c.flags = flags;
  return c;
}

}  // namespace
}  // namespace kp::capture::test

using kp::capture::test::Call;
using kp::capture::test::Next;
using kp::capture::test::SdkSpy;
using kp::capture::test::SpyCall;

extern "C" {

int32_t korcam_set_property(KORCAM_HANDLE camera, int32_t id, float value, uint32_t flags) {
  using Fn = int32_t (*)(KORCAM_HANDLE, int32_t, float, uint32_t);
  static const Fn real = Next<Fn>("korcam_set_property");
  // The real call comes first, so the record carries its result and an observer sees the camera
  // after the change.
  const int32_t r = real(camera, id, value, flags);
  SpyCall c = Call("set_property", id, value, flags);
  c.result = r;
  SdkSpy::Get().Record(c);
  return r;
}

int32_t korcam_set_format(KORCAM_HANDLE camera, const KORCAM_FRAME_FORMAT* format, float rate) {
  using Fn = int32_t (*)(KORCAM_HANDLE, const KORCAM_FRAME_FORMAT*, float);
  static const Fn real = Next<Fn>("korcam_set_format");
  SdkSpy& spy = SdkSpy::Get();
  SpyCall c = Call("set_format", 0, rate);
  // A null format is still passed on; the record then keeps its zeroed format.
  if (format) c.format = *format;
  int32_t r = 0;
  // A refused call never reaches the SDK, so the camera keeps its format and the caller gets 0.
  // With the count at 2, the next two calls are refused and the third goes through.
  if (spy.failSetFormat > 0) {
    --spy.failSetFormat;
  } else {
    r = real(camera, format, rate);
  }
  c.result = r;
  spy.Record(c);
  return r;
}

int32_t korcam_stream_control(KORCAM_HANDLE camera, int32_t mode, KORCAM_WINDOW window) {
  using Fn = int32_t (*)(KORCAM_HANDLE, int32_t, KORCAM_WINDOW);
  static const Fn real = Next<Fn>("korcam_stream_control");
  const int32_t r = real(camera, mode, window);
  // The mode is kept in id; the window is not recorded.
  SpyCall c = Call("stream", mode);
  c.result = r;
  SdkSpy::Get().Record(c);
  return r;
}

int32_t korcam_reset_camera(KORCAM_HANDLE camera) {
  using Fn = int32_t (*)(KORCAM_HANDLE);
  static const Fn real = Next<Fn>("korcam_reset_camera");
  const int32_t r = real(camera);
  SpyCall c = Call("reset");
  c.result = r;
  SdkSpy::Get().Record(c);
  return r;
}

int32_t korcam_set_timeout(KORCAM_HANDLE camera, int32_t which, float ms) {
  using Fn = int32_t (*)(KORCAM_HANDLE, int32_t, float);
  static const Fn real = Next<Fn>("korcam_set_timeout");
  SpyCall c = Call("set_timeout", which, ms);
  c.result = real(camera, which, ms);
  SdkSpy::Get().Record(c);
  return c.result;
}

int32_t korcam_take_video(KORCAM_HANDLE camera, int32_t n, void* buffer) {
  using Fn = int32_t (*)(KORCAM_HANDLE, int32_t, void*);
  static const Fn real = Next<Fn>("korcam_take_video");
  const int32_t r = real(camera, n, buffer);
  // Calls with a null buffer, or that failed, have no pixels to copy and are only recorded.
  if (r && buffer) {
    const size_t bytes = kp::capture::test::FrameBytes(camera);
    // The n frames lie back to back, frame i at i * bytes. They are stored before the call is
    // recorded, so an observer already finds them in Frames().
    for (int32_t i = 0; i < n; ++i) kp::capture::test::TapFrame(static_cast<uint8_t*>(buffer) + i * bytes, bytes);
  }
  SpyCall c = Call("take_video", n);
  c.result = r;
  SdkSpy::Get().Record(c);
  return r;
}

int32_t korcam_save_camera_image(KORCAM_HANDLE camera, int32_t width, int32_t height, int32_t pixel_format,
                                 const void* data, const char* path) {
  using Fn = int32_t (*)(KORCAM_HANDLE, int32_t, int32_t, int32_t, const void*, const char*);
  static const Fn real = Next<Fn>("korcam_save_camera_image");
  SdkSpy& spy = SdkSpy::Get();
  SpyCall c = Call("save", pixel_format);
  // A std::string must not be built from a null pointer, so a null path is recorded as empty.
  c.path = path ? path : "";
  c.format.width = width;
  c.format.height = height;
  int32_t r = 0;
  // A refused save writes no file, yet it is recorded with its path and result 0.
  if (spy.failSave > 0) {
    --spy.failSave;
  } else {
    r = real(camera, width, height, pixel_format, data, path);
  }
  c.result = r;
  spy.Record(c);
  return r;
}

int32_t korcam_shift_capture(KORCAM_HANDLE camera, const KORCAM_FRAME_FORMAT* format, void* rgb24, int32_t subframes,
                             KORCAM_PROGRESS_CALLBACK progress, void* context) {
  using Fn = int32_t (*)(KORCAM_HANDLE, const KORCAM_FRAME_FORMAT*, void*, int32_t, KORCAM_PROGRESS_CALLBACK, void*);
  static const Fn real = Next<Fn>("korcam_shift_capture");
  const int32_t r = real(camera, format, rgb24, subframes, progress, context);
  // The subframe count goes into id. The finished picture in rgb24 is not added to the stored
  // frames.
  SpyCall c = Call("shift", subframes);
  if (format) c.format = *format;
  c.result = r;
  SdkSpy::Get().Record(c);
  return r;
}

int32_t korcam_take_snapshot(KORCAM_HANDLE camera, const KORCAM_SNAPSHOT* snapshot, void* buffer) {
  using Fn = int32_t (*)(KORCAM_HANDLE, const KORCAM_SNAPSHOT*, void*);
  static const Fn real = Next<Fn>("korcam_take_snapshot");
  const int32_t r = real(camera, snapshot, buffer);
  SpyCall c = Call("snapshot");
  if (snapshot) c.snapshot = *snapshot;
  if (r && snapshot) {
    const KORCAM_FRAME_FORMAT& f = snapshot->format;
    // The size follows the format in the request, not the camera's present one. A subsample of 0
    // counts as 1 here, whereas FrameBytes gives up on it.
    const size_t bytes = static_cast<size_t>(f.width / std::max<int>(f.subsample_x, 1)) *
                         (f.height / std::max<int>(f.subsample_y, 1)) * (f.pixel_format == KORCAM_PIXEL_GREY16 ? 2 : 1);
    kp::capture::test::TapFrame(buffer, bytes);
  }
  c.result = r;
  SdkSpy::Get().Record(c);
  return r;
}

}  // extern "C"
