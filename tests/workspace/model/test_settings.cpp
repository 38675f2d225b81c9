/*
 * Checks that the program's settings survive the trip through a profile file, that absent keys
 * give defaults, and that stored values outside their range are brought back into it. LoadSettings
 * and SaveSettings move values between the CKp9Settings model, the profile and a set of optional
 * live objects: the look-up table, the bitmap overlay and two callbacks. Camera settings and some
 * single keys have load and save functions of their own. The fixture gives each test its own
 * profile file and resets the count colours, which are global. The last tests cover the tag logo,
 * partly with a bitmap built in memory.
 */
#include "workspace/model/settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "image/render.h"
#include "pellcam/bitmap_overlay.h"
#include "pellcam/live_lut.h"
#include "platform/system/profile.h"
#include "support/test_env.h"
#include "workspace/model/data_paths.h"

namespace {

namespace fs = std::filesystem;
using kp::CKp9Settings;

// The count colours expected from an empty profile. The loops below run over 13 entries, so the
// size has to match the number of COLOR_ keys.
constexpr uint32_t kDefaultColors[13] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00,
                                         0x000080, 0x008000, 0x800000, 0x008080, 0x800080, 0x808000};

// The count colours are held behind SetCountColor and not in the model, so a test that changes
// them would otherwise affect the next one.
void ResetCountColors() {
  for (int i = 0; i < 13; ++i) kp::SetCountColor(i, kDefaultColors[i]);
}

// Works only while a test is running, because current_test_info() is null outside one. The
// fixture's constructor may call it, since the test is already current by then.
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A profile that was not written reads as an empty string.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of one section of an INI text, without the header line.
std::vector<std::string> SectionLines(const std::string& ini, const std::string& section) {
  std::vector<std::string> lines;
  std::istringstream in(ini);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // Accepts files with CRLF line ends as well; a CR left on the line would make both the header
    // test and the later comparisons fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // The header must match exactly, case included. Any other header turns the flag off, so
      // lines of the next section are not collected.
      inside = line == "[" + section + "]";
      continue;
    }
    if (inside && !line.empty()) lines.push_back(line);
  }
  return lines;
}

// The curve value for a stored point k of 0 to 255, divided as double and then narrowed to float.
// Tests that compare loaded curves exactly depend on the loader reaching the same float.
float Frac(int k) { return static_cast<float>(k / 255.0); }

// The fifteen curve values of a live table, red, green, blue: invert, x1, y1, x2, y2.
std::vector<float> LutValues(pellcam::CLiveLut& lut) {
  int ri, gi, bi;
  float v[12];
  // Get writes through its pointers, one flag and four curve values for each colour. The returned
  // list keeps that order, so two tables can be compared as vectors.
  lut.Get(&ri, &v[0], &v[1], &v[2], &v[3], &gi, &v[4], &v[5], &v[6], &v[7], &bi, &v[8], &v[9], &v[10], &v[11]);
  return {static_cast<float>(ri), v[0], v[1], v[2],  v[3], static_cast<float>(gi), v[4], v[5], v[6], v[7],
          static_cast<float>(bi), v[8], v[9], v[10], v[11]};
}

// The seed changes the line width, the line colour and the font height, so two styles stored under
// each other's section would be noticed. For seed 2 they are 5, 0x102032 and -132. The other
// fields are the same for every seed.
kp::AnnotationStyle OddStyle(int seed) {
  kp::AnnotationStyle s;
  s.round = 0;
  s.shine = 0;
  s.line_width = 3 + seed;
  s.line_style = 4;
  s.line_color = 0x102030u + static_cast<uint32_t>(seed);
  s.fill_color = 0x405060;
  s.arrow_head_width = 12;
  s.arrow_head_style = 2;
  s.arrow_tail_width = 14;
  s.arrow_tail_style = 3;
  s.font.height = -130 - seed;
  s.font.width = 7;
  s.font.escapement = 900;
  s.font.orientation = 900;
  s.font.weight = 700;
  s.font.italic = 1;
  s.font.underline = 1;
  s.font.strike_out = 1;
  s.font.char_set = 238;
  s.font.out_precision = 3;
  s.font.clip_precision = 2;
  s.font.quality = 5;
  s.font.pitch_and_family = 34;
  s.font.face_name = "DejaVu Serif";
  s.text_color = 0x00AA55;
  s.text_bound = 2;
  s.text_align = 2;
  return s;
}

