/*
 * Describes the main menu bar and the preview's context menu as trees of MenuItem values, then
 * turns such trees into Qt menus. The trees are built once, on first use, and hold only text, ids
 * and initial flags; live state belongs to the QActions that the caller's factory supplies. One
 * recursive helper fills both bar menus and free-standing menus, so flags mean the same in both
 * below the top level. Submenus are found again by position in the finished menu, which makes the
 * order of entries in the trees part of the contract.
 */
#include "resources/capture/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "resources/capture/ids.h"

namespace kp::capture::res {

namespace {
// Text is handed on unchanged: '&' marks the mnemonic, and in a Qt menu whatever follows a tab is
// shown in the shortcut column.
MenuItem Cmd(int id, const char* text, unsigned flags = kNone) { return MenuItem{id, text, flags, {}}; }
// The kSeparator flag identifies a separator, not the id 0, which popups carry as well.
MenuItem Sep() { return MenuItem{0, "", kSeparator, {}}; }
// A submenu is recognised by its non-empty item list alone. Given an empty list, the result would
// be treated as a command and the factory asked for an action with id 0.
MenuItem Popup(const char* text, std::vector<MenuItem> items, unsigned flags = kNone) {
  return MenuItem{0, text, flags, std::move(items)};
}

// Returns a nameless root whose children are the top-level menus.
MenuItem BuildMain() {
  MenuItem file = Popup("&File", {
                                     Cmd(ID_LOAD_SETTINGS, "&Load Camera Settings..."),
                                     Cmd(ID_FILE_SAVE, "&Save Settings"),
                                     Cmd(ID_SAVE_SETTINGS_AS, "Save Settings &As..."),
                                     Sep(),
                                     Cmd(ID_CAPTURE_IMAGE, "&Capture Image \tCtrl + G"),
                                     Cmd(ID_SAVE_IMAGE_AS, "Save &Image As..."),
                                     Cmd(ID_OPEN_IMAGE, "Open Image ..."),
                                     Cmd(ID_EXPORT_PRESET, "Export Pellix Dadavav Preset"),
                                     Sep(),
                                     Cmd(ID_APP_EXIT, "E&xit"),
                                 });
  MenuItem camera = Popup("&Camera", {
                                         Popup("&White Balance",
                                               {
                                                   Cmd(ID_WB_GLOBAL, "One Shot &Global"),
                                                   Cmd(ID_WB_SPOT, "One Shot &Spot"),
                                                   Cmd(ID_WB_MANUAL, "Adjust &Manually..."),
                                                   Cmd(ID_WB_TARGET, "Select White Balance Color &Target..."),
                                               }),
                                         Cmd(ID_HUE_SATURATION, "&Hue / Saturation..."),
                                         Cmd(ID_BRIGHTNESS_CONTRAST, "Brightness / Contrast / &Gamma..."),
                                         Sep(),
                                         Cmd(ID_COOLING_ON, "&Cooling On"),
                                         Cmd(ID_COOLING_SETTINGS, "Cooling &Settings..."),
                                         Sep(),
                                         Cmd(ID_CAMERA_RESET, "&Reset to Default Settings"),
                                     });
  // Separators take up positions too. Here Light Source Type is 0, Light Source Frequency 1, a
  // separator 2, Preview Quality 3, Capture Quality 4, a separator 5 and Preview Zoom Level 6.
  // Inserting or removing an entry shifts everything after it for SubMenuAt.
  MenuItem options = Popup("&Options", {
                                           Popup("Light Source &Type",
                                                 {
                                                     Cmd(ID_LIGHT_INCANDESCENT, "&Incandescent"),
                                                     Cmd(ID_LIGHT_DAYLIGHT, "&Daylight"),
                                                     Cmd(ID_LIGHT_FLUORESCENT, "&Fluorescent"),
                                                     Cmd(ID_LIGHT_HALOGEN, "&Halogen"),
                                                     Cmd(ID_LIGHT_LED, "&LED"),
                                                 }),
                                           Popup("Light Source &Frequency",
                                                 {
                                                     Cmd(ID_FREQ_60, "&60 Hz"),
                                                     Cmd(ID_FREQ_50, "&50 Hz"),
                                                     Cmd(ID_FREQ_DC, "&DC"),
                                                 }),
                                           Sep(),
                                           Popup("Preview &Quality",
                                                 {
                                                     Cmd(ID_PREVIEW_SPEED, "Optimized for &Speed"),
                                                     Cmd(ID_PREVIEW_QUALITY, "Optimized for &Quality"),
                                                 }),
                                           Popup("&Capture Quality",
                                                 {
                                                     Cmd(ID_CAPTURE_SPEED, "Optimize for &Speed"),
                                                     Cmd(ID_CAPTURE_QUALITY, "Optimize for &Quality"),
                                                 }),
                                           Sep(),
                                           Popup("Preview &Zoom Level",
                                                 {
                                                     Cmd(ID_ZOOM_25, "25%"),
                                                     Cmd(ID_ZOOM_50, "50%"),
                                                     Cmd(ID_ZOOM_100, "100%"),
                                                     Cmd(ID_ZOOM_200, "200%"),
                                                     Cmd(ID_ZOOM_400, "400%"),
                                                     Cmd(ID_ZOOM_800, "800%"),
                                                 }),
                                           Popup("Flat Field Correction",
                                                 {
                                                     Cmd(ID_FFC_GENERATE, "&Generate image"),
                                                     Cmd(ID_FFC_LOAD, "&Load image..."),
                                                     Cmd(ID_FFC_SAVE, "&Save image..."),
                                                     Cmd(ID_FFC_ENABLE, "&Enable Correction"),
                                                 }),
                                           Popup("Image Flipping",
                                                 {
                                                     Cmd(ID_FLIP_HORIZONTAL, "&Horizontal (Mirror)"),
                                                     Cmd(ID_FLIP_VERTICAL, "&Vertical (Flip)"),
                                                 }),
                                           Popup("&Sharpen Captured Image",
                                                 {
                                                     Cmd(ID_SHARPEN_NONE, "&None", kChecked),
                                                     Cmd(ID_SHARPEN_SUBTLE, "&Subtle"),
                                                     Cmd(ID_SHARPEN_MODERATE, "&Moderate"),
                                                     Cmd(ID_SHARPEN_STRONG, "S&trong"),
                                                 },
                                                 kGrayed),
                                           Cmd(ID_AVERAGING, "&Multiple Image Averaging"),
                                           Cmd(ID_AVERAGING_SETTINGS, "Multiple Image &Settings..."),
                                           Sep(),
                                           Cmd(ID_PREVIEW_FRAMERATE, "&Preview Framerate"),
                                           Cmd(ID_PREVIEW_HISTOGRAM, "Preview &Histogram"),
                                           Cmd(ID_HIGHLIGHT_SATURATED, "Highlight Saturated &Pixels..."),
                                           Cmd(ID_BITMAP_OVERLAY, "Bitmap &Overlay..."),
                                           Cmd(ID_OVERLAY_PREVIEW, "Overlay on Preview", kGrayed),
                                           Cmd(ID_OVERLAY_CAPTURE, "Overlay on &Capture", kGrayed),
                                           Cmd(ID_OVERLAY_ALPHA, "&Use Alpha Blending", kGrayed),
                                           Sep(),
                                           Cmd(ID_KEEP_ON_TOP, "&Keep Main Window On Top"),
                                           Cmd(ID_AVI_SETTINGS, "&AVI Capture Settings..."),
                                           Cmd(ID_CONVERT_AVI, "Convert A&VI File..."),
                                           Cmd(ID_AUTO_SAVING, "Auto-Saving..."),
                                           Cmd(ID_SIXTEEN_BIT, "Enable 16-bit output"),
                                           Cmd(ID_FOCUS_METER, "Focus &Meter"),
                                       });
  MenuItem window = Popup("&Window", {
                                         Cmd(ID_RESTORE_MAIN_POSITION, "Restore &Main Dialog Position"),
                                         Cmd(ID_RESTORE_PREVIEW_POSITION, "Restore &Live Preview Position"),
                                         Cmd(ID_RESTORE_IMAGE_POSITION, "Restore &Image Preview Position"),
                                     });
  MenuItem help = Popup("&Help", {
                                     Cmd(ID_ABOUT, "&About PELLIX CAPTURE..."),
                                 });
  // This order fixes the positions on a bar that was empty before: File 0, Camera 1, Options 2,
  // Window 3, Help 4.
  return Popup("", {file, camera, options, window, help});
}

// The root holds a single Zoom popup, so a menu filled from the root shows one Zoom entry, while
// one filled from the root's first child lists the percentages directly. The ids differ from those
// of the zoom entries in the main menu, and 75% exists only here. Its id, 32865, lies outside the
// run 32843 to 32848 of the others, so a zoom level can't be derived from an id by offset.
MenuItem BuildContext() {
  return Popup("", {Popup("Zoom", {
                                      Cmd(ID_CTX_ZOOM_25, "25%"),
                                      Cmd(ID_CTX_ZOOM_50, "50%"),
                                      Cmd(ID_CTX_ZOOM_75, "75%"),
                                      Cmd(ID_CTX_ZOOM_100, "100%"),
                                      Cmd(ID_CTX_ZOOM_200, "200%"),
                                      Cmd(ID_CTX_ZOOM_400, "400%"),
                                      Cmd(ID_CTX_ZOOM_800, "800%"),
                                  })});
}

// Appends the children of popup to menu in order, descending into submenus; the popup's own text
// and flags are left to the caller. Nothing already in the menu is removed, so filling the same
// menu twice doubles its entries.
void AddItems(QMenu* menu, const MenuItem& popup, const ActionFactory& factory) {
  for (const MenuItem& item : popup.popup) {
    // Tested first because a separator also has an empty item list and would otherwise reach the
    // factory as a command.
    if (item.flags & kSeparator) {
      menu->addSeparator();
    } else if (!item.popup.empty()) {
      QMenu* sub = menu->addMenu(QString::fromUtf8(item.text));
      AddItems(sub, item, factory);
      // Disables only the entry that opens the submenu. The actions inside keep their own enabled
      // state, so enabling this one entry makes the whole submenu reachable again.
      if (item.flags & kGrayed) sub->menuAction()->setEnabled(false);
    } else {
      // The factory must return a valid action, as it is used without a null check. Adding it to
      // the menu does not transfer ownership, so the factory also has to settle who deletes it.
      QAction* a = factory(item.id, QString::fromUtf8(item.text));
      // Without kChecked, the checkable and checked state stays as the factory left it. With it,
      // setCheckable comes first because an action only shows a checked state once it is
      // checkable. A change of state emits toggled, so a handler the factory has connected to that
      // signal runs during the build.
      if (item.flags & kChecked) {
        a->setCheckable(true);
        a->setChecked(true);
      }
      // Set in both cases, so the flag overrides any enabled state the factory chose.
      a->setEnabled((item.flags & kGrayed) == 0);
      menu->addAction(a);
    }
  }
}
}  // namespace

// The tree is built on the first call and lives until the program ends, so the reference may be
// kept. It is constant: checking or enabling an action later does not alter it.
const MenuItem& MainMenu() {
  static const MenuItem menu = BuildMain();
  return menu;
}

const MenuItem& PreviewContextMenu() {
  static const MenuItem menu = BuildContext();
  return menu;
}

// Every child of the root becomes a menu, whatever its flags or id; a command or separator placed
// directly under the root would show up as an empty menu. Menus are appended to those the bar
// already has.
void BuildMenuBar(QMenuBar* bar, const MenuItem& root, const ActionFactory& factory) {
  for (const MenuItem& popup : root.popup) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(popup.text));
    AddItems(menu, popup, factory);
  }
}

// Fills a menu the caller created, so its title and lifetime remain the caller's concern.
void BuildMenu(QMenu* menu, const MenuItem& popup, const ActionFactory& factory) { AddItems(menu, popup, factory); }

// Positions count from 0 in the order the entries were added. With only the main menu on the bar,
// 2 yields Options, while -1 and 5 yield null.
QMenu* SubMenuAt(QMenuBar* bar, int position) {
  const auto actions = bar->actions();
  if (position < 0 || position >= actions.size()) return nullptr;
  return actions[position]->menu();
}

// Null has two meanings here: the position is out of range, or the entry there is a command or
// separator without a submenu. In the Options menu, 3 yields Preview Quality but 2, a separator,
// yields null.
QMenu* SubMenuAt(QMenu* menu, int position) {
  const auto actions = menu->actions();
  if (position < 0 || position >= actions.size()) return nullptr;
  return actions[position]->menu();
}

}  // namespace kp::capture::res
