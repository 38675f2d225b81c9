/*
 * Runs CheckCommandLine on one fixed set of rules and compares the status and both texts it
 * returns. Status -1 lets the program run, 0 means the request was answered in out, and 2 means it
 * was refused with the reason, usage and hint in err.
 */
#include "platform/system/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using kp::sys::CheckCommandLine;
using kp::sys::CommandLineRules;

// The first list holds switches without a value, the second those that take the next argument, and
// the final 1 is the number of operands accepted.
const CommandLineRules kRules{"Prog",
                              "[OPTION]... [FILE]",
                              "Does things.\n\n  -h, --help     print this text and exit\n",
                              "1.2",
                              {"--test-flag"},
                              {"--test-value"},
                              1};

// args is a copy, so the program path can be put in front without changing the test case.
kp::sys::CommandLineAnswer Check(std::vector<const char*> args) {
  args.insert(args.begin(), "/usr/bin/Prog");
  return CheckCommandLine(kRules, static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, AnswersRunsOrRefuses) {
  const std::string usage = "Usage: Prog [OPTION]... [FILE]\n";
  const std::string help = usage + "Does things.\n\n  -h, --help     print this text and exit\n";
  const std::string tryHelp = "Try 'Prog --help' for more information.\n";
  struct Case {
    std::vector<const char*> args;
    int status;
    std::string out;
    std::string err;
  };
  // Arguments are judged from left to right and the first decisive one wins: --version before
  // --bogus answers, --bogus before --help refuses. The argument after --test-value is taken as
  // its value even with a leading dash.
  const Case cases[] = {
      {{}, -1, "", ""},
      {{"picture.png"}, -1, "", ""},
      {{"/abs/picture.png", "--test-flag"}, -1, "", ""},
      {{"--test-value", "-looks-like-a-switch", "x.kpf"}, -1, "", ""},
      {{"-"}, -1, "", ""},  // an operand, as in GNU programs
      {{"--help"}, 0, help, ""},
      {{"-h"}, 0, help, ""},
      {{"x.kpf", "--version", "--bogus"}, 0, "Prog 1.2\n", ""},
      {{"--bogus"}, 2, "", "Prog: unknown option '--bogus'\n" + usage + tryHelp},
      {{"--bogus", "--help"}, 2, "", "Prog: unknown option '--bogus'\n" + usage + tryHelp},
      {{"-x"}, 2, "", "Prog: unknown option '-x'\n" + usage + tryHelp},
      {{"--help=all"}, 2, "", "Prog: unknown option '--help=all'\n" + usage + tryHelp},
      {{"--test-flag=1"}, 2, "", "Prog: unknown option '--test-flag=1'\n" + usage + tryHelp},
      {{"--test-value"}, 2, "", "Prog: option '--test-value' requires an argument\n" + usage + tryHelp},
      {{"a.kpf", "b.kpf"}, 2, "", "Prog: unexpected argument 'b.kpf'\n" + usage + tryHelp},
  };
  for (const Case& c : cases) {
    std::ostringstream name;
    for (const char* a : c.args) name << a << ' ';
    SCOPED_TRACE(name.str());
    const auto answer = Check(c.args);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.out, c.out);
    EXPECT_EQ(answer.err, c.err);
  }
}

}  // namespace
