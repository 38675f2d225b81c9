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

}  // namespace kp::sys::ini
