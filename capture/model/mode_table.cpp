/*
 * Works out which image sizes a camera model is offered and turns a chosen one into a sensor
 * window. The label list is parsed once into rows; FillMasterRows picks the model's rows and
 * sensor size, and BuildLists reverses them into the preview list and derives the capture list
 * from it. Building leaves the offsets at 0, so centring has to follow it, and to be repeated for
 * the capture list after BuildShiftCaptureRows. RowToFormat then scales a row to sensor pixels and
 * FitToSensor trims it. The Find methods go back from a kept setting to a list position.
 */
#include "capture/model/mode_table.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace kp::capture {

namespace {

struct MasterEntry {
  // A key, not an index: the numbers have gaps and are out of order (39 and 88 stand between 1 and
  // 2), so rows are looked up by comparing this value.
  int32_t mode;
  // Shown to the user and also parsed for size, factor and flags, so rewording a label changes the
  // row's numbers.
  const char* label;
};

// The master list, in its order. Factors and flags follow from the label's suffix.
constexpr MasterEntry kMaster[] = {
    {0, "160 x 120"},
    {1, "120 x 160 (subsampled by 4)"},
    {39, "336 x 256 (binning 4x4)"},
    {88, "688 x 520 (binning 2x2)"},
    {2, "240 x 176 (binning 8x8)"},
    {3, "240 x 320"},
    {4, "240 x 320 (subsampled by 2)"},
    {5, "320 x 240"},
    {6, "320 x 240 (subsampled by 2)"},
    {7, "320 x 240 (subsampled by 8)"},
    {8, "336 x 272 (binning 8x8)"},
    {9, "344 x 256 (subsampled by 6)"},
    {12, "348 x 256 (binning 4x4) Mono"},
    {13, "368 x 496 (subsampled by 6)"},
    {15, "404 x 304 (binning 4x4) Mono"},
    {18, "480 x 272 (subsampled by 4)"},
    {19, "480 x 640"},
    {20, "480 x 360 (binning 4x4)"},
    {21, "496 x 368 (subsampled by 6)"},
    {23, "512 x 512 (binning 4x4) Mono"},
    {24, "520 x 384 (binning 4x4)"},
    {26, "552 x 752 (subsampled by 4)"},
    {29, "640 x 360 (subsampled by 3)"},
    {30, "640 x 480"},
    {31, "640 x 480 (subsampled by 2)"},
    {32, "640 x 480 (subsampled by 4)"},
    {33, "640 x 480 (binning 4x4)"},
    {34, "640 x 480 (binning 3x3) Mono"},
    {35, "640 x 512 (subsampled by 2)"},
    {36, "612 x 512 (binning 4x4) Mono"},
    {40, "644 x 488 (binning 4x4) Mono"},
    {41, "720 x 540 (subsampled by 2)"},
    {42, "688 x 512 (binning 3x3)"},
    {44, "688 x 544 (binning 4x4)"},
    {46, "696 x 520 (binning 2x2) Mono"},
    {47, "736 x 544 (subsampled by 4)"},
    {48, "736 x 1000 (subsampled by 3)"},
    {49, "800 x 600"},
    {50, "800 x 600 (subsampled by 2)"},
    {51, "800 x 608"},
    {52, "808 x 608"},
    {53, "808 x 608 (binning 2x2)"},
    {56, "858 x 650 (binning 3x3) Mono"},
    {57, "912 x 720 (binning 3x3) Mono"},
    {58, "960 x 728 (binning 2x2)"},
    {59, "968 x 544 (subsampled by 2)"},
    {61, "1000 x 736 (subsampled by 3)"},
    {62, "1024 x 768"},
    {64, "1024 x 1024 (binning 2x2) Mono"},
    {66, "1224 x 1024 (binning 2x2) Mono"},
    {67, "1040 x 768 (binning 2x2)"},
    {69, "1104 x 1504 (subsampled by 2)"},
    {70, "1280 x 960"},
    {71, "1280 x 1024"},
    {73, "1288 x 976 (binning 2x2) Mono"},
    {74, "1296 x 968"},
    {75, "1296 x 968 (subsampled by 2)"},
    {76, "1296 x 968 (binning 2x2)"},
    {77, "1376 x 1096 (binning 2x2)"},
    {78, "1392 x 1040"},
    {79, "1440 x 1080"},
    {80, "1488 x 1104 (subsampled by 2)"},
    {81, "1600 x 1200"},
    {82, "1616 x 1216"},
    {83, "1920 x 1080"},
    {85, "1936 x 1456"},
    {86, "1936 x 1088"},
    {89, "2000 x 1336 (binning 2x2) Mono"},
    {90, "2048 x 1536"},
    {91, "2048 x 2048"},
    {92, "2080 x 1536"},
    {95, "2208 x 3000"},
    {96, "2576 x 1952"},
    {97, "2592 x 1944"},
    {98, "3000 x 2208"},
    {99, "3264 x 2448"},
    {100, "4008 x 2672"},
    {101, "2752 x 2192"},
    {102, "2448 x 2048"},
};

// Reads the row out of its label: "640 x 480 (binning 4x4)" gives 640, 480, both factors 4 and
// both flags 1. A label without a suffix keeps the ModeRow defaults of factor 1 and flag 0.
ModeRow ParseMaster(const MasterEntry& e) {
  ModeRow r;
  r.mode = e.mode;
  r.label = e.label;
  // Scanning ends after the second number, so whatever suffix follows does not matter here.
  std::sscanf(e.label, "%d x %d", &r.width, &r.height);
  const std::string label = e.label;
  int n = 0;
  if (auto p = label.find("(subsampled by "); p != std::string::npos) {
    std::sscanf(label.c_str() + p, "(subsampled by %d)", &n);
    r.factorX = r.factorY = static_cast<uint16_t>(n);
  } else if (auto q = label.find("(binning "); q != std::string::npos) {
    // One number serves both axes; the part after the "x" is not read.
    std::sscanf(label.c_str() + q, "(binning %dx", &n);
    r.factorX = r.factorY = static_cast<uint16_t>(n);
    r.flagX = r.flagY = 1;
  }
  // The whole ending has to match, so modes 34, 56 and 57 get the flag, while Mono rows with 2x2
  // or 4x4 binning do not.
  const std::string monoSuffix = "(binning 3x3) Mono";
  r.monoOnly = label.size() >= monoSuffix.size() &&
               label.compare(label.size() - monoSuffix.size(), monoSuffix.size(), monoSuffix) == 0;
  return r;
}

// One sensor and the master keys it offers, shared by the model ids listed in front.
struct ModelEntry {
  std::vector<int32_t> ids;
  // Sensor size in pixels, the frame within which windows are centred and fitted.
  int32_t width, height;
  std::vector<int32_t> modes;
};

const std::vector<ModelEntry>& ModelTable() {
  static const std::vector<ModelEntry> table = {
      {{64, 148, 150, 152, 158, 160, 161, 224, 225, 414, 417}, 1280, 1024, {5, 30, 35, 49, 62, 71}},
      {{68, 155, 164, 324, 411, 420}, 2080, 1536, {9, 24, 30, 42, 51, 67, 71, 81, 92}},
      {{134}, 2208, 3000, {13, 26, 30, 48, 49, 62, 69, 71, 81, 90, 95}},
      {{138, 154, 162, 165, 345, 346, 394, 410, 418, 421, 431, 650, 666}, 1392, 1040, {12, 30, 46, 49, 62, 71, 78}},
      {{139, 163, 227, 395, 419}, 2048, 1536, {30, 49, 50, 62, 70, 71, 81, 90}},
      {{141, 151, 156, 397, 1271}, 1600, 1200, {5, 30, 49, 50, 70, 71, 81}},
      {{145, 149}, 480, 640, {0, 5, 6, 30}},
      {{146}, 1280, 1024, {5, 30, 31, 62, 70, 71}},
      {{147}, 480, 640, {1, 3, 4, 19}},
      {{384, 423, 425, 464}, 1616, 1216, {5, 15, 30, 52, 53, 70, 71, 82}},
      {{390, 422}, 3000, 2208, {21, 30, 47, 49, 61, 62, 71, 80, 81, 92, 98}},
      {{424, 456}, 4008, 2672, {30, 49, 62, 70, 71, 81, 89, 90, 97, 99, 100}},
      {{427, 455}, 2048, 2048, {23, 30, 49, 64, 71, 81, 91}},
      {{428, 453}, 2592, 1944, {30, 32, 33, 49, 71, 74, 75, 76, 81, 97}},
      {{448}, 2576, 1952, {7, 30, 40, 51, 56, 71, 73, 81, 92, 96}},
      {{461}, 1616, 1216, {18, 29, 59, 86}},
      {{941}, 1440, 1080, {5, 30, 35, 49, 62, 71, 79}},
      {{1015}, 1440, 1080, {5, 30, 41, 49, 62, 71, 79}},
      {{1186}, 1600, 1200, {5, 30, 31, 49, 50, 70, 71, 81}},
      {{1198}, 2448, 2048, {30, 36, 51, 62, 66, 71, 81, 92, 102}},
      {{1555, 1811}, 1920, 1456, {2, 20, 34, 51, 58, 62, 81, 83, 85}},
      {{1558}, 2752, 2192, {2, 20, 34, 51, 58, 62, 81, 85, 92, 101}},
      {{1809}, 1392, 1040, {39, 88, 30, 49, 62, 71, 78}},
      {{1814}, 2752, 2192, {8, 44, 51, 57, 62, 77, 81, 85, 92, 101}},
  };
  return table;
}

// The flags must take part: modes 32 and 33 are both 640 x 480 with factor 4 and differ only in
// sub-sampling against binning, and model 428 offers both.
bool SameOutput(const ModeRow& r, const FormatSetting& f) {
  return r.width == f.width && r.height == f.height && r.factorX == f.factorX && r.factorY == f.factorY &&
         r.flagX == f.flagX && r.flagY == f.flagY;
}

}  // namespace

