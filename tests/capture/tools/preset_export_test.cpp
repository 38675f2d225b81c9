// Preset export into the analysis application's preset file, read back by the camera library.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QLineEdit>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "capture/main/capture_fixture.h"
#include "capture/tools/files/preset_exporter.h"
#include "pellcam/pellcam.h"
#include "platform/system/archive.h"
#include "support/test_env.h"

namespace kp::capture::test {
namespace {

namespace fs = std::filesystem;

// A missing file gives an empty vector, so comparing with expected content fails without an
// exception.
std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Gives the exporter a private data folder, a switch for the running application and a scripted
// answer to the name question. The serial number 5150 has to agree in three places: the simulated
// camera, the preset file name and the exporter's argument.
class PresetExportTest : public CaptureTest {
 protected:
  void SetUp() override {
    CaptureTest::SetUp();
    Attach("colour5m:serial=5150");
    OpenIntoSettings();
    root = kp::test::TempRoot() / "appdata";
    fs::remove_all(root);
    fs::create_directories(root / "Kp9");
    file = root / "Kp9" / "Presets-5150";
    // The last function replaces the name dialog: it notes the presets offered to the user, in
    // list order, and returns the prepared name.
    CPresetExporter::SetEnvironment(
        {root.string()}, [this] { return running; },
        [this](const CPresetList& l) {
          shown.clear();
          for (uint32_t i = 0; i < l.GetCount(); ++i) shown.push_back(l.NameAt(i));
          return answer;
        });
  }
  void TearDown() override {
    // The functions set above point into this fixture, so they are removed before it goes away.
    CPresetExporter::SetEnvironment({}, nullptr, nullptr);
    CaptureTest::TearDown();
  }
  int Export() { return CPresetExporter(CurrentSettings().camera, "5150").Run(); }
  // Reads with the camera library and not with the exporter's own list class, so an error made
  // equally in its reading and writing cannot cancel itself out.
  std::vector<pellcam::CImagingParameters> ReadBack() {
    std::vector<pellcam::CImagingParameters> list;
    CArchive ar(file, CArchive::load);
    EXPECT_TRUE(ar.IsOpen());
    pellcam::ReadPresetList(ar, list);
    return list;
  }

  fs::path root, file;
  bool running = false;
  QString answer = "Live cells";
  std::vector<std::string> shown;
};

// The arrays hold values that differ from what the library assumes when they are absent: cooling 0
// turns into 1, automatic exposure 1 into 0 and the target 99 into 155. Losing them is therefore
// visible, while exposure, gain, units and magnification must survive.
TEST_F(PresetExportTest, CameraLibraryFileKeepsItsPresetsLosesItsArraysAndGainsTheNewOne) {
  std::vector<pellcam::CImagingParameters> old(2);
  old[0].name = "Generic 10X";
  old[0].exposure = 12.5f;
  old[0].magnification = 10.0;
  old[0].cooling = 0;
  old[0].auto_exposure = 1;
  old[0].auto_exposure_target = 99;
  old[1].name = "Generic 40X";
  old[1].gain = 2.0f;
  old[1].length_unit = "mm";
  {
    // The inner block ends the archive's life, so the file is complete and closed before the
    // export opens it.
    CArchive ar(file, CArchive::store);
    ASSERT_TRUE(pellcam::WritePresetList(ar, old, 2));
    ASSERT_TRUE(ar.Close());
  }
  KORCAM_HANDLE cam = CurrentSettings().camera;
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_EXPOSURE, 42.0f, 0));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_GAIN, 1.5f, 0));
  ASSERT_TRUE(korcam_set_property(cam, KORCAM_PROP_LIGHT_SOURCE, 3.0f, 0));
  // Mirroring comes from the program's settings and not from a camera property, and must arrive as
  // flip_h in the new preset.
  CurrentSettings().horizontalMirror = 1;

  EXPECT_EQ(Export(), 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"Generic 10X", "Generic 40X"}));
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();

  const auto list = ReadBack();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Generic 10X");
  EXPECT_FLOAT_EQ(list[0].exposure, 12.5f);
  EXPECT_DOUBLE_EQ(list[0].magnification, 10.0);
  // The arrays are not written back: the camera library reads them as absent.
  EXPECT_EQ(list[0].cooling, 1);
  EXPECT_EQ(list[0].auto_exposure, 0);
  EXPECT_EQ(list[0].auto_exposure_target, 155);
  EXPECT_EQ(list[1].length_unit, "mm");
  EXPECT_FLOAT_EQ(list[1].gain, 2.0f);
  EXPECT_EQ(list[2].name, "Live cells");
  EXPECT_FLOAT_EQ(list[2].exposure, 42.0f);
  EXPECT_FLOAT_EQ(list[2].gain, 1.5f);
  EXPECT_EQ(list[2].light_source, 2);  // property 65 minus 1
  EXPECT_EQ(list[2].flip_h, 1);
  EXPECT_EQ(list[2].flip_v, 0);
  EXPECT_EQ(list[2].length_unit, "um");
  EXPECT_DOUBLE_EQ(list[2].magnification, 100.0);
}

