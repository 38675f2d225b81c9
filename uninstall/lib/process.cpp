/*
 * Finds the parent process, waits for a process that need not be a child of this one, and starts
 * commands. ProcessWatch waits on a pidfd where it has one and otherwise checks the pid
 * repeatedly; a pidfd_ of -1 selects the second way. The watch owns its descriptor and gives it up
 * when moved from, so it is closed once. StartCommand needs no watch, since what it starts is a
 * child and waitpid can wait for it.
 */
#include "uninstall/lib/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "uninstall/lib/command_line.h"
#include "uninstall/lib/trace.h"

extern char** environ;

namespace kp::uninstall {

namespace {

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Field 3 of /proc/<pid>/stat, or 0 when unreadable.
char ProcessState(pid_t pid) {
  const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  // The state stands two characters after the last ')': "12 (sh) S 1" gives 'S'.
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

// Signal 0 sends nothing and just tests the pid; EPERM still means that the process exists. A
// zombie also passes that test, so its state is read as well. An unreadable state counts as still
// running.
bool HasEnded(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  const char state = ProcessState(pid);
  return state == 'Z' || state == 'X';
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  // Makes a build without the call look like a kernel without it, so that Open falls back to
  // polling.
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

std::optional<pid_t> ParentPidFromStat(std::string_view stat) {
  // The command name in parentheses may itself hold blanks and ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // " <state> <ppid> ..."
  if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  // For "7 (a) b) S 812 7" this leaves "812 7", and from_chars stops at the blank. It skips no
  // leading blanks, so exactly three characters must go.
  rest.remove_prefix(3);
  pid_t ppid = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), ppid);
  if (ec != std::errc() || end == rest.data() || ppid < 0) return std::nullopt;
  if (ppid == 1) return std::nullopt;
  return ppid;
}

std::optional<pid_t> ParentPidFromProc() { return ParentPidFromStat(ReadSmallFile("/proc/self/stat")); }

std::optional<ProcessWatch> ProcessWatch::Open(pid_t pid, Method method) {
  if (pid <= 0) return std::nullopt;
  if (method != Method::Polling) {
    const int fd = OpenPidFd(pid);
    if (fd >= 0) return ProcessWatch(pid, fd);
    // Only a missing system call leads to polling, and only under Auto; another error, such as
    // ESRCH for a process already gone, gives none.
    if (errno != ENOSYS || method == Method::PidFd) return std::nullopt;
  }
  if (::kill(pid, 0) != 0 && errno == ESRCH) return std::nullopt;
  return ProcessWatch(pid, -1);
}

ProcessWatch::ProcessWatch(ProcessWatch&& other) noexcept : pid_(other.pid_), pidfd_(std::exchange(other.pidfd_, -1)) {}

ProcessWatch& ProcessWatch::operator=(ProcessWatch&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak when overwritten.
    if (pidfd_ >= 0) ::close(pidfd_);
    pid_ = other.pid_;
    pidfd_ = std::exchange(other.pidfd_, -1);
  }
  return *this;
}

ProcessWatch::~ProcessWatch() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool ProcessWatch::WaitForEnd(std::chrono::milliseconds timeout) const {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  const auto remaining = [&] {
    // Rounded up, so 0.4 ms left counts as 1 ms and the wait does not end before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
  };
  if (pidfd_ >= 0) {
    for (;;) {
      pollfd pfd{pidfd_, POLLIN, 0};
      // The cap of 1 << 30 ms, about 12 days, keeps the value within int; a longer timeout goes
      // round the loop again.
      const int r = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(remaining().count(), 1 << 30)));
      if (r > 0) return true;
      if (r == 0) {
        if (remaining().count() > 0) continue;
        return false;
      }
      if (errno != EINTR) return true;  // a watch that cannot wait does not hold anyone up
    }
  }
  for (;;) {
    if (HasEnded(pid_)) return true;
    const auto left = remaining();
    if (left.count() == 0) return false;
    // Sleeps no longer than the time left: with 20 ms to go, 20 rather than 50.
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(50)));
  }
}

bool StartCommand(const std::string& commandLine, bool wait, const Tracer& trace) {
  const std::vector<std::string> args = SplitCommandLine(commandLine);
  int error = ENOENT;
  pid_t pid = -1;
  if (!args.empty()) {
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn has
    // returned.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The error number is the return value here; errno is not used.
    error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
  }
  if (error != 0) {
    trace("***Failed to create process. Error code :0x%08lx:\n", static_cast<unsigned long>(error));
    return false;
  }
  trace("Created process %s\n", commandLine.c_str());
  if (wait) {
    int status = 0;
    // Waits again only after a signal. The exit status is not passed on, so a command that started
    // and then failed still gives true.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return true;
}

}  // namespace kp::uninstall
