#pragma once
// Handing a file or an address to the desktop's opener (xdg-open), which
// finds the user's program for it. The opener starts at once and ends only
// later: on a desktop with no program for the file it fails after it started,
// so its end is waited for in the background and reported on the
// user-interface thread instead of being taken for success.
#include <QObject>
#include <QUrl>

#include <functional>
#include <string>

namespace kp::ui {

// The opener program; tests point it at stand-ins. Default "xdg-open", looked
// up on PATH.
void SetDesktopOpenProgram(const std::string& program);

// Starts the opener on url. `ended` runs once on context's thread with the
// opener's exit status: 0 when a program took the file, -1 when the opener
// could not be started, otherwise its failure. Nothing runs when context is
// gone by then.
void OpenOnDesktop(const QUrl& url, QObject* context, std::function<void(int status)> ended);

}  // namespace kp::ui
