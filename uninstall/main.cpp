// Korvane_Uninstall: started by the installer with five arguments, each
// beginning with '/', as the operating system splits them (argv); see README.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/command_line.h"
#include "uninstall/lib/uninstall.h"

namespace {

const kp::sys::CommandLineRules kRules{
    "Korvane_Uninstall",
    "/PRODUCT /UNINSTALL-CMD /- /OPTIONS /INSTALL-CMD",
    "Started by the installer, which then ends: waits for it to be gone, runs the\n"
    "uninstall command with its options and schedules the install command at the\n"
    "next login. Each of the five arguments begins with '/', which is not part of\n"
    "its value. Exit status 0 when done, 255 on a wrong call.\n"
    "\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and exit\n",
    KP_VERSION,
    {},
    {},
    5};

}  // namespace

int main(int argc, char** argv) {
  // A lone -h, --help or --version is answered; any other call is the installer's, and a wrong
  // one keeps its own status (255) with the usage.
  if (argc == 2) {
    if (const auto answer = kp::sys::CheckCommandLine(kRules, argc, argv); answer.status == 0)
      return kp::sys::PrintCommandLineAnswer(answer);
  }
  kp::uninstall::WatchEndSession();
  const std::vector<std::string> args(argv + 1, argv + argc);
  kp::uninstall::Environment env = kp::uninstall::DefaultEnvironment();
  const int result = kp::uninstall::RunProgram(args, env);
  if (result == kp::uninstall::kBadCommandLine) std::fputs(kp::sys::HelpText(kRules).c_str(), stderr);
  // The status byte carries negative results as 256 + result.
  return result & 0xFF;
}
