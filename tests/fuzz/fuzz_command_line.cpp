// The uninstall helper's command lines: every line splits; quoting each
// argument by the same grammar and splitting again gives the arguments back.
#include "fuzz/fuzz_support.h"
#include "uninstall/lib/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> args = kp::uninstall::SplitCommandLine(line);
  std::string quoted;
  for (const std::string& arg : args) {
    if (!quoted.empty()) quoted += ' ';
    quoted += '"';
    for (char c : arg) {
      if (c == '\\' || c == '"') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  FUZZ_CHECK(kp::uninstall::SplitCommandLine(quoted) == args);
  kp::uninstall::JoinArguments(args);
  return 0;
}
