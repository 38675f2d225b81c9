#pragma once
// Resource ids of the capture console: dialogs, controls, commands, menus, toolbar and icons. The
// numbers are the program's own and are kept stable: settings, tooltips and tests refer to them.

namespace kp::capture::res {

// Dialogs.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MAIN = 102;
constexpr int IDD_PREVIEW = 138;
constexpr int IDD_MULTIPLE_CAMERA = 151;

// Menus and the toolbar.
constexpr int IDR_MAIN_MENU = 131;
constexpr int IDR_PREVIEW_CONTEXT = 198;
constexpr int IDR_MAIN_TOOLBAR = 1016;
constexpr int ID_TOOLBAR_BAR = 0xE800;

// Icons.
constexpr int IDI_MAIN = 3;
constexpr int IDI_PLAY = 182;
constexpr int IDI_RECORD = 186;
constexpr int IDI_UNLOCKED = 196;
constexpr int IDI_LOCKED = 197;

// Controls of the main dialog (102).
constexpr int IDC_OVERLAY_LABEL = 1000;
constexpr int IDC_EXTENDED_RANGE = 1001;
constexpr int IDC_AEC = 1002;
constexpr int IDC_EXPOSURE_SLIDER = 1024;
constexpr int IDC_GAIN_LABEL = 1025;
constexpr int IDC_EXPOSURE_LABEL = 1026;
constexpr int IDC_ALT_EXPOSURE_SLIDER = 1027;
constexpr int IDC_AE_TARGET_SLIDER = 1028;
constexpr int IDC_ALT_REFRESH = 1030;
constexpr int IDC_PREVIEW_RESOLUTION = 1034;
constexpr int IDC_CAPTURE_RESOLUTION = 1037;
constexpr int IDC_MORE_LESS = 1038;
constexpr int IDC_GAIN_TEXT = 1039;
constexpr int IDC_GAIN_SLIDER = 1040;
constexpr int IDC_PREVIEW_RESOLUTION_LABEL = 1049;
constexpr int IDC_SETTINGS_FILE = 1050;
constexpr int IDC_OVERLAY_FILE = 1051;
constexpr int IDC_RECORD = 1069;
constexpr int IDC_PLAY = 1070;
constexpr int IDC_LOCK = 1079;
constexpr int IDC_EXPOSURE_MIN = 1085;
constexpr int IDC_ALT_EXPOSURE_MIN = 1086;
constexpr int IDC_EXPOSURE_SEC = 1087;
constexpr int IDC_ALT_EXPOSURE_SEC = 1088;
constexpr int IDC_EXPOSURE_MSEC = 1089;
constexpr int IDC_EXPOSURE_UNITS = 1090;
constexpr int IDC_ALT_EXPOSURE_MSEC = 1091;
constexpr int IDC_AE_TARGET_TEXT = 1096;
constexpr int IDC_ALT_EXPOSURE = 1097;
constexpr int IDC_WB_TARGET = 1111;
constexpr int IDC_WB_TARGET_LABEL = 1113;
constexpr int IDC_EXTENDED_FRAME_RATE = 1114;

// Controls of the camera chooser (151).
constexpr int IDC_CAMERA_LIST = 1036;

// Controls of the About dialog (100).
constexpr int IDC_ABOUT_VERSION = 1000;
constexpr int IDC_ABOUT_PRODUCT = 1001;
constexpr int IDC_ABOUT_LEGAL = 1002;
constexpr int IDC_ABOUT_LOGO_SOURCE = 1115;
constexpr int IDC_ABOUT_DETAILS = 1116;
constexpr int IDC_ABOUT_SEND_EMAIL = 1117;
constexpr int IDC_ABOUT_LOGO = 1119;

// Standard button ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Commands (menu 131 and toolbar 1016).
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

// Context menu of the live preview (198).
constexpr int ID_CTX_ZOOM_25 = 32843;
constexpr int ID_CTX_ZOOM_50 = 32844;
constexpr int ID_CTX_ZOOM_100 = 32845;
constexpr int ID_CTX_ZOOM_200 = 32846;
constexpr int ID_CTX_ZOOM_400 = 32847;
constexpr int ID_CTX_ZOOM_800 = 32848;
constexpr int ID_CTX_ZOOM_75 = 32865;

}  // namespace kp::capture::res
