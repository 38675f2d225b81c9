/*
 * Reads, checks and writes the channel list of a capture, kept as keys of one ini section. Loading
 * and saving both walk each channel through VisitChannelKeys, handing it either FileReader, which
 * fills the fields, or FileWriter, which stores them, so a key added to that walk reaches both
 * directions. Loading then passes the channel through ClampChannel, while saving writes the values
 * as they stand. The other functions query a list or turn a name into a file-name component,
 * leaving their input unchanged.
 */
#include "acquire/channels/channel.h"

#include <algorithm>

#include "platform/system/ini.h"
#include "platform/system/ini_store.h"

namespace kp {

namespace {

constexpr const char* kSection = "COLOCALIZATION";

// Cuts to at most `limit` bytes without splitting a UTF-8 sequence.
void CutText(std::string& s, std::size_t limit) {
  if (s.size() <= limit) return;
  // s[n] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut would
  // fall inside a sequence, so n moves back to the lead byte, which is dropped too. With limit 3,
  // "ab" plus a two-byte letter has a continuation byte at index 3, so n becomes 2 and "ab"
  // remains.
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
}

class FileReader {
 public:
  explicit FileReader(const std::filesystem::path& path) : path_(path) {}
  void Int(const std::string& key, int& v, int def) { v = sys::GetPrivateProfileInt(kSection, key, def, path_); }
  void Color(const std::string& key, uint32_t& v, uint32_t def) {
    // Colours pass through int in both directions: 0xFFFFFFFF is stored as -1, and the cast back
    // restores the same 32 bits.
    v = static_cast<uint32_t>(sys::GetPrivateProfileInt(kSection, key, static_cast<int>(def), path_));
  }
  void Text(const std::string& key, std::string& v, const char* def) {
    v = sys::GetPrivateProfileString(kSection, key, def, path_);
  }

 private:
  // A reference, not a copy: the path given to the constructor must outlive the reader.
  const std::filesystem::path& path_;
};

class FileWriter {
 public:
  explicit FileWriter(const std::filesystem::path& path) : path_(path) {}
  void Int(const std::string& key, const int& v, int) { Put(key, std::to_string(v)); }
  void Color(const std::string& key, const uint32_t& v, uint32_t) {
    Put(key, std::to_string(static_cast<int32_t>(v)));  // "%i" of the COLORREF
  }
  void Text(const std::string& key, const std::string& v, const char*) { Put(key, v); }
  bool ok = true;

 private:
  void Put(const std::string& key, const std::string& value) {
    // One failed key clears ok for good, while the remaining keys are still tried.
    if (!sys::WritePrivateProfileString(kSection, key, value, path_)) ok = false;
  }
  const std::filesystem::path& path_;
};

}  // namespace

void ClampChannel(CChannel& c) {
  c.input_channel = std::clamp(c.input_channel, 0, 2);
  for (int& v : c.lower_bound) v = std::clamp(v, 0, 65535);
  for (int& v : c.upper_bound) v = std::clamp(v, 0, 65535);
  c.exposure_time = std::max(c.exposure_time, 0);
  c.gain = std::max(c.gain, 0);
  // Switches read as any non-zero number are on.
  for (int* flag : {&c.wide_field, &c.hide_channel, &c.adjust_black, &c.adjust_white, &c.hide_display_color,
                    &c.treat_as_monochrome, &c.use}) {
    *flag = *flag != 0 ? 1 : 0;
  }
  CutText(c.fluorophore, kMaxChannelText);
  CutText(c.display_name, kMaxChannelText);
}

void LoadChannelFile(CChannelList& list, const std::filesystem::path& path) {
  list.clear();
  const int n = std::min(sys::GetPrivateProfileInt(kSection, "CHANNEL_COUNT", 0, path), kMaxChannelCount);
  FileReader reader(path);
  for (int i = 0; i < n; ++i) {
    CChannel c;
    VisitChannelKeys(reader, c, i);
    ClampChannel(c);
    list.push_back(std::move(c));
  }
}

bool SaveChannelFile(const CChannelList& list, const std::filesystem::path& path) {
  // One rewrite of the file for all keys; its result is the write's.
  sys::ini::BeginDeferredWrites(path);
  FileWriter writer(path);
  writer.Int("CHANNEL_COUNT", static_cast<int>(list.size()), 0);
  for (int i = 0; i < static_cast<int>(list.size()); ++i) VisitChannelKeys(writer, list[static_cast<size_t>(i)], i);
  const bool written = sys::ini::EndDeferredWrites(path);
  return writer.ok && written;
}

bool ChannelsComplete(const CChannelList& list) {
  // all_of holds over nothing, so an empty list counts as complete.
  return std::all_of(list.begin(), list.end(),
                     [](const CChannel& c) { return !c.fluorophore.empty() && !c.display_name.empty(); });
}

MissingChannelField FirstMissingChannelField(const CChannelList& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].fluorophore.empty()) return {static_cast<int>(i), MissingChannelField::kFluorophore};
    if (list[i].display_name.empty()) return {static_cast<int>(i), MissingChannelField::kDisplayName};
  }
  return {};
}

int UsedChannelCount(const CChannelList& list) {
  return static_cast<int>(std::count_if(list.begin(), list.end(), [](const CChannel& c) { return c.use != 0; }));
}

std::string ChannelFileComponent(const std::string& name) {
  if (name.find_first_of(":\\") != std::string::npos) return {};
  if (name.find_first_not_of('.') == std::string::npos) return {};
  std::string out = name;
  for (char& ch : out) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
    // pass the test below 0x20, which would turn non-ASCII UTF-8 letters into underscores.
    const auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u == 0x7F || std::string_view("/<>\"|?*").find(ch) != std::string_view::npos) ch = '_';
  }
  return out;
}

}  // namespace kp
