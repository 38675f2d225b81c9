#pragma once
// Special folders (stand-ins for the Windows shell folders) and the running
// executable's location. All results are absolute paths without a trailing
// slash, UTF-8. Environment variables are read on every call, so tests may
// point HOME and the XDG variables elsewhere at any time.
#include <string>

namespace kp::sys {

// $HOME, or the password database's home when HOME is unset or not an absolute path.
std::string HomeFolder();
// User application data: $XDG_DATA_HOME, default ~/.local/share.
std::string AppDataFolder();
// Common application data: the same folder as AppDataFolder() here.
std::string CommonAppDataFolder();
// $XDG_CONFIG_HOME, default ~/.config.
std::string ConfigFolder();
// XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs ($HOME expanded), default ~/Desktop.
std::string DesktopFolder();
// XDG_PICTURES_DIR from user-dirs.dirs, default ~/Pictures.
std::string PicturesFolder();

// Full path of the running executable (/proc/self/exe).
std::string ExecutablePath();
// Its folder.
std::string ExecutableFolder();
// Its file name without folder and without extension ("Kp9").
std::string ExecutableBaseName();

// Folder of the suite's own data (language files, help pages, manuals) for a program in
// `exeFolder`: the installed data folder (KP_DATA_FROM_BIN from the executable's folder, e.g.
// <prefix>/share/kp9) when it exists, else the executable's folder itself, where the build tree
// keeps them. Both programs find their data through this one rule.
std::string ProgramDataFolder(const std::string& exeFolder);

}  // namespace kp::sys
