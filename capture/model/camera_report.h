#pragma once
// The camera report mailed to support: one entry per attached camera that could be read, in
// enumeration order; the console's own camera (recognised by its serial number) is read through its
// open handle, never opened a second time. No Qt; user-interface thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

struct CameraReportEntry {
  int32_t modelId = 0;
  char interfaceText[256] = {};  // zero-terminated
  KORCAM_VERSION version{};
};
static_assert(sizeof(CameraReportEntry) == 284, "a report entry is 284 bytes");

// "USB 1" (1), "USB 2" (2), "USB 3" (3), "GigE Vision" (4), "Future" (another type); "Unknown" when
// the type could not be read.
const char* InterfaceText(bool read, int32_t type);

// The eleven lines of one entry, each ending in "\r\n". The serial number prints unsigned.
std::string FormatReportEntry(const CameraReportEntry& e);

class CCameraReport {
 public:
  // camera: the console's open camera, or null. Builds the entries at once; failures leave fewer.
  explicit CCameraReport(KORCAM_HANDLE camera);

  // The eleven lines of every entry; lines end in "\r\n" (the report's text-file form).
  std::string Text() const;
  // flag non-zero: -1 without writing. -1 when the file cannot be written, else 0.
  int WriteFile(const std::string& path, int flag) const;

  const std::vector<std::unique_ptr<CameraReportEntry>>& Entries() const { return m_entries; }

 private:
  void Build();

  KORCAM_HANDLE m_camera;
  std::vector<std::unique_ptr<CameraReportEntry>> m_entries;
};

}  // namespace kp::capture
