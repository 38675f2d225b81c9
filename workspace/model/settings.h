#pragma once
// The analysis application's settings as they are kept in the application
// profile (kp::sys::AppProfile()): one plain struct per profile section, the
// field names following the keys, grouped in CKp9Settings, and the load/save
// pairs that move them between the profile, this model and the live objects
// that already use them (the live look-up table, the bitmap overlay and the
// count colour table). Option dialogs, camera panels and the multispectral
// wizard bind to the structs here.
//
// Stored forms:
// - "0/1" fields are normalised to 0 or 1 when loaded and when saved;
// - fractions 0..1 are stored as 0..255 (loaded as value / 255);
// - percentages are stored as value x 100, exposures and gains of the
//   exposure/gain pairs as value x 1000;
// - saving turns floats into integers by truncation toward zero, so a value
//   can come back one unit lower after a round trip through a float;
// - colours are 0x00BBGGRR values.
// Loaders never fail: an absent section or key gives the default noted at
// each field; a text that must not be empty falls back to its default.
// Every number is brought into its range as it is read: flags to 0/1,
// choices and dialog values clamped to what their dialogs accept (e.g.
// INCREMENTS 1..128, UNSHARP/RADIUS 3..256, SAC/PARAMETER 1..200,
// SCREEN_GAMMA 1..400, channel bounds 0..65535), colours to 0x00FFFFFF,
// values no dialog limits to what an image or a page can hold. The LUT's
// curve fractions are left to the table's own check.
// Savers write every key without checking results.
//
// The struct defaults are the values an empty profile gives (except the
// capture folder, the pictures folder when loaded, and the fonts of the
// annotation styles, which come from the desktop's GUI font when loaded).
//
// User-interface thread only. The live objects are used through their own
// locking (CLiveLut) or, for the overlay, while nothing is being stamped.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "acquire/channels/channel.h"
#include "measure/model/measure_options.h"
#include "platform/system/profile.h"

namespace pellcam {
class CLiveLut;
class CBitmapOverlay;
}  // namespace pellcam

namespace kp {

// Longest lists taken from a profile; larger stored counts are cut to these.
inline constexpr int kMaxStains = 256;
inline constexpr int kMaxChannels = 64;
inline constexpr int kMaxAlternates = 256;

// Section LUT: the live look-up table's curves. Curve values are 0..1.
struct LutSettings {
  float rx1 = 0.0f, ry1 = 0.0f, rx2 = 1.0f, ry2 = 1.0f;  // RX1 .. RY2, stored /255
  float gx1 = 0.0f, gy1 = 0.0f, gx2 = 1.0f, gy2 = 1.0f;  // GX1 .. GY2
  float bx1 = 0.0f, by1 = 0.0f, bx2 = 1.0f, by2 = 1.0f;  // BX1 .. BY2
  int r_invert = 0, g_invert = 0, b_invert = 0;          // R_INVERT .. B_INVERT, 0/1
  int channel = 0;                                       // CHANNEL: 0 all (linked), 1 red, 2 green, 3 blue
  bool operator==(const LutSettings&) const = default;
};

// Section BITMAP_OVERLAY.
struct BitmapOverlaySettings {
  int apply_to_preview = 0;   // APPLY_TO_PREVIEW, 0/1
  int apply_to_capture = 0;   // APPLY_TO_CAPTURE, 0/1
  int location = 0;           // LOCATION: 0 top left, 1 bottom left, 2 top right, 3 bottom right, 4 centre
  std::string bitmap_source;  // BITMAP_SOURCE: the overlay ".bmp", empty for none
  bool operator==(const BitmapOverlaySettings&) const = default;
};

// Section COLOR_TABLE: COLOR_00 .. COLOR_12, the count colours.
struct ColorTableSettings {
  std::array<uint32_t, 13> color = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00,
                                    0x000080, 0x008000, 0x800000, 0x008080, 0x800080, 0x808000};
  bool operator==(const ColorTableSettings&) const = default;
};

