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
#include <string>

namespace kp {

class CKp9App;

void RegisterOptionCommands(CKp9App& app);

// Loads the overlay bitmap at `path` (empty: none) into the application's
// overlay object, swapping the prepared slots in under the document lock;
// the settings keep the path, or an empty one when nothing loaded. A bitmap
// that could not be allocated is reported.
bool LoadOverlayBitmap(CKp9App& app, const std::string& path);

// Opens a file or web address with the desktop's handler (the default);
// tests put a recorder here. Null restores the default.
void SetShellOpener(std::function<bool(const QUrl&)> open);

}  // namespace kp
