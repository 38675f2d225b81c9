// Korvane_Uninstall itself, started as the installer starts it: from a parent
// that stays until the helper waits for it, then ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "uninstall/helpers.h"
#include "uninstall/lib/autostart.h"
#include "uninstall/lib/command_line.h"
#include "uninstall/lib/trace.h"

// Source of the environment that RunHelper hands to the helper, apart from XDG_CONFIG_HOME, which
// it replaces.
extern char** environ;

#ifdef KP_UNINSTALL_EXE

namespace kp::uninstall {
namespace {

using test::Slash;

// What one run left behind. The status stays -1 if the helper's pid never arrived or a signal
// ended it, which cannot be mistaken for a real exit status, since those run from 0 to 255.
struct Outcome {
  int status = -1;    // exit status byte
  pid_t parent = -1;  // the process that started the helper
  std::string trace;  // standard error
};

// Returns what a single read delivers, at most 4096 bytes, so a trace line can arrive in pieces
// and callers have to search the text they have gathered. End of file and a read error both set
// `eof`; it is not cleared here, so the caller starts it at false.
std::string ReadSome(int fd, bool* eof) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *eof = true;
      return {};
    }
    return std::string(buffer, static_cast<size_t>(n));
  }
}

// Starts the helper from an intermediate "installer" process, which ends once
// the helper says it is waiting for it (or has ended). This process adopts
// the helper and reaps it.
Outcome RunHelper(const std::vector<std::string>& args, const std::filesystem::path& configHome) {
  // Has to come before the forks: when the installer ends, the helper is orphaned, and waitpid
  // below works only if this process has become its parent.
  test::BecomeSubreaper();
  Outcome outcome;

  // The helper is built beside this test program.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / KP_UNINSTALL_EXE;
  // The strings own the bytes and the pointer arrays only refer to them, so each store is complete
  // before pointers into it are taken; a later push_back could move the strings. All of this is
  // built before fork because the child must not allocate.
  std::vector<std::string> argStore = {exe.string()};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = {"XDG_CONFIG_HOME=" + configHome.string()};
  for (char** e = environ; *e; ++e) {
    // 16 is the length of "XDG_CONFIG_HOME=". Skipping the inherited value leaves the scratch
    // folder as the only definition.
    if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) envStore.push_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& v : envStore) envp.push_back(v.data());
  envp.push_back(nullptr);

  // `err` carries the helper's standard error, `go` keeps the installer alive until its write end
  // closes, and `pids` brings back the helper's pid, which only the installer learns from fork.
  // Close-on-exec keeps the helper from holding any of them except the copy dup2 makes on
  // descriptor 2.
  int err[2], go[2], pids[2];
  if (::pipe2(err, O_CLOEXEC) || ::pipe2(go, O_CLOEXEC) || ::pipe2(pids, O_CLOEXEC)) {
    ADD_FAILURE() << "pipe";
    return outcome;
  }
  const pid_t installer = ::fork();
  if (installer == 0) {
    // Only async-signal-safe calls from here on.
    const pid_t helper = ::fork();
    if (helper == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(err[1], 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(err[1]);
    ::close(go[1]);
    ::write(pids[1], &helper, sizeof helper);
    // Nothing is ever written to `go`; the read returns 0 once the last write end is closed. That
    // is why the installer closed its own copy above: with it open, this read would block forever.
    char byte;
    while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(err[1]);
  ::close(go[0]);
  ::close(pids[1]);
  outcome.parent = installer;
  pid_t helper = -1;
  if (::read(pids[0], &helper, sizeof helper) != sizeof helper) helper = -1;
  ::close(pids[0]);

  bool eof = false;
  // Ends on the waiting message or on end of file, the latter for runs that refuse their arguments
  // and never wait. The whole text is searched each time because the message may be split between
  // two reads.
  while (!eof && outcome.trace.find("Parent process exist, waiting for it\n") == std::string::npos) {
    outcome.trace += ReadSome(err[0], &eof);
  }
  ::close(go[1]);  // the installer ends
  // The rest of the trace is drained before the helper is waited for; a helper blocked on a full
  // pipe would never end.
  int status = 0;
  ::waitpid(installer, &status, 0);
  while (!eof) outcome.trace += ReadSome(err[0], &eof);
  ::close(err[0]);

  // The check on `helper` matters because waitpid takes -1 as any child and would report the wrong
  // process.
  if (helper > 0 && ::waitpid(helper, &status, 0) == helper && WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  }
  test::ReapAllChildren();  // what the helper started
  return outcome;
}

// Passes expected lines through TraceLine, so they get the same prefix and the same cut as the
// helper's own output, however long the scratch paths are.
std::string Trace(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += TraceLine(line);
  return text;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = test::TestFolder(); }
  // For "Prod" this gives config/autostart/Prod.desktop under the scratch folder, which matches
  // runs given folder/config as XDG_CONFIG_HOME.
  std::filesystem::path Entry(const std::string& product) const {
    return folder / "config" / "autostart" / (product + ".desktop");
  }
  std::filesystem::path folder;
};

TEST_F(ProgramTest, WaitsForItsParentThenUninstallsAndInstalls) {
  // Copies the entry to "seen", which proves afterwards that the entry existed while the uninstall
  // ran. With sh -c, the first word after the script is $0 and the next is $1.
  const std::string uninstall = test::CommandLine(
      {"/bin/sh", "-c", "cp \"$0\" \"$1\"", Entry("Korvane Suite").string(), (folder / "seen").string()});
  const std::string install =
      test::CommandLine({"/bin/sh", "-c", "echo installed > \"$0\"", (folder / "installed").string()});
  const std::vector<std::string> args = {"/Korvane Suite", Slash(uninstall), "/unused", "/-q", Slash(install)};

  const Outcome run = RunHelper(args, folder / "config");

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.trace, Trace({
                           "Korvane_Uninstall: CommandeLine:" + JoinArguments(args) + "\n",
                           "ProductName:Korvane Suite\n",
                           "InstallCommand:" + install + "\n",
                           "UninstallCommand:" + uninstall + "\n",
                           "UninstallOptions:-q\n",
                           " Parent PID is " + std::to_string(run.parent) + ", opened handle...\n",
                           "Parent process exist, waiting for it\n",
                           "Parent process done\n",
                           "Executing:" + uninstall + " -q\n",
                           "Created process " + uninstall + " -q\n",
                           "No reboot detdcted\n",
                           "Created process " + install + "\n",
                           "Korvane_Uninstall.exe: exit w 0\n",
                       }));
  EXPECT_NE(test::ReadFile(folder / "seen").find("Exec=/bin/sh -c "), std::string::npos);
  EXPECT_EQ(test::ReadFile(folder / "installed"), "installed\n");
  EXPECT_FALSE(std::filesystem::exists(Entry("Korvane Suite")));
}

