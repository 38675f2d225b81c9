// Imaging parameters, the preset operations and the "Presets-" and "Default-" files.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <limits>
#include <filesystem>

#include "pellcam/test_camera_support.h"
#include "platform/system/archive.h"
#include "support/test_env.h"

using camtest::CameraTest;
using camtest::ReadFile;
using camtest::WriteFile;
using pellcam::CImagingParameters;

namespace {

// Little-endian file bytes built by hand, independent of the code under test.
struct Bytes {
  std::vector<uint8_t> v;
  // Appends the bytes as they lie in memory, so the numbers come out little-endian only on a
  // little-endian host. Returning *this lets a file be written as one chain of calls in file
  // order.
  Bytes& raw(const void* p, size_t n) {
    auto b = static_cast<const uint8_t*>(p);
    v.insert(v.end(), b, b + n);
    return *this;
  }
  Bytes& i32(int32_t x) { return raw(&x, 4); }
  Bytes& f32(float x) { return raw(&x, 4); }
  Bytes& f64(double x) { return raw(&x, 8); }
  // The text follows a single length byte. The value 0xFF starts the wide form below, so a short
  // string has to stay under 255 bytes.
  Bytes& str(const std::string& s) {
    const uint8_t n = static_cast<uint8_t>(s.size());  // short strings only
    raw(&n, 1);
    return raw(s.data(), s.size());
  }
  // The length counts UTF-16 units, not bytes. For u"a" the bytes are FF FE FF 01 61 00: the
  // escape byte, the mark in little-endian order, one unit, and the unit itself.
  Bytes& wstr(const std::u16string& s) {  // the capture console's wide form
    const uint8_t ff = 0xFF, n = static_cast<uint8_t>(s.size());
    const uint16_t mark = 0xFFFE;
    raw(&ff, 1).raw(&mark, 2).raw(&n, 1);
    return raw(s.data(), s.size() * 2);
  }
  // The 26-field preset record, second pixel size given apart.
  Bytes& record(const CImagingParameters& p, double secondPixelSize = -1.0, bool wide = false) {
    // Without the two strings the record has a fixed size: 11 floats, 6 integers and 3 doubles
    // make 92 bytes before them, and one double and 3 floats make 20 after them, 112 in all.
    f32(p.exposure).f32(p.gain).f32(p.gamma).f32(p.saturation).f32(p.hue);
    f32(p.gain_red).f32(p.gain_green1).f32(p.gain_green2).f32(p.gain_blue);
    f32(p.brightness).f32(p.contrast);
    i32(p.flag_a).i32(p.flag_b).i32(p.setting_a).i32(p.flip_h).i32(p.flip_v).i32(p.light_source);
    // The file holds the pixel size twice. A negative argument repeats the first value; a test
    // that needs the two to differ passes its own.
    f64(p.pixel_size).f64(secondPixelSize < 0 ? p.pixel_size : secondPixelSize).f64(p.magnification);
    if (wide) {
      // Widens the text byte by byte, which is right only for ASCII units such as "mm". A unit
      // with a micro sign takes two bytes in UTF-8 and would become two characters, so such a test
      // writes its wide strings directly.
      wstr(std::u16string(p.length_unit.begin(), p.length_unit.end()));
      wstr(std::u16string(p.area_unit.begin(), p.area_unit.end()));
    } else {
      str(p.length_unit).str(p.area_unit);
    }
    return f64(p.unit_scale).f32(p.digital_red).f32(p.digital_green).f32(p.digital_blue);
  }
  // Shortens the file from its end to imitate one that was cut off. n must not exceed the current
  // size, because the unsigned subtraction would wrap.
  Bytes& cut(size_t n) {
    v.resize(v.size() - n);
    return *this;
  }
};

// A record whose every field differs from the defaults and from the others.
CImagingParameters Distinct(int k) {
  CImagingParameters p;
  // k tells several records apart: for k = 2 the exposure is 12.5, the gain 4.25 and the auto
  // exposure target 102. Odd values of k also set flip_v and auto_exposure.
  p.exposure = 10.5f + k;
  p.gain = 2.25f + k;
  p.gamma = 0.75f;
  p.contrast = 1.5f;
  p.brightness = -3.0f - k;
  p.gain_red = 1.1f;
  p.gain_green1 = 1.2f;
  p.gain_green2 = 1.3f;
  p.gain_blue = 1.4f;
  p.digital_red = 1.5f;
  p.digital_green = 1.6f;
  p.digital_blue = 1.7f;
  p.saturation = 1.8f;
  p.hue = -20.0f;
  p.flip_h = 1;
  p.flip_v = k % 2;
  p.setting_a = 270;
  p.light_source = 4;
  p.setting_b = 2;
  p.auto_exposure = k % 2;
  p.auto_exposure_target = 100 + k;
  p.cooling = 0;
  p.pixel_size = 0.645 * (k + 1);
  p.magnification = 40.0;
  p.length_unit = "mm";
  p.area_unit = "mm2";
  p.unit_scale = 1000.0;
  p.name = "Objective " + std::to_string(k);
  p.flag_a = 0;
  p.flag_b = 7;
  return p;
}

void ExpectSameStoredFields(const CImagingParameters& a, const CImagingParameters& b) {
  // Comparing the encoded records covers all 26 stored fields at once, flips included. Cooling and
  // auto exposure lie outside the record and are compared separately; name and setting_b are not
  // compared at all.
  auto ma = Bytes().record(a).v, mb = Bytes().record(b).v;
  EXPECT_EQ(ma, mb);
  EXPECT_EQ(a.cooling, b.cooling);
  EXPECT_EQ(a.auto_exposure, b.auto_exposure);
  EXPECT_EQ(a.auto_exposure_target, b.auto_exposure_target);
}

std::vector<uint8_t> Stored(CImagingParameters p, bool extended) {
  // The archive works in memory, so the encoded bytes can be compared without a file. Serialize()
  // gives the plain record, Serializex() the longer form used for the last settings.
  CArchive ar = CArchive::ToBytes();
  EXPECT_EQ(extended ? p.Serializex(ar) : p.Serialize(ar), 1);
  return ar.Bytes();
}

}  // namespace

