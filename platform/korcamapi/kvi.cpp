/*
 * Encodes, checks and reads raw movie files, and writes them through a scratch file that is
 * renamed at the end. The writer's path is Create, then Append per frame, then Finish or Discard;
 * the frame count it keeps in its header also gives the offset of the next frame. The reader takes
 * its header from the file once in Open, and ReadFrame derives offsets and sizes from it.
 */
#include "platform/korcamapi/kvi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

namespace korcam {
namespace {

// Shifts fix the byte order as lowest first on any host: 64 is stored as 40 00 00 00 in hex.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
// The copy moves the bit pattern without the aliasing trouble of a pointer cast.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// A write may take only part of the data, so the loop goes on from where it stopped. Offsets are
// absolute, which lets the count and rate be patched in place between frames.
bool WriteAll(int fd, const void* data, size_t n, off_t at) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, at);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

}  // namespace

// Bytes 48 to 63 stay zero. Append patches the count at offset 32 and Finish the rate at 28, so
// those offsets must change together with this layout.
std::vector<uint8_t> EncodeKviHeader(const KviHeader& h) {
  std::vector<uint8_t> b(kKviHeaderBytes, 0);
  std::memcpy(b.data(), "KVI1", 4);
  Put32(b, 4, 1);
  Put32(b, 8, kKviHeaderBytes);
  Put32(b, 12, static_cast<uint32_t>(h.width));
  Put32(b, 16, static_cast<uint32_t>(h.height));
  Put32(b, 20, static_cast<uint32_t>(h.pixel_format));
  Put32(b, 24, h.flags);
  Put32(b, 28, FloatBits(h.rate));
  Put32(b, 32, h.frame_count);
  Put32(b, 36, h.frame_bytes);
  Put32(b, 40, static_cast<uint32_t>(h.model_id));
  Put32(b, 44, h.serial);
  return b;
}

KviReader::~KviReader() {
  if (file_) std::fclose(file_);
}

bool KviReader::Open(const std::string& path) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  uint8_t b[kKviHeaderBytes];
  struct stat st {};
  // Every failed check returns from the lambda into the one clean-up below.
  const bool ok = [&] {
    if (::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (std::fread(b, 1, sizeof b, file_) != sizeof b) return false;
    if (std::memcmp(b, "KVI1", 4) != 0 || Get32(b + 4) != 1 || Get32(b + 8) != kKviHeaderBytes) return false;
    KviHeader h;
    h.width = static_cast<int32_t>(Get32(b + 12));
    h.height = static_cast<int32_t>(Get32(b + 16));
    h.pixel_format = static_cast<int32_t>(Get32(b + 20));
    h.flags = Get32(b + 24);
    h.rate = BitsFloat(Get32(b + 28));
    h.frame_count = Get32(b + 32);
    h.frame_bytes = Get32(b + 36);
    h.model_id = static_cast<int32_t>(Get32(b + 40));
    h.serial = Get32(b + 44);
    if (h.width < 1 || h.width > 65536 || h.height < 1 || h.height > 65536) return false;
    if (h.pixel_format != 0 && h.pixel_format != 1) return false;
    if ((h.flags & ~(kKviFlagMosaic | kKviFlagLowByteFirst)) != 0) return false;
    // Computed in 64 bits because the largest size allowed, 65536 x 65536 x 2, does not fit in 32.
    const uint64_t bytes = uint64_t(h.width) * uint64_t(h.height) * uint64_t(h.pixel_format + 1);
    if (bytes != h.frame_bytes) return false;
    if (!std::isfinite(h.rate) || !(h.rate > 0.0f) || h.rate > 10000.0f) return false;
    if (h.frame_count == 0) return false;
    // The length must match exactly: ten 8-bit frames of 320 x 240 need 64 + 10 x 76800 = 768064
    // bytes.
    if (uint64_t(st.st_size) != kKviHeaderBytes + uint64_t(h.frame_count) * h.frame_bytes) return false;
    header_ = h;
    return true;
  }();
  if (!ok) {
    std::fclose(file_);
    file_ = nullptr;
    header_ = KviHeader{};
  }
  return ok;
}

// Seeks from the start each time, so frames can be read in any order.
bool KviReader::ReadFrame(uint32_t index, uint8_t* out) {
  if (!file_ || !out || index >= header_.frame_count) return false;
  const off_t at = static_cast<off_t>(kKviHeaderBytes + uint64_t(index) * header_.frame_bytes);
  if (::fseeko(file_, at, SEEK_SET) != 0) return false;
  return std::fread(out, 1, header_.frame_bytes, file_) == header_.frame_bytes;
}

KviWriter::~KviWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool KviWriter::Create(const std::string& path, const KviHeader& h) {
  if (path.empty() || fd_ >= 0) return false;
  path_ = path;
  scratch_ = path + ".part";
  fd_ = ::open(scratch_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  header_ = h;
  // The count starts at zero whatever the caller's header says, as Append numbers frames from it.
  header_.frame_count = 0;
  failed_ = false;
  consistent_ = true;
  const auto bytes = EncodeKviHeader(header_);
  if (!WriteAll(fd_, bytes.data(), bytes.size(), 0)) {
    Discard();
    return false;
  }
  return true;
}

bool KviWriter::Append(const uint8_t* frame) {
  if (fd_ < 0 || failed_) return false;
  const off_t at = static_cast<off_t>(kKviHeaderBytes + uint64_t(header_.frame_count) * header_.frame_bytes);
  uint8_t count[4];
  // The member count advances only after both writes succeed; after a failure, further frames are
  // refused.
  const uint32_t n = header_.frame_count + 1;
  for (int i = 0; i < 4; ++i) count[i] = static_cast<uint8_t>(n >> (8 * i));
  if (!WriteAll(fd_, frame, header_.frame_bytes, at) || !WriteAll(fd_, count, 4, 32)) {
    // Cut the frame off again, so the file stays readable with the frames before it.
    consistent_ = ::ftruncate(fd_, at) == 0;
    failed_ = true;
    return false;
  }
  header_.frame_count = n;
  return true;
}

bool KviWriter::Finish(float rate) {
  if (fd_ < 0) return false;
  bool ok = !failed_;
  // The same bounds as in Open; a rate outside them is skipped and the one from Create stays.
  if (std::isfinite(rate) && rate > 0.0f && rate <= 10000.0f) {
    uint8_t b[4];
    const uint32_t u = FloatBits(rate);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
    // Four bytes in place: a failure leaves the rate the header was created with.
    if (WriteAll(fd_, b, 4, 28))
      header_.rate = rate;
    else
      ok = false;
  }
  // On the disk before it takes the old file's place.
  const bool synced = ::fsync(fd_) == 0;
  // Close comes first in the condition so that it runs even when the sync failed.
  const bool stored = ::close(fd_) == 0 && synced;
  fd_ = -1;
  ok = ok && stored;
  // After a failed append with five frames stored, the movie still replaces the target, yet the
  // result is false.
  if (stored && consistent_ && (ok || header_.frame_count > 0) && ::rename(scratch_.c_str(), path_.c_str()) == 0)
    return ok;
  ::unlink(scratch_.c_str());
  return false;
}

void KviWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!scratch_.empty()) ::unlink(scratch_.c_str());
}

}  // namespace korcam
