#pragma once
// One language file ("Kp9???.lng"), read once and kept in memory.
//
// The file is an INI file read with the private-profile rules (section and
// key names compare without regard to ASCII case, blanks around names and
// values do not count, one pair of matching quotes around a value is
// removed, ';' starts a comment line, the first matching section and key
// win). Its texts are in the language's ANSI code page, so the file is
// parsed as bytes (no trail byte of the double-byte code pages is '=', ';'
// or a line end) and a value is decoded only when it is read:
// - a file with a UTF-8 or UTF-16 byte-order mark, or one that is valid
//   UTF-8 as a whole, is taken as UTF-8;
// - any other file is decoded from the code page the reader passes.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kp {

class LanguageFile {
 public:
  // An unreadable or missing file gives an empty one.
  static std::shared_ptr<const LanguageFile> Load(const std::filesystem::path& path);
  bool IsUtf8() const { return utf8_; }
  // The value's bytes as stored; nullopt when the section or key is absent.
  std::optional<std::string> Raw(std::string_view section, std::string_view key) const;
  // The value as UTF-8; "" when absent.
  std::string Text(std::string_view section, std::string_view key, int codePage) const;

 private:
  static std::shared_ptr<const LanguageFile> Parse(std::string bytes);

  using Keys = std::map<std::string, std::string>;  // lower-case key -> raw value
  std::map<std::string, Keys> sections_;            // lower-case section -> keys
  bool utf8_ = true;
};

// Processes the escapes of translated texts: \a \b \f \n \r \t \v become the
// control characters 7, 8, 12, 10, 13, 9, 11; a backslash before any other
// character yields that character; a backslash at the end is dropped. Works
// on UTF-8, so a backslash is always a whole character.
std::string ProcessEscapes(std::string_view text);

}  // namespace kp
