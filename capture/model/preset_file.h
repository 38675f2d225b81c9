#pragma once
// The analysis application's preset list file ("Presets-<serial>" in its data folder), as the console
// reads and extends it. File: int32 count; per preset the name and the record (11 float, 6 int,
// 3 double, 2 strings, 1 double, 3 float). The camera library follows the records with its cooling
// and automatic-exposure arrays (count int32, then count pairs of int32); the console neither reads
// nor writes them. Names and unit texts are written in the wide string form; either form is read.
// Records are read in the full layout, else without the three digital gains ("with units"), else
// only the 11 float, 6 int and 3 double fields ("short"). No Qt.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/korcamapi/korcamapi.h"

class CArchive;

namespace kp::capture {

struct CPresetRecord {
  float exposure = 100.0f, gain = 1.0f, gamma = 1.0f, saturation = 1.0f, hue = 0.0f;
  float gain_red = 1.0f, gain_green1 = 1.0f, gain_green2 = 1.0f, gain_blue = 1.0f;
  float brightness = 0.0f, contrast = 0.0f;
  int32_t flag_a = 1, flag_b = 1, setting_a = 0, flip_h = 0, flip_v = 0, light_source = 0;
  double pixel_size_x = 1.0, pixel_size_y = 1.0, magnification = 100.0;
  std::string length_unit = "um", area_unit = "um2";
  double unit_scale = 1.0;
  float digital_red = 1.0f, digital_green = 1.0f, digital_blue = 1.0f;

  void SetDefaults() { *this = CPresetRecord{}; }
  // Writes the full layout (throws CArchiveException).
  void Store(CArchive& ar) const;
  // 1 read, 0 the archive ended or failed (the record is then back at its defaults).
  int ReadFull(CArchive& ar);
  int ReadWithUnits(CArchive& ar);
  int ReadShort(CArchive& ar);
};

// Fills a record from the camera's current properties, starting from the defaults; a property that
// cannot be read keeps its default. light_source: property 65 (read into -1 when it fails),
// truncated, minus 1.
CPresetRecord FillFromCamera(KORCAM_HANDLE camera, int32_t flipH, int32_t flipV);

class CPresetList {
 public:
  enum class LoadResult { Read, Unreadable };
  // Reads path with the full, then the with-units, then the short layout; the camera library's
  // trailing arrays after full records are skipped. Unreadable: the list stays empty.
  LoadResult Load(const std::string& path);
  // Writes through a temporary file renamed into place; 0 for an empty list or any write error (the
  // old file is then kept).
  int Save(const std::string& path) const;
  void Append(const std::string& name, const CPresetRecord& record);
  uint32_t GetCount() const { return static_cast<uint32_t>(m_names.size()); }
  const std::string& NameAt(uint32_t i) const { return m_names[i]; }
  const CPresetRecord& RecordAt(uint32_t i) const { return m_records[i]; }

 private:
  bool Read(const std::string& path, int layout);
  std::vector<std::string> m_names;
  std::vector<CPresetRecord> m_records;
};

// Where the analysis application keeps its presets: for each candidate application-data folder in
// order, "<folder>/<application>" must exist; the first that has it gives
// "<folder>/<application>/Presets-<serial>". Empty when none has it; tested receives the last entry
// looked for.
std::string FindPresetFile(const std::vector<std::string>& folders, const std::string& application,
                           const std::string& serial, std::string* tested);

// True while a process of the analysis application runs (its executable's base name is
// application): it rewrites the preset file when it closes the camera.
bool AnalysisApplicationRunning(const std::string& application);

}  // namespace kp::capture
