#pragma once
#include <filesystem>

namespace kp::test {
// Per-process scratch folder; HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point inside it.
const std::filesystem::path& TempRoot();
// Rounds of a case that repeats an action to catch a rare fault: `rounds`, or KP_TEST_ROUNDS when
// it holds a positive number (the ThreadSanitizer pass, many times slower, runs fewer).
int Rounds(int rounds);
// The source tree's tests/data folder.
std::filesystem::path DataDir();
}  // namespace kp::test
