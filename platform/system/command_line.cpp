/*
 * Turns a program's arguments into an answer: run on, or end with given texts and a status. The
 * check prints nothing itself; it walks the arguments once and returns at the first that settles
 * the matter. A separate call then writes the texts and hands back the status to exit with.
 */
#include "platform/system/command_line.h"

#include <algorithm>
#include <cstdio>

namespace kp::sys {

namespace {

bool Listed(const std::vector<std::string>& list, const std::string& arg) {
  return std::find(list.begin(), list.end(), arg) != list.end();
}

CommandLineAnswer Refuse(const CommandLineRules& rules, const std::string& why) {
  CommandLineAnswer answer;
  answer.status = kUsageError;
  answer.err = rules.program + ": " + why + "\nUsage: " + rules.program + " " + rules.synopsis + "\nTry '" +
               rules.program + " --help' for more information.\n";
  return answer;
}

}  // namespace

std::string HelpText(const CommandLineRules& rules) {
  return "Usage: " + rules.program + " " + rules.synopsis + "\n" + rules.help;
}

CommandLineAnswer CheckCommandLine(const CommandLineRules& rules, int argc, const char* const* argv) {
  size_t operands = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" and an empty string are operands too.
    if (arg.size() < 2 || arg[0] != '-') {
      if (++operands > rules.maxOperands) return Refuse(rules, "unexpected argument '" + arg + "'");
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      return {0, HelpText(rules), {}};
    }
    if (arg == "--version") return {0, rules.program + " " + rules.version + "\n", {}};
    if (Listed(rules.switches, arg)) continue;
    if (Listed(rules.valueSwitches, arg)) {
      // The value is skipped unread, so "--help" right after a value switch is not acted on.
      if (++i == argc) return Refuse(rules, "option '" + arg + "' requires an argument");
      continue;
    }
    return Refuse(rules, "unknown option '" + arg + "'");
  }
  // The default status of -1 lets the program run.
  return {};
}

int PrintCommandLineAnswer(const CommandLineAnswer& answer) {
  std::fputs(answer.out.c_str(), stdout);
  std::fputs(answer.err.c_str(), stderr);
  std::fflush(stdout);
  return answer.status;
}

}  // namespace kp::sys