// ---- the record ----

TEST(ImagingParameters, StartsWithTheDefaults) {
  CImagingParameters p;
  EXPECT_EQ(p.exposure, 50.0f);
  EXPECT_EQ(p.auto_exposure_target, 155);
  EXPECT_EQ(p.cooling, 1);
  EXPECT_EQ(p.magnification, 100.0);
  EXPECT_EQ(p.length_unit, "um");
  EXPECT_EQ(p.area_unit, "um2");
  EXPECT_EQ(p.name, "Generic 100X");
  EXPECT_EQ(p.flag_a, 1);
  EXPECT_EQ(p.flag_b, 1);
  EXPECT_STREQ(pellcam::kDefaultPresetName, "Generic 100X");
}

TEST(ImagingParameters, AssignmentKeepsTheTargetsFlipsAndCopiesTheRest) {
  const CImagingParameters source = Distinct(1);
  CImagingParameters target;
  // The source has both flips set and the target only this one. After the assignment flip_h must
  // still be 0, which shows that the source's flips were not taken over.
  target.flip_v = 1;
  target = source;
  EXPECT_EQ(target.flip_h, 0);
  EXPECT_EQ(target.flip_v, 1);
  // The comparison below includes the flips, so they are copied by hand first; what remains then
  // tests the other fields.
  target.flip_h = source.flip_h;
  target.flip_v = source.flip_v;
  ExpectSameStoredFields(target, source);
  EXPECT_EQ(target.name, source.name);
  EXPECT_EQ(target.setting_b, 2);

  const CImagingParameters copy(source);  // the copy constructor copies the flips too
  EXPECT_EQ(copy.flip_h, 1);
  EXPECT_EQ(copy.flip_v, 1);
}

