#pragma once
// Reading movie files back with the ffprobe and ffmpeg programs, for tests that check what a
// recorder or converter wrote.
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace kp::test {

// A path for the shell. Tests make their folders under the temporary root, so a single quote
// never occurs in them.
inline std::string ShellQuoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The command's standard output; empty when it fails.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    if (pclose(pipe) != 0) out.clear();
  }
  return out;
}

// ffprobe's view of the first video stream: codec_name, codec_tag_string, width, height, pix_fmt,
// nb_frames (from the headers), nb_read_frames (frames decoded), r_frame_rate, avg_frame_rate.
// Empty when ffprobe cannot read the file.
inline std::map<std::string, std::string> ProbeVideo(const std::filesystem::path& file) {
  const std::string text = RunCommand(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,codec_tag_string,width,height,pix_fmt,nb_frames,nb_read_frames,r_frame_rate,avg_frame_rate "
      "-of default=noprint_wrappers=1 " +
      ShellQuoted(file));
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

}  // namespace kp::test
