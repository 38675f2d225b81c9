// A channel page taken from a file (".kpf" image part or a picture): the page
// is the size the file declares when that is small, so the pixels are reached.
// A page changes only when the file loaded; a loaded page holds the file's
// pixels (blue, green, red) and its 16-bit copy has each byte as the high byte.
#include "acquire/multispectral/model/result_files.h"
#include "fuzz/fuzz_support.h"
#include "image/image_files_probe.h"
#include "image/planar_image.h"
#include "platform/system/archive.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kLargestSide = 512;
constexpr std::uint8_t kUntouched8 = 0xA5;
constexpr std::uint16_t kUntouched16 = 0x5A5A;

bool Small(std::int64_t w, std::int64_t h) { return w >= 1 && h >= 1 && w <= kLargestSide && h <= kLargestSide; }

// The document's own reading of the same bytes, for a ".kpf" that loaded.
void CheckAgainstImagePart(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& page8) {
  kp::CPlanarImage image;
  CArchive ar = CArchive::FromBytes(std::vector<std::uint8_t>(data, data + size));
  FUZZ_CHECK(image.Serialize(ar));
  FUZZ_CHECK(image.GetChannels() == 3);
  const std::size_t n = image.GetPlaneSize();
  FUZZ_CHECK(page8.size() == n * 3);
  for (std::size_t p = 0; p < n; ++p) {
    FUZZ_CHECK(page8[p * 3] == image.GetPlane(2)[p]);
    FUZZ_CHECK(page8[p * 3 + 1] == image.GetPlane(1)[p]);
    FUZZ_CHECK(page8[p * 3 + 2] == image.GetPlane(0)[p]);
  }
}

void ReadInto(const std::uint8_t* data, std::size_t size, const std::string& name, int w, int h) {
  const std::string path = kp::fuzz::WriteInput(data, size, name);
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
  std::vector<std::uint8_t> page8(n, kUntouched8);
  std::vector<std::uint16_t> page16(n, kUntouched16);
  const kp::PageFileResult r = kp::ReadPageFile(path, w, h, page8.data(), page16.data());
  if (r != kp::PageFileResult::Loaded) {
    FUZZ_CHECK(std::all_of(page8.begin(), page8.end(), [](std::uint8_t v) { return v == kUntouched8; }));
    FUZZ_CHECK(std::all_of(page16.begin(), page16.end(), [](std::uint16_t v) { return v == kUntouched16; }));
    return;
  }
  for (std::size_t i = 0; i < n; ++i) FUZZ_CHECK(page16[i] == static_cast<std::uint16_t>(page8[i] << 8));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".kpf") == 0) CheckAgainstImagePart(data, size, page8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // ".kpf": the image part starts with width and height as 32-bit integers.
  std::int32_t fw = 16, fh = 12;
  if (size >= 8) {
    std::memcpy(&fw, data, 4);
    std::memcpy(&fh, data + 4, 4);
  }
  if (!Small(fw, fh)) fw = 16, fh = 12;
  ReadInto(data, size, "page.kpf", fw, fh);

  // Pictures are told apart by content, whatever the name says.
  kp::PictureHeader header;
  std::int64_t pw = 16, ph = 12;
  if (kp::ProbePicture(data, size, header) && Small(header.width, header.height)) {
    pw = header.width;
    ph = header.height;
  }
  ReadInto(data, size, "page.png", static_cast<int>(pw), static_cast<int>(ph));
  return 0;
}
