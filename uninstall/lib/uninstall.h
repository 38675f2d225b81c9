#pragma once
// The uninstall helper's run: wait for the parent, schedule the install at the
// next login, run the uninstall, then start the install unless the session is
// ending.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "uninstall/lib/trace.h"

namespace kp::uninstall {

// Results of a run. The process exit status is the low 8 bits (-1 -> 255).
enum ExitCode : int {
  kDone = 0,
  kBadCommandLine = -1,
  kParentStillRunning = -4,
  kEntryFolderFailed = -6,
  kEntryWriteFailed = -7,  // also: the entry could not be removed
  kUninstallStartFailed = -8,
  kInstallStartFailed = -11,  // also: no memory for the uninstall command line
};

// What a run touches; tests replace any of it.
struct Environment {
  // Folder of the autostart entry ($XDG_CONFIG_HOME/autostart).
  std::string autostartFolder;
  // Parent process id, read once more after the parent is opened to make sure
  // it did not end in between; none when unknown.
  std::function<std::optional<pid_t>()> parentPid;
  std::chrono::milliseconds parentTimeout{64000};
  // Pause between the end of the uninstall and the end-session check.
  std::chrono::milliseconds pause{1000};
  // True once the session has been asked to end.
  std::function<bool()> endSessionRequested;
  // Starts a command line (StartCommand's contract).
  std::function<bool(const std::string& commandLine, bool wait, const Tracer& trace)> startCommand;
  Tracer trace;
};

// The real environment: autostart folder under the user's config folder,
// parent from /proc, end-session requests from WatchEndSession().
Environment DefaultEnvironment();

// From now on a SIGTERM does not end the process; it is remembered as an
// end-session request. Call before anything else in main().
void WatchEndSession();
bool EndSessionRequested();

// The five arguments, each starting with '/': product name, uninstall
// command, unused, uninstall options, install command. Traces and returns an
// ExitCode.
int RunSteps(const std::vector<std::string>& args, Environment& env);

// The whole program: traces the command line (args joined by blanks), runs
// the steps, traces the result and returns it.
int RunProgram(const std::vector<std::string>& args, Environment& env);

}  // namespace kp::uninstall
