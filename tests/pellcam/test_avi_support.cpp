/*
 * Gives the recording tests an empty folder and reads finished files back through outside
 * programs, so the recorder is judged by other software than its own.
 */
#include "pellcam/test_avi_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/movie_files.h"
#include "support/test_env.h"

namespace avitest {

namespace {

std::string Quoted(const std::filesystem::path& p) { return kp::test::ShellQuoted(p); }
std::string Run(const std::string& command) { return kp::test::RunCommand(command); }

}  // namespace

std::filesystem::path Folder(const std::string& name) {
  const auto dir = kp::test::TempRoot() / "avi" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::map<std::string, std::string> Probe(const std::filesystem::path& file) { return kp::test::ProbeVideo(file); }

double Rate(const std::string& fraction) {
  double num = 0, den = 0;
  // Both numbers must parse and the divisor must not be zero, so "0/0" gives 0.
  if (std::sscanf(fraction.c_str(), "%lf/%lf", &num, &den) != 2 || den == 0) return 0;
  return num / den;
}

std::vector<uint8_t> DecodeFrames(const std::filesystem::path& file) {
  const auto raw = file.string() + ".bgr";
  // Old output goes first: if ffmpeg then fails, the result is empty and not an earlier run's
  // frames.
  std::filesystem::remove(raw);
  // Passthrough stops ffmpeg from repeating or dropping frames to even out the timing, which would
  // falsify the counts.
  Run("ffmpeg -v error -nostdin -i " + Quoted(file) + " -fps_mode passthrough -f rawvideo -pix_fmt bgr24 " +
      Quoted(raw));
  std::ifstream in(raw, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace avitest
