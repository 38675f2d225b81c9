/*
 * Waits for the parent, writes the login entry and runs the uninstall, then either leaves the
 * entry for the next login or removes it and starts the install at once. RunSteps takes these
 * stages in order; once the entry is written, a return before its removal leaves the install to
 * the next login. Environment supplies the folder, the times and the calls, while the SIGTERM flag
 * is shared state outside it. WatchEndSession has to come before the run, or a SIGTERM ends the
 * process instead of being noted.
 */
#include "uninstall/lib/uninstall.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <thread>

#include "platform/system/folders.h"
#include "uninstall/lib/autostart.h"
#include "uninstall/lib/command_line.h"
#include "uninstall/lib/process.h"

namespace kp::uninstall {

namespace {

std::atomic<bool> g_endSession{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Only sets the flag, since little else is allowed in a signal handler. Nothing clears it again.
void OnTerminate(int) { g_endSession.store(true); }

}  // namespace

// The timeout, the pause and the tracer keep the defaults of the struct: 64 s, 1 s and standard
// error.
Environment DefaultEnvironment() {
  Environment env;
  env.autostartFolder = kp::sys::ConfigFolder() + "/autostart";
  env.parentPid = ParentPidFromProc;
  env.endSessionRequested = EndSessionRequested;
  env.startCommand = StartCommand;
  return env;
}

void WatchEndSession() {
  struct sigaction action = {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  // Interrupted calls such as waitpid are resumed by the kernel; poll is not, so WaitForEnd
  // repeats it itself.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

bool EndSessionRequested() { return g_endSession.load(); }

int RunSteps(const std::vector<std::string>& args, Environment& env) {
  const Tracer& trace = env.trace;
  const auto start = env.startCommand ? env.startCommand : StartCommand;

  if (args.size() != 5) {
    trace("***Bad commande line\n\n");
    return kBadCommandLine;
  }
  for (const std::string& arg : args) {
    // Must come before the substr(1) calls, which throw on an empty string. A lone "/" passes and
    // gives an empty value; an empty product name is then refused by WriteEntry.
    if (arg.empty() || arg[0] != '/') return kBadCommandLine;
  }
  const std::string product = args[0].substr(1);
  const std::string uninstallCommand = args[1].substr(1);
  const std::string uninstallOptions = args[3].substr(1);
  const std::string installCommand = args[4].substr(1);
  trace("ProductName:%s\n", product.c_str());
  trace("InstallCommand:%s\n", installCommand.c_str());
  trace("UninstallCommand:%s\n", uninstallCommand.c_str());
  trace("UninstallOptions:%s\n", uninstallOptions.c_str());

  // The installer that started us must be gone before its files are touched.
  std::optional<ProcessWatch> parent;
  const std::optional<pid_t> parentPid = env.parentPid ? env.parentPid() : std::nullopt;
  if (!parentPid) {
    trace("***Failed to get parent PID\n");
  } else if (*parentPid == 0) {
    trace("***ParentPID is 0\n");
  } else {
    parent = ProcessWatch::Open(*parentPid);
    // A parent that ended before it was opened has handed us on, and its id
    // may already name another process.
    if (parent && env.parentPid() != parentPid) parent.reset();
    if (parent) {
      trace(" Parent PID is %d, opened handle...\n", static_cast<int>(*parentPid));
    } else {
      trace("***Failed to open parent process handle, PID was %d\n", static_cast<int>(*parentPid));
    }
  }
  if (parent) {
    trace("Parent process exist, waiting for it\n");
    // A timeout returns before the entry is written or a command is started.
    if (!parent->WaitForEnd(env.parentTimeout)) {
      trace("***Parent process fialed to terminate\n");
      return kParentStillRunning;
    }
    trace("Parent process done\n");
  } else {
    trace("**No info abvout parent process, not waiting (assuming done)\n");
    trace("**Waiting done\n");
  }

  // Scheduled first, so that an interrupted uninstall still gets its install.
  std::optional<AutostartFolder> folder = AutostartFolder::Open(env.autostartFolder);
  if (!folder) {
    trace("***Failed to open kiy\n");
    return kEntryFolderFailed;
  }
  if (!folder->WriteEntry(product, installCommand)) {
    trace("***Failed to write kiy\n");
    return kEntryWriteFailed;
  }

  std::string uninstallLine;
  try {
    // StartCommand splits this line again, so the options may hold several arguments, and a
    // program path with blanks needs its own quotes: '"/opt/a b/rm"' with '-q -f' gives three
    // arguments.
    uninstallLine = uninstallCommand + ' ' + uninstallOptions;
  } catch (const std::bad_alloc&) {
    trace("***Failed to malloc some little memory\n");
    return kInstallStartFailed;
  }
  trace("Executing:%s\n", uninstallLine.c_str());
  // Waits for the end, but the result only tells whether the command started. After a failure the
  // entry stays, so the install still runs at the next login.
  if (!start(uninstallLine, true, trace)) {
    trace("***Failed to execute command %s\n", uninstallLine.c_str());
    return kUninstallStartFailed;
  }

  // A reboot asked for by the uninstall may signal this process only a moment after the uninstall
  // ends, so the flag is read after a pause.
  std::this_thread::sleep_for(env.pause);
  if (env.endSessionRequested && env.endSessionRequested()) {
    trace("Reboot detected, exiting\n");
    // The entry is left in place on purpose: it runs the install after the reboot.
    return kDone;
  }
  trace("No reboot detdcted\n");

  // The entry goes before the install starts, so the install never runs
  // twice; it comes back when the install cannot be started.
  folder = AutostartFolder::Open(env.autostartFolder);
  // Opening again also recreates the folder if the uninstall removed it; RemoveEntry then reports
  // Missing.
  if (!folder) {
    trace("***Failed to open kiy\n");
    return kEntryFolderFailed;
  }
  const AutostartFolder::Removal removal = folder->RemoveEntry(product);
  if (removal != AutostartFolder::Removal::Removed) trace("***Failed to delete kiy\n");
  // Still there: the next login runs the install.
  if (removal == AutostartFolder::Removal::Failed) return kEntryWriteFailed;

  if (!start(installCommand, false, trace)) {
    // The entry is put back only if this run removed it; one that was already missing stays
    // missing.
    if (removal == AutostartFolder::Removal::Removed && !folder->WriteEntry(product, installCommand)) {
      trace("***Failed to write kiy\n");
      return kEntryWriteFailed;
    }
    return kInstallStartFailed;
  }
  // Missing: someone else removed the entry; the install has run once all the same.
  return removal == AutostartFolder::Removal::Removed ? kDone : kEntryWriteFailed;
}

int RunProgram(const std::vector<std::string>& args, Environment& env) {
  env.trace("Korvane_Uninstall: CommandeLine:%s\n", JoinArguments(args).c_str());
  const int result = RunSteps(args, env);
  // Shows the signed result, such as -4, where the process status is 252.
  env.trace("Korvane_Uninstall.exe: exit w %d\n", result);
  return result;
}

}  // namespace kp::uninstall