// Section CROSSHAIRS.
struct CrosshairsSettings {
  int show = 0;  // SHOW: crosshairs of the live window
  bool operator==(const CrosshairsSettings&) const = default;
};

// Section CAPTURE_OPTIONS.
struct CaptureOptions {
  int average_level = 0;          // AVERAGE_LEVEL: 0..3 for 1, 2, 4, 8 frames
  int resample_level = 0;         // RESAMPLE_LEVEL: pixel-shift factor index 0..3
  int to = 0;                     // TO: 0 file, 1 Field Group, 2 both
  int count = 1000000;            // COUNT: counter of automatic file names
  std::string folder;             // FOLDER; empty when loaded -> GetPicturesFolder()
  std::string name = "Image";     // NAME; empty when loaded -> "Image"
  std::string extension = "bmp";  // EXTENSION, without dot; empty when loaded -> "bmp"
  int full_field = 1;             // FULL_FIELD
  int preview = 1;                // PREVIEW
  int verify_file_name = 0;       // VERIFY_FILE_NAME
  int increment_file_name = 0;    // INCREMENT_FILE_NAME
  int bit16 = 0;                  // 16BIT: 16-bit output (always TIFF)
  int snapshot = 0;               // SNAPSHOT
  int alternate = 0;              // ALTERNATE
  bool operator==(const CaptureOptions&) const = default;
};

// Section GRID (the "Grid Options" dialog's stored origins and spacings, pixels).
struct GridSettings {
  int rectangular_x = 0, rectangular_y = 0, rectangular_spacing = 16;
  int circular_x = 0, circular_y = 0, circular_spacing = 16;
  bool operator==(const GridSettings&) const = default;
};

// Section INCREMENTS (the "Increments" dialog).
struct IncrementsSettings {
  int hue = 16, saturation = 16, intensity = 16;
  bool operator==(const IncrementsSettings&) const = default;
};

// Section STILL_FFC (the flat-field dialog).
struct StillFfcSettings {
  int radius = 31;  // RADIUS
  bool operator==(const StillFfcSettings&) const = default;
};

// Section UNSHARP (the unsharp-mask dialog).
struct UnsharpSettings {
  int radius = 11;        // RADIUS
  float latitude = 0.5f;  // _PERCENTAGE_LATITUDE, stored x 100
  float high = 1.0f;      // _PERCENTAGE_HIGH, stored x 100
  float combine = 0.0f;   // _PERCENTAGE_COMBINE, stored x 100
  bool operator==(const UnsharpSettings&) const = default;
};

// Section SAC (spherical aberration correction).
struct SacSettings {
  int parameter = 80;  // PARAMETER: strength 1..200, 100 no effect
  bool operator==(const SacSettings&) const = default;
};

// Section PRINT_OPTIONS.
struct PrintOptions {
  int x = 0, y = 0;   // X, Y: page position, millimetres or inches by unit
  double zoom = 1.0;  // ZOOM_PERCENTAGE, stored x 100
  int alignment = 2;  // ALIGNMENT: 0 contact sheet, 1 real size, 2 fit to page
  int unit = 0;       // UNIT: 0 millimetres, 1 inches
  bool operator==(const PrintOptions&) const = default;
};

// Section MEASURE_OPTIONS: MeasureOptions, kept with the measuring code.

// The fields of a Windows logical font (LOGFONTA), keys FONT_<Field>.
struct LogFont {
  int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  uint8_t italic = 0, underline = 0, strike_out = 0, char_set = 0;
  uint8_t out_precision = 0, clip_precision = 0, quality = 0, pitch_and_family = 0;
  std::string face_name;  // FONT_FaceName, at most 31 bytes (UTF-8, whole characters)
  bool operator==(const LogFont&) const = default;
};
inline constexpr size_t kMaxFaceNameBytes = 31;

