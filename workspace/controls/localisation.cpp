/*
 * Holds one process-wide context with the known language records, the active one, its loaded file,
 * code page and font, and the language popup. Scanning a folder fills the sorted record list and
 * rebuilds the popup; activating a record loads its file. From then on lookups by string, menu or
 * dialog id read that file through ActiveText and fall back to English when it yields an empty
 * text. Initialisation must come before scanning, and scanning before selection, since without a
 * context those calls do nothing. Registered string tables and the menu loader live outside the
 * context and survive a shutdown.
 */
#include "workspace/controls/localisation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/system/profile.h"
#include "platform/ui/dialog.h"
#include "workspace/model/language_file.h"
#include "workspace/model/locale_table.h"

namespace kp {
namespace {

namespace fs = std::filesystem;

// LangSelectInitial reads the profile entry under this section and key, and LangSavePreference
// writes it. Changing either name makes a language stored earlier unreadable.
constexpr char kSettings[] = "Settings";
constexpr char kCurrentLanguage[] = "CurrentLanguage";
constexpr char kDefaultPrompt[] = "Changes interface language to %s";

// Owns the records, but languageMenu inside it is a raw pointer, so LangShutdown deletes the popup
// itself before resetting this.
std::unique_ptr<LangContext> g_ctx;

// A function-local static is built on first use, so tables can be registered before
// LangInitialize, even from static initialisers.
std::vector<std::map<unsigned, std::string>>& StringTables() {
  static std::vector<std::map<unsigned, std::string>> tables;
  return tables;
}

LangMenuLoader& MenuLoader() {
  static LangMenuLoader loader;
  return loader;
}

// Passes the byte count explicitly, so text after an embedded NUL is kept.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The id is written in decimal without padding: prefix "ID" and id 7 give "ID7". A negative id
// cast to unsigned by a caller becomes a large positive number.
std::string Key(const char* prefix, unsigned id) { return prefix + std::to_string(id); }

// The first `n` characters of UTF-8 text.
std::string Truncate(const std::string& s, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls only
    // where a character starts. With n = 2, "aéb" is cut at byte 3, before "b", and gives "aé"
    // whole.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == n) return s.substr(0, i);
  }
  return s;
}

// "$" followed by hexadecimal digits up to the first other character;
// anything else reads as 0.
uint32_t ParseLanguageId(const std::string& value) {
  if (value.empty() || value[0] != '$') return 0;
  uint32_t id = 0;
  for (size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    // "$0409" gives 0x409 = 1033. More than eight digits wrap in 32 bits, and LangScanFolder then
    // keeps only the low 16.
    id = id * 16 + static_cast<uint32_t>(digit);
  }
  return id;
}

// Leading decimal digits after an optional sign, as the private-profile
// integer reader takes them.
int ParseInt(const std::string& value, int fallback) {
  // The fallback is for an empty value only; text without leading digits, such as "abc", gives 0.
  if (value.empty()) return fallback;
  size_t i = 0;
  bool negative = false;
  if (value[0] == '-' || value[0] == '+') {
    negative = value[0] == '-';
    i = 1;
  }
  // Unsigned arithmetic makes a number that is too long wrap instead of overflowing a signed int.
  // "-12pt" stops at the "p" and gives -12.
  uint32_t n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) n = n * 10 + (value[i] - '0');
  return static_cast<int>(negative ? 0u - n : n);
}

// Folds one code point to one code point, so letters whose full folding is longer do not match
// their expansion.
char32_t Fold(char32_t c) { return QChar::toCaseFolded(c); }

// Windows file-name matching: '?' one character, '*' any run, any case.
bool Matches(const QList<uint>& name, const QList<uint>& pattern) {
  // starP is the position of the latest '*' and starN the name index where its run currently ends.
  // On a mismatch the run grows by one character and matching resumes just after the star. For
  // "aab" against "*ab", the star first takes nothing, fails at the second "a", then takes one "a"
  // and succeeds. Returning only to the latest star is enough, because earlier stars need never be
  // widened.
  qsizetype n = 0, p = 0, starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so what remains of the pattern may only be stars, which match an
  // empty run.
  return p == pattern.size();
}

