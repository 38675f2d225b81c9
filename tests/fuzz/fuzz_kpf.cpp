// The image part of ".kpf" documents: what loads stores back as the bytes it
// was read from.
#include "fuzz/fuzz_support.h"
#include "image/image_files.h"
#include "image/image_history.h"
#include "image/planar_image.h"
#include "platform/system/archive.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  kp::CPlanarImage image;
  {
    CArchive ar = CArchive::FromBytes(input);
    if (!image.Serialize(ar)) {
      // A refused image part must leave no pixels behind.
      FUZZ_CHECK(image.GetData() == nullptr);
      return 0;
    }
  }
  CArchive out = CArchive::ToBytes();
  FUZZ_CHECK(image.Serialize(out) == 1);
  const std::vector<std::uint8_t>& stored = out.Bytes();
  // The length is checked first, since std::equal reads as many input bytes as were stored. Bytes
  // after the image part are not compared.
  FUZZ_CHECK(stored.size() <= input.size());
  FUZZ_CHECK(std::equal(stored.begin(), stored.end(), input.begin()));
  // The document loader gets an archive of its own, so it starts at the first byte again.
  CArchive again = CArchive::FromBytes(input);
  FUZZ_CHECK(kp::LoadDocumentImage(2, again) != nullptr);
  return 0;
}
