/*
 * Tests the desktop entries that start a command at login: how they are written, named, escaped
 * and removed, and how their folder is opened. The central test hands a written entry to GLib's
 * gio launcher and compares the arguments the started program received with those put in. Because
 * gio may exit before that program does, the test process first becomes a subreaper and then waits
 * for all of its children before it reads the result.
 */
#include "uninstall/lib/autostart.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "uninstall/helpers.h"

extern char** environ;

namespace kp::uninstall {
namespace {

// Looks for an executable file of that name in the PATH folders, or in /usr/bin and /bin when PATH
// is unset. Empty PATH elements are passed over.
bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = folders.find(':', start);
    // For the last folder end is npos, and substr cuts the oversized count down to the rest of the
    // string.
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Runs a desktop entry the way a desktop would, through GLib's launcher.
void LaunchWithGio(const std::filesystem::path& entry) {
  std::vector<std::string> env = {"GIO_USE_VFS=local", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    // rfind with position 0 gives 0 only when the variable starts with the prefix, so a nonzero
    // result means it does not. The display variables are dropped, and the inherited bus address
    // makes way for the unreachable one set above.
    if (var.rfind("DISPLAY=", 0) && var.rfind("WAYLAND_DISPLAY=", 0) && var.rfind("DBUS_SESSION_BUS_ADDRESS=", 0))
      env.push_back(var);
  }
  std::vector<char*> envp;
  // envp points into the strings of env, so env must not change from here until the spawn.
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string gio = "gio", launch = "launch", file = entry.string();
  char* argv[] = {gio.data(), launch.data(), file.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawnp(&pid, "gio", nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "gio launch failed";
  // What gio started is ours now; wait for it to finish.
  test::ReapAllChildren();
}

TEST(AutostartEntry, DesktopRunsTheInstallOnceWithItsArgumentsIntact) {
  if (!HaveProgram("gio")) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
  // Must come before the launch: otherwise a program that outlives gio would go to another parent,
  // and the wait in LaunchWithGio would miss it.
  test::BecomeSubreaper();
  const auto folder = test::TestFolder();
  const auto out = folder / "args";
  const std::vector<std::string> tricky = {
      "two words",  "q\"uote", "back\\slash", "dollar $HOME", "tick `id`", "100%", "%f",
      "semi;colon", "it's",    "new\nline",   "tab\there",    "~",         "*",    "<>|&",
      "#hash",      "",
  };
  // "sh" becomes $0 and the output path $1; after the shift, printf repeats its format for each
  // remaining argument. "two words" followed by an empty argument would give "[two words][]", so
  // splits, losses and empty arguments all show.
  std::vector<std::string> install = {"/bin/sh", "-c", "out=$1; shift; printf '[%s]' \"$@\" > \"$out\"", "sh",
                                      out.string()};
  install.insert(install.end(), tricky.begin(), tricky.end());

  auto autostart = AutostartFolder::Open((folder / "autostart").string());
  ASSERT_TRUE(autostart.has_value());
  ASSERT_TRUE(autostart->WriteEntry("Korvane Suite", test::CommandLine(install)));
  const std::filesystem::path entry = autostart->EntryPath("Korvane Suite");
  ASSERT_EQ(entry, folder / "autostart" / "Korvane Suite.desktop");

  LaunchWithGio(entry);

  std::string expected;
  for (const std::string& arg : tricky) expected += "[" + arg + "]";
  EXPECT_EQ(test::ReadFile(out), expected);
  // The entry is gone after a single launch, so it cannot run the command at the next login.
  EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(AutostartEntry, NameIsEscapedToStayOnItsLine) {
  // A raw line break would end the Name value and let the rest pass as a line of its own; it has
  // to come out as a backslash and an n, and a backslash as two.
  const std::string text = DesktopEntryText("Line\nBreak\\Name", "/x/y.desktop", {"/bin/true"});
  EXPECT_EQ(text.substr(0, text.find("Exec=")), "[Desktop Entry]\nType=Application\nName=Line\\nBreak\\\\Name\n");
}

TEST(AutostartEntry, NamesThatAreNotOneFileNameAreRefused) {
  const auto folder = test::TestFolder();
  auto autostart = AutostartFolder::Open((folder / "autostart").string());
  ASSERT_TRUE(autostart.has_value());
  for (const char* name : {"", ".", "..", "a/b", "../escaped"}) {
    EXPECT_FALSE(autostart->WriteEntry(name, "/bin/true")) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder / "autostart"));
  // Joined to the autostart folder, "../escaped" would land here, one level up.
  EXPECT_FALSE(std::filesystem::exists(folder / "escaped.desktop"));
}

TEST(AutostartEntry, RemovalReportsRemovedMissingAndFailed) {
  const auto folder = test::TestFolder();
  auto autostart = AutostartFolder::Open((folder / "autostart").string());
  ASSERT_TRUE(autostart.has_value());
  ASSERT_TRUE(autostart->WriteEntry("P", "/bin/true"));
  EXPECT_EQ(autostart->RemoveEntry("P"), AutostartFolder::Removal::Removed);
  EXPECT_EQ(autostart->RemoveEntry("P"), AutostartFolder::Removal::Missing);

  // Puts a folder with content where the entry file would be. Something is there but cannot be
  // removed as a file, which must be told apart from Missing.
  std::filesystem::create_directories(autostart->EntryPath("D") + "/inside");
  EXPECT_EQ(autostart->RemoveEntry("D"), AutostartFolder::Removal::Failed);
}

TEST(AutostartFolder, IsCreatedWhenMissingAndRefusedWhenItCannotBe) {
  const auto folder = test::TestFolder();
  EXPECT_TRUE(AutostartFolder::Open((folder / "a" / "b" / "autostart").string()).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(folder / "a" / "b" / "autostart"));

  test::WriteFile(folder / "file", "not a folder");
  // A regular file in the way fails both as a parent of the folder and as the folder itself.
  EXPECT_FALSE(AutostartFolder::Open((folder / "file" / "autostart").string()).has_value());
  EXPECT_FALSE(AutostartFolder::Open((folder / "file").string()).has_value());
}

}  // namespace
}  // namespace kp::uninstall