TEST(ImagingParameters, RecordIsStoredInTheFileOrder) {
  const CImagingParameters p = Distinct(2);
  const auto bytes = Stored(p, false);
  // 112 fixed bytes, then "mm" with its length byte (3) and "mm2" with its length byte (4), 119 in
  // total.
  EXPECT_EQ(bytes.size(), 112u + 3 + 4);
  EXPECT_EQ(bytes, Bytes().record(p).v);
  // The last-settings record adds cooling and auto exposure.
  EXPECT_EQ(Stored(p, true), Bytes().record(p).i32(0).i32(0).i32(102).v);
}

TEST(ImagingParameters, ReadingKeepsTheSecondPixelSizeAndConvertsWideText) {
  CImagingParameters written = Distinct(0);
  written.length_unit = "\xC2\xB5m";  // "µm"
  Bytes b;
  b.v.clear();
  // Wide strings carry UTF-16 units: build them from the UTF-16 text.
  b.f32(written.exposure).f32(written.gain).f32(written.gamma).f32(written.saturation).f32(written.hue);
  b.f32(written.gain_red).f32(written.gain_green1).f32(written.gain_green2).f32(written.gain_blue);
  b.f32(written.brightness).f32(written.contrast);
  b.i32(written.flag_a).i32(written.flag_b).i32(written.setting_a).i32(written.flip_h).i32(written.flip_v);
  // The two pixel sizes differ on purpose, 2.0 and then 3.0. Both are read into the same field, so
  // the later one must win.
  b.i32(written.light_source).f64(2.0).f64(3.0).f64(written.magnification);
  b.wstr(u"\u00B5m").wstr(u"\u00B5m2");
  b.f64(written.unit_scale).f32(written.digital_red).f32(written.digital_green).f32(written.digital_blue);

  CArchive ar = CArchive::FromBytes(b.v);
  CImagingParameters read;
  ASSERT_EQ(read.Serialize(ar), 1);
  EXPECT_EQ(read.pixel_size, 3.0);
  EXPECT_EQ(read.length_unit, "\xC2\xB5m");
  EXPECT_EQ(read.area_unit, "\xC2\xB5m2");
  EXPECT_EQ(read.digital_blue, written.digital_blue);
}

TEST(ImagingParameters, LastSettingsRecordMayEndAfterCooling) {
  const CImagingParameters p = Distinct(3);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
    int cooling, autoExposure, target;
  };
  // Cooling is the last part that must be there: a file ending before it gives 0, one ending after
  // it gives 1. Parts that were not read keep the defaults: cooling 1, auto exposure 0, target
  // 155. Cutting 30 bytes leaves 89 of 119, which ends inside the magnification.
  const Case cases[] = {
      {"whole", Bytes().record(p).i32(1).i32(1).i32(90).v, 1, 1, 1, 90},
      {"without auto exposure", Bytes().record(p).i32(1).v, 1, 1, 0, 155},
      {"without its target", Bytes().record(p).i32(1).i32(1).v, 1, 1, 1, 155},
      {"without cooling", Bytes().record(p).v, 0, 1, 0, 155},
      {"cut inside the record", Bytes().record(p).cut(30).v, 0, 1, 0, 155},
  };
  for (const auto& c : cases) {
    CArchive ar = CArchive::FromBytes(c.bytes);
    CImagingParameters read;
    EXPECT_EQ(read.Serializex(ar), c.result) << c.what;
    EXPECT_EQ(read.cooling, c.cooling) << c.what;
    EXPECT_EQ(read.auto_exposure, c.autoExposure) << c.what;
    EXPECT_EQ(read.auto_exposure_target, c.target) << c.what;
    EXPECT_EQ(read.exposure, p.exposure) << c.what;  // fields before the break are kept
  }
}

