// Preset list files ("Presets-<serial>"): a list that loads writes back as
// bytes that load into the same list and write the same bytes again.
#include "fuzz/fuzz_support.h"
#include "pellcam/camera.h"
#include "platform/system/archive.h"

namespace {
std::vector<std::uint8_t> Written(std::vector<pellcam::CImagingParameters>& list, int count) {
  CArchive out = CArchive::ToBytes();
  FUZZ_CHECK(pellcam::WritePresetList(out, list, count));
  return out.Bytes();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CArchive ar = CArchive::FromBytes(std::vector<std::uint8_t>(data, data + size));
  std::vector<pellcam::CImagingParameters> list;
  const int count = pellcam::ReadPresetList(ar, list);
  FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) == list.size());
  if (count == 0) return 0;
  for (const auto& p : list) {
    FUZZ_CHECK(p.flip_h >= 0 && p.flip_h <= 1 && p.flip_v >= 0 && p.flip_v <= 1);
    FUZZ_CHECK(p.auto_exposure_target >= 0 && p.auto_exposure_target <= 255);
    FUZZ_CHECK(p.light_source >= 0 && p.light_source <= 5);
  }
  const std::vector<std::uint8_t> first = Written(list, count);
  CArchive back = CArchive::FromBytes(first);
  std::vector<pellcam::CImagingParameters> again;
  FUZZ_CHECK(pellcam::ReadPresetList(back, again) == count);
  FUZZ_CHECK(Written(again, count) == first);
  return 0;
}
