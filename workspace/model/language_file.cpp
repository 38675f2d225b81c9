#include "workspace/model/language_file.h"

#include <fstream>
#include <iterator>

#include "platform/system/text.h"
#include "workspace/model/locale_table.h"

namespace kp {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string_view StripQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// UTF-16 with a byte-order mark to UTF-8; other text unchanged.
std::string FromUtf16(const std::string& bytes, bool bigEndian) {
  std::u16string wide;
  wide.reserve(bytes.size() / 2);
  auto u8 = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    wide.push_back(bigEndian ? static_cast<char16_t>(u8(i) << 8 | u8(i + 1))
                             : static_cast<char16_t>(u8(i + 1) << 8 | u8(i)));
  }
  return kp::sys::Utf16ToUtf8(wide);
}

}  // namespace

std::shared_ptr<const LanguageFile> LanguageFile::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::make_shared<const LanguageFile>();
  return Parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

std::shared_ptr<const LanguageFile> LanguageFile::Parse(std::string bytes) {
  auto file = std::make_shared<LanguageFile>();
  if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
    bytes = FromUtf16(bytes, false);
  } else if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0) {
    bytes = FromUtf16(bytes, true);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bytes.erase(0, 3);
  } else {
    file->utf8_ = kp::sys::IsValidUtf8(bytes);
  }

  Keys* keys = nullptr;  // null: outside a section, or in a repeated one
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view line = Trim(std::string_view(bytes).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      name = Trim(name.substr(0, name.find(']')));
      auto [it, added] = file->sections_.try_emplace(Lower(name));
      keys = added ? &it->second : nullptr;
      continue;
    }
    const size_t eq = line.find('=');
    if (!keys || eq == std::string_view::npos) continue;
    keys->try_emplace(Lower(Trim(line.substr(0, eq))), StripQuotes(Trim(line.substr(eq + 1))));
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
    if (++i == text.size()) break;
    switch (text[i]) {
      case 'a':
        out.push_back('\a');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'v':
        out.push_back('\v');
        break;
      default:
        out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace kp
