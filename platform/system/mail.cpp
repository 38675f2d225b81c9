/*
 * Runs external programs to find the default mail client and to open a message. RunProgram starts
 * a program directly, without a shell, and waits for it to end, optionally collecting its standard
 * output. The callers copy the program's name under the mutex and release it before running or
 * searching, so a slow program does not block SetMailPrograms.
 */
#include "platform/system/mail.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

extern char** environ;

namespace kp::sys {
namespace {

std::mutex g_mutex;  // guards the two names
std::string g_email = "xdg-email";
std::string g_mime = "xdg-mime";

}  // namespace

void SetMailPrograms(const std::string& email, const std::string& mime) {
  std::lock_guard lock(g_mutex);
  g_email = email.empty() ? "xdg-email" : email;
  g_mime = mime.empty() ? "xdg-mime" : mime;
}

// Returns the child's exit status, or -1 if it could not be started, was ended by a signal or
// exited with 127. Output is appended, not replaced.
int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* output) {
  std::vector<char*> argv;
  // The pointers refer to the caller's strings, which outlive the call; the list must end with a
  // null.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    if (::pipe(pipe_fds) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
    // The child carries these out in order: standard output becomes the pipe first, then both
    // original ends are closed.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  }
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its own write end before reading, or the read would never reach end of file.
  // Reading comes before waitpid, since a child blocked on a full pipe would never exit.
  if (output) {
    ::close(pipe_fds[1]);
    if (spawned == 0) {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) output->append(buf, size_t(n));
    }
    ::close(pipe_fds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // posix_spawnp reports a missing program as exit status 127 of the child.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  return WEXITSTATUS(status);
}

std::string DefaultMailClient() {
  std::string mime;
  {
    std::lock_guard lock(g_mutex);
    mime = g_mime;
  }
  std::string out;
  if (RunProgram(mime, {"query", "default", "x-scheme-handler/mailto"}, &out) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

bool MailProgramFound() {
  std::string email;
  {
    std::lock_guard lock(g_mutex);
    email = g_email;
  }
  // A name with a slash is a path and is not searched for in PATH, as with posix_spawnp.
  if (email.find('/') != std::string::npos) return ::access(email.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    // Without another ':' the entry runs to the end. For "/a:/b" the entries are 0-2 and 3-5, then
    // `start` is 6 and the loop ends.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && ::access((dir + "/" + email).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

int ComposeMail(const std::string& recipient, const std::string& subject, const std::string& body,
                const std::string& attachment) {
  std::string email;
  {
    std::lock_guard lock(g_mutex);
    email = g_email;
  }
  // An address starting with '-' would be read as an option.
  if (!recipient.empty() && recipient[0] == '-') return 1;
  // Options and values are separate arguments, so blanks or quotes in them need no escaping here.
  std::vector<std::string> args = {"--subject", subject};
  if (!body.empty()) args.insert(args.end(), {"--body", body});
  if (!attachment.empty()) args.insert(args.end(), {"--attach", attachment});
  if (!recipient.empty()) args.push_back(recipient);
  return RunProgram(email, args);
}

}  // namespace kp::sys
