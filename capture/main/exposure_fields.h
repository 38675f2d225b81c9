#pragma once
// Texts of the exposure controls: the minutes : seconds : milliseconds texts of an exposure (the
// checks of typed values, the slider scale and flicker rounding are in the model). No widgets here.
#include <QString>

#include "capture/model/exposure_scale.h"

#include <climits>
#include <cstdint>

namespace kp::capture {

// The three field texts of an exposure in ms, limited to maximum: whole minutes, seconds and
// milliseconds; below 10 ms the milliseconds carry one decimal ("7.2").
struct ExposureTimeText {
  QString minutes;
  QString seconds;
  QString milliseconds;
};
ExposureTimeText ExposureTimeTexts(float value, float maximum);

}  // namespace kp::capture
