#pragma once
#include <filesystem>

namespace kp::test {
// Per-process scratch folder; HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point inside it.
const std::filesystem::path& TempRoot();
}  // namespace kp::test
