#pragma once
// The programs' command lines, checked before any window system is needed. An argument that
// starts with '-' is a switch: -h or --help prints the help text and --version the version (both
// end the program with status 0); any other switch must be one the program lists, else the call
// is refused as a usage error: a line naming the switch, the usage line and a pointer to --help
// go to standard error and the status is 2, as GNU programs do. Other arguments are operands;
// beyond `maxOperands` they are refused the same way. Switches are taken left to right and the
// first one that ends the program decides.
#include <string>
#include <vector>

namespace kp::sys {

constexpr int kUsageError = 2;

struct CommandLineRules {
  std::string program;   // the name in every text, e.g. "Kp9"
  std::string synopsis;  // after the name in the usage line, e.g. "[OPTION]... [FILE]"
  std::string help;      // the --help text after the usage line; lines of at most 80 columns
  std::string version;   // printed as "<program> <version>"
  std::vector<std::string> switches;       // further switches the program takes, without a value
  std::vector<std::string> valueSwitches;  // further switches followed by a value
  size_t maxOperands = 0;
};

struct CommandLineAnswer {
  int status = -1;  // -1: the program runs; else it ends here with this status
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// argv[0] is the program's path and is not looked at.
CommandLineAnswer CheckCommandLine(const CommandLineRules& rules, int argc, const char* const* argv);

// The --help text: the usage line and `help`.
std::string HelpText(const CommandLineRules& rules);

// Prints the answer's texts; returns its status.
int PrintCommandLineAnswer(const CommandLineAnswer& answer);

}  // namespace kp::sys
