#pragma once
// Shared by the fuzz targets: a scratch folder of the process's own (HOME and
// the XDG folders point into it, so no target touches real settings), input
// bytes written to a file for readers that take paths, and a check that
// aborts, so the fuzzer and the sanitizers report it as a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (0)

namespace kp::fuzz {

inline const std::filesystem::path& Scratch() {
  static const std::filesystem::path folder = [] {
    const auto f = std::filesystem::temp_directory_path() / ("kp-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(f / "config");
    std::filesystem::create_directories(f / "data");
    setenv("HOME", f.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (f / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (f / "data").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("kp-fuzz-" + std::to_string(getpid())), ec);
    });
    return f;
  }();
  return folder;
}

inline std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& name) {
  const std::string path = (Scratch() / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

inline std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kp::fuzz
