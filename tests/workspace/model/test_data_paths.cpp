/*
 * Checks where the program looks for its files and how it remembers the folders a user has chosen.
 * The fixture points HOME, XDG_DATA_HOME and the executable path into a scratch tree, so the path
 * functions in kp work on folders that belong to one test. Some tests only compare the returned
 * strings; others call LoadPaths and SavePaths and then look at the disk, the profile and the
 * global record behind DataPaths(). That record and the profile outlive a test, so both are
 * cleared before and after each one.
 */
#include "workspace/model/data_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/profile.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so a comparison with the expected text fails instead of
// the helper throwing.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the parent folders first, since an output stream does not. The stream is a temporary
// that closes at the end of its statement, so the bytes are in the file when the next call reads
// it.
void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Each test gets its own HOME, data folder and installation folder, and a
// clean Settings section in the profile.
class DataPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset variable is kept as nullopt, apart from one set to an empty value, so that TearDown
    // can unset it again rather than set it.
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    root_ = kp::test::TempRoot() /
            ("paths-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted earlier run of the same test may have left; a leftover database would
    // change the result of the first-start tests.
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    setenv("HOME", (root_ / "home").c_str(), 1);
    // Not created: the application makes it on first use.
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
    // The trailing slash stays in install_.string(), which the expected folder names rely on: they
    // are built by plain concatenation, as in exe + "Kp9.mdb".
    install_ = root_ / "opt/";
    fs::create_directories(install_);
    kp::OverrideExePath((install_ / "Kp9").string());
    ClearSettings();
    // The record is global, so without the reset a test would start from the paths of the one
    // before it.
    kp::DataPaths() = {};
  }
  void TearDown() override {
    kp::OverrideExePath("");
    ClearSettings();
    kp::DataPaths() = {};
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    fs::remove_all(root_);
  }
  static void ClearSettings() {
    for (const char* key : {"DBPath", "IMGPath", "UseDefault"}) kp::sys::AppProfile().DeleteKey("Settings", key);
  }
  std::string Share() const { return (root_ / "share").string(); }

  // The names are string literals, so keeping bare pointers to them is enough.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  fs::path root_;
  fs::path install_;
};

TEST_F(DataPathsTest, NamesFollowTheExecutableBaseNameButTheTemplateKeepsItsName) {
  struct Case {
    const char* exeName;
    const char* base;
  };
  // The second name has an extension, which must be dropped: Kp9Lab.bin gives the base name Kp9Lab
  // and the data folder <share>/Kp9Lab/, while the database inside is still called Kp9.mdb.
  for (const Case& c : {Case{"Kp9", "Kp9"}, Case{"Kp9Lab.bin", "Kp9Lab"}}) {
    SCOPED_TRACE(c.exeName);
    kp::OverrideExePath((install_ / c.exeName).string());
    const std::string exe = install_.string();
    const std::string data = Share() + "/" + c.base + "/";
    const std::string pictures = (root_ / "home/Pictures").string() + "/" + c.base + "/";
    // Filling the table calls the path functions, and those calls are also what creates the
    // folders checked below: SetUp makes neither the share folder nor Pictures.
    const std::pair<std::string, std::string> table[] = {
        {kp::GetExeBaseName(), c.base},
        {kp::GetExeFolder(), exe},
        {kp::GetDataFolder(), data},
        {kp::GetPicturesFolder(), pictures},
        {kp::GetDatabasePath(), data + "Kp9.mdb"},
        {kp::GetDatabaseTemplatePath(), exe + "Kp9.mdb"},
        {kp::GetCompactDatabasePath(), data + "Kp9Compact.mdb"},
        {kp::GetDatabaseImageFolder(), data + "Kp9_Database_Images/"},
        {kp::GetTempDocumentPath(), data + "Kp9.kpf"},
        {kp::GetTagsFilePrefix(), data + "tags."},
        {kp::GetManualPath(), exe + "Documentation/" + c.base + ".pdf"},
        {kp::GetHelpFolder(), exe + "Guide/"},
        {kp::GetLanguageFolder(), exe + "Language"},
    };
    for (size_t i = 0; i < std::size(table); ++i) EXPECT_EQ(table[i].first, table[i].second) << "row " << i;
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_TRUE(fs::is_directory(pictures));
    EXPECT_TRUE(fs::is_directory(data + "Kp9_Database_Images"));
  }
  // The two installations keep separate data.
  EXPECT_TRUE(fs::is_directory(Share() + "/Kp9"));
  EXPECT_TRUE(fs::is_directory(Share() + "/Kp9Lab"));
}