bool IsPixelShiftCamera(int32_t modelId) { return modelId == 64 || modelId == 160 || modelId == 224 || modelId == 425; }

const std::vector<ModeRow>& MasterRows() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<ModeRow> rows = [] {
    std::vector<ModeRow> out;
    for (const MasterEntry& e : kMaster) out.push_back(ParseMaster(e));
    return out;
  }();
  return rows;
}

// The colour choice is fixed here, before Build needs it for leaving out rows; a later Build for
// another model keeps it.
CModeTable::CModeTable(int32_t modelId, float colourFormat) : m_colour(colourFormat != 0.0f) { Build(modelId); }

// The order matters: BuildLists works from the rows and model id that FillMasterRows stores.
void CModeTable::Build(int32_t modelId) {
  m_preview.clear();
  m_capture.clear();
  FillMasterRows(modelId);
  BuildLists();
}

void CModeTable::FillMasterRows(int32_t modelId) {
  m_modelId = modelId;
  m_master.clear();
  const ModelEntry* entry = nullptr;
  for (const ModelEntry& e : ModelTable()) {
    if (std::find(e.ids.begin(), e.ids.end(), modelId) != e.ids.end()) {
      entry = &e;
      break;
    }
  }
  // An unknown model gets a 640 x 480 sensor and the single row of mode 30, so the lists are not
  // empty.
  if (!entry) {
    m_sensorWidth = 640;
    m_sensorHeight = 480;
    for (const ModeRow& r : MasterRows())
      if (r.mode == 30) m_master.push_back(r);
    return;
  }
  m_sensorWidth = entry->width;
  m_sensorHeight = entry->height;
  // Master-list order, whatever order the model entry names them in.
  for (const ModeRow& r : MasterRows()) {
    // Rows beyond kMaxRows would be dropped from the end of the master order; the longest model
    // entry names 11.
    if (std::find(entry->modes.begin(), entry->modes.end(), r.mode) != entry->modes.end() &&
        static_cast<int>(m_master.size()) < kMaxRows)
      m_master.push_back(r);
  }
}

