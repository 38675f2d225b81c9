/*
 * Reads and edits INI files as plain lists of lines, which are classified anew for each search.
 * Calls that take a path hold one mutex while they load the document, from the cache if the file's
 * stamp still matches. A write edits a copy and passes it to Store, which replaces the file or,
 * while writes to that path are deferred, keeps the copy in memory as dirty until the outermost
 * End. The profile functions at the end add quote removal, defaults and number parsing on top.
 */
#include "platform/system/ini.h"

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "platform/system/atomic_file.h"
#include "platform/system/ini_store.h"
#include "platform/system/text.h"

namespace kp::sys {
namespace ini {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Name and value are views into `text`, which must outlive the result.
Line Classify(std::string_view text) {
  Line line;
  const std::string_view t = Trim(text);
  if (t.empty() || t.front() == ';') return line;
  if (t.front() == '[') {
    std::string_view name = t.substr(1);
    const size_t close = name.find(']');
    // A header without ']' still counts and takes the rest of the line as its name. Text after the
    // first ']' is ignored, so "[a] x" is section "a".
    if (close != std::string_view::npos) name = name.substr(0, close);
    line.kind = Line::kSection;
    line.name = Trim(name);
    return line;
  }
  // Only the first '=' splits: "k = a=b" gives the name "k" and the value "a=b".
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return line;
  line.kind = Line::kKey;
  line.name = Trim(t.substr(0, eq));
  line.value = Trim(t.substr(eq + 1));
  return line;
}

std::string Utf16WithMarkToUtf8(std::string_view bytes, bool bigEndian) {
  auto u8 = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::u16string wide;
  wide.reserve(bytes.size() / 2);
  // Starts behind the two-byte mark. An odd last byte is dropped: of 5 bytes, 2 are the mark, 2
  // form one unit and 1 is left out.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    wide.push_back(bigEndian ? static_cast<char16_t>(u8(i) << 8 | u8(i + 1))
                             : static_cast<char16_t>(u8(i + 1) << 8 | u8(i)));
  }
  return Utf16ToUtf8(wide);
}

namespace {

enum class Encoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be };

// Cached documents are shared and const, so writers change a copy and never the cached one.
struct Doc {
  Encoding encoding = Encoding::kUtf8;
  std::string eol = "\n";
  std::vector<std::string> lines;  // UTF-8, without line ends
};

// Changes ASCII letters only; the bytes of other UTF-8 characters must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

constexpr size_t kNone = static_cast<size_t>(-1);

// Index of the first header named `section`, or kNone.
size_t FindSection(const Doc& doc, std::string_view section, size_t from = 0) {
  for (size_t i = from; i < doc.lines.size(); ++i) {
    const Line l = Classify(doc.lines[i]);
    if (l.kind == Line::kSection && SameName(l.name, section)) return i;
  }
  return kNone;
}

// One past the last line of the section whose header is at `header`.
size_t SectionEnd(const Doc& doc, size_t header) {
  // A header of any name ends the section, even a repeat of the same name. Keys under a second
  // "[a]" are therefore not found by a search that starts at the first.
  for (size_t i = header + 1; i < doc.lines.size(); ++i) {
    if (Classify(doc.lines[i]).kind == Line::kSection) return i;
  }
  return doc.lines.size();
}

size_t FindKey(const Doc& doc, size_t header, size_t end, std::string_view key) {
  for (size_t i = header + 1; i < end; ++i) {
    const Line l = Classify(doc.lines[i]);
    if (l.kind == Line::kKey && SameName(l.name, key)) return i;
  }
  return kNone;
}

// Writes the bytes in file order whatever the machine's own order: U+20AC becomes AC 20 in
// little-endian and 20 AC in big-endian.
void AppendUtf16(std::string& out, std::u16string_view text, bool bigEndian) {
  for (char16_t u : text) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
}

std::shared_ptr<const Doc> Parse(const std::string& bytes) {
  auto doc = std::make_shared<Doc>();
  std::string text;
  // Set for text that has not been converted yet. Converting line by line keeps one line in
  // another encoding from changing how the others are read; UTF-16 text is already UTF-8 by then.
  bool perLine = false;
  auto u8 = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && ((u8(0) == 0xFF && u8(1) == 0xFE) || (u8(0) == 0xFE && u8(1) == 0xFF))) {
    const bool be = u8(0) == 0xFE;
    doc->encoding = be ? Encoding::kUtf16Be : Encoding::kUtf16Le;
    text = Utf16WithMarkToUtf8(bytes, be);
  } else if (bytes.size() >= 3 && u8(0) == 0xEF && u8(1) == 0xBB && u8(2) == 0xBF) {
    doc->encoding = Encoding::kUtf8Bom;
    text = bytes.substr(3);
    perLine = true;
  } else {
    text = bytes;
    perLine = true;
  }
  // A single CRLF anywhere selects CRLF for the whole document when it is written.
  if (text.find("\r\n") != std::string::npos) doc->eol = "\r\n";

  size_t start = 0;
  // A final line end adds no empty line: "a\nb" and "a\nb\n" both give two lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    doc->lines.push_back(perLine ? TextToUtf8(line) : std::string(line));
    start = end + 1;
  }
  return doc;
}

