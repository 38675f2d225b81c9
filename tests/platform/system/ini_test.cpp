/*
 * Checks the profile functions, which follow the Windows rules for INI files, by writing raw
 * bytes, calling them and comparing results or the file's exact content. Reading covers trimming,
 * quotes, number parsing and text encodings. Writing has to leave every other line, the line ends
 * and the encoding as they were. The last tests show that reads reflect the file's current state
 * and that parallel writers do not overwrite each other's keys.
 */
#include "platform/system/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace kp::sys;

class Ini : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kp::test::TempRoot() / "ini" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The path is only named here, not created, so tests can begin with a missing file.
    path_ = dir_ / "Kp9DEU.lng";
  }
  void Put(const std::string& content) { Put(path_, content); }
  static void Put(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
  }
  std::string Content() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t EntriesInDir() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
  fs::path path_;
};

// Holds the awkward cases together: a second [info] that differs only in case, blanks inside a
// section header, a line without '=', and quotes that do or do not match.
const char kLanguageFile[] =
    "; translation of the analysis program\n"
    "[Info]\n"
    "Language = Deutsch  \n"
    "LanguageID=$0407\n"
    "Product=\tKp9\t\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "HalfQuoted=\"open\n"
    "Empty=\n"
    "Equals=a=b\n"
    "NoValueLine\n"
    ";Commented=1\n"
    "\n"
    "[info]\n"
    "Language=Second section\n"
    "Extra=only here\n"
    "[  MENU  ]\n"
    "ID57601=&Neu\\tStrg+N\n";

TEST_F(Ini, ReadsStringsWithWindowsRules) {
  Put(kLanguageFile);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"Info", "Language", "Deutsch"},   // blanks around the value trimmed
      {"INFO", "language", "Deutsch"},   // case of section and key ignored
      {" info ", " Product ", "Kp9"},    // blanks around names ignored, tabs trimmed
      {"Info", "Quoted", "  spaced  "},  // matching quotes removed, inside kept
      {"Info", "Single", "x"},
      {"Info", "HalfQuoted", "\"open"},    // a lone quote stays
      {"Info", "Empty", ""},               // present but empty is not the default
      {"Info", "Equals", "a=b"},           // split at the first '='
      {"Info", "NoValueLine", "default"},  // a line without '=' is no key
      {"Info", "Commented", "default"},
      {"Info", ";Commented", "default"},
      {"Info", "Extra", "default"},          // only the first matching section counts
      {"MENU", "ID57601", "&Neu\\tStrg+N"},  // escapes are the caller's business
      {"Missing", "Language", "default"},
      {"Info", "Missing", "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "default", path_), c.expected);
  }
}

