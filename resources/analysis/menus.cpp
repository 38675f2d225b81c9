/*
 * Describes the application's menus as trees of MenuItem and turns a tree into a live QMenu on
 * request. Small helpers make commands, separators and popups, and the builders put them together,
 * sharing some popups between menus. FindMenu builds the five trees on its first call and keeps
 * them; BuildMenu looks a tree up there and lets Fill walk it recursively. A command's id travels
 * as the data of its QAction, and no signal is connected here, so the caller has to route
 * triggered actions by that id.
 */
#include "resources/analysis/menus.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include <map>

#include "resources/analysis/ids.h"

namespace kp::analysis::res {

namespace {

// The empty popup list is what marks a command: Fill turns an item with sub-items into a submenu
// and any other item that is no separator into an action. Flags may be combined, since Fill tests
// them bit by bit.
MenuItem Cmd(int id, const char* text, unsigned flags = kNone) { return MenuItem{id, text, flags, {}}; }
MenuItem Sep() { return MenuItem{0, "", kSeparator, {}}; }
// Takes the list by value and moves it into the item, so nested calls hand whole subtrees upward.
// The list must not be empty, or Fill would make a plain action with id 0 of the item.
MenuItem Popup(const char* text, std::vector<MenuItem> items) { return MenuItem{0, text, kNone, std::move(items)}; }

// ---- popups shared by several menus ----

MenuItem LookupTablePopup() {
  // Part of the Camera popup in both menu bars. Each call returns a subtree of its own, so the
  // bars share the definition but no state. The & marks the mnemonic letter: "Re&set" is reached
  // by S, which leaves R to "&Red".
  return Popup("Lookup &Table", {
                                    Cmd(ID_LUT_APPLY, "&Apply"),
                                    Cmd(ID_LUT_RESET, "Re&set"),
                                    Cmd(ID_LUT_DEFINE, "&Define..."),
                                    Sep(),
                                    Cmd(ID_LUT_RED, "&Red"),
                                    Cmd(ID_LUT_GREEN, "&Green"),
                                    Cmd(ID_LUT_BLUE, "&Blue"),
                                    Cmd(ID_LUT_ALL, "All &Channels"),
                                    Sep(),
                                    Cmd(ID_LUT_LOAD, "&Load..."),
                                    Cmd(ID_LUT_SAVE, "Sa&ve..."),
                                });
}

// Returned as a list without a popup around it, because the two Field popups place these ten
// entries differently: at the top in the bar without an image, after Append and the Show commands
// in the image bar.
std::vector<MenuItem> FieldGroupItems() {
  return {
      Cmd(ID_FIELD_OPEN, "&Open"),
      Cmd(ID_FIELD_SAVE, "&Save"),
      Cmd(ID_FIELD_IMPORT, "&Import"),
      Cmd(ID_FIELD_EXPORT, "&Export"),
      Sep(),
      Cmd(ID_FIELD_LOAD, "&Load"),
      Cmd(ID_FIELD_MOVE_UP, "Move &Up"),
      Cmd(ID_FIELD_MOVE_DOWN, "Move &Down"),
      Cmd(ID_FIELD_CLEAR, "&Clear"),
      Cmd(ID_FIELD_CLEAR_ALL, "Clea&r All"),
  };
}

// The flag chooses between five commands and the full eight. It is false for the bar shown with no
// image window open, which goes without Split, Subtract and Divide.
std::vector<MenuItem> FieldMathItems(bool withImage) {
  std::vector<MenuItem> items = {
      Cmd(ID_FIELD_MAX, "M&ax"),         Cmd(ID_FIELD_MIN, "M&in"),         Cmd(ID_FIELD_ADD, "Ad&d"),
      Cmd(ID_FIELD_AVERAGE, "Av&erage"), Cmd(ID_FIELD_COMBINE, "&Combine"),
  };
  // The separator is added inside the branch, so the short list does not end with a stray line.
  if (withImage) {
    items.push_back(Sep());
    items.push_back(Cmd(ID_FIELD_SPLIT, "S&plit"));
    items.push_back(Cmd(ID_FIELD_SUBTRACT, "&Subtract"));
    items.push_back(Cmd(ID_FIELD_DIVIDE, "Di&vide"));
  }
  return items;
}

std::vector<MenuItem> CompositionItems() {
  return {
      Cmd(ID_FIELD_PANORAMA, "Panorama"),
      Cmd(ID_FIELD_PANORAMA_HORZ, "Panorama &Horizontal"),
      Cmd(ID_FIELD_PANORAMA_VERT, "Panorama &Vertical"),
      Cmd(ID_FIELD_FOCUS_LIBRARY, "Multi-Focus Composition"),
      Cmd(ID_FIELD_SHIFT_CORRECTION, "Shift Correction for Stereomicroscope"),
  };
}

// Comes last in both menu bars, which keeps the options within reach whether or not an image is
// open. The database settings are here too, so they can be reached from the bar that has no
// Database popup.
MenuItem HelpPopup() {
  return Popup("&Help", {
                            Cmd(ID_HELP_SETTINGS, "&Settings..."),
                            Cmd(ID_OPTIONS_DATABASE, "Settings for &Database..."),
                            Sep(),
                            Cmd(ID_OPTIONS_INCREMENTS, "I&ncrements..."),
                            Cmd(ID_OPTIONS_FLATFIELD, "Flatfield &Correction Options..."),
                            Cmd(ID_OPTIONS_UNSHARP, "Uns&harp Options..."),
                            Cmd(ID_OPTIONS_MEASURE, "Measure &Options..."),
                            Cmd(ID_OPTIONS_CELL_COUNT, "C&ell Count Options..."),
                            Cmd(ID_OPTIONS_SCREEN_GAMMA, "Screen &Gamma..."),
                            Sep(),
                            Cmd(ID_HELP_MANUAL, "&Manual"),
                            Cmd(ID_HELP_ONLINE, "&Online Help"),
                            Sep(),
                            Cmd(ID_APP_ABOUT, "&About PELLIX DADAVAV..."),
                        });
}

// Filled from the first popup of menu 131 each time it opens.
MenuItem BarsPopup() {
  // The one command is needed for the structure: Fill makes a submenu only of an item with
  // sub-items, so an empty list would give an ordinary action here and no popup to refill.
  return Popup("&Toolbars and Auxiliary Windows", {Cmd(ID_BARS_PLACEHOLDER, "Toolbars and Auxiliary Windows")});
}

// Carries the first recent-file id but no file name. The flag makes Fill disable the action, so a
// freshly built menu offers nothing to choose here.
MenuItem RecentFileItem() { return Cmd(ID_FILE_MRU_FILE1, "Recent File", kGrayed); }

// ---- the menus ----

MenuItem BuildMainFrameMenu() {
  // Serves while no image window is open, so Close, Save and Print are left out. The text after
  // the tab character is shown in the menu's shortcut column but binds no key; the key has to be
  // set up elsewhere and kept in step with the label.
  MenuItem file = Popup("&File", {
                                     Cmd(ID_FILE_NEW, "&New for Video Preview\tCtrl+N"),
                                     Cmd(ID_FILE_OPEN, "&Open...\tCtrl+O"),
                                     Sep(),
                                     Cmd(ID_FILE_CONVERT, "Convert File &Format..."),
                                     Sep(),
                                     Cmd(ID_FILE_PRINT_SETUP, "P&rint Setup..."),
                                     Cmd(ID_FILE_PRINT_LAYOUT, "Print Image La&yout..."),
                                     Sep(),
                                     RecentFileItem(),
                                     Sep(),
                                     Cmd(ID_APP_EXIT, "E&xit"),
                                 });
  // The image bar has a longer Camera popup. Of the entries common to both, only the lookup table
  // comes from a shared builder; a change to another, such as the label of the crosshairs, has to
  // be made in both places.
  MenuItem camera = Popup("&Camera", {
                                         Cmd(ID_CAMERA_VIDEO, "&Video Capture"),
                                         Cmd(ID_MULTISPECTRAL_CAPTURE, "&Multispectral Capture...\tCtrl+M"),
                                         Cmd(ID_MULTISPECTRAL_SETTINGS, "Multispectral &Settings..."),
                                         Sep(),
                                         LookupTablePopup(),
                                         Sep(),
                                         Cmd(ID_CAMERA_OVERLAY, "&Bitmap Overlay..."),
                                         Cmd(ID_CAMERA_CROSSHAIRS, "Cross&hairs"),
                                         Cmd(ID_CAMERA_JPEG, "&JPEG Options..."),
                                     });
  std::vector<MenuItem> fieldItems = FieldGroupItems();
  fieldItems.push_back(Sep());
  fieldItems.push_back(Popup("&Math", FieldMathItems(false)));
  fieldItems.push_back(Sep());
  // The range-for keeps the returned list alive while it runs, so its items can be moved out
  // instead of copied.
  for (MenuItem& item : CompositionItems()) fieldItems.push_back(std::move(item));
  MenuItem field = Popup("F&ield", std::move(fieldItems));
  MenuItem view = Popup("&View", {
                                     BarsPopup(),
                                     Sep(),
                                     Cmd(ID_VIEW_FULL_SCREEN, "F&ull Screen"),
                                     Cmd(ID_VIEW_BAR_CAPTIONS, "Auxiliary Window &Captions"),
                                 });
  // The root's text is empty and is not shown, as BuildMenu starts with the children. Their order
  // is the order of the bar. The named popups are copied into the list, which costs little because
  // FindMenu builds each tree once.
  return Popup("", {file, camera, field, view, HelpPopup()});
}

MenuItem BuildImageMenu() {
  MenuItem file = Popup("&File", {
                                     Cmd(ID_FILE_NEW, "&New for Video Preview\tCtrl+N"),
                                     Cmd(ID_FILE_OPEN, "&Open...\tCtrl+O"),
                                     Cmd(ID_FILE_CLOSE, "&Close"),
                                     Cmd(ID_FILE_CLOSE_ALL, "Close All &Images"),
                                     Sep(),
                                     Cmd(ID_FILE_SAVE, "&Save\tCtrl+S"),
                                     Cmd(ID_FILE_SAVE_AS, "Save &As..."),
                                     Cmd(ID_FILE_CONVERT, "Convert File &Format..."),
                                     Sep(),
                                     Cmd(ID_FILE_PRINT, "&Print...\tCtrl+P"),
                                     Cmd(ID_FILE_PRINT_PREVIEW, "Print Pre&view"),
                                     Cmd(ID_FILE_PRINT_SETUP, "P&rint Setup..."),
                                     Cmd(ID_FILE_PRINT_LAYOUT, "Print Image La&yout..."),
                                     Sep(),
                                     RecentFileItem(),
                                     Sep(),
                                     Cmd(ID_APP_EXIT, "E&xit"),
                                 });
  MenuItem edit = Popup("&Edit", {
                                     Cmd(ID_EDIT_UNDO, "&Undo\tCtrl+Z"),
                                     Cmd(ID_EDIT_REDO, "&Redo\tCtrl+Y"),
                                     Sep(),
                                     Cmd(ID_EDIT_COPY, "&Copy\tCtrl+C"),
                                     Sep(),
                                     Cmd(ID_EDIT_ABORT, "A&bort\tEsc"),
                                 });
  // Area White Balance has the same id as "Grey Point" in the Adjust popup, so this bar holds two
  // actions for one command. Code that enables or ticks actions by id has to visit both and not
  // stop at the first match.
  MenuItem camera = Popup("&Camera", {
                                         Cmd(ID_CAMERA_CAPTURE, "&Image Capt&ure\tCtrl+G"),
                                         Cmd(ID_CAMERA_VIDEO, "&Video Capture"),
                                         Cmd(ID_MULTISPECTRAL_CAPTURE, "&Multispectral Capture...\tCtrl+M"),
                                         Cmd(ID_MULTISPECTRAL_SETTINGS, "Multispectral &Settings..."),
                                         Sep(),
                                         Cmd(ID_CAMERA_AUTO_EXPOSURE, "Auto &Exposure"),
                                         Cmd(ID_CAMERA_WHITE_BALANCE, "&White Balance"),
                                         Cmd(ID_CAMERA_MANUAL_WB, "Ma&nual White Balance..."),
                                         Cmd(ID_AREA_WHITE_BALANCE, "&Area White Balance"),
                                         Cmd(ID_CAMERA_LIGHT_SOURCE, "&Light Source..."),
                                         Sep(),
                                         Cmd(ID_CAMERA_SUBSAMPLED, "Su&bsampled"),
                                         Cmd(ID_CAMERA_BINNED, "&2x2 Binned"),
                                         Sep(),
                                         LookupTablePopup(),
                                         Cmd(ID_CAMERA_STRETCH_HISTOGRAM, "S&tretch Histogram"),
                                         Sep(),
                                         Cmd(ID_CAMERA_OVERLAY, "&Bitmap Overlay..."),
                                         Cmd(ID_CAMERA_CROSSHAIRS, "Cross&hairs"),
                                         Cmd(ID_CAMERA_JPEG, "&JPEG Options..."),
                                     });
  // Zoom and Position are written in place, as no other menu here uses them. The tree holds a zoom
  // step's percentage only in its label, so a handler has to derive the factor from the id.
  MenuItem view = Popup("&View", {
                                     BarsPopup(),
                                     Sep(),
                                     Cmd(ID_VIEW_FULL_SCREEN, "F&ull Screen"),
                                     Cmd(ID_VIEW_BAR_CAPTIONS, "Auxiliary Window &Captions"),
                                     Sep(),
                                     Cmd(ID_VIEW_FIT, "&Fit to Window"),
                                     Popup("&Zoom",
                                           {
                                               Cmd(ID_ZOOM_25, "25%"),
                                               Cmd(ID_ZOOM_50, "50%"),
                                               Cmd(ID_ZOOM_100, "100%"),
                                               Cmd(ID_ZOOM_150, "150%"),
                                               Cmd(ID_ZOOM_200, "200%"),
                                               Cmd(ID_ZOOM_400, "400%"),
                                           }),
                                     Popup("&Position",
                                           {
                                               Cmd(ID_POSITION_CENTRE, "&Centre"),
                                               Cmd(ID_POSITION_TOP_LEFT, "&Top Left"),
                                               Cmd(ID_POSITION_TOP_RIGHT, "Top &Right"),
                                               Cmd(ID_POSITION_BOTTOM_LEFT, "&Bottom Left"),
                                               Cmd(ID_POSITION_BOTTOM_RIGHT, "Bottom Ri&ght"),
                                           }),
                                     Sep(),
                                     Cmd(ID_VIEW_ZOOM_PREVIEW, "Zoom Pre&view..."),
                                     Cmd(ID_VIEW_WINDOW_SIZE, "Image &Window Size..."),
                                 });
  // "More" and "Less" have the same three labels inside and are told apart by their ids. "Lookup
  // Table" is a command here but a popup in the Camera menu. The double && in the last label
  // prints one ampersand, while the single & after it marks U as the mnemonic.
  MenuItem adjust = Popup("&Adjust", {
                                         Cmd(ID_ADJUST_INTERACTIVE, "&Interactive..."),
                                         Cmd(ID_ADJUST_IMAGE_GAMMA, "Image &Gamma..."),
                                         Cmd(ID_ADJUST_LUT, "&Lookup Table"),
                                         Popup("&More",
                                               {
                                                   Cmd(ID_ADJUST_MORE_INTENSITY, "&Intensity"),
                                                   Cmd(ID_ADJUST_MORE_SATURATION, "&Saturation"),
                                                   Cmd(ID_ADJUST_MORE_HUE, "&Hue"),
                                               }),
                                         Popup("L&ess",
                                               {
                                                   Cmd(ID_ADJUST_LESS_INTENSITY, "&Intensity"),
                                                   Cmd(ID_ADJUST_LESS_SATURATION, "&Saturation"),
                                                   Cmd(ID_ADJUST_LESS_HUE, "&Hue"),
                                               }),
                                         Cmd(ID_AREA_WHITE_BALANCE, "Grey &Point"),
                                         Sep(),
                                         Popup("Mi&rror",
                                               {
                                                   Cmd(ID_ADJUST_MIRROR_VERT, "&Vertical"),
                                                   Cmd(ID_ADJUST_MIRROR_HORZ, "&Horizontal"),
                                                   Cmd(ID_ADJUST_MIRROR_DIAG, "&Diagonal"),
                                               }),
                                         Popup("R&otate",
                                               {
                                                   Cmd(ID_ADJUST_ROTATE_LEFT, "&Counterclockwise 90 degrees"),
                                                   Cmd(ID_ADJUST_ROTATE_RIGHT, "C&lockwise 90 degrees"),
                                                   Cmd(ID_ADJUST_ROTATE_180, "&180 degrees"),
                                               }),
                                         Sep(),
                                         Cmd(ID_ADJUST_CROP, "&Crop (Set region of interest)"),
                                         Cmd(ID_ADJUST_RESET_CROP, "&Reset Crop"),
                                         Sep(),
                                         Cmd(ID_ADJUST_MAGNIFICATION, "Magnification && &Units..."),
                                     });
  MenuItem enhance =
      Popup("E&nhance", {
                            Cmd(ID_ENHANCE_FLATFIELD, "&Flatfield Correction"),
                            Cmd(ID_ENHANCE_DENOISE, "&Denoise"),
                            Cmd(ID_ENHANCE_BAD_PIXELS, "Remove &Bad Pixels"),
                            Cmd(ID_ENHANCE_UNSHARP, "&Unsharp"),
                            Sep(),
                            Cmd(ID_ENHANCE_MAX_CONTRAST, "&Max Contrast"),
                            Cmd(ID_ENHANCE_SKETCH, "S&ketch"),
                            Cmd(ID_ENHANCE_EDGE, "Adaptive &Edge Emphasis"),
                            Cmd(ID_ENHANCE_EQUALIZE, "E&qualization"),
                            Cmd(ID_ENHANCE_AMPLITUDE, "&Amplitude Depletion"),
                            Cmd(ID_ENHANCE_DARKFIELD, "Dar&kfield"),
                            Popup("&Photometric Transform",
                                  {
                                      Cmd(ID_ENHANCE_MONOCHROME, "&Monochrome"),
                                      Cmd(ID_ENHANCE_NEGATIVE, "&Negative"),
                                  }),
                            Sep(),
                            Cmd(ID_ENHANCE_ABERRATION, "&Spherical Aberration Correction"),
                            Cmd(ID_ENHANCE_ABERRATION_OPTIONS, "Spherical Aberration Correction &Options..."),
                        });
  // Starts with entries of its own, so the shared lists are appended to it. It comes to 24 entries
  // against 18 in the other bar: four more at the front and two single commands after Math.
  std::vector<MenuItem> fieldItems = {
      Cmd(ID_FIELD_APPEND, "&Append"),
      Cmd(ID_FIELD_PREVIOUS, "Show &Previous"),
      Cmd(ID_FIELD_NEXT, "Show &Next"),
      Sep(),
  };
  for (MenuItem& item : FieldGroupItems()) fieldItems.push_back(std::move(item));
  fieldItems.push_back(Sep());
  fieldItems.push_back(Popup("&Math", FieldMathItems(true)));
  fieldItems.push_back(Cmd(ID_FIELD_COLOR_COMPOSITION, "Color Compositio&n..."));
  fieldItems.push_back(Cmd(ID_FIELD_MULTI_FOCUS, "Multi-&Focus Composition"));
  fieldItems.push_back(Sep());
  for (MenuItem& item : CompositionItems()) fieldItems.push_back(std::move(item));
  MenuItem field = Popup("F&ield", std::move(fieldItems));
  MenuItem measure = Popup("&Measure", {
                                           Cmd(ID_MEASURE_CALIPER, "Po&int to Point"),
                                           Cmd(ID_MEASURE_AREA, "Area Peri&meter"),
                                           Cmd(ID_MEASURE_POLYGON, "Pol&ygon"),
                                           Cmd(ID_MEASURE_CIRCLE3, "Circle from &3 Points"),
                                           Cmd(ID_MEASURE_ANGLE, "A&ngle"),
                                           Cmd(ID_MEASURE_POLYLINE, "&Polyline"),
                                           Sep(),
                                           Cmd(ID_MEASURE_LIGHT_DENSITY, "Light &Density"),
                                           Cmd(ID_MEASURE_COUNTING, "Co&unting"),
                                           Cmd(ID_MEASURE_CELL_COUNT, "Cell Coun&t"),
                                           Sep(),
                                           Cmd(ID_MEASURE_GRID_LINES, "Grid &Lines"),
                                           Cmd(ID_MEASURE_GRID_CIRCLES, "Grid &Circles"),
                                           Cmd(ID_MEASURE_GRID_OPTIONS, "&Grid Options..."),
                                           Sep(),
                                           Cmd(ID_MEASURE_CALIBRATE, "Cali&brate..."),
                                           Sep(),
                                           Cmd(ID_MEASURE_CLEAR, "Clear Measu&rements"),
                                           Cmd(ID_MEASURE_DELETE_SELECTED, "D&elete Selected Measurement"),
                                           Cmd(ID_MEASURE_UNSORT, "Un&sort Measurements"),
                                           Cmd(ID_MEASURE_EXCEL, "->E&xcel"),
                                       });
  // The seven tag commands do not follow their numbers: DATE is 33106, and PROJECT, two places
  // below it, is 33103. An action's place in a menu therefore cannot be turned into an id; its
  // data has to be read.
  MenuItem annotate = Popup("Ann&otate", {
                                             Cmd(ID_DRAW_SELECT, "&Select"),
                                             Sep(),
                                             Cmd(ID_DRAW_LINE, "&Line"),
                                             Cmd(ID_DRAW_RECT, "&Rectangle"),
                                             Cmd(ID_DRAW_ROUND_RECT, "R&ound Rectangle"),
                                             Cmd(ID_DRAW_ELLIPSE, "&Ellipse"),
                                             Cmd(ID_DRAW_POLYGON, "&Polygon"),
                                             Cmd(ID_DRAW_ARROW, "&Arrow"),
                                             Cmd(ID_DRAW_TEXT, "&Text"),
                                             Cmd(ID_DRAW_MICROMETER, "&Micrometer"),
                                             Popup("Pro&ject Tags",
                                                   {
                                                       Cmd(ID_TAG_DATE, "&DATE tag"),
                                                       Cmd(ID_TAG_TIME, "T&IME tag"),
                                                       Cmd(ID_TAG_PROJECT, "&PROJECT tag"),
                                                       Cmd(ID_TAG_USER, "&USER tag"),
                                                       Cmd(ID_TAG_TITLE, "TI&TLE tag"),
                                                       Cmd(ID_TAG_FILENAME, "&FILENAME tag"),
                                                       Cmd(ID_TAG_OVERLAY, "&OVERLAY tag"),
                                                   }),
                                             Sep(),
                                             Cmd(ID_DRAW_SELECT_ALL, "Select A&ll"),
                                             Cmd(ID_DRAW_DELETE, "&Delete"),
                                             Sep(),
                                             Cmd(ID_DRAW_TOP, "Move to &Uppermost"),
                                             Cmd(ID_DRAW_BOTTOM, "Move to Lo&wermost"),
                                             Cmd(ID_DRAW_UP, "Move U&p"),
                                             Cmd(ID_DRAW_DOWN, "Move Dow&n"),
                                             Sep(),
                                             Cmd(ID_DRAW_PROPERTIES, "Propert&ies..."),
                                             Cmd(ID_DRAW_PROJECT, "Pro&ject..."),
                                             Cmd(ID_DRAW_DUPLICATE_LIVE, "Duplicate on Li&ve Image"),
                                         });
  MenuItem database = Popup("&Database", {
                                             Cmd(ID_DATABASE_STORE, "&Store"),
                                             Cmd(ID_DATABASE_LOAD, "&Load"),
                                             Cmd(ID_DATABASE_DELETE, "&Delete Records"),
                                             Sep(),
                                             Cmd(ID_DATABASE_REFRESH, "&Refresh"),
                                             Cmd(ID_DATABASE_COMPRESS, "&Compress"),
                                         });
  MenuItem window = Popup("&Window", {
                                         Cmd(ID_WINDOW_CASCADE, "&Cascade"),
                                         Cmd(ID_WINDOW_TILE_HORZ, "Tile &Horizontally"),
                                         Cmd(ID_WINDOW_TILE_VERT, "Tile &Vertically"),
                                         Cmd(ID_WINDOW_ARRANGE, "&Arrange Icons"),
                                     });
  // Code that finds a popup by position must know which bar it has: View is fourth in both, but
  // Field is seventh here and third in the bar without an image.
  return Popup("",
               {file, edit, camera, view, adjust, enhance, field, measure, annotate, database, window, HelpPopup()});
}

MenuItem BuildBarsMenu() {
  // The root has one child, and that popup holds the entries. It must stay the first child,
  // because the bars popup of both menu bars is filled from there, and its two inner popups show
  // up as submenus at that place.
  return Popup("", {Popup("Bars", {
                                      Popup("&Toolbars",
                                            {
                                                Cmd(ID_VIEW_TOOLBAR, "&Standard"),
                                                Cmd(ID_VIEW_PROCESSING_TOOLBAR, "Image &Processing"),
                                                Cmd(ID_VIEW_MEASUREMENT_TOOLBAR, "Image &Measurement"),
                                                Cmd(ID_VIEW_ANNOTATION_TOOLBAR, "Image &Annotation"),
                                            }),
                                      Popup("&Auxiliary Windows",
                                            {
                                                Cmd(ID_VIEW_CONTROL_PANEL, "&Control Panel"),
                                                Cmd(ID_VIEW_HELP_DESK, "&Help Desk"),
                                                Cmd(ID_VIEW_DATABASE, "&Database"),
                                                Cmd(ID_VIEW_MEASUREMENT_RESULT, "&Measurement Result"),
                                                Cmd(ID_VIEW_PHOTOMETRY, "&Photometry"),
                                                Cmd(ID_VIEW_HISTOGRAM, "H&istogram"),
                                            }),
                                      Sep(),
                                      Cmd(ID_VIEW_SIMPLE_MODE, "Si&mple Mode"),
                                      Cmd(ID_VIEW_ENABLE_ALL, "&Enable All"),
                                  })});
}

MenuItem BuildTabMenu() {
  // A root with a single popup, like the bars menu. To show the commands directly, a caller takes
  // that inner popup and not the menu that BuildMenu returns. Save and Save As have the ids of the
  // File popup, so both places give the same command.
  return Popup("", {Popup("Tab", {
                                     Cmd(ID_TAB_CLOSE, "&Close"),
                                     Cmd(ID_FILE_SAVE, "&Save"),
                                     Cmd(ID_FILE_SAVE_AS, "Save &As..."),
                                     Sep(),
                                     Cmd(ID_TAB_ICONS, "Tab &Icons"),
                                     Cmd(ID_TABS_TOP, "Tabs on &Top"),
                                     Cmd(ID_TABS_BOTTOM, "Tabs at &Bottom"),
                                     Sep(),
                                     Cmd(ID_VIEW_TABS, "Image &Window Tabs"),
                                 })});
}

MenuItem BuildFieldContextMenu() {
  // Repeats five commands of FieldGroupItems with the same ids and labels but with the clearing
  // ones first. The list is written out separately, so a label changed there has to be changed
  // here as well.
  return Popup("", {Popup("Field Group", {
                                             Cmd(ID_FIELD_CLEAR, "&Clear"),
                                             Cmd(ID_FIELD_CLEAR_ALL, "Clea&r All"),
                                             Sep(),
                                             Cmd(ID_FIELD_MOVE_UP, "Move &Up"),
                                             Cmd(ID_FIELD_MOVE_DOWN, "Move &Down"),
                                         })});
}

// Calls itself once for each nested popup, so new levels in a tree need no change here. Items are
// added after whatever the menu already holds; nothing is cleared, so filling one menu twice would
// double its entries.
void Fill(QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    // Tested first because a separator has no sub-items either and would otherwise reach the last
    // branch and become an action with an empty label.
    if (item.flags & kSeparator) {
      menu->addSeparator();
    } else if (!item.popup.empty()) {
      // The submenu becomes a child of menu, so deleting the top menu frees the whole widget tree.
      QMenu* sub = menu->addMenu(QString::fromUtf8(item.text));
      Fill(sub, item.popup);
    } else {
      QAction* a = menu->addAction(QString::fromUtf8(item.text));
      // The only link from the action back to its command; a handler gets it with data().toInt().
      // Separators and submenus are given no data, so for them the same call yields 0.
      a->setData(item.id);
      if (item.flags & kGrayed) a->setEnabled(false);
      if (item.flags & kChecked) {
        // Only a checkable action shows a tick, so this property is set before the state. Items
        // without the flag stay plain actions, and code that wants to tick one later has to make
        // it checkable first.
        a->setCheckable(true);
        a->setChecked(true);
      }
    }
  }
}

}  // namespace

