#pragma once
// Storage that refuses writes, made for real: a small tmpfs mounted on a folder, then filled up or
// remounted read-only. Mounting needs root (with the right to mount); a process without it sees
// Mounted() false and the caller says why it skips. Without root, a folder and file without write
// permission stand in for read-only storage (the permission bits do not stop root).
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace kp::test {

class SmallDisk {
 public:
  // Mounts a tmpfs of `bytes` on `folder` (made when missing).
  SmallDisk(const std::filesystem::path& folder, size_t bytes) : m_folder(folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    m_mounted = ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return m_mounted; }

  // Writes a filler file until the disk refuses another byte; true when it did (ENOSPC).
  bool Fill() {
    const std::string filler = (m_folder / "filler").string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'f');
    bool full = true;
    for (size_t chunk : {block.size(), size_t{1}}) {  // whole blocks, then what is left of the last
      ssize_t n;
      while ((n = ::write(fd, block.data(), chunk)) > 0) {
      }
      full = full && n < 0 && errno == ENOSPC;
    }
    ::close(fd);
    return full;
  }

  bool RemountReadOnly() {
    return m_mounted && ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::filesystem::path m_folder;
  bool m_mounted = false;
};

}  // namespace kp::test
