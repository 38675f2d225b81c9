/*
 * Builds the application's file and folder names from the executable's path, the user's folders
 * and the installed data folder, and keeps the configurable ones in one process-wide record. Names
 * that depend on the program's own name or place go through ExePath, so an override moves them
 * together. LoadPaths has to run before the record is used or saved: until then its strings are
 * empty, and SavePaths would store them as they are.
 */
#include "workspace/model/data_paths.h"

#include <filesystem>
#include <system_error>

#include "platform/system/folders.h"
#include "platform/system/profile.h"

namespace kp {
namespace {

namespace fs = std::filesystem;

constexpr char kSection[] = "Settings";
constexpr char kDatabaseFile[] = "Kp9.mdb";

// An empty string means that no override is set.
std::string& ExePathOverride() {
  static std::string path;
  return path;
}

std::string ExePath() {
  const std::string& o = ExePathOverride();
  return o.empty() ? kp::sys::ExecutablePath() : o;
}

// Creates the folder when it does not exist. The special-folder roots may be
// missing on a fresh account here (they always exist on Windows), so missing
// parents are made as well.
void EnsureFolder(const std::string& folder) {
  // The error_code overloads do not throw; the result is dropped, so a failure shows up only when
  // the folder is used.
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
}

std::string SubFolder(const std::string& root, const std::string& name) {
  const std::string folder = root + "/" + name + "/";
  EnsureFolder(folder);
  return folder;
}

// Copies through a temporary name so that a failed copy leaves no file at `to`.
void CopyIfAbsent(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (fs::exists(to, ec) || !fs::is_regular_file(from, ec)) return;
  // The temporary file sits beside the target ("Kp9.mdb.copying"), so the rename stays within one
  // file system and never exposes a half-copied database.
  fs::path temp = to;
  temp += ".copying";
  // Overwriting matters here: a temporary file left by an interrupted run would otherwise block
  // every later copy.
  if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) {
    fs::remove(temp, ec);
    return;
  }
  // A database that appeared meanwhile is the user's: keep it.
  if (fs::exists(to, ec)) {
    fs::remove(temp, ec);
    return;
  }
  fs::rename(temp, to, ec);
  if (ec) fs::remove(temp, ec);
}

}  // namespace

void OverrideExePath(const std::string& path) { ExePathOverride() = path; }

std::string GetExeBaseName() { return fs::path(ExePath()).stem().string(); }

std::string GetExeFolder() { return GetDirectoryOf(ExePath()); }

std::string GetDataFolder() { return SubFolder(kp::sys::AppDataFolder(), GetExeBaseName()); }

std::string GetPicturesFolder() { return SubFolder(kp::sys::PicturesFolder(), GetExeBaseName()); }

std::string GetDatabasePath() { return GetDataFolder() + kDatabaseFile; }

std::string GetDatabaseTemplatePath() { return GetProgramDataFolder() + kDatabaseFile; }

std::string GetCompactDatabasePath() { return GetDataFolder() + "Kp9Compact.mdb"; }

std::string GetDatabaseImageFolder() {
  const std::string folder = GetDataFolder() + "Kp9_Database_Images/";
  EnsureFolder(folder);
  return folder;
}

std::string GetTempDocumentPath() { return GetDataFolder() + "Kp9.kpf"; }

std::string GetTagsFilePrefix() { return GetDataFolder() + "tags."; }

std::string GetProgramDataFolder() {
  // An empty folder stays empty; adding the slash would turn the names built on it into paths at
  // the file system root.
  const std::string folder = kp::sys::ProgramDataFolder(GetExeFolder());
  return folder.empty() ? folder : folder + "/";
}

std::string GetManualPath() { return GetProgramDataFolder() + "Documentation/" + GetExeBaseName() + ".pdf"; }

std::string GetHelpFolder() { return GetProgramDataFolder() + "Guide/"; }

std::string GetLanguageFolder() { return GetProgramDataFolder() + "Language"; }

std::string GetDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

AppDataPaths& DataPaths() {
  static AppDataPaths paths;
  return paths;
}

void LoadPaths() {
  AppDataPaths& p = DataPaths();
  p.tempDocumentPath = GetTempDocumentPath();
  // GetDatabasePath creates the data folder as a side effect, so the copy has a place to go.
  CopyIfAbsent(GetDatabaseTemplatePath(), GetDatabasePath());
  const kp::sys::Profile& profile = kp::sys::AppProfile();
  p.databasePath = profile.GetProfileString(kSection, "DBPath", GetDatabasePath());
  // The default is evaluated even when the profile names another folder, so the default image
  // folder is created either way.
  p.imageFolder = profile.GetProfileString(kSection, "IMGPath", GetDatabaseImageFolder());
  p.useDefault = profile.GetProfileInt(kSection, "UseDefault", 1);
}

bool SavePaths() {
  const AppDataPaths& p = DataPaths();
  kp::sys::Profile& profile = kp::sys::AppProfile();
  bool ok = profile.WriteProfileString(kSection, "DBPath", p.databasePath);
  // The write stands before "&& ok" so that an earlier failure does not skip it.
  ok = profile.WriteProfileString(kSection, "IMGPath", p.imageFolder) && ok;
  return profile.WriteProfileInt(kSection, "UseDefault", p.useDefault) && ok;
}

}  // namespace kp