// Gives the stored description without creating widgets. The result is null for an id that has no
// menu, so callers have to test it. The pointer leads into the static map: it stays valid until
// static destruction and must not be freed.
const MenuItem* FindMenu(int menuId) {
  // Initialised once, even if several threads arrive together, and only read afterwards. The first
  // call builds all five trees, whichever one is asked for. A new menu needs a builder above and
  // an entry here under its id.
  static const std::map<int, MenuItem> menus = {
      {IDR_MAINFRAME, BuildMainFrameMenu()},
      {IDR_KP9TYPE, BuildImageMenu()},
      {IDR_BARS_MENU, BuildBarsMenu()},
      {IDR_TAB_MENU, BuildTabMenu()},
      {IDR_FIELD_CONTEXT, BuildFieldContextMenu()},
  };
  auto it = menus.find(menuId);
  return it == menus.end() ? nullptr : &it->second;
}

// Each call makes a new widget tree, so enabling or ticking an action in one menu leaves other
// menus and the stored tree as they were.
QMenu* BuildMenu(unsigned menuId) {
  const MenuItem* root = FindMenu(static_cast<int>(menuId));
  if (!root) return nullptr;
  // Created without a parent, so the caller owns the menu and has to delete it or give it a
  // parent. A QMenu is a widget and needs a running QApplication, which FindMenu alone does not.
  auto* menu = new QMenu;
  // Starts at the root's children, so the menu for 129 has twelve entries, File to Help, and no
  // level for the root itself.
  Fill(menu, root->popup);
  return menu;
}

}  // namespace kp::analysis::res
