/*
 * Reads an INI-style language file into a table of sections and keys that ignores ASCII case, and
 * resolves backslash escapes in texts. Parse brings marked input to UTF-8 and notes whether
 * unmarked input already is; Text uses that note to decide if a value still needs converting from
 * the caller's code page.
 */
#include "workspace/model/language_file.h"

#include <fstream>
#include <iterator>

#include "platform/system/ini_store.h"
#include "platform/system/text.h"
#include "workspace/model/locale_table.h"

namespace kp {
namespace {

// Changes ASCII letters only, leaving the bytes of other characters intact. Storing and looking up
// both use it, so the keys match.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace

std::shared_ptr<const LanguageFile> LanguageFile::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable file gives an empty object, not null, so lookups simply find nothing.
  if (!in) return std::make_shared<const LanguageFile>();
  return Parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

std::shared_ptr<const LanguageFile> LanguageFile::Parse(std::string bytes) {
  auto file = std::make_shared<LanguageFile>();
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
    bytes = kp::sys::ini::Utf16WithMarkToUtf8(bytes, false);
  } else if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0) {
    bytes = kp::sys::ini::Utf16WithMarkToUtf8(bytes, true);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bytes.erase(0, 3);
  } else {
    // Plain ASCII passes this test too and needs no conversion.
    file->utf8_ = kp::sys::IsValidUtf8(bytes);
  }

  Keys* keys = nullptr;  // null: outside a section, or in a repeated one
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without a line feed still counts; start then passes the end and the loop stops.
    if (end == std::string::npos) end = bytes.size();
    const kp::sys::ini::Line line = kp::sys::ini::Classify(std::string_view(bytes).substr(start, end - start));
    start = end + 1;
    if (line.kind == kp::sys::ini::Line::kSection) {
      auto [it, added] = file->sections_.try_emplace(Lower(line.name));
      keys = added ? &it->second : nullptr;
    } else if (line.kind == kp::sys::ini::Line::kKey && keys) {
      // The first of several equal keys wins, since try_emplace leaves an existing entry alone.
      keys->try_emplace(Lower(line.name), kp::sys::ini::StripQuotes(line.value));
    }
  }
  return file;
}

std::optional<std::string> LanguageFile::Raw(std::string_view section, std::string_view key) const {
  auto s = sections_.find(Lower(section));
  if (s == sections_.end()) return std::nullopt;
  auto k = s->second.find(Lower(key));
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}

std::string LanguageFile::Text(std::string_view section, std::string_view key, int codePage) const {
  const std::optional<std::string> raw = Raw(section, key);
  // A missing key and an empty value look alike here; Raw tells them apart.
  if (!raw) return {};
  if (!utf8_) return CodePageToUtf8(*raw, codePage);
  // A byte-order mark over text that is not UTF-8: the value is taken as Windows-1252.
  return kp::sys::IsValidUtf8(*raw) ? *raw : kp::sys::Windows1252ToUtf8(*raw);
}

std::string ProcessEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // A lone backslash at the end is dropped.
    if (++i == text.size()) break;
    const char control = kp::sys::EscapedControl(text[i]);
    // When no control character is assigned, the backslash goes and the character after it stays.
    out.push_back(control != '\0' ? control : text[i]);
  }
  return out;
}

}  // namespace kp
