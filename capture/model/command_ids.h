#pragma once
// Command ids of the capture console's main menu (131) and toolbar (1016). The numbers are the
// program's own and are kept stable: settings, tooltips and tests refer to them. The console's
// controller keys its rules by them; resources/capture/ids.h gives them with the other resource ids.

namespace kp::capture::res {

constexpr int ID_LOAD_SETTINGS = 32771;
constexpr int ID_SAVE_SETTINGS_AS = 32773;
constexpr int ID_CAPTURE_IMAGE = 32774;
constexpr int ID_SAVE_IMAGE_AS = 32775;
constexpr int ID_WB_GLOBAL = 32776;
constexpr int ID_WB_MANUAL = 32778;
constexpr int ID_WB_SPOT = 32779;
constexpr int ID_WB_TARGET = 32780;
constexpr int ID_HUE_SATURATION = 32781;
constexpr int ID_BRIGHTNESS_CONTRAST = 32782;
constexpr int ID_LIGHT_FLUORESCENT = 32783;
constexpr int ID_LIGHT_DAYLIGHT = 32784;
constexpr int ID_LIGHT_INCANDESCENT = 32785;
constexpr int ID_PREVIEW_SPEED = 32786;
constexpr int ID_PREVIEW_QUALITY = 32787;
constexpr int ID_ABOUT = 32789;
constexpr int ID_CAMERA_RESET = 32790;
constexpr int ID_OVERLAY_PREVIEW = 32791;
constexpr int ID_FREQ_60 = 32793;
constexpr int ID_FREQ_50 = 32794;
constexpr int ID_FREQ_DC = 32795;
constexpr int ID_OVERLAY_ALPHA = 32798;
constexpr int ID_OVERLAY_CAPTURE = 32799;
constexpr int ID_FLIP_HORIZONTAL = 32800;
constexpr int ID_FLIP_VERTICAL = 32801;
constexpr int ID_AVERAGING = 32804;
constexpr int ID_AVERAGING_SETTINGS = 32805;
constexpr int ID_PREVIEW_HISTOGRAM = 32806;
constexpr int ID_FFC_ENABLE = 32807;
constexpr int ID_FFC_GENERATE = 32808;
constexpr int ID_HIGHLIGHT_SATURATED = 32809;
constexpr int ID_KEEP_ON_TOP = 32821;
constexpr int ID_COOLING_SETTINGS = 32823;
constexpr int ID_COOLING_ON = 32824;
constexpr int ID_AVI_SETTINGS = 32825;
constexpr int ID_AVI_SETTINGS_BUTTON = 32826;
constexpr int ID_CONVERT_AVI = 32827;
constexpr int ID_AUTO_SAVING = 32829;
constexpr int ID_SIXTEEN_BIT = 32831;
constexpr int ID_OPEN_IMAGE = 32834;
constexpr int ID_FFC_SAVE = 32839;
constexpr int ID_FFC_LOAD = 32840;
constexpr int ID_BITMAP_OVERLAY = 32841;
constexpr int ID_ZOOM_400 = 32850;
constexpr int ID_ZOOM_800 = 32851;
constexpr int ID_ZOOM_25 = 32853;
constexpr int ID_ZOOM_200 = 32854;
constexpr int ID_ZOOM_50 = 32855;
constexpr int ID_ZOOM_100 = 32856;
constexpr int ID_RESTORE_PREVIEW_POSITION = 32857;
constexpr int ID_RESTORE_IMAGE_POSITION = 32858;
constexpr int ID_RESTORE_MAIN_POSITION = 32860;
constexpr int ID_FOCUS_METER = 32861;
constexpr int ID_EXPORT_PRESET = 32862;
constexpr int ID_SHARPEN_SUBTLE = 32867;
constexpr int ID_SHARPEN_MODERATE = 32869;
constexpr int ID_SHARPEN_STRONG = 32870;
constexpr int ID_SHARPEN_NONE = 32871;
constexpr int ID_PREVIEW_FRAMERATE = 32875;
constexpr int ID_CAPTURE_SPEED = 32882;
constexpr int ID_CAPTURE_QUALITY = 32883;
constexpr int ID_LIGHT_HALOGEN = 32884;
constexpr int ID_LIGHT_LED = 32885;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_APP_EXIT = 57602;
constexpr int ID_HELP = 57670;

// Controls of the main dialog that need a camera (disabled in demo mode).
constexpr int IDC_EXPOSURE_SLIDER = 1024;
constexpr int IDC_ALT_EXPOSURE_SLIDER = 1027;
constexpr int IDC_GAIN_SLIDER = 1040;
constexpr int IDC_RECORD = 1069;
constexpr int IDC_PLAY = 1070;
constexpr int IDC_LOCK = 1079;
constexpr int IDC_ALT_EXPOSURE = 1097;
// "AEC": offered and checked by camera initialisation.
constexpr int IDC_AEC = 1002;

}  // namespace kp::capture::res
