/*
 * Gives the uninstall tests their scratch folders, file access, command-line quoting and control
 * of child processes. Sleepers are listed when started and struck off when killed, so that the
 * final reaping can end those a failed test left running.
 */
#include "uninstall/helpers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "support/test_env.h"

extern char** environ;

namespace kp::uninstall::test {

// Works only while a test is running, since the folder is named after it. Parameterized names
// contain slashes, which would otherwise nest folders.
std::filesystem::path TestFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path folder = kp::test::TempRoot() / "uninstall" / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string CommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += ' ';
    line += '"';
    for (const char c : arg) {
      // Quotes and backslashes both get a backslash: q"uote becomes "q\"uote". An empty argument
      // still yields a pair of quotes and so is not lost.
      if (c == '\\' || c == '"') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

std::string Slash(const std::string& value) {
  std::string arg = "/";
  arg += value;
  return arg;
}

void BecomeSubreaper() { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }

namespace {
std::vector<pid_t> g_sleepers;
}

void ReapAllChildren() {
  // A sleeper left behind by a failed test would hold this up for good.
  for (const pid_t pid : g_sleepers) ::kill(pid, SIGKILL);
  g_sleepers.clear();
  int status = 0;
  // Ends when waitpid fails for a reason other than an interrupting signal, as it does once no
  // child is left.
  while (::waitpid(-1, &status, 0) > 0 || errno == EINTR) {
  }
}

pid_t StartSleeper() {
  pid_t pid = -1;
  char sleep[] = "sleep";
  char forever[] = "1000";
  char* argv[] = {sleep, forever, nullptr};
  EXPECT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
  g_sleepers.push_back(pid);
  return pid;
}

void KillChild(pid_t pid) {
  // Struck off first, because once reaped the number may belong to another process, which
  // ReapAllChildren would then kill.
  std::erase(g_sleepers, pid);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace kp::uninstall::test