QFont DefaultGuiFont() { return QApplication::font(); }

// Returns a reference into the record, not a copy; LangGetActiveName hands out a pointer to that
// text and depends on this.
const std::string& DisplayName(const LanguageRecord& r) { return g_ctx && g_ctx->nativeNames ? r.nativeName : r.name; }

// The pointer stays valid while the list grows, since each record is a separate heap object;
// LangRemoveAll and LangShutdown end its life.
const LanguageRecord* FindById(int languageId) {
  if (!g_ctx) return nullptr;
  for (const auto& r : g_ctx->languages) {
    if (r->languageId == languageId) return r.get();
  }
  return nullptr;
}

// A text of the active language file as UTF-8; "" when absent or none is active.
std::string ActiveText(std::string_view section, std::string_view key) {
  // Callers can't tell an absent key from an empty one, and treat both as untranslated.
  if (!g_ctx || !g_ctx->active || !g_ctx->activeFile) return {};
  return g_ctx->activeFile->Text(section, key, g_ctx->codePage);
}

void SyncChecks() {
  if (!g_ctx || !g_ctx->languageMenu) return;
  const QList<QAction*> items = g_ctx->languageMenu->actions();
  for (qsizetype i = 0; i < items.size(); ++i) {
    // Pointer comparison is enough because the active record is always an element of the list.
    // setChecked does not emit triggered, so updating the marks can't start another language
    // command.
    items[i]->setChecked(i < g_ctx->Count() && g_ctx->languages[i].get() == g_ctx->active);
  }
}

void RebuildMenu() {
  if (!g_ctx || !g_ctx->languageMenu) return;
  QMenu* menu = g_ctx->languageMenu;
  // Clearing deletes the old actions together with their connections, so no item with an outdated
  // id remains.
  menu->clear();
  for (int i = 0; i < g_ctx->Count(); ++i) {
    // The id is derived from the list position. A later scan that inserts a language earlier in
    // the order shifts the ids of those after it, which is why the menu is rebuilt as a whole.
    const int id = g_ctx->firstCommandId + i;
    QAction* a = menu->addAction(Q(DisplayName(*g_ctx->languages[i])));
    a->setData(id);
    a->setCheckable(true);
    QObject::connect(a, &QAction::triggered, a, [id] {
      // The handler is looked up at the moment of the click, so it may be set after the menu was
      // built. The context is tested again afterwards in SyncChecks.
      if (g_ctx && g_ctx->commandHandler) g_ctx->commandHandler(id);
      SyncChecks();  // Qt toggled the item itself; the active language decides
    });
  }
  SyncChecks();
}

// Needs an existing context, which the callers check. A null record returns to English: no file,
// code page 0 and the default font. The popup's check marks are left to the caller.
void Activate(const LanguageRecord* record) {
  LangContext& c = *g_ctx;
  c.active = record;
  c.activeFile.reset();
  c.font = DefaultGuiFont();
  if (!record) {
    c.codePage = 0;
    return;
  }
  const LocaleInfo* locale = FindLocale(record->languageId);
  // Set before any text is read, because the font name below is decoded with this code page.
  c.codePage = locale ? locale->ansiCodePage : 0;
  c.activeFile = LanguageFile::Load(record->path);
  const int size = ParseInt(c.activeFile->Text("Font", "Size", c.codePage), 0);
  // Without a face name the default font stays as it is, and the Size entry has no effect.
  const std::string face = Truncate(c.activeFile->Text("Font", "Name", c.codePage), 31);
  if (!face.empty()) {
    QFont font(Q(face));
    // Size 0 asks for the default height.
    if (size > 0) {
      font.setPointSize(size);
    } else {
      font.setPointSizeF(c.font.pointSizeF());
    }
    c.font = font;
  }
}

// An action without data, or with data that isn't a number, counts as having no id and is left
// untranslated.
int CommandId(const QAction* a) {
  bool ok = false;
  const int id = a->data().toInt(&ok);
  return ok ? id : 0;
}