TEST(ImagingParameters, ValuesReadOutOfTheirRangesAreBroughtIntoThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  CImagingParameters bad;
  // Two rules are covered. Finite values outside a range go to the nearest limit, so a hue of 1000
  // becomes 360 and a light source of 9 becomes 5. NaN, infinity, and a pixel size or
  // magnification that is not positive have no useful nearest limit and fall back to the default,
  // so an infinite gain becomes 1.
  bad.exposure = nan;
  bad.gain = inf;
  bad.gamma = -2.0f;
  bad.hue = 1000.0f;
  bad.flip_h = 0x40000000;
  bad.flip_v = -0x40000000;
  bad.setting_a = -1;
  bad.light_source = 9;
  bad.pixel_size = 0.0;
  bad.magnification = -40.0;
  bad.unit_scale = std::numeric_limits<double>::infinity();
  // The three values after the record are cooling, auto exposure and its target. They are limited
  // in the same way: 7 becomes 1, -3 becomes 0 and INT32_MAX becomes 255.
  CArchive ar = CArchive::FromBytes(Bytes().record(bad).i32(7).i32(-3).i32(INT32_MAX).v);
  CImagingParameters read;
  ASSERT_EQ(read.Serializex(ar), 1);
  // Ranges and defaults of the parameter table.
  EXPECT_EQ(read.exposure, 50.0f);
  EXPECT_EQ(read.gain, 1.0f);
  EXPECT_EQ(read.gamma, 0.0f);
  EXPECT_EQ(read.hue, 360.0f);
  EXPECT_EQ(read.flip_h, 1);
  EXPECT_EQ(read.flip_v, 0);
  EXPECT_EQ(read.setting_a, 0);
  EXPECT_EQ(read.light_source, 5);
  EXPECT_EQ(read.pixel_size, 1.0);
  EXPECT_EQ(read.magnification, 100.0);
  EXPECT_EQ(read.unit_scale, 1.0);
  EXPECT_EQ(read.cooling, 1);
  EXPECT_EQ(read.auto_exposure, 0);
  EXPECT_EQ(read.auto_exposure_target, 255);
  // In range, a value is kept as stored.
  const CImagingParameters good = Distinct(2);
  CArchive same = CArchive::FromBytes(Stored(good, true));
  CImagingParameters back;
  ASSERT_EQ(back.Serializex(same), 1);
  ExpectSameStoredFields(back, good);
}

// ---- preset operations ----

// A flip of 0x40000000 overflowed the flip code at start-up and an
// auto-exposure target of INT_MAX overflowed on the convert thread.
TEST_F(CameraTest, CameraFilesWithHugeFlipsAndTargetsOpenClamped) {
  const std::filesystem::path corpus = kp::test::DataDir() / "fuzz";
  const auto lastSettings = ReadFile((corpus / "last_settings" / "flip-0x40000000.bin").string());
  const auto target = ReadFile((corpus / "last_settings" / "auto-exposure-target-int-max.bin").string());
  const auto presetList = ReadFile((corpus / "presets" / "flip-0x40000000-auto-exposure-target-int-max.bin").string());
  // Stops here if the test data is absent. With empty files the cameras would start from defaults,
  // and the checks would say nothing about large values.
  ASSERT_FALSE(lastSettings.empty());
  ASSERT_FALSE(target.empty());
  ASSERT_FALSE(presetList.empty());
  Attach("colour1m:serial=77,colour1m:serial=78");
  // The files are matched to a camera by its serial and are read during construction, so they must
  // be in place before Open(). Open() counts cameras from 1: the first has serial 77, the second
  // 78.
  WriteFile(DefaultFile(77), lastSettings);
  WriteFile(PresetsFile(77), presetList);
  WriteFile(DefaultFile(78), target);
  cam = Open(1);
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(cam->parameters.flip_h, 1);
  EXPECT_EQ(cam->parameters.flip_v, 1);
  ASSERT_EQ(cam->presets.count, 1);
  EXPECT_EQ(cam->presets.items[0].flip_h, 1);
  EXPECT_EQ(cam->presets.items[0].flip_v, 0);
  EXPECT_EQ(cam->presets.items[0].auto_exposure_target, 255);
  EXPECT_EQ(cam->Preview(0, 0, 0), 1);
  cam.reset();
  cam = Open(2);
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(cam->parameters.auto_exposure, 1);
  EXPECT_EQ(cam->parameters.auto_exposure_target, 255);
  EXPECT_EQ(cam->Preview(0, 0, 0), 1);  // auto exposure runs on the frames
}

