#pragma once
// The localisation service: the application is written with English
// resources and switches its interface at run time to the language of one
// "Kp9???.lng" file from the "Language" folder. Every string loaded by id
// goes through LangLoadString, every dialog is translated by its resource id
// when it opens (LangInitialize installs LangTranslateDialog as the
// dialog-open hook), and the main frame re-translates its menus and panes
// after a language change. A text the active language file lacks stays in
// English. Right-to-left languages get mirrored dialogs.
//
// Free functions over one process-wide state. User-interface thread only;
// nothing here is locked. Start-up calls LangInitialize, LangScanFolder and
// LangSelectInitial; exit calls LangRemoveAll, then LangShutdown. Strings
// registered with LangRegisterStrings load before and after that too.
//
// Texts are UTF-8 (std::string) or QString. Language files are read once
// when scanned and once when activated (see language_file.h for their
// encoding rule).
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace kp {

class LanguageFile;

struct LanguageRecord {
  uint16_t languageId = 0;  // [Info] LanguageID
  std::string name;         // [Info] Language, at most 63 characters
  std::string nativeName;   // the locale's own name of the language
  std::string path;         // full path of the file
};

struct LangContext {
  // Sorted by name, case-insensitive ascending; item i of the language menu
  // is languages[i] with command id firstCommandId + i.
  std::vector<std::unique_ptr<LanguageRecord>> languages;
  const LanguageRecord* active = nullptr;  // null: English resources
  int firstCommandId = 0;                  // 0: no language menu
  int maxLanguages = 0;
  QMenu* languageMenu = nullptr;  // the "&Language" popup, owned here
  int codePage = 0;               // ANSI code page of the active language
  QFont font;                     // for translated dialogs
  int nativeNames = 0;            // 1: show native names; the application uses 0
  std::shared_ptr<const LanguageFile> activeFile;
  std::function<void(int id)> commandHandler;
  int Count() const { return static_cast<int>(languages.size()); }
};

// The state, for inspection; null before LangInitialize and after
// LangShutdown. Only the service changes it.
LangContext* LangGetContext();

// --- English resources ------------------------------------------------------

// Adds a string table (id -> English text). Tables are searched in the order
// they were registered; the first that holds an id gives its text. Only ids
// found here are loaded, and only they are translated.
void LangRegisterStrings(const std::map<unsigned, std::string>& table);
// Builds the English menu resource of an id (the caller owns the result);
// null for an unknown id.
using LangMenuLoader = std::function<QMenu*(unsigned menuId)>;
void LangSetMenuLoader(LangMenuLoader loader);

// --- Life cycle and languages ------------------------------------------------

// Allocates the state (default GUI font, code page 0), creates the empty
// "&Language" popup when firstCommandId is non-zero, and installs the
// dialog-open hook. A previous state is shut down first. The application
// passes 32000 and 64.
bool LangInitialize(int firstCommandId, int maxLanguages);
// Reads the files of `folder` whose names match `pattern` ('?' one character,
// '*' any run, letters in any case) and are as long as the pattern, in file
// name order; keeps those whose [Info] Product equals `product` (any case;
// an empty product accepts all) and whose [Info] LanguageID ("$" and hex
// digits) names a known locale, skipping a second file of the same language
// and files beyond maxLanguages; then rebuilds the language menu. Returns the
// number of files accepted.
int LangScanFolder(const std::string& folder, const std::string& pattern, const std::string& product);
// Activates the stored language (profile Settings/CurrentLanguage, when
// useStored), else the user's default language (LC_ALL, LC_MESSAGES, LANG),
// else one of the same primary language, else `fallbackId`; when no file has
// the chosen identifier nothing is active. Updates the check marks.
void LangSelectInitial(int fallbackId, bool useStored);
// Appends a separator (if asked) and the language popup to `menu` when at
// least one language is known. The popup stays owned by the service.
bool LangAddMenu(QMenu* menu, bool separator);
// What a triggered language item does: the handler receives its command id
// (the main frame routes it to its language command). Without one, nothing.
void LangSetCommandHandler(std::function<void(int id)> handler);
bool LangIsLanguageCommand(int id);
// Activates the language of item `id`, updates the check marks and, with
// `save`, stores its identifier. False for an id that is not a language item.
bool LangOnCommand(int id, bool save);
// Writes Settings/CurrentLanguage = languageId & 0xFFFF to the application profile.
void LangSavePreference(int languageId);
// Display name of the active language (native or file name by nativeNames);
// null when none is active. Valid until the records are removed.
const char* LangGetActiveName();
// Folder name of the active language's help pages under the help folder: the
// active name, or "English" when none is active or the name is unusable as
// one folder name ('/', '\\', a control character, "." or "..").
std::string LangGetHelpFolderName();
// The help pages of the active language: `helpRoot` (ending in '/') followed
// by LangGetHelpFolderName(), or by "English" when that folder is not there,
// so a language without help pages of its own shows the English ones. No
// trailing '/'.
std::string LangGetHelpFolder(const std::string& helpRoot);
// Deletes every record and empties the popup; no language is active after.
void LangRemoveAll();
// Destroys the popup, removes the dialog-open hook and frees the state.
void LangShutdown();

// --- Translation -------------------------------------------------------------

// The string of `id` from the registered tables, replaced by the active
// language's non-empty STRINGTABLE "ID<id>" (escapes processed). False, with
// `out` untouched, when no table holds the id: such an id is never translated.
bool LangLoadString(unsigned id, std::string& out);
bool LangLoadString(unsigned id, QString& out);
// The string of `id` as LangLoadString gives it; a null string, or `fallback`, when no table holds it.
QString LangText(unsigned id);
QString LangText(unsigned id, const char* fallback);
// The English menu of `menuId` from the menu loader, translated when a
// language is active; the caller owns it. Null for an unknown id.
QMenu* LangLoadMenu(unsigned menuId);
// Translates the actions of a QMenu or QMenuBar and of its popups. A command
// (an action whose data() is its id) takes MENU "ID<id>" (escapes processed;
// when the English text has a tab and the translation none, the tab and the
// English shortcut text are appended); a popup takes the last non-empty MENU
// "PID<id>" of the commands directly inside it, as written. Empty or absent
// translations leave the English text. False without an active language.
bool LangTranslateMenu(QWidget* menu);
// Applies the layout direction to the dialog and its children, then, with a
// language active, sets the texts of the controls (widgets with a control
// id) from section "DLG_<dialogId>" or else "DLG_COMMON_ID" and gives them the
// language font; other widgets keep their text and font. A non-empty
// "CAPTION" becomes the window title. The dialog itself gets the language
// font, which widgets added later inherit.
void LangTranslateDialog(QWidget* dialog, unsigned dialogId);
// With a language active: right-to-left for Arabic, Hebrew, Urdu and Farsi,
// left-to-right for others. With `children`, every descendant (not separate
// windows) takes the same direction, and a child placed by hand inside a
// parent whose direction flipped is moved to the mirrored position (left =
// parent width - old right). Children of combo boxes, children managed by a
// layout and parts a widget places itself (scroll bars, editors of spin boxes)
// are left where Qt puts them.
void LangApplyLayout(QWidget* window, bool children);
// Status-bar prompt of a command: the string of `id` (for a language item the
// string of firstCommandId) up to its first newline. For a language item the
// first "%s" is replaced by the item's display name, literally; nothing else
// in the text is interpreted. Without a prompt string the format is
// "Changes interface language to %s". "" when there is no prompt.
void LangGetMessageString(unsigned id, std::string& out);
void LangGetMessageString(unsigned id, QString& out);

}  // namespace kp
