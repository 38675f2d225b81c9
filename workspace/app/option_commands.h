#pragma once
// The application's option commands: increments, flat-field and unsharp
// options, screen gamma, JPEG quality and the look-up-table definition. The
// values a user confirms go straight into the application's settings, which
// the processing commands read and which are saved at exit.
//
// User-interface thread only.
namespace kp {

class CKp9App;

void RegisterOptionCommands(CKp9App& app);

}  // namespace kp
