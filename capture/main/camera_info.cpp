/*
 * Collects facts about the open camera and the machine and turns them into display text. The
 * CCameraInfo constructor reads the system first, then the camera's versions and interface through
 * the SDK, keeping raw numbers beside several of the texts. MakeCameraDetails takes such an
 * object, looks up the model name by id and colour format, and assembles the title and the details
 * text. It makes no SDK call itself, so it also works on an object whose camera could not be read.
 */
#include "capture/main/camera_info.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTextStream>

#include <map>

#include "capture/main/edition_strings.h"

namespace kp::capture {

namespace {

// A model with a single variant keeps its name in colour, even when that name says Mono, and
// leaves mono null. A null board means there is no revision to show.
struct ModelRow {
  const char* colour;
  const char* mono;  // null: the colour name serves both
  const char* board;
};

// Product data: the maker's names of its camera models.
const std::map<int32_t, ModelRow>& ModelTable() {
  // Built on the first call and kept for the rest of the run, so the reference handed out stays
  // valid.
  static const std::map<int32_t, ModelRow> table = {
      {138, {"PELLIX 1.4 MP Color Cooled", "PELLIX 1.4 MP Mono Cooled", nullptr}},
      {139, {"PELLIX 3.1 MP Color", "PELLIX 3.1 MP Mono", nullptr}},
      {154, {"PELLIX 1.4 MP Color", "PELLIX 1.4 MP Mono", nullptr}},
      {155, {"PELLIX 3.2 MP Color", "PELLIX 3.2 MP Mono", nullptr}},
      {158, {"PELLIX 1.3 MP Color", "PELLIX 1.3 MP Mono", nullptr}},
      {161, {"PELLIX 1.3 MP Color", "PELLIX 1.3 MP Mono", "A"}},
      {162, {"PELLIX 1.4 MP Color", "PELLIX 1.4 MP Mono", "A"}},
      {163, {"PELLIX 3.1 MP Color", "PELLIX 3.1 MP Mono", "A"}},
      {165, {"PELLIX 1.4 MP Color Cooled", "PELLIX 1.4 MP Mono Cooled", "A"}},
      {384, {"PELLIX 2.0 MP Color", "PELLIX 2.0 MP Mono", nullptr}},
      {390, {"PELLIX 6.6 MP Color", "PELLIX 6.6 MP Mono", nullptr}},
      {394, {"PELLIX 1.4 MP Color", "PELLIX 1.4 MP Mono", "B"}},
      {410, {"PELLIX 1.4 MP Color", "PELLIX 1.4 MP Mono", "C"}},
      {411, {"PELLIX 3.2 MP Color", "PELLIX 3.2 MP Mono", "B"}},
      {417, {"PELLIX 1.3 MP Color", "PELLIX 1.3 MP Mono", "B"}},
      {418, {"PELLIX 1.4 MP Color", "PELLIX 1.4 MP Mono", "D"}},
      {419, {"PELLIX 3.1 MP Color", "PELLIX 3.1 MP Mono", "B"}},
      {420, {"PELLIX 3.2 MP Color", "PELLIX 3.2 MP Mono", "C"}},
      {421, {"PELLIX 1.4 MP Mono Cooled", nullptr, nullptr}},
      {422, {"PELLIX 6.6 MP Color", "PELLIX 6.6 MP Mono", "B"}},
      {423, {"PELLIX 2.0 MP Color", "PELLIX 2.0 MP Mono", "B"}},
      {424, {"PELLIX 10.7 MP Mono", nullptr, "A"}},
      {425, {"PELLIX 2.0 MP Color Pixel Shift", nullptr, nullptr}},
      {427, {"PELLIX 4.2 MP Mono", nullptr, nullptr}},
      {428, {"PELLIX 5.0 MP Color", "PELLIX 5.0 MP Mono", "B"}},
      {431, {"PELLIX 1.4 MP Color", "PELLIX 1.4 MP Mono", nullptr}},
      {453, {"PELLIX 5.0 MP Color", "PELLIX 5.0 MP Mono", nullptr}},
      {455, {"PELLIX 4.2 MP Mono", nullptr, "B"}},
      {456, {"PELLIX 10.7 MP Mono", nullptr, "B"}},
      {650, {"PELLIX 1.4 MP Color Cooled", "PELLIX 1.4 MP Mono Cooled", "B"}},
      {941, {"PELLIX HD Color", "PELLIX HD Mono", "B"}},
      {1015, {"PELLIX HD Color", "PELLIX HD Mono", nullptr}},
      {1186, {"PELLIX 2.0 MP Color USB 3.0", "PELLIX 2.0 MP Mono USB 3.0", nullptr}},
      {1198, {"PELLIX 5.0 MP Color USB 3.0", "PELLIX 5.0 MP Mono USB 3.0", nullptr}},
      {1271, {"PELLIX 2.0 MP Color Fast", "PELLIX 2.0 MP Mono Fast", nullptr}},
      {1555, {"PELLIX 2.8 MP Color USB 3.0", "PELLIX 2.8 MP Mono USB 3.0", nullptr}},
      {1809, {"PELLIX 1.4 MP Color USB 3.0", "PELLIX 1.4 MP Mono USB 3.0", nullptr}},
      {1811, {"PELLIX 2.8 MP Mono USB 3.0", nullptr, nullptr}},
      {1814, {"PELLIX 6.0 MP Mono USB 3.0", nullptr, nullptr}},
  };
  return table;
}

bool HasBattery() {
  const QDir supplies(QStringLiteral("/sys/class/power_supply"));
  for (const QString& entry : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile type(supplies.filePath(entry + QStringLiteral("/type")));
    // The kernel ends the type file with a newline, so the text is trimmed before it is compared.
    // A mains adapter reports another type and is passed over.
    if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "Battery") return true;
  }
  return false;
}

}  // namespace

