#pragma once
// Line-level access to INI files shared by the private-profile functions and
// the profile store. Values here are raw: blanks trimmed, quotes kept.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kp::sys::ini {

std::optional<std::string> ReadRaw(const std::filesystem::path& path, std::string_view section, std::string_view key);
// Sets key = value (written as given); without a value removes the key.
bool WriteRaw(const std::filesystem::path& path, std::string_view section, std::string_view key,
              std::optional<std::string_view> value);
bool RemoveSection(const std::filesystem::path& path, std::string_view section);
std::vector<std::string> SectionNames(const std::filesystem::path& path);
std::vector<std::string> KeyNames(const std::filesystem::path& path, std::string_view section);

// Between these calls (they nest) writes to path change only the parsed copy
// in memory, and reads see it; the outermost End writes the file once and
// reports whether that write succeeded.
void BeginDeferredWrites(const std::filesystem::path& path);
bool EndDeferredWrites(const std::filesystem::path& path);

// Removes one pair of matching quotes around a raw value.
std::string_view StripQuotes(std::string_view raw);

// One line as the private-profile rules read it: a section header (name
// trimmed, up to ']'), a key line (name and value trimmed, split at the first
// '='), or anything else (blank, ';' comment, no '='). Works on bytes, so it
// serves files in any ANSI code page as well as UTF-8.
struct Line {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;
  std::string_view value;
};
Line Classify(std::string_view text);
// Blanks (space, tab, vertical tab, form feed, carriage return) off both ends.
std::string_view Trim(std::string_view s);
// The text after a UTF-16 byte-order mark (bytes 0-1), as UTF-8.
std::string Utf16WithMarkToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace kp::sys::ini
