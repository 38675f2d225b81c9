/*
 * Tests the process side of the uninstall helper: finding the parent's pid, waiting for a process
 * to end, and starting a command without a shell. The waiting tests run once for each watch
 * method, pidfd and polling, against real children that have ended, still run or are already
 * reaped. The start tests pass true to wait for the command, so its files can be checked right
 * after the call, and they collect the trace lines in memory.
 */
#include "uninstall/lib/process.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "uninstall/helpers.h"
#include "uninstall/lib/trace.h"

extern char** environ;

namespace kp::uninstall {
namespace {

using std::chrono::milliseconds;

TEST(ParentPid, ReadFromTheStatLine) {
  struct Case {
    const char* stat;
    std::optional<pid_t> parent;
  };
  // The program name may itself hold spaces and parentheses, so the fields count from the last
  // closing one: "4242 (odd) name (x) R 77" has state R and parent 77. Parent 0 is passed on,
  // while 1, a negative number or a missing field gives no value.
  const Case cases[] = {
      {"4242 (Korvane_Uninstall) S 4100 4242 4100 0 -1", 4100},
      {"4242 (odd) name (x) R 77 4242 4100", 77},
      {"4242 (a b) S 9 1 1", 9},
      {"1 (init) S 0 1 1", 0},
      {"4242 (orphan) S 1 4242 4242", std::nullopt},  // handed to init: the real parent is gone
      {"4242 (x) S", std::nullopt},
      {"4242 (x) S -5 1", std::nullopt},
      {"garbage", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParentPidFromStat(c.stat), c.parent) << c.stat;
  }
}

TEST(ParentPid, ProcNamesTheRealParent) {
  // A parent of 1 is reported as no parent, so the comparison below could not hold.
  if (::getppid() == 1) GTEST_SKIP() << "started by init";
  EXPECT_EQ(ParentPidFromProc(), ::getppid());
}

// Returns without waiting, so the child may still be running or be a zombie; the caller has to
// reap it.
pid_t StartAndEnd() {
  pid_t pid = -1;
  char prog[] = "/bin/true";
  char* argv[] = {prog, nullptr};
  EXPECT_EQ(::posix_spawn(&pid, prog, nullptr, nullptr, argv, environ), 0);
  return pid;
}

class ProcessWatchTest : public ::testing::TestWithParam<ProcessWatch::Method> {};

TEST_P(ProcessWatchTest, EndedProcessIsSeenAsEnded) {
  const pid_t pid = StartAndEnd();
  // Not reaped yet: a zombie has ended all the same.
  auto watch = ProcessWatch::Open(pid, GetParam());
  ASSERT_TRUE(watch.has_value());
  // The child need not have ended yet; the long limit only keeps a broken watch from hanging the
  // test.
  EXPECT_TRUE(watch->WaitForEnd(milliseconds(60000)));
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST_P(ProcessWatchTest, LiveProcessOutlastsTheTimeout) {
  const pid_t pid = test::StartSleeper();
  auto watch = ProcessWatch::Open(pid, GetParam());
  ASSERT_TRUE(watch.has_value());
  EXPECT_FALSE(watch->WaitForEnd(milliseconds(50)));
  test::KillChild(pid);
}

TEST_P(ProcessWatchTest, ProcessThatIsGoneCannotBeOpened) {
  const pid_t pid = StartAndEnd();
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Reaping has removed the process from the system, unlike the zombie above, which can still be
  // opened.
  EXPECT_FALSE(ProcessWatch::Open(pid, GetParam()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Methods, ProcessWatchTest,
                         ::testing::Values(ProcessWatch::Method::PidFd, ProcessWatch::Method::Polling),
                         [](const auto& info) {
                           // Names the two runs of each test after their method instead of a bare
                           // index.
                           return info.param == ProcessWatch::Method::PidFd ? "PidFd" : "Polling";
                         });

// The tracer's callback holds a pointer to this object, so a Recorded must stay where it was made;
// a copy would still write to the lines of the first.
struct Recorded {
  std::vector<std::string> lines;
  Tracer tracer{[this](const std::string& line) { lines.push_back(line); }};
};

TEST(StartCommand, ArgumentsArriveLiterallyAndNoShellRunsThem) {
  const auto folder = test::TestFolder();
  const std::string f = folder.string() + "/";
  // Given to a shell, any of these would make other files or none.
  const std::vector<std::string> names = {"two words", "$(id)",   "x;id",        "`id`", "a>b",
                                          "$HOME",     "q\"uote", "back\\slash", "*",    "&&"};
  // touch makes one file per argument, so the names in the folder show how the arguments arrived.
  // A split "two words" or an expanded "$HOME" would change the set.
  std::vector<std::string> args = {"touch"};
  for (const std::string& n : names) args.push_back(f + n);
  Recorded trace;
  ASSERT_TRUE(StartCommand(test::CommandLine(args), true, trace.tracer));

  std::set<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) made.insert(entry.path().filename());
  EXPECT_EQ(made, std::set<std::string>(names.begin(), names.end()));
}

TEST(StartCommand, WaitsWhenAskedAndTracesTheStart) {
  const auto folder = test::TestFolder();
  // The first argument after the script becomes $0, here the path of the output file.
  const std::string line = test::CommandLine({"/bin/sh", "-c", "echo done > \"$0\"", (folder / "out").string()});
  Recorded trace;
  ASSERT_TRUE(StartCommand(line, true, trace.tracer));
  EXPECT_EQ(test::ReadFile(folder / "out"), "done\n");
  EXPECT_EQ(trace.lines, std::vector<std::string>{"APP100:Created process " + line + "\n"});
}

TEST(StartCommand, StandardHandlesAreEmpty) {
  const auto folder = test::TestFolder();
  // Read in a subshell, so that the shell's own descriptors are the ones read.
  const std::string script = "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$fds\" > \"$0\"";
  Recorded trace;
  ASSERT_TRUE(
      StartCommand(test::CommandLine({"/bin/sh", "-c", script, (folder / "fds").string()}), true, trace.tracer));
  // Inside $(...) the shell's $$ is still the pid of the main shell, so the links read are its own
  // and not those of the substitution's pipe.
  EXPECT_EQ(test::ReadFile(folder / "fds"), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST(StartCommand, FailureTracesTheErrorCode) {
  // A missing program, an empty line and a blank one all count as a failed start and trace the
  // same code.
  const char* lines[] = {"/nonexistent/program --flag", "", "   "};
  for (const char* line : lines) {
    Recorded trace;
    EXPECT_FALSE(StartCommand(line, true, trace.tracer)) << line;
    EXPECT_EQ(trace.lines, std::vector<std::string>{"APP100:***Failed to create process. Error code :0x00000002:\n"})
        << line;
  }
}

}  // namespace
}  // namespace kp::uninstall