QString FourByteVersionText(uint32_t w) {
  if (w == 0) return QStringLiteral("NA");
  return QStringLiteral("%1.%2.%3.%4").arg(w >> 24).arg((w >> 16) & 0xFF).arg((w >> 8) & 0xFF).arg(w & 0xFF);
}

QString TwoByteVersionText(uint32_t w) {
  // The whole word is tested, so a word with only bits above 15 set gives "0.0" and not "NA";
  // 0x0105 gives "1.5".
  if (w == 0) return QStringLiteral("NA");
  return QStringLiteral("%1.%2").arg((w >> 8) & 0xFF).arg(w & 0xFF);
}

QString InterfaceText(int32_t type) {
  switch (type) {
    case KORCAM_INTERFACE_USB2:
      return QStringLiteral("USB 2.0");
    case KORCAM_INTERFACE_USB3:
      return QStringLiteral("USB 3.0");
    default:
      return QStringLiteral("N/A");
  }
}

CameraModelName LookUpCameraModel(int32_t modelId, float colourFormat) {
  const bool colour = colourFormat != 0.0f;
  const CEditionStrings& e = EditionStrings();
  // These ids take their names from the edition strings and carry no board revision. They have no
  // row in the table, so without these two lines they would come out as unknown.
  if (modelId == 164) return {colour ? e.modelName1Colour : e.modelName1Mono, QString()};
  if (modelId == 160 || modelId == 224) return {colour ? e.modelName2Colour : e.modelName2Mono, QString()};
  const auto& t = ModelTable();
  auto it = t.find(modelId);
  if (it == t.end()) return {};
  const ModelRow& r = it->second;
  // Model 453 with format 0.0 gives "PELLIX 5.0 MP Mono". Model 421 has a null mono, so it gives
  // "PELLIX 1.4 MP Mono Cooled" from the colour column whatever the format is.
  const char* name = (!colour && r.mono) ? r.mono : r.colour;
  return {QString::fromUtf8(name), r.board ? QString::fromUtf8(r.board) : QString()};
}

OperatingSystemInfo DetectOperatingSystem() {
  OperatingSystemInfo os;
  os.name = QSysInfo::prettyProductName();
  // Qt may have no product name to give; the kernel's type and version then stand in, in the form
  // "linux 6.1.0".
  if (os.name.isEmpty() || os.name == QStringLiteral("Unknown"))
    os.name = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
  os.machineType = HasBattery() ? QStringLiteral("Laptop") : QStringLiteral("Desktop");
  return os;
}

