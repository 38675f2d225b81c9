// The ".ptw" settings file: fixtures are built here from the file layout (field table with the
// version each field appears in and the value a file without it yields), independently of the
// reader and writer under test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/model/camera_settings.h"

namespace kp::capture::test {
namespace {

// The kinds of value a file holds: I32 and F32 take four bytes, U16 two, STR is a count followed
// by text, and PT is two I32 values in a row.
enum T { I32, U16, F32, STR, PT };
// One row of the layout. A file older than since does not contain the field, and loading it yields
// missing, or def when missing is NaN. Field 23, for example, appears in version 11 with default
// 0, yet a version 10 file yields 1.
struct Field {
  int num;
  T type;
  int since;
  double def;  // default (strings: see defStr)
  const char* defStr;
  double missing;  // value when the file's version lacks the field; NAN: the default
};
// NaN marks "no separate value" because 0 and 1 are real substitutes in the table. It must be
// tested with isnan, since NaN compares unequal to itself.
constexpr double D = __builtin_nan("");

// Fields 2 .. 113 in file order (75 and 76 repeat 47 and 46; 85 moves in version 6).
const std::vector<Field>& Fields() {
  // Rows must stay in file order without gaps: Build writes them in sequence and finds field n at
  // index n - 2. A new field needs its row at the end, with the version that introduces it.
  static const std::vector<Field> f = {
      {2, I32, 1, 0, nullptr, D},      {3, F32, 1, 30, nullptr, D},     {4, F32, 1, 2, nullptr, D},
      {5, F32, 1, 1, nullptr, D},      {6, F32, 1, 1, nullptr, D},      {7, F32, 1, 1.5, nullptr, D},
      {8, F32, 1, 2, nullptr, D},      {9, F32, 1, 1, nullptr, D},      {10, F32, 1, 0, nullptr, D},
      {11, F32, 1, 1.5, nullptr, D},   {12, F32, 1, 0, nullptr, D},     {13, F32, 1, 0, nullptr, D},
      {14, I32, 1, 640, nullptr, D},   {15, I32, 1, 480, nullptr, D},   {16, U16, 1, 0, nullptr, D},
      {17, U16, 1, 0, nullptr, D},     {18, U16, 1, 0, nullptr, D},     {19, U16, 1, 0, nullptr, D},
      {20, I32, 1, 0, nullptr, D},     {21, I32, 1, 0, nullptr, D},     {22, I32, 1, 0, nullptr, D},
      {23, I32, 11, 0, nullptr, 1},    {24, I32, 1, 1, nullptr, D},     {25, I32, 1, 640, nullptr, D},
      {26, I32, 1, 480, nullptr, D},   {27, U16, 1, 0, nullptr, D},     {28, U16, 1, 0, nullptr, D},
      {29, U16, 1, 0, nullptr, D},     {30, U16, 1, 0, nullptr, D},     {31, I32, 1, 0, nullptr, D},
      {32, I32, 1, 0, nullptr, D},     {33, F32, 1, 0, nullptr, D},     {34, F32, 1, 14, nullptr, D},
      {35, I32, 1, 0, nullptr, D},     {36, I32, 1, 255, nullptr, D},   {37, I32, 1, 255, nullptr, D},
      {38, I32, 1, 255, nullptr, D},   {39, I32, 1, 0, nullptr, D},     {40, I32, 1, 0, nullptr, D},
      {41, I32, 12, 0, nullptr, D},    {42, I32, 1, 0, nullptr, D},     {43, I32, 1, 0, nullptr, D},
      {44, I32, 1, 0, nullptr, D},     {45, I32, 1, 0, nullptr, D},     {46, STR, 1, 0, "", D},
      {47, STR, 1, 0, "", D},          {48, I32, 1, 0, nullptr, D},     {49, I32, 1, 1, nullptr, D},
      {50, F32, 1, 1, nullptr, D},     {51, I32, 2, 0, nullptr, D},     {52, I32, 3, 0, nullptr, 1},
      {53, STR, 3, 0, "*.bmp", D},     {54, I32, 3, 0, nullptr, D},     {55, F32, 3, 100, nullptr, D},
      {56, I32, 4, 0, nullptr, D},     {57, STR, 4, 0, "", D},          {58, I32, 4, 15, nullptr, D},
      {59, I32, 4, 1, nullptr, D},     {60, I32, 10, 0, nullptr, 0},    {61, I32, 10, 0, nullptr, 0},
      {62, I32, 10, 1, nullptr, 0},    {63, STR, 4, 0, "", D},          {64, STR, 4, 0, "", D},
      {65, I32, 4, 0, nullptr, D},     {66, I32, 5, 0, nullptr, D},     {67, F32, 5, 127, nullptr, D},
      {68, I32, 5, 0, nullptr, D},     {69, I32, 5, 0, nullptr, D},     {70, I32, 5, 0, nullptr, D},
      {71, I32, 5, 4, nullptr, D},     {72, STR, 5, 0, "", D},          {73, I32, 5, 0, nullptr, D},
      {74, PT, 6, 0, nullptr, D},      {75, STR, 6, 0, "", D},          {76, STR, 6, 0, "", D},
      {77, I32, 6, 0, nullptr, D},     {78, I32, 6, 1, nullptr, 0},     {79, F32, 6, 50, nullptr, D},
      {80, I32, 6, 0, nullptr, 0},     {81, I32, 6, 0, nullptr, 0},     {82, I32, 6, 0, nullptr, D},
      {83, I32, 6, 0, nullptr, D},     {84, I32, 6, 0, nullptr, D},     {85, I32, 6, 0, nullptr, D},
      {86, I32, 7, 0, nullptr, 0},     {87, I32, 7, 0, nullptr, 0},     {88, I32, 7, 255, nullptr, 255},
      {89, I32, 7, 50, nullptr, 125},  {90, I32, 7, 50, nullptr, 125},  {91, I32, 7, 255, nullptr, 255},
      {92, I32, 7, 0, nullptr, 0},     {93, I32, 7, 0, nullptr, 0},     {94, I32, 7, 239, nullptr, 239},
      {95, I32, 7, 239, nullptr, 239}, {96, I32, 7, 239, nullptr, 239}, {97, I32, 7, 255, nullptr, 255},
      {98, I32, 7, 255, nullptr, 255}, {99, I32, 7, 255, nullptr, 255}, {100, I32, 7, 0, nullptr, D},
      {101, I32, 7, 0, nullptr, D},    {102, I32, 7, 239, nullptr, D},  {103, I32, 7, 255, nullptr, D},
      {104, STR, 7, 0, "*.ptw", D},    {105, I32, 7, 0, nullptr, D},    {106, I32, 7, 0, nullptr, D},
      {107, F32, 8, 1, nullptr, D},    {108, PT, 8, 0, nullptr, D},     {109, I32, 12, 1, nullptr, D},
      {110, I32, 12, 100, nullptr, 0}, {111, I32, 12, 100, nullptr, 0}, {112, I32, 12, 0, nullptr, D},
      {113, I32, 12, 0, nullptr, D},
  };
  return f;
}

constexpr int32_t kCameraId = 453;

// A file's value of field n (distinct for every field; the camera id and colour format must match
// the camera the test loads on).
double Value(int n) {
  // The id in the file equals the one the tests pass to Load, so no question about a different
  // camera comes up.
  if (n == 2) return kCameraId;
  if (n == 23) return 1;
  // Fields with a range the reader keeps: distinct values inside it.
  if (n == 16 || n == 18 || n == 27 || n == 29) return n % 8 + 1;  // sub-sampling 1 .. 8
  if (n == 22) return 1;                                         // pixel format
  if (n == 24) return 3;                                         // pixel-shift index
  if (n == 49) return 9;                                         // averaging count
  if (n == 79) return 79;                                        // alpha percent
  // Fields 80 and 81 become 1 and 2, which are distinct and within the upper bound of 2 that the
  // range test expects for overlayVertical.
  if (n == 80 || n == 81) return n - 79;                         // placements
  // Adding 100 keeps these distinct and below 256: field 36 becomes 136 and field 103 becomes 203.
  // With 1000 added, the reader would clamp them to 255 and a mix-up between two fields would go
  // unseen.
  if ((n >= 36 && n <= 38) || n == 67 || (n >= 88 && n <= 103)) return n + 100;  // 8-bit values
  // The number reveals its field: 1014 can come from field 14 alone, so two swapped fields change
  // the bytes.
  return n + 1000;
}
std::string StrValue(int n) {
  // The repeats are crossed: 75 carries the text of 47 and 76 that of 46.
  if (n == 75) return StrValue(47);
  if (n == 76) return StrValue(46);
  return "s" + std::to_string(n) + "\xC3\xA9";  // ends in e-acute
}

// Builds file contents by appending raw values without padding. Numbers go in with the byte order
// of the machine running the test.
class Bytes {
 public:
  std::string b;
  void I(int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }
  void U(uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); }
  void F(float v) { b.append(reinterpret_cast<const char*>(&v), 4); }
  // Writes a count, the text and a terminator. From version 9 each code unit takes two bytes,
  // before that one, while the count is in units either way.
  void S(const std::string& utf8, int version) {
    // The test strings are ASCII plus one e-acute (U+00E9): 0xE9 in both encodings' code unit.
    std::vector<uint16_t> units;
    for (size_t i = 0; i < utf8.size(); ++i) {
      if (static_cast<unsigned char>(utf8[i]) == 0xC3) {
        // Joins the two UTF-8 bytes into one unit: 0xA9 + 0x40 = 0xE9. The increment skips the
        // second byte, which would otherwise be added again as a character of its own.
        units.push_back(static_cast<unsigned char>(utf8[++i]) + 0x40);
      } else {
        units.push_back(static_cast<unsigned char>(utf8[i]));
      }
    }
    // The count includes the terminator: "s46" plus e-acute is four units, so 5 is written.
    I(static_cast<int32_t>(units.size()) + 1);
    for (uint16_t u : units) {
      if (version >= 9)
        U(u);
      else
        b.push_back(static_cast<char>(u));
    }
    if (version >= 9)
      U(0);
    else
      b.push_back('\0');
  }
};

// The file of `version` holding the test values; with asLoaded, the version 12 file those settings
// give once loaded (missing fields substituted).
std::string Build(int version, bool asLoaded = false) {
  // Two versions are at work: layout decides which fields are written and how they are encoded,
  // version decides which fields have a test value and which a substitute. They differ only with
  // asLoaded, where Build(1, true) is a version 12 file whose later fields hold substitutes.
  Bytes out;
  const int layout = asLoaded ? 12 : version;
  out.I(layout);
  auto put = [&](const Field& f) {
    const bool present = f.since <= version;
    // Field 89 came with version 7, so from version 6 it yields its missing value 125, not the
    // default 50. Field 79 came with version 6 and has no missing value, so version 5 yields the
    // default 50.
    double v = present ? Value(f.num) : (std::isnan(f.missing) ? f.def : f.missing);
    if (f.num == 4 && !present) v = 2;  // the doubled default gain
    switch (f.type) {
      case I32:
        out.I(static_cast<int32_t>(v));
        break;
      case U16:
        out.U(static_cast<uint16_t>(v));
        break;
      case F32:
        // Up to version 5 field 50 is an integer percentage: the test value 1050 is stored as
        // 105000. From version 6 it is a float holding 1050 itself. Both take four bytes, so a
        // reader that confuses them stays aligned and gets a wrong number.
        if (f.num == 50 && layout <= 5)
          out.I(static_cast<int32_t>(v * 100));  // percent
        else
          out.F(static_cast<float>(v));
        break;
      case STR:
        // Fields 75 and 76 are written as copies of 47 and 46, which every version holds.
        out.S(present || f.num == 75 || f.num == 76 ? StrValue(f.num) : f.defStr, layout);
        break;
      case PT:
        // The second coordinate is the negated field number, which shows up swapped coordinates as
        // well as lost signs. A point the file lacks becomes 0, 0.
        out.I(present ? f.num : 0);
        out.I(present ? -f.num : 0);
        break;
    }
  };
  for (const Field& f : Fields()) {
    // A field newer than the layout takes no space at all, so everything after it moves forward.
    if (f.since > layout) continue;
    // In version 6 field 85 stands directly after field 74. It is skipped at its numeric place and
    // written early by the line after put, so it appears once.
    if (f.num == 85 && layout == 6) continue;
    put(f);
    if (f.num == 74 && layout == 6) put(Fields()[85 - 2]);
  }
  return out.b;
}

// Gives each test a folder named after it, so files of the same name in different tests do not
// collide. The folder is removed with its contents afterwards.
struct CameraSettingsTest : ::testing::Test {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("kp_ptw_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const auto p = dir / name;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the returned path is used. Writing the same name again replaces the contents.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
};

TEST_F(CameraSettingsTest, NewestVersionRoundTripsEveryField) {
  CCameraSettings s;
  ASSERT_EQ(s.Load(Write("v12.ptw", Build(12)), 1, kCameraId, 1.0f), 1);
  EXPECT_FLOAT_EQ(s.gain, 502.0f);  // stored doubled (1004), halved on reading
  EXPECT_EQ(s.overlayPath, StrValue(47));
  EXPECT_EQ(s.mainPosition, (SettingsPoint{74, -74}));
  // Comparing with bytes built from the table, not with the object's own output, catches a field
  // that reader and writer both misplace in the same way.
  EXPECT_EQ(s.ToBytes(), Build(12));
  const std::string out = (dir / "out.ptw").string();
  ASSERT_EQ(s.Save(out), 1);
  CCameraSettings back;
  ASSERT_EQ(back.Load(out, 1, kCameraId, 1.0f), 1);
  EXPECT_EQ(back.ToBytes(), Build(12));
  // A successful load makes the loaded file the current path, and the path is not part of the
  // compared bytes.
  EXPECT_EQ(back.path, out);
}

TEST_F(CameraSettingsTest, EveryOlderVersionLoadsWithItsSubstitutions) {
  // Version 12 is covered by the round trip above. Each older file is loaded into a fresh object,
  // so no value can carry over from the version before.
  for (int version = 1; version <= 11; ++version) {
    SCOPED_TRACE(version);
    CCameraSettings s;
    ASSERT_EQ(s.Load(Write("old.ptw", Build(version)), 1, kCameraId, 1.0f), 1);
    // The settings are always written in the version 12 layout, so the expected bytes are the old
    // file's values plus the substitutes for what it lacks.
    EXPECT_EQ(s.ToBytes(), Build(version, true));
  }
}

TEST_F(CameraSettingsTest, VersionOneSpecifics) {
  // Zoom stored as percent 150; keep on top and the saturation ramp substituted.
  std::string v1 = Build(1);
  CCameraSettings s;
  // Field 50 sits after the 46 fields before it: find it by its test value 1050 x 100.
  const int32_t stored = 105000;
  // The search is for the four raw bytes of 105000, which avoids working out an offset by hand
  // from the mixed field sizes.
  const size_t at = v1.find(std::string(reinterpret_cast<const char*>(&stored), 4));
  ASSERT_NE(at, std::string::npos);
  const int32_t percent = 150;
  v1.replace(at, 4, reinterpret_cast<const char*>(&percent), 4);
  ASSERT_EQ(s.Load(Write("v1.ptw", v1), 0, kCameraId, 1.0f), 1);
  EXPECT_FLOAT_EQ(s.previewZoom, 1.5f);
  EXPECT_EQ(s.keepOnTop, 1);
  // 125 is the substitute for a file without the ramp fields. The layout's default for the same
  // field is 50, so this shows which of the two was used.
  EXPECT_EQ(s.rampStart[1], 125);
  EXPECT_EQ(s.rampEnd[0], 255);
  EXPECT_EQ(s.alphaFromValue, 0);
  EXPECT_EQ(s.overlayPath, StrValue(47));  // 8-bit text read as Windows-1252
}

TEST_F(CameraSettingsTest, VersionTenColourGainsReplacedOnlyOnColourCameras) {
  // All four colour gains stored as 0.
  auto zeroGains = [] {
    std::string b = Build(10);
    // Fields 5 .. 8 follow version, id, exposure and gain: offset 16.
    std::memset(b.data() + 16, 0, 16);
    return b;
  };
  CCameraSettings colour;
  ASSERT_EQ(colour.Load(Write("c.ptw", zeroGains()), 0, kCameraId, 1.0f), 1);
  // Zero gains from this version give way to the layout's defaults for fields 5 to 8: 1, 1, 1.5
  // and 2.
  EXPECT_FLOAT_EQ(colour.green1Gain, 1.0f);
  EXPECT_FLOAT_EQ(colour.green2Gain, 1.0f);
  EXPECT_FLOAT_EQ(colour.redGain, 1.5f);
  EXPECT_FLOAT_EQ(colour.blueGain, 2.0f);
  // A version 10 file has no colour format, since field 23 starts with version 11. The result
  // follows the last argument of Load: 1 for the colour camera here, 0 for the monochrome one
  // below.
  EXPECT_EQ(colour.colourFormat, 1);
  CCameraSettings mono;
  ASSERT_EQ(mono.Load(Write("m.ptw", zeroGains()), 0, kCameraId, 0.0f), 1);
  // With a colour argument of 0 the stored zeros stay as they are.
  EXPECT_FLOAT_EQ(mono.redGain, 0.0f);
  EXPECT_EQ(mono.colourFormat, 0);
}

// A load is all or nothing: it returns 0 and leaves both the fields and the path as they were,
// even when the file breaks off after many readable fields.
TEST_F(CameraSettingsTest, RefusedFilesChangeNothing) {
  std::string wrongVersion = Build(12);
  const int32_t v13 = 13;
  std::memcpy(wrongVersion.data(), &v13, 4);
  std::string hugeString = Build(12);
  // The first string (field 46) follows 45 fixed fields: 4 x 4 u16 ... find its count 6 ("s46e" + 0).
  const int32_t count = 6;
  const size_t at = hugeString.find(std::string(reinterpret_cast<const char*>(&count), 4) + "s");
  // Version 12 text has two-byte units, so the count is followed by "s" and a zero byte. A count
  // of 6 stands for five units and the terminator, as in "s104" with e-acute.
  const size_t at16 = hugeString.find(std::string(reinterpret_cast<const char*>(&count), 4) + std::string("s\0", 2));
  ASSERT_NE(at16, std::string::npos);
  (void)at;
  std::string tooLong = hugeString;
  // One above the largest count accepted. As the count includes the terminator, 250 allows 249
  // characters, the length Save cuts to.
  const int32_t big = 251;
  std::memcpy(tooLong.data() + at16, &big, 4);
  std::string negative = hugeString;
  const int32_t minus = -3;
  std::memcpy(negative.data() + at16, &minus, 4);
  // The colour value goes to Load as its last argument. The message flag tells whether the refusal
  // is reported to the user or is silent.
  struct Case {
    const char* what;
    std::string bytes;
    float colour;
    bool message;
  };
  // The first 8 bytes are version and model id, so "header only" passes the id comparison and
  // fails at the next field. Removing 2 bytes leaves half of the last I32. The final case uses
  // version 11, the first to store a colour format: 1 in the file against a camera with colour 0.
  const Case cases[] = {
      {"empty", "", 1.0f, true},
      {"header only", Build(12).substr(0, 8), 1.0f, true},
      {"cut in the middle", Build(12).substr(0, 200), 1.0f, true},
      {"cut before the last field", Build(12).substr(0, Build(12).size() - 2), 1.0f, true},
      {"version 13", wrongVersion, 1.0f, true},
      {"string count above 250", tooLong, 1.0f, true},
      {"negative string count", negative, 1.0f, true},
      {"colour format of a colour camera on a mono camera", Build(11), 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCameraSettings s;
    s.path = "before.ptw";
    // A value other than the default, so that a failed load which resets the settings is noticed
    // as well as one that half fills them.
    s.previewExposure = 77.0f;
    std::vector<std::string> messages;
    s.message = [&](const std::string& t, const std::string&) { messages.push_back(t); };
    // The snapshot covers the stored fields but not the path, which is why the path is checked
    // separately.
    const std::string before = s.ToBytes();
    EXPECT_EQ(s.Load(Write("bad.ptw", c.bytes), 1, kCameraId, c.colour), 0);
    EXPECT_EQ(s.ToBytes(), before);
    EXPECT_EQ(s.path, "before.ptw");
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "The settings file you are trying to load is not valid.");
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
  CCameraSettings s;
  s.path = "before.ptw";
  EXPECT_EQ(s.Load((dir / "missing.ptw").string(), 1, kCameraId, 1.0f), 0);
  EXPECT_EQ(s.path, "before.ptw");
}

// Out-of-range numbers do not make a file invalid. The load succeeds and each value moves to the
// nearest bound, while values that are not finite have no meaningful bound and become the default.
TEST_F(CameraSettingsTest, ValuesOutsideTheirRangesAreBroughtIntoThem) {
  // Written as they stand by the writer (checked against the layout above), then read back.
  CCameraSettings out;
  out.cameraId = kCameraId;
  out.colourFormat = 1;
  out.previewWidth = -5;
  out.captureHeight = INT32_MAX;
  out.previewX = INT32_MIN;
  // 0xFFFF is the largest U16. It must be read as 65535 and come down to 8, since read as signed
  // it would be -1 and end up at the lower bound.
  out.previewSubX = 0xFFFF;
  out.captureSubY = 9;
  out.previewPixelFormat = 7;
  out.pixelShiftIndex = -2;
  out.averagingCount = 0;
  out.wbGreen = 0x40000000;
  out.rampEnd[2] = -1;
  out.bandHigh[0] = 256;
  out.overlayVertical = 3;
  out.livePreviewWidth = -100;
  out.aeTarget = 2147483647.0f;
  out.alphaPercent = -0.5f;
  // An ordinary comparison with NaN is false, so a clamp made of plain comparisons would let it
  // through. It needs its own test for finiteness.
  out.previewExposure = NAN;
  out.gain = INFINITY;
  out.hue = -INFINITY;
  CCameraSettings in;
  // LoadBytes takes the contents directly, so this test needs no file.
  ASSERT_EQ(in.LoadBytes(out.ToBytes(), "range.ptw", 1, kCameraId, 1.0f), 1);
  EXPECT_EQ(in.previewWidth, 0);
  // The upper bound for this size is 65536, and INT32_MAX is brought down to it.
  EXPECT_EQ(in.captureHeight, 65536);
  EXPECT_EQ(in.previewX, 0);
  EXPECT_EQ(in.previewSubX, 8);
  EXPECT_EQ(in.captureSubY, 8);
  EXPECT_EQ(in.previewPixelFormat, 1);
  EXPECT_EQ(in.pixelShiftIndex, 0);
  EXPECT_EQ(in.averagingCount, 1);
  EXPECT_EQ(in.wbGreen, 255);
  EXPECT_EQ(in.rampEnd[2], 0);
  EXPECT_EQ(in.bandHigh[0], 255);
  EXPECT_EQ(in.overlayVertical, 2);
  EXPECT_EQ(in.livePreviewWidth, 0);
  EXPECT_EQ(in.aeTarget, 255.0f);
  EXPECT_EQ(in.alphaPercent, 0.0f);
  EXPECT_EQ(in.previewExposure, 30.0f);  // the defaults of the layout
  // Gain is stored doubled: the layout's default of 2 corresponds to 1.0 in the settings.
  EXPECT_EQ(in.gain, 1.0f);
  EXPECT_EQ(in.hue, 0.0f);
}

TEST_F(CameraSettingsTest, OtherCameraIsAskedFirstAndYesBringsEveryFieldTheModelIdIncluded) {
  std::string other = Build(12);
  const int32_t otherId = 431;
  // The model id is the second four-byte value, directly after the version, hence offset 4.
  std::memcpy(other.data() + 4, &otherId, 4);
  const std::string path = Write("other.ptw", other);
  std::vector<std::string> order;
  CCameraSettings s;
  s.cameraId = kCameraId;
  s.previewWidth = 1024;
  // Both callbacks append to the same list, so it shows the order of questions and messages.
  // Answering false stops the load with result 0 and no further message.
  s.askYesNo = [&](const std::string& t) {
    order.push_back(t);
    return false;
  };
  s.message = [&](const std::string& t, const std::string&) { order.push_back(t); };
  EXPECT_EQ(s.Load(path, 1, kCameraId, 1.0f), 0);
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0],
            "The PTW file you are loading was generated by a different camera model.\nThis may result in unstable "
            "camera settings. Do you wish to proceed?");
  EXPECT_EQ(s.cameraId, kCameraId);
  EXPECT_EQ(s.previewWidth, 1024);
  // Yes: the file's fields, the model id and the other sensor's formats included.
  s.askYesNo = [&](const std::string& t) {
    order.push_back(t);
    return true;
  };
  ASSERT_EQ(s.Load(path, 1, kCameraId, 1.0f), 1);
  // After a yes the id from the file replaces the connected camera's id in the settings.
  EXPECT_EQ(s.cameraId, otherId);
  EXPECT_EQ(s.previewWidth, 1014);  // field 14
  EXPECT_EQ(s.captureWidth, 1025);  // field 25
  EXPECT_FLOAT_EQ(s.previewExposure, 1003.0f);
  // Every field came in: the settings write back the file byte for byte.
  EXPECT_EQ(s.ToBytes(), other);
  // Version 13 from another camera: the question first, then the refusal.
  std::memcpy(other.data(), "\x0D\0\0\0", 4);
  order.clear();
  EXPECT_EQ(s.Load(Write("o13.ptw", other), 1, kCameraId, 1.0f), 0);
  // The settings now hold id 431 like the file, yet the question still comes: the file is compared
  // with the id passed to Load, not with the stored one. The version is refused after the answer.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[1], "The settings file you are trying to load is not valid.");
}

// An unsuitable path does not refuse the file: that one field is emptied and the load still
// returns 1.
TEST_F(CameraSettingsTest, StoredPathsThatCannotServeAsWriteLocationsAreDropped) {
  CCameraSettings s;
  // The ".." steps are what makes this path unsuitable.
  s.moviePath = "/data/../../etc/movie.avi";
  // The literal is split so that the escape ends after 01. Written in one piece, "\x01b" would be
  // read as a single character. The control character is what gets this prefix dropped.
  s.autoSavePrefix = std::string(
      "/tmp/a\x01"
      "b");
  s.lastStillPath = "/home/user/shots/*.bmp";
  s.cameraId = kCameraId;
  s.colourFormat = 1;
  const std::string path = Write("paths.ptw", s.ToBytes());
  CCameraSettings back;
  ASSERT_EQ(back.Load(path, 1, kCameraId, 1.0f), 1);
  EXPECT_EQ(back.moviePath, "");
  EXPECT_EQ(back.autoSavePrefix, "");
  // The wildcard in the last name is kept, so the check must not treat "*" as a forbidden
  // character.
  EXPECT_EQ(back.lastStillPath, "/home/user/shots/*.bmp");
}

TEST_F(CameraSettingsTest, SaveCreatesFoldersAndReportsFailureWithoutHarm) {
  CCameraSettings s;
  s.cameraId = kCameraId;
  const std::string deep = (dir / "a" / "b" / "c.ptw").string();
  // Neither folder "a" nor "b" exists yet, so Save has to create both levels.
  ASSERT_EQ(s.Save(deep), 1);
  EXPECT_EQ(s.path, deep);
  // A folder that cannot be made: 0, the path stays.
  const std::string blocked = Write("file", "x") + "/sub/d.ptw";
  EXPECT_EQ(s.Save(blocked), 0);
  EXPECT_EQ(s.path, deep);
  // Overlong strings are cut to 249 characters.
  s.moviePath = std::string(400, 'm');
  ASSERT_EQ(s.Save(deep), 1);
  CCameraSettings back;
  s.colourFormat = 0;
  ASSERT_EQ(back.Load(deep, 1, kCameraId, 0.0f), 1);
  EXPECT_EQ(back.moviePath, std::string(249, 'm'));
}

}  // namespace
}  // namespace kp::capture::test