// The record stops after the three doubles, without the unit texts and the numbers behind them.
// Loading must fill those in and not fail at the end of the file.
TEST_F(PresetExportTest, ShortRecordsLoadWithDefaultUnits) {
  {
    CArchive ar(file, CArchive::store);
    ar << int32_t(1) << std::string("Old");
    // Rising values tie each field to its position: exposure is the first float and reads 1,
    // contrast is the last and reads 11.
    for (int i = 0; i < 11; ++i) ar << float(i + 1);
    for (int i = 0; i < 6; ++i) ar << int32_t(i == 4);  // flip_v at the fifth int
    ar << 2.0 << 2.0 << 20.0;
    ASSERT_TRUE(ar.Close());
  }
  CPresetList l;
  ASSERT_EQ(l.Load(file.string()), CPresetList::LoadResult::Read);
  ASSERT_EQ(l.GetCount(), 1u);
  EXPECT_EQ(l.RecordAt(0).length_unit, "um");
  EXPECT_EQ(l.RecordAt(0).area_unit, "um2");
  EXPECT_FLOAT_EQ(l.RecordAt(0).contrast, 11.0f);
  EXPECT_EQ(l.RecordAt(0).flip_v, 1);
  EXPECT_DOUBLE_EQ(l.RecordAt(0).magnification, 20.0);

  // Exporting writes the old record back in the full layout, so its default units are now stored
  // in the file.
  EXPECT_EQ(Export(), 1);
  const auto list = ReadBack();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Old");
  EXPECT_FLOAT_EQ(list[0].exposure, 1.0f);
  EXPECT_EQ(list[0].area_unit, "um2");
  EXPECT_EQ(list[1].name, "Live cells");
}

TEST_F(PresetExportTest, OnePresetAIsWrittenInTheFileLayoutByteByByte) {
  // Defaults of the record, built by hand from the layout: int32 count; the name and the two unit
  // texts in the wide form (0xFF, 0xFFFE, length in 16-bit units, UTF-16LE); 11 float, 6 int,
  // 3 double, 2 strings, 1 double, 3 float; no cooling or automatic-exposure arrays.
  std::vector<uint8_t> want;
  // Copies the bytes in the order the machine keeps them, so the expected block is right on
  // little-endian hosts.
  auto put = [&want](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    want.insert(want.end(), b, b + n);
  };
  auto i32 = [&](int32_t v) { put(&v, 4); };
  auto f32 = [&](float v) { put(&v, 4); };
  auto f64 = [&](double v) { put(&v, 8); };
  // The length is written as a single byte and each character as its code followed by 0, so this
  // serves only short ASCII texts.
  auto wide = [&](const char* text) {
    want.insert(want.end(), {0xFF, 0xFE, 0xFF, static_cast<uint8_t>(std::strlen(text))});
    for (const char* c = text; *c; ++c) want.insert(want.end(), {static_cast<uint8_t>(*c), 0});
  };
  i32(1);
  wide("A");
  for (float f : {100.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f}) f32(f);
  for (int32_t i : {1, 1, 0, 0, 0, 0}) i32(i);
  for (double d : {1.0, 1.0, 100.0}) f64(d);
  wide("um");
  wide("um2");
  f64(1.0);
  for (float f : {1.0f, 1.0f, 1.0f}) f32(f);
  // The sum is 4 for the count, 6 for the name, 44 + 24 + 24 for the numbers, 8 and 10 for the
  // units, then 8 + 12. This guards the hand-built block itself before it is used as the
  // reference.
  ASSERT_EQ(want.size(), 140u);

  CPresetList l;
  l.Append("A", CPresetRecord{});
  ASSERT_EQ(l.Save(file.string()), 1);
  EXPECT_EQ(Bytes(file), want);

  // Through the export: the same 140 bytes with the camera's values in the record.
  fs::remove(file);
  // A one-letter name keeps the size comparable: numbers have a fixed width, so other camera
  // values cannot change the 140 bytes.
  answer = "A";
  EXPECT_EQ(Export(), 1);
  EXPECT_EQ(fs::file_size(file), 140u);
}