TEST_F(CameraTest, PresetsCreatedSelectedUpdatedAndReadBackByteForByte) {
  Attach("colour1m:serial=42");
  cam = Open();
  ASSERT_FALSE(name.empty());
  // Assignment leaves the target's flips alone, so flip_h stays 0 here although Distinct(0) sets
  // it. The later checks of the stored flips depend on this.
  cam->parameters = Distinct(0);
  cam->Create_Preset("Low mag");
  EXPECT_EQ(cam->presets.count, 1);
  EXPECT_EQ(cam->presets.current, 0);
  cam->parameters.gain = 3.0f;
  cam->parameters.pixel_size = 0.1;
  cam->parameters.flip_h = 1;  // the current flips are not stored in a new preset
  cam->Create_Preset("High mag");
  ASSERT_EQ(cam->presets.count, 2);
  EXPECT_EQ(cam->presets.current, 1);
  EXPECT_EQ(cam->presets.items[1].name, "High mag");
  EXPECT_EQ(cam->presets.items[1].flip_h, 0);
  EXPECT_EQ(cam->presets.items[1].gain, 3.0f);

  cam->Select_Preset(0);
  EXPECT_EQ(cam->presets.current, 0);
  // Selecting brings back the stored gain of 2.25 in place of the 3.0 set for the second preset.
  EXPECT_EQ(cam->parameters.gain, Distinct(0).gain);
  EXPECT_EQ(cam->parameters.flip_h, 1);  // kept through the selection
  cam->parameters.gamma = 0.5f;
  // Set directly in the stored preset, so that it differs from the current flips in both
  // directions: the preset has only the vertical flip, the current parameters only the horizontal
  // one. An update that copied either flip would be noticed.
  cam->presets.items[0].flip_v = 1;
  cam->Update_Preset();
  EXPECT_EQ(cam->presets.items[0].gamma, 0.5f);
  EXPECT_EQ(cam->presets.items[0].flip_v, 1);  // the preset keeps its stored flips
  EXPECT_EQ(cam->presets.items[0].flip_h, 0);

  // Must be taken before the object is destroyed. Copying the vector uses the copy constructor,
  // which keeps the flips, so the copies match what the file will hold.
  const std::vector<CImagingParameters> made = cam->presets.items;
  cam.reset();

  // The file starts with the count, followed by a name and a record for each preset. Cooling comes
  // after all the records as a block of its own, and the auto exposure pairs after that, so an
  // older reader or a shorter file can stop between the parts.
  Bytes expected;
  expected.i32(2);
  for (const auto& p : made) expected.str(p.name).record(p);
  for (const auto& p : made) expected.i32(p.cooling);
  for (const auto& p : made) expected.i32(p.auto_exposure).i32(p.auto_exposure_target);
  const auto file = ReadFile(PresetsFile(42));
  EXPECT_EQ(file, expected.v);

  cam = Open();
  ASSERT_EQ(cam->presets.count, 2);
  EXPECT_EQ(cam->presets.current, -1);  // the selection is not stored
  for (int i = 0; i < 2; ++i) {
    ExpectSameStoredFields(cam->presets.items[i], made[i]);
    EXPECT_EQ(cam->presets.items[i].name, made[i].name);
  }
  cam.reset();
  // Loading and saving without a change must give identical bytes, or the file would drift a
  // little with each session.
  EXPECT_EQ(ReadFile(PresetsFile(42)), file);
}

TEST_F(CameraTest, CreatingAPresetKeepsTheFlipsStoredInTheOthers) {
  Attach("colour1m");
  cam = Open();
  cam->Create_Preset("A");
  cam->Create_Preset("B");
  cam->presets.items[0].flip_h = 1;
  cam->presets.items[1].flip_v = 1;
  cam->parameters.flip_h = cam->parameters.flip_v = 1;
  // Adding to the list must carry the existing presets over with their flips. Moving them by
  // assignment into fresh entries would lose the flips, because assignment keeps those of the
  // target.
  cam->Create_Preset("C");
  ASSERT_EQ(cam->presets.count, 3);
  EXPECT_EQ(cam->presets.items[0].flip_h, 1);
  EXPECT_EQ(cam->presets.items[1].flip_v, 1);
  EXPECT_EQ(cam->presets.items[2].flip_h, 0);
  EXPECT_EQ(cam->presets.items[2].flip_v, 0);
  EXPECT_EQ(cam->presets.items[0].name, "A");
  EXPECT_EQ(cam->presets.items[2].name, "C");
}