// One entry of the annotation style table (sections GENERAL_ANNOTATION,
// TEXTUAL_ANNOTATION, SCALING_ANNOTATION, MEASURE_ANNOTATION,
// PROJECT_ANNOTATION, keys ANNOTATION_<Field>).
struct AnnotationStyle {
  int round = 1;                   // ANNOTATION_Round, 0/1
  int shine = 1;                   // ANNOTATION_Shine, 0/1 ("Transparent")
  int line_width = 1;              // ANNOTATION_LineWidth
  int line_style = 0;              // ANNOTATION_LineStyle, dash pattern 0..9
  uint32_t line_color = 0xFFFF00;  // ANNOTATION_LineColor
  uint32_t fill_color = 0xC0C0C0;  // ANNOTATION_FillColor
  int arrow_head_width = 8;        // ANNOTATION_ArrowHeadWidth
  int arrow_head_style = 1;        // ANNOTATION_ArrowHeadStyle
  int arrow_tail_width = 8;        // ANNOTATION_ArrowTailWidth
  int arrow_tail_style = 0;        // ANNOTATION_ArrowTailStyle
  LogFont font;                    // FONT_ keys; height is ten times the screen font's
  uint32_t text_color = 0xFF0000;  // ANNOTATION_TextColor
  int text_bound = 3;              // ANNOTATION_TextBound: 0 rectangle, 1 round rectangle, 2 ellipse, 3 none
  int text_align = 0;              // ANNOTATION_TextAlign: 0 centre, 1 left, 2 right
  bool operator==(const AnnotationStyle&) const = default;
};
inline constexpr int kAnnotationStyles = 5;  // general, textual, scaling, measure, project
// The profile section of style entry 0..4.
const char* AnnotationStyleSection(int entry);
// The built-in look of entry 0..4, with the default GUI font (height x 10).
AnnotationStyle BuiltInAnnotationStyle(int entry);
// The desktop's GUI font as a logical font (height negative: character
// height in pixels). Needs a QGuiApplication.
LogFont DefaultGuiLogFont();

// Section PROJECT: the tag settings.
struct ProjectSettings {
  int full_path = 1;           // FULL_PATH
  int hide_inactive = 1;       // HIDE_INACTIVE
  int project_enable = 1;      // PROJECT_ENABLE
  std::string project_string;  // PROJECT_STRING
  int user_enable = 1;         // USER_ENABLE
  std::string user_string;     // USER_STRING
  int title_enable = 1;        // TITLE_ENABLE
  std::string title_string;    // TITLE_STRING
  int overlay_enable = 1;      // OVERLAY_ENABLE
  std::string overlay_string;  // OVERLAY_STRING: the logo ".bmp"; emptied when unreadable
  int filename = 1;            // FILENAME
  int date_enable = 1;         // DATE_ENABLE
  int date_format = 0;         // DATE_FORMAT
  int time_enable = 1;         // TIME_ENABLE
  int time_format = 0;         // TIME_FORMAT
  int tags_enabled = 1;        // not stored
  // The logo read from overlay_string (not stored): 32-bit pixels (blue,
  // green, red, fourth byte), rows of logo_width * 4 bytes, bottom row first.
  int logo_width = 0;
  int logo_height = 0;
  std::vector<uint8_t> logo_pixels;
  bool operator==(const ProjectSettings&) const = default;
};

// Section FLUORESCENCE, one colour stain: Stain_%i and Stain_%i_Coef_%i.
struct CStain {
  std::string name = "Identity";
  std::array<int, 9> coef = {100, 0, 0, 0, 100, 0, 0, 0, 100};  // 3 x 3, row by row, percent
  bool operator==(const CStain&) const = default;
};

// Section COLOCALIZATION, one multispectral channel: keys <KEY>-%i, the same
// as the ".channels" files.
using ChannelSettings = CChannel;

// Section OPERATION as far as LoadSettings reads it.
struct OperationSettings {
  int screen_gamma = 100;  // SCREEN_GAMMA: gamma x 100
  bool operator==(const OperationSettings&) const = default;
};

// One exposure/gain pair of a camera: TITLE%i, EXPOSURE_TIME%i, GAIN%i.
struct CAlternate {
  std::string title;
  float exposure_time = 300.0f;  // ms, stored x 1000
  float gain = 1.0f;             // stored x 1000
  bool operator==(const CAlternate&) const = default;
};

