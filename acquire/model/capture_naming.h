#pragma once
// Names of capture files from the capture options (section CAPTURE_OPTIONS):
// FOLDER + NAME [+ number] + "." + EXTENSION for stills, the same with "avi"
// for recordings.
//
// Numbering (INCREMENT_FILE_NAME on): every call uses up counter values.
// The counter starts at 1000000; its number in the name is the counter
// minus 1000000, written with at least six digits after a "-" (counter
// 1000001 gives "-000001"). A name whose file already exists is passed over
// and the counter moves on, so a numbered capture never overwrites a file
// and never repeats a name: past 1999999 the number simply gets a seventh
// digit ("-1000000") instead of starting again at "-000000".
//
// Without numbering the name is the same on every call (the user chose
// that file; "Verify file name" is the option that asks first).
#include <functional>
#include <string>

#include "workspace/model/settings.h"

namespace kp::acquire {

struct CaptureFileNames {
  std::string still;  // FOLDER + NAME + s + "." + EXTENSION
  std::string video;  // FOLDER + NAME + s + ".avi"
};

// Whether a file of that name exists (std::filesystem by default).
using FileExistsFn = std::function<bool(const std::string& path)>;
bool FileExists(const std::string& path);

// The counter's text in a name: "-" and (counter - 1000000) with at least
// six digits. Counters below 1000000 (a profile edited by hand) are written
// as their distance below it after "--".
std::string CounterSuffix(long long counter);

// The next names. With numbering on, options.count moves on to the counter
// used: past every counter whose name (the still name, or the video name
// when `video`) exists. The counter never passes INT32_MAX; there the name
// of INT32_MAX is given even when it exists.
CaptureFileNames MakeCaptureFileNames(CaptureOptions& options, bool video, const FileExistsFn& exists = FileExists);

}  // namespace kp::acquire
