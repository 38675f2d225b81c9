// The channel record's ".channels" file: round trip, the defaulting rules, the
// clamping of values read, write failures, and names as file-name components.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "acquire/channels/channel.h"
#include "platform/system/ini.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using kp::CChannel;
using kp::CChannelList;

namespace {

// Removes what an earlier run left, because SaveChannelFile keeps old keys in an existing file.
// The file is not created, so the returned path also serves as a missing file.
fs::path Fresh(const std::string& name) {
  const fs::path folder = kp::test::TempRoot() / "channels";
  fs::create_directories(folder);
  const fs::path p = folder / name;
  fs::remove(p);
  return p;
}

void WriteText(const fs::path& p, const std::string& text) {
  // Binary mode writes the line ends exactly as given. The stream is a temporary, so the file is
  // closed and complete when the statement ends.
  std::ofstream(p, std::ios::binary) << text;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives the fields values that a record left at its defaults would not have, so a field lost in
// the file shows up; use is 0 because its default is 1. The values must stay within the ranges the
// loader clamps to, or the round trip would change them: input_channel is at its upper limit of 2.
CChannel EveryFieldSet(int seed) {
  CChannel c;
  c.wide_field = 1;
  c.fluorophore = "Alexa " + std::to_string(seed);
  c.ex = 495 + seed;
  c.em = 519 + seed;
  c.display_name = "Name " + std::to_string(seed);
  c.display_color = 0x00C08040u + static_cast<uint32_t>(seed);
  c.exposure_time = 123456 + seed;
  c.gain = 2500 + seed;
  c.x_offset = -12 - seed;
  c.y_offset = 7 + seed;
  c.input_channel = 2;
  c.hide_channel = 1;
  c.adjust_black = 1;
  c.adjust_white = 1;
  c.hide_display_color = 1;
  c.treat_as_monochrome = 1;
  c.lower_bound = {10 + seed, 20, 30};
  c.upper_bound = {60000, 50000 + seed, 40000};
  c.use = 0;
  return c;
}

}  // namespace

TEST(ChannelFile, EveryFieldOfEveryChannelSurvivesARoundTrip) {
  const fs::path p = Fresh("round.channels");
  // A nearly default channel sits between two full ones, so values carried over from a neighbour
  // would be noticed.
  CChannelList list = {EveryFieldSet(1), CChannel{}, EveryFieldSet(3)};
  list[1].fluorophore = "DAPI";
  ASSERT_TRUE(kp::SaveChannelFile(list, p));
  CChannelList back = {CChannel{}};  // replaced, not appended to
  kp::LoadChannelFile(back, p);
  EXPECT_EQ(back, list);
}

TEST(ChannelFile, KeysAreWrittenAsTheWindowsBuildWritesThem) {
  const fs::path p = Fresh("keys.channels");
  CChannel c;
  c.x_offset = -12;
  c.display_color = 0x00FF8000;
  c.lower_bound = {1, 2, 3};
  c.upper_bound = {4, 5, 6};
  ASSERT_TRUE(kp::SaveChannelFile({c}, p));
  const std::string text = ReadText(p);
  EXPECT_NE(text.find("[COLOCALIZATION]"), std::string::npos);
  EXPECT_NE(text.find("CHANNEL_COUNT=1"), std::string::npos);
  EXPECT_NE(text.find("XOFFSET-0=-12"), std::string::npos);
  // Colours are written in decimal: 0xFF8000 is 16744448.
  EXPECT_NE(text.find("DISPLAY_COLOR-0=16744448"), std::string::npos);
  // Bounds interleaved by component, USE last.
  const auto at = [&](const char* key) { return text.find(key); };
  // Bound keys carry the channel index first and the component second. Compared by position in the
  // text, they show the order of writing.
  EXPECT_LT(at("LOWER_BOUND-0-0=1"), at("UPPER_BOUND-0-0=4"));
  EXPECT_LT(at("UPPER_BOUND-0-0=4"), at("LOWER_BOUND-0-1=2"));
  EXPECT_LT(at("UPPER_BOUND-0-2=6"), at("USE-0=1"));
}

TEST(ChannelFile, DefaultingAndClampingFollowTheFile) {
  const std::string longName(300, 'n');
  const struct {
    const char* name;
    std::string text;
    std::size_t count;
    // Null when the number of channels is all there is to check.
    std::function<void(const CChannelList&)> check;
  } cases[] = {
      {"missing keys of the second channel give defaults",
       "[COLOCALIZATION]\nCHANNEL_COUNT=2\nFLUOROPHORE-0=DAPI\nUPPER_BOUND-0-1=1000\n", 2,
       [](const CChannelList& l) {
         EXPECT_EQ(l[0].fluorophore, "DAPI");
         EXPECT_EQ(l[0].upper_bound[1], 1000);
         // The file has no key for channel 1, so the record must equal a default one. The next two
         // lines spell out defaults that are not zero.
         EXPECT_EQ(l[1], CChannel{});
         EXPECT_EQ(l[1].upper_bound[2], 65535);
         EXPECT_EQ(l[1].use, 1);
       }},
      {"negative count", "[COLOCALIZATION]\nCHANNEL_COUNT=-3\nFLUOROPHORE-0=DAPI\n", 0, nullptr},
      {"no section", "[OTHER]\nCHANNEL_COUNT=3\n", 0, nullptr},
      {"negative shift", "[COLOCALIZATION]\nCHANNEL_COUNT=1\nXOFFSET-0=-12\nYOFFSET-0=-3\n", 1,
       [](const CChannelList& l) {
         // Shifts are signed and must come through unchanged, unlike exposure time and gain, which
         // stop at 0.
         EXPECT_EQ(l[0].x_offset, -12);
         EXPECT_EQ(l[0].y_offset, -3);
       }},
      {"long display name keeps 259 characters",
       "[COLOCALIZATION]\nCHANNEL_COUNT=1\nDISPLAY_NAME-0=" + longName + "\n", 1,
       [&](const CChannelList& l) { EXPECT_EQ(l[0].display_name, std::string(259, 'n')); }},
      {"out-of-range values are clamped",
       "[COLOCALIZATION]\nCHANNEL_COUNT=2\nINPUT_CHANNEL-0=7\nINPUT_CHANNEL-1=-4\nLOWER_BOUND-0-0=-5\n"
       "UPPER_BOUND-0-2=70000\nEXPOSURE_TIME-0=-100\nGAIN-0=-1\nLOWER_BOUND-1-1=99999\n",
       2,
       [](const CChannelList& l) {
         // Values out of range move to the nearest end: the input channel to 0 or 2, bounds to 0
         // or 65535. So 7 becomes 2, -4 becomes 0 and 99999 becomes 65535.
         EXPECT_EQ(l[0].input_channel, 2);
         EXPECT_EQ(l[1].input_channel, 0);
         EXPECT_EQ(l[0].lower_bound[0], 0);
         EXPECT_EQ(l[0].upper_bound[2], 65535);
         EXPECT_EQ(l[0].exposure_time, 0);
         EXPECT_EQ(l[0].gain, 0);
         EXPECT_EQ(l[1].lower_bound[1], 65535);
       }},
      {"a huge count reads a bounded list", "[COLOCALIZATION]\nCHANNEL_COUNT=2000000000\n",
       static_cast<std::size_t>(kp::kMaxChannelCount), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = Fresh("case.channels");
    WriteText(p, c.text);
    // Starts with one entry, so that a loader leaving the list alone when the count is zero or
    // negative would be caught.
    CChannelList list = {CChannel{}};
    kp::LoadChannelFile(list, p);
    // Asserted rather than expected, because the checks index into the list. A count of 2000000000
    // must come back as kMaxChannelCount entries.
    ASSERT_EQ(list.size(), c.count);
    if (c.check) c.check(list);
  }
}

TEST(ChannelFile, MissingFileGivesAnEmptyList) {
  CChannelList list = {CChannel{}};
  // The entry already in the list has to go, even though there is nothing to read.
  kp::LoadChannelFile(list, Fresh("none.channels"));
  EXPECT_TRUE(list.empty());
}

TEST(ChannelFile, ShorterListLeavesOldKeysButReadsItsOwnCount) {
  const fs::path p = Fresh("shrink.channels");
  CChannelList five(5);
  for (int i = 0; i < 5; ++i) five[static_cast<size_t>(i)].fluorophore = "F" + std::to_string(i);
  ASSERT_TRUE(kp::SaveChannelFile(five, p));
  CChannelList three(five.begin(), five.begin() + 3);
  // Saving over the longer file sets the count to 3 but does not delete the keys of channels 3 and
  // 4.
  ASSERT_TRUE(kp::SaveChannelFile(three, p));
  // Read directly, the old keys are still there; only CHANNEL_COUNT keeps the loader from turning
  // them into channels.
  EXPECT_EQ(kp::sys::GetPrivateProfileString("COLOCALIZATION", "FLUOROPHORE-4", "", p), "F4");
  EXPECT_EQ(kp::sys::GetPrivateProfileString("COLOCALIZATION", "FLUOROPHORE-3", "", p), "F3");
  CChannelList back;
  kp::LoadChannelFile(back, p);
  // Equality also proves that the list ends after three channels.
  EXPECT_EQ(back, three);
}

TEST(ChannelFile, WritesThatFailAreReported) {
  // A folder that does not exist, and a name that cannot be one INI line.
  EXPECT_FALSE(kp::SaveChannelFile({CChannel{}}, kp::test::TempRoot() / "no-such-folder" / "x.channels"));
  CChannel broken;
  broken.fluorophore = "two\nlines";
  const fs::path p = Fresh("broken.channels");
  // Only the return value is checked; what the file holds after a failed save is left open.
  EXPECT_FALSE(kp::SaveChannelFile({broken}, p));
}

TEST(ChannelFile, CompletenessNeedsFluorophoreAndDisplayName) {
  CChannel full;
  full.fluorophore = "FITC";
  full.display_name = "Green";
  CChannel noName = full;
  noName.display_name.clear();
  CChannel noDye = full;
  noDye.fluorophore.clear();
  // An empty list counts as complete, since no channel in it lacks anything.
  EXPECT_TRUE(kp::ChannelsComplete({}));
  EXPECT_TRUE(kp::ChannelsComplete({full, full}));
  EXPECT_FALSE(kp::ChannelsComplete({full, noName}));
  EXPECT_FALSE(kp::ChannelsComplete({noDye}));

  // The first gap is named: which channel, which field (the fluorophore when both are empty).
  CChannel neither = noDye;
  neither.display_name.clear();
  using F = kp::MissingChannelField;
  // List order decides before the kind of field does: with {full, noName, noDye} the answer is
  // channel 1 and its display name, although channel 2 lacks a fluorophore. An index of -1 goes
  // with kNone.
  const struct {
    kp::CChannelList list;
    int index;
    F::Field field;
  } cases[] = {{{}, -1, F::kNone},
               {{full, full}, -1, F::kNone},
               {{full, noName}, 1, F::kDisplayName},
               {{full, noName, noDye}, 1, F::kDisplayName},
               {{noDye, noName}, 0, F::kFluorophore},
               {{full, full, neither}, 2, F::kFluorophore}};
  for (const auto& c : cases) {
    const F got = kp::FirstMissingChannelField(c.list);
    EXPECT_EQ(got.index, c.index) << c.list.size();
    EXPECT_EQ(got.field, c.field) << c.list.size();
  }
}

TEST(ChannelFile, HostileNamesBecomePlainFileNameComponents) {
  // Slashes, control characters and the signs ? * < > | and the double quote each become one
  // underscore, so the length stays the same. A name with a backslash, or one that is just "." or
  // "..", gives an empty component. Dots inside a longer name stay: "../../etc/passwd" becomes
  // ".._.._etc_passwd". The length of 13 given for the control character case keeps its final zero
  // byte in the string.
  const struct {
    std::string name, component;
  } cases[] = {
      {"DAPI", "DAPI"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"..", ""},
      {".", ""},
      {"", ""},
      {"a/b", "a_b"},
      {"C:\\temp\\x", ""},  // holds a colon: left out, as the Windows build does
      {"dir\\x", ""},
      {std::string("tab\there\nnl\x7f\0", 13), "tab_here_nl__"},
      {"q?*<>|\"", "q______"},
      {"Rhodamine 6G", "Rhodamine 6G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = kp::ChannelFileComponent(c.name);
    EXPECT_EQ(out, c.component);
    // Checked for each case besides its expected text: the component holds no slash and does not
    // name the parent folder.
    EXPECT_EQ(out.find('/'), std::string::npos);
    EXPECT_NE(out, "..");
  }
}
