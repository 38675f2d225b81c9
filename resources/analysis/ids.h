/*
 * Ties code to its resources by number. A number is unique only within its kind: 128 names both a
 * menu and a toolbar, so an id has to be looked up in the table of its own kind. Menu ids select a
 * tree in FindMenu. Command ids are carried as the data of menu actions and listed as toolbar
 * buttons, where 0 stands for a separator and so cannot be a command.
 */
#pragma once
// Resource ids of the analysis application: menus, toolbars, bars, dialogs, controls, strings and
// commands. The numbers are the program's own and stay stable: language files, settings and the
// command routing refer to them.

namespace kp::analysis::res {

// ---- menus ----
constexpr int IDR_MAINFRAME = 128;      // no image window open
// Selects the bar with twelve popups in FindMenu, while 128 selects one with five, so the position
// of a popup differs between the two.
constexpr int IDR_KP9TYPE = 129;        // an image window open
// For this id and the next two, BuildMenu returns a menu with a single popup that holds the
// commands; the two menu bars have their popups directly at the top.
constexpr int IDR_BARS_MENU = 131;      // toolbars and auxiliary windows
constexpr int IDR_TAB_MENU = 157;       // MDI tab context menu
constexpr int IDR_FIELD_CONTEXT = 107;  // Field Group list context menu

// ---- toolbars ----
constexpr int IDR_TOOLBAR_STANDARD = 128;
// The toolbar ids are neither sorted nor adjacent, so a toolbar has to be found by comparing ids,
// as ToolbarButtons does, and not by an offset from the first.
constexpr int IDR_TOOLBAR_PROCESSING = 167;
constexpr int IDR_TOOLBAR_MEASUREMENT = 160;
constexpr int IDR_TOOLBAR_ANNOTATION = 201;
constexpr int IDR_TOOLBAR_COLLECTION = 158;  // images for menus only
constexpr int IDR_TOOLBAR_HISTOGRAM = 214;
constexpr int IDR_TOOLBAR_IMAGE = 229;  // hidden; the view's position commands
// The Database bar's own toolbar.
constexpr int IDR_TOOLBAR_DATABASE = 159;

// ---- bitmaps and icons ----
constexpr int IDB_SPLASH = 106;
constexpr int IDB_MENU_LOGO = 240;
// MakeOkCancelRow passes this id and the next to IconResource, so a new picture under either
// number shows in every dialog that uses the row.
constexpr int IDI_OK_BUTTON = 175;
constexpr int IDI_CANCEL_BUTTON = 176;
// Shown over the live window while the multispectral wizard holds the camera.
constexpr int IDI_MULTISPECTRAL_RUNNING = 300;

// ---- dialogs ----
constexpr int IDD_ZOOM_WINDOW = 136;
constexpr int IDD_CONTROL_CAMERA = 177;
constexpr int IDD_CONTROL_ACQUISITION = 178;
constexpr int IDD_CONTROL_CAPTURE = 183;
constexpr int IDD_CONTROL_TIMER = 185;
constexpr int IDD_CONTROL_GEOMETRY = 186;
constexpr int IDD_MULTI_CAM = 192;
constexpr int IDD_LIGHT = 204;
constexpr int IDD_CONTROL_EX = 205;

// Controls of the camera chooser (192).
constexpr int IDC_CAMERA_LIST = 1174;
constexpr int IDC_CAMERA_PROMPT = 1175;
// Not particular to the camera chooser: MakeOkCancelRow gives 1 and 2 to its buttons in whichever
// dialog it serves, so no other control of such a dialog should take these numbers.
constexpr int IDOK_CONTROL = 1;
constexpr int IDCANCEL_CONTROL = 2;

// The image database dialogs: record details (163) and database location (223).
constexpr int IDD_ADD_IMAGE_TO_DB = 163;
constexpr int IDC_DB_CAPTION = 1067;
constexpr int IDC_DB_AUTHOR = 1068;
constexpr int IDC_DB_DATE = 1069;
constexpr int IDC_DB_DESCRIPTION = 1070;
constexpr int IDD_CHOOSE_DB = 223;
constexpr int IDC_DB_USE_DEFAULT = 1444;
constexpr int IDC_DB_USE_OTHER = 1445;
constexpr int IDC_DB_NAME = 1446;
constexpr int IDC_DB_IMAGE_FOLDER = 1447;
constexpr int IDC_DB_BROWSE_NAME = 1448;
constexpr int IDC_DB_BROWSE_FOLDER = 1449;
// The Database bar's search label and search-field box.
constexpr int ID_DATABASE_SEARCH_LABEL = 32955;
// The search label and this box are widgets, but their numbers lie among the commands, between
// 32954 and 32961, so no command may take 32955 or 32956.
constexpr int ID_DATABASE_SEARCH_FIELD = 32956;

// ---- strings ----
constexpr unsigned IDS_OLE_INIT_FAILED = 101;
// The string after it, 57345, is 0xE001 and so follows directly. String ids are unsigned while
// command and control ids are int, which keeps the kinds apart in signatures but needs a
// conversion where they are compared.
constexpr unsigned IDS_APP_TITLE = 0xE000;  // 57344
constexpr unsigned IDS_IDLE_MESSAGE = 57345;
constexpr unsigned IDS_SUPPORT_ADDRESS = 61058;
constexpr unsigned IDS_COLOR_DEPTH = 61062;
constexpr unsigned IDS_CONTROL_PANEL = 61064;
constexpr unsigned IDS_PAGE_FIELD_GROUP = 61065;
constexpr unsigned IDS_PAGE_IMAGING = 61066;
constexpr unsigned IDS_GROUP_CAPTURE = 61071;
constexpr unsigned IDS_GROUP_TIME_LAPSE = 61072;
constexpr unsigned IDS_GROUP_CAMERA = 61078;
constexpr unsigned IDS_GROUP_ORIENTATION = 61079;
constexpr unsigned IDS_GROUP_CAPTURE_OPTIONS = 61080;
constexpr unsigned IDS_GROUP_LIGHT = 61123;
constexpr unsigned IDS_GROUP_CAMERA_EX = 61124;
// The strings are not in numeric order here: 61093 follows 61124. Search the whole block before
// giving a number to a new string, not just its last line.
constexpr unsigned IDS_HELP_DESK = 61093;
constexpr unsigned IDS_DATABASE = 61094;
constexpr unsigned IDS_MEASUREMENT = 61095;
constexpr unsigned IDS_TOOLBAR_STANDARD = 61096;
constexpr unsigned IDS_TOOLBAR_MEASUREMENT = 61097;
constexpr unsigned IDS_TOOLBAR_PROCESSING = 61098;
constexpr unsigned IDS_TOOLBAR_ANNOTATION = 61099;
constexpr unsigned IDS_TAB_MENU = 61104;
constexpr unsigned IDS_FIELD_CONTEXT_MENU = 61105;
constexpr unsigned IDS_MENU_BAR = 61140;
constexpr unsigned IDS_HISTOGRAM = 61145;
constexpr unsigned IDS_PHOTOMETRY = 62041;
constexpr unsigned IDS_REVISION = 62049;

// ---- status bar indicators (pane 1 to 12) ----
constexpr int ID_INDICATOR_X = 59148;
// The span from 59148 to 59159 is twelve numbers, so pane n has the id 59147 + n: pane 1 is 59148
// and pane 12 is 59159.
constexpr int ID_INDICATOR_LAST = 59159;

// ---- framework commands ----
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_CLOSE = 57602;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PRINT_SETUP = 57606;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
// The menu trees hold a single greyed item with this first number. Recent file n has the id 57615
// + n, so the third is 57618.
constexpr int ID_FILE_MRU_FILE1 = 57616;  // to 57619: four recent files
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_EDIT_REDO = 57644;
constexpr int ID_WINDOW_ARRANGE = 57649;
constexpr int ID_WINDOW_CASCADE = 57650;
constexpr int ID_WINDOW_TILE_HORZ = 57651;
constexpr int ID_WINDOW_TILE_VERT = 57652;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
// Switches the entry "Standard" in the Toolbars popup of menu 131. Its three neighbours there have
// numbers among the application commands: 32967, 32954 and 33008, so the four cannot be treated as
// one range.
constexpr int ID_VIEW_TOOLBAR = 59392;

// ---- application commands ----
constexpr int ID_BARS_PLACEHOLDER = 32771;  // "Toolbars and Auxiliary Windows", refilled from menu 131
constexpr int ID_VIEW_HELP_DESK = 32783;
constexpr int ID_VIEW_ZOOM_PREVIEW = 32800;
// 32796 comes after 32800: this list is only roughly sorted, so a new number has to be checked
// against all of it.
constexpr int ID_ADJUST_MIRROR_HORZ = 32796;
constexpr int ID_ADJUST_MIRROR_VERT = 32797;
constexpr int ID_ADJUST_MIRROR_DIAG = 32798;
constexpr int ID_ENHANCE_FLATFIELD = 32811;
constexpr int ID_ENHANCE_MAX_CONTRAST = 32812;
constexpr int ID_ENHANCE_EQUALIZE = 32813;
constexpr int ID_ENHANCE_EDGE = 32814;
constexpr int ID_ENHANCE_UNSHARP = 32816;
constexpr int ID_ENHANCE_DENOISE = 32818;
// The three "more" commands and the three "less" commands run in the same order, so the opposite
// of each is 3 higher: 32819 for more intensity, 32822 for less.
constexpr int ID_ADJUST_MORE_INTENSITY = 32819;
constexpr int ID_ADJUST_MORE_SATURATION = 32820;
constexpr int ID_ADJUST_MORE_HUE = 32821;
constexpr int ID_ADJUST_LESS_INTENSITY = 32822;
constexpr int ID_ADJUST_LESS_SATURATION = 32823;
constexpr int ID_ADJUST_LESS_HUE = 32824;
constexpr int ID_ENHANCE_BAD_PIXELS = 32826;
constexpr int ID_ENHANCE_SKETCH = 32828;
constexpr int ID_ENHANCE_MONOCHROME = 32830;
constexpr int ID_ENHANCE_NEGATIVE = 32832;
constexpr int ID_MEASURE_GRID_LINES = 32834;
constexpr int ID_MEASURE_GRID_CIRCLES = 32836;
constexpr int ID_MEASURE_LIGHT_DENSITY = 32840;
constexpr int ID_MEASURE_COUNTING = 32842;
constexpr int ID_MEASURE_ANGLE = 32843;
constexpr int ID_MEASURE_POLYLINE = 32844;
constexpr int ID_MEASURE_CIRCLE3 = 32845;
constexpr int ID_MEASURE_AREA = 32846;
constexpr int ID_MEASURE_CALIPER = 32847;
constexpr int ID_MEASURE_CLEAR = 32848;
constexpr int ID_ADJUST_ROTATE_LEFT = 32849;
constexpr int ID_ADJUST_ROTATE_RIGHT = 32850;
constexpr int ID_ADJUST_ROTATE_180 = 32851;
constexpr int ID_FIELD_MAX = 32852;
constexpr int ID_FIELD_MIN = 32853;
constexpr int ID_CAMERA_CAPTURE = 32857;
constexpr int ID_MEASURE_CALIBRATE = 32861;
constexpr int ID_FIELD_AVERAGE = 32862;
constexpr int ID_FIELD_APPEND = 32864;
constexpr int ID_FIELD_LOAD = 32865;
constexpr int ID_FIELD_MOVE_UP = 32866;
constexpr int ID_FIELD_MOVE_DOWN = 32868;
constexpr int ID_FIELD_CLEAR = 32870;
constexpr int ID_FIELD_CLEAR_ALL = 32872;
constexpr int ID_MEASURE_POLYGON = 32873;
constexpr int ID_FILE_PRINT_LAYOUT = 32875;
constexpr int ID_VIEW_BAR_CAPTIONS = 32879;
constexpr int ID_FIELD_SAVE = 32881;
constexpr int ID_TAB_CLOSE = 32882;
constexpr int ID_TAB_ICONS = 32884;
// Positions and tab placement alternate here. A range test from 32885 to 32891 meant for the five
// positions would also catch ID_TABS_TOP (32886) and ID_TABS_BOTTOM (32888), so test the ids one
// by one.
constexpr int ID_POSITION_TOP_LEFT = 32885;
constexpr int ID_TABS_TOP = 32886;
constexpr int ID_POSITION_TOP_RIGHT = 32887;
constexpr int ID_TABS_BOTTOM = 32888;
constexpr int ID_POSITION_BOTTOM_LEFT = 32889;
constexpr int ID_POSITION_BOTTOM_RIGHT = 32890;
constexpr int ID_POSITION_CENTRE = 32891;
constexpr int ID_VIEW_FIT = 32892;
constexpr int ID_ADJUST_MAGNIFICATION = 32914;
constexpr int ID_ADJUST_INTERACTIVE = 32944;
constexpr int ID_VIEW_TABS = 32946;
constexpr int ID_ENHANCE_DARKFIELD = 32948;
constexpr int ID_ENHANCE_AMPLITUDE = 32949;
constexpr int ID_AREA_WHITE_BALANCE = 32950;
constexpr int ID_VIEW_DATABASE = 32952;
constexpr int ID_DATABASE_SEARCH = 32953;
constexpr int ID_VIEW_MEASUREMENT_TOOLBAR = 32954;
constexpr int ID_DATABASE_REFRESH = 32961;
constexpr int ID_DATABASE_STORE = 32962;
constexpr int ID_DATABASE_LOAD = 32963;
constexpr int ID_DATABASE_DELETE = 32964;
constexpr int ID_DATABASE_COMPRESS = 32965;
constexpr int ID_VIEW_PROCESSING_TOOLBAR = 32967;
constexpr int ID_VIEW_MEASUREMENT_RESULT = 32968;
constexpr int ID_HELP_MANUAL = 32969;
constexpr int ID_HELP_ONLINE = 32970;
constexpr int ID_HELP_SETTINGS = 32971;
constexpr int ID_OPTIONS_INCREMENTS = 32972;
constexpr int ID_OPTIONS_FLATFIELD = 32973;
constexpr int ID_OPTIONS_UNSHARP = 32974;
constexpr int ID_ADJUST_IMAGE_GAMMA = 32976;
constexpr int ID_OPTIONS_SCREEN_GAMMA = 32979;
constexpr int ID_VIEW_CONTROL_PANEL = 32980;
constexpr int ID_CAMERA_LIGHT_SOURCE = 32983;
constexpr int ID_CAMERA_WHITE_BALANCE = 32985;
constexpr int ID_FIELD_OPEN = 32988;
constexpr int ID_FIELD_IMPORT = 32989;
constexpr int ID_FIELD_EXPORT = 32990;
constexpr int ID_DRAW_LINE = 32991;
constexpr int ID_DRAW_RECT = 32992;
constexpr int ID_DRAW_ROUND_RECT = 32993;
constexpr int ID_DRAW_ELLIPSE = 32994;
constexpr int ID_DRAW_POLYGON = 32995;
constexpr int ID_DRAW_ARROW = 32996;
constexpr int ID_DRAW_TEXT = 32997;
constexpr int ID_DRAW_SELECT = 32998;
constexpr int ID_DRAW_SELECT_ALL = 32999;
constexpr int ID_DRAW_DELETE = 33000;
constexpr int ID_DRAW_PROPERTIES = 33001;
// The menu labels this and the next three as moves, not places: "Move to Uppermost", "Move to
// Lowermost", "Move Up" and "Move Down". The first two go to an end, the others are separate
// commands.
constexpr int ID_DRAW_TOP = 33002;
constexpr int ID_DRAW_BOTTOM = 33003;
constexpr int ID_DRAW_UP = 33004;
constexpr int ID_DRAW_DOWN = 33005;
constexpr int ID_VIEW_ANNOTATION_TOOLBAR = 33008;
constexpr int ID_ENHANCE_ABERRATION = 33009;
constexpr int ID_FIELD_PREVIOUS = 33010;
constexpr int ID_FIELD_NEXT = 33011;
constexpr int ID_FIELD_PANORAMA_HORZ = 33012;
constexpr int ID_FIELD_PANORAMA_VERT = 33013;
// The image menu's Field popup has two entries that read "Multi-Focus Composition": this one and
// ID_FIELD_FOCUS_LIBRARY (33134). They differ in id and mnemonic only, so tell them apart by
// number.
constexpr int ID_FIELD_MULTI_FOCUS = 33014;
constexpr int ID_ENHANCE_ABERRATION_OPTIONS = 33015;
constexpr int ID_FIELD_COMBINE = 33016;
constexpr int ID_FIELD_SUBTRACT = 33018;
constexpr int ID_FIELD_DIVIDE = 33019;
constexpr int ID_FIELD_SPLIT = 33020;
constexpr int ID_VIEW_HISTOGRAM = 33021;
constexpr int ID_CAMERA_AUTO_EXPOSURE = 33022;
constexpr int ID_CAMERA_MANUAL_WB = 33024;
constexpr int ID_OPTIONS_MEASURE = 33025;
constexpr int ID_VIEW_WINDOW_SIZE = 33026;
constexpr int ID_CAMERA_JPEG = 33028;
constexpr int ID_LUT_RED = 33032;
constexpr int ID_LUT_GREEN = 33033;
constexpr int ID_LUT_BLUE = 33034;
constexpr int ID_LUT_APPLY = 33035;
constexpr int ID_LUT_RESET = 33036;
constexpr int ID_LUT_DEFINE = 33037;
constexpr int ID_LUT_LOAD = 33047;
constexpr int ID_LUT_SAVE = 33048;
// Red, green and blue are consecutive, 33032 to 33034, but the command for all channels stands
// apart, and 33035 right after blue is Apply. A range test over the channels therefore misses this
// one.
constexpr int ID_LUT_ALL = 33050;
constexpr int ID_FIELD_COLOR_COMPOSITION = 33053;
constexpr int ID_CAMERA_CROSSHAIRS = 33054;
constexpr int ID_OPTIONS_DATABASE = 33055;
constexpr int ID_VIEW_FULL_SCREEN = 33056;
constexpr int ID_VIEW_PHOTOMETRY = 33073;
constexpr int ID_DRAW_MICROMETER = 33074;
constexpr int ID_FILE_CLOSE_ALL = 33075;
constexpr int ID_VIEW_SIMPLE_MODE = 33076;
constexpr int ID_CAMERA_OVERLAY = 33079;
constexpr int ID_VIEW_ENABLE_ALL = 33080;
constexpr int ID_MEASURE_GRID_OPTIONS = 33081;
constexpr int ID_MEASURE_UNSORT = 33082;
constexpr int ID_ZOOM_25 = 33084;
constexpr int ID_ZOOM_50 = 33085;
constexpr int ID_ZOOM_100 = 33086;
constexpr int ID_ZOOM_150 = 33087;
constexpr int ID_ZOOM_200 = 33088;
constexpr int ID_MEASURE_CELL_COUNT = 33090;
constexpr int ID_ZOOM_SLIDER = 33092;
constexpr int ID_OPTIONS_CELL_COUNT = 33093;
// The zoom steps from 25 to 200 percent are 33084 to 33088, but 400 percent is 33097. A range up
// to here would also take in others, such as the cell count command 33090, so map ids to
// percentages one by one.
constexpr int ID_ZOOM_400 = 33097;
constexpr int ID_ZOOM_SLIDER_LABEL = 33099;
constexpr int ID_ZOOM_COMBO = 33100;
constexpr int ID_ZOOM_PERCENT = 33101;
constexpr int ID_DRAW_PROJECT = 33102;
constexpr int ID_TAG_PROJECT = 33103;
constexpr int ID_TAG_USER = 33104;
constexpr int ID_TAG_TITLE = 33105;
constexpr int ID_TAG_DATE = 33106;
constexpr int ID_TAG_TIME = 33107;
constexpr int ID_TAG_FILENAME = 33108;
constexpr int ID_TAG_OVERLAY = 33109;
constexpr int ID_DRAW_DUPLICATE_LIVE = 33110;
constexpr int ID_MEASURE_DELETE_SELECTED = 33111;
constexpr int ID_MEASURE_EXCEL = 33112;
constexpr int ID_ADJUST_CROP = 33117;
constexpr int ID_ADJUST_RESET_CROP = 33118;
constexpr int ID_CAMERA_SUBSAMPLED = 33119;
constexpr int ID_EDIT_ABORT = 33120;
constexpr int ID_CAMERA_STRETCH_HISTOGRAM = 33121;
constexpr int ID_CAMERA_VIDEO = 33122;
constexpr int ID_FILE_CONVERT = 33125;
constexpr int ID_FIELD_ADD = 33126;
constexpr int ID_CAMERA_BINNED = 33127;
constexpr int ID_MULTISPECTRAL_SETTINGS = 33130;
constexpr int ID_MULTISPECTRAL_CAPTURE = 33131;
constexpr int ID_ADJUST_LUT = 33132;
constexpr int ID_FIELD_FOCUS_LIBRARY = 33134;
constexpr int ID_FIELD_PANORAMA = 33135;
constexpr int ID_FIELD_SHIFT_CORRECTION = 33136;

// Language items of the "&Language" popup.
constexpr int ID_LANGUAGE_FIRST = 32000;
// Smaller than the first language id, so it limits how many there are and is not the last id.
// Counted from 32000, 64 items end at 32063, well below the first application command, 32771.
constexpr int ID_LANGUAGE_MAX = 64;

}  // namespace kp::analysis::res
