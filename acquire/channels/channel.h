#pragma once
// One channel of a multispectral capture and the operations on the ordered
// channel list: the ".channels" settings file, the completeness check, and the
// channel's name as a file-name component.
//
// The ".channels" file and the application profile (section COLOCALIZATION)
// use the same keys and defaults; VisitChannelKeys is that one key list, so
// both stores stay in step.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kp {

struct CChannel {
  int wide_field = 0;                                      // WIDE_FIELD: 1 wide-field colour channel
  std::string fluorophore;                                 // FLUOROPHORE
  int ex = 0;                                              // EX, nm (0: not given)
  int em = 0;                                              // EM, nm (0: not given)
  std::string display_name;                                // DISPLAY_NAME
  uint32_t display_color = 0;                              // DISPLAY_COLOR, 0x00BBGGRR
  int exposure_time = 0;                                   // EXPOSURE_TIME, ms x 1000 (0: the camera's)
  int gain = 0;                                            // GAIN, x 1000 (0: the camera's)
  int x_offset = 0;                                        // XOFFSET, pixels
  int y_offset = 0;                                        // YOFFSET, pixels
  int input_channel = 0;                                   // INPUT_CHANNEL: 0 blue, 1 green, 2 red
  int hide_channel = 0;                                    // HIDE_CHANNEL
  int adjust_black = 0;                                    // ADJUST_BLACK
  int adjust_white = 0;                                    // ADJUST_WHITE
  int hide_display_color = 0;                              // HIDE_DISPLAY_COLOR
  int treat_as_monochrome = 0;                             // TREAT_AS_MONOCHROME
  std::array<int, 3> lower_bound = {0, 0, 0};              // LOWER_BOUND-%i-%i, blue, green, red
  std::array<int, 3> upper_bound = {65535, 65535, 65535};  // UPPER_BOUND-%i-%i
  int use = 1;                                             // USE
  bool operator==(const CChannel&) const = default;
};

using CChannelList = std::vector<CChannel>;

// Lists longer than this are read as this many channels: a damaged count
// must not make a reader loop or allocate without end.
inline constexpr int kMaxChannelCount = 64;
// Strings are read through a 260-byte buffer: at most 259 bytes remain.
inline constexpr std::size_t kMaxChannelText = 259;

// The keys of channel i in file order. V provides Int(key, int&, default),
// Text(key, std::string&, default) and Color(key, uint32_t&, default).
template <class V, class C>
void VisitChannelKeys(V& v, C& c, int i) {
  const auto key = [](const char* name, int a, int b = -1) {
    std::string k = name;
    k += '-' + std::to_string(a);
    if (b >= 0) k += '-' + std::to_string(b);
    return k;
  };
  v.Int(key("WIDE_FIELD", i), c.wide_field, 0);
  v.Text(key("FLUOROPHORE", i), c.fluorophore, "");
  v.Int(key("EX", i), c.ex, 0);
  v.Int(key("EM", i), c.em, 0);
  v.Text(key("DISPLAY_NAME", i), c.display_name, "");
  v.Color(key("DISPLAY_COLOR", i), c.display_color, 0);
  v.Int(key("EXPOSURE_TIME", i), c.exposure_time, 0);
  v.Int(key("GAIN", i), c.gain, 0);
  v.Int(key("XOFFSET", i), c.x_offset, 0);
  v.Int(key("YOFFSET", i), c.y_offset, 0);
  v.Int(key("INPUT_CHANNEL", i), c.input_channel, 0);
  v.Int(key("HIDE_CHANNEL", i), c.hide_channel, 0);
  v.Int(key("ADJUST_BLACK", i), c.adjust_black, 0);
  v.Int(key("ADJUST_WHITE", i), c.adjust_white, 0);
  v.Int(key("HIDE_DISPLAY_COLOR", i), c.hide_display_color, 0);
  v.Int(key("TREAT_AS_MONOCHROME", i), c.treat_as_monochrome, 0);
  for (int j = 0; j < 3; ++j) {
    v.Int(key("LOWER_BOUND", i, j), c.lower_bound[static_cast<size_t>(j)], 0);
    v.Int(key("UPPER_BOUND", i, j), c.upper_bound[static_cast<size_t>(j)], 65535);
  }
  v.Int(key("USE", i), c.use, 1);
}

// Brings values read from a file into the ranges the capture relies on:
// input channel 0..2, bounds 0..65535, exposure and gain not negative, switches 0 or 1,
// strings at most kMaxChannelText bytes (cut at a character boundary).
void ClampChannel(CChannel& c);

// Replaces `list` with the channels of the file (section COLOCALIZATION).
// A missing file, section or count gives an empty list; a count below 1
// too; counts above kMaxChannelCount read that many. Values are clamped.
void LoadChannelFile(CChannelList& list, const std::filesystem::path& path);
// Writes CHANNEL_COUNT and every channel's keys, key by key: keys the write
// does not touch (channels beyond a shorter list) stay in the file. False
// when the file could not be written.
bool SaveChannelFile(const CChannelList& list, const std::filesystem::path& path);

// True when every channel has a fluorophore and a display name.
bool ChannelsComplete(const CChannelList& list);

// The first channel lacking a fluorophore or a display name: its index in the
// list (-1 when every channel is complete) and which of the two is empty (the
// fluorophore when both are).
struct MissingChannelField {
  enum Field { kNone, kFluorophore, kDisplayName };
  int index = -1;
  Field field = kNone;
};
MissingChannelField FirstMissingChannelField(const CChannelList& list);

// Number of channels with `use` set.
int UsedChannelCount(const CChannelList& list);

// A channel name as one plain file-name component. Empty for a name with a
// colon or backslash (a path, which the Windows build leaves out too), for a
// name of dots only ("." or "..") and for an empty name; otherwise control
// characters, '/' and the characters Windows refuses in names (<>"|?*)
// become '_'.
std::string ChannelFileComponent(const std::string& name);

}  // namespace kp