// The section named by the camera's full name ("<model> sn<serial>").
struct CameraSettings {
  int preset_index = -1;                   // PRESET_INDEX
  float alternate_exposure_time = 300.0f;  // ALTERNATE_EXPOSURE_TIME, ms, stored x 1000
  float alternate_gain = 1.0f;             // ALTERNATE_GAIN, stored x 1000
  std::vector<CAlternate> alternates;   // ALTERNATE_LIST_LENGTH pairs
  bool operator==(const CameraSettings&) const = default;
};

// Section MULTISPECTRAL (edited by the settings sheet).
struct MultispectralSettings {
  int preview_exposure_range = 100;  // PREVIEW_EXPOSURE_RANGE: longest outlet exposure, ms
  int preview_method = 0;            // PREVIEW_METHOD: 0 normal, 1 unity gain, 2 exposure simulation
  int bit_depth = 16;                // BIT_DEPTH: 8 or 16
  bool operator==(const MultispectralSettings&) const = default;
};

// Everything LoadSettings and SaveSettings move, plus the current camera's
// section (its own load/save pair).
struct CKp9Settings {
  LutSettings lut;
  BitmapOverlaySettings bitmap_overlay;
  ColorTableSettings color_table;
  CrosshairsSettings crosshairs;
  CaptureOptions capture_options;
  GridSettings grid;
  IncrementsSettings increments;
  StillFfcSettings still_ffc;
  UnsharpSettings unsharp;
  SacSettings sac;
  PrintOptions print_options;
  MeasureOptions measure_options;
  std::array<AnnotationStyle, kAnnotationStyles> annotation_styles;
  ProjectSettings project;
  std::vector<CStain> stains;      // FLUORESCENCE
  std::vector<ChannelSettings> channels;  // COLOCALIZATION
  OperationSettings operation;
  CameraSettings camera;
};

// The live objects LoadSettings fills and SaveSettings reads. Any member may
// be empty; the values then stay in the model only.
struct LiveSettingsObjects {
  pellcam::CLiveLut* lut = nullptr;
  pellcam::CBitmapOverlay* overlay = nullptr;
  // The overlay loader, run right after BITMAP_OVERLAY is loaded; it reads
  // bitmap_overlay.bitmap_source and empties it when the bitmap is unusable.
  std::function<void()> load_overlay_bitmap;
  // Sets the screen gamma (x 100): SCREEN_GAMMA at load, 100 at save.
  std::function<void(int gamma)> apply_screen_gamma;
};

// Start-up: every section in the order LUT, BITMAP_OVERLAY (then the overlay
// loader), COLOR_TABLE, CROSSHAIRS, CAPTURE_OPTIONS, GRID, INCREMENTS,
// STILL_FFC, UNSHARP, SAC, PRINT_OPTIONS, MEASURE_OPTIONS, the five built-in
// annotation styles then their sections, PROJECT (and its logo),
// FLUORESCENCE, COLOCALIZATION, OPERATION/SCREEN_GAMMA (applied at once).
// - The LUT's fifteen curve values go to lut->Set, which refuses the whole
//   set unless every curve is valid, then CHANNEL to lut->Channel_Set (0
//   averages the curves); the model then holds what the table took.
// - The overlay flags and LOCATION go into the overlay object; the colours
//   into the count colour table (SetCountColor).
// - A style section is read only when its CUSTOM is non-zero; its font keys
//   only when FONT_SYSTEM_DEFAULT is not 1.
// - Stains are appended to settings.stains; the channel list is replaced.
// - Counts (FLUORESCENCE_NUMBER, CHANNEL_COUNT) below 0 read as 0 and are cut
//   to kMaxStains / kMaxChannels before anything is read or sized by them.
// settings.camera is not touched (LoadCameraSettings).
void LoadSettings(CKp9Settings& settings, const LiveSettingsObjects& live = {},
                  kp::sys::Profile& profile = kp::sys::AppProfile());

