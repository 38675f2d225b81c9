#pragma once
// Command-line splitting shared by the helper's own arguments and by the
// commands it starts.
#include <string>
#include <string_view>
#include <vector>

namespace kp::uninstall {

// Splits a command line (without the program name) into arguments:
// - blanks and tabs separate arguments;
// - a double quote switches quoting on or off and is removed;
// - inside or outside quotes, a backslash followed by a backslash or a double
//   quote is removed and the following character is taken literally;
// - any other backslash stays.
// A pair of quotes with nothing between them still makes an (empty) argument;
// an unterminated quote runs to the end of the line.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The arguments joined with single blanks, without quoting (trace text only).
std::string JoinArguments(const std::vector<std::string>& args);

}  // namespace kp::uninstall
