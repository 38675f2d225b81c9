#pragma once
// The scheduled install: an XDG autostart entry "<name>.desktop" that the
// desktop runs once at the next login. Its Exec removes the entry and then
// runs the install command, the command's arguments passed as arguments to a
// fixed script, so no text of the command is ever read as shell code.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kp::uninstall {

// One Exec argument, double-quoted with '"', '`', '$' and '\' escaped and '%'
// doubled, before the escaping of the whole value (EscapeEntryValue).
std::string QuoteExecArgument(std::string_view arg);

// A string value of a desktop entry: '\' doubled, newline, tab and carriage
// return as \n, \t, \r.
std::string EscapeEntryValue(std::string_view value);

// Text of the entry named `name` stored at `entryPath` (absolute) that runs
// `command` (already split into arguments, program first).
std::string DesktopEntryText(std::string_view name, std::string_view entryPath,
                             const std::vector<std::string>& command);

// False for names that cannot be one file name: empty, ".", "..", or with '/'.
bool IsUsableEntryName(std::string_view name);

class AutostartFolder {
 public:
  // Creates the folder when it is missing; none when it cannot be created or
  // is not a writable folder. A relative path is taken from the current folder.
  static std::optional<AutostartFolder> Open(const std::string& path);

  // Absolute path of the entry for `name`.
  std::string EntryPath(std::string_view name) const;

  // Writes the entry that runs `installCommand` (a command line, split with
  // SplitCommandLine) through a temporary file and a rename; false when the
  // name is not usable or the file cannot be written.
  bool WriteEntry(std::string_view name, const std::string& installCommand) const;

  enum class Removal { Removed, Missing, Failed };
  Removal RemoveEntry(std::string_view name) const;

 private:
  explicit AutostartFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace kp::uninstall