TEST_F(CameraTest, SelectingAPresetSynchronisesTheCameraEvenForABadIndex) {
  Attach("colour1m");
  cam = Open();
  CImagingParameters p = Distinct(4);
  p.light_source = 0;
  cam->parameters = p;
  cam->Create_Preset("Stored");
  // Moves the gain away from the stored 6.25, so reading 6.25 from the camera afterwards proves
  // that the selection restored it.
  cam->parameters.gain = 1.0f;
  cam->parameters.flip_v = 1;

  cam->Select_Preset(0);
  EXPECT_EQ(camtest::Property(cam->camera, KORCAM_PROP_GAIN), p.gain);
  EXPECT_EQ(camtest::Property(cam->camera, KORCAM_PROP_FLIP), 0.0f);  // current flips kept: vertical

  // Changes only the parameters, not the camera. The camera can report 4.0 later only if the
  // selection with a bad index still synchronised it.
  cam->parameters.gain = 4.0f;
  // With one preset in the list these are the index equal to the count, a negative one and one far
  // beyond the end. In all three cases the selection stays at 0.
  for (int bad : {1, -1, 99}) {  // an index equal to the count included
    camtest::SdkSpy::Get().Clear();
    cam->Select_Preset(bad);
    EXPECT_EQ(cam->presets.current, 0);
    EXPECT_EQ(cam->parameters.gain, 4.0f);
    EXPECT_EQ(camtest::Property(cam->camera, KORCAM_PROP_GAIN), 4.0f) << bad;
    // One full synchronisation makes 15 property writes, the same ones that end the construction
    // sequence. The spy was cleared just before, so earlier writes do not count.
    EXPECT_EQ(camtest::PropertyWrites(camtest::SdkSpy::Get().Calls()).size(), 15u) << bad;
  }
}

TEST_F(CameraTest, UpdatingWithoutASelectedPresetChangesNothing) {
  Attach("colour1m");
  cam = Open();
  cam->Create_Preset("One");
  // The selection is moved by hand to the two nearest invalid values: -1 for none, and later 1,
  // which equals the count. Neither may let an update reach the stored preset.
  cam->presets.current = -1;
  cam->parameters.gain = 7.0f;
  cam->Update_Preset();
  EXPECT_NE(cam->presets.items[0].gain, 7.0f);
  cam->presets.current = 1;
  cam->Update_Preset();
  EXPECT_NE(cam->presets.items[0].gain, 7.0f);
}

// ---- reading the preset list ----

