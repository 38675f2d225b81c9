/*
 * Copies, stores, loads and range-checks a record of camera settings. Serialize and Serializex
 * both run Transfer, which moves the fields through the archive in a fixed order, and turn an
 * archive exception into a result of 0 or 1. After loading they call ClampToRanges, so that values
 * from a file end up within limits.
 */
#include "pellcam/imaging_parameters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "platform/system/archive.h"

namespace pellcam {

const char kDefaultLengthUnit[] = "um";
const char kDefaultAreaUnit[] = "um2";
const char kDefaultPresetName[] = "Generic 100X";

CImagingParameters::CImagingParameters() = default;
CImagingParameters::CImagingParameters(const CImagingParameters& other) = default;
CImagingParameters::~CImagingParameters() = default;

namespace {

// Scalars are copied with relaxed atomic loads and stores: the camera's
// convert thread reads some fields of the current set while the caller's
// thread assigns a preset to it.
template <typename T>
void Copy(T& to, const T& from) {
  // The const_cast is there because atomic_ref is made on a non-const object; the source is only
  // loaded. Each field is copied whole, but relaxed order does not make the record change as one
  // unit for a reader.
  std::atomic_ref<T>(to).store(std::atomic_ref<T>(const_cast<T&>(from)).load(std::memory_order_relaxed),
                               std::memory_order_relaxed);
}

}  // namespace

// Fields are listed by hand, so a new one is not assigned until it is added here, while the
// defaulted copy constructor picks it up by itself.
CImagingParameters& CImagingParameters::operator=(const CImagingParameters& other) {
  if (this == &other) return *this;
  Copy(exposure, other.exposure);
  Copy(gain, other.gain);
  Copy(gamma, other.gamma);
  Copy(contrast, other.contrast);
  Copy(brightness, other.brightness);
  Copy(gain_red, other.gain_red);
  Copy(gain_green1, other.gain_green1);
  Copy(gain_green2, other.gain_green2);
  Copy(gain_blue, other.gain_blue);
  Copy(digital_red, other.digital_red);
  Copy(digital_green, other.digital_green);
  Copy(digital_blue, other.digital_blue);
  Copy(saturation, other.saturation);
  Copy(hue, other.hue);
  // flip_h and flip_v keep this record's values.
  Copy(setting_a, other.setting_a);
  Copy(light_source, other.light_source);
  Copy(setting_b, other.setting_b);
  Copy(auto_exposure, other.auto_exposure);
  Copy(auto_exposure_target, other.auto_exposure_target);
  Copy(cooling, other.cooling);
  Copy(pixel_size, other.pixel_size);
  Copy(magnification, other.magnification);
  length_unit = other.length_unit;
  area_unit = other.area_unit;
  Copy(unit_scale, other.unit_scale);
  name = other.name;
  Copy(flag_a, other.flag_a);
  Copy(flag_b, other.flag_b);
  return *this;
}

namespace {

// One field in the archive's direction.
static_assert(sizeof(int) == 4, "ints are stored as 4 bytes");

template <typename T>
void Field(CArchive& ar, T& v) {
  if (ar.IsStoring())
    ar << v;
  else
    ar >> v;
}

}  // namespace

// The order of these calls is the file layout. No tags or sizes are written between the fields
// here, so moving or inserting one shifts all that follow in existing files. Storing and loading
// share the list and so cannot drift apart.
void CImagingParameters::Transfer(CArchive& ar) {
  Field(ar, exposure);
  Field(ar, gain);
  Field(ar, gamma);
  Field(ar, saturation);
  Field(ar, hue);
  Field(ar, gain_red);
  Field(ar, gain_green1);
  Field(ar, gain_green2);
  Field(ar, gain_blue);
  Field(ar, brightness);
  Field(ar, contrast);
  Field(ar, flag_a);
  Field(ar, flag_b);
  Field(ar, setting_a);
  Field(ar, flip_h);
  Field(ar, flip_v);
  Field(ar, light_source);
  // The file keeps one pixel size per axis; both are ours, the second wins.
  Field(ar, pixel_size);
  Field(ar, pixel_size);
  Field(ar, magnification);
  Field(ar, length_unit);
  Field(ar, area_unit);
  Field(ar, unit_scale);
  Field(ar, digital_red);
  Field(ar, digital_green);
  Field(ar, digital_blue);
}

void CImagingParameters::ClampToRanges() {
  const CImagingParameters defaults;
  // Floats: a value that is not a number, or is out of its range, takes the default.
  auto floatIn = [](float& v, float low, float high, float fallback) {
    // This test comes before the clamp because std::clamp would pass a NaN through. An infinite
    // exposure becomes 50, while a finite 5000000 is cut to 3600000.
    if (!std::isfinite(v)) v = fallback;
    v = std::clamp(v, low, high);
  };
  // Zero is replaced as well as negative values; there is no upper limit.
  auto positive = [](double& v, double fallback) {
    if (!std::isfinite(v) || v <= 0.0) v = fallback;
  };
  floatIn(exposure, 0.0f, kMaxExposureMs, defaults.exposure);
  for (float* v : {&gain, &gamma, &contrast, &gain_red, &gain_green1, &gain_green2, &gain_blue, &digital_red,
                   &digital_green, &digital_blue, &saturation})
    floatIn(*v, 0.0f, kMaxFactor, 1.0f);
  floatIn(brightness, -kMaxFactor, kMaxFactor, defaults.brightness);
  floatIn(hue, -360.0f, 360.0f, defaults.hue);
  flip_h = std::clamp(flip_h, 0, 1);
  flip_v = std::clamp(flip_v, 0, 1);
  setting_a = std::clamp(setting_a, 0, 360);
  light_source = std::clamp(light_source, 0, 5);
  setting_b = std::clamp(setting_b, 0, 2);
  auto_exposure = std::clamp(auto_exposure, 0, 1);
  auto_exposure_target = std::clamp(auto_exposure_target, 0, 255);
  cooling = std::clamp(cooling, 0, 1);
  positive(pixel_size, defaults.pixel_size);
  positive(magnification, defaults.magnification);
  positive(unit_scale, defaults.unit_scale);
}

int CImagingParameters::Serialize(CArchive& ar) {
  int ok = 1;
  try {
    Transfer(ar);
  } catch (const CArchiveException&) {
    ok = 0;
  }
  // Runs after a failed load too, since fields read before the error stay in the record. Storing
  // leaves the record as it is.
  if (ar.IsLoading()) ClampToRanges();
  return ok;
}

int CImagingParameters::Serializex(CArchive& ar) {
  int ok = 1;
  try {
    Transfer(ar);
    Field(ar, cooling);
    // The inner try keeps an error at these two fields from reaching the outer handler, which
    // would set ok to 0. An auto_exposure read before the target fails is kept and clamped below.
    try {
      Field(ar, auto_exposure);
      Field(ar, auto_exposure_target);
    } catch (const CArchiveException&) {
    }
  } catch (const CArchiveException&) {
    ok = 0;
  }
  if (ar.IsLoading()) ClampToRanges();
  return ok;
}

}  // namespace pellcam