// The counterpart of Parse. The last line also gets a line end, even if the file had none, and
// lines that were converted on reading go out as UTF-8.
std::string Serialize(const Doc& doc) {
  std::string text;
  for (const std::string& line : doc.lines) {
    text += line;
    text += doc.eol;
  }
  switch (doc.encoding) {
    case Encoding::kUtf8:
      return text;
    case Encoding::kUtf8Bom:
      return "\xEF\xBB\xBF" + text;
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
      const bool be = doc.encoding == Encoding::kUtf16Be;
      // Parse leaves the byte-order mark out of the lines, so it is put back here.
      std::string out = be ? "\xFE\xFF" : "\xFF\xFE";
      AppendUtf16(out, Utf8ToUtf16(text), be);
      return out;
    }
  }
  return text;
}

// Parsed files by path, valid while the file's identity, size and time match.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool operator==(const Stamp&) const = default;
};

// File times come from a coarse clock, so a same-size rewrite soon after a
// read can keep the stamp; a parse is reused only when the file was already
// older than this when it was read.
constexpr int64_t kSettledNs = 100'000'000;

// A dirty entry holds the only copy of unwritten changes. Its stamp is not consulted, and
// TrimCache must spare it.
struct Entry {
  Stamp stamp;
  std::shared_ptr<const Doc> doc;
  bool settled = false;
  bool dirty = false;  // changed in memory, not yet written (deferred writes)
};

// Wall-clock time rather than a monotonic clock, because it is compared with file modification
// times.
int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::mutex g_mutex;  // guards g_cache and g_deferred, and serialises writes
std::map<std::string, Entry> g_cache;
std::map<std::string, int> g_deferred;  // path -> nesting depth of deferred writes
constexpr size_t kCacheLimit = 32;

// Drops all clean entries at once when the limit is reached; they can be parsed again from disk.
// Documents still in use survive through their shared pointers. Dirty entries stay, so the cache
// can grow past the limit while many paths are deferred.
void TrimCache() {
  if (g_cache.size() < kCacheLimit) return;
  for (auto it = g_cache.begin(); it != g_cache.end();) {
    it = it->second.dirty ? std::next(it) : g_cache.erase(it);
  }
}

