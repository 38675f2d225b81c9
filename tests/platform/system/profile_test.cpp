/*
 * Drives an ini-style settings store through its typed reads and writes, deletions, listings and
 * batches. Values are checked by reading them back through the same object, through a second
 * object on the same file, or in the raw text of the file. The fixtures name a profile after the
 * running test, so tests share the folder but not the file. The folder comes from XDG_CONFIG_HOME,
 * which must be set before a fixture is built.
 */
#include "platform/system/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using kp::sys::Profile;

std::string Numbered(const char* prefix, int n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

// Each test uses its own application name, so its own file.
class ProfileTest : public ::testing::Test {
 protected:
  // The running test's info is already available while its fixture is being built, so the name can
  // be used here.
  ProfileTest() : profile_(AppName()) {}
  static std::string AppName() {
    return std::string("Test ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // Binary mode keeps line ends as they are on disk. A file that does not exist reads as an empty
  // string.
  std::string FileText() const {
    std::ifstream in(profile_.Path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  Profile profile_;
};

TEST_F(ProfileTest, LivesUnderXdgConfigHome) {
  // A null result from getenv cannot be turned into a path, so this needs the variable to be set.
  const fs::path expected = fs::path(std::getenv("XDG_CONFIG_HOME")) / "PELLIX DADAVAV" / (AppName() + ".ini");
  EXPECT_EQ(profile_.Path(), expected);
  ASSERT_TRUE(profile_.WriteProfileInt("OPERATION", "STEP_COUNT", 9));
  EXPECT_TRUE(fs::is_regular_file(expected));
  EXPECT_EQ(FileText(), "[OPERATION]\nSTEP_COUNT=9\n");
}

TEST_F(ProfileTest, FollowsXdgConfigHomeAndFallsBackToHome) {
  // Copied into a string, because the pointer from getenv may no longer hold once the variable is
  // changed.
  const std::string saved = std::getenv("XDG_CONFIG_HOME");
  const fs::path other = kp::test::TempRoot() / "other-config";
  // A profile settles its path when it is constructed. Both objects are therefore built while the
  // variable is changed or absent, and their paths still hold below, after it has been restored
  // for the later tests.
  setenv("XDG_CONFIG_HOME", other.c_str(), 1);
  Profile moved("PELLIX DADAVAV");
  unsetenv("XDG_CONFIG_HOME");
  Profile fallback("PELLIX DADAVAV");
  setenv("XDG_CONFIG_HOME", saved.c_str(), 1);

  EXPECT_EQ(moved.Path(), other / "PELLIX DADAVAV" / "PELLIX DADAVAV.ini");
  EXPECT_EQ(fallback.Path(), fs::path(std::getenv("HOME")) / ".config" / "PELLIX DADAVAV" / "PELLIX DADAVAV.ini");
  // Nothing in this test creates the other-config folder; the write itself does.
  ASSERT_TRUE(moved.WriteProfileString("Settings", "DBPath", "/data/Kp9.mdb"));
  EXPECT_TRUE(fs::exists(other / "PELLIX DADAVAV" / "PELLIX DADAVAV.ini"));
}

TEST_F(ProfileTest, AbsentValuesGiveTheCallersDefault) {
  EXPECT_EQ(profile_.GetProfileInt("OPERATION", "STEP_COUNT", 6), 6);
  EXPECT_EQ(profile_.GetProfileString("CAPTURE_OPTIONS", "NAME", "Image"), "Image");
  EXPECT_FALSE(profile_.GetProfileBinary("Settings", "Workspace").has_value());
  // Reading alone must not create the file.
  EXPECT_FALSE(fs::exists(profile_.Path()));

  // Now the file exists, so the next two reads cover a key absent from a present section and a
  // section absent from a present file.
  ASSERT_TRUE(profile_.WriteProfileInt("OPERATION", "TIME_LIMIT", 500));
  EXPECT_EQ(profile_.GetProfileInt("OPERATION", "STEP_COUNT", 6), 6);
  EXPECT_EQ(profile_.GetProfileInt("GRID", "RECTANGULAR_X", 0), 0);
}

TEST_F(ProfileTest, IntegersRoundTripInDecimal) {
  struct Case {
    const char* key;
    int value;
    const char* stored;
  };
  const Case cases[] = {
      {"ZERO", 0, "0"},
      {"PRESET_INDEX", -1, "-1"},
      {"MIN", INT_MIN, "-2147483648"},
      {"MAX", INT_MAX, "2147483647"},
      {"COLOR_09", 0x800000, "8388608"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(profile_.WriteProfileInt("INTS", c.key, c.value));
    // The default 12345 is none of the stored values, so a failed read cannot pass for a good one.
    EXPECT_EQ(profile_.GetProfileInt("INTS", c.key, 12345), c.value);
    // The newline in the search text makes the match cover the whole value: 0x800000 must stand as
    // 8388608 with nothing after it.
    EXPECT_NE(FileText().find(std::string(c.key) + "=" + c.stored + "\n"), std::string::npos);
  }
}

TEST_F(ProfileTest, IntegerReadingIsStrict) {
  // The file is written by hand here, and a stream does not create the folders above it.
  fs::create_directories(profile_.Path().parent_path());
  std::ofstream(profile_.Path()) << "[S]\nDword=4294967295\nBig=4294967296\nText=abc\n"
                                    "Partial=12abc\nSpaces=  17  \nEmpty=\nLow=-2147483649\n";
  struct Case {
    const char* key;
    int expected;
  };
  // 4294967295 fits 32 unsigned bits and reads as -1, the same bits taken as signed. 4294967296 is
  // one too many and -2147483649 one too low, so both give the default 7. Blanks around 17 are
  // dropped, but 12abc is refused whole and not read as 12.
  const Case cases[] = {{"Dword", -1},  {"Big", 7},   {"Text", 7}, {"Partial", 7},
                        {"Spaces", 17}, {"Empty", 7}, {"Low", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(profile_.GetProfileInt("S", c.key, 7), c.expected);
  }
}

TEST_F(ProfileTest, StringsReadBackExactly) {
  // These values would be damaged by a plain key=value line: outer blanks, quotes, line ends, and
  // signs that mean a comment or a section. A backslash followed by n must also stay distinct from
  // a real newline. The last literal is split because a hex escape takes in as many hex digits as
  // follow, and "de" would be read as part of it.
  const std::string cases[] = {
      "",
      "L=",
      "  leading blanks",
      "trailing blank ",
      "\"quoted\"",
      "'single'",
      "\"",
      "two\nlines\r\nhere",
      "tab\tinside",
      "bell\a and escape \x1B",
      "back\\slash \\n not a newline",
      "/home/user/Pictures/Kp9/",
      "=starts with equals",
      "; looks like a comment",
      "[looks like a section]",
      "\xC3\xBCnic\xC3\xB8"
      "de \xC2\xB5m",
  };
  int i = 0;
  for (const std::string& value : cases) {
    SCOPED_TRACE(value);
    // A key of its own for each value keeps all of them in the file for the line count below.
    const std::string key = Numbered("TEXT", i++);
    ASSERT_TRUE(profile_.WriteProfileString("PROJECT", key, value));
    EXPECT_EQ(profile_.GetProfileString("PROJECT", key, "default"), value);
  }
  // Every value stayed on its own line.
  const std::string text = FileText();
  // One section header and 16 values make 17 lines. The value with two line ends inside would make
  // it 19 if they were stored raw.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + static_cast<long>(std::size(cases)));
}

TEST_F(ProfileTest, BinaryValuesAreStoredAsHex) {
  // All 256 byte values, zero included, so nothing may end the data early.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(profile_.WriteProfileBinary("Settings", "Workspace", all.data(), all.size()));
  // A null pointer is accepted with length 0. The key is then present with no data, which reads as
  // an empty vector and not as an absent value.
  ASSERT_TRUE(profile_.WriteProfileBinary("Settings", "Empty", nullptr, 0));
  EXPECT_EQ(profile_.GetProfileBinary("settings", "workspace"), all);
  EXPECT_EQ(profile_.GetProfileBinary("Settings", "Empty"), std::vector<uint8_t>{});
  // Two upper-case digits per byte: 0, 1, 2 start the text as 000102, and 253 to 255 end it as
  // FDFEFF.
  EXPECT_NE(FileText().find("Workspace=000102030405"), std::string::npos);
  EXPECT_NE(FileText().find("FDFEFF\n"), std::string::npos);

  ASSERT_TRUE(profile_.WriteProfileString("Settings", "Odd", "ABC"));
  ASSERT_TRUE(profile_.WriteProfileString("Settings", "NotHex", "zz"));
  // Three digits do not make whole bytes, and zz has no hex digits; both give no value instead of
  // a partial one.
  EXPECT_FALSE(profile_.GetProfileBinary("Settings", "Odd").has_value());
  EXPECT_FALSE(profile_.GetProfileBinary("Settings", "NotHex").has_value());
  // Writing uses upper case, but reading takes lower case too: 0aff gives 0A and FF.
  ASSERT_TRUE(profile_.WriteProfileString("Settings", "Lower", "0aff"));
  EXPECT_EQ(profile_.GetProfileBinary("Settings", "Lower"), (std::vector<uint8_t>{0x0A, 0xFF}));
}

TEST_F(ProfileTest, SectionsAndKeysIgnoreCase) {
  ASSERT_TRUE(profile_.WriteProfileInt("Settings", "FirstInstance", 1));
  // Differs from the first write only in case, so it replaces that value. The spelling first
  // written stays, as the two listings below show.
  ASSERT_TRUE(profile_.WriteProfileInt("SETTINGS", "firstinstance", 0));
  EXPECT_EQ(profile_.GetProfileInt("settings", "FIRSTINSTANCE", 1), 0);
  EXPECT_EQ(profile_.Sections(), std::vector<std::string>{"Settings"});
  EXPECT_EQ(profile_.Keys("SETTINGS"), std::vector<std::string>{"FirstInstance"});
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
  ASSERT_TRUE(profile_.WriteProfileInt("COLOCAL_ZOOM_PERCENTAGES", "COUNT", 2));
  ASSERT_TRUE(profile_.WriteProfileInt("COLOCAL_ZOOM_PERCENTAGES", "PERCENTAGE_0", 50));
  ASSERT_TRUE(profile_.WriteProfileInt("RunOnce", "Korvane", 1));
  ASSERT_TRUE(profile_.DeleteKey("colocal_zoom_percentages", "percentage_0"));
  // The default -5 was never stored, so getting it back proves that the key is gone, while COUNT
  // beside it survives.
  EXPECT_EQ(profile_.GetProfileInt("COLOCAL_ZOOM_PERCENTAGES", "PERCENTAGE_0", -5), -5);
  EXPECT_EQ(profile_.GetProfileInt("COLOCAL_ZOOM_PERCENTAGES", "COUNT", -5), 2);
  ASSERT_TRUE(profile_.DeleteSection("RUNONCE"));
  EXPECT_EQ(profile_.GetProfileInt("RunOnce", "Korvane", 0), 0);
  EXPECT_EQ(profile_.Sections(), std::vector<std::string>{"COLOCAL_ZOOM_PERCENTAGES"});
  // Deleting what does not exist counts as success.
  EXPECT_TRUE(profile_.DeleteKey("Nowhere", "Nothing"));
}

TEST_F(ProfileTest, EveryWriteReachesTheFile) {
  ASSERT_TRUE(profile_.WriteProfileInt("CAPTURE_OPTIONS", "COUNT", 1000000));
  // Another object on the same file (another window, or the next run) sees it at once.
  Profile again(AppName());
  EXPECT_EQ(again.GetProfileInt("CAPTURE_OPTIONS", "COUNT", 0), 1000000);
  ASSERT_TRUE(again.WriteProfileInt("CAPTURE_OPTIONS", "COUNT", 1000001));
  // The first object has to notice a change made through the second; a copy kept from its own
  // write would still give 1000000.
  EXPECT_EQ(profile_.GetProfileInt("CAPTURE_OPTIONS", "COUNT", 0), 1000001);
  // Only the profile itself is in the folder: no temporary files left over.
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(profile_.Path().parent_path())) {
    const std::string name = e.path().filename().string();
    // Other tests keep their files in this folder, so only names that begin with this
    // application's name are counted. The comparison adds 1 or 0.
    entries += name.rfind(AppName(), 0) == 0;
  }
  EXPECT_EQ(entries, 1u);
}

TEST_F(ProfileTest, WritesFromManyThreadsAllArrive) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, since the loop goes on changing t while the threads
    // run. Each thread writes a section of its own, yet all share one object and one file, so a
    // write based on an old copy would lose another thread's keys.
    threads.emplace_back([this, t] {
      for (int i = 0; i < 20; ++i) {
        profile_.WriteProfileInt(Numbered("THREAD", t), Numbered("V", i), i * t);
        profile_.GetProfileInt("THREAD0", "V0", 0);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 20; ++i) {
      // Products run from 0 to 57, so the default -1 can only mean a lost write.
      ASSERT_EQ(profile_.GetProfileInt(Numbered("THREAD", t), Numbered("V", i), -1), i * t);
    }
  }
}

TEST_F(ProfileTest, ApplicationProfileFollowsItsName) {
  Profile& app = kp::sys::AppProfile();
  // Before a name is set, the file carries the test program's name; this has to be checked ahead
  // of the rename.
  EXPECT_EQ(app.Path().filename(), "test_platform.ini");
  kp::sys::SetAppProfileName(AppName());
  // The rename changes the object in place, so references taken earlier stay good and follow to
  // the new file.
  EXPECT_EQ(&app, &kp::sys::AppProfile());
  EXPECT_EQ(app.Path(), profile_.Path());
  ASSERT_TRUE(app.WriteProfileInt("Settings", "CurrentLanguage", 1031));
  EXPECT_EQ(profile_.GetProfileInt("Settings", "CurrentLanguage", 0), 1031);
}

}  // namespace

namespace {

// The other prefix keeps these files apart from those of ProfileTest.
class ProfileBatchTest : public ::testing::Test {
 protected:
  ProfileBatchTest()
      : profile_(std::string("Batch ") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
  std::string FileText() const {
    std::ifstream in(profile_.Path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  Profile profile_;
};

TEST_F(ProfileBatchTest, WritesReachTheFileOnceAtTheEndAndReadsSeeThemBefore) {
  // Written before the batch, to give the file a known text that must stay unchanged until the
  // batch ends.
  ASSERT_TRUE(profile_.WriteProfileInt("S", "OLD", 1));
  {
    Profile::Batch batch(profile_);
    {
      Profile::Batch inner(profile_);  // nested: only the outermost writes
      for (int i = 0; i < 300; ++i) ASSERT_TRUE(profile_.WriteProfileInt("S", "K" + std::to_string(i), i));
    }
    ASSERT_TRUE(profile_.WriteProfileString("T", "NAME", "x y"));
    // The inner batch has already ended here, so its end must not have written anything.
    EXPECT_EQ(FileText(), "[S]\nOLD=1\n");  // nothing written yet
    // Reads inside the batch are answered from the pending values, though the file does not have
    // them.
    EXPECT_EQ(profile_.GetProfileInt("S", "K299", -1), 299);
    EXPECT_EQ(profile_.GetProfileString("T", "NAME"), "x y");
  }
  const std::string text = FileText();
  EXPECT_NE(text.find("K299=299\n"), std::string::npos);
  EXPECT_NE(text.find("[T]\nNAME=x y\n"), std::string::npos);
  // The stem is the path's last part without .ini, which is the application name again. A new
  // object holds nothing from the batch, so 150 has to come from the file.
  Profile fresh(profile_.Path().stem().string());
  EXPECT_EQ(fresh.GetProfileInt("S", "K150", -1), 150);
}

}  // namespace
