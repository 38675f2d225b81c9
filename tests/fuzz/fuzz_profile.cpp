// The application profile file: every value reads without fault in each form,
// and every text read, written to another profile, reads back exactly.
#include "fuzz/fuzz_support.h"
#include "platform/system/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static unsigned serial = 0;
  kp::fuzz::Scratch();  // points XDG_CONFIG_HOME at the scratch folder first
  const std::string name = "Fuzz" + std::to_string(++serial);
  const auto path = kp::sys::Profile::PathFor(name);
  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kp::sys::Profile read(name);
  kp::sys::Profile written(name + "copy");
  std::vector<std::pair<std::pair<std::string, std::string>, std::string>> copied;
  {
    kp::sys::Profile::Batch batch(written);
    for (const std::string& section : read.Sections()) {
      for (const std::string& key : read.Keys(section)) {
        read.GetProfileInt(section, key, 3);
        read.GetProfileBinary(section, key);
        const std::string text = read.GetProfileString(section, key, "");
        if (written.WriteProfileString(section, key, text)) copied.push_back({{section, key}, text});
      }
    }
  }
  kp::sys::Profile reopened(name + "copy");
  for (const auto& [where, text] : copied)
    FUZZ_CHECK(reopened.GetProfileString(where.first, where.second, "\x01") == text);
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::remove(kp::sys::Profile::PathFor(name + "copy"), ec);
  return 0;
}
