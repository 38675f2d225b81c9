/*
 * Finds the attached cameras whose model id is accepted, opens one by its place among them, and
 * converts serial numbers to and from comma-separated text. Each listing or opening call reads the
 * SDK's records afresh through ReadAllRecords, so a place in the list holds only while the
 * attached cameras stay the same. OpenSupportedCamera therefore compares serials after opening.
 */
#include "capture/model/supported_cameras.h"

#include <algorithm>
#include <new>

namespace kp::capture {

namespace {
constexpr int32_t kListedIds[] = {138, 139, 154, 155,  158,  384,  390,  394,  410,  411,
                                  453, 455, 456, 1015, 1198, 1271, 1555, 1809, 1811, 1814};

// All attached cameras' records; false when the SDK reports none or an error (count in *count).
bool ReadAllRecords(std::vector<KORCAM_VERSION>& records, int32_t* count) {
  const int32_t n = korcam_camera_count();
  *count = n;
  if (n <= 0) return false;
  try {
    records.assign(static_cast<size_t>(n), KORCAM_VERSION{});
  } catch (const std::bad_alloc&) {
    *count = -1;
    // The -1 set here reaches callers of EnumSupportedCameras as its result.
    return false;
  }
  const int32_t got = korcam_enum_versions(records.data(), n);
  // The SDK may deliver fewer records than it counted, so the list shrinks to what arrived; a
  // negative result leaves it empty.
  records.resize(static_cast<size_t>(std::clamp(got, 0, n)));
  return true;
}
}  // namespace

bool IsSupportedCameraId(int32_t id) {
  // Only bits 4 to 7 are compared, so 160 to 175 pass, and so does 420 (0x1A4).
  if ((id & 0xF0) == 0xA0) return true;
  return std::find(std::begin(kListedIds), std::end(kListedIds), id) != std::end(kListedIds);
}

int32_t EnumSupportedCameras(KORCAM_VERSION* out, int32_t max) {
  std::vector<KORCAM_VERSION> records;
  int32_t n = 0;
  if (!ReadAllRecords(records, &n)) return n;
  int32_t i = 0;
  for (const KORCAM_VERSION& r : records) {
    if (!IsSupportedCameraId(static_cast<int32_t>(r.model_id))) continue;
    if (out && i < max) out[i] = r;
    // Counting goes on past max, so the result can exceed the number of records written to out.
    ++i;
  }
  return i;
}

int32_t CountSupportedCameras() { return EnumSupportedCameras(nullptr, 0); }

std::vector<KORCAM_VERSION> SupportedCameraRecords() {
  std::vector<KORCAM_VERSION> records;
  int32_t n = 0;
  if (!ReadAllRecords(records, &n)) return {};
  std::vector<KORCAM_VERSION> supported;
  for (const KORCAM_VERSION& r : records)
    if (IsSupportedCameraId(static_cast<int32_t>(r.model_id))) supported.push_back(r);
  return supported;
}

KORCAM_HANDLE OpenSupportedCamera(int32_t k) {
  std::vector<KORCAM_VERSION> records;
  int32_t n = 0;
  if (!ReadAllRecords(records, &n)) return nullptr;
  KORCAM_HANDLE camera = nullptr;
  uint32_t serial = 0;
  int32_t seen = 0;
  for (size_t p = 0; p < records.size(); ++p) {
    if (!IsSupportedCameraId(static_cast<int32_t>(records[p].model_id))) continue;
    // k starts at 1 and counts supported cameras only; 0 or a number beyond the last returns null.
    if (++seen == k) {
      // The SDK position counts all cameras: with an unsupported camera first, k = 1 opens
      // position 2.
      camera = korcam_open(static_cast<int32_t>(p) + 1);
      serial = records[p].serial;
      break;
    }
  }
  if (!camera) return nullptr;
  KORCAM_VERSION own{};
  // The cameras may have changed since the records were read, so a different serial closes the
  // handle again.
  if (!korcam_camera_versions(camera, &own) || own.serial != serial) {
    korcam_close(camera);
    return nullptr;
  }
  return camera;
}

std::string MakeSerialList(const std::vector<KORCAM_VERSION>& records) {
  std::string list;
  for (const KORCAM_VERSION& r : records) {
    if (!list.empty()) list += ',';
    // The signed cast writes serials above 2147483647 as negative numbers, which is why
    // SplitSerialList accepts a minus sign.
    list += std::to_string(static_cast<int32_t>(r.serial));
  }
  return list;
}

std::vector<std::string> SplitSerialList(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // Empty and non-numeric pieces are dropped: "12,,a,7" gives "12" and "7".
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string piece = list.substr(start, comma - start);
    const bool number = !piece.empty() && std::all_of(piece.begin(), piece.end(),
                                                      [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
    if (number) out.push_back(piece);
    start = comma + 1;
  }
  return out;
}

}  // namespace kp::capture
