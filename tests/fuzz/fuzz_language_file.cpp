// Language files ("Kp9???.lng"): every section and key named in the file
// reads, decoded from UTF-8 and from single- and double-byte code pages, and
// its escapes are processed, without fault; the text given is valid UTF-8.
#include "fuzz/fuzz_support.h"
#include "platform/system/text.h"
#include "workspace/model/language_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static unsigned serial = 0;
  const std::string path = kp::fuzz::WriteInput(data, size, "Kp9" + std::to_string(++serial) + ".lng");
  const auto file = kp::LanguageFile::Load(path);
  FUZZ_CHECK(file != nullptr);
  std::string section;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line[0] == '[') {
      section = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
    } else if (const auto eq = line.find('='); eq != std::string::npos) {
      const std::string key = line.substr(0, eq);
      for (int codePage : {1252, 932, 936, 65001}) {
        const std::string value = file->Text(section, key, codePage);
        FUZZ_CHECK(kp::sys::IsValidUtf8(value));
        kp::ProcessEscapes(value);
      }
    }
  }
  std::remove(path.c_str());
  return 0;
}
