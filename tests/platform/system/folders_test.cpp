/*
 * Checks how the standard folders follow from the environment, the user-dirs.dirs file and the
 * password database. The fixture points HOME to a temporary folder and unsets the XDG variables,
 * so each test starts from the defaults and sets only what it needs. Because variables change
 * within a test, the folder functions have to look them up on every call.
 */
#include "platform/system/folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace kp::sys;

// Saves HOME and the XDG variables and puts them back after each test.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVars) {
      const char* v = std::getenv(name);
      // The value is copied because a later setenv may invalidate the pointer from getenv. The
      // optional keeps an unset variable apart from an empty one, so that TearDown can restore
      // either state.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    home_ = kp::test::TempRoot() / "folders-home";
    fs::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    fs::remove_all(home_);
  }
  // Opening the stream truncates the file, so a second call replaces the earlier entries.
  void WriteUserDirs(const fs::path& configDir, const std::string& text) {
    fs::create_directories(configDir);
    std::ofstream(configDir / "user-dirs.dirs") << text;
  }
  static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  fs::path home_;
};

TEST_F(Folders, XdgVariablesAndTheirDefaults) {
  const std::string h = home_.string();
  struct Case {
    const char* name;
    const char* configHome;  // null: unset
    const char* dataHome;
    std::string config;
    std::string data;
  };
  const Case cases[] = {
      {"unset", nullptr, nullptr, h + "/.config", h + "/.local/share"},
      {"set", "/srv/cfg", "/srv/data", "/srv/cfg", "/srv/data"},
      {"trailing slash", "/srv/cfg/", "/srv/data//", "/srv/cfg", "/srv/data"},
      {"relative is ignored", "cfg", "data", h + "/.config", h + "/.local/share"},
      {"empty is ignored", "", "", h + "/.config", h + "/.local/share"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.configHome ? setenv("XDG_CONFIG_HOME", c.configHome, 1) : unsetenv("XDG_CONFIG_HOME");
    c.dataHome ? setenv("XDG_DATA_HOME", c.dataHome, 1) : unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ConfigFolder(), c.config);
    EXPECT_EQ(AppDataFolder(), c.data);
    // The common data folder is the user's own one here, not a system-wide path.
    EXPECT_EQ(CommonAppDataFolder(), c.data);
  }
}

TEST_F(Folders, HomeComesFromTheEnvironmentElseThePasswordDatabase) {
  EXPECT_EQ(HomeFolder(), home_.string());
  setenv("HOME", (home_.string() + "/").c_str(), 1);
  EXPECT_EQ(HomeFolder(), home_.string());

  unsetenv("HOME");
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  // The expected path loses its trailing slashes as HomeFolder's result does, but a home of "/"
  // keeps its only character.
  std::string expected = pw->pw_dir;
  while (expected.size() > 1 && expected.back() == '/') expected.pop_back();
  EXPECT_EQ(HomeFolder(), expected);
  EXPECT_EQ(AppDataFolder(), expected + "/.local/share");
}

TEST_F(Folders, DesktopAndPicturesDefaultUnderHome) {
  EXPECT_EQ(DesktopFolder(), home_.string() + "/Desktop");
  EXPECT_EQ(PicturesFolder(), home_.string() + "/Pictures");
}

TEST_F(Folders, DesktopAndPicturesFromUserDirs) {
  const fs::path config = home_ / "cfg";
  // The file is placed outside $HOME/.config, so it is found only if the lookup honours
  // XDG_CONFIG_HOME.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  WriteUserDirs(config,
                "# written by xdg-user-dirs-update\n"
                "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                "XDG_PICTURES_DIR=\"/mnt/photos/\"\n");
  EXPECT_EQ(DesktopFolder(), home_.string() + "/Schreibtisch");
  EXPECT_EQ(PicturesFolder(), "/mnt/photos");

  // A relative entry is not allowed and leaves the default.
  WriteUserDirs(config, "XDG_DESKTOP_DIR=\"Desk\"\nXDG_PICTURES_DIR=\"$HOME\"\n");
  EXPECT_EQ(DesktopFolder(), home_.string() + "/Desktop");
  // A bare $HOME is a valid entry and gives the home folder itself, not the Pictures default.
  EXPECT_EQ(PicturesFolder(), home_.string());
}

TEST_F(Folders, ExecutableLocation) {
  const fs::path exe = ExecutablePath();
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_TRUE(fs::is_regular_file(exe));
  EXPECT_EQ(ExecutableFolder(), exe.parent_path().string());
  // This is the name of the test binary, so renaming that target means changing this line too.
  EXPECT_EQ(ExecutableBaseName(), "test_platform");
}

}  // namespace
