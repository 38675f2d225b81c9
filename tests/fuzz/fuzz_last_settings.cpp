// Last-settings files ("Default-<serial>") and single preset records: what
// loads is in range and stores as bytes that load and store the same again.
#include "fuzz/fuzz_support.h"
#include "pellcam/imaging_parameters.h"
#include "platform/system/archive.h"

#include <cmath>

namespace {
// The same flag has to pick the form for storing and for loading, since each form is compared only
// with itself.
std::vector<std::uint8_t> Stored(pellcam::CImagingParameters& p, bool extended) {
  CArchive out = CArchive::ToBytes();
  FUZZ_CHECK((extended ? p.Serializex(out) : p.Serialize(out)) == 1);
  return out.Bytes();
}

void CheckRanges(const pellcam::CImagingParameters& p) {
  FUZZ_CHECK(p.flip_h >= 0 && p.flip_h <= 1 && p.flip_v >= 0 && p.flip_v <= 1);
  FUZZ_CHECK(p.setting_a >= 0 && p.setting_a <= 360 && p.light_source >= 0 && p.light_source <= 5);
  FUZZ_CHECK(p.auto_exposure >= 0 && p.auto_exposure <= 1 && p.cooling >= 0 && p.cooling <= 1);
  FUZZ_CHECK(p.auto_exposure_target >= 0 && p.auto_exposure_target <= 255);
  // Infinity and NaN fail isfinite. The scale factors below are only compared with zero, which NaN
  // fails too but infinity passes.
  FUZZ_CHECK(std::isfinite(p.exposure) && std::isfinite(p.gain) && std::isfinite(p.hue));
  FUZZ_CHECK(p.pixel_size > 0 && p.magnification > 0 && p.unit_scale > 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  for (bool extended : {true, false}) {
    CArchive ar = CArchive::FromBytes(input);
    pellcam::CImagingParameters p;
    const int read = extended ? p.Serializex(ar) : p.Serialize(ar);
    // The ranges are checked before the result of the read is looked at, so a refused record must
    // leave values in range as well.
    CheckRanges(p);
    if (!read) continue;
    const std::vector<std::uint8_t> first = Stored(p, extended);
    CArchive back = CArchive::FromBytes(first);
    pellcam::CImagingParameters q;
    FUZZ_CHECK((extended ? q.Serializex(back) : q.Serialize(back)) == 1);
    // The comparison is with the first store and not with the input, which may hold other bytes
    // for the same settings.
    FUZZ_CHECK(Stored(q, extended) == first);
  }
  return 0;
}
