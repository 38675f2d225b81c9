/*
 * Holds the naming, timing and text rules for recording and playing movies, as functions that keep
 * no state between calls. For recording, a name gets the extension of its kind and then a running
 * number, which is advanced until the caller's exists test finds it unused. For playback, times
 * are split from and joined to microseconds, and the timer interval is derived from duration and
 * frame count.
 */
#include "capture/model/movie_rules.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kp::capture {

const char* MovieExtension(int32_t kind) { return kind == kMovieRaw ? ".kvi" : ".avi"; }

bool EndsWith(const std::string& name, const std::string& ext) {
  return name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
}

// With start 10, interval 5 and counter 2, "clips/run.avi" becomes "clips/run20.avi", and
// "a.b/run" becomes "a.b/run20".
std::string BuildIndexedName(const std::string& name, int32_t start, int32_t interval, int32_t counter) {
  // Computed in 64 bits, since the product of two int32 values can exceed 32.
  const int64_t number = int64_t(start) + int64_t(interval) * counter;
  const std::string text = std::to_string(number);
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + text;
  return name.substr(0, dot) + text + name.substr(dot);
}

bool SkipUsedIndexes(const std::string& name, int32_t start, int32_t interval, int32_t& counter,
                     const std::function<bool(const std::string&)>& exists) {
  while (exists(BuildIndexedName(name, start, interval, counter))) {
    // With interval 0 the same name would be tested for ever, and a negative one would count
    // downwards.
    if (interval <= 0) return false;
    ++counter;
  }
  return true;
}

std::string TemporaryName(const std::string& name) {
  if (name.size() <= 4) return name + ".tmp";
  return name.substr(0, name.size() - 4) + ".tmp";
}

std::string NameForKind(const std::string& name, int32_t kind) {
  if (name.empty()) return name;
  const std::string want = MovieExtension(kind);
  const std::string other = kind == kMovieRaw ? ".avi" : ".kvi";
  if (EndsWith(name, want)) return name;
  if (EndsWith(name, other)) return name.substr(0, name.size() - 4) + want;
  return name + want;
}

// Gives what NameForKind gives, except that an empty name becomes the bare extension.
std::string ChosenName(const std::string& name, int32_t kind) {
  std::string base = name;
  if (EndsWith(base, ".kvi") || EndsWith(base, ".avi")) base.resize(base.size() - 4);
  return base + MovieExtension(kind);
}

int32_t ParseDuration(const std::string& text) {
  if (text.empty()) return 0;
  // strtol sets errno only on failure, so an old value has to be cleared first.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number from 1 to 86400, one day in seconds: "30s" and "90000" both
  // give 0.
  if (errno != 0 || end == text.c_str() || *end != '\0' || v <= 0 || v > 24L * 3600) return 0;
  return static_cast<int32_t>(v);
}

std::string ProgressStartText(const std::string& text, int32_t seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " (%d s/ %d s)", 0, seconds);
  return text + buf;
}

std::string ProgressTickText(const std::string& text, int32_t elapsed, int32_t seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " (%ds / %ds)", elapsed + 1, seconds);
  return text + buf;
}

// elapsed counts from 0, so a 30 second recording ends on the tick with elapsed 29, whose label
// reads 30s.
bool ProgressFinished(int32_t elapsed, int32_t seconds) { return elapsed + 1 >= seconds; }

// 2 min, 30 s and 500 ms give 150500000; SplitMicroseconds turns that back into the same parts.
int64_t ToMicroseconds(const MovieTime& t) {
  return ((60 * t.minutes + t.seconds) * 1000 + t.milliseconds) * 1000 + t.microseconds;
}

MovieTime SplitMicroseconds(int64_t us) {
  if (us < 0) us = 0;
  MovieTime t;
  t.microseconds = us % 1000;
  t.milliseconds = (us / 1000) % 1000;
  t.seconds = (us / 1000000) % 60;
  // Minutes are not wrapped into hours, so 90 minutes stay 90.
  t.minutes = us / 60000000;
  return t;
}

// A movie of 10 s with 301 frames has 300 intervals, so the result is 3 x 10000 / 300 = 100 ms.
// Microseconds are left out.
int32_t PlayerTimerInterval(const MovieTime& d, int64_t frames) {
  const double ms = double((60 * d.minutes + d.seconds) * 1000 + d.milliseconds);
  const double interval = frames >= 2 ? 3.0 * ms / double(frames - 1) : 3.0 * ms;
  if (!(interval >= 1.0)) return 1;
  // Capped before the cast, because converting a double outside the int32 range is undefined.
  if (interval > 1e9) return 1000000000;
  return static_cast<int32_t>(interval);
}

std::string TotalTimeText(const MovieTime& d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " / %02d:%02d:%02d", int(d.minutes), int(d.seconds), int(d.milliseconds));
  return buf;
}

std::string TimeText(const MovieTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(t.minutes), int(t.seconds), int(t.milliseconds));
  return buf;
}

std::string MovieKindName(int32_t kind) {
  switch (kind) {
    case 0:
      return "AVI_RAW";
    case 1:
      return "AVI_STANDARD_24";
    case 2:
      return "AVI_STANDARD_32";
    case 3:
      return "AVI_XVID_24";
    default:
      return "";
  }
}

std::string MovieDescription(int32_t width, int32_t height, int32_t kind, int32_t bits, float fps) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%d x %d  ( %s , %d bpp, %.2f fps )", width, height, MovieKindName(kind).c_str(), bits,
                double(fps));
  return buf;
}

// Frames count from 0, so the last is frames - 1; a movie without frames is at its end at once.
bool PlayerAtEnd(int64_t frame, int64_t frames) { return frames <= 0 || frame >= frames - 1; }

}  // namespace kp::capture
