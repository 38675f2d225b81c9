/*
 * Splits an exposure in milliseconds into three field texts by cutting off whole seconds, then
 * minutes from those, and keeping the rest as milliseconds: 90500 ms gives 1, 30 and 500.
 */
#include "capture/main/exposure_fields.h"

namespace kp::capture {

ExposureTimeText ExposureTimeTexts(float value, float maximum) {
  const float v = maximum < value ? maximum : value;
  const int32_t s = static_cast<int32_t>(v / 1000.0f);
  const int32_t minutes = s / 60;
  const int32_t seconds = s - 60 * minutes;
  const float r = v - 1000.0f * static_cast<float>(s);
  int32_t m = static_cast<int32_t>(r);
  // Under a second the milliseconds are rounded, unless that would pass the maximum.
  if (seconds == 0 && v >= 10.0f && v <= maximum - 1.0f) m = static_cast<int32_t>(r + 0.5f);
  // The small addend absorbs float error: 7.2 is held as 7.1999998, which would otherwise be cut
  // to "7.1".
  const int32_t tenths = static_cast<int32_t>((r - static_cast<float>(m) + 0.00001f) * 10.0f);
  ExposureTimeText t;
  t.minutes = QString::number(minutes);
  t.seconds = QString::number(seconds);
  t.milliseconds = v < 10.0f ? QString::asprintf("%d.%d", m, tenths) : QString::number(m);
  return t;
}

}  // namespace kp::capture
