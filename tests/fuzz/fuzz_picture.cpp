// Picture files: the header probe, the decode budget and the decoders behind
// it. Whatever decodes must fit its declared size, and a lossless copy of it
// must read back unchanged; what does not open is diagnosed without decoding.
#include "fuzz/fuzz_support.h"
#include "image/image_files.h"
#include "image/image_files_probe.h"
#include "image/planar_image.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Inputs may declare large but honest sizes; keep each decode small.
  kp::SetPicturePixelLimit(std::uint64_t{1} << 22);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kp::PictureHeader header;
  const bool probed = kp::ProbePicture(data, size, header);
  kp::CPlanarImage image;
  if (!kp::ReadPictureData(image, data, size)) {
    // Naming why it does not open decodes nothing the opening refused (the
    // malloc limit catches a decode of the declared size).
    const std::string path = kp::fuzz::WriteInput(data, size, "refused.picture");
    FUZZ_CHECK(kp::DiagnoseImageFile(path) != kp::ImageFileProblem::kNone);
    return 0;
  }
  FUZZ_CHECK(probed);
  FUZZ_CHECK(kp::CheckPictureBudget(header, kp::PicturePixelLimit(), 0) == kp::PictureBudget::kAccepted);
  FUZZ_CHECK(image.GetWidth() >= kp::kPictureGranule && image.GetHeight() >= kp::kPictureGranule);
  FUZZ_CHECK(image.GetWidth() % kp::kPictureGranule == 0 && image.GetHeight() % kp::kPictureGranule == 0);
  FUZZ_CHECK(static_cast<std::uint32_t>(image.GetWidth()) <= header.width);
  FUZZ_CHECK(static_cast<std::uint32_t>(image.GetHeight()) <= header.height);
  FUZZ_CHECK(image.GetChannels() == 3);
  const std::string copy = (kp::fuzz::Scratch() / "copy.bmp").string();
  FUZZ_CHECK(image.WriteImageFile(copy) == 1);
  kp::CPlanarImage back;
  FUZZ_CHECK(back.ReadPictureFile(copy) == 1);
  FUZZ_CHECK(back.GetWidth() == image.GetWidth() && back.GetHeight() == image.GetHeight());
  FUZZ_CHECK(std::memcmp(back.GetData(), image.GetData(), image.GetPlaneSize() * 3) == 0);
  return 0;
}