void TranslateActions(const QList<QAction*>& actions) {
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    if (QMenu* popup = a->menu()) {
      // Inner popups are handled by the recursion; the loop below looks only at commands directly
      // inside this popup to find its title.
      TranslateActions(popup->actions());
      std::string title;
      for (const QAction* item : popup->actions()) {
        if (item->isSeparator() || item->menu()) continue;
        if (const int id = CommandId(item)) {
          std::string t = ActiveText("MENU", Key("PID", static_cast<unsigned>(id)));
          // Later commands overwrite earlier ones. If items 101 and 105 both have a "PID" text,
          // the popup is named by that of 105.
          if (!t.empty()) title = std::move(t);
        }
      }
      if (!title.empty()) a->setText(Q(title));
      continue;
    }
    const int id = CommandId(a);
    if (!id) continue;
    const std::string t = ProcessEscapes(ActiveText("MENU", Key("ID", static_cast<unsigned>(id))));
    if (t.empty()) continue;
    QString text = Q(t);
    // This is the text the action shows now, which may be an earlier translation. The shortcut
    // part was carried over then, so it is still found: "Open\tCtrl+O" with the translation
    // "Öffnen" becomes "Öffnen\tCtrl+O".
    const QString english = a->text();
    const qsizetype tab = english.indexOf(QLatin1Char('\t'));
    if (tab >= 0 && !text.contains(QLatin1Char('\t'))) text += english.mid(tab);
    a->setText(text);
  }
}

// Every widget under `root` that is not a separate window (popups, child
// dialogs), parents before children.
void CollectDescendants(QWidget* root, std::vector<QWidget*>& out) {
  for (QObject* o : root->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Skipping a separate window also skips everything below it, so a child dialog keeps its own
    // texts and direction.
    if (!w || w->isWindow()) continue;
    out.push_back(w);
    CollectDescendants(w, out);
  }
}

// Nested layouts are searched too, because a widget in an inner layout is still placed by Qt. An
// item that is not a layout yields null and ends the recursion.
bool InLayout(const QLayout* layout, const QWidget* w) {
  if (!layout) return false;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w || InLayout(item->layout(), w)) return true;
  }
  return false;
}

// For editable controls the translation replaces the present content, so this has to run before a
// dialog fills in its values. Types without a text of their own here receive it as window title.
void SetControlText(QWidget* w, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // A drop-down list has no text of its own.
    if (combo->isEditable()) combo->setEditText(text);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    plain->setPlainText(text);
  } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
    rich->setPlainText(text);
  } else {
    w->setWindowTitle(text);
  }
}

// Makes the widget's present font its own, so a font given to an ancestor
// later does not reach it.
void PinFont(QWidget* w) {
  QFont f = w->font();
  // Without the full mask, properties not set on the widget itself would still be taken from the
  // parent's font.
  f.setResolveMask(QFont::AllPropertiesResolved);
  w->setFont(f);
}

}  // namespace

LangContext* LangGetContext() { return g_ctx.get(); }

void LangRegisterStrings(const std::map<unsigned, std::string>& table) { StringTables().push_back(table); }

void LangSetMenuLoader(LangMenuLoader loader) { MenuLoader() = std::move(loader); }

bool LangInitialize(int firstCommandId, int maxLanguages) {
  if (g_ctx) LangShutdown();
  g_ctx = std::make_unique<LangContext>();
  g_ctx->firstCommandId = firstCommandId;
  g_ctx->maxLanguages = maxLanguages;
  g_ctx->font = DefaultGuiFont();
  // The popup has no parent widget, so it can be attached to menus without being destroyed with
  // them.
  if (firstCommandId != 0) g_ctx->languageMenu = new QMenu(QStringLiteral("&Language"));
  kp::ui::SetDialogOpenHook(
      [](QWidget* dialog, int resourceId) { LangTranslateDialog(dialog, static_cast<unsigned>(resourceId)); });
  return true;
}

