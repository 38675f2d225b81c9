#pragma once
// Replacing a file so that a failure never leaves half a file where a good
// one stood: the data goes to a temporary file in the target's folder, which
// is renamed over the target only when everything was written.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kp::sys {

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  // Discards the temporary file unless Commit() succeeded; the target is untouched.
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;

  // Creates the temporary file beside `target` (a symbolic link is followed, so
  // the file it points to is replaced). False when the folder does not exist or
  // refuses the file. An open writer is aborted first.
  bool Open(const std::filesystem::path& target);
  bool IsOpen() const { return fd_ >= 0; }
  // False on the first failed write; later writes and Commit() then fail too.
  bool Write(const void* data, size_t size);
  // Writes at a byte offset of the file (a gap before it reads as zeros),
  // for coders that go back to fill in a header; fails as Write does.
  bool WriteAt(const void* data, size_t size, std::uint64_t offset);
  // Closes the temporary file and renames it over the target. With `sync` the
  // data (and the rename) are flushed to the disk first. On false the
  // temporary file is removed and the target keeps its old content.
  bool Commit(bool sync = true);
  // Removes the temporary file; the target is untouched.
  void Abort();

 private:
  int fd_ = -1;
  bool failed_ = false;
  std::filesystem::path target_;
  std::filesystem::path temp_;
};

// Writes `bytes` as the whole content of `path` through an AtomicFileWriter.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, bool sync = true);

}  // namespace kp::sys