TEST_F(DataPathsTest, InstalledProgramReadsItsDataFromShareBesideBin) {
  // The layout `cmake --install` makes: <prefix>/bin/Kp9 and <prefix>/share/kp9/.
  const fs::path prefix = root_ / "usr";
  fs::create_directories(prefix / "bin");
  kp::OverrideExePath((prefix / "bin/Kp9").string());
  // Until the data folder is there, the program reads its data beside itself (the build tree).
  EXPECT_EQ(kp::GetHelpFolder(), (prefix / "bin/Guide/").string());
  // From here the same functions must answer differently: GetHelpFolder gave <prefix>/bin/Guide/ a
  // moment ago and now gives <prefix>/share/kp9/Guide/. An answer remembered from the first call
  // would fail.
  fs::create_directories(prefix / "share/kp9");
  const std::string data = (prefix / "share/kp9").string() + "/";
  const std::pair<std::string, std::string> table[] = {
      {kp::GetExeFolder(), (prefix / "bin").string() + "/"},
      {kp::GetProgramDataFolder(), data},
      {kp::GetHelpFolder(), data + "Guide/"},
      {kp::GetLanguageFolder(), data + "Language"},
      {kp::GetManualPath(), data + "Documentation/Kp9.pdf"},
      {kp::GetDatabaseTemplatePath(), data + "Kp9.mdb"},
      // The user's own data stays in the user's folders.
      {kp::GetDatabasePath(), Share() + "/Kp9/Kp9.mdb"},
  };
  for (size_t i = 0; i < std::size(table); ++i) EXPECT_EQ(table[i].first, table[i].second) << "row " << i;
}

TEST_F(DataPathsTest, DirectoryOfKeepsEverythingUpToTheLastSeparator) {
  // The separator itself belongs to the result, so a path ending in one comes back unchanged and a
  // bare file name gives an empty folder.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u/images/cells.kpf", "/home/u/images/"},
      {"/home/u/images/", "/home/u/images/"},
      {"/cells.kpf", "/"},
      {"relative/cells.kpf", "relative/"},
      {"cells.kpf", ""},
      {"", ""},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(kp::GetDirectoryOf(path), folder) << path;
}

TEST_F(DataPathsTest, FirstStartCopiesTheTemplateOnceAndNeverOverTheUsersDatabase) {
  WriteFile(install_ / "Kp9.mdb", "empty template");
  kp::LoadPaths();
  const fs::path data = Share() + "/Kp9/";
  EXPECT_TRUE(fs::is_directory(data / "Kp9_Database_Images"));
  EXPECT_EQ(ReadFile(data / "Kp9.mdb"), "empty template");
  EXPECT_EQ(kp::DataPaths().tempDocumentPath, (data / "Kp9.kpf").string());
  EXPECT_EQ(kp::DataPaths().databasePath, (data / "Kp9.mdb").string());
  EXPECT_EQ(kp::DataPaths().imageFolder, (data / "Kp9_Database_Images/").string());
  EXPECT_EQ(kp::DataPaths().useDefault, 1);

  // The two files now hold different text, so a second copy of the template would show in the
  // user's database.
  WriteFile(data / "Kp9.mdb", "user's images");
  WriteFile(install_ / "Kp9.mdb", "newer template");
  kp::LoadPaths();
  EXPECT_EQ(ReadFile(data / "Kp9.mdb"), "user's images");
  // Counting the entries also shows that LoadPaths only names the temporary document Kp9.kpf and
  // does not create it.
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 2)
      << "only the database and the image folder";
}

TEST_F(DataPathsTest, MissingTemplateLeavesNoDatabase) {
  kp::LoadPaths();
  EXPECT_FALSE(fs::exists(kp::GetDatabasePath()));
  EXPECT_EQ(std::distance(fs::directory_iterator(kp::GetDataFolder()), fs::directory_iterator()), 1)
      << "only the image folder";
  // The path is filled in even though no file is there; callers cannot take a non-empty
  // databasePath as proof of a database.
  EXPECT_EQ(kp::DataPaths().databasePath, kp::GetDatabasePath());
}

TEST_F(DataPathsTest, ChosenPathsSurviveARestart) {
  kp::LoadPaths();
  kp::DataPaths().databasePath = "/srv/lab/Images.mdb";
  kp::DataPaths().imageFolder = "/srv/lab/images/";
  kp::DataPaths().useDefault = 0;
  kp::SavePaths();

  const kp::sys::Profile& profile = kp::sys::AppProfile();
  // Section and keys are in capitals here and in mixed case in ClearSettings. Both spellings have
  // to reach the same entries, or the chosen paths would leak into other tests.
  EXPECT_EQ(profile.GetProfileString("SETTINGS", "DBPATH"), "/srv/lab/Images.mdb");
  EXPECT_EQ(profile.GetProfileString("SETTINGS", "IMGPATH"), "/srv/lab/images/");
  // The fallback is 1, so a result of 0 can only come from the stored key.
  EXPECT_EQ(profile.GetProfileInt("SETTINGS", "USEDEFAULT", 1), 0);

  // Emptying the record stands for the restart: what LoadPaths puts back must come from the
  // profile.
  kp::DataPaths() = {};
  kp::LoadPaths();
  EXPECT_EQ(kp::DataPaths().databasePath, "/srv/lab/Images.mdb");
  EXPECT_EQ(kp::DataPaths().imageFolder, "/srv/lab/images/");
  EXPECT_EQ(kp::DataPaths().useDefault, 0);
  // The temporary document stays in the default data folder even when the database and the images
  // are elsewhere.
  EXPECT_EQ(kp::DataPaths().tempDocumentPath, kp::GetTempDocumentPath());
}

}  // namespace
