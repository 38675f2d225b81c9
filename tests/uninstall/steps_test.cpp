/*
 * Runs the helper's whole sequence inside the test process by calling RunProgram with an
 * Environment whose parent lookup, pause, end-of-session query, autostart folder and trace sink
 * the fixture supplies. A test changes one of these or the arguments, then checks the exit code,
 * the captured trace and the files left in the scratch folder. The uninstall and install commands
 * are real processes, often small shell scripts that leave a file as evidence. Where a test looks
 * for the install's file, it first reaps all children, so that the install has had its chance to
 * write it.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "uninstall/helpers.h"
#include "uninstall/lib/autostart.h"
#include "uninstall/lib/command_line.h"
#include "uninstall/lib/process.h"
#include "uninstall/lib/uninstall.h"

extern char** environ;

namespace kp::uninstall {
namespace {

using test::Slash;

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

// A run with a scratch autostart folder, no parent, no pause, and the trace kept.
class StepsTest : public ::testing::Test {
 protected:
  // With no parent id and a zero pause a run goes straight through its waiting steps; tests that
  // need a parent or a session end replace the matching member before calling Run.
  void SetUp() override {
    folder = test::TestFolder();
    env.autostartFolder = (folder / "autostart").string();
    env.parentPid = [] { return std::optional<pid_t>(); };
    env.pause = milliseconds(0);
    env.endSessionRequested = [] { return false; };
    // Strips the seven bytes of "APP100:" so that expected lines can be written without it. A line
    // lacking the prefix fails the test and is not stored, because the assertion returns from the
    // lambda.
    env.trace = Tracer([this](const std::string& line) {
      ASSERT_EQ(line.rfind("APP100:", 0), 0u);
      lines.push_back(line.substr(7));
    });
  }
  void TearDown() override { test::ReapAllChildren(); }

  std::filesystem::path Entry(const std::string& product) const {
    return folder / "autostart" / (product + ".desktop");
  }
  // A command that writes `text` to the file `path`.
  static std::string Writes(const std::filesystem::path& path, const std::string& text = "ran") {
    // The path and the text travel as separate words, $0 and $1, instead of being pasted into the
    // script, so spaces or quotes in them cannot change what the shell runs. echo adds a newline:
    // "ran" is read back as "ran\n".
    return test::CommandLine({"/bin/sh", "-c", "echo \"$1\" > \"$0\"", path.string(), text});
  }
  // A command that runs `script` with $0 = the entry and $1 = `path`.
  std::string Script(const std::string& script, const std::string& product, const std::filesystem::path& path) const {
    return test::CommandLine({"/bin/sh", "-c", script, Entry(product).string(), path.string()});
  }
  int Run(const std::vector<std::string>& args) { return RunProgram(args, env); }

  // Trace lines between the argument lines and the next step.
  Lines ParentLines() const {
    // Collects what follows the "UninstallOptions:" line; `in` is set after the push, so that line
    // itself is left out. The loop stops at the start of the uninstall, at a refused entry folder,
    // or at the exit line, which comes next when the parent wait times out.
    Lines part;
    bool in = false;
    for (const std::string& line : lines) {
      if (line.rfind("Executing:", 0) == 0 || line.rfind("***Failed to open kiy", 0) == 0 ||
          line.rfind("Korvane_Uninstall.exe:", 0) == 0)
        break;
      if (in) part.push_back(line);
      if (line.rfind("UninstallOptions:", 0) == 0) in = true;
    }
    return part;
  }

  std::filesystem::path folder;
  Environment env;
  // Grows with every run, so tests that call Run in a loop and look at the trace clear it first.
  Lines lines;
};

TEST_F(StepsTest, CommandLineTableGivesArgumentsAndExitCode) {
  struct Case {
    const char* line;
    Lines args;
    int exitCode;
  };
  // Each row is checked twice: how the line splits, then what a run with those arguments returns.
  // A count other than five, or an argument that is empty or lacks the leading slash, gives -1.
  // Quoting "//bin/true /x" makes one argument of two, leaving four, hence -1; an escaped quote
  // before /Prod becomes the first character, so the slash is no longer in front. A doubled
  // backslash shrinks to one, while a single one before an ordinary letter stays.
  const Case cases[] = {
      {"/Prod //bin/true /x / //bin/true", {"/Prod", "//bin/true", "/x", "/", "//bin/true"}, 0},
      {"\"/Korvane Suite\" \"//bin/sh -c true\" /x \"/--quiet --keep\" //bin/true",
       {"/Korvane Suite", "//bin/sh -c true", "/x", "/--quiet --keep", "//bin/true"},
       0},
      {"/Prod \"//bin/sh -c \\\"exit 0\\\"\" /x / //bin/true",
       {"/Prod", "//bin/sh -c \"exit 0\"", "/x", "/", "//bin/true"},
       0},
      {"/Prod\\\\Suite //bin/true /x\\y /C:\\temp //bin/true",
       {"/Prod\\Suite", "//bin/true", "/x\\y", "/C:\\temp", "//bin/true"},
       0},
      {"/Prod\t//bin/true\t/x\t/\t//bin/true", {"/Prod", "//bin/true", "/x", "/", "//bin/true"}, 0},
      {"/Prod //bin/true /x /", {"/Prod", "//bin/true", "/x", "/"}, -1},
      {"/Prod \"//bin/true /x\" / //bin/true", {"/Prod", "//bin/true /x", "/", "//bin/true"}, -1},
      {"/Prod //bin/true /x / //bin/true /more", {"/Prod", "//bin/true", "/x", "/", "//bin/true", "/more"}, -1},
      {"", {}, -1},
      {"/Prod //bin/true x / //bin/true", {"/Prod", "//bin/true", "x", "/", "//bin/true"}, -1},
      {"\\\"/Prod //bin/true /x / //bin/true", {"\"/Prod", "//bin/true", "/x", "/", "//bin/true"}, -1},
      {"/Prod //bin/true \"\" / //bin/true", {"/Prod", "//bin/true", "", "/", "//bin/true"}, -1},
      {"/Prod //nonexistent/uninstall /x / //bin/true",
       {"/Prod", "//nonexistent/uninstall", "/x", "/", "//bin/true"},
       -8},
      {"/Prod //bin/true /x / //nonexistent/install", {"/Prod", "//bin/true", "/x", "/", "//nonexistent/install"}, -11},
  };
  for (const Case& c : cases) {
    const Lines args = SplitCommandLine(c.line);
    EXPECT_EQ(args, c.args) << c.line;
    EXPECT_EQ(Run(args), c.exitCode) << c.line;
    test::ReapAllChildren();
    // The rows ending in -8 and -11 leave an entry behind, which must not be there for the next
    // row.
    std::filesystem::remove_all(folder / "autostart");
  }
}

TEST_F(StepsTest, FullRunTracesEveryStepAndLeavesNoEntry) {
  // Script fills only $0 and $1, so $2 and $3 come from the options appended to the command. The
  // "seen.opts" file therefore shows that --quiet arrived as one word and the quoted "two words"
  // as another.
  const std::string uninstall = Script("cp \"$0\" \"$1\"; echo \"$2|$3\" > \"$1.opts\"", "Prod", folder / "seen");
  const std::string options = "--quiet \"two words\"";
  const std::string install = Writes(folder / "installed");
  const Lines args = {"/Prod", Slash(uninstall), "/unused", Slash(options), Slash(install)};

  ASSERT_EQ(Run(args), 0);
  test::ReapAllChildren();

  const std::string both = uninstall + " " + options;
  // Scratch paths can make lines long enough to be cut.
  Lines expected = {
      "Korvane_Uninstall: CommandeLine:" + JoinArguments(args) + "\n",
      "ProductName:Prod\n",
      "InstallCommand:" + install + "\n",
      "UninstallCommand:" + uninstall + "\n",
      "UninstallOptions:" + options + "\n",
      "***Failed to get parent PID\n",
      "**No info abvout parent process, not waiting (assuming done)\n",
      "**Waiting done\n",
      "Executing:" + both + "\n",
      "Created process " + both + "\n",
      "No reboot detdcted\n",
      "Created process " + install + "\n",
      "Korvane_Uninstall.exe: exit w 0\n",
  };
  // Applies the same cut as the real trace, then drops the prefix just as the sink in SetUp does.
  for (std::string& line : expected) line = TraceLine(line).substr(7);
  EXPECT_EQ(lines, expected);
  // The entry was there while the uninstall ran, and runs the install.
  EXPECT_EQ(test::ReadFile(folder / "seen"),
            DesktopEntryText("Prod", Entry("Prod").string(), SplitCommandLine(install)));
  EXPECT_EQ(test::ReadFile(folder / "seen.opts"), "--quiet|two words\n");
  EXPECT_EQ(test::ReadFile(folder / "installed"), "ran\n");
  EXPECT_FALSE(std::filesystem::exists(Entry("Prod")));
}

TEST_F(StepsTest, ParentIsWaitedForOnlyWhenItCanBeOpened) {
  // Reaped below, so its id no longer belongs to a process and opening it has to fail.
  pid_t gone = -1;
  {
    char prog[] = "/bin/true";
    char* argv[] = {prog, nullptr};
    ASSERT_EQ(::posix_spawn(&gone, prog, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ::waitpid(gone, &status, 0);
  }
  pid_t ended = -1;  // left unreaped: it has ended, its id is still taken
  {
    char prog[] = "/bin/true";
    char* argv[] = {prog, nullptr};
    ASSERT_EQ(::posix_spawn(&ended, prog, nullptr, nullptr, argv, environ), 0);
  }
  // A parent that really is running; it is used to show that a live process is not waited for when
  // the second lookup disagrees.
  const pid_t alive = test::StartSleeper();
  // The two lines that close the parent step in each case where no wait takes place.
  const std::string noWait[] = {"**No info abvout parent process, not waiting (assuming done)\n", "**Waiting done\n"};
  struct Case {
    std::function<std::optional<pid_t>()> parent;
    Lines expected;
  };
  // Counts the lookups of the last case: the first returns the sleeper, the second nothing. The
  // expected trace reports a failed open although the sleeper still runs, so a parent counts only
  // if it is still the parent once opened.
  int calls = 0;
  const Case cases[] = {
      {[] { return std::nullopt; }, {"***Failed to get parent PID\n", noWait[0], noWait[1]}},
      {[] { return 0; }, {"***ParentPID is 0\n", noWait[0], noWait[1]}},
      {[=] { return gone; },
       {"***Failed to open parent process handle, PID was " + std::to_string(gone) + "\n", noWait[0], noWait[1]}},
      {[=] { return ended; },
       {" Parent PID is " + std::to_string(ended) + ", opened handle...\n", "Parent process exist, waiting for it\n",
        "Parent process done\n"}},
      // Handed on to another parent between the two reads: the first one has ended.
      {[&, alive]() -> std::optional<pid_t> {
         if (calls++ == 0) return alive;
         return std::nullopt;
       },
       {"***Failed to open parent process handle, PID was " + std::to_string(alive) + "\n", noWait[0], noWait[1]}},
  };
  for (const Case& c : cases) {
    lines.clear();
    env.parentPid = c.parent;
    // An unknown parent is not an error: the run carries on and still ends with 0 in each case.
    EXPECT_EQ(Run({"/Prod", "//bin/true", "/x", "/", "//bin/true"}), 0);
    EXPECT_EQ(ParentLines(), c.expected);
  }
  test::KillChild(alive);
}

TEST_F(StepsTest, ParentOutlivingTheTimeoutStopsBeforeTheEntry) {
  const pid_t alive = test::StartSleeper();
  env.parentPid = [=] { return alive; };
  // Short enough to expire while the sleeper is still running, which turns the wait into a
  // failure.
  env.parentTimeout = milliseconds(100);
  const int result = Run({"/Prod", Slash(Writes(folder / "uninstalled")), "/x", "/", "//bin/true"});
  test::KillChild(alive);

  EXPECT_EQ(result, -4);
  EXPECT_EQ(ParentLines(),
            (Lines{" Parent PID is " + std::to_string(alive) + ", opened handle...\n",
                   "Parent process exist, waiting for it\n", "***Parent process fialed to terminate\n"}));
  EXPECT_EQ(lines.back(), "Korvane_Uninstall.exe: exit w -4\n");
  // The timeout comes before anything is changed: no entry is written and the uninstall is not
  // started.
  EXPECT_FALSE(std::filesystem::exists(Entry("Prod")));
  EXPECT_FALSE(std::filesystem::exists(folder / "uninstalled"));
}

TEST_F(StepsTest, UninstallThatCannotStartLeavesTheEntry) {
  const std::string install = Writes(folder / "installed");
  EXPECT_EQ(Run({"/Prod", "//nonexistent/uninstall", "/x", "/-s", Slash(install)}), -8);
  // Compares only the last four lines. Error code 2 is ENOENT, no such file, and the options are
  // part of the command as it is traced.
  EXPECT_EQ((Lines(lines.end() - 4, lines.end())),
            (Lines{"Executing:/nonexistent/uninstall -s\n", "***Failed to create process. Error code :0x00000002:\n",
                   "***Failed to execute command /nonexistent/uninstall -s\n", "Korvane_Uninstall.exe: exit w -8\n"}));
  // The entry is written before the uninstall is tried and survives its failure, with the install
  // command split into separate words.
  EXPECT_EQ(test::ReadFile(Entry("Prod")), DesktopEntryText("Prod", Entry("Prod").string(), SplitCommandLine(install)));
}

TEST_F(StepsTest, EndSessionLeavesTheInstallToTheEntry) {
  // Answers yes to the end-of-session query without a real signal; the run then skips the install
  // but still returns 0, since the entry will run it later.
  env.endSessionRequested = [] { return true; };
  EXPECT_EQ(Run({"/Prod", "//bin/true", "/x", "/", Slash(Writes(folder / "installed"))}), 0);
  test::ReapAllChildren();
  EXPECT_EQ((Lines(lines.end() - 2, lines.end())),
            (Lines{"Reboot detected, exiting\n", "Korvane_Uninstall.exe: exit w 0\n"}));
  EXPECT_TRUE(std::filesystem::exists(Entry("Prod")));
  EXPECT_FALSE(std::filesystem::exists(folder / "installed"));
}

TEST_F(StepsTest, EntryIsGoneBeforeTheInstallStarts) {
  Lines entryAtStart;
  // Notes whether the entry exists just before each command starts, then calls the real
  // StartCommand. The uninstall must see the entry and the install must not: an entry still
  // present then could run the install a second time at the next login.
  env.startCommand = [&](const std::string& line, bool wait, const Tracer& trace) {
    entryAtStart.push_back(std::filesystem::exists(Entry("Prod")) ? "entry" : "none");
    return StartCommand(line, wait, trace);
  };
  EXPECT_EQ(Run({"/Prod", "//bin/true", "/x", "/", "//bin/true"}), 0);
  EXPECT_EQ(entryAtStart, (Lines{"entry", "none"}));
}

TEST_F(StepsTest, InstallThatCannotStartGetsItsEntryBack) {
  EXPECT_EQ(Run({"/Prod", "//bin/true", "/x", "/", "//nonexistent/install --now"}), -11);
  EXPECT_EQ((Lines(lines.end() - 3, lines.end())),
            (Lines{"No reboot detdcted\n", "***Failed to create process. Error code :0x00000002:\n",
                   "Korvane_Uninstall.exe: exit w -11\n"}));
  // The entry was removed before the install was tried, so finding it here with the full command
  // means that it was written again after the failure.
  EXPECT_EQ(test::ReadFile(Entry("Prod")),
            DesktopEntryText("Prod", Entry("Prod").string(), {"/nonexistent/install", "--now"}));
}

TEST_F(StepsTest, EntryTroubleAfterTheUninstall) {
  struct Case {
    const char* script;  // run as the uninstall: $0 the entry
    int exitCode;
    const char* lastTrace;  // before the exit line
    bool installRuns;
  };
  const Case cases[] = {
      // Removed by someone else: the install still has to run, once.
      {"rm \"$0\"", -7, "Created process ", true},
      // Cannot be removed: it stays and runs the install at the next login.
      {"rm \"$0\" && mkdir \"$0\" && touch \"$0/x\"", -7, "***Failed to delete kiy\n", false},
      // The folder cannot be opened again.
      {"rm -r \"${0%/*}\" && touch \"${0%/*}\"", -6, "***Failed to open kiy\n", false},
  };
  for (const Case& c : cases) {
    lines.clear();
    // Also works when the previous script left a folder or a file in an unexpected place. The
    // "installed" file has to go too, or the first case would make the later ones look as if their
    // install had run.
    std::filesystem::remove_all(folder / "autostart");
    std::filesystem::remove(folder / "installed");
    EXPECT_EQ(Run({"/Prod", Slash(Script(c.script, "Prod", "")), "/x", "/", Slash(Writes(folder / "installed"))}),
              c.exitCode)
        << c.script;
    test::ReapAllChildren();
    // Needed before the index below, since size() - 2 would wrap around on a shorter trace.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind(c.lastTrace, 0), 0u) << c.script << ": " << lines[lines.size() - 2];
    EXPECT_EQ(std::filesystem::exists(folder / "installed"), c.installRuns) << c.script;
    // Here the line before the exit line belongs to the started install, so the failed deletion is
    // looked for in the whole trace.
    if (c.installRuns) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), "***Failed to delete kiy\n"), lines.end());
    }
  }
}

TEST_F(StepsTest, EntryFolderOrNameRefused) {
  struct Case {
    std::string autostart;
    std::string product;
    int exitCode;
    const char* trace;
  };
  test::WriteFile(folder / "file", "");
  // The first folder would lie beneath a plain file, so it cannot be opened: -6. The two product
  // names would lead out of the folder or into a subfolder of it, so writing the entry is refused:
  // -7. All three stop before the uninstall.
  const Case cases[] = {
      {(folder / "file" / "autostart").string(), "Prod", -6, "***Failed to open kiy\n"},
      {(folder / "autostart").string(), "..", -7, "***Failed to write kiy\n"},
      {(folder / "autostart").string(), "a/b", -7, "***Failed to write kiy\n"},
  };
  for (const Case& c : cases) {
    lines.clear();
    env.autostartFolder = c.autostart;
    EXPECT_EQ(Run({Slash(c.product), Slash(Writes(folder / "uninstalled")), "/x", "/", "//bin/true"}), c.exitCode)
        << c.product;
    EXPECT_EQ(lines[lines.size() - 2], c.trace) << c.product;
    EXPECT_FALSE(std::filesystem::exists(folder / "uninstalled"));
  }
  // The two refused names got as far as opening the folder, yet nothing may remain in it.
  EXPECT_TRUE(std::filesystem::is_empty(folder / "autostart"));
}

TEST_F(StepsTest, LongTraceLinesAreCutAndTheRunGoesOn) {
  const std::string uninstall = "/bin/true " + std::string(300, 'a');
  EXPECT_EQ(Run({"/Prod", Slash(uninstall), "/x", "/", "//bin/true"}), 0);
  const std::string prefix = "UninstallCommand:";
  // The label takes 17 of the 247 bytes kept, leaving 230 for the command; with the newline a full
  // line is 248 bytes once the prefix is off.
  EXPECT_EQ(lines[3], prefix + uninstall.substr(0, 247 - prefix.size()) + "\n");
  EXPECT_EQ(lines[0].size(), 248u);
  EXPECT_EQ(lines[8].rfind("Executing:/bin/true aaa", 0), 0u);
  EXPECT_EQ(lines[8].size(), 248u);
  // Thirteen lines is the same number as a normal run without a parent: cutting shortens lines but
  // drops none.
  EXPECT_EQ(lines.size(), 13u);
}

}  // namespace
}  // namespace kp::uninstall