void CModeTable::BuildLists() {
  m_preview.clear();
  m_capture.clear();
  if (m_master.empty()) return;
  // Walking backwards puts the end of the master list first. Model 64 has modes 5, 30, 35, 49, 62,
  // 71 and therefore shows 1280 x 1024 (mode 71) at position 0.
  for (auto it = m_master.rbegin(); it != m_master.rend(); ++it) {
    if (m_colour && it->monoOnly) continue;
    ModeRow r = *it;
    // Numbered after the mono-only test, so positions have no holes and equal the index in the
    // list. For model 1814, mode 51 is at position 7 on a monochrome camera and at 6 on a colour
    // one, where mode 57 is skipped.
    r.position = static_cast<int32_t>(m_preview.size());
    r.xOffset = r.yOffset = 0;
    r.shiftIndex = -1;
    m_preview.push_back(r);
  }
  // Pixel-shift cameras start with the capture rows that belong to the first preview row; for
  // other cameras both lists are alike.
  if (IsPixelShiftCamera(m_modelId))
    BuildShiftCaptureRows(0);
  else
    m_capture = m_preview;
}

bool CModeTable::BuildShiftCaptureRows(int32_t k) {
  if (!IsPixelShiftCamera(m_modelId)) return false;
  if (k < 0 || k >= static_cast<int32_t>(m_preview.size())) return false;
  const ModeRow p = m_preview[static_cast<size_t>(k)];
  // The sensor area the preview row covers: mode 35, 640 x 512 with factor 2, covers 1280 x 1024.
  const int32_t w = p.factorX * p.width;
  const int32_t h = p.factorY * p.height;
  char label[100];
  m_capture.clear();
  // A reduced preview row yields one capture row, the same area at full resolution with factors 1
  // and no master key.
  if (p.factorX > 1) {
    ModeRow r;
    r.position = 0;
    r.mode = -1;
    r.width = w;
    r.height = h;
    r.shiftIndex = 0;
    std::snprintf(label, sizeof label, "%d x %d", w, h);
    r.label = label;
    m_capture.push_back(r);
    return true;
  }
  // A full-resolution row yields five. Only the label is multiplied, by 1, 1, 2, 3 and 4: for 1280
  // x 1024, index 4 reads "5120 x 4096 Jitterex" while width and height stay 1280 and 1024. The
  // shift index is what tells the rows apart.
  for (int32_t i = 0; i < 5; ++i) {
    ModeRow r = p;
    r.position = i;
    r.xOffset = r.yOffset = 0;
    r.shiftIndex = i;
    const int32_t m = i == 0 ? 1 : i;
    std::snprintf(label, sizeof label, i == 0 ? "%d x %d Demosaic" : "%d x %d Jitterex", m * w, m * h);
    r.label = label;
    m_capture.push_back(r);
  }
  return true;
}

