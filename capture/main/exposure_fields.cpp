#include "capture/main/exposure_fields.h"

#include <cmath>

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
  const int32_t tenths = static_cast<int32_t>((r - static_cast<float>(m) + 0.00001f) * 10.0f);
  ExposureTimeText t;
  t.minutes = QString::number(minutes);
  t.seconds = QString::number(seconds);
  t.milliseconds = v < 10.0f ? QString::asprintf("%d.%d", m, tenths) : QString::number(m);
  return t;
}

float FieldsToExposure(int32_t minutes, int32_t seconds, float milliseconds) {
  return static_cast<float>(minutes) * 60000.0f + static_cast<float>(seconds) * 1000.0f + milliseconds;
}

QString ExposureFieldsMessage(int32_t minutes, int32_t seconds, float milliseconds, float maximum) {
  const int32_t s = static_cast<int32_t>(maximum / 1000.0f);
  const float r = maximum - 1000.0f * static_cast<float>(s);
  const int32_t mm = s / 60;
  const int32_t ss = s - 60 * mm;
  const int32_t ms = static_cast<int32_t>(r);
  if (FieldsToExposure(minutes, seconds, milliseconds) > maximum) {
    if (mm > 0)
      return QString::asprintf("Please enter a duration between 0 and %d minutes, %d.%03d seconds.", mm, ss, ms);
    if (ss > 0) return QString::asprintf("Please enter a duration between 0 and %d.%03d seconds.", ss, ms);
    return QString::asprintf("Please enter a duration between 0 and %d milliseconds.", ms);
  }
  if (minutes < 0 || minutes > 99) return ExposureUnitMessage(ExposureUnit::kMinutes, minutes, seconds, maximum);
  if (seconds < 0 || seconds > 99) return ExposureUnitMessage(ExposureUnit::kSeconds, minutes, seconds, maximum);
  if (milliseconds < 0.0f || milliseconds > 999.0f)
    return ExposureUnitMessage(ExposureUnit::kMilliseconds, minutes, seconds, maximum);
  return QString();
}

QString ExposureUnitMessage(ExposureUnit unit, int32_t minutes, int32_t seconds, float maximum) {
  const int32_t s = static_cast<int32_t>(maximum / 1000.0f);
  const float r = maximum - 1000.0f * static_cast<float>(s);
  const int32_t mm = s / 60;
  const int32_t ss = s - 60 * mm;
  const int32_t ms = static_cast<int32_t>(r);
  switch (unit) {
    case ExposureUnit::kMinutes:
      return QString::asprintf("Please enter a minute value between 0 and %d.", mm);
    // The larger unit the user typed decides: with minutes typed seconds go to 99, with seconds
    // typed milliseconds go to 999; otherwise the maximum's own part is stated.
    case ExposureUnit::kSeconds:
      if (minutes > 0) return QStringLiteral("Please enter a seconds value between 0 and 99.");
      return QString::asprintf("Please enter a seconds value between 0 and %d.", ss);
    case ExposureUnit::kMilliseconds:
      if (seconds > 0) return QStringLiteral("Please enter a milliseconds value between 0 and 999.");
      return QString::asprintf("Please enter a milliseconds value between 0 and %d.", ms);
  }
  return QString();
}

std::optional<float> ParseExposureField(const QString& text, ExposureUnit unit) {
  const QString t = text.trimmed();
  bool ok = false;
  if (unit == ExposureUnit::kMilliseconds) {
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return static_cast<float>(v);
  }
  const int v = t.toInt(&ok);
  if (!ok) return std::nullopt;
  return static_cast<float>(v);
}

ExposureFieldsReading ReadExposureFields(const QString& minutes, const QString& seconds, const QString& milliseconds,
                                         float maximum) {
  const std::optional<float> m = ParseExposureField(minutes, ExposureUnit::kMinutes);
  const std::optional<float> s = ParseExposureField(seconds, ExposureUnit::kSeconds);
  const std::optional<float> ms = ParseExposureField(milliseconds, ExposureUnit::kMilliseconds);
  ExposureFieldsReading r;
  r.minutes = static_cast<int32_t>(m.value_or(0.0f));
  r.seconds = static_cast<int32_t>(s.value_or(0.0f));
  r.milliseconds = ms.value_or(0.0f);
  if (!m)
    r.message = ExposureUnitMessage(ExposureUnit::kMinutes, r.minutes, r.seconds, maximum);
  else if (!s)
    r.message = ExposureUnitMessage(ExposureUnit::kSeconds, r.minutes, r.seconds, maximum);
  else if (!ms)
    r.message = ExposureUnitMessage(ExposureUnit::kMilliseconds, r.minutes, r.seconds, maximum);
  else
    r.message = ExposureFieldsMessage(r.minutes, r.seconds, r.milliseconds, maximum);
  return r;
}

}  // namespace kp::capture