// Fails for directories and other non-regular files as well, so Load treats them as missing.
bool StatFile(const std::filesystem::path& path, Stamp& stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// Caller holds g_mutex. A missing or unreadable file is an empty document.
std::shared_ptr<const Doc> Load(const std::filesystem::path& path) {
  static const auto kEmpty = std::make_shared<const Doc>();
  const std::string key = path.string();
  // This comes before any look at the disk, since the file there is older than the deferred
  // changes.
  if (auto it = g_cache.find(key); it != g_cache.end() && it->second.dirty) return it->second.doc;
  Stamp stamp;
  if (!StatFile(path, stamp)) {
    g_cache.erase(key);
    return kEmpty;
  }
  if (auto it = g_cache.find(key); it != g_cache.end() && it->second.settled && it->second.stamp == stamp) {
    return it->second.doc;
  }
  // Stamp and time are both taken before the file is read. If the file changes in between, the
  // entry carries the older stamp, and a later comparison with the disk shows the difference.
  const int64_t readAt = NowNs();
  std::ifstream in(path, std::ios::binary);
  if (!in) return kEmpty;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = Parse(bytes);
  TrimCache();
  // With a file modified at 1.00 s and read at 1.05 s, 1.10 < 1.05 fails and the next Load parses
  // again. Read at 1.25 s, the entry is settled and can be reused.
  g_cache[key] = Entry{stamp, doc, stamp.mtimeNs + kSettledNs < readAt};
  return doc;
}

// Caller holds g_mutex.
bool Store(const std::filesystem::path& path, std::shared_ptr<const Doc> doc) {
  if (auto d = g_deferred.find(path.string()); d != g_deferred.end() && d->second > 0) {
    // Creates the entry if the path has none yet, as for a file that does not exist so far.
    Entry& e = g_cache[path.string()];
    e.doc = std::move(doc);
    e.dirty = true;
    return true;
  }
  // The file is small and rewritten whole; rename keeps it intact on a crash.
  if (!WriteFileAtomically(path, Serialize(*doc), false)) return false;
  Stamp stamp;
  if (StatFile(path, stamp)) {
    // The replaced file has a new identity, hence the fresh stamp. The entry is not settled,
    // because the file was written just now, so the next Load reads it from disk.
    g_cache[path.string()] = Entry{stamp, std::move(doc), false};
  } else {
    g_cache.erase(path.string());
  }
  return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

void BeginDeferredWrites(const std::filesystem::path& path) {
  std::lock_guard lock(g_mutex);
  // Paths are compared as spelled: "a.ini" and "./a.ini" are counted apart. Begin, the writes and
  // End must therefore use the same spelling.
  ++g_deferred[path.string()];
}

bool EndDeferredWrites(const std::filesystem::path& path) {
  std::lock_guard lock(g_mutex);
  const std::string key = path.string();
  auto d = g_deferred.find(key);
  // An End without a Begin does nothing and counts as success.
  if (d == g_deferred.end()) return true;
  if (--d->second > 0) return true;
  // With the count gone, Store below goes to the disk instead of deferring again.
  g_deferred.erase(d);
  auto it = g_cache.find(key);
  if (it == g_cache.end() || !it->second.dirty) return true;
  auto doc = it->second.doc;
  // `doc` keeps the document alive past this erase. The dirty entry must go before the write: if
  // the write fails, the changes are dropped and later reads show the file on disk again.
  g_cache.erase(it);
  return Store(path, std::move(doc));
}

// Needs two characters, so a lone quote stays. Only the outer pair goes: ""a"" becomes "a" with
// one pair left, and "a' is unchanged.
std::string_view StripQuotes(std::string_view raw) {
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    return raw.substr(1, raw.size() - 2);
  }
  return raw;
}

std::optional<std::string> ReadRaw(const std::filesystem::path& path, std::string_view section, std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  std::lock_guard lock(g_mutex);
  const auto doc = Load(path);
  const size_t header = FindSection(*doc, section);
  // No value means the section or key is absent; a line "k=" gives an empty string instead.
  if (header == kNone) return std::nullopt;
  const size_t line = FindKey(*doc, header, SectionEnd(*doc, header), key);
  if (line == kNone) return std::nullopt;
  // Copied while the lock is held, because the classified value is only a view into the document.
  return std::string(Classify(doc->lines[line]).value);
}

bool WriteRaw(const std::filesystem::path& path, std::string_view section, std::string_view key,
              std::optional<std::string_view> value) {
  section = Trim(section);
  key = Trim(key);
  // Names that could not be read back as written are refused; removing them
  // finds nothing.
  const bool storable = !section.empty() && !key.empty() && !HasLineBreak(section) && !HasLineBreak(key) &&
                        section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
                        key.front() != ';' && key.front() != '[';
  if (value && (!storable || HasLineBreak(*value))) return false;
  std::lock_guard lock(g_mutex);
  const auto old = Load(path);
  // The loaded document may be shared with the cache, so the edit is made on a copy. If storing
  // fails, the cached one is still unchanged.
  auto doc = std::make_shared<Doc>(*old);
  const size_t header = FindSection(*doc, section);

  if (!value) {
    if (header == kNone) return true;
    size_t end = SectionEnd(*doc, header);
    bool changed = false;
    // Removes every duplicate of the key in this section. With "k=1" and "k=2", removing just the
    // first would make the next read return 2. `end` moves down with each erased line so that the
    // search does not run into the next section.
    for (size_t i = FindKey(*doc, header, end, key); i != kNone; i = FindKey(*doc, header, end, key)) {
      doc->lines.erase(doc->lines.begin() + static_cast<std::ptrdiff_t>(i));
      --end;
      changed = true;
    }
    return changed ? Store(path, std::move(doc)) : true;
  }

  if (header == kNone) {
    // Puts one blank line before the new section, unless the file is empty or already ends in one.
    if (!doc->lines.empty() && !Trim(doc->lines.back()).empty()) doc->lines.emplace_back();
    std::string header_line(1, '[');
    header_line.append(section).push_back(']');
    doc->lines.push_back(std::move(header_line));
    doc->lines.push_back(std::string(key) + "=" + std::string(*value));
    return Store(path, std::move(doc));
  }
  const size_t end = SectionEnd(*doc, header);
  const size_t line = FindKey(*doc, header, end, key);
  if (line != kNone) {
    // Keep the key's spelling in the file.
    std::string text = std::string(Classify(doc->lines[line]).name) + "=" + std::string(*value);
    // The whole line is compared, not just the value: setting 5 on "Vol = 5" builds "Vol=5", which
    // differs and is written, while "Vol=5" is left alone.
    if (text == doc->lines[line]) return true;
    doc->lines[line] = std::move(text);
    return Store(path, std::move(doc));
  }
  // A new key goes after the section's last key, so blank lines and comments before the next
  // header stay below it. With the header at 0, keys at 1 and 2 and a blank at 3, it is inserted
  // at 3. A section without keys gets it right under the header.
  size_t insertAt = header + 1;
  for (size_t i = header + 1; i < end; ++i) {
    if (Classify(doc->lines[i]).kind == Line::kKey) insertAt = i + 1;
  }
  doc->lines.insert(doc->lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                    std::string(key) + "=" + std::string(*value));
  return Store(path, std::move(doc));
}

bool RemoveSection(const std::filesystem::path& path, std::string_view section) {
  section = Trim(section);
  std::lock_guard lock(g_mutex);
  const auto old = Load(path);
  auto doc = std::make_shared<Doc>(*old);
  bool changed = false;
  // Removes all sections of this name, not just the first one that reads use. The search resumes
  // at the same index because the lines after the erased range have moved up to it.
  for (size_t header = FindSection(*doc, section); header != kNone; header = FindSection(*doc, section, header)) {
    const size_t end = SectionEnd(*doc, header);
    doc->lines.erase(doc->lines.begin() + static_cast<std::ptrdiff_t>(header),
                     doc->lines.begin() + static_cast<std::ptrdiff_t>(end));
    changed = true;
  }
  return changed ? Store(path, std::move(doc)) : true;
}

std::vector<std::string> SectionNames(const std::filesystem::path& path) {
  std::lock_guard lock(g_mutex);
  const auto doc = Load(path);
  std::vector<std::string> names;
  for (const std::string& text : doc->lines) {
    const Line l = Classify(text);
    if (l.kind != Line::kSection) continue;
    bool seen = false;
    // A linear search, because names that differ only in ASCII case count as one; the first
    // spelling is kept.
    for (const std::string& n : names) seen = seen || SameName(n, l.name);
    if (!seen) names.emplace_back(l.name);
  }
  return names;
}

std::vector<std::string> KeyNames(const std::filesystem::path& path, std::string_view section) {
  section = Trim(section);
  std::lock_guard lock(g_mutex);
  const auto doc = Load(path);
  std::vector<std::string> names;
  const size_t header = FindSection(*doc, section);
  if (header == kNone) return names;
  const size_t end = SectionEnd(*doc, header);
  for (size_t i = header + 1; i < end; ++i) {
    const Line l = Classify(doc->lines[i]);
    if (l.kind != Line::kKey) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || SameName(n, l.name);
    if (!seen) names.emplace_back(l.name);
  }
  return names;
}

}  // namespace ini

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::filesystem::path& path) {
  const auto raw = ini::ReadRaw(path, section, key);
  // The default is for absent keys only; "k=" returns an empty string.
  if (!raw) return std::string(defaultValue);
  return std::string(ini::StripQuotes(*raw));
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& path) {
  // The empty default makes an absent key and an empty value look alike, so both give
  // `defaultValue` below. Text without digits, such as "abc" or "-", gives 0 instead.
  const std::string text = GetPrivateProfileString(section, key, "", path);
  if (text.empty()) return defaultValue;
  size_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  // Unsigned, so that overflow wraps instead of being undefined: "4294967297" gives 1. A minus
  // sign is applied last, also modulo 2^32, so "-5" ends as -5.
  uint32_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  if (negative) v = 0u - v;
  return static_cast<int>(v);
}

// The value is stored without added quotes, so " a " reads back as "a". A caller that needs outer
// blanks kept has to pass the quotes itself.
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::filesystem::path& path) {
  return ini::WriteRaw(path, section, key, value);
}

bool DeletePrivateProfileKey(std::string_view section, std::string_view key, const std::filesystem::path& path) {
  // The missing value is what asks for removal; an empty one would leave "key=" in the file.
  return ini::WriteRaw(path, section, key, std::nullopt);
}

bool DeletePrivateProfileSection(std::string_view section, const std::filesystem::path& path) {
  return ini::RemoveSection(path, section);
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::filesystem::path& path) {
  return ini::SectionNames(path);
}

std::vector<std::string> GetPrivateProfileKeys(std::string_view section, const std::filesystem::path& path) {
  return ini::KeyNames(path, section);
}

}  // namespace kp::sys
