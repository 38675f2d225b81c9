#pragma once
// The ".kvi" raw movie container (layout in korcamapi.h, "movies"): its header, a checked reader and
// the writer the recording uses. No locking: one object per thread.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korcam {

constexpr uint32_t kKviHeaderBytes = 64;
constexpr uint32_t kKviFlagMosaic = 1;
constexpr uint32_t kKviFlagLowByteFirst = 2;

struct KviHeader {
  int32_t width = 0, height = 0;
  int32_t pixel_format = 0;  // 0 8-bit, 1 16-bit samples
  uint32_t flags = 0;
  float rate = 0;
  uint32_t frame_count = 0;
  uint32_t frame_bytes = 0;
  int32_t model_id = 0;
  uint32_t serial = 0;
};

// The 64 header bytes of h.
std::vector<uint8_t> EncodeKviHeader(const KviHeader& h);

// Reads and checks a movie: the header against itself and the file's length. Frames are read on
// demand.
class KviReader {
 public:
  KviReader() = default;
  ~KviReader();
  KviReader(const KviReader&) = delete;
  KviReader& operator=(const KviReader&) = delete;

  // False (and nothing open) for a missing, short, inconsistent or empty movie.
  bool Open(const std::string& path);
  const KviHeader& header() const { return header_; }
  // Frame index (0 .. count - 1) into out (frame_bytes bytes).
  bool ReadFrame(uint32_t index, uint8_t* out);

 private:
  std::FILE* file_ = nullptr;
  KviHeader header_;
};

// Writes a movie frame by frame into "<path>.part" beside the target, and puts it in the target's
// place when it is finished, so that a recording that cannot be written never costs the file that
// stood there. The count in the file follows every frame: a recording cut short (the process ended)
// still opens, under the ".part" name, with the frames it holds.
class KviWriter {
 public:
  ~KviWriter();  // closes an unfinished movie and leaves it under the ".part" name
  // Creates "<path>.part" (replacing a leftover one) and writes the header; path is not touched.
  // False, with nothing left behind, when the header cannot be written.
  bool Create(const std::string& path, const KviHeader& h);
  bool Append(const uint8_t* frame);
  // Rewrites the rate, closes and renames the movie over path. After a failed write the movie
  // still replaces path when it holds at least one frame (those written before the failure);
  // otherwise it is removed and path stays as it was. False when any write failed or path was not
  // replaced.
  bool Finish(float rate);
  // Closes and removes the unfinished movie; path stays as it was.
  void Discard();
  uint32_t frames() const { return header_.frame_count; }
  const KviHeader& header() const { return header_; }

 private:
  int fd_ = -1;
  std::string path_, scratch_;
  KviHeader header_;
  bool failed_ = false;
  bool consistent_ = true;  // the file's count matches the frames it holds
};

}  // namespace korcam
