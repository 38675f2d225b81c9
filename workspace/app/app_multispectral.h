#pragma once
// The application's multispectral commands: Multispectral Settings (the
// channel dialog over the application's channel list) and Multispectral
// Capture (the wizard, run with the camera in outlet mode and the camera
// panels disabled), and the wizard's end (message 1226).
//
// User-interface thread only.

namespace kp {

class CKp9App;

void RegisterMultispectralCommands(CKp9App& app);

// Starts a wizard: false (after saying why, where the user should know)
// when none could start.
bool StartMultispectralCapture(CKp9App& app);

}  // namespace kp