int LangScanFolder(const std::string& folder, const std::string& pattern, const std::string& product) {
  if (!g_ctx) return 0;
  std::error_code ec;
  const fs::path dir = fs::absolute(folder, ec);
  if (ec) return 0;
  const QList<uint> pat = QString::fromStdString(pattern).toUcs4();
  std::vector<fs::path> files;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const QList<uint> name = QString::fromStdString(it->path().filename().string()).toUcs4();
    // The lengths are compared in code points. With equal lengths, a single '*' in the pattern can
    // stand for exactly one character.
    if (name.size() != pat.size() || !Matches(name, pat)) continue;
    files.push_back(it->path());
  }
  // Sorted, so that of two files of one language the same one always wins.
  std::sort(files.begin(), files.end());

  int accepted = 0;
  for (const fs::path& path : files) {
    const auto file = LanguageFile::Load(path);
    const uint16_t id = static_cast<uint16_t>(ParseLanguageId(file->Text("Info", "LanguageID", 0)));
    const LocaleInfo* locale = FindLocale(id);
    if (!product.empty()) {
      // The file's code page is known only through its locale, so an unknown LanguageID falls back
      // to 0 here and the file is dropped just below.
      const std::string p = Truncate(file->Text("Info", "Product", locale ? locale->ansiCodePage : 0), 99);
      if (Q(p).compare(Q(product), Qt::CaseInsensitive) != 0) continue;
    }
    if (!locale) continue;
    // Both tests cover the records of earlier scans too, so maxLanguages limits the total and not
    // one folder.
    if (FindById(id) || g_ctx->Count() >= g_ctx->maxLanguages) continue;
    auto record = std::make_unique<LanguageRecord>();
    record->languageId = id;
    record->name = Truncate(file->Text("Info", "Language", locale->ansiCodePage), 63);
    record->nativeName = locale->nativeName;
    record->path = path.string();
    const QString name = Q(record->name);
    auto& list = g_ctx->languages;
    // Finds the first record whose name is not less than the new one, which keeps the list sorted.
    // With "Dansk" and "Svenska" present, "Deutsch" goes between them.
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const auto& r) { return Q(r->name).compare(name, Qt::CaseInsensitive) >= 0; });
    list.insert(at, std::move(record));
    ++accepted;
  }
  RebuildMenu();
  return accepted;
}

void LangSelectInitial(int fallbackId, bool useStored) {
  if (!g_ctx) return;
  const LanguageRecord* chosen = nullptr;
  if (useStored) chosen = FindById(kp::sys::AppProfile().GetProfileInt(kSettings, kCurrentLanguage, 0));
  if (!chosen) {
    const uint16_t user = UserDefaultLanguageId();
    chosen = FindById(user);
    for (auto it = g_ctx->languages.begin(); !chosen && it != g_ctx->languages.end(); ++it) {
      // The low 10 bits of an identifier are the primary language and the rest the regional
      // variant. Austrian German 0x0C07 and German 0x0407 both give 7, so one can stand in for the
      // other. The first in name order wins.
      if (((*it)->languageId & 0x3FF) == (user & 0x3FF)) chosen = it->get();
    }
  }
  // An unknown fallbackId makes FindById return null, which activates English.
  Activate(FindById(chosen ? chosen->languageId : fallbackId));
  SyncChecks();
}

bool LangAddMenu(QMenu* menu, bool separator) {
  if (!g_ctx || !menu || !g_ctx->languageMenu || g_ctx->Count() == 0) return false;
  if (separator) menu->addSeparator();
  menu->addMenu(g_ctx->languageMenu);
  return true;
}

void LangSetCommandHandler(std::function<void(int id)> handler) {
  if (g_ctx) g_ctx->commandHandler = std::move(handler);
}

// The range follows the current number of languages: with a first id of 32000 and three languages,
// 32000 to 32002 qualify. A true result also guarantees a context and a valid index, which
// LangOnCommand and LangGetMessageString use without further tests.
bool LangIsLanguageCommand(int id) {
  return g_ctx && g_ctx->firstCommandId != 0 && id >= g_ctx->firstCommandId &&
         id < g_ctx->firstCommandId + g_ctx->Count();
}

// Open menus and windows keep their texts; the caller has to translate them again after a true
// result.
bool LangOnCommand(int id, bool save) {
  if (!LangIsLanguageCommand(id)) return false;
  const LanguageRecord* record = g_ctx->languages[id - g_ctx->firstCommandId].get();
  Activate(record);
  SyncChecks();
  if (save) LangSavePreference(record->languageId);
  return true;
}

