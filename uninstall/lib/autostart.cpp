/*
 * Writes and removes the desktop entry that runs an install command at the next login. The text is
 * built in two layers: each argument is quoted for the Exec line, then the whole value is escaped
 * for the file, so a reader undoes them in reverse order. AutostartFolder keeps just the absolute
 * folder path and derives the entry's path from the name, so writing and removing must be given
 * the same name.
 */
#include "uninstall/lib/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/system/atomic_file.h"
#include "uninstall/lib/command_line.h"

namespace kp::uninstall {

namespace {

// Removes the entry, then replaces the shell by the install command; the
// entry path comes in as $0 and the command as "$@".
constexpr const char kRemoveEntryThenInstall[] = "rm -f -- \"$0\" && exec \"$@\"";

}  // namespace

std::string QuoteExecArgument(std::string_view arg) {
  std::string quoted = "\"";
  for (const char c : arg) {
    // The '$0' of the script leaves here as '\$0' and stands in the file as '\\$0', once
    // EscapeEntryValue has doubled the backslash.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string EscapeEntryValue(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string DesktopEntryText(std::string_view name, std::string_view entryPath,
                             const std::vector<std::string>& command) {
  // The shell takes the first word after the script as $0, so the entry path must stand before the
  // command.
  std::string exec = "/bin/sh -c " + QuoteExecArgument(kRemoveEntryThenInstall) + ' ' + QuoteExecArgument(entryPath);
  for (const std::string& arg : command) exec += ' ' + QuoteExecArgument(arg);
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + EscapeEntryValue(name) + '\n';
  text += "Exec=" + EscapeEntryValue(exec) + '\n';
  return text;
}

bool IsUsableEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::optional<AutostartFolder> AutostartFolder::Open(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(path, ec);
  if (ec || path.empty()) return std::nullopt;
  std::filesystem::create_directories(folder, ec);
  // The error of create_directories is not looked at; this test decides, whether the folder was
  // made, already there or blocked by a file.
  if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
  // Creating, renaming and unlinking entries need both write and search permission on the folder.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::nullopt;
  return AutostartFolder(folder.string());
}

// Does not check the name, so WriteEntry and RemoveEntry call IsUsableEntryName first to keep the
// path inside the folder.
std::string AutostartFolder::EntryPath(std::string_view name) const {
  return path_ + '/' + std::string(name) + ".desktop";
}

bool AutostartFolder::WriteEntry(std::string_view name, const std::string& installCommand) const {
  if (!IsUsableEntryName(name)) return false;
  const std::string target = EntryPath(name);
  const std::string text = DesktopEntryText(name, target, SplitCommandLine(installCommand));

  // The temporary name does not end in ".desktop", so the desktop never sees half an entry.
  return kp::sys::WriteFileAtomically(target, text);
}

AutostartFolder::Removal AutostartFolder::RemoveEntry(std::string_view name) const {
  if (!IsUsableEntryName(name)) return Removal::Failed;
  if (::unlink(EntryPath(name).c_str()) == 0) return Removal::Removed;
  return errno == ENOENT ? Removal::Missing : Removal::Failed;
}

}  // namespace kp::uninstall
