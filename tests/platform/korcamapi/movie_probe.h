#pragma once
// Reading movie files back with the ffprobe and ffmpeg programs, and hand-built ".kvi" files.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/movie_files.h"
#include "support/test_env.h"

namespace movie_test {

using kp::test::ProbeVideo;
inline std::string Quoted(const std::filesystem::path& p) { return kp::test::ShellQuoted(p); }
inline std::string Run(const std::string& command) { return kp::test::RunCommand(command); }

inline std::filesystem::path Folder(const std::string& name) {
  const auto dir = kp::test::TempRoot() / "movies" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// ffprobe's view of the first video stream (see ProbeVideo).
inline std::map<std::string, std::string> Probe(const std::filesystem::path& file) { return ProbeVideo(file); }

// Frame index of the file decoded by ffmpeg to 24-bit BGR, top row first.
inline std::vector<uint8_t> DecodeFrame(const std::filesystem::path& file, int index) {
  const std::string bytes = Run("ffmpeg -v error -i " + Quoted(file) + " -vf 'select=eq(n\\," + std::to_string(index) +
                                ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A ".kvi" header with the given fields, little-endian, 64 bytes (layout in korcamapi.h).
struct KviFields {
  char magic[5] = "KVI1";
  uint32_t version = 1, header_bytes = 64;
  int32_t width = 4, height = 2, pixel_format = 0;
  uint32_t flags = 0;
  float rate = 25.0f;
  uint32_t count = 3, frame_bytes = 8;
};

inline std::vector<uint8_t> KviBytes(const KviFields& f) {
  std::vector<uint8_t> b(64, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(b.data(), f.magic, 4);
  put(4, f.version);
  put(8, f.header_bytes);
  put(12, static_cast<uint32_t>(f.width));
  put(16, static_cast<uint32_t>(f.height));
  put(20, static_cast<uint32_t>(f.pixel_format));
  put(24, f.flags);
  uint32_t rate;
  std::memcpy(&rate, &f.rate, 4);
  put(28, rate);
  put(32, f.count);
  put(36, f.frame_bytes);
  return b;
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A grey movie of count frames of w x h whose frame i is filled with the value i.
inline void WriteGreyKvi(const std::filesystem::path& p, int32_t w, int32_t h, uint32_t count, float rate) {
  KviFields f;
  f.width = w;
  f.height = h;
  f.count = count;
  f.rate = rate;
  f.frame_bytes = static_cast<uint32_t>(w * h);
  std::vector<uint8_t> bytes = KviBytes(f);
  for (uint32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), size_t(w) * h, static_cast<uint8_t>(i));
  WriteFile(p, bytes);
}

}  // namespace movie_test
