// Field Group files (".fov"): nothing implausible is taken, a field is added
// whole or not at all, and a file that loads whole saves back as the bytes it
// was read from.
#include "fuzz/fuzz_support.h"
#include "image/field_group.h"
#include "image/field_group_file.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = kp::fuzz::WriteInput(data, size, "input.fov");
  kp::CFieldGroup group;
  FUZZ_CHECK(group.Allocate(8, 1));
  int announced = 0;
  const kp::FovLoadResult r = kp::LoadFieldGroupFile(path, group, [&](int index) {
    FUZZ_CHECK(index == announced);
    ++announced;
  });
  FUZZ_CHECK(r.loaded == group.GetCount() && r.loaded == announced);
  FUZZ_CHECK(r.loaded <= r.total || (r.total == 0 && r.loaded == 0));
  if (r.status != kp::FovLoadResult::kLoaded) {
    FUZZ_CHECK(r.loaded < r.total || r.status == kp::FovLoadResult::kCannotOpen ||
               r.status == kp::FovLoadResult::kDamaged);
    if (r.status == kp::FovLoadResult::kDamaged) FUZZ_CHECK(r.loaded == 0);
    return 0;
  }
  if (group.GetCount() == 0) return 0;
  for (int n = 0; n < group.GetCount(); ++n) {
    int w = 0, h = 0, c = 0;
    group.GetFieldSize(n, w, h, c);
    FUZZ_CHECK(w >= 1 && h >= 1 && (c == 1 || c == 3));
    FUZZ_CHECK(static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * c <= size);
  }
  const std::string saved = (kp::fuzz::Scratch() / "saved.fov").string();
  FUZZ_CHECK(kp::SaveFieldGroupFile(saved, group));
  const std::vector<std::uint8_t> back = kp::fuzz::ReadAll(saved);
  FUZZ_CHECK(back.size() <= size);
  FUZZ_CHECK(std::equal(back.begin(), back.end(), data));
  return 0;
}