TEST_F(ProgramTest, ExitStatusCarriesNegativeResultsInEightBits) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string firstTraces;  // after the command line
    bool entryStays;
  };
  // Exit statuses keep only the low eight bits: -1 becomes 255 and -8 becomes 256 - 8 = 248. The
  // second case is refused for its third argument, which has no leading slash.
  const Case cases[] = {
      {{"/a", "/b"}, 255, "APP100:***Bad commande line\n\n", false},
      {{"/Prod", "//bin/true", "x", "/", "//bin/true"}, 255, "APP100:Korvane_Uninstall.exe: exit w -1\n", false},
      {{"/Prod", "//nonexistent/uninstall", "/x", "/", "//bin/true"}, 248, "APP100:ProductName:Prod\n", true},
  };
  for (const Case& c : cases) {
    // Clears the entry a case may leave, so the check at the end of the loop sees only the current
    // run.
    std::filesystem::remove_all(folder / "config");
    const Outcome run = RunHelper(c.args, folder / "config");
    const std::string head = "APP100:Korvane_Uninstall: CommandeLine:" + JoinArguments(c.args) + "\n";
    EXPECT_EQ(run.status, c.status) << run.trace;
    EXPECT_EQ(run.trace.rfind(head + c.firstTraces, 0), 0u) << run.trace;
    EXPECT_EQ(std::filesystem::exists(Entry("Prod")), c.entryStays) << run.trace;
  }
}

TEST_F(ProgramTest, TerminationRequestDuringTheRunLeavesTheInstallToTheEntry) {
  // The uninstall asks the helper to end, as a session ending would.
  const std::string uninstall = test::CommandLine({"/bin/sh", "-c", "kill -TERM $PPID"});
  const std::string install =
      test::CommandLine({"/bin/sh", "-c", "echo installed > \"$0\"", (folder / "installed").string()});
  const Outcome run = RunHelper({"/Prod", Slash(uninstall), "/x", "/", Slash(install)}, folder / "config");

  EXPECT_EQ(run.status, 0);
  const std::string tail = Trace({"Reboot detected, exiting\n", "Korvane_Uninstall.exe: exit w 0\n"});
  // Guards the substr below, whose start would wrap around if the trace were shorter than the
  // tail.
  ASSERT_GE(run.trace.size(), tail.size());
  EXPECT_EQ(run.trace.substr(run.trace.size() - tail.size()), tail) << run.trace;
  EXPECT_TRUE(std::filesystem::exists(Entry("Prod")));
  EXPECT_FALSE(std::filesystem::exists(folder / "installed"));
}

}  // namespace
}  // namespace kp::uninstall

#endif  // KP_UNINSTALL_EXE
