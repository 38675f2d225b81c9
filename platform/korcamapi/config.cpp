/*
 * Turns text descriptions of simulated cameras into CameraConfig records. startup_cameras picks
 * the text from the environment, split_entries cuts it into entries, and parse_camera finds each
 * entry's model and leaves the remaining text to parse_options. Both parsers fill a local copy and
 * assign it only when everything was accepted, so a bad entry leaves the caller's record as it
 * was. Error messages travel up through the error pointer to startup_cameras, which prints them
 * and goes on with the next entry.
 */
#include "platform/korcamapi/config.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korcam {
namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool parse_int(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 accepts prefixes: "0x1F" is 31 and "010" is octal 8. A number too large is clamped to
  // the limit of long long, so ranges are for the callers to check.
  const long long v = std::strtoll(text.c_str(), &end, 0);
  // Text left after the number fails the whole value, as in "12ms".
  if (*end != '\0') return false;
  out = v;
  return true;
}

bool parse_float(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtof also accepts "nan" and "inf"; the caller's range test refuses both, since NaN fails
  // every comparison.
  const float v = std::strtof(text.c_str(), &end);
  if (*end != '\0') return false;
  out = v;
  return true;
}

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  // Neighbouring separators give empty parts, "a::b" becoming "a", "" and "b", which the callers
  // skip.
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(trim(part));
  return parts;
}

}  // namespace

std::vector<std::string> split_entries(const std::string& text) {
  std::vector<std::string> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Comments go before the split at commas, so a comma inside a comment cannot start an entry.
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    for (auto& e : split(line, ','))
      if (!e.empty()) entries.push_back(e);
  }
  return entries;
}

bool parse_options(const std::string& options, CameraConfig& cfg, std::string* error) {
  CameraConfig c = cfg;
  for (const auto& opt : split(options, ':')) {
    if (opt.empty()) continue;
    const auto eq = opt.find('=');
    // Without '=', eq is npos and substr returns the whole option as the key.
    const std::string key = trim(opt.substr(0, eq));
    const std::string value = eq == std::string::npos ? std::string() : trim(opt.substr(eq + 1));
    const bool has_value = eq != std::string::npos;
    // Filled by the parse calls inside the conditions below. An option whose value is missing,
    // malformed or out of range fails its condition and falls through to the final error, as does
    // a plain flag given a value, such as "mono=1".
    int64_t n = 0;
    float f = 0;
    if (key == "colour" && !has_value) {
      c.colour = true;
    } else if (key == "mono" && !has_value) {
      c.colour = false;
    } else if (key == "open_fail" && !has_value) {
      c.faults.open_fail = true;
    } else if (key == "serial" && parse_int(value, n) && n > 0 && n <= 0xFFFFFFFFLL) {
      // The condition has already limited n to 32 bits, so the cast loses nothing.
      c.serial = static_cast<uint32_t>(n);
      c.serial_given = true;
    } else if (key == "seed" && parse_int(value, n) && n >= 0 && n <= 0xFFFFFFFFLL) {
      c.seed = static_cast<uint32_t>(n);
      // Seed 0 is a valid choice, so a separate flag is needed to tell it from a seed not given.
      c.seed_given = true;
    } else if (key == "interface" && parse_int(value, n) && n >= 1 && n <= 4) {
      c.interface_type = static_cast<int32_t>(n);
    } else if (key == "noise" && parse_float(value, f) && f >= 0 && f <= 100) {
      c.noise_percent = f;
    } else if (key == "stage" && parse_int(value, n) && n >= 0 && n <= 1000) {
      // Clearing the lowest bit rounds down to an even step: 7 becomes 6 and 1 becomes 0.
      c.stage_step = static_cast<int32_t>(n) & ~1;
    } else if (key == "grab_fail" && (!has_value || (parse_int(value, n) && n >= 0))) {
      // A bare "grab_fail" lets no grab succeed, while "grab_fail=3" lets three through first.
      c.faults.grab_fail_after = has_value ? n : 0;
    } else if (key == "unplug" && parse_int(value, n) && n >= 0) {
      c.faults.unplug_after = n;
    } else if (key == "stall" && (!has_value || (parse_int(value, n) && (n == 0 || n == 1)))) {
      c.faults.stall_stills = !has_value || n == 1;
    } else if (key == "slow" && parse_int(value, n) && n >= 0 && n <= 60000) {
      c.faults.slow_pixels_ms = static_cast<int32_t>(n);
    } else if (key == "fail" && parse_int(value, n) && n >= 0 && n <= 0xFFFF) {
      // Appends, so "fail=5:fail=9" makes both properties fail; for the single-valued options the
      // last one given wins.
      c.faults.failing_properties.push_back(static_cast<int32_t>(n));
    } else {
      return fail(error, "unknown camera option \"" + opt + "\"");
    }
  }
  cfg = c;
  return true;
}

bool parse_camera(const std::string& entry, CameraConfig& out, std::string* error) {
  const auto colon = entry.find(':');
  const std::string model = trim(entry.substr(0, colon));
  const korcam_sim::ModelInfo* m = korcam_sim::find_model(model);
  int64_t id = 0;
  // The name is tried first; only an unknown name is read as a numeric model id.
  if (!m && parse_int(model, id)) m = korcam_sim::find_model(static_cast<int32_t>(id));
  if (!m) return fail(error, "unknown camera model \"" + model + "\"");
  CameraConfig c;
  c.model = m;
  // The model's own values are set before the options are parsed, so that an option can override
  // them.
  c.colour = m->colour;
  c.interface_type = m->interface_type;
  if (colon != std::string::npos && !parse_options(entry.substr(colon + 1), c, error)) return false;
  out = c;
  return true;
}

std::vector<CameraConfig> startup_cameras() {
  std::string text = "colour5m";
  std::string source = "default";
  // A variable that is set but empty still counts as given and yields no cameras, not the default
  // one.
  if (const char* list = std::getenv("KORCAM_SIM_CAMERAS")) {
    text = list;
    source = "KORCAM_SIM_CAMERAS";
  } else if (const char* path = std::getenv("KORCAM_SIM_CONFIG")) {
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "korcamapi: cannot read KORCAM_SIM_CONFIG file %s\n", path);
      // An unreadable file attaches no camera rather than falling back to the default.
      text.clear();
    } else {
      std::ostringstream all;
      all << in.rdbuf();
      text = all.str();
    }
    source = path;
  }
  std::vector<CameraConfig> cameras;
  for (const auto& entry : split_entries(text)) {
    CameraConfig c;
    std::string error;
    // Counts accepted cameras only, so skipped entries do not use up places.
    if (cameras.size() == kMaxCameras) {
      std::fprintf(stderr, "korcamapi: %s: more than %zu cameras; the rest skipped\n", source.c_str(), kMaxCameras);
      break;
    }
    if (parse_camera(entry, c, &error)) {
      cameras.push_back(c);
    } else {
      std::fprintf(stderr, "korcamapi: %s: %s; camera skipped\n", source.c_str(), error.c_str());
    }
  }
  return cameras;
}

}  // namespace korcam