// A model in which every stored field differs from its default, with values
// that survive the stored encodings exactly.
CKp9Settings NonDefault() {
  CKp9Settings s;
  // The order is x1, y1, x2, y2 for red, green and blue, then the three invert flags and the
  // channel. The channel is not 0 because channel 0 links the curves, and loading would average
  // these different values.
  s.lut = {Frac(10), Frac(20), Frac(200), Frac(230), Frac(5), Frac(0), Frac(250), Frac(240),
           Frac(30), Frac(60), Frac(190), Frac(255), 1,       0,       1,         2};
  s.bitmap_overlay = {1, 1, 3, "/opt/logo/overlay.bmp"};
  // Each entry is a multiple of 0x010203, up to 13 times, so the three bytes stay different and do
  // not carry into each other: the last entry is 0x0D1A27.
  for (int i = 0; i < 13; ++i) s.color_table.color[i] = 0x010203u * static_cast<uint32_t>(i + 1);
  s.crosshairs.show = 1;
  s.capture_options = {3, 2, 2, 1000042, "/data/captures/", "Slide", "tif", 0, 0, 1, 1, 1, 1, 1};
  s.grid = {5, 6, 24, 7, 8, 32};
  s.increments = {4, 8, 12};
  s.still_ffc.radius = 64;
  // The three factors are whole percentages (125, 250 and 75) and exact in binary, so storing them
  // as integers loses nothing.
  s.unsharp = {25, 1.25f, 2.5f, 0.75f};
  s.sac.parameter = 150;
  s.print_options = {12, 34, 1.5, 1, 1};
  // Nine flags, all off because their default is on, then nine labels that all differ, so that two
  // exchanged keys show up.
  s.measure_options = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, "ang:", "tot:", "avg:", "rad:", "dia:", "ar:", "per:", "cal:", "ca:", 4, 1};
  for (int i = 0; i < kp::kAnnotationStyles; ++i) s.annotation_styles[i] = OddStyle(i);
  s.project.full_path = 0;
  s.project.hide_inactive = 0;
  s.project.project_enable = 0;
  s.project.project_string = "Liver";
  s.project.user_enable = 0;
  s.project.user_string = "Ana";
  s.project.title_enable = 0;
  s.project.title_string = "Section 4";
  s.project.overlay_enable = 0;
  s.project.filename = 0;
  s.project.date_enable = 0;
  s.project.date_format = 1;
  s.project.time_enable = 0;
  s.project.time_format = 1;
  // The coefficients of the second stain run from 1 to 9, so a wrong order within a record is
  // caught, not only a wrong value.
  s.stains = {{"Eosin", {90, 5, 5, 10, 80, 10, 0, 0, 100}}, {"Hematoxylin", {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  kp::ChannelSettings c;
  c.wide_field = 1;
  c.fluorophore = "DAPI";
  c.ex = 358;
  c.em = 461;
  c.display_name = "Nuclei";
  c.display_color = 0xFF0000;
  c.exposure_time = 120500;
  c.gain = 2000;
  c.x_offset = -12;
  c.y_offset = 7;
  c.input_channel = 2;
  c.hide_channel = 1;
  c.adjust_black = 1;
  c.adjust_white = 1;
  c.hide_display_color = 1;
  c.treat_as_monochrome = 1;
  c.lower_bound = {10, 20, 30};
  c.upper_bound = {60000, 50000, 40000};
  // Off here because a channel is in use by default.
  c.use = 0;
  // The second channel sets two names and leaves the rest at its defaults, so values of the first
  // record must not spill over into it.
  kp::ChannelSettings d;
  d.fluorophore = "FITC";
  d.display_name = "Green";
  s.channels = {c, d};
  s.operation.screen_gamma = 180;
  return s;
}

class SettingsTest : public ::testing::Test {
 protected:
  // The profile is named after the test, so tests do not read each other's keys.
  SettingsTest() : profile_("settings-" + TestName()) {}
  void SetUp() override {
    // A file left by an earlier run would supply values where the tests expect defaults.
    fs::remove(profile_.Path());
    ResetCountColors();
  }
  void TearDown() override { ResetCountColors(); }

  std::string Ini() const { return ReadText(profile_.Path()); }

  kp::sys::Profile profile_;
};

// ------------------------------------------------------------ defaults

TEST_F(SettingsTest, EmptyProfileGivesEveryDefault) {
  // Start from a model and live objects holding other values, so that every
  // default is one the loader set.
  CKp9Settings s = NonDefault();
  // The stain list starts empty, but the two channels stay, so the channel count of 0 expected
  // below has to come from the loader.
  s.stains.clear();
  pellcam::CLiveLut lut;
  lut.channel = 2;
  pellcam::CBitmapOverlay overlay;
  overlay.on_preview = overlay.on_capture = 1;
  overlay.placement = 4;
  for (int i = 0; i < 13; ++i) kp::SetCountColor(i, 0x777777);
  // -1 is not a gamma the loader could pass, so the expected 100 proves that the callback was
  // called.
  int gamma = -1;
  // The members are the look-up table, the overlay, a callback without arguments and the screen
  // gamma callback. Any of them may be left empty, as the third is here.
  kp::LiveSettingsObjects live{&lut, &overlay, nullptr, [&](int g) { gamma = g; }};

  kp::LoadSettings(s, live, profile_);

  struct Case {
    const char* key;
    std::function<std::string()> actual;
    std::string expected;
  };
  auto i = [](int v) { return std::to_string(v); };
  // Default stream formatting drops trailing zeros: 1.0 prints as "1" and 0.5 as "0.5", so several
  // values can be joined into one short text.
  auto f = [](double v) {
    std::ostringstream o;
    o << v;
    return o.str();
  };
  const std::vector<Case> cases = {
      {"LUT/RX1..BY2",
       [&] {
         // Each colour contributes 0, 0, 1, 1: a straight line from the lowest to the highest
         // value, which changes nothing.
         return f(s.lut.rx1) + f(s.lut.ry1) + f(s.lut.rx2) + f(s.lut.ry2) + f(s.lut.gx1) + f(s.lut.gy1) + f(s.lut.gx2) +
                f(s.lut.gy2) + f(s.lut.bx1) + f(s.lut.by1) + f(s.lut.bx2) + f(s.lut.by2);
       },
       "001100110011"},
      {"LUT/INVERT", [&] { return i(s.lut.r_invert) + i(s.lut.g_invert) + i(s.lut.b_invert); }, "000"},
      {"LUT/CHANNEL", [&] { return i(s.lut.channel); }, "0"},
      {"BITMAP_OVERLAY/APPLY_TO_PREVIEW", [&] { return i(s.bitmap_overlay.apply_to_preview); }, "0"},
      {"BITMAP_OVERLAY/APPLY_TO_CAPTURE", [&] { return i(s.bitmap_overlay.apply_to_capture); }, "0"},
      {"BITMAP_OVERLAY/LOCATION", [&] { return i(s.bitmap_overlay.location); }, "0"},
      {"BITMAP_OVERLAY/BITMAP_SOURCE", [&] { return s.bitmap_overlay.bitmap_source; }, ""},
      {"CROSSHAIRS/SHOW", [&] { return i(s.crosshairs.show); }, "0"},
      {"CAPTURE_OPTIONS/AVERAGE_LEVEL", [&] { return i(s.capture_options.average_level); }, "0"},
      {"CAPTURE_OPTIONS/RESAMPLE_LEVEL", [&] { return i(s.capture_options.resample_level); }, "0"},
      {"CAPTURE_OPTIONS/TO", [&] { return i(s.capture_options.to); }, "0"},
      {"CAPTURE_OPTIONS/COUNT", [&] { return i(s.capture_options.count); }, "1000000"},
      {"CAPTURE_OPTIONS/FOLDER", [&] { return s.capture_options.folder; }, kp::GetPicturesFolder()},
      {"CAPTURE_OPTIONS/NAME", [&] { return s.capture_options.name; }, "Image"},
      {"CAPTURE_OPTIONS/EXTENSION", [&] { return s.capture_options.extension; }, "bmp"},
      {"CAPTURE_OPTIONS/FULL_FIELD", [&] { return i(s.capture_options.full_field); }, "1"},
      {"CAPTURE_OPTIONS/PREVIEW", [&] { return i(s.capture_options.preview); }, "1"},
      {"CAPTURE_OPTIONS/VERIFY_FILE_NAME", [&] { return i(s.capture_options.verify_file_name); }, "0"},
      {"CAPTURE_OPTIONS/INCREMENT_FILE_NAME", [&] { return i(s.capture_options.increment_file_name); }, "0"},
      {"CAPTURE_OPTIONS/16BIT", [&] { return i(s.capture_options.bit16); }, "0"},
      {"CAPTURE_OPTIONS/SNAPSHOT", [&] { return i(s.capture_options.snapshot); }, "0"},
      {"CAPTURE_OPTIONS/ALTERNATE", [&] { return i(s.capture_options.alternate); }, "0"},
      {"GRID",
       [&] {
         const auto& g = s.grid;
         // One spacing and one position per grid kind, joined with commas so that 0 and 16 cannot
         // run together.
         return i(g.rectangular_x) + "," + i(g.rectangular_y) + "," + i(g.rectangular_spacing) + "," + i(g.circular_x) +
                "," + i(g.circular_y) + "," + i(g.circular_spacing);
       },
       "0,0,16,0,0,16"},
      {"INCREMENTS",
       [&] { return i(s.increments.hue) + "," + i(s.increments.saturation) + "," + i(s.increments.intensity); },
       "16,16,16"},
      {"STILL_FFC/RADIUS", [&] { return i(s.still_ffc.radius); }, "31"},
      {"UNSHARP",
       [&] {
         return i(s.unsharp.radius) + "," + f(s.unsharp.latitude) + "," + f(s.unsharp.high) + "," +
                f(s.unsharp.combine);
       },
       "11,0.5,1,0"},
      {"SAC/PARAMETER", [&] { return i(s.sac.parameter); }, "80"},
      {"PRINT_OPTIONS",
       [&] {
         const auto& p = s.print_options;
         return i(p.x) + "," + i(p.y) + "," + f(p.zoom) + "," + i(p.alignment) + "," + i(p.unit);
       },
       "0,0,1,2,0"},
      {"MEASURE_OPTIONS/GENERATE_*",
       [&] {
         const auto& m = s.measure_options;
         return i(m.generate_annotation) + i(m.generate_area) + i(m.generate_length_average) +
                i(m.generate_length_total) + i(m.generate_perimeter) + i(m.generate_diameter) + i(m.generate_radius) +
                i(m.generate_circle_area) + i(m.generate_segment);
       },
       "111111111"},
      {"MEASURE_OPTIONS/labels",
       [&] {
         const auto& m = s.measure_options;
         // Area and circle area share the default label "S=", so the text has it twice.
         return m.angle + m.length_total + m.length_average + m.radius + m.diameter + m.area + m.perimeter + m.caliper +
                m.circle_area;
       },
       "A=T=M=R=D=S=P=L=S="},
      {"MEASURE_OPTIONS/NUMBER_OF_DECIMAL_PLACES", [&] { return i(s.measure_options.number_of_decimal_places); }, "2"},
      {"MEASURE_OPTIONS/DECIMAL_NOTATION", [&] { return i(s.measure_options.decimal_notation); }, "0"},
      {"PROJECT/FULL_PATH,HIDE_INACTIVE", [&] { return i(s.project.full_path) + i(s.project.hide_inactive); }, "11"},
      {"PROJECT/*_ENABLE,FILENAME",
       [&] {
         const auto& p = s.project;
         return i(p.project_enable) + i(p.user_enable) + i(p.title_enable) + i(p.overlay_enable) + i(p.filename) +
                i(p.date_enable) + i(p.time_enable);
       },
       "1111111"},
      {"PROJECT/texts",
       [&] {
         const auto& p = s.project;
         return p.project_string + "|" + p.user_string + "|" + p.title_string + "|" + p.overlay_string;
       },
       "|||"},
      {"PROJECT/DATE_FORMAT,TIME_FORMAT", [&] { return i(s.project.date_format) + i(s.project.time_format); }, "00"},
      {"FLUORESCENCE", [&] { return i(static_cast<int>(s.stains.size())); }, "0"},
      {"COLOCALIZATION", [&] { return i(static_cast<int>(s.channels.size())); }, "0"},
      {"OPERATION/SCREEN_GAMMA", [&] { return i(s.operation.screen_gamma); }, "100"},
      {"screen gamma applied", [&] { return i(gamma); }, "100"},
      {"live LUT",
       [&] {
         // The live table lists the invert flag first, so each colour reads 0, 0, 0, 1, 1 here,
         // against four digits per colour in the model's case above.
         std::string t;
         for (float v : LutValues(lut)) t += f(v);
         return t;
       },
       "000110001100011"},
      {"live LUT channel", [&] { return i(lut.channel); }, "0"},
      {"overlay object", [&] { return i(overlay.on_preview) + i(overlay.on_capture) + i(overlay.placement); }, "000"},
  };
  // The getters are called only now, after loading; they hold references to the model and the live
  // objects, not copies.
  for (const Case& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.key;
  for (int k = 0; k < 13; ++k) EXPECT_EQ(kp::GetCountColorRef(k), kDefaultColors[k]) << "COLOR_" << k;

  // The five built-in styles: line, text colour, text bound and alignment differ by entry.
  const uint32_t line[5] = {0xFFFF00, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xC0C0C0};
  const uint32_t text[5] = {0xFF0000, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xC0C0C0};
  const int bound[5] = {3, 0, 3, 3, 3};
  const int align[5] = {0, 0, 0, 1, 0};
  const kp::LogFont gui = kp::DefaultGuiLogFont();
  for (int e = 0; e < 5; ++e) {
    const kp::AnnotationStyle& a = s.annotation_styles[e];
    // Names the section of the entry, so a failure tells which of the five styles is wrong.
    SCOPED_TRACE(kp::AnnotationStyleSection(e));
    EXPECT_EQ(a.round, 1);
    EXPECT_EQ(a.shine, 1);
    EXPECT_EQ(a.line_width, 1);
    EXPECT_EQ(a.line_style, 0);
    EXPECT_EQ(a.line_color, line[e]);
    EXPECT_EQ(a.fill_color, 0xC0C0C0u);
    EXPECT_EQ(a.arrow_head_width, 8);
    EXPECT_EQ(a.arrow_head_style, 1);
    EXPECT_EQ(a.arrow_tail_width, 8);
    EXPECT_EQ(a.arrow_tail_style, 0);
    EXPECT_EQ(a.text_color, text[e]);
    EXPECT_EQ(a.text_bound, bound[e]);
    EXPECT_EQ(a.text_align, align[e]);
    EXPECT_LT(gui.height, 0);
    // The style holds ten times the height of the system font, sign included. In a LogFont a
    // negative height means the height of the characters without the leading, so the sign must not
    // be lost.
    EXPECT_EQ(a.font.height, gui.height * 10);
    EXPECT_EQ(a.font.face_name, gui.face_name);
  }

  kp::CameraSettings camera;
  // The record starts with other values, so the comparison below also shows that loading resets
  // the preset and empties the list.
  camera.preset_index = 3;
  camera.alternates.resize(2);
  kp::LoadCameraSettings("KP-500C sn77", camera, profile_);
  EXPECT_EQ(camera, kp::CameraSettings{});
  // The comparison with a default record would still pass if the defaults themselves changed;
  // these lines fix the actual numbers.
  EXPECT_EQ(camera.alternate_exposure_time, 300.0f);
  EXPECT_EQ(camera.alternate_gain, 1.0f);
  EXPECT_EQ(camera.preset_index, -1);

  // The fallback for each single key. The functions are called while the array is built, when the
  // profile is still empty.
  const struct {
    const char* key;
    int actual, expected;
  } singles[] = {
      {"COMPRESSOR/INDEX", kp::LoadCompressorIndex(profile_), -1},
      {"DRAW/QUICK", kp::LoadQuickDraw(profile_), 0},
      {"JPEG/QUALITY_INDEX", kp::LoadJpegQualityIndex(profile_), 0},
      {"OPERATION/TIME_LIMIT", kp::LoadTimeLimit(profile_), 500},
      {"OPERATION/STEP_COUNT", kp::LoadStepCount(profile_), 6},
      {"MULTISPECTRAL/PREVIEW_EXPOSURE_RANGE", kp::LoadMultispectralSettings(profile_).preview_exposure_range, 100},
      {"MULTISPECTRAL/PREVIEW_METHOD", kp::LoadMultispectralSettings(profile_).preview_method, 0},
      {"MULTISPECTRAL/BIT_DEPTH", kp::LoadMultispectralSettings(profile_).bit_depth, 16},
      {"Settings/FirstInstance", kp::LoadFirstInstance(profile_), 1},
      {"Settings/MainWindowMaximized", kp::LoadMainWindowMaximized(profile_), 1},
  };
  for (const auto& c : singles) EXPECT_EQ(c.actual, c.expected) << c.key;

  // Loading writes nothing.
  EXPECT_FALSE(fs::exists(profile_.Path()));
}

// ------------------------------------------------------------ round trip

TEST_F(SettingsTest, EverySectionSurvivesSaveAndLoad) {
  CKp9Settings saved = NonDefault();
  pellcam::CLiveLut lut;
  pellcam::CBitmapOverlay overlay;
  {
    // The live objects hold the truth for the curves, the overlay flags and
    // the colours; the model's copies are taken from them when saving.
    CKp9Settings staged = saved;
    auto& l = staged.lut;
    // Set takes the values in the order in which LutValues reads them back: flag, x1, y1, x2, y2
    // for each colour.
    lut.Set(&l.r_invert, &l.rx1, &l.ry1, &l.rx2, &l.ry2, &l.g_invert, &l.gx1, &l.gy1, &l.gx2, &l.gy2, &l.b_invert,
            &l.bx1, &l.by1, &l.bx2, &l.by2);
    lut.Channel_Set(&l.channel);
    overlay.on_preview = 1;
    overlay.on_capture = 1;
    overlay.placement = 3;
    for (int i = 0; i < 13; ++i) kp::SetCountColor(i, saved.color_table.color[i]);
  }
  CKp9Settings model = saved;
  // The model's copies are wiped, so if the right values arrive in the profile they were taken
  // from the live objects. The capture flag stays set in both.
  model.lut = {};
  model.bitmap_overlay.apply_to_preview = 0;
  model.bitmap_overlay.location = 0;
  model.color_table = {};
  int savedGamma = -1;
  kp::SaveSettings(model, {&lut, &overlay, nullptr, [&](int g) { savedGamma = g; }}, profile_);
  // Saving passes 100 to the gamma callback although the model holds 180, and the next check of
  // the key shows that it does not store the gamma itself.
  EXPECT_EQ(savedGamma, 100);

  kp::CameraSettings camera;
  camera.preset_index = 4;
  camera.alternate_exposure_time = 125.5f;
  camera.alternate_gain = 2.25f;
  // The list includes an entry without a name and an exposure below 1. All the numbers are whole
  // thousandths, the unit in which they are stored, so they come back exactly.
  camera.alternates = {{"Bright", 10.0f, 1.5f}, {"Dim", 2500.0f, 8.0f}, {"", 0.25f, 1.0f}};
  kp::SaveCameraSettings("KP-500C sn1234", camera, profile_);

  // Everything the load is going to fill starts from defaults again; the colours above all,
  // because SaveSettings was given them through the same global table.
  ResetCountColors();
  pellcam::CLiveLut lut2;
  pellcam::CBitmapOverlay overlay2;
  bool overlayFlagsBeforeLoader = false;
  int loadedGamma = -1;
  // The third member must run after the overlay's own fields have been set, since it may need the
  // placement. The lambda records whether the placement was already 3 at that moment.
  kp::LiveSettingsObjects live2{&lut2, &overlay2, [&] { overlayFlagsBeforeLoader = overlay2.placement == 3; },
                                [&](int g) { loadedGamma = g; }};
  // SCREEN_GAMMA is written by its own command only.
  kp::SaveScreenGamma(180, profile_);
  CKp9Settings loaded;
  kp::LoadSettings(loaded, live2, profile_);

  EXPECT_EQ(loaded.lut, saved.lut);
  // The live table is compared with the one saved from, not with the model, so a curve that
  // reached the model but not the table fails here.
  EXPECT_EQ(LutValues(lut2), LutValues(lut));
  EXPECT_EQ(lut2.channel, 2);
  EXPECT_EQ(loaded.bitmap_overlay, saved.bitmap_overlay);
  EXPECT_EQ(overlay2.on_preview, 1);
  EXPECT_EQ(overlay2.on_capture, 1);
  EXPECT_EQ(overlay2.placement, 3);
  EXPECT_TRUE(overlayFlagsBeforeLoader);
  EXPECT_EQ(loaded.color_table, saved.color_table);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(kp::GetCountColorRef(i), saved.color_table.color[i]);
  EXPECT_EQ(loaded.crosshairs, saved.crosshairs);
  EXPECT_EQ(loaded.capture_options, saved.capture_options);
  EXPECT_EQ(loaded.grid, saved.grid);
  EXPECT_EQ(loaded.increments, saved.increments);
  EXPECT_EQ(loaded.still_ffc, saved.still_ffc);
  EXPECT_EQ(loaded.unsharp, saved.unsharp);
  EXPECT_EQ(loaded.sac, saved.sac);
  EXPECT_EQ(loaded.print_options, saved.print_options);
  EXPECT_EQ(loaded.measure_options, saved.measure_options);
  for (int e = 0; e < kp::kAnnotationStyles; ++e) {
    EXPECT_EQ(loaded.annotation_styles[e], saved.annotation_styles[e]) << e;
  }
  EXPECT_EQ(loaded.project, saved.project);
  EXPECT_EQ(loaded.stains, saved.stains);
  EXPECT_EQ(loaded.channels, saved.channels);
  EXPECT_EQ(loaded.operation.screen_gamma, 180);
  EXPECT_EQ(loadedGamma, 180);

  kp::CameraSettings camera2;
  // Camera settings are stored under the camera's own name, so the same text has to be used for
  // loading.
  kp::LoadCameraSettings("KP-500C sn1234", camera2, profile_);
  EXPECT_EQ(camera2, camera);

  // The single keys.
  kp::SaveCompressorIndex(3, profile_);
  kp::SaveQuickDraw(1, profile_);
  kp::SaveJpegQualityIndex(4, profile_);
  kp::SaveTimeLimit(2000, profile_);
  kp::SaveStepCount(9, profile_);
  kp::SaveMultispectralSettings({250, 2, 8}, profile_);
  kp::SaveFirstInstance(0, profile_);
  kp::SaveMainWindowMaximized(0, profile_);
  EXPECT_EQ(kp::LoadCompressorIndex(profile_), 3);
  EXPECT_EQ(kp::LoadQuickDraw(profile_), 1);
  EXPECT_EQ(kp::LoadJpegQualityIndex(profile_), 4);
  EXPECT_EQ(kp::LoadTimeLimit(profile_), 2000);
  EXPECT_EQ(kp::LoadStepCount(profile_), 9);
  EXPECT_EQ(kp::LoadMultispectralSettings(profile_), (kp::MultispectralSettings{250, 2, 8}));
  EXPECT_EQ(kp::LoadFirstInstance(profile_), 0);
  EXPECT_EQ(kp::LoadMainWindowMaximized(profile_), 0);
}

TEST_F(SettingsTest, StoredFormsAreTheProfileEncodings) {
  CKp9Settings s;
  pellcam::CLiveLut lut;
  lut.red_x2 = 0.999f;  // 254.745: truncated, not rounded
  lut.green_y1 = 0.5f;  // 127.5
  lut.invert_red = 5;   // any non-zero flag is stored as 1
  pellcam::CBitmapOverlay overlay;
  // Any non-zero flag is written as 1, here for the overlay and below also for the area flag and
  // the shine of a style.
  overlay.on_preview = 3;
  // 0x123456 is written in decimal, as COLOR_05=1193046. The index in the key has two digits.
  kp::SetCountColor(5, 0x123456);
  s.unsharp.latitude = 0.5f;
  s.unsharp.combine = -0.555f;  // -55.5000007: rounds to -56
  s.print_options.zoom = 1.239;
  s.measure_options.generate_area = 9;
  // Entry 3 is the section MEASURE_ANNOTATION. Saving also writes CUSTOM=1 there, without which
  // the loader would ignore the other keys.
  s.annotation_styles[3].shine = 4;
  s.annotation_styles[3].line_color = 0xC0FFEE;
  // A default stain is the identity: it is stored under that name with 100 on the diagonal, of
  // which Stain_0_Coef_4 is the middle. It differs from the empty record loaded for a missing
  // entry.
  s.stains = {kp::CStain{}};
  s.channels = {kp::ChannelSettings{}};
  s.channels[0].display_color = 0x0000FF;
  s.capture_options.bit16 = 1;
  kp::SaveSettings(s, {&lut, &overlay, nullptr, nullptr}, profile_);
  kp::CameraSettings camera;
  // Exposures are stored in thousandths, cut towards zero: 0.0015 gives 1.5 and is stored as 1,
  // -0.0025 gives -2.5 and is stored as -2.
  camera.alternates = {{"Fast", 0.0015f, 1.0f}, {"Neg", -0.0025f, 0.5f}};
  kp::SaveCameraSettings("KP-500C sn1234", camera, profile_);
  // Clamped already when saving: 450 is written as 400, the upper end of the range.
  kp::SaveScreenGamma(450, profile_);

  const std::string ini = Ini();
  const struct {
    const char* section;
    const char* line;
  } cases[] = {
      {"LUT", "RX2=254"},
      {"LUT", "GY1=127"},
      {"LUT", "RX1=0"},
      {"LUT", "R_INVERT=1"},
      {"LUT", "CHANNEL=0"},
      {"BITMAP_OVERLAY", "APPLY_TO_PREVIEW=1"},
      {"BITMAP_OVERLAY", "BITMAP_SOURCE="},
      {"COLOR_TABLE", "COLOR_05=1193046"},
      {"COLOR_TABLE", "COLOR_12=8421376"},
      {"CAPTURE_OPTIONS", "16BIT=1"},
      {"CAPTURE_OPTIONS", "COUNT=1000000"},
      {"UNSHARP", "_PERCENTAGE_LATITUDE=50"},
      {"UNSHARP", "_PERCENTAGE_COMBINE=-56"},
      {"UNSHARP", "_PERCENTAGE_HIGH=100"},
      {"PRINT_OPTIONS", "ZOOM_PERCENTAGE=123"},  // the integer part of 123.9
      {"MEASURE_OPTIONS", "GENERATE_AREA=1"},
      {"MEASURE_ANNOTATION", "CUSTOM=1"},
      {"MEASURE_ANNOTATION", "ANNOTATION_Shine=1"},
      {"MEASURE_ANNOTATION", "ANNOTATION_LineColor=12648430"},
      {"MEASURE_ANNOTATION", "FONT_SYSTEM_DEFAULT=0"},
      {"FLUORESCENCE", "FLUORESCENCE_NUMBER=1"},
      {"FLUORESCENCE", "Stain_0=Identity"},
      {"FLUORESCENCE", "Stain_0_Coef_4=100"},
      {"COLOCALIZATION", "CHANNEL_COUNT=1"},
      {"COLOCALIZATION", "DISPLAY_COLOR-0=255"},
      {"COLOCALIZATION", "UPPER_BOUND-0-2=65535"},
      {"COLOCALIZATION", "USE-0=1"},
      {"KP-500C sn1234", "ALTERNATE_EXPOSURE_TIME=300000"},
      {"KP-500C sn1234", "ALTERNATE_GAIN=1000"},
      {"KP-500C sn1234", "ALTERNATE_LIST_LENGTH=2"},
      {"KP-500C sn1234", "EXPOSURE_TIME0=1"},
      {"KP-500C sn1234", "EXPOSURE_TIME1=-2"},
      {"KP-500C sn1234", "GAIN1=500"},
      {"KP-500C sn1234", "PRESET_INDEX=-1"},
      {"OPERATION", "SCREEN_GAMMA=400"},
  };
  for (const auto& c : cases) {
    // Whole lines of the right section are compared, so a key written to another section, or a
    // longer number that starts with the same digits, does not count.
    const auto lines = SectionLines(ini, c.section);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << "[" << c.section << "] lacks " << c.line;
  }
  // Saving leaves the screen gamma key to its command.
  EXPECT_EQ(SectionLines(ini, "OPERATION"), std::vector<std::string>{"SCREEN_GAMMA=400"});
}

TEST_F(SettingsTest, APrintZoomIsStoredAsTheIntegerPartOfItsPercentage) {
  // 1.257 is stored as 125, not rounded to 126.
  CKp9Settings zoomed;
  zoomed.print_options.zoom = 1.257;
  kp::SaveSettings(zoomed, {}, profile_);
  // The fallback of -1 tells a missing key from a wrong percentage.
  EXPECT_EQ(profile_.GetProfileInt("PRINT_OPTIONS", "ZOOM_PERCENTAGE", -1), 125);
}

TEST_F(SettingsTest, APrintZoomLoadsAsHundredthsOfItsPercentage) {
  // Loaded as value x 0.01 and saved truncated: every percentage comes back
  // as it was, also those (29, 57) whose hundredth is a little below in binary.
  const struct { int stored, saved; } cases[] = {{57, 57}, {113, 113}, {150, 150}, {100, 100}, {29, 29}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    profile_.WriteProfileInt("PRINT_OPTIONS", "ZOOM_PERCENTAGE", c.stored);
    CKp9Settings s;
    kp::LoadSettings(s, {}, profile_);
    // The comparison is exact, so the model must hold precisely stored x 0.01. Any allowance for
    // the truncation belongs in the saving step, not in the loaded value.
    EXPECT_EQ(s.print_options.zoom, c.stored * 0.01);
    // No live objects are passed; loading and saving must both work with the model alone.
    kp::SaveSettings(s, {}, profile_);
    EXPECT_EQ(profile_.GetProfileInt("PRINT_OPTIONS", "ZOOM_PERCENTAGE", -1), c.saved);
  }
}

TEST_F(SettingsTest, UnsharpPercentagesDoNotDriftOverRepeatedSaves) {
  // Float hundredths such as 0.29f and 0.57f sit just below the decimal
  // value; each exit must still write the percentage it loaded.
  for (int stored : {29, 57, 3, 1, 150}) {
    SCOPED_TRACE(stored);
    profile_.WriteProfileInt("UNSHARP", "_PERCENTAGE_LATITUDE", stored);
    // A new model in every round means that the percentage is carried by the profile only. Losing
    // one per round would turn 29 into 26 and make the drift plain.
    for (int round = 0; round < 3; ++round) {
      CKp9Settings s;
      kp::LoadSettings(s, {}, profile_);
      kp::SaveSettings(s, {}, profile_);
    }
    EXPECT_EQ(profile_.GetProfileInt("UNSHARP", "_PERCENTAGE_LATITUDE", -1), stored);
  }
}

TEST_F(SettingsTest, ACurvePointSurvivesRepeatedRoundTrips) {
  // value / 255 as a float, times 255 truncated: every stored point comes
  // back as it was, linked (averaged) or not.
  for (int channel : {0, 1}) {
    SCOPED_TRACE(channel);
    // The three x1 values are equal, so averaging them for linked curves leaves 128 and the same
    // expectation holds for both channels.
    for (const char* key : {"RX1", "GX1", "BX1"}) profile_.WriteProfileInt("LUT", key, 128);
    profile_.WriteProfileInt("LUT", "RY2", 77);
    profile_.WriteProfileInt("LUT", "GY2", 255);
    profile_.WriteProfileInt("LUT", "BY2", 255);
    profile_.WriteProfileInt("LUT", "CHANNEL", channel);
    pellcam::CLiveLut lut;
    CKp9Settings s;
    // Table and model are kept over the rounds, as in a session that saves and loads several
    // times.
    for (int round = 0; round < 4; ++round) {
      kp::LoadSettings(s, {&lut, nullptr, nullptr, nullptr}, profile_);
      kp::SaveSettings(s, {&lut, nullptr, nullptr, nullptr}, profile_);
    }
    EXPECT_EQ(profile_.GetProfileInt("LUT", "RX1", -1), 128);
    EXPECT_EQ(profile_.GetProfileInt("LUT", "BX1", -1), 128);
    // Linked, the three curves' y2 are averaged: (77 + 255 + 255) / 3.
    EXPECT_EQ(profile_.GetProfileInt("LUT", "GY2", -1), channel == 0 ? 195 : 255);
  }
}

TEST_F(SettingsTest, StoredNumbersAreClampedToTheRangesTheirDialogsAccept) {
  // Each stored value outside its range, and the value it must load as: the
  // ranges of the option dialogs, the settings sheet and the style table.
  using Get = std::function<double(const CKp9Settings&)>;
  const struct Case {
    const char* section;
    const char* key;
    int stored;
    // Reads the field as double so that integers, colours and floats fit in one table. A double
    // holds every int, every 24-bit colour and every float exactly, so the values can be compared
    // without a tolerance.
    Get field;
    double expected;
  } cases[] = {
      {"LUT", "CHANNEL", 7, [](const CKp9Settings& s) { return s.lut.channel; }, 3},
      {"LUT", "CHANNEL", -1, [](const CKp9Settings& s) { return s.lut.channel; }, 0},
      {"BITMAP_OVERLAY", "LOCATION", 9, [](const CKp9Settings& s) { return s.bitmap_overlay.location; }, 4},
      {"BITMAP_OVERLAY", "APPLY_TO_PREVIEW", -4, [](const CKp9Settings& s) { return s.bitmap_overlay.apply_to_preview; }, 1},
      {"COLOR_TABLE", "COLOR_03", -1, [](const CKp9Settings& s) { return s.color_table.color[3]; }, 0xFFFFFF},
      {"CROSSHAIRS", "SHOW", 5, [](const CKp9Settings& s) { return s.crosshairs.show; }, 1},
      {"CAPTURE_OPTIONS", "AVERAGE_LEVEL", 4, [](const CKp9Settings& s) { return s.capture_options.average_level; }, 3},
      {"CAPTURE_OPTIONS", "RESAMPLE_LEVEL", -1, [](const CKp9Settings& s) { return s.capture_options.resample_level; }, 0},
      {"CAPTURE_OPTIONS", "TO", 3, [](const CKp9Settings& s) { return s.capture_options.to; }, 2},
      {"CAPTURE_OPTIONS", "COUNT", -5, [](const CKp9Settings& s) { return s.capture_options.count; }, 0},
      {"CAPTURE_OPTIONS", "PREVIEW", 7, [](const CKp9Settings& s) { return s.capture_options.preview; }, 1},
      {"GRID", "RECTANGULAR_SPACING", -4, [](const CKp9Settings& s) { return s.grid.rectangular_spacing; }, 0},
      {"GRID", "CIRCULAR_X", INT_MAX, [](const CKp9Settings& s) { return s.grid.circular_x; }, 65536},
      {"INCREMENTS", "HUE", 0, [](const CKp9Settings& s) { return s.increments.hue; }, 1},
      {"INCREMENTS", "INTENSITY", 500, [](const CKp9Settings& s) { return s.increments.intensity; }, 128},
      {"STILL_FFC", "RADIUS", 2, [](const CKp9Settings& s) { return s.still_ffc.radius; }, 3},
      {"STILL_FFC", "RADIUS", 257, [](const CKp9Settings& s) { return s.still_ffc.radius; }, 256},
      {"UNSHARP", "RADIUS", INT_MIN, [](const CKp9Settings& s) { return s.unsharp.radius; }, 3},
      {"UNSHARP", "_PERCENTAGE_LATITUDE", 201, [](const CKp9Settings& s) { return s.unsharp.latitude; }, 2.0f},
      {"UNSHARP", "_PERCENTAGE_HIGH", -1, [](const CKp9Settings& s) { return s.unsharp.high; }, 0},
      {"UNSHARP", "_PERCENTAGE_COMBINE", 101, [](const CKp9Settings& s) { return s.unsharp.combine; }, 1.0f},
      {"SAC", "PARAMETER", 0, [](const CKp9Settings& s) { return s.sac.parameter; }, 1},
      {"SAC", "PARAMETER", 201, [](const CKp9Settings& s) { return s.sac.parameter; }, 200},
      {"PRINT_OPTIONS", "ALIGNMENT", 3, [](const CKp9Settings& s) { return s.print_options.alignment; }, 2},
      {"PRINT_OPTIONS", "UNIT", -1, [](const CKp9Settings& s) { return s.print_options.unit; }, 0},
      {"PRINT_OPTIONS", "ZOOM_PERCENTAGE", 0, [](const CKp9Settings& s) { return s.print_options.zoom; }, 0.01},
      {"MEASURE_OPTIONS", "NUMBER_OF_DECIMAL_PLACES", 16,
       [](const CKp9Settings& s) { return s.measure_options.number_of_decimal_places; }, 15},
      {"MEASURE_OPTIONS", "NUMBER_OF_DECIMAL_PLACES", -1,
       [](const CKp9Settings& s) { return s.measure_options.number_of_decimal_places; }, 0},
      {"PROJECT", "DATE_FORMAT", 2, [](const CKp9Settings& s) { return s.project.date_format; }, 1},
      {"PROJECT", "TIME_FORMAT", -3, [](const CKp9Settings& s) { return s.project.time_format; }, 0},
      {"OPERATION", "SCREEN_GAMMA", 0, [](const CKp9Settings& s) { return s.operation.screen_gamma; }, 1},
      {"OPERATION", "SCREEN_GAMMA", 1000, [](const CKp9Settings& s) { return s.operation.screen_gamma; }, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + " = " + std::to_string(c.stored));
    // Only one key is stored at a time; a value left from the previous row could hide or cause a
    // failure. The other settings load as defaults.
    fs::remove(profile_.Path());
    profile_.WriteProfileInt(c.section, c.key, c.stored);
    CKp9Settings s;
    kp::LoadSettings(s, {}, profile_);
    // The limits apply to the stored number before it is scaled: a zoom percentage of 0 becomes 1
    // and then 0.01, and a latitude of 201 becomes 200 and then 2.0.
    EXPECT_EQ(c.field(s), c.expected);
  }
}

TEST_F(SettingsTest, StoredStylesChannelsStainsAndPairsAreClamped) {
  const char* style = kp::AnnotationStyleSection(0);
  // Both keys are needed for the rows below to matter: without CUSTOM the section is skipped, and
  // with the system font the FONT_ keys are ignored.
  profile_.WriteProfileInt(style, "CUSTOM", 1);
  profile_.WriteProfileInt(style, "FONT_SYSTEM_DEFAULT", 0);
  const struct {
    const char* key;
    int stored;
  } keys[] = {{"ANNOTATION_LineWidth", 101},     {"ANNOTATION_LineStyle", 11},    {"ANNOTATION_ArrowHeadWidth", 0},
              {"ANNOTATION_ArrowTailWidth", 500}, {"ANNOTATION_ArrowHeadStyle", -1}, {"ANNOTATION_ArrowTailStyle", 6},
              {"ANNOTATION_TextBound", 4},       {"ANNOTATION_TextAlign", -1},    {"ANNOTATION_LineColor", -1},
              {"FONT_Weight", 5000},             {"FONT_Escapement", -4000}};
  for (const auto& k : keys) profile_.WriteProfileInt(style, k.key, k.stored);
  // The records are read only as far as this count says, so it has to be written together with
  // their keys. The number after the dash in a key is the channel, and a second number is the
  // colour plane.
  profile_.WriteProfileInt("COLOCALIZATION", "CHANNEL_COUNT", 1);
  for (const auto& [key, value] : std::vector<std::pair<const char*, int>>{{"INPUT_CHANNEL-0", 3},
                                                                           {"LOWER_BOUND-0-2", -1},
                                                                           {"UPPER_BOUND-0-0", 70000},
                                                                           {"EXPOSURE_TIME-0", -5},
                                                                           {"WIDE_FIELD-0", 9},
                                                                           {"DISPLAY_COLOR-0", -16777216}}) {
    profile_.WriteProfileInt("COLOCALIZATION", key, value);
  }
  profile_.WriteProfileInt("FLUORESCENCE", "FLUORESCENCE_NUMBER", 1);
  profile_.WriteProfileInt("FLUORESCENCE", "Stain_0_Coef_4", INT_MAX);
  profile_.WriteProfileInt("FLUORESCENCE", "Stain_0_Coef_5", INT_MIN);
  profile_.WriteProfileInt("cam sn1", "ALTERNATE_LIST_LENGTH", 1);
  // Stored in thousandths, so this is -1, which then loads as 0.
  profile_.WriteProfileInt("cam sn1", "ALTERNATE_EXPOSURE_TIME", -1000);
  profile_.WriteProfileInt("cam sn1", "GAIN0", INT_MIN);
  profile_.WriteProfileInt("cam sn1", "PRESET_INDEX", -9);
  CKp9Settings s;
  kp::LoadSettings(s, {}, profile_);
  // LoadSettings does not know which camera is connected, so the camera's part is loaded
  // separately by section name.
  kp::LoadCameraSettings("cam sn1", s.camera, profile_);

  const kp::AnnotationStyle& a = s.annotation_styles[0];
  EXPECT_EQ(a.line_width, 100);
  EXPECT_EQ(a.line_style, 10);  // eleven line styles, 0..10
  EXPECT_EQ(a.arrow_head_width, 1);
  EXPECT_EQ(a.arrow_tail_width, 100);
  EXPECT_EQ(a.arrow_head_style, 0);
  EXPECT_EQ(a.arrow_tail_style, 5);  // six end styles
  EXPECT_EQ(a.text_bound, 3);
  EXPECT_EQ(a.text_align, 0);
  // A stored -1 has all its bits set and loads as the 24-bit colour white.
  EXPECT_EQ(a.line_color, 0xFFFFFFu);
  EXPECT_EQ(a.font.weight, 1000);
  // Font angles are in tenths of a degree, so the limit of 3600 is one full turn in either
  // direction.
  EXPECT_EQ(a.font.escapement, -3600);
  // The sizes are asserted before the first element is used, since indexing an empty list would be
  // undefined.
  ASSERT_EQ(s.channels.size(), 1u);
  const kp::ChannelSettings& c = s.channels[0];
  EXPECT_EQ(c.input_channel, 2);
  EXPECT_EQ(c.lower_bound[2], 0);
  EXPECT_EQ(c.upper_bound[0], 65535);
  EXPECT_EQ(c.exposure_time, 0);
  EXPECT_EQ(c.wide_field, 1);
  // -16777216 is 0xFF000000: its low 24 bits are zero, so the colour is black. Together with the
  // -1 of the line colour this shows that only those bits count.
  EXPECT_EQ(c.display_color, 0u);
  ASSERT_EQ(s.stains.size(), 1u);
  // A stain coefficient is limited to 1000 either way, ten times the 100 that the identity has on
  // its diagonal.
  EXPECT_EQ(s.stains[0].coef[4], 1000);
  EXPECT_EQ(s.stains[0].coef[5], -1000);
  EXPECT_EQ(s.camera.alternate_exposure_time, 0.0f);
  ASSERT_EQ(s.camera.alternates.size(), 1u);
  EXPECT_EQ(s.camera.alternates[0].gain, 0.0f);
  EXPECT_EQ(s.camera.preset_index, -1);
}

TEST_F(SettingsTest, SingleStoredKeysAreClamped) {
  const struct {
    const char* section;
    const char* key;
    int stored;
    // A function rather than a value, so that the key is read after the loop has written it and
    // not when the table is built.
    std::function<int()> load;
    int expected;
  } cases[] = {
      {"JPEG", "QUALITY_INDEX", 9, [&] { return kp::LoadJpegQualityIndex(profile_); }, 4},
      {"JPEG", "QUALITY_INDEX", -1, [&] { return kp::LoadJpegQualityIndex(profile_); }, 0},
      {"OPERATION", "STEP_COUNT", 0, [&] { return kp::LoadStepCount(profile_); }, 1},
      {"OPERATION", "STEP_COUNT", 17, [&] { return kp::LoadStepCount(profile_); }, 16},
      {"OPERATION", "TIME_LIMIT", 0, [&] { return kp::LoadTimeLimit(profile_); }, 1},
      {"COMPRESSOR", "INDEX", -7, [&] { return kp::LoadCompressorIndex(profile_); }, -1},
      {"DRAW", "QUICK", 3, [&] { return kp::LoadQuickDraw(profile_); }, 1},
      {"MULTISPECTRAL", "PREVIEW_EXPOSURE_RANGE", 5,
       [&] { return kp::LoadMultispectralSettings(profile_).preview_exposure_range; }, 10},
      {"MULTISPECTRAL", "PREVIEW_EXPOSURE_RANGE", 5000,
       [&] { return kp::LoadMultispectralSettings(profile_).preview_exposure_range; }, 1000},
      {"MULTISPECTRAL", "PREVIEW_METHOD", 3, [&] { return kp::LoadMultispectralSettings(profile_).preview_method; }, 2},
      {"MULTISPECTRAL", "BIT_DEPTH", 12, [&] { return kp::LoadMultispectralSettings(profile_).bit_depth; }, 8},
      {"Settings", "FirstInstance", -2, [&] { return kp::LoadFirstInstance(profile_); }, 1},
  };
  // Not every row is a plain limit. A bit depth of 12 lies between the two depths used elsewhere,
  // 8 and 16, and loads as 8; flags such as QUICK load as 1 for any non-zero value, negative ones
  // included.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + " = " + std::to_string(c.stored));
    fs::remove(profile_.Path());
    profile_.WriteProfileInt(c.section, c.key, c.stored);
    EXPECT_EQ(c.load(), c.expected);
  }
}

TEST_F(SettingsTest, AFirstInstanceFlagThatCannotBeWrittenIsReported) {
  // A folder where the profile file goes: it cannot be replaced.
  fs::create_directories(profile_.Path());
  // The failure has to reach the caller as a return value; the flag would otherwise seem to be
  // stored.
  EXPECT_FALSE(kp::SaveFirstInstance(0, profile_));
  fs::remove_all(profile_.Path());
  // The same Profile object must work again once the obstacle is gone, without being opened anew.
  EXPECT_TRUE(kp::SaveFirstInstance(0, profile_));
  EXPECT_EQ(kp::LoadFirstInstance(profile_), 0);
}

// ------------------------------------------------------------ look-up table

TEST_F(SettingsTest, AnInvalidStoredCurveLeavesTheTableIdentity) {
  // Red is 12/255 wide (< 0.05); the green and blue curves alone would be valid.
  const struct {
    const char* key;
    int value;
  } stored[] = {{"RX1", 100}, {"RX2", 112}, {"RY1", 50}, {"RY2", 200}, {"GX1", 20},     {"GX2", 220},
                {"GY1", 10},  {"GY2", 240}, {"BX1", 30}, {"BX2", 200}, {"G_INVERT", 1}, {"CHANNEL", 2}};
  // The red points are (112 - 100) / 255 = 0.047 apart. One curve that is too narrow is enough to
  // reject all three, so the valid green and blue points must not be applied either.
  for (const auto& k : stored) profile_.WriteProfileInt("LUT", k.key, k.value);
  pellcam::CLiveLut lut;
  CKp9Settings s;
  kp::LoadSettings(s, {&lut, nullptr, nullptr, nullptr}, profile_);

  // In the order of LutValues: flag, x1, y1, x2, y2 for each colour. The flags are 0 although
  // G_INVERT is stored as 1, so the rejection covers the flags too.
  const std::vector<float> identity = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1};
  EXPECT_EQ(LutValues(lut), identity);
  // Steps of 17 reach both ends, since 15 x 17 = 255. The tables themselves are checked because
  // pixels go through them and not through the curve points.
  for (int v = 0; v < 256; v += 17) {
    EXPECT_EQ(lut.table_red[v], v);
    EXPECT_EQ(lut.table_green[v], v);
    EXPECT_EQ(lut.table_blue[v], v);
  }
  // The model is set to the identity as well, so a later save does not write the rejected curve
  // again. Only the channel, 2, is kept.
  EXPECT_EQ(s.lut, (kp::LutSettings{0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 2}));
}

TEST_F(SettingsTest, ChannelZeroLoadsTheCurvesAveraged) {
  const struct {
    const char* key;
    int value;
  } stored[] = {{"RX1", 30},  {"GX1", 60},     {"BX1", 90},     {"RY2", 255},  {"GY2", 195},
                {"BY2", 225}, {"R_INVERT", 1}, {"B_INVERT", 1}, {"CHANNEL", 0}};
  for (const auto& k : stored) profile_.WriteProfileInt("LUT", k.key, k.value);
  pellcam::CLiveLut lut;
  CKp9Settings s;
  kp::LoadSettings(s, {&lut, nullptr, nullptr, nullptr}, profile_);
  // (30 + 60 + 90) / 3 = 60 for x1, and (255 + 195 + 225) / 3 = 225 for y2. The tolerance allows
  // for averaging in float.
  for (float x1 : {s.lut.rx1, s.lut.gx1, s.lut.bx1}) EXPECT_NEAR(x1, 60 / 255.0, 1e-6);
  for (float y2 : {s.lut.ry2, s.lut.gy2, s.lut.by2}) EXPECT_NEAR(y2, 225 / 255.0, 1e-6);
  // Red and blue inverted: the linked channels are inverted.
  EXPECT_EQ(s.lut.r_invert + s.lut.g_invert + s.lut.b_invert, 3);
}

// ------------------------------------------------------------ counts and lists

TEST_F(SettingsTest, StoredCountsAreBoundedBeforeAnythingIsSized) {
  // The stored count and the sizes it must lead to. A negative count gives an empty list and a
  // huge one stops at the list's maximum, so a damaged profile cannot ask for a huge allocation.
  const struct {
    int stored;
    size_t stains, channels, pairs;
  } cases[] = {
      {-3, 0, 0, 0},      {0, 0, 0, 0}, {2, 2, 2, 2}, {INT_MAX, kp::kMaxStains, kp::kMaxChannels, kp::kMaxAlternates},
      {INT_MIN, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The three counts are overwritten in every pass, so the profile need not be removed in
    // between. No records are stored, only the counts.
    profile_.WriteProfileInt("FLUORESCENCE", "FLUORESCENCE_NUMBER", c.stored);
    profile_.WriteProfileInt("COLOCALIZATION", "CHANNEL_COUNT", c.stored);
    profile_.WriteProfileInt("cam sn1", "ALTERNATE_LIST_LENGTH", c.stored);
    CKp9Settings s;
    kp::LoadSettings(s, {}, profile_);
    kp::LoadCameraSettings("cam sn1", s.camera, profile_);
    EXPECT_EQ(s.stains.size(), c.stains);
    EXPECT_EQ(s.channels.size(), c.channels);
    EXPECT_EQ(s.camera.alternates.size(), c.pairs);
  }
  // A count beyond the stored records gives default records.
  profile_.WriteProfileInt("FLUORESCENCE", "FLUORESCENCE_NUMBER", 3);
  profile_.WriteProfileInt("COLOCALIZATION", "CHANNEL_COUNT", 3);
  profile_.WriteProfileInt("cam sn1", "ALTERNATE_LIST_LENGTH", 3);
  CKp9Settings s;
  kp::LoadSettings(s, {}, profile_);
  kp::LoadCameraSettings("cam sn1", s.camera, profile_);
  // back() on an empty list is undefined, so the size is asserted first.
  ASSERT_FALSE(s.channels.empty());
  EXPECT_EQ(s.channels.back(), kp::ChannelSettings{});
  EXPECT_EQ(s.channels.back().upper_bound[1], 65535);
  EXPECT_EQ(s.channels.back().use, 1);
  // A missing stain loads with no name and zero coefficients, unlike a default CStain, which is
  // the identity.
  EXPECT_EQ(s.stains.back().name, "");
  EXPECT_EQ(s.stains.back().coef, (std::array<int, 9>{}));
  EXPECT_EQ(s.camera.alternates.back(), (kp::CAlternate{"", 300.0f, 1.0f}));
}

TEST_F(SettingsTest, MissingChannelKeysGiveDefaultRecords) {
  profile_.WriteProfileInt("COLOCALIZATION", "CHANNEL_COUNT", 3);
  profile_.WriteProfileString("COLOCALIZATION", "FLUOROPHORE-0", "DAPI");
  // Only the middle one of channel 0's three upper bounds is stored; the other two must keep 65535
  // instead of taking over its value.
  profile_.WriteProfileInt("COLOCALIZATION", "UPPER_BOUND-0-1", 4095);
  profile_.WriteProfileInt("COLOCALIZATION", "USE-0", 0);
  CKp9Settings s;
  s.channels.resize(5);  // replaced, not appended to
  kp::LoadSettings(s, {}, profile_);
  ASSERT_EQ(s.channels.size(), 3u);
  EXPECT_EQ(s.channels[0].fluorophore, "DAPI");
  EXPECT_EQ(s.channels[0].upper_bound, (std::array<int, 3>{65535, 4095, 65535}));
  EXPECT_EQ(s.channels[0].use, 0);
  // Channels 1 and 2 have no keys at all. They must equal fresh records and show nothing of
  // channel 0.
  EXPECT_EQ(s.channels[1], kp::ChannelSettings{});
  EXPECT_EQ(s.channels[2], kp::ChannelSettings{});
}

TEST_F(SettingsTest, ReconnectingACameraKeepsEachPairOnce) {
  kp::CameraSettings camera;
  camera.alternates = {{"A", 10.0f, 1.0f}, {"B", 20.0f, 2.0f}};
  kp::SaveCameraSettings("cam sn9", camera, profile_);
  kp::CameraSettings live;
  kp::LoadCameraSettings("cam sn9", live, profile_);
  kp::SaveCameraSettings("cam sn9", live, profile_);
  // The second load goes into a record that already holds the two pairs. The list has to be
  // replaced; if it were appended to, there would be four.
  kp::LoadCameraSettings("cam sn9", live, profile_);
  EXPECT_EQ(live.alternates, camera.alternates);
  // Another camera's section is its own.
  kp::CameraSettings other;
  // Section names must match as a whole, so a camera with no section of its own gets an empty
  // list.
  kp::LoadCameraSettings("cam sn10", other, profile_);
  EXPECT_TRUE(other.alternates.empty());
}

// ------------------------------------------------------------ texts and styles

TEST_F(SettingsTest, EmptyStoredTextsFallBackToTheirDefaults) {
  for (const char* key : {"FOLDER", "NAME", "EXTENSION"}) {
    profile_.WriteProfileString("CAPTURE_OPTIONS", key, "");
  }
  for (const char* key : {"ANGLE", "CALIPER", "CIRCLE_AREA"}) {
    profile_.WriteProfileString("MEASURE_OPTIONS", key, "");
  }
  // A label that is not empty is stored next to the empty ones, to show that only those fall back.
  profile_.WriteProfileString("MEASURE_OPTIONS", "AREA", "Area=");
  profile_.WriteProfileString("PROJECT", "USER_STRING", "");
  CKp9Settings s;
  // The field starts with another text, so its final value has to come from the loader.
  s.project.user_string = "someone";
  kp::LoadSettings(s, {}, profile_);
  EXPECT_EQ(s.capture_options.folder, kp::GetPicturesFolder());
  EXPECT_EQ(s.capture_options.name, "Image");
  EXPECT_EQ(s.capture_options.extension, "bmp");
  EXPECT_EQ(s.measure_options.angle, "A=");
  EXPECT_EQ(s.measure_options.caliper, "L=");
  EXPECT_EQ(s.measure_options.circle_area, "S=");
  EXPECT_EQ(s.measure_options.area, "Area=");
  // Tag texts may be empty.
  EXPECT_EQ(s.project.user_string, "");
}

TEST_F(SettingsTest, AStyleSectionIsReadOnlyWhenCustom) {
  // Entry 1 not custom: its keys are ignored.
  profile_.WriteProfileInt("TEXTUAL_ANNOTATION", "CUSTOM", 0);
  profile_.WriteProfileInt("TEXTUAL_ANNOTATION", "ANNOTATION_LineWidth", 9);
  profile_.WriteProfileInt("TEXTUAL_ANNOTATION", "FONT_SYSTEM_DEFAULT", 0);
  // This height must be ignored although FONT_SYSTEM_DEFAULT is 0, because CUSTOM is checked
  // before any other key of the section.
  profile_.WriteProfileInt("TEXTUAL_ANNOTATION", "FONT_Height", -400);
  // Entry 2 custom with one key: absent keys take the custom defaults.
  profile_.WriteProfileInt("SCALING_ANNOTATION", "CUSTOM", 1);
  profile_.WriteProfileInt("SCALING_ANNOTATION", "ANNOTATION_Shine", 7);
  profile_.WriteProfileInt("SCALING_ANNOTATION", "FONT_Height", -400);  // FONT_SYSTEM_DEFAULT absent: ignored
  // Entry 4 custom with its own font: an over-long face name is cut to 31 bytes.
  profile_.WriteProfileInt("PROJECT_ANNOTATION", "CUSTOM", 2);
  profile_.WriteProfileInt("PROJECT_ANNOTATION", "FONT_SYSTEM_DEFAULT", 0);
  profile_.WriteProfileInt("PROJECT_ANNOTATION", "FONT_Weight", 700);
  profile_.WriteProfileInt("PROJECT_ANNOTATION", "FONT_Italic", 257);  // a byte field keeps its low byte
  profile_.WriteProfileString("PROJECT_ANNOTATION", "FONT_FaceName", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");
  // Written as text and read as a number: the profile keeps plain text, so both ways of writing
  // give the same key.
  profile_.WriteProfileString("MEASURE_ANNOTATION", "CUSTOM", "1");
  profile_.WriteProfileInt("MEASURE_ANNOTATION", "FONT_SYSTEM_DEFAULT", 0);
  // 30 ASCII bytes and a two-byte character: the character is not split.
  profile_.WriteProfileString("MEASURE_ANNOTATION", "FONT_FaceName", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd\xC3\xA9xyz");

  CKp9Settings s;
  kp::LoadSettings(s, {}, profile_);
  const kp::LogFont gui = kp::DefaultGuiLogFont();

  // The whole style is compared, so a single stored key that got through would fail.
  EXPECT_EQ(s.annotation_styles[1], kp::BuiltInAnnotationStyle(1));

  const kp::AnnotationStyle& scaling = s.annotation_styles[2];
  // A custom style with absent keys does not start from the built-in one: corners are 0 here and 1
  // there, the line is black, and the fill is 0xFFFFC0 instead of 0xC0C0C0.
  EXPECT_EQ(scaling.round, 0);
  EXPECT_EQ(scaling.shine, 1);
  EXPECT_EQ(scaling.line_width, 1);
  EXPECT_EQ(scaling.line_style, 0);
  EXPECT_EQ(scaling.line_color, 0u);
  EXPECT_EQ(scaling.fill_color, 0xFFFFC0u);
  EXPECT_EQ(scaling.text_color, 0u);
  EXPECT_EQ(scaling.text_bound, 0);
  EXPECT_EQ(scaling.text_align, 0);
  EXPECT_EQ(scaling.arrow_head_width, 8);
  EXPECT_EQ(scaling.arrow_head_style, 1);
  EXPECT_EQ(scaling.arrow_tail_width, 8);
  EXPECT_EQ(scaling.arrow_tail_style, 0);
  // The stored -400 is not used, because without FONT_SYSTEM_DEFAULT the system font is taken.
  EXPECT_EQ(scaling.font.height, gui.height * 10);

  const kp::LogFont& project = s.annotation_styles[4].font;
  // The 26 capitals and 5 small letters make 31 bytes, which leaves one for the terminator in the
  // 32-byte name field of a Windows font record.
  EXPECT_EQ(project.face_name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
  EXPECT_EQ(project.weight, 700);
  EXPECT_EQ(project.italic, 1);
  EXPECT_EQ(project.height, gui.height * 10);  // absent key: the current value

  // A plain cut at 31 bytes would keep the first half of the two-byte character and leave invalid
  // UTF-8, so the name ends after 30.
  EXPECT_EQ(s.annotation_styles[3].font.face_name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
}

// ------------------------------------------------------------ tag logo

// A 24-bit BMP file of w x h pixels; pixel (x, y) of the file's row order
// (first row stored = bottom row) is (x, y, 100) as blue, green, red.
std::string BmpBytes(int w, int h) {
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and so a row of 16. With
  // 3 rows the file has 54 + 48 = 102 bytes.
  const int row = (w * 3 + 3) / 4 * 4;
  const int size = 54 + row * h;
  std::string b(static_cast<size_t>(size), '\0');
  // Copied with memcpy because the header fields do not lie on 4-byte boundaries. BMP fields are
  // little-endian, so this relies on the test running on a little-endian machine.
  auto put32 = [&](int at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto put16 = [&](int at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(size));
  // The pixels start after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A positive height means that the first stored row is the bottom one.
  put32(22, static_cast<uint32_t>(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<uint32_t>(row * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      char* p = &b[54 + y * row + x * 3];
      p[0] = static_cast<char>(x);
      p[1] = static_cast<char>(y);
      p[2] = 100;
    }
  }
  return b;
}

TEST_F(SettingsTest, TheTagLogoIsReadAsBottomUp32BitRows) {
  const fs::path bmp = kp::test::TempRoot() / ("logo-" + TestName() + ".bmp");
  // The width of 5 makes each row end in a padding byte, so a reader that ignored the padding
  // would shift the second row and fail.
  std::ofstream(bmp, std::ios::binary) << BmpBytes(5, 3);
  profile_.WriteProfileString("PROJECT", "OVERLAY_STRING", bmp.string());
  CKp9Settings s;
  kp::LoadSettings(s, {}, profile_);
  EXPECT_EQ(s.project.overlay_string, bmp.string());
  ASSERT_EQ(s.project.logo_width, 5);
  ASSERT_EQ(s.project.logo_height, 3);
  // Four bytes for each pixel and no padding: 5 x 3 x 4 = 60. The size is asserted before the loop
  // takes pointers into the buffer.
  ASSERT_EQ(s.project.logo_pixels.size(), 5u * 3u * 4u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = &s.project.logo_pixels[(y * 5 + x) * 4];
      EXPECT_EQ(p[0], x);
      // Green holds the row number of the file, so this shows that the rows keep the file's
      // bottom-up order. The fourth byte is left unchecked.
      EXPECT_EQ(p[1], y);
      EXPECT_EQ(p[2], 100);
    }
  }
}

TEST_F(SettingsTest, AnUnreadableTagLogoEmptiesItsPath) {
  const fs::path notBmp = kp::test::TempRoot() / ("logo-" + TestName() + ".bmp");
  // The text starts with the BMP signature, so the reader has to look further than the first two
  // bytes to refuse it.
  std::ofstream(notBmp, std::ios::binary) << "BM this is not a bitmap";
  for (const std::string& path : {notBmp.string(), (notBmp.parent_path() / "absent.bmp").string()}) {
    SCOPED_TRACE(path);
    profile_.WriteProfileString("PROJECT", "OVERLAY_STRING", path);
    CKp9Settings s;
    // The model starts with a logo from before; a failed read must clear it, or the old picture
    // would be shown without a path.
    s.project.logo_width = 4;
    s.project.logo_pixels.assign(16, 1);
    kp::LoadSettings(s, {}, profile_);
    EXPECT_EQ(s.project.overlay_string, "");
    EXPECT_EQ(s.project.logo_width, 0);
    EXPECT_TRUE(s.project.logo_pixels.empty());
    kp::SaveSettings(s, {}, profile_);
    // The fallback "?" tells a key stored as empty from one that was not written: the save has to
    // replace the bad path, so that it is not tried again at the next start.
    EXPECT_EQ(profile_.GetProfileString("PROJECT", "OVERLAY_STRING", "?"), "");
  }
}

// A 1,080-byte RLE bitmap declaring 16384 x 16384 pixels was decoded (2 GB)
// before its size was looked at.
TEST_F(SettingsTest, ATagLogoDeclaringMorePixelsThanItsBytesHoldIsRefused) {
  const fs::path bomb = kp::test::DataDir() / "fuzz" / "picture" / "bmp-rle8-16384-square-1080-bytes.bmp";
  // A missing file would also be refused, and the test would then pass without checking anything.
  ASSERT_TRUE(fs::exists(bomb));
  // The outputs start with other values to show that a refusal resets them and does not just leave
  // them alone.
  int width = -1, height = -1;
  std::vector<uint8_t> pixels(4, 1);
  EXPECT_FALSE(kp::ReadProjectLogo(bomb.string(), width, height, pixels));
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_TRUE(pixels.empty());
}

TEST_F(SettingsTest, StainsLoadInOrderAfterTheListsEntries) {
  CKp9Settings s;
  s.stains = {{"A", {1, 1, 1, 1, 1, 1, 1, 1, 1}}, {"B", {2, 2, 2, 2, 2, 2, 2, 2, 2}}};
  kp::SaveSettings(s, {}, profile_);
  CKp9Settings fresh;
  kp::LoadSettings(fresh, {}, profile_);
  // Compared as a list, so the order counts as well as the contents.
  EXPECT_EQ(fresh.stains, s.stains);
  // A shorter list saved over a longer one: readers stop at the count.
  CKp9Settings shorter;
  // One stain saved after two. The check below holds only if FLUORESCENCE_NUMBER is lowered to 1
  // as well, because keys of the second stain may remain in the section.
  shorter.stains = {{"C", {}}};
  kp::SaveSettings(shorter, {}, profile_);
  CKp9Settings again;
  kp::LoadSettings(again, {}, profile_);
  EXPECT_EQ(again.stains, shorter.stains);
}

}  // namespace