CCameraInfo::CCameraInfo(KORCAM_HANDLE camera, int32_t index) : cameraIndex(index) {
  const OperatingSystemInfo os = DetectOperatingSystem();
  operatingSystem = os.name;
  machineType = os.machineType;
  // The system fields are already set here, so an object made with a null handle still has them,
  // while Collected stays false.
  if (!camera) return;
  // Both results are stored before they are combined. Joining the calls directly with && would
  // skip the interface whenever the versions fail.
  const bool versions = ReadVersions(camera);
  const bool iface = ReadInterface(camera);
  m_collected = versions && iface;
}

bool CCameraInfo::ReadVersions(KORCAM_HANDLE camera) {
  int32_t id = 0;
  KORCAM_VERSION v{};
  // Both calls fill locals, and no member is touched until both have succeeded, so a failure
  // leaves the id at 0 and the version and serial texts empty.
  if (!korcam_camera_id(camera, &id) || !korcam_camera_versions(camera, &v)) return false;
  cameraModelId = id;
  // At least four upper-case hex digits: id 138 gives "0x008A".
  modelIdText = QString::asprintf("0x%04X", static_cast<unsigned>(id));
  apiVersion = v.api;
  apiVersionText = FourByteVersionText(v.api);
  driverVersion = v.driver;
  driverVersionText = FourByteVersionText(v.driver);
  firmwareVersion = v.firmware;
  firmwareVersionText = TwoByteVersionText(v.firmware);
  fpgaVersionText = TwoByteVersionText(v.fpga);
  uint8_t bytes[2] = {0, 0};
  // The first byte is the high one: bytes 1 and 5 give 261 as the number and "1.5" as the text. A
  // failed read only sets "NA" and does not make the whole method fail; a successful read of two
  // zeros shows "0.0".
  if (korcam_read_register(camera, 4, 71, 2, bytes)) {
    secondFpgaVersion = (uint32_t{bytes[0]} << 8) | bytes[1];
    secondFpgaVersionText = QStringLiteral("%1.%2").arg(bytes[0]).arg(bytes[1]);
  } else {
    secondFpgaVersionText = QStringLiteral("NA");
  }
  serialNumber = v.serial;
  serialNumberText = v.serial == 0 ? QStringLiteral("NA") : QString::number(static_cast<int32_t>(v.serial));
  return true;
}

bool CCameraInfo::ReadInterface(KORCAM_HANDLE camera) {
  int32_t type = 0;
  // On failure the text stays empty, which differs from the "N/A" of an interface type that was
  // read but has no name here.
  if (!korcam_interface_type(camera, &type)) return false;
  interfaceText = InterfaceText(type);
  return true;
}

CameraDetails MakeCameraDetails(const CCameraInfo& info, float colourFormat) {
  // An id that was never read is 0, which has no table row, so the name and the revision are both
  // empty and the labels below stand without a value.
  const CameraModelName model = LookUpCameraModel(info.cameraModelId, colourFormat);
  CameraDetails out;
  // Model 453 in colour with serial number 1234 gives "PELLIX 5.0 MP Color - 1234".
  out.title = model.name + QStringLiteral(" - ") + info.serialNumberText;
  QString& d = out.details;
  d += QStringLiteral("Camera Model: ") + model.name + QLatin1Char('\n');
  d += QStringLiteral("Serial Number: ") + info.serialNumberText + QStringLiteral("\n\n");
  d += info.machineType + QStringLiteral(" system running ") + info.operatingSystem + QStringLiteral("\n\n");
  d += QStringLiteral("API version: ") + info.apiVersionText + QLatin1Char('\n');
  d += QStringLiteral("Driver version: ") + info.driverVersionText + QLatin1Char('\n');
  d += QStringLiteral("Firmware 1 version: ") + info.firmwareVersionText + QLatin1Char('\n');
  d += QStringLiteral("FPGA version: ") + info.fpgaVersionText + QLatin1Char('\n');
  d += QStringLiteral("FPGA_2 version: ") + info.secondFpgaVersionText + QLatin1Char('\n');
  d += QStringLiteral("ASIC version: ") + model.boardRevision + QStringLiteral("\n\n");
  d += QStringLiteral("Camera Model ID: ") + info.modelIdText + QStringLiteral("\n\n");
  d += QStringLiteral("USB Interface: ") + info.interfaceText;
  return out;
}

}  // namespace kp::capture
