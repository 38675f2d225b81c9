// Korvane_Uninstall: started by the installer with five arguments, each
// beginning with '/', as the operating system splits them (argv); see README.
#include <string>
#include <vector>

#include "uninstall/lib/uninstall.h"

int main(int argc, char** argv) {
  kp::uninstall::WatchEndSession();
  const std::vector<std::string> args(argv + 1, argv + argc);
  kp::uninstall::Environment env = kp::uninstall::DefaultEnvironment();
  // The status byte carries negative results as 256 + result.
  return kp::uninstall::RunProgram(args, env) & 0xFF;
}
