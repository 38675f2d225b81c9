// korcam_record_movie: stream frames into a ".kvi" file from the camera's delivery thread.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "platform/korcamapi/api_support.h"
#include "platform/korcamapi/kvi.h"

namespace korcam {
namespace {

// One recording in progress. The delivery thread gets a plain pointer to it as callback context,
// so it must outlive the callback: the shared_ptr in g_recordings, and later the one in Stop,
// keeps it until the callback is removed.
struct Recording {
  KORCAM_HANDLE camera = nullptr;
  std::string path;
  int32_t callback_id = -1;
  float format_rate = 0;
  std::mutex mutex;  // guards the members below (the delivery thread writes them)
  KviWriter writer;
  Clock::time_point first, last;
};

std::mutex g_recordings_mutex;  // guards g_recordings
std::map<KORCAM_HANDLE, std::shared_ptr<Recording>> g_recordings;

// Called for each stream frame. A frame of another size than the header states is left out, as the
// file's frames all have the same length; recording goes on with the next one that fits.
int32_t OnFrame(void* context, uint8_t* frame, uint32_t bytes) {
  auto* r = static_cast<Recording*>(context);
  std::lock_guard lock(r->mutex);
  if (bytes != r->writer.header().frame_bytes) return 0;  // the format changed under the recording
  const auto now = Clock::now();
  // Times are noted only for frames that were stored, so that first and last match the frame count
  // from which Stop works out the rate.
  if (r->writer.Append(frame)) {
    if (r->writer.frames() == 1) r->first = now;
    r->last = now;
  }
  return 0;
}

int32_t Fail(int32_t code) {
  set_last_error(code);
  return 0;
}

int32_t Start(KORCAM_HANDLE camera, int32_t mode, const char* path, KORCAM_WINDOW window) {
  if (!api::camera_of(camera)) return 0;
  if (!path || !*path) return Fail(KORCAM_ERR_INVALID_ARGUMENT);
  {
    std::lock_guard lock(g_recordings_mutex);
    if (g_recordings.count(camera)) return Fail(KORCAM_ERR_BUSY);
  }
  KORCAM_FRAME_FORMAT f{};
  float rate = 0;
  if (!korcam_get_format(camera, &f, &rate)) return 0;
  float colour = 0;
  uint32_t colour_flags = 0;
  korcam_get_property(camera, KORCAM_PROP_COLOUR, &colour, &colour_flags);
  KORCAM_VERSION version{};
  korcam_camera_versions(camera, &version);

  KviHeader h;
  // The header holds the size after subsampling: 2592 by 1944 with a factor of 2 is stored as 1296
  // by 972. A factor of 0 counts as 1 and avoids a division by zero.
  h.width = f.width / (f.subsample_x ? f.subsample_x : 1);
  h.height = f.height / (f.subsample_y ? f.subsample_y : 1);
  h.pixel_format = f.pixel_format == KORCAM_PIXEL_GREY16 ? 1 : 0;
  h.flags =
      (colour != 0 ? kKviFlagMosaic : 0) | ((colour_flags & KORCAM_FLAG_LOW_BYTE_FIRST) ? kKviFlagLowByteFirst : 0);
  h.rate = rate > 0 ? rate : 1.0f;
  // One byte per pixel for format 0 and two for format 1: 1296 by 972 at 16 bits is 2519424 bytes.
  // OnFrame compares each frame with this number.
  h.frame_bytes = static_cast<uint32_t>(h.width) * static_cast<uint32_t>(h.height) * (h.pixel_format + 1);
  h.model_id = static_cast<int32_t>(version.model_id);
  h.serial = version.serial;

  auto r = std::make_shared<Recording>();
  r->camera = camera;
  r->path = path;
  r->format_rate = h.rate;
  // The order matters: the file exists before the callback is added, because OnFrame may write at
  // once, and the callback is added before the stream starts, so that the first frames are not
  // missed.
  if (!r->writer.Create(path, h)) return Fail(KORCAM_ERR_FILE);
  r->callback_id = korcam_add_stream_callback(camera, &OnFrame, r.get());
  const int32_t stream = mode == KORCAM_MOVIE_RECORD_WINDOW ? KORCAM_STREAM_WINDOW : KORCAM_STREAM_START;
  if (r->callback_id < 0 ||
      !korcam_stream_control(camera, stream, mode == KORCAM_MOVIE_RECORD_WINDOW ? window : nullptr)) {
    // Read before the cleanup, whose calls could replace the error. The callback goes before
    // Discard, so no frame is written to a discarded file.
    const int32_t error = korcam_last_error();
    if (r->callback_id >= 0) korcam_remove_stream_callback(camera, r->callback_id);
    r->writer.Discard();
    return Fail(error ? error : KORCAM_ERR_NOT_STREAMING);
  }
  std::lock_guard lock(g_recordings_mutex);
  g_recordings[camera] = std::move(r);
  return 1;
}

int32_t Stop(KORCAM_HANDLE camera) {
  std::shared_ptr<Recording> r;
  {
    std::lock_guard lock(g_recordings_mutex);
    auto it = g_recordings.find(camera);
    if (it == g_recordings.end()) return Fail(KORCAM_ERR_NOT_RECORDING);
    r = it->second;
    // Taken out of the map under the lock, so a second stop finds no recording, while r keeps the
    // object alive for the frame that may still be in delivery.
    g_recordings.erase(it);
  }
  // Removal waits for a frame being written; the handle may already be closed (then it is gone).
  korcam_remove_stream_callback(camera, r->callback_id);
  korcam_stream_control(camera, KORCAM_STREAM_STOP, nullptr);
  std::lock_guard lock(r->mutex);
  float rate = r->format_rate;
  const uint32_t n = r->writer.frames();
  // n frames span n - 1 intervals: 31 frames over 4 s make 7.5 frames per second. With fewer than
  // two frames or no time between them nothing can be measured, and the rate from the camera's
  // format stays.
  if (n >= 2) {
    const double seconds = std::chrono::duration<double>(r->last - r->first).count();
    if (seconds > 0) rate = static_cast<float>((n - 1) / seconds);
  }
  if (!r->writer.Finish(rate)) return Fail(KORCAM_ERR_FILE);
  return 1;
}

}  // namespace
}  // namespace korcam

int32_t korcam_record_movie(KORCAM_HANDLE camera, int32_t mode, const char* path, KORCAM_WINDOW window) {
  switch (mode) {
    case KORCAM_MOVIE_STOP:
      return korcam::Stop(camera);
    case KORCAM_MOVIE_RECORD:
    case KORCAM_MOVIE_RECORD_WINDOW:
      return korcam::Start(camera, mode, path, window);
    default:
      korcam::set_last_error(KORCAM_ERR_INVALID_ARGUMENT);
      return 0;
  }
}
