#pragma once
// The cameras the capture console works with: a filter on the camera model id, counting and
// enumeration of the supported attached cameras, and opening the k-th of them with a check that it
// is still the camera that was enumerated.
//
// Three numbers identify a camera and must not be mixed up: its 1-based position in the SDK's
// enumeration (korcam_open takes it), its serial number and its camera model id.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

// Supported: bits 7..4 of the id equal 0xA, or one of the maker's listed ids.
bool IsSupportedCameraId(int32_t id);

// Number of supported attached cameras. When out is not null, copies the version records of the
// first max supported cameras into it, in enumeration order. A count of 0 or less from the SDK is
// returned unchanged; -1 when the records cannot be allocated.
int32_t EnumSupportedCameras(KORCAM_VERSION* out, int32_t max);
int32_t CountSupportedCameras();
// The version records of all supported attached cameras, in enumeration order (empty on an error).
std::vector<KORCAM_VERSION> SupportedCameraRecords();

// Opens the k-th supported camera (1-based). Null when there is none, when opening fails, or when
// the opened camera's serial number differs from the enumerated one (the camera list changed); a
// camera opened with the wrong serial number is closed again.
KORCAM_HANDLE OpenSupportedCamera(int32_t k);

// The serial numbers in decimal, separated by commas ("1001,1002").
std::string MakeSerialList(const std::vector<KORCAM_VERSION>& records);
// The numbers of a serial list, in order; pieces that are not numbers are skipped.
std::vector<std::string> SplitSerialList(const std::string& list);

}  // namespace kp::capture