// Half of what the window leaves free goes before it. Mode 57 covers 2736 x 2160 on the 2752 x
// 2192 sensor, giving offsets 8 and 16; mode 86 is 1936 wide on model 461's 1616, giving -160.
void CModeTable::Centre(std::vector<ModeRow>& rows) const {
  for (ModeRow& r : rows) {
    r.xOffset = (m_sensorWidth - r.factorX * r.width) / 2;
    r.yOffset = (m_sensorHeight - r.factorY * r.height) / 2;
  }
}

void CModeTable::CentrePreviewRows() { Centre(m_preview); }
void CModeTable::CentreCaptureRows() { Centre(m_capture); }

KORCAM_FRAME_FORMAT CModeTable::RowToFormat(const ModeRow& row, int32_t pixelFormat) {
  KORCAM_FRAME_FORMAT f{};
  f.x_offset = row.xOffset;
  f.y_offset = row.yOffset;
  // Rows hold output pixels, the camera format holds sensor pixels: mode 33 becomes 2560 x 1920
  // with factor 4.
  f.width = row.factorX * row.width;
  f.height = row.factorY * row.height;
  f.pixel_format = pixelFormat;
  f.subsample_x = row.factorX;
  f.flags_x = row.flagX;
  f.subsample_y = row.factorY;
  f.flags_y = row.flagY;
  return f;
}

// Treats each axis alone, size first, because the range allowed for the offset depends on the
// final size. Mode 86 on model 461 goes from offset -160 and width 1936 to 0 and 1616.
bool CModeTable::FitToSensor(KORCAM_FRAME_FORMAT& f) const {
  const KORCAM_FRAME_FORMAT before = f;
  auto fit = [](int32_t& offset, int32_t& size, int32_t sensor, uint16_t factor) {
    // Guards the division below against a factor of 0.
    const int32_t step = std::max<int32_t>(factor, 1);
    // Rounded down to a multiple of the factor: 1616 with factor 3 gives 1614. A size already
    // within this limit is left as it is.
    const int32_t largest = sensor / step * step;
    if (size > largest) size = largest;
    offset = std::clamp(offset, 0, std::max(sensor - size, 0));
  };
  fit(f.x_offset, f.width, m_sensorWidth, f.subsample_x);
  fit(f.y_offset, f.height, m_sensorHeight, f.subsample_y);
  return f.x_offset != before.x_offset || f.y_offset != before.y_offset || f.width != before.width ||
         f.height != before.height;
}

int32_t CModeTable::FindPreviewRow(const FormatSetting& f) const {
  for (const ModeRow& r : m_preview)
    if (SameOutput(r, f)) return r.position;
  return -1;
}

// The five pixel-shift rows agree in size, factors and flags, so the index decides between them.
// Ordinary rows carry -1 and match whatever index is passed.
int32_t CModeTable::FindCaptureRow(const FormatSetting& f, int32_t shiftIndex) const {
  for (const ModeRow& r : m_capture)
    if (SameOutput(r, f) && (r.shiftIndex == shiftIndex || r.shiftIndex == -1)) return r.position;
  return -1;
}

}  // namespace kp::capture
