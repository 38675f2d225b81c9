#pragma once
// The resolutions the capture console offers per camera model: rows of one master list picked by
// the camera model id, ordered for the preview (1034) and capture (1037) drop-down lists, each
// with the sensor window centred on the sensor. Pixel-shift cameras get a capture list built from
// the chosen preview row.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/korcamapi/korcamapi.h"

namespace kp::capture {

struct ModeRow {
  int32_t position = -1;  // in its list; -1 for an empty row
  int32_t mode = -1;      // master-list key; -1 for rows made up for pixel-shift cameras
  int32_t width = 0;      // output image size in pixels
  int32_t height = 0;
  uint16_t factorX = 1;  // sub-sampling or binning factor; 1 = full resolution
  uint16_t factorY = 1;
  uint16_t flagX = 0;  // 1: the factor bins, 0: it sub-samples
  uint16_t flagY = 0;
  std::string label;
  int32_t xOffset = 0;  // centred sensor window (negative when the window exceeds the sensor)
  int32_t yOffset = 0;
  int32_t shiftIndex = -1;  // -1 ordinary row; 0 to 4 the rows of pixel-shift cameras
  bool monoOnly = false;
};

// Output format as the current settings keep it: size in output pixels, factors and flags.
struct FormatSetting {
  int32_t width = 0;
  int32_t height = 0;
  int32_t xOffset = 0;
  int32_t yOffset = 0;
  uint16_t factorX = 1;
  uint16_t factorY = 1;
  uint16_t flagX = 0;
  uint16_t flagY = 0;
};

bool IsPixelShiftCamera(int32_t modelId);

// The master rows in master-list order (79 rows).
const std::vector<ModeRow>& MasterRows();

class CModeTable {
 public:
  static constexpr int kMaxRows = 20;

  // colourFormat: property 80 of the camera (0.0 monochrome); mono-only rows are left out on colour
  // cameras.
  CModeTable(int32_t modelId, float colourFormat);

  void Build(int32_t modelId);
  void FillMasterRows(int32_t modelId);
  void BuildLists();
  // Pixel-shift cameras: rebuild the capture list from the preview row at that position. False,
  // with nothing changed, for other models or a position outside the preview list.
  bool BuildShiftCaptureRows(int32_t previewPosition);
  void CentrePreviewRows();
  void CentreCaptureRows();

  // Sensor window of the row; pixel format 0 (8-bit) or 1 (16-bit).
  static KORCAM_FRAME_FORMAT RowToFormat(const ModeRow& row, int32_t pixelFormat);

  // Cuts a window wider or higher than the sensor down to it (a whole number of factors) and moves
  // it inside the sensor, so the camera is never sent a window it cannot deliver. True when the
  // format changed.
  bool FitToSensor(KORCAM_FRAME_FORMAT& format) const;

  // The first row matching size, factors and flags (and for the capture list the pixel-shift index
  // or -1); -1 when none does. Offsets are not compared.
  int32_t FindPreviewRow(const FormatSetting& f) const;
  int32_t FindCaptureRow(const FormatSetting& f, int32_t shiftIndex) const;

  const std::vector<ModeRow>& PreviewRows() const { return m_preview; }
  const std::vector<ModeRow>& CaptureRows() const { return m_capture; }
  const std::vector<ModeRow>& ModelRows() const { return m_master; }
  int32_t SensorWidth() const { return m_sensorWidth; }
  int32_t SensorHeight() const { return m_sensorHeight; }
  int32_t ModelId() const { return m_modelId; }

 private:
  void Centre(std::vector<ModeRow>& rows) const;

  std::vector<ModeRow> m_preview;
  std::vector<ModeRow> m_capture;
  int32_t m_sensorWidth = 640;
  int32_t m_sensorHeight = 480;
  std::vector<ModeRow> m_master;
  int32_t m_modelId = 0;
  bool m_colour = true;
};

}  // namespace kp::capture
