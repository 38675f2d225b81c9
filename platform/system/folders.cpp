/*
 * Works out folder paths from environment variables, the password database, user-dirs.dirs and the
 * /proc/self/exe link. The lookups build on each other: the desktop and pictures folders come from
 * a file in the configuration folder, which itself may rest on the home folder. Nothing is cached,
 * so a call sees the settings of that moment.
 */
#include "platform/system/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#ifndef KP_DATA_FROM_BIN
#error "KP_DATA_FROM_BIN (the data folder relative to the programs' folder) comes from cmake/KpInstall.cmake"
#endif

namespace kp::sys {
namespace {

// A lone "/" is kept: "/home/u//" becomes "/home/u", but "//" stops at "/".
std::string WithoutTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// An environment variable holding an absolute path; relative values are ignored
// as the XDG rules ask.
const char* AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return (v && v[0] == '/') ? v : nullptr;
}

// XDG_<name>_DIR from user-dirs.dirs: "$HOME/..." or an absolute path, in quotes.
std::string UserDir(const char* name, const char* fallback) {
  const std::string home = HomeFolder();
  const std::string key = std::string("XDG_") + name + "_DIR";
  std::ifstream in(std::filesystem::path(ConfigFolder()) / "user-dirs.dirs");
  std::string line;
  std::string found;
  // The loop runs to the end of the file, so the last usable entry wins; a malformed one leaves an
  // earlier value in place.
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    if (line.compare(i, key.size(), key) != 0) continue;
    i += key.size();
    i = line.find_first_not_of(" \t", i);
    // The '=' check also rejects longer names that merely begin with the key.
    if (i == std::string::npos || line[i] != '=') continue;
    std::string value = line.substr(i + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
      // "$HOME" is five characters, so with home "/home/u" the value "$HOME/Desk" becomes
      // "/home/u" plus "/Desk".
      found = home + value.substr(5);
    } else if (!value.empty() && value.front() == '/') {
      found = value;
    }
  }
  if (found.empty()) return WithoutTrailingSlash(home + "/" + fallback);
  return WithoutTrailingSlash(found);
}

}  // namespace

std::string HomeFolder() {
  if (const char* h = AbsoluteEnv("HOME")) return WithoutTrailingSlash(h);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  // pw_dir points into `buf`, so the result is copied out before returning. A failed lookup,
  // including an entry too large for the buffer, ends at "/".
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
      result->pw_dir[0] == '/') {
    return WithoutTrailingSlash(result->pw_dir);
  }
  return "/";
}

std::string AppDataFolder() {
  if (const char* d = AbsoluteEnv("XDG_DATA_HOME")) return WithoutTrailingSlash(d);
  return WithoutTrailingSlash(HomeFolder() + "/.local/share");
}

std::string CommonAppDataFolder() { return AppDataFolder(); }

std::string ConfigFolder() {
  if (const char* d = AbsoluteEnv("XDG_CONFIG_HOME")) return WithoutTrailingSlash(d);
  return WithoutTrailingSlash(HomeFolder() + "/.config");
}

std::string DesktopFolder() { return UserDir("DESKTOP", "Desktop"); }

std::string PicturesFolder() { return UserDir("PICTURES", "Pictures"); }

std::string ExecutablePath() {
  std::error_code ec;
  // The error_code form does not throw; on failure the path is empty, and so are the folder and
  // base name derived from it.
  const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ExecutableFolder() {
  return WithoutTrailingSlash(std::filesystem::path(ExecutablePath()).parent_path().string());
}

std::string ExecutableBaseName() { return std::filesystem::path(ExecutablePath()).stem().string(); }

std::string ProgramDataFolder(const std::string& exeFolder) {
  if (exeFolder.empty()) return std::string();
  // ".." is resolved in the text alone: "/usr/bin" with "../share/kp9" gives "/usr/share/kp9".
  const std::filesystem::path installed = (std::filesystem::path(exeFolder) / KP_DATA_FROM_BIN).lexically_normal();
  std::error_code ec;
  if (std::filesystem::is_directory(installed, ec)) return WithoutTrailingSlash(installed.string());
  return WithoutTrailingSlash(exeFolder);
}

}  // namespace kp::sys
