#pragma once
// Shared by the uninstall helper's tests: scratch folders, files, command
// lines and children.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kp::uninstall::test {

// A fresh folder for the running test, inside the process's scratch folder.
std::filesystem::path TestFolder();

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);

// One command line whose SplitCommandLine gives back `args`.
std::string CommandLine(const std::vector<std::string>& args);

// An argument of the helper: '/' followed by the value.
std::string Slash(const std::string& value);

// Orphans of our children become our children, so tests can reap what a
// program left running.
void BecomeSubreaper();
// Waits for every child of this process to end; sleepers still running are
// killed first.
void ReapAllChildren();

// A child that runs until killed; KillChild ends and reaps it.
pid_t StartSleeper();
void KillChild(pid_t pid);

}  // namespace kp::uninstall::test
