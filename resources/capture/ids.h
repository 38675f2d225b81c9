#pragma once
// Resource ids of the capture console: dialogs, controls, commands, menus, toolbar and icons. The
// numbers are the program's own and are kept stable: settings, tooltips and tests refer to them.

#include "capture/model/command_ids.h"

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
constexpr int IDC_GAIN_LABEL = 1025;
constexpr int IDC_EXPOSURE_LABEL = 1026;
constexpr int IDC_AE_TARGET_SLIDER = 1028;
constexpr int IDC_ALT_REFRESH = 1030;
constexpr int IDC_PREVIEW_RESOLUTION = 1034;
constexpr int IDC_CAPTURE_RESOLUTION = 1037;
constexpr int IDC_MORE_LESS = 1038;
constexpr int IDC_GAIN_TEXT = 1039;
constexpr int IDC_PREVIEW_RESOLUTION_LABEL = 1049;
constexpr int IDC_SETTINGS_FILE = 1050;
constexpr int IDC_OVERLAY_FILE = 1051;
constexpr int IDC_EXPOSURE_MIN = 1085;
constexpr int IDC_ALT_EXPOSURE_MIN = 1086;
constexpr int IDC_EXPOSURE_SEC = 1087;
constexpr int IDC_ALT_EXPOSURE_SEC = 1088;
constexpr int IDC_EXPOSURE_MSEC = 1089;
constexpr int IDC_EXPOSURE_UNITS = 1090;
constexpr int IDC_ALT_EXPOSURE_MSEC = 1091;
constexpr int IDC_AE_TARGET_TEXT = 1096;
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

// Commands (menu 131 and toolbar 1016): capture/model/command_ids.h, the controller's vocabulary.

// Context menu of the live preview (198).
constexpr int ID_CTX_ZOOM_25 = 32843;
constexpr int ID_CTX_ZOOM_50 = 32844;
constexpr int ID_CTX_ZOOM_100 = 32845;
constexpr int ID_CTX_ZOOM_200 = 32846;
constexpr int ID_CTX_ZOOM_400 = 32847;
constexpr int ID_CTX_ZOOM_800 = 32848;
constexpr int ID_CTX_ZOOM_75 = 32865;

}  // namespace kp::capture::res
