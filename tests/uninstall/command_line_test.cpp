/*
 * Pins down how one command line is split into arguments, case by case, and then checks that the
 * quoting used by the other tests survives the same splitter. That second check matters because
 * those tests build their commands with it.
 */
#include "uninstall/lib/command_line.h"

#include <gtest/gtest.h>

#include "uninstall/helpers.h"

namespace kp::uninstall {
namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

TEST(SplitCommandLine, FollowsQuotingAndBackslashRules) {
  // A backslash escapes only a quote or another backslash and otherwise stays, so a\b is kept
  // while a\\b becomes a\b. Quotes may open mid-word, and a pair with nothing inside still makes
  // an argument.
  const SplitCase cases[] = {
      {"", {}},
      {" \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y", {"xa by"}},
      {"\"a \\\"quoted\\\" word\"", {"a \"quoted\" word"}},
      {"\\\"a b\\\"", {"\"a", "b\""}},
      {"a\\\\b", {"a\\b"}},
      {"a\\b \\n", {"a\\b", "\\n"}},
      {"C:\\Program Files\\x", {"C:\\Program", "Files\\x"}},
      {"a\\\\\\\"b", {"a\\\"b"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"a\"\"b", {"ab"}},
      {"\"open to the end", {"open to the end"}},
      {"trailing\\", {"trailing\\"}},
      {"\"a\tb\"", {"a\tb"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << "line: " << c.line;
  }
}

TEST(SplitCommandLine, GivesBackWhatTheTestQuotingJoined) {
  // The tests build command lines with this quoting; it must not lose anything.
  const std::vector<std::string> args = {"plain", "two words", "q\"uote", "back\\slash", "end\\", "", "\\\""};
  EXPECT_EQ(SplitCommandLine(test::CommandLine(args)), args);
}

}  // namespace
}  // namespace kp::uninstall