// Digits are read up to the first other character, so "12abc" gives 12 and "0x10" gives 0. Values
// wrap to 32 bits: 4294967295 becomes -1, and 4294967306, which is 2^32 + 10, becomes 10. Text
// without digits gives 0, whereas an empty value gives the default.
TEST_F(Ini, ReadsIntegersLikeWindows) {
  Put("[COLOCALIZATION]\n"
      "CHANNEL_COUNT=3\n"
      "XOFFSET-0= -12 \n"
      "Plus=+7\n"
      "Leading=12abc\n"
      "Junk=abc\n"
      "Sign=-\n"
      "Empty=\n"
      "Quoted=\"42\"\n"
      "Dword=4294967295\n"
      "Wrap=4294967306\n"
      "Hex=0x10\n");
  struct Case {
    const char* key;
    int expected;
  };
  const Case cases[] = {
      {"CHANNEL_COUNT", 3}, {"xoffset-0", -12}, {"Plus", 7},   {"Leading", 12}, {"Junk", 0}, {"Sign", 0},
      {"Empty", 99},        {"Quoted", 42},     {"Dword", -1}, {"Wrap", 10},    {"Hex", 0},  {"Missing", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The default 99 occurs in no line of the file, so it cannot be confused with a parsed value.
    EXPECT_EQ(GetPrivateProfileInt("COLOCALIZATION", c.key, 99, path_), c.expected);
  }
}

TEST_F(Ini, MissingFileGivesDefaultsAndNoNames) {
  EXPECT_EQ(GetPrivateProfileString("Info", "Language", "dflt", path_), "dflt");
  EXPECT_EQ(GetPrivateProfileInt("COLOCALIZATION", "CHANNEL_COUNT", 0, path_), 0);
  EXPECT_TRUE(GetPrivateProfileSectionNames(path_).empty());
  EXPECT_TRUE(GetPrivateProfileKeys("Info", path_).empty());
  // Reading must not create the file.
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(Ini, ListsSectionsAndKeysOnceInFileOrder) {
  Put(kLanguageFile);
  // The repeated [info] is merged into the first spelling, and its key Extra stays out of the key
  // list below, in agreement with the string lookup.
  EXPECT_EQ(GetPrivateProfileSectionNames(path_), (std::vector<std::string>{"Info", "MENU"}));
  EXPECT_EQ(GetPrivateProfileKeys("INFO", path_),
            (std::vector<std::string>{"Language", "LanguageID", "Product", "Quoted", "Single", "HalfQuoted", "Empty",
                                      "Equals"}));
}

TEST_F(Ini, TextThatIsNotUtf8IsReadAsWindows1252) {
  // One file holds both encodings, so the choice cannot be made for the file as a whole: ID100 is
  // invalid as UTF-8 and gets converted, ID101 is valid and is kept. The literals are split before
  // the "e" because it would otherwise be read as a further digit of the hex escape.
  Put("[STRINGTABLE]\nID100=Gr\xF6\xDF"
      "e \x80\nID101=Gr\xC3\xB6\xC3\x9F"
      "e\n");
  EXPECT_EQ(GetPrivateProfileString("STRINGTABLE", "ID100", "", path_),
            "Gr\xC3\xB6\xC3\x9F"
            "e \xE2\x82\xAC");
  EXPECT_EQ(GetPrivateProfileString("STRINGTABLE", "ID101", "", path_),
            "Gr\xC3\xB6\xC3\x9F"
            "e");
}

TEST_F(Ini, ReadsAndKeepsUtf16Files) {
  std::u16string text = u"[Info]\r\nLanguage=\u65E5\u672C\u8A9E\r\n";
  std::string bytes = "\xFF\xFE";
  // Writes each unit low byte first, matching the byte order mark FF FE.
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  Put(bytes);
  EXPECT_EQ(GetPrivateProfileString("info", "language", "", path_), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");

  ASSERT_TRUE(WritePrivateProfileString("Info", "Product", "Kp9", path_));
  // An update keeps the byte order mark, the UTF-16 encoding and the CRLF line ends. Appending
  // UTF-8 bytes would make the file unreadable.
  std::u16string expected = text + u"Product=Kp9\r\n";
  std::string expectedBytes = "\xFF\xFE";
  for (char16_t u : expected) {
    expectedBytes.push_back(static_cast<char>(u & 0xFF));
    expectedBytes.push_back(static_cast<char>(u >> 8));
  }
  EXPECT_EQ(Content(), expectedBytes);
}

TEST_F(Ini, WritingChangesOnlyTheKeyLine) {
  const std::string before =
      "; channels\r\n"
      "[COLOCALIZATION]\r\n"
      "CHANNEL_COUNT = 5\r\n"
      "FLUOROPHORE-0=DAPI\r\n"
      "\r\n"
      "; other program\r\n"
      "[Other]\r\n"
      "Key=Value\r\n";
  Put(before);

  // Section and key are matched without regard to case, and the file's own spelling stays. The
  // blanks around '=' disappear because the whole line is written anew.
  ASSERT_TRUE(WritePrivateProfileString("colocalization", "channel_count", "3", path_));
  EXPECT_EQ(Content(),
            "; channels\r\n"
            "[COLOCALIZATION]\r\n"
            "CHANNEL_COUNT=3\r\n"
            "FLUOROPHORE-0=DAPI\r\n"
            "\r\n"
            "; other program\r\n"
            "[Other]\r\n"
            "Key=Value\r\n");

  // A new key goes after the last key of its section, ahead of the blank line and the comment that
  // belong to the next one. A new section is appended after a separating blank line.
  ASSERT_TRUE(WritePrivateProfileString("COLOCALIZATION", "EX-0", "358", path_));
  ASSERT_TRUE(WritePrivateProfileString("New Section", "A", "1", path_));
  EXPECT_EQ(Content(),
            "; channels\r\n"
            "[COLOCALIZATION]\r\n"
            "CHANNEL_COUNT=3\r\n"
            "FLUOROPHORE-0=DAPI\r\n"
            "EX-0=358\r\n"
            "\r\n"
            "; other program\r\n"
            "[Other]\r\n"
            "Key=Value\r\n"
            "\r\n"
            "[New Section]\r\n"
            "A=1\r\n");
  EXPECT_EQ(GetPrivateProfileInt("COLOCALIZATION", "EX-0", 0, path_), 358);
  // No temporary or lock file may remain beside the INI file.
  EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(Ini, WritingCreatesTheFile) {
  ASSERT_TRUE(WritePrivateProfileString("COLOCALIZATION", "CHANNEL_COUNT", "2", path_));
  ASSERT_TRUE(WritePrivateProfileString("COLOCALIZATION", "DISPLAY_NAME-0", "Nuclei", path_));
  // With no existing lines to follow, a new file gets plain LF ends and no blank line before its
  // first section.
  EXPECT_EQ(Content(), "[COLOCALIZATION]\nCHANNEL_COUNT=2\nDISPLAY_NAME-0=Nuclei\n");
}

TEST_F(Ini, DeletesKeysAndSections) {
  Put("[A]\nx=1\ny=2\n\n[B]\nz=3\n\n[C]\nw=4\n");
  ASSERT_TRUE(DeletePrivateProfileKey("a", "X", path_));
  ASSERT_TRUE(DeletePrivateProfileSection("b", path_));
  // Deleting [B] takes the lines from its header up to the next header, including the blank one,
  // so a single blank line remains between [A] and [C].
  EXPECT_EQ(Content(), "[A]\ny=2\n\n[C]\nw=4\n");

  // Nothing to delete: success, file untouched.
  ASSERT_TRUE(DeletePrivateProfileKey("A", "missing", path_));
  ASSERT_TRUE(DeletePrivateProfileSection("missing", path_));
  ASSERT_TRUE(DeletePrivateProfileKey("A", "y", dir_ / "absent.ini"));
  EXPECT_EQ(Content(), "[A]\ny=2\n\n[C]\nw=4\n");
  EXPECT_FALSE(fs::exists(dir_ / "absent.ini"));
}

// Each input would change the structure of the file: ']' ends a header early, '=' moves the split
// between key and value, a leading ';' or '[' turns the key into a comment or header, and a line
// break starts a new line. Empty names are refused as well.
TEST_F(Ini, RefusesWhatCouldNotBeReadBack) {
  Put("[S]\nk=v\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"", "k", "v"},   {"S", "", "v"},           {"a]b", "k", "v"},  {"S", "k=v", "v"},   {"S", ";k", "v"},
      {"S", "[k", "v"}, {"S", "k", "two\nlines"}, {"S", "k", "cr\r"}, {"S\n[T", "k", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path_));
  }
  EXPECT_EQ(Content(), "[S]\nk=v\n");
}

TEST_F(Ini, WritingIntoAMissingFolderFails) {
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", dir_ / "none" / "x.channels"));
  // The failed write must not have created the parent folder.
  EXPECT_FALSE(fs::exists(dir_ / "none"));
}

TEST_F(Ini, SeesChangesMadeByOthers) {
  Put("[S]\nk=1\n");
  EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, path_), 1);
  // Rewritten in place with the same size and, as the coarse file clock
  // allows, the same modification time.
  const auto stamp = fs::last_write_time(path_);
  Put("[S]\nk=2\n");
  // With size and time both equal, a cache that compares only these would still answer 1.
  fs::last_write_time(path_, stamp);
  EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, path_), 2);
  fs::remove(path_);
  EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, path_), 0);
}

// Adding a key means reading the file, changing it and writing it back, so two overlapping writers
// could each drop the other's key. Four threads with 25 keys each must leave 100.
TEST_F(Ini, ConcurrentWritersLoseNoKey) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i) {
        std::string key = "K";
        key += std::to_string(t * 100 + i);
        WritePrivateProfileString("S", key, std::to_string(i), path_);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(GetPrivateProfileKeys("S", path_).size(), 100u);
  // K324 is the last key of the last thread: t = 3 and i = 24 give 3 * 100 + 24, with the value
  // 24.
  EXPECT_EQ(GetPrivateProfileInt("S", "K324", 0, path_), 24);
}

}  // namespace
