#include "pellcam/test_avi_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/test_env.h"

namespace avitest {

namespace {

// The folders are made by the tests under the temporary root, so a single
// quote never occurs in them.
std::string Quoted(const std::filesystem::path& p) {
  std::string q(1, '\'');
  q += p.string();
  q += '\'';
  return q;
}

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    if (pclose(pipe) != 0) out.clear();
  }
  return out;
}

}  // namespace

std::filesystem::path Folder(const std::string& name) {
  const auto dir = kp::test::TempRoot() / "avi" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::map<std::string, std::string> Probe(const std::filesystem::path& file) {
  const std::string text =
      Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
          "stream=codec_name,width,height,nb_frames,nb_read_frames,r_frame_rate,avg_frame_rate "
          "-of default=noprint_wrappers=1 " +
          Quoted(file));
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

double Rate(const std::string& fraction) {
  double num = 0, den = 0;
  if (std::sscanf(fraction.c_str(), "%lf/%lf", &num, &den) != 2 || den == 0) return 0;
  return num / den;
}

std::vector<uint8_t> DecodeFrames(const std::filesystem::path& file) {
  const auto raw = file.string() + ".bgr";
  std::filesystem::remove(raw);
  Run("ffmpeg -v error -nostdin -i " + Quoted(file) + " -fps_mode passthrough -f rawvideo -pix_fmt bgr24 " +
      Quoted(raw));
  std::ifstream in(raw, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace avitest
