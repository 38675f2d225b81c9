#pragma once
// The application's option commands: increments, flat-field and unsharp
// options, screen gamma, JPEG quality, the look-up-table definition, the
// settings sheet, the manual, online help and About. The
// values a user confirms go straight into the application's settings, which
// the processing commands read and which are saved at exit.
//
// User-interface thread only.
#include <QUrl>

#include <functional>

namespace kp {

class CKp9App;

void RegisterOptionCommands(CKp9App& app);

// Opens a file or web address with the desktop's handler (the default);
// tests put a recorder here. Null restores the default.
void SetShellOpener(std::function<bool(const QUrl&)> open);

}  // namespace kp
