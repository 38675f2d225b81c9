/*
 * Builds the still and video names of the next capture, moving a stored counter past names already
 * taken.
 */
#include "acquire/model/capture_naming.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kp::acquire {

namespace {
constexpr long long kCounterBase = 1000000;

CaptureFileNames Compose(const CaptureOptions& o, const std::string& suffix) {
  // No separator is added, so the folder text must end with its own.
  const std::string stem = o.folder + o.name + suffix;
  return {stem + "." + o.extension, stem + ".avi"};
}
}  // namespace

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::u8path(path), ec);
}

std::string CounterSuffix(long long counter) {
  char text[32];
  if (counter >= kCounterBase) {
    std::snprintf(text, sizeof text, "-%06lld", counter - kCounterBase);
  } else {
    std::snprintf(text, sizeof text, "--%06lld", kCounterBase - counter);
  }
  return text;
}

CaptureFileNames MakeCaptureFileNames(CaptureOptions& options, bool video, const FileExistsFn& exists) {
  if (options.increment_file_name == 0) return Compose(options, std::string());
  long long counter = options.count;
  CaptureFileNames names;
  do {
    // Counting up comes before the test: from 1000004, with -000005 and -000006 present, the name
    // gets -000007 and count becomes 1000007. An empty exists accepts the first name.
    if (counter < INT32_MAX) ++counter;
    names = Compose(options, CounterSuffix(counter));
  } while (counter < INT32_MAX && exists && exists(video ? names.video : names.still));
  options.count = static_cast<int>(counter);
  return names;
}

}  // namespace kp::acquire
