#pragma once
// Records the live frames of a camera into an AVI file.
//
// Threads: Start, Stop and End come from the application's thread; HandOver
// from a camera's convert thread; the recorder's own writer thread encodes
// and writes. The hand-over passes one frame at a time: HandOver copies the
// frame into the hand-over slot and returns, and the next HandOver waits
// until the writer has taken that frame, so nothing is dropped and the live
// stream runs at the pace of the compressor and the disk. Nothing waits for
// a writer that is not running: before Start succeeds, after End or Stop,
// and after a write failure, HandOver returns at once.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pellcam/camera.h"
#include "pellcam/pellcam_export.h"

namespace pellcam {

class PELLCAM_API CAviRecorder : public CFrameRecorder {
 public:
  // A monotonic clock in nanoseconds; it stamps each frame as it is handed
  // over, and the file's frame rate is measured from those stamps.
  using Clock = std::function<int64_t()>;

  CAviRecorder();  // std::chrono::steady_clock
  explicit CAviRecorder(Clock clock);
  ~CAviRecorder() override;  // Stop()
  CAviRecorder(const CAviRecorder&) = delete;
  CAviRecorder& operator=(const CAviRecorder&) = delete;

  // Stops a running recording (as Stop does), then starts recording frames
  // of width x height pixels into the AVI file at `path`, compressed by the
  // compressor at `compressor` in AviCompressorNames() (outside the list:
  // uncompressed 24-bit frames). `rate` (frames per second, > 0) is the
  // file's rate until a measured one replaces it at Stop. The file is
  // written under `path` + ".part" and renamed to `path` by Stop. Returns
  // false promptly, with nothing running and no file left behind, when the
  // file cannot be created or the compressor refuses the size.
  bool Start(const std::string& path, int compressor, int width, int height, double rate);

  // One live frame: width x height pixels of blue, green, red, 3 bytes each,
  // rows packed, bottom row first. Copied before the call returns, so the
  // caller may change the frame at once. Waits while the writer has not yet
  // taken the previous frame. A frame of another size than the recording's
  // is left out.
  void HandOver(const uint8_t* frame, int width, int height) override;

  // No frame is accepted from now on; a waiting HandOver returns. The frames
  // already taken are still written. Stop completes the file.
  void End() override;

  // Ends the recording, writes the frames taken, completes the file and
  // renames it to the path given to Start. With two or more frames, the
  // file's frame time is their measured mean spacing; with fewer, the rate
  // given to Start stays. Returns true when a complete file now stands at the
  // path; false when no recording ran or writing failed (then the partial
  // file is removed). Must not be called from HandOver's thread while it
  // waits.
  bool Stop();

 private:
  struct Writer;
  void WriterLoop();

  Clock clock_;
  std::mutex control_;  // Start and Stop

  // Hand-over state, guarded by hand_.
  std::mutex hand_;
  std::condition_variable changed_;
  bool accepting_ = false;  // HandOver takes frames
  bool finishing_ = false;  // the writer ends once the slot is empty
  bool slot_full_ = false;
  bool failed_ = false;  // a write failed
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> slot_;
  int64_t frames_ = 0;
  int64_t first_ns_ = 0;
  int64_t last_ns_ = 0;

  std::unique_ptr<Writer> writer_;  // the open file; used by the writer thread
  std::thread thread_;
  std::string path_;
  std::string part_path_;
};

}  // namespace pellcam
