#pragma once
// Every folder and file name of the analysis application, built from the
// user's application-data folder ($XDG_DATA_HOME), the user's pictures folder
// and the executable's folder. The executable's base name names the
// application's own folders, so copies installed under different names keep
// separate data.
//
// The program's own data (language files, help pages, manual, database
// template) is read from GetProgramDataFolder(): <prefix>/share/kp9/ when the
// program runs installed, else the executable's folder (the build tree).
//
// Paths are UTF-8 with '/' separators. Folder names end with '/' unless said
// otherwise. No function reports an error: a folder that cannot be created
// leaves the path as built, and the later file operation fails where it is
// used. Environment variables are read on every call.
//
// User-interface thread only (the process-wide paths have no lock).
#include <string>

namespace kp {

// File name of the running executable without folder and extension.
std::string GetExeBaseName();
// Folder of the running executable.
std::string GetExeFolder();
// Application data + base name + "/"; created when missing.
std::string GetDataFolder();
// Pictures folder + base name + "/"; created when missing. Default capture
// folder and default folder of Field Group import and export.
std::string GetPicturesFolder();
// Data folder + "Kp9.mdb".
std::string GetDatabasePath();
// The installed data folder (kp::sys::ProgramDataFolder) with trailing '/'.
std::string GetProgramDataFolder();
// Program data folder + "Kp9.mdb": the empty database installed with the program.
std::string GetDatabaseTemplatePath();
// Data folder + "Kp9Compact.mdb": the temporary file of a compaction.
std::string GetCompactDatabasePath();
// Data folder + "Kp9_Database_Images/"; created when missing.
std::string GetDatabaseImageFolder();
// Data folder + "Kp9.kpf": the document written for storing into the database.
std::string GetTempDocumentPath();
// Data folder + "tags."; the live window appends the camera name.
std::string GetTagsFilePrefix();
// Program data folder + "Documentation/" + base name + ".pdf".
std::string GetManualPath();
// Program data folder + "Guide/": the help pages, one sub-folder per language.
std::string GetHelpFolder();
// Program data folder + "Language" (no trailing '/'): the language files.
std::string GetLanguageFolder();
// Folder part of `path`, with trailing '/'; "" when the path has no folder part.
std::string GetDirectoryOf(const std::string& path);

// Takes `path` as the running executable's path in place of /proc/self/exe
// (folder and base name follow it); an empty path restores the real one.
// For tests and for nothing else.
void OverrideExePath(const std::string& path);

// The process-wide paths that start-up fills (LoadPaths), the database
// settings command changes, and exit stores (SavePaths).
struct AppDataPaths {
  std::string tempDocumentPath;  // GetTempDocumentPath()
  std::string databasePath;      // profile Settings/DBPath
  std::string imageFolder;       // profile Settings/IMGPath
  int useDefault = 1;            // profile Settings/UseDefault
};
AppDataPaths& DataPaths();

// Start-up: sets the temporary document path; copies the template database to
// GetDatabasePath() when no file is there (an existing database is never
// overwritten, a missing template is ignored, a failed copy leaves no file);
// reads DBPath, IMGPath and UseDefault from the profile section "Settings"
// (kp::sys::AppProfile()) with the default paths and 1 as defaults.
void LoadPaths();
// Exit: writes DBPath, IMGPath and UseDefault back to "Settings"; false when
// the profile file could not be written.
bool SavePaths();

}  // namespace kp
