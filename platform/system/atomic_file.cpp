/*
 * Writes a file's new content under a random name in the target's folder and swaps it in by
 * rename, which replaces the old file in one step. Open creates the temporary file, Write and
 * WriteAt fill it, and Commit or Abort ends its life. An fd_ of -1 means that there is nothing to
 * write or discard. The first failed write sets failed_, after which only cleanup is possible.
 */
#include "platform/system/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

namespace kp::sys {
namespace {

// The counter separates calls within a process, and the process id separates a forked child that
// inherits the same seed. A clash is still possible, and Open handles it.
std::string RandomSuffix() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  std::minstd_rand rng(seed ^ (static_cast<unsigned>(getpid()) << 16) ^ counter++);
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(8, 'x');
  for (char& c : s) c = kChars[rng() % (sizeof(kChars) - 1)];
  return s;
}

// Flushes the directory entry changed by the rename. Failures are ignored, and an empty path, from
// a bare file name, means the current folder.
void SyncFolder(const std::filesystem::path& folder) {
  const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(other.fd_), failed_(other.failed_), target_(std::move(other.target_)), temp_(std::move(other.temp_)) {
  // Gives up ownership, so the source's destructor neither closes the descriptor nor removes the
  // temporary file.
  other.fd_ = -1;
}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this != &other) {
    Abort();
    fd_ = other.fd_;
    failed_ = other.failed_;
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    other.fd_ = -1;
  }
  return *this;
}

bool AtomicFileWriter::Open(const std::filesystem::path& target) {
  Abort();
  std::error_code ec;
  std::filesystem::path resolved = target;
  // Renaming over a symbolic link would replace the link and leave the file behind it unchanged,
  // so the link is resolved first.
  if (std::filesystem::is_symlink(target, ec)) {
    resolved = std::filesystem::weakly_canonical(target, ec);
    if (ec) resolved = target;
  }
  if (resolved.filename().empty()) return false;

  struct stat old {};
  const bool replacing = ::stat(resolved.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) return false;

  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path temp = resolved;
    temp += ".tmp-" + RandomSuffix();
    // 0666 lets the umask decide the mode of a new file, as for any created file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // The name is taken, so another suffix is tried, up to 100 times. Any other error ends the
      // attempt.
      if (errno == EEXIST) continue;
      return false;
    }
    // The rename puts a new file in place of the old one, so the old permission bits are copied to
    // it.
    if (replacing) ::fchmod(fd, old.st_mode & 07777);
    fd_ = fd;
    failed_ = false;
    target_ = resolved;
    temp_ = temp;
    return true;
  }
  return false;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  auto p = static_cast<const char*>(data);
  // write() may accept only part of the data, so the loop goes on from where it stopped.
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFileWriter::WriteAt(const void* data, size_t size, std::uint64_t offset) {
  if (fd_ < 0 || failed_) return false;
  auto p = static_cast<const char*>(data);
  while (size > 0) {
    // pwrite leaves the file position alone, so a later Write continues where the last Write
    // ended.
    const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// The order matters: data is flushed and the file closed before the rename exposes it under the
// target's name.
bool AtomicFileWriter::Commit(bool sync) {
  if (fd_ < 0) return false;
  bool ok = !failed_;
  if (ok && sync && ::fsync(fd_) != 0) ok = false;
  // close() can still report a write error, so its result counts too. The descriptor is given up
  // either way.
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp_.c_str());
  } else if (sync) {
    // Runs after the rename, since that is the folder change to be flushed; its outcome does not
    // alter the result.
    SyncFolder(target_.parent_path());
  }
  temp_.clear();
  return ok;
}

void AtomicFileWriter::Abort() {
  // Commit also leaves fd_ at -1, so the destructor does nothing after it.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  temp_.clear();
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, bool sync) {
  AtomicFileWriter w;
  if (!w.Open(path)) return false;
  // An early return destroys the writer, which removes the temporary file.
  if (!w.Write(bytes.data(), bytes.size())) return false;
  return w.Commit(sync);
}

}  // namespace kp::sys
