// Korvane_Uninstall: started by the installer with five arguments, each
// beginning with '/', as the operating system splits them (argv); see README.
#include <cstdio>
#include <string>
#include <vector>

#include "uninstall/lib/uninstall.h"

namespace {

constexpr char kUsage[] =
    "Usage: Korvane_Uninstall /PRODUCT /UNINSTALL-COMMAND /- /UNINSTALL-OPTIONS /INSTALL-COMMAND\n"
    "Started by the installer, which then ends: waits for it to be gone, runs the uninstall and\n"
    "schedules the install at the next login. Each of the five arguments begins with '/', which is\n"
    "not part of its value. Exit status 0 when done, 255 on a wrong call like this one.\n";

}  // namespace

int main(int argc, char** argv) {
  kp::uninstall::WatchEndSession();
  const std::vector<std::string> args(argv + 1, argv + argc);
  kp::uninstall::Environment env = kp::uninstall::DefaultEnvironment();
  const int result = kp::uninstall::RunProgram(args, env);
  if (result == kp::uninstall::kBadCommandLine) std::fputs(kUsage, stderr);
  // The status byte carries negative results as 256 + result.
  return result & 0xFF;
}
