#pragma once
// Rules of the console's movie recording and player that need no window: file numbering, names of
// the temporary and final files, the progress label, and the player's timer, time and label texts.
// No Qt. Paths are UTF-8 with '/' separators.
#include <cstdint>
#include <functional>
#include <string>

namespace kp::capture {

// Movie kinds of the AVI capture dialog (index in its kind list).
enum MovieKind : int32_t { kMovieRaw = 0, kMovieAvi24 = 1, kMovieAvi32 = 2, kMovieXvid = 3 };

// ".kvi" for kind 0, ".avi" for the others.
const char* MovieExtension(int32_t kind);
// True when name ends in ext exactly (case-sensitive, as the names are compared when recording).
bool EndsWith(const std::string& name, const std::string& ext);

// name with the number start + interval x counter (decimal, no padding) inserted before the last '.'
// of its file name, or appended when the file name has no dot. A dot in a folder name is not used.
std::string BuildIndexedName(const std::string& name, int32_t start, int32_t interval, int32_t counter);

// Advances counter past numbers whose indexed file exists. False (counter as far as it got) when the
// indexed file exists and interval is not above 0: the recording then does not start.
bool SkipUsedIndexes(const std::string& name, int32_t start, int32_t interval, int32_t& counter,
                     const std::function<bool(const std::string&)>& exists);

// The recording's file: name's last four characters replaced by ".tmp" (slide12.avi -> slide12.tmp);
// a name of four characters or fewer gets ".tmp" appended.
std::string TemporaryName(const std::string& name);

// The name shown after the kind changed: AVI kinds turn a ".kvi" ending into ".avi" and append ".avi"
// to a name without it; kind 0 does the reverse. An empty name stays empty.
std::string NameForKind(const std::string& name, int32_t kind);
// A name chosen in a file dialog: a final ".kvi" or ".avi" is dropped and the kind's extension added.
std::string ChosenName(const std::string& name, int32_t kind);

// Duration typed in the "Other:" box: the decimal number, or 0 when it is empty, not a number or not
// above 0.
int32_t ParseDuration(const std::string& text);

// The progress label before the first tick of a timed recording ("text (0 s/ 30 s)"), and after
// tick elapsed + 1 ("text (1s / 30s)"). ProgressFinished: the tick that ends the recording.
std::string ProgressStartText(const std::string& text, int32_t seconds);
std::string ProgressTickText(const std::string& text, int32_t elapsed, int32_t seconds);
bool ProgressFinished(int32_t elapsed, int32_t seconds);

// ---- movie player ----
struct MovieTime {
  int64_t minutes = 0, seconds = 0, milliseconds = 0, microseconds = 0;
};
int64_t ToMicroseconds(const MovieTime& t);
// Splits microseconds by integer division (negative values count as 0).
MovieTime SplitMicroseconds(int64_t us);
// Three frame intervals in ms: 3 x duration_ms / (frames - 1), truncated; a movie of fewer than two
// frames uses its whole duration (3 x duration_ms). Never below 1 ms.
int32_t PlayerTimerInterval(const MovieTime& duration, int64_t frames);
// " / 02:30:500" (minutes, seconds, milliseconds).
std::string TotalTimeText(const MovieTime& duration);
// "02:30:500".
std::string TimeText(const MovieTime& t);
// "AVI_RAW", "AVI_STANDARD_24", "AVI_STANDARD_32", "AVI_XVID_24"; "" for any other kind.
std::string MovieKindName(int32_t kind);
// "640 x 480  ( AVI_RAW , 8 bpp, 15.00 fps )".
std::string MovieDescription(int32_t width, int32_t height, int32_t kind, int32_t bits, float fps);
// Playback has reached the last frame.
bool PlayerAtEnd(int64_t frame, int64_t frames);

}  // namespace kp::capture
