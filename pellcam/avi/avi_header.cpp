/*
 * Corrects the timing fields of a finished AVI file in place. Both header blocks are read whole,
 * changed in memory and written back only after their tags and the stream length have been
 * checked.
 */
#include "pellcam/avi/avi_header.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/rational.h>
}

namespace pellcam {

namespace {

constexpr size_t kBlock = 56;

// Assembled byte by byte, so the result does not depend on the host's byte order.
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

bool ReadAt(FILE* f, long offset, uint8_t* out, size_t n) {
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// The seek is also what C requires between reading and writing on one update stream.
bool WriteAt(FILE* f, long offset, const uint8_t* in, size_t n) {
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(in, 1, n, f) == n;
}

bool Tag(const uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

}  // namespace

bool PatchAviHeaders(const std::string& path, uint64_t num, uint64_t den) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) return false;
  uint8_t riff[12], avihTag[4], strhTag[4], avih[kBlock], strh[kBlock];
  bool ok = ReadAt(f, 0, riff, sizeof riff) && Tag(riff, "RIFF") && Tag(riff + 8, "AVI ") &&
            ReadAt(f, kAviMainHeaderOffset - 8, avihTag, 4) && Tag(avihTag, "avih") &&
            ReadAt(f, kAviStreamHeaderOffset - 8, strhTag, 4) && Tag(strhTag, "strh") &&
            ReadAt(f, kAviMainHeaderOffset, avih, kBlock) && ReadAt(f, kAviStreamHeaderOffset, strh, kBlock);
  const uint32_t length = ok ? Get32(strh + kStrhLength) : 0;
  if (!ok || length == 0) {
    std::fclose(f);
    return false;
  }

  // For example, 40000 us per frame x 50 frames over a stream length of 100 gives 2000000 /
  // 100000000, which is 0.02 s.
  if (num == 0 || den == 0) {
    num = uint64_t(Get32(avih + kAvihMicroSecPerFrame)) * Get32(avih + kAvihTotalFrames);
    den = uint64_t(1000000) * length;
  }
  if (num != 0) {
    // Reduce to what av_reduce takes, keeping the ratio.
    while (num > uint64_t(INT64_MAX) || den > uint64_t(INT64_MAX)) {
      num >>= 1;
      den >>= 1;
    }
    // A frame time past 2^63 over a small divisor shifts the divisor to 0: the
    // fields then take their largest values instead of dividing by zero.
    if (den == 0) den = 1;
    // Adding den / 2 rounds to the nearest microsecond; 128 bits are needed because num may be
    // near 2^63 before the multiplication.
    const unsigned __int128 us = (static_cast<unsigned __int128>(num) * 1000000 + den / 2) / den;
    Put32(avih + kAvihMicroSecPerFrame, us > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(us));
    int scale = 0, rate = 0;
    // A frame time of 0.02 s becomes scale 1 and rate 50. One too small for a 31-bit fraction can
    // reduce to 0, and then the old fields stay.
    av_reduce(&scale, &rate, static_cast<int64_t>(num), static_cast<int64_t>(den), INT32_MAX);
    if (scale > 0 && rate > 0) {
      Put32(strh + kStrhScale, static_cast<uint32_t>(scale));
      Put32(strh + kStrhRate, static_cast<uint32_t>(rate));
    }
  }
  Put32(avih + kAvihTotalFrames, length);

  ok = WriteAt(f, kAviMainHeaderOffset, avih, kBlock) && WriteAt(f, kAviStreamHeaderOffset, strh, kBlock);
  // fclose writes out buffered bytes, so its failure counts as a failed write.
  return (std::fclose(f) == 0) && ok;
}

}  // namespace pellcam
