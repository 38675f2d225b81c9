#pragma once
// Private-profile (INI) files read and written with the rules of the Windows
// private-profile calls, for files shared with the Windows build (language
// files, ".channels" files):
// - section and key names compare without regard to ASCII case, and blanks
//   around them do not count; the first matching section and key win;
// - a value is the text after the first '=' with surrounding blanks removed,
//   and one pair of matching quotes (' or ") around it removed;
// - lines starting with ';' are comments;
// - a missing file, section or key gives the caller's default.
// Files are read as UTF-8; a line that is not valid UTF-8 is taken as
// Windows-1252. A file starting with a UTF-16 or UTF-8 byte-order mark is read
// in that encoding. Results are UTF-8.
//
// Writing changes only the line of the key (or adds it), keeps every other
// line, comment and the file's encoding and line ends, and replaces the file
// atomically (temporary file + rename). A write that would change nothing
// leaves the file untouched. The folder must exist.
//
// All functions are safe to call from several threads; a parsed file is kept
// in memory until the file on disk changes.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kp::sys {

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::filesystem::path& path);

// The value's leading decimal digits after an optional sign ("12abc" is 12,
// "abc" is 0), wrapping like a 32-bit DWORD; an absent or empty value gives
// `defaultValue`.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& path);

// Creates the file, section or key as needed. False when the names or value
// cannot be stored as one line (empty section or key, a line break, ']' in
// the section, '=' in the key, a key starting with ';' or '['), or when the
// file cannot be written.
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::filesystem::path& path);

// Remove a key, or a section with all its keys. True also when there was
// nothing to remove; false only when the file cannot be written.
bool DeletePrivateProfileKey(std::string_view section, std::string_view key, const std::filesystem::path& path);
bool DeletePrivateProfileSection(std::string_view section, const std::filesystem::path& path);

// Section names in file order, each once (first spelling).
std::vector<std::string> GetPrivateProfileSectionNames(const std::filesystem::path& path);
// Key names of a section in file order, each once (first spelling).
std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::filesystem::path& path);

}  // namespace kp::sys
