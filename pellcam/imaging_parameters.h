#pragma once
// One complete set of camera settings with the calibration of the objective in
// use: the camera object's current set, its bounds, and each named preset.
#include <string>

#include "pellcam/pellcam_export.h"

class CArchive;

namespace pellcam {

// Default texts of a new record, exported so that callers use the same literals.
PELLCAM_API extern const char kDefaultLengthUnit[];  // "um"
PELLCAM_API extern const char kDefaultAreaUnit[];    // "um2"
PELLCAM_API extern const char kDefaultPresetName[];  // "Generic 100X"

class PELLCAM_API CImagingParameters {
 public:
  CImagingParameters();
  // Copies every field.
  CImagingParameters(const CImagingParameters& other);
  // Copies every field except flip_h and flip_v, which keep this record's
  // values: selecting a preset never changes the current flips, and updating
  // a preset keeps the flips stored in it.
  CImagingParameters& operator=(const CImagingParameters& other);
  ~CImagingParameters();

  // The preset record (112 bytes and the two unit strings, `name` excluded),
  // read or written as the archive's direction says. 1 on success; 0 when
  // the archive raised an error (fields read before it keep their new values).
  // Values read are brought into their ranges (ClampToRanges).
  int Serialize(CArchive& ar);
  // The preset record, then `cooling`, `auto_exposure`, `auto_exposure_target`
  // (the last-settings record). 0 on an error inside the preset record or at
  // `cooling`; an error at the last two fields still returns 1 (a file
  // written without them is complete).
  int Serializex(CArchive& ar);

  float exposure = 50.0f;  // ms
  float gain = 1.0f;
  float gamma = 1.0f;
  float contrast = 1.0f;
  float brightness = 0.0f;
  float gain_red = 1.0f;  // analog colour gains
  float gain_green1 = 1.0f;
  float gain_green2 = 1.0f;
  float gain_blue = 1.0f;
  float digital_red = 1.0f;  // digital colour gains
  float digital_green = 1.0f;
  float digital_blue = 1.0f;
  float saturation = 1.0f;
  float hue = 0.0f;
  int flip_h = 0;                  // 0/1
  int flip_v = 0;                  // 0/1
  int setting_a = 0;               // 0..360; stored and copied only
  int light_source = 0;            // 0..5, selects the conversions' colour correction
  int setting_b = 0;               // 0..2; copied, never written to a file
  int auto_exposure = 0;           // 0/1
  int auto_exposure_target = 155;  // mean brightness 0..255
  int cooling = 1;                 // 0/1
  double pixel_size = 1.0;         // micrometres per pixel, both axes
  double magnification = 100.0;
  std::string length_unit = kDefaultLengthUnit;
  std::string area_unit = kDefaultAreaUnit;
  double unit_scale = 1.0;  // micrometres per length unit
  std::string name = kDefaultPresetName;
  int flag_a = 1;  // carried, copied and stored
  int flag_b = 1;

  // Longest exposure and largest gain factor a file may set.
  static constexpr float kMaxExposureMs = 3600000.0f;
  static constexpr float kMaxFactor = 1000.0f;
  // Brings every field into its range: ints clamped to the ranges above;
  // floats not finite become their defaults, others clamped (exposure
  // 0 .. kMaxExposureMs, gains and factors 0 .. kMaxFactor, brightness
  // +-kMaxFactor, hue +-360); pixel_size, magnification and unit_scale that
  // are not finite and positive become their defaults.
  void ClampToRanges();

 private:
  void Transfer(CArchive& ar);  // the preset record; throws CArchiveException
};

}  // namespace pellcam