// Exit: the same sections in the same order (no built-in styles, no
// SCREEN_GAMMA), then the screen gamma back to 100. The LUT, overlay flags
// and count colours are first taken from the live objects into `settings`.
// Style sections are written with CUSTOM 1 and FONT_SYSTEM_DEFAULT 0.
// settings.camera is not written (SaveCameraSettings). false when the
// profile file could not be written.
bool SaveSettings(CKp9Settings& settings, const LiveSettingsObjects& live = {},
                  kp::sys::Profile& profile = kp::sys::AppProfile());

// Camera connection: the exposure/gain pairs of the section `cameraName`
// (replacing camera.alternates; ALTERNATE_LIST_LENGTH below 0 reads as 0 and
// is cut to kMaxAlternates), then PRESET_INDEX.
void LoadCameraSettings(const std::string& cameraName, CameraSettings& camera,
                        kp::sys::Profile& profile = kp::sys::AppProfile());
// Camera disconnection: the pairs (ALTERNATE_LIST_LENGTH = the list's
// length), then PRESET_INDEX.
void SaveCameraSettings(const std::string& cameraName, const CameraSettings& camera,
                        kp::sys::Profile& profile = kp::sys::AppProfile());

// Single keys read and written outside LoadSettings/SaveSettings.
// COMPRESSOR/INDEX: video compressor index, -1 none chosen yet.
int LoadCompressorIndex(kp::sys::Profile& profile = kp::sys::AppProfile());
void SaveCompressorIndex(int index, kp::sys::Profile& profile = kp::sys::AppProfile());
// DRAW/QUICK: fast readout switch (default 0).
int LoadQuickDraw(kp::sys::Profile& profile = kp::sys::AppProfile());
void SaveQuickDraw(int quick, kp::sys::Profile& profile = kp::sys::AppProfile());
// JPEG/QUALITY_INDEX: 0..4, 0 best (default 0).
int LoadJpegQualityIndex(kp::sys::Profile& profile = kp::sys::AppProfile());
void SaveJpegQualityIndex(int index, kp::sys::Profile& profile = kp::sys::AppProfile());
// OPERATION/TIME_LIMIT: auto-exposure time limit, ms (default 500, at least 1).
int LoadTimeLimit(kp::sys::Profile& profile = kp::sys::AppProfile());
void SaveTimeLimit(int milliseconds, kp::sys::Profile& profile = kp::sys::AppProfile());
// OPERATION/STEP_COUNT: undo slots of a new image history (default 6, 1..16).
int LoadStepCount(kp::sys::Profile& profile = kp::sys::AppProfile());
void SaveStepCount(int steps, kp::sys::Profile& profile = kp::sys::AppProfile());
// OPERATION/SCREEN_GAMMA, written by the Screen Gamma command: clamped to 1..400.
void SaveScreenGamma(int gamma, kp::sys::Profile& profile = kp::sys::AppProfile());
// Section MULTISPECTRAL.
MultispectralSettings LoadMultispectralSettings(kp::sys::Profile& profile = kp::sys::AppProfile());
void SaveMultispectralSettings(const MultispectralSettings& settings,
                               kp::sys::Profile& profile = kp::sys::AppProfile());
// COLOCAL_ZOOM_PERCENTAGES/COUNT := 0, when a multispectral capture starts.
void ResetColocalZoomPercentages(kp::sys::Profile& profile = kp::sys::AppProfile());
// Settings/"FirstInstance" (default 1; 0 written at exit; false when it
// could not be written) and Settings/"MainWindowMaximized" (default 1).
int LoadFirstInstance(kp::sys::Profile& profile = kp::sys::AppProfile());
bool SaveFirstInstance(int first, kp::sys::Profile& profile = kp::sys::AppProfile());
int LoadMainWindowMaximized(kp::sys::Profile& profile = kp::sys::AppProfile());
void SaveMainWindowMaximized(int maximized, kp::sys::Profile& profile = kp::sys::AppProfile());

// The tag logo: reads `path` as a BMP into 32-bit pixels (rows bottom row
// first). False, with width, height and pixels emptied, when the file cannot
// be read as a BMP or its size is not acceptable.
bool ReadProjectLogo(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels);

}  // namespace kp
