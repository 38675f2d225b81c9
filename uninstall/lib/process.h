#pragma once
// Processes for the uninstall helper: finding and waiting for the parent,
// starting commands.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kp::uninstall {

class Tracer;

// Parent process id from the text of /proc/<pid>/stat. None when the text
// cannot be read, and when the parent is init (pid 1): a process whose parent
// has already ended is handed to init, so init is never the parent we were
// started by, and it would never end while we wait. 0 means the parent is
// outside our pid namespace.
std::optional<pid_t> ParentPidFromStat(std::string_view stat);

// The same, for this process, from /proc/self/stat.
std::optional<pid_t> ParentPidFromProc();

// A process to wait for, without burning CPU.
class ProcessWatch {
 public:
  enum class Method {
    Auto,     // pidfd when the kernel has it, else Polling
    PidFd,    // pidfd_open + poll (Linux 5.3 and later)
    Polling,  // checks the process every 50 ms, sleeping in between
  };

  // Opens `pid` for waiting; none when no such process exists or the
  // method is unavailable.
  static std::optional<ProcessWatch> Open(pid_t pid, Method method = Method::Auto);

  ProcessWatch(ProcessWatch&& other) noexcept;
  ProcessWatch& operator=(ProcessWatch&& other) noexcept;
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;
  ~ProcessWatch();

  // True once the process has ended (a zombie counts as ended), false when
  // `timeout` passed first. Signals do not cut the wait short.
  bool WaitForEnd(std::chrono::milliseconds timeout) const;

  pid_t pid() const { return pid_; }

 private:
  ProcessWatch(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  pid_t pid_ = 0;
  int pidfd_ = -1;  // -1 in polling mode
};

// Splits `commandLine` with SplitCommandLine and starts it directly (no
// shell), searching PATH for a program name without '/'. The process gets
// this process's environment, folder and inherited descriptors, with
// standard input, output and error on /dev/null.
// Traces "Created process ..." or "***Failed to create process. Error code
// :0x...:" (errno; ENOENT for an empty command). With `wait`, returns after
// the process has ended (without limit). Returns whether it started.
bool StartCommand(const std::string& commandLine, bool wait, const Tracer& trace);

}  // namespace kp::uninstall
