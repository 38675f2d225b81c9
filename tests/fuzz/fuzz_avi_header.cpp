// AVI header patching of finished recordings: a file the patch refuses is
// left as it was; a patched one keeps its length and every byte outside the
// two headers.
#include "fuzz/fuzz_support.h"
#include "pellcam/avi/avi_header.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last 16 bytes, when there are enough, give the frame time.
  std::uint64_t num = 0, den = 0;
  if (size >= 200) {
    std::memcpy(&num, data + size - 16, 8);
    std::memcpy(&den, data + size - 8, 8);
  }
  const std::string path = kp::fuzz::WriteInput(data, size, "input.avi");
  const bool patched = pellcam::PatchAviHeaders(path, num, den);
  const std::vector<std::uint8_t> after = kp::fuzz::ReadAll(path);
  FUZZ_CHECK(after.size() == size);
  for (std::size_t i = 0; i < size; ++i) {
    const bool inHeaders = (i >= pellcam::kAviMainHeaderOffset && i < pellcam::kAviMainHeaderOffset + 56) ||
                           (i >= pellcam::kAviStreamHeaderOffset && i < pellcam::kAviStreamHeaderOffset + 56);
    if (!patched || !inHeaders) FUZZ_CHECK(after[i] == data[i]);
  }
  return 0;
}
