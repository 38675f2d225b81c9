// Older ".meg" image files.
#include "fuzz/fuzz_support.h"
#include "image/image_files.h"
#include "image/planar_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = kp::fuzz::WriteInput(data, size, "input.meg");
  kp::CPlanarImage image;
  if (!image.ReadMegFile(path)) {
    FUZZ_CHECK(image.GetData() == nullptr);
    return 0;
  }
  FUZZ_CHECK(kp::AcceptableFileImageSize(image.GetWidth(), image.GetHeight()));
  // The colour planes and a one-int-per-pixel mask came from the file.
  FUZZ_CHECK(static_cast<std::uint64_t>(image.GetPlaneSize()) * image.GetChannels() <= size);
  return 0;
}
