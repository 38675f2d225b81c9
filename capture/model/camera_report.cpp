/*
 * Collects identity and version data from the attached cameras and turns it into a plain text
 * report. The constructor runs Build once, so the entries are a snapshot that later calls do not
 * refresh. Text joins the formatted entries in order, and WriteFile stores exactly that text.
 */
#include "capture/model/camera_report.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace kp::capture {

const char* InterfaceText(bool read, int32_t type) {
  if (!read) return "Unknown";
  switch (type) {
    case 1:
      return "USB 1";
    case 2:
      return "USB 2";
    case 3:
      return "USB 3";
    case 4:
      return "GigE Vision";
    default:
      return "Future";
  }
}

CCameraReport::CCameraReport(KORCAM_HANDLE camera) : m_camera(camera) { Build(); }

void CCameraReport::Build() {
  m_entries.clear();
  const int32_t n = korcam_camera_count();
  if (n <= 0) return;
  std::vector<KORCAM_VERSION> records(static_cast<size_t>(n));
  // The list must match the earlier count. If a camera comes or goes between the two calls, the
  // report stays empty.
  if (korcam_enum_versions(records.data(), n) != n) return;
  KORCAM_VERSION own{};
  const bool haveOwn = m_camera && korcam_camera_versions(m_camera, &own);
  for (int32_t i = 1; i <= n; ++i) {
    auto entry = std::unique_ptr<CameraReportEntry>(new (std::nothrow) CameraReportEntry);
    if (!entry) {
      // Running out of memory drops the entries already read, so no partial list remains.
      m_entries.clear();
      return;
    }
    KORCAM_HANDLE handle;
    if (haveOwn && records[size_t(i - 1)].serial == own.serial) {
      entry->version = own;
      entry->modelId = static_cast<int32_t>(own.model_id);
      handle = m_camera;
    } else {
      // Cameras are opened by a number starting at 1, while records starts at 0, hence the i - 1
      // above. One that cannot be opened is skipped.
      handle = korcam_open(i);
      if (!handle) continue;
      korcam_camera_id(handle, &entry->modelId);
      korcam_camera_versions(handle, &entry->version);
    }
    int32_t type = 0;
    const bool read = korcam_interface_type(handle, &type) != 0;
    std::snprintf(entry->interfaceText, sizeof entry->interfaceText, "%s", InterfaceText(read, type));
    // Only handles opened in this loop are closed; the console goes on using its own.
    if (handle != m_camera) korcam_close(handle);
    m_entries.push_back(std::move(entry));
  }
}

std::string FormatReportEntry(const CameraReportEntry& e) {
  std::string out;
  char line[512];
  auto add = [&](const char* text) {
    // Every line ends in CR LF, as the report's text file stores them.
    out += text;
    // Removes the last character whatever it is, so each text passed in must end in a line feed.
    out.pop_back();
    out += "\r\n";
  };
  const KORCAM_VERSION& v = e.version;
  add("********************\n");
  add("*Korvane Camera\n");
  add("*********************\n");
  std::snprintf(line, sizeof line, "Camera Id:0x%X\n", static_cast<unsigned>(e.modelId));
  add(line);
  // One zeroed byte more than the field, so the copy is terminated even if all 256 bytes are
  // filled.
  char interfaceText[sizeof e.interfaceText + 1] = {};
  std::memcpy(interfaceText, e.interfaceText, sizeof e.interfaceText);
  std::snprintf(line, sizeof line, "Interface:%s\n", interfaceText);
  add(line);
  std::snprintf(line, sizeof line, "Serial Number:%u\n", v.serial);
  add(line);
  // Each byte is one part, highest first: 0x01020304 prints as 1.2.3.4.
  std::snprintf(line, sizeof line, "API Version:%u.%u.%u.%u\n", v.api >> 24, (v.api >> 16) & 0xFF, (v.api >> 8) & 0xFF,
                v.api & 0xFF);
  add(line);
  std::snprintf(line, sizeof line, "Driver Version:%u.%u.%u.%u\n", v.driver >> 24, (v.driver >> 16) & 0xFF,
                (v.driver >> 8) & 0xFF, v.driver & 0xFF);
  add(line);
  std::snprintf(line, sizeof line, "Firmware Version:%u.%u\n", (v.firmware >> 8) & 0xFF, v.firmware & 0xFF);
  add(line);
  std::snprintf(line, sizeof line, "FPGA Version:%u.%u\n", (v.fpga >> 8) & 0xFF, v.fpga & 0xFF);
  add(line);
  add("\n");
  return out;
}

std::string CCameraReport::Text() const {
  std::string out;
  for (const auto& e : m_entries) out += FormatReportEntry(*e);
  return out;
}

int CCameraReport::WriteFile(const std::string& path, int flag) const {
  if (flag) return -1;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  const std::string text = Text();
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The file is closed first, even after a short write, and a failure to flush at closing also
  // counts as an error.
  return (std::fclose(f) == 0 && ok) ? 0 : -1;
}

}  // namespace kp::capture
