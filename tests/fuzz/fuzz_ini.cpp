// Private-profile INI files (".channels", language files and others read with
// the same rules): every section and key listed reads; adding a key in a new
// section leaves every value read before as it was and reads back itself.
#include "fuzz/fuzz_support.h"
#include "platform/system/ini.h"
#include "platform/system/text.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

namespace {
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static unsigned serial = 0;
  // A new name each time: the reader keeps parsed files by path and time.
  const std::string path = kp::fuzz::WriteInput(data, size, "input-" + std::to_string(++serial) + ".ini");
  std::map<std::pair<std::string, std::string>, std::string> values;
  bool taken = false;
  const auto sections = kp::sys::GetPrivateProfileSectionNames(path);
  for (const std::string& section : sections) {
    if (Lower(section) == "kp fuzz added") taken = true;
    for (const std::string& key : kp::sys::GetPrivateProfileKeys(section, path)) {
      values[{section, key}] = kp::sys::GetPrivateProfileString(section, key, "\x01", path);
      kp::sys::GetPrivateProfileInt(section, key, -7, path);
    }
  }
  if (!taken && kp::sys::WritePrivateProfileString("kp fuzz added", "key", "a value", path)) {
    FUZZ_CHECK(kp::sys::GetPrivateProfileString("kp fuzz added", "key", "", path) == "a value");
    for (const auto& [name, value] : values)
      FUZZ_CHECK(kp::sys::GetPrivateProfileString(name.first, name.second, "\x01", path) == value);
  }
  std::remove(path.c_str());
  return 0;
}
