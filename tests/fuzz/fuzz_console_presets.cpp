// The analysis application's preset list as the capture console reads it
// (full, with-units and short layouts): a list that loads saves as a file
// that loads into the same list and saves the same bytes again.
#include "fuzz/fuzz_support.h"
#include "capture/model/preset_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = kp::fuzz::WriteInput(data, size, "Presets-input");
  kp::capture::CPresetList list;
  if (list.Load(path) != kp::capture::CPresetList::LoadResult::Read) {
    FUZZ_CHECK(list.GetCount() == 0);
    return 0;
  }
  if (list.GetCount() == 0) return 0;
  const std::string first = (kp::fuzz::Scratch() / "Presets-first").string();
  FUZZ_CHECK(list.Save(first) == 1);
  kp::capture::CPresetList again;
  FUZZ_CHECK(again.Load(first) == kp::capture::CPresetList::LoadResult::Read);
  FUZZ_CHECK(again.GetCount() == list.GetCount());
  const std::string second = (kp::fuzz::Scratch() / "Presets-second").string();
  FUZZ_CHECK(again.Save(second) == 1);
  FUZZ_CHECK(kp::fuzz::ReadAll(first) == kp::fuzz::ReadAll(second));
  return 0;
}
