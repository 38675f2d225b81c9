/*
 * Maps typed settings onto raw INI values. Each typed write turns its value into one string and
 * passes it through Write, which creates the folder first; each typed read fetches the raw string,
 * undoes the quoting and parses it. A Profile holds only the file's path, not its contents, and
 * its mutex is released before any ini function runs. A Batch brackets the writes between its
 * construction and Commit, or its destructor.
 */
#include "platform/system/profile.h"

#include <cstdio>

#include "platform/system/folders.h"
#include "platform/system/ini_store.h"
#include "platform/system/text.h"

namespace kp::sys {
namespace {

constexpr std::string_view kVendorFolder = "PELLIX DADAVAV";

// Line feed and carriage return are left out here; NeedsQuoting catches them as control
// characters.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Picks the texts that would not read back the same if stored bare. Inner quotes and backslashes
// need no quoting, since Unquote resolves escapes only inside double quotes: C:\new stays bare and
// comes back unchanged.
bool NeedsQuoting(std::string_view v) {
  if (v.empty()) return false;
  if (IsSpace(v.front()) || IsSpace(v.back()) || v.front() == '"' || v.front() == '\'') return true;
  for (char c : v) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and count
    // as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string Quote(std::string_view v) {
  std::string out = "\"";
  for (char c : v) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char hex[5];
          // Two digits exactly, so a digit that follows in the text stays separate: byte 1 and
          // then "2" become \x012, which Unquote reads back as the same two characters.
          std::snprintf(hex, sizeof hex, "\\x%02X", u);
          out += hex;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Inverse of Quote for a raw value in double quotes; other values are taken as
// they stand, with the usual removal of matching quotes.
std::string Unquote(std::string_view raw) {
  // The size test keeps a lone quote, which is both front and back, from counting as a pair.
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') {
    return std::string(ini::StripQuotes(raw));
  }
  const std::string_view in = raw.substr(1, raw.size() - 2);
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    // A backslash in last place has nothing to escape and is kept.
    if (in[i] != '\\' || i + 1 == in.size()) {
      out.push_back(in[i]);
      continue;
    }
    const char e = in[++i];
    if (e == '\\' || e == '"') {
      out.push_back(e);
    } else if (e == 'n' || e == 'r' || e == 't') {
      out.push_back(EscapedControl(e));
    } else if (e == 'x' && i + 2 < in.size() && HexDigit(in[i + 1]) >= 0 && HexDigit(in[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(in[i + 1]) * 16 + HexDigit(in[i + 2])));
      i += 2;
    } else {
      // An unknown or incomplete escape keeps its backslash, so \q stays two characters.
      out.push_back('\\');
      out.push_back(e);
    }
  }
  return out;
}

// Accepts an optional sign and one to ten digits, leading zeros included. Ten digits cannot
// overflow the 64-bit sum, so the range is checked once, after the loop.
std::optional<int> ParseInt(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (negative ? v > 0x80000000ull : v > 0xFFFFFFFFull) return std::nullopt;
  // Negating in unsigned arithmetic lets -2147483648 through without signed overflow. Both "-1"
  // and "4294967295" end as the bits 0xFFFFFFFF and return -1.
  const uint32_t bits = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
  return static_cast<int>(bits);
}

}  // namespace

Profile::Profile(std::string_view applicationName) : path_(PathFor(applicationName)) {}

std::filesystem::path Profile::PathFor(std::string_view applicationName) {
  return std::filesystem::path(ConfigFolder()) / kVendorFolder / (std::string(applicationName) + ".ini");
}

std::filesystem::path Profile::Path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

int Profile::GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const {
  const auto raw = ini::ReadRaw(Path(), section, key);
  if (!raw) return defaultValue;
  return ParseInt(Unquote(*raw)).value_or(defaultValue);
}

bool Profile::WriteProfileInt(std::string_view section, std::string_view key, int value) {
  return Write(section, key, std::to_string(value));
}

std::string Profile::GetProfileString(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const {
  const auto raw = ini::ReadRaw(Path(), section, key);
  if (!raw) return std::string(defaultValue);
  return Unquote(*raw);
}

bool Profile::WriteProfileString(std::string_view section, std::string_view key, std::string_view value) {
  return Write(section, key, NeedsQuoting(value) ? Quote(value) : std::string(value));
}

std::optional<std::vector<uint8_t>> Profile::GetProfileBinary(std::string_view section, std::string_view key) const {
  const auto raw = ini::ReadRaw(Path(), section, key);
  if (!raw) return std::nullopt;
  const std::string hex = Unquote(*raw);
  // An odd length cannot be whole bytes. An empty value passes and gives an empty vector, which
  // differs from nullopt for an absent key.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes(hex.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return bytes;
}

// Writes the high half of each byte first, so 0x1F becomes "1F". With size 0 the data pointer is
// not read and an empty value is stored.
bool Profile::WriteProfileBinary(std::string_view section, std::string_view key, const void* data, size_t size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(size * 2);
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    hex.push_back(kHex[p[i] >> 4]);
    hex.push_back(kHex[p[i] & 0x0F]);
  }
  return Write(section, key, hex);
}

bool Profile::DeleteKey(std::string_view section, std::string_view key) {
  return ini::WriteRaw(Path(), section, key, std::nullopt);
}

bool Profile::DeleteSection(std::string_view section) { return ini::RemoveSection(Path(), section); }

std::vector<std::string> Profile::Sections() const { return ini::SectionNames(Path()); }

std::vector<std::string> Profile::Keys(std::string_view section) const { return ini::KeyNames(Path(), section); }

// The path is copied, so the batch ends on the file it began on even if SetAppProfileName is
// called in between.
Profile::Batch::Batch(Profile& profile) : path_(profile.Path()) { ini::BeginDeferredWrites(path_); }

// The result is dropped here; a caller that must know whether the file was written calls Commit
// itself.
Profile::Batch::~Batch() { Commit(); }

bool Profile::Batch::Commit() {
  if (!open_) return true;
  // Cleared before the write, so each batch ends its deferral once, even on failure; a later
  // Commit or the destructor then just returns true.
  open_ = false;
  return ini::EndDeferredWrites(path_);
}

bool Profile::Write(std::string_view section, std::string_view key, const std::string& raw) {
  const std::filesystem::path path = Path();
  // The error_code form keeps a folder failure from throwing; the result comes from WriteRaw.
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  return ini::WriteRaw(path, section, key, raw);
}

Profile& AppProfile() {
  // Built on the first call, which C++ makes safe between threads.
  static Profile profile(ExecutableBaseName());
  return profile;
}

void SetAppProfileName(std::string_view applicationName) {
  Profile& p = AppProfile();
  auto path = Profile::PathFor(applicationName);
  std::lock_guard lock(p.mutex_);
  p.path_ = std::move(path);
}

}  // namespace kp::sys
