// ".LUT" look-up table files: a loaded file saves as 68 bytes that load and
// save again unchanged; an in-range file saves back as its own first 68 bytes.
#include "fuzz/fuzz_support.h"
#include "pellcam/live_lut.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Three records of 20 bytes, an int and four floats each, are followed by two ints at 60 and 64,
// so data must hold 68 bytes.
bool InRange(const std::uint8_t* data) {
  for (int c = 0; c < 3; ++c) {
    std::int32_t invert;
    std::memcpy(&invert, data + c * 20, 4);
    if (invert != 0 && invert != 1) return false;
    for (int k = 0; k < 4; ++k) {
      float f;
      std::memcpy(&f, data + c * 20 + 4 + 4 * k, 4);
      // The negated test also turns away NaN, which fails both comparisons. Minus zero equals 0.0f
      // and would pass, so its sign bit is looked at apart.
      if (!(f >= 0.0f && f <= 1.0f) || (f == 0.0f && std::signbit(f))) return false;
    }
  }
  std::int32_t applied, channel;
  std::memcpy(&applied, data + 60, 4);
  std::memcpy(&channel, data + 64, 4);
  return (applied == 0 || applied == 1) && channel >= 0 && channel <= 3;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = kp::fuzz::WriteInput(data, size, "input.LUT");
  pellcam::CLiveLut lut;
  if (!lut.Persist(input, 1)) {
    // Only a file shorter than 68 bytes may be refused; values out of range have to load.
    FUZZ_CHECK(size < 68);
    return 0;
  }
  const std::string first = (kp::fuzz::Scratch() / "first.LUT").string();
  const std::string second = (kp::fuzz::Scratch() / "second.LUT").string();
  FUZZ_CHECK(lut.Persist(first, 0) == 1);
  pellcam::CLiveLut again;
  FUZZ_CHECK(again.Persist(first, 1) == 1);
  FUZZ_CHECK(again.Persist(second, 0) == 1);
  const auto a = kp::fuzz::ReadAll(first), b = kp::fuzz::ReadAll(second);
  FUZZ_CHECK(a.size() == 68 && a == b);
  // The comparison stops after the 68 bytes of a, so a longer input's tail is ignored.
  if (InRange(data)) FUZZ_CHECK(std::equal(a.begin(), a.end(), data));
  FUZZ_CHECK(lut.table_red.size() == 256 && lut.table16_blue.size() == 65536);
  return 0;
}
