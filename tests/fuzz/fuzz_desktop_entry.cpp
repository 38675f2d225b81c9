// The autostart entry of a scheduled install: for any command (arguments
// separated by NUL bytes in the input), the entry has its four lines only and
// its Exec, read by the Desktop Entry rules, gives every argument back.
#include "fuzz/fuzz_support.h"
#include "uninstall/lib/autostart.h"

namespace {

// A string value's escapes: \s \n \t \r \\.
std::string Unescape(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// Exec arguments: blanks separate; inside double quotes a backslash takes the
// next character literally; "%%" is one '%'.
std::vector<std::string> ExecArguments(const std::string& exec) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, inArgument = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted && c == '\\' && i + 1 < exec.size()) {
      current += exec[++i];
    } else if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
      current += '%';
      ++i;
      inArgument = true;
    } else if (!quoted && c == ' ') {
      if (inArgument) args.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      FUZZ_CHECK(c != '%');  // a lone '%' would be a field code
      current += c;
      inArgument = true;
    }
  }
  FUZZ_CHECK(!quoted);
  if (inArgument) args.push_back(current);
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> command(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      command.emplace_back();
    else
      command.back() += static_cast<char>(data[i]);
  }
  const std::string entryPath = "/home/user/.config/autostart/Product.desktop";
  const std::string text = kp::uninstall::DesktopEntryText("Product", entryPath, command);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    FUZZ_CHECK(end != std::string::npos);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  FUZZ_CHECK(lines.size() == 4);
  FUZZ_CHECK(lines[0] == "[Desktop Entry]" && lines[1] == "Type=Application" && lines[2] == "Name=Product");
  FUZZ_CHECK(lines[3].rfind("Exec=", 0) == 0);
  const std::vector<std::string> args = ExecArguments(Unescape(lines[3].substr(5)));
  FUZZ_CHECK(args.size() == command.size() + 4);
  FUZZ_CHECK(args[0] == "/bin/sh" && args[1] == "-c" && args[3] == entryPath);
  for (std::size_t i = 0; i < command.size(); ++i) FUZZ_CHECK(args[i + 4] == command[i]);
  return 0;
}
