// Writes the starting inputs of every fuzz target with the project's own
// writers: kp_fuzz_seeds FOLDER makes FOLDER/<target>/seed-* for each target.
// Formats nothing here writes (".meg", AVI headers, hand-typed lists) are
// laid out by hand from their documented layouts.
#include <FreeImage.h>

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "image/field_group.h"
#include "image/planar_image.h"
#include "pellcam/camera.h"
#include "pellcam/imaging_parameters.h"
#include "pellcam/live_lut.h"
#include "platform/system/archive.h"
#include "platform/system/ini.h"
#include "platform/system/profile.h"

namespace fs = std::filesystem;

namespace {

fs::path g_out;

void Put(const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(g_out / target);
  std::ofstream out(g_out / target / ("seed-" + name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutText(const std::string& target, const std::string& name, const std::string& text) {
  Put(target, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void PutFile(const std::string& target, const std::string& name, const fs::path& path) {
  Put(target, name, kp::fuzz::ReadAll(path.string()));
}

kp::CPlanarImage Pattern(int w, int h, int channels) {
  kp::CPlanarImage image;
  image.Create(w, h, channels, nullptr, 0.5, 0.5, 40.0);
  for (std::size_t i = 0; i < image.GetPlaneSize() * static_cast<std::size_t>(channels); ++i)
    image.GetData()[i] = static_cast<std::uint8_t>(i * 37 + i / 64);
  image.GetOverlayMask()[1] = 1;
  return image;
}

template <typename T>
void Append(std::vector<std::uint8_t>& bytes, T value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  bytes.insert(bytes.end(), p, p + sizeof value);
}

void Pictures() {
  const kp::CPlanarImage colour = Pattern(64, 64, 3), grey = Pattern(32, 96, 1);
  for (const char* ext : {"bmp", "png", "tif", "jpg"}) {
    const fs::path a = kp::fuzz::Scratch() / (std::string("colour.") + ext);
    const fs::path b = kp::fuzz::Scratch() / (std::string("grey.") + ext);
    if (colour.WriteImageFile(a.string())) PutFile("picture", std::string("colour.") + ext, a);
    if (grey.WriteImageFile(b.string())) PutFile("picture", std::string("grey.") + ext, b);
  }
  // GIF has no writer of ours: the decoder library's own, from a palette picture.
  FIBITMAP* dib = FreeImage_Allocate(64, 64, 8);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) FreeImage_GetScanLine(dib, y)[x] = static_cast<BYTE>((x / 8 + y / 8) % 16);
  RGBQUAD* palette = FreeImage_GetPalette(dib);
  for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
  const fs::path gif = kp::fuzz::Scratch() / "palette.gif";
  if (FreeImage_Save(FIF_GIF, dib, gif.c_str(), 0)) PutFile("picture", "palette.gif", gif);
  FreeImage_Unload(dib);
}

void Documents() {
  for (int channels : {1, 3}) {
    kp::CPlanarImage image = Pattern(8, 6, channels);
    CArchive ar = CArchive::ToBytes();
    image.Serialize(ar);
    Put("kpf", channels == 1 ? "grey" : "colour", ar.Bytes());
  }
  // ".meg": double magnification, int width, height, channels, mask flag,
  // double X and Y interval, the planes, one int per pixel of mask.
  for (int channels : {1, 3}) {
    std::vector<std::uint8_t> meg;
    Append(meg, 20.0);
    for (std::int32_t v : {32, 32, channels, 1}) Append(meg, v);
    Append(meg, 0.5);
    Append(meg, 0.5);
    for (int i = 0; i < 32 * 32 * channels; ++i) meg.push_back(static_cast<std::uint8_t>(i * 13));
    for (int i = 0; i < 32 * 32; ++i) Append(meg, static_cast<std::int32_t>(i % 3 == 0));
    Put("meg", channels == 1 ? "grey" : "colour", meg);
  }
}

void FieldGroups() {
  kp::CFieldGroup group;
  group.Allocate(4, 1);
  group.Add(Pattern(8, 8, 3));
  group.Add(Pattern(4, 2, 1));
  std::int64_t headerBytes = 0, poolBytes = 0;
  const std::uint8_t *headers = nullptr, *pool = nullptr;
  group.GetRawBlocks(headerBytes, headers, poolBytes, pool);
  // Each header followed by its entry, as the target reads them.
  std::vector<std::uint8_t> bytes;
  std::int64_t offset = 0;
  for (int n = 0; n < group.GetCount(); ++n) {
    bytes.insert(bytes.end(), headers + n * 48, headers + (n + 1) * 48);
    int w = 0, h = 0, c = 0;
    group.GetFieldSize(n, w, h, c);
    kp::FieldHeader fh;
    std::memcpy(&fh, headers + n * 48, 48);
    const std::int64_t size = std::int64_t{w} * h * (c + fh.overlayFlag + fh.segmentFlag);
    bytes.insert(bytes.end(), pool + offset, pool + offset + size);
    offset += size;
  }
  Put("field_group", "two-entries", bytes);
}

void CameraFiles() {
  pellcam::CLiveLut lut;
  int inv[3] = {1, 0, 0};
  float x1 = 0.1f, y1 = 0.2f, x2 = 0.8f, y2 = 0.9f;
  lut.Set(&inv[0], &x1, &y1, &x2, &y2, &inv[1], &x1, &y1, &x2, &y2, &inv[2], &x1, &y1, &x2, &y2);
  const fs::path lutPath = kp::fuzz::Scratch() / "curves.LUT";
  lut.Persist(lutPath.string(), 0);
  PutFile("lut", "curves", lutPath);

  std::vector<pellcam::CImagingParameters> list(2);
  list[0].name = "Generic 10X";
  list[0].magnification = 10.0;
  list[1].flip_h = 1;
  list[1].auto_exposure = 1;
  list[1].length_unit = "mm";
  CArchive presets = CArchive::ToBytes();
  pellcam::WritePresetList(presets, list, 2);
  Put("presets", "two", presets.Bytes());

  CArchive last = CArchive::ToBytes();
  list[1].Serializex(last);
  Put("last_settings", "record", last.Bytes());
}

void Settings() {
  const fs::path ini = kp::fuzz::Scratch() / "seed.ini";
  kp::sys::WritePrivateProfileString("Channels", "Count", "2", ini);
  kp::sys::WritePrivateProfileString("Channel 1", "Name", "\"DAPI\"", ini);
  kp::sys::WritePrivateProfileString("Channel 1", "Wavelength", "461", ini);
  kp::sys::WritePrivateProfileString("Channel 2", "Name", "FITC ; green", ini);
  PutFile("ini", "channels", ini);

  const fs::path lng = kp::fuzz::Scratch() / "seed.lng";
  kp::sys::WritePrivateProfileString("Language", "Identifier", "DEU", lng);
  kp::sys::WritePrivateProfileString("Language", "CodePage", "1252", lng);
  kp::sys::WritePrivateProfileString("Strings", "57600",
                                     "Datei \\\"%s\\\" \\n\\tge\xC3\xB6"
                                     "ffnet",
                                     lng);
  kp::sys::WritePrivateProfileString("Dialog 128", "1001",
                                     "Schlie\xDF"
                                     "en",
                                     lng);
  PutFile("language_file", "german", lng);

  kp::sys::Profile profile("KpFuzzSeed");
  profile.WriteProfileInt("Settings", "Zoom", 57);
  profile.WriteProfileString("Settings", "Folder", "/home/user/My Pictures");
  profile.WriteProfileString("Settings", "Text", " two\nlines\t\"quoted\" ");
  const std::uint8_t blob[] = {0, 1, 2, 0xFE, 0xFF};
  profile.WriteProfileBinary("Workspace", "State", blob, sizeof blob);
  PutFile("profile", "settings", kp::sys::Profile::PathFor("KpFuzzSeed"));
}

void Lists() {
  PutText("camera_list", "example", "colour5m:noise=0,mono1m:serial=77:grab_fail=100");
  PutText("camera_list", "file", "# lab cameras\nmono1m:serial=5\n\ncool1m , 453:seed=9:stage=4:fail=50\n");
  PutText("command_line", "quoted", "\"/usr/bin/install app\" -x \"a b\" c\\\"d \"\" e\\\\f");
  const char command[] = "/opt/app/install.sh\0--prefix\0/opt/a b\0$(id)\0%u\0line\nbreak";
  Put("desktop_entry", "command", std::vector<std::uint8_t>(command, command + sizeof command - 1));
  // RIFF "AVI ", a header list with "avih" (56 bytes at 32) and a stream list
  // with "strh" (56 bytes at 108): 25 frames of 40,000 us, rate 25/1.
  std::vector<std::uint8_t> avi;
  auto tag = [&](const char* t) { avi.insert(avi.end(), t, t + 4); };
  tag("RIFF");
  Append(avi, std::uint32_t{200});
  tag("AVI ");
  tag("LIST");
  Append(avi, std::uint32_t{148});
  tag("hdrl");
  tag("avih");
  Append(avi, std::uint32_t{56});
  std::vector<std::uint32_t> avih(14, 0);
  avih[0] = 40000;
  avih[4] = 25;
  for (auto v : avih) Append(avi, v);
  tag("LIST");
  Append(avi, std::uint32_t{76});
  tag("strl");
  tag("strh");
  Append(avi, std::uint32_t{56});
  std::vector<std::uint32_t> strh(14, 0);
  strh[5] = 1;
  strh[6] = 25;
  strh[8] = 25;
  for (auto v : strh) Append(avi, v);
  Put("avi_header", "two-headers", avi);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  Pictures();
  Documents();
  FieldGroups();
  CameraFiles();
  Settings();
  Lists();
  return 0;
}