void LangSavePreference(int languageId) {
  kp::sys::AppProfile().WriteProfileInt(kSettings, kCurrentLanguage, languageId & 0xFFFF);
}

const char* LangGetActiveName() {
  if (!g_ctx || !g_ctx->active) return nullptr;
  return DisplayName(*g_ctx->active).c_str();
}

std::string LangGetHelpFolderName() {
  const char* active = LangGetActiveName();
  const std::string name = active ? active : "";
  // The name comes from a language file and becomes one path component. The cast to unsigned keeps
  // UTF-8 bytes from 0x80 up from being taken for control characters.
  const bool usable =
      !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
      std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  return usable ? name : "English";
}

std::string LangGetHelpFolder(const std::string& helpRoot) {
  const std::string own = helpRoot + LangGetHelpFolderName();
  std::error_code ec;
  // The error-code overload makes an unreadable path count as absent instead of throwing. The
  // English folder is returned without checking that it exists.
  return fs::is_directory(own, ec) ? own : helpRoot + "English";
}

void LangRemoveAll() {
  if (!g_ctx) return;
  // Must precede the clearing, since the active pointer refers to one of the records about to be
  // deleted.
  Activate(nullptr);
  g_ctx->languages.clear();
  if (g_ctx->languageMenu) g_ctx->languageMenu->clear();
}

void LangShutdown() {
  if (!g_ctx) return;
  delete g_ctx->languageMenu;
  kp::ui::SetDialogOpenHook(nullptr);
  g_ctx.reset();
}

bool LangLoadString(unsigned id, std::string& out) {
  const std::string* english = nullptr;
  for (const auto& table : StringTables()) {
    if (auto it = table.find(id); it != table.end()) {
      english = &it->second;
      break;
    }
  }
  // The English tables decide whether an id exists, so a text found only in the language file is
  // never returned.
  if (!english) return false;
  const std::string translated = ActiveText("STRINGTABLE", Key("ID", id));
  out = translated.empty() ? *english : ProcessEscapes(translated);
  return true;
}

bool LangLoadString(unsigned id, QString& out) {
  std::string s;
  if (!LangLoadString(id, s)) return false;
  out = Q(s);
  return true;
}

QString LangText(unsigned id) {
  QString text;
  // The result can be ignored because a failed load leaves the text as the null string it started
  // as.
  LangLoadString(id, text);
  return text;
}

QString LangText(unsigned id, const char* fallback) {
  QString text;
  // The fallback is read as Latin-1, unlike the UTF-8 texts elsewhere, so it should hold plain
  // ASCII.
  return LangLoadString(id, text) ? text : QString::fromLatin1(fallback);
}

QMenu* LangLoadMenu(unsigned menuId) {
  if (!MenuLoader()) return nullptr;
  QMenu* menu = MenuLoader()(menuId);
  if (menu) LangTranslateMenu(menu);
  return menu;
}

bool LangTranslateMenu(QWidget* menu) {
  if (!menu || !g_ctx || !g_ctx->active) return false;
  TranslateActions(menu->actions());
  return true;
}

void LangTranslateDialog(QWidget* dialog, unsigned dialogId) {
  if (!dialog) return;
  LangApplyLayout(dialog, true);
  if (!g_ctx || !g_ctx->active) return;
  const std::string section = Key("DLG_", dialogId);

  std::vector<QWidget*> widgets;
  CollectDescendants(dialog, widgets);
  QHash<QWidget*, QString> texts;
  for (QWidget* w : widgets) {
    const int cid = kp::ui::ControlId(w);
    if (!cid) continue;
    const std::string key = Key("ID", static_cast<unsigned>(cid));
    std::string t = ActiveText(section, key);
    // The dialog's own section takes precedence; the common section serves controls such as
    // buttons that share an id across dialogs.
    if (t.empty()) t = ActiveText("DLG_COMMON_ID", key);
    if (!t.empty()) texts.insert(w, Q(ProcessEscapes(t)));
  }
  // Untranslated controls, and widgets that are not part of a translated
  // control, keep the font they have now; parts of a translated control
  // follow its font.
  auto insideTranslated = [&](QWidget* w) {
    for (QWidget* p = w->parentWidget(); p && p != dialog; p = p->parentWidget()) {
      if (texts.contains(p)) return true;
    }
    return false;
  };
  for (QWidget* w : widgets) {
    // Runs before any new font is set, because a font given to a parent or to the dialog reaches
    // every child that has none of its own. An untranslated control with an id is pinned even
    // inside a translated group box, while an inner part without an id follows the box.
    if (!texts.contains(w) && (kp::ui::ControlId(w) || !insideTranslated(w))) PinFont(w);
  }
  for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
    SetControlText(it.key(), it.value());
    it.key()->setFont(g_ctx->font);
  }

  const std::string caption = ActiveText(section, "CAPTION");
  if (!caption.empty()) dialog->setWindowTitle(Q(ProcessEscapes(caption)));
  // Comes last, when the widgets meant to keep their fonts are already pinned.
  dialog->setFont(g_ctx->font);
  dialog->update();
}

