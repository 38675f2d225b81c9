// The camera SDK's raw movies (".kvi") through its playback calls: a movie
// opens only when its header agrees with itself and with the file's length,
// and then every frame position reads and converts.
#include "fuzz/fuzz_support.h"
#include "platform/korcamapi/korcamapi.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // AVI files take the FFmpeg path, which is not ours to fuzz.
  if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0) return 0;
  const std::string path = kp::fuzz::WriteInput(data, size, "input.kvi");
  KORCAM_MOVIE movie = korcam_movie_open(path.c_str());
  if (!movie) return 0;
  std::int32_t width = 0, height = 0, kind = -1, bits = 0;
  FUZZ_CHECK(korcam_movie_info(movie, &width, &height, &kind, &bits) == 1);
  FUZZ_CHECK(kind == KORCAM_MOVIE_RAW && (bits == 8 || bits == 16));
  std::int64_t count = 0;
  FUZZ_CHECK(korcam_movie_frame_count(movie, &count) == 1 && count >= 1);
  // Header, then count frames of width x height samples.
  const std::uint64_t frameBytes = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(bits / 8);
  FUZZ_CHECK(64 + frameBytes * std::uint64_t(count) == size);
  std::int64_t minutes = 0, seconds = 0, milliseconds = 0, microseconds = 0;
  FUZZ_CHECK(korcam_movie_duration(movie, &minutes, &seconds, &milliseconds, &microseconds) == 1);
  FUZZ_CHECK(minutes >= 0 && seconds >= 0 && milliseconds >= 0 && microseconds >= 0);
  // Seeking by the duration shown (the end) rests on a frame of the movie.
  FUZZ_CHECK(korcam_movie_seek_time(movie, minutes, seconds, milliseconds, microseconds) == 1);
  std::int64_t last = -1;
  FUZZ_CHECK(korcam_movie_frame_position(movie, &last) == 1 && last >= 0 && last < count);
  // Any time rests on a frame: the header's reserved bytes 48 .. 63 (the reader leaves them alone)
  // give the minutes and the microseconds of one more seek.
  std::int64_t far[2];
  std::memcpy(far, data + 48, sizeof far);
  FUZZ_CHECK(korcam_movie_seek_time(movie, far[0], 0, 0, far[1]) == 1);
  FUZZ_CHECK(korcam_movie_frame_position(movie, &last) == 1 && last >= 0 && last < count);
  std::vector<std::uint8_t> bgr(std::size_t(width) * std::size_t(height) * 3);
  for (std::int64_t at : {std::int64_t{0}, count - 1, count + 5, std::int64_t{-3}}) {
    FUZZ_CHECK(korcam_movie_seek_frame(movie, at) == 1);
    std::int64_t position = -1;
    FUZZ_CHECK(korcam_movie_frame_position(movie, &position) == 1);
    FUZZ_CHECK(position >= 0 && position < count);
    FUZZ_CHECK(korcam_movie_read_frame(movie, bgr.data()) == 1);
    FUZZ_CHECK(korcam_movie_time_position(movie, &minutes, &seconds, &milliseconds, &microseconds) == 1);
  }
  korcam_movie_close(movie);
  return 0;
}