// The user's file must not be lost: its bytes move unchanged to a .bak file, and the name question
// is asked with an empty list. The new file then holds just the new preset.
TEST_F(PresetExportTest, UnreadableFileIsSetAsideAndReplacedByTheNewPreset) {
  std::ofstream(file, std::ios::binary) << "not a preset list at all, just words";
  const auto before = Bytes(file);
  EXPECT_EQ(Export(), 1);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  EXPECT_EQ(Bytes(file.string() + ".bak"), before);
  const auto list = ReadBack();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Live cells");
}

// Only the application's own folder is removed, its parent stays. The export must not create the
// folder itself, and both texts are compared exactly.
TEST_F(PresetExportTest, NoAnalysisApplicationFolderShowsBothMessages) {
  fs::remove_all(root / "Kp9");
  EXPECT_EQ(Export(), 0);
  EXPECT_EQ(boxes.texts, (QStringList{QString::fromStdString((root / "Kp9").string()) +
                                          " doest not exist. Do you have Pellix Dadavav installed",
                                      "No Pellix Software Installed"}));
  EXPECT_FALSE(fs::exists(file));
}

// The other program may have the same preset file in use, so the export stops with one message and
// creates nothing.
TEST_F(PresetExportTest, RefusedWhileTheAnalysisApplicationRuns) {
  running = true;
  EXPECT_EQ(Export(), 0);
  EXPECT_EQ(boxes.texts.size(), 1);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PresetExportTest, EmptyNameWritesNothing) {
  // An empty name is how a cancelled name question looks to the exporter; it returns 0 and creates
  // no file.
  answer.clear();
  EXPECT_EQ(Export(), 0);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PresetExportTest, UnreadableLightSourceGivesMinusTwo) {
  // Makes reading property 65, the light source, fail. The result -2 stays apart from readable
  // values, since a property of 0 would give -1 and 3 gives 2.
  Attach("colour5m:fail=65");
  KORCAM_HANDLE cam = korcam_open(1);
  ASSERT_NE(cam, nullptr);
  const CPresetRecord r = FillFromCamera(cam, 0, 1);
  EXPECT_EQ(r.light_source, -2);
  EXPECT_EQ(r.flip_v, 1);
  // This camera was opened by the test itself and not through the fixture, so the test closes it.
  korcam_close(cam);
}

// "Alpha" is present twice, so adding it asks twice. The Yes to the first question does not settle
// the matter: the No to the second cancels the addition, clears the name box and keeps the dialog
// open.
TEST_F(PresetExportTest, DuplicateNameIsAskedOncePerExistingPreset) {
  CPresetList l;
  l.Append("Alpha", CPresetRecord{});
  l.Append("beta", CPresetRecord{});
  l.Append("Alpha", CPresetRecord{});
  PlxAnalyPresetDlg dlg(l);
  dlg.show();
  EXPECT_EQ(dlg.List()->count(), 3);
  EXPECT_EQ(dlg.List()->item(0)->text(), "Alpha");  // sorted
  dlg.NameBox()->setText("Alpha");
  boxes.answers = {kp::ui::IDYES, kp::ui::IDNO};
  dlg.OnAdd();
  EXPECT_EQ(boxes.texts.size(), 2);
  EXPECT_EQ(boxes.texts[0],
            "Alpha already exists.Add a new one will create two presets with the same name but "
            "different settings. Do you want to continue");
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.NameBox()->text(), "");
  EXPECT_EQ(dlg.NewName(), "");

  // This name matches no preset, so it is accepted and the dialog closes.
  dlg.NameBox()->setText("Gamma");
  dlg.OnAdd();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.NewName(), "Gamma");
}

}  // namespace
}  // namespace kp::capture::test
