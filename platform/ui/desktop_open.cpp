#include "platform/ui/desktop_open.h"

#include <QTimer>

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace kp::ui {

namespace {
std::string g_program = "xdg-open";
// The opener can run as long as the program it starts (some desktops'
// xdg-open waits for it), so its end is looked for now and then, never waited on.
constexpr int kPollMs = 100;
}  // namespace

void SetDesktopOpenProgram(const std::string& program) { g_program = program.empty() ? "xdg-open" : program; }

void OpenOnDesktop(const QUrl& url, QObject* context, std::function<void(int status)> ended) {
  const std::string target = url.isLocalFile() ? url.toLocalFile().toStdString() : url.toString().toStdString();
  std::vector<char*> argv = {const_cast<char*>(g_program.c_str()), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, g_program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    QTimer::singleShot(0, context, [ended] {
      if (ended) ended(-1);
    });
    return;
  }
  auto* poll = new QTimer(context);
  poll->setInterval(kPollMs);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, pid, ended] {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0) return;
    poll->stop();
    poll->deleteLater();
    // posix_spawnp reports a missing program as exit status 127 of the child.
    int result = -1;
    if (done == pid && WIFEXITED(status)) result = WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
    if (ended) ended(result);
  });
  poll->start();
}

}  // namespace kp::ui