TEST_F(CameraTest, PresetListFilesLoadAsFarAsTheyAreWhole) {
  const CImagingParameters a = Distinct(1), b = Distinct(2);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int count;
    // The expected values per preset. A value that the file did not supply shows its default, 1
    // for cooling and 155 for the target.
    std::vector<int> cooling;
    std::vector<int> target;
  };
  // A missing or cut trailing part keeps both presets, and the values read before the cut still
  // apply: when the second cooling value is cut, the first preset has 0 and the second the default
  // 1. A cut inside the last record also keeps that preset, but a cut in an earlier record or in a
  // name, or a count that is impossible, leaves the list empty.
  const std::vector<Case> cases = {
      {"only a zero count", Bytes().i32(0).v, 0, {}, {}},
      {"whole",
       Bytes().i32(2).str("a").record(a).str("b").record(b).i32(0).i32(1).i32(1).i32(60).i32(0).i32(70).v,
       2,
       {0, 1},
       {60, 70}},
      {"wide names, no trailing parts (the capture console's export)",
       Bytes().i32(2).wstr(u"a").record(a, -1, true).wstr(u"b").record(b, -1, true).v,
       2,
       {1, 1},
       {155, 155}},
      {"cut inside the cooling part",
       Bytes().i32(2).str("a").record(a).str("b").record(b).i32(0).i32(0).cut(2).v,
       2,
       {0, 1},
       {155, 155}},
      {"cut inside the auto exposure part",
       Bytes().i32(2).str("a").record(a).str("b").record(b).i32(0).i32(0).i32(1).i32(60).i32(1).v,
       2,
       {0, 0},
       {60, 155}},
      {"cut inside the last record",
       Bytes().i32(2).str("a").record(a).str("b").record(b).cut(20).v,
       2,
       {1, 1},
       {155, 155}},
      {"cut inside an earlier record", Bytes().i32(2).str("a").record(a).cut(20).v, 0, {}, {}},
      {"cut inside a name", Bytes().i32(2).str("a").record(a).str("bbbbbb").cut(3).v, 0, {}, {}},
      {"a count the file cannot hold", Bytes().i32(0x7FFFFFFF).str("a").record(a).v, 0, {}, {}},
      {"a negative count", Bytes().i32(-4).str("a").record(a).v, 0, {}, {}},
      {"empty file", {}, 0, {}, {}},
  };
  unsigned serial = 100;
  for (const auto& c : cases) {
    // Each case gets its own serial and therefore its own files, because destroying a camera
    // writes its settings back and the next case must not read them.
    ++serial;
    Attach("colour1m:serial=" + std::to_string(serial));
    WriteFile(PresetsFile(serial), c.file);
    cam = Open();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(cam->presets.count, c.count) << c.what;
    EXPECT_EQ(cam->presets.current, -1) << c.what;
    for (int i = 0; i < std::min<int>(c.count, static_cast<int>(c.cooling.size())); ++i) {
      EXPECT_EQ(cam->presets.items[i].cooling, c.cooling[i]) << c.what << " preset " << i;
      EXPECT_EQ(cam->presets.items[i].auto_exposure_target, c.target[i]) << c.what << " preset " << i;
    }
    if (c.count == 2) {
      EXPECT_EQ(cam->presets.items[0].name, "a") << c.what;
      EXPECT_EQ(cam->presets.items[1].name, "b") << c.what;
      // The gain stands near the start of the record, so it also shows that names and records were
      // read in step.
      EXPECT_EQ(cam->presets.items[0].gain, a.gain) << c.what;
    }
    cam.reset();
  }
}

TEST_F(CameraTest, AFailedWriteKeepsTheOldFiles) {
  // The threadsafe style runs the child as a fresh start of the test program instead of carrying
  // on from a fork, which matters in a process that may have threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a child process whose files may not grow past 200 bytes, a preset list
  // too long to write leaves the list that was there.
  auto run = [this] {
    Attach("colour1m:serial=55");
    // This file takes 4 + 5 + 119 = 128 bytes and fits under the limit of 200. With the two
    // presets added below, the new list would need 415 bytes and cannot be written whole.
    const std::vector<uint8_t> old = Bytes().i32(1).str("kept").record(Distinct(1)).v;
    WriteFile(PresetsFile(55), old);
    // Too short to be a complete last-settings record, but its content does not matter here: the
    // test only asks whether the same ten bytes are still there afterwards.
    const std::vector<uint8_t> oldDefaults(10, 0xAB);
    WriteFile(DefaultFile(55), oldDefaults);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error, which is the path under test.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{200, 200};
    setrlimit(RLIMIT_FSIZE, &limit);
    cam = Open();
    cam->Create_Preset("second");
    cam->Create_Preset("third");
    // The default record with its three extra values takes only 131 bytes and would fit. The
    // 240-character unit raises it to 369, so this write fails as well.
    cam->parameters.length_unit = std::string(240, 'u');  // makes the last settings too long
    cam.reset();
    const bool ok = ReadFile(PresetsFile(55)) == old && ReadFile(DefaultFile(55)) == oldDefaults;
    korcam_sim::set_cameras("");
    _exit(ok ? 0 : 1);  // no static destructors of the libraries' pools in the child
  };
  // The pattern is matched against the child's error output and expects the message about the
  // presets before the one about the last settings, so it also fixes the order of the two writes.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
              "could not write the preset file .*Presets-55\n.*could not write the last settings");
}