void LangApplyLayout(QWidget* window, bool children) {
  if (!window || !g_ctx || !g_ctx->active) return;
  const Qt::LayoutDirection dir = IsRightToLeftLanguage(g_ctx->active->languageId) ? Qt::RightToLeft : Qt::LeftToRight;
  if (!children) {
    window->setLayoutDirection(dir);
    window->update();
    return;
  }
  std::vector<QWidget*> widgets;
  CollectDescendants(window, widgets);
  QHash<const QWidget*, Qt::LayoutDirection> oldDir;
  QHash<const QWidget*, QRect> oldGeometry;
  // Directions and positions are recorded before the change, since setting the window's direction
  // passes down to its children at once and may make Qt move some of them.
  oldDir.insert(window, window->layoutDirection());
  for (QWidget* w : widgets) {
    oldDir.insert(w, w->layoutDirection());
    oldGeometry.insert(w, w->geometry());
  }
  window->setLayoutDirection(dir);
  for (QWidget* w : widgets) {
    // Parents come first in the list, so many children have inherited the direction by now and
    // need no setting of their own.
    if (w->layoutDirection() != dir) w->setLayoutDirection(dir);
  }
  for (QWidget* w : widgets) {
    const QWidget* parent = w->parentWidget();
    // Positions are mirrored only when the parent's direction really flipped, so applying the same
    // language twice doesn't move the children back.
    if (oldDir.value(parent) == parent->layoutDirection()) continue;
    // A combo box places its own parts, as do layouts, scroll areas and spin
    // boxes (the last have done so by now).
    if (qobject_cast<const QComboBox*>(parent) || InLayout(parent->layout(), w)) continue;
    const QRect g = oldGeometry.value(w);
    // A changed geometry means that Qt or the parent has already placed the widget, and mirroring
    // again would undo that.
    if (w->geometry() != g) continue;
    // In a parent 300 wide, a child at x = 10 with width 80 moves to 300 - 90 = 210, keeping its
    // distance of 10 from the other edge.
    w->move(parent->width() - (g.x() + g.width()), g.y());
  }
  window->update();
}

void LangGetMessageString(unsigned id, std::string& out) {
  const bool language = LangIsLanguageCommand(static_cast<int>(id));
  std::string prompt;
  const bool found = LangLoadString(language ? static_cast<unsigned>(g_ctx->firstCommandId) : id, prompt);
  // Without a newline, find gives npos and substr keeps the whole text.
  if (found) prompt = prompt.substr(0, prompt.find('\n'));
  if (!language) {
    out = found ? prompt : std::string();
    return;
  }
  if (!found) prompt = kDefaultPrompt;
  // The format may come from a language file: only the first "%s" is
  // replaced, and by the name as it stands.
  if (const size_t at = prompt.find("%s"); at != std::string::npos) {
    // "Switch to %s" for the item "Deutsch" gives "Switch to Deutsch". A prompt without "%s" is
    // shown unchanged.
    prompt.replace(at, 2, DisplayName(*g_ctx->languages[id - g_ctx->firstCommandId]));
  }
  out = prompt;
}

void LangGetMessageString(unsigned id, QString& out) {
  std::string s;
  LangGetMessageString(id, s);
  out = Q(s);
}

}  // namespace kp
