#pragma once
// Reading recordings back with the ffprobe and ffmpeg programs.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace avitest {

// A fresh, empty folder for one test.
std::filesystem::path Folder(const std::string& name);

// ffprobe's view of the first video stream: codec_name, width, height,
// nb_frames (from the headers), nb_read_frames (frames decoded),
// r_frame_rate, avg_frame_rate. Empty when ffprobe cannot read the file.
std::map<std::string, std::string> Probe(const std::filesystem::path& file);

// "num/den" as a number; 0 when unreadable.
double Rate(const std::string& fraction);

// Every frame of the file decoded to 24-bit blue, green, red, top row first,
// one after another. Empty when ffmpeg cannot decode it.
std::vector<uint8_t> DecodeFrames(const std::filesystem::path& file);

}  // namespace avitest
