#pragma once
// Camera and system information for the About box and the camera title: version texts of the open
// camera, its interface, the machine type and the operating system.
#include <QString>

#include <cstdint>

#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

// Texts of version words: "NA" for 0.
QString FourByteVersionText(uint32_t word);  // "%d.%d.%d.%d", most significant byte first
QString TwoByteVersionText(uint32_t word);   // "%d.%d" of bits 15-8 and 7-0
QString InterfaceText(int32_t type);         // "USB 2.0", "USB 3.0" or "N/A"

struct CameraModelName {
  QString name;           // empty for an unknown id
  QString boardRevision;  // empty when the table gives none
};
// The model name of a camera model id, by its colour-format value (0.0 monochrome).
CameraModelName LookUpCameraModel(int32_t modelId, float colourFormat);

struct OperatingSystemInfo {
  QString name;         // the distribution's name, else the kernel's; empty when unknown
  QString machineType;  // "Desktop", or "Laptop" when the machine has a battery
};
OperatingSystemInfo DetectOperatingSystem();

class CCameraInfo {
 public:
  // Reads the details of the open camera (borrowed; it is neither opened nor closed here). index is
  // its 1-based position among the supported cameras. Details that cannot be read stay empty or
  // "NA".
  CCameraInfo(KORCAM_HANDLE camera, int32_t index);
  virtual ~CCameraInfo() = default;

  bool Collected() const { return m_collected; }

  QString modelIdText;
  int32_t cameraModelId = 0;
  QString apiVersionText;
  uint32_t apiVersion = 0;
  QString driverVersionText;
  uint32_t driverVersion = 0;
  QString firmwareVersionText;
  uint32_t firmwareVersion = 0;
  QString fpgaVersionText;
  QString secondFpgaVersionText;
  uint32_t secondFpgaVersion = 0;
  QString serialNumberText;
  uint32_t serialNumber = 0;
  QString interfaceText;
  QString machineType;
  QString operatingSystem;
  int32_t cameraIndex = 0;

 private:
  bool ReadVersions(KORCAM_HANDLE camera);
  bool ReadInterface(KORCAM_HANDLE camera);
  bool m_collected = false;
};

struct CameraDetails {
  QString title;    // model name + " - " + serial number text
  QString details;  // the "Camera / System Details" text
};
CameraDetails MakeCameraDetails(const CCameraInfo& info, float colourFormat);

}  // namespace kp::capture
