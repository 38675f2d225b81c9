/*
 * Exercises the language service end to end: it writes small language files into a folder, scans
 * them into a menu, activates one and checks what strings, menus, dialogs, prompts and the help
 * folder then show. The calls share one global context, so order matters: LangInitialize,
 * LangScanFolder, then LangOnCommand or LangSelectInitial, with LangRemoveAll and LangShutdown at
 * the end. The fixture sets the service up and takes it down around each test. Texts without a
 * translation come from English strings registered once for the whole process.
 */
#include "workspace/controls/localisation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/profile.h"
#include "platform/ui/dialog.h"
#include "support/test_env.h"
#include "workspace/model/language_file.h"
#include "workspace/model/locale_table.h"

namespace {

namespace fs = std::filesystem;

// Command id of the first language item; item i has kFirst + i. The same number is the string id
// of the prompt format that the language items share.
constexpr int kFirst = 32000;

// English resources of these tests.
void RegisterTestStrings() {
  // The strings outlive LangShutdown, so one registration per process is enough. In a text, the
  // part before the newline is the prompt.
  static bool done = false;
  if (done) return;
  done = true;
  kp::LangRegisterStrings({
      {32000, "Switches the interface to %s\nLanguage"},
      {61001, "Opens an image\nOpen"},
      {61002, "Ready"},
      {61003, "Long"},
      {61004, "Kept"},
  });
}

// An [Info] section as the language files carry it (CRLF, as written on Windows).
std::string Info(const std::string& id, const std::string& name, const std::string& product = "Kp9") {
  return "[Info]\r\nLanguage=" + name + "\r\nLanguageID=" + id + "\r\nProduct=" + product + "\r\n";
}

// Gives each test its own folder, room for 64 languages, a known locale and no stored language
// choice. TearDown restores the environment and deletes the stored choice, so tests do not depend
// on their order.
class Localisation : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestStrings();
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"}) {
      const char* v = std::getenv(name);
      // Copied, because setenv may invalidate the pointer from getenv. The empty optional keeps an
      // unset variable apart from one set to an empty text, as TearDown must unset the former.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    // The C locale counts as 0x0409, so the user default is English until a test sets another.
    setenv("LANG", "C", 1);
    kp::sys::AppProfile().DeleteKey("Settings", "CurrentLanguage");
    dir_ =
        kp::test::TempRoot() / ("lang-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_TRUE(kp::LangInitialize(kFirst, 64));
  }
  void TearDown() override {
    kp::LangRemoveAll();
    kp::LangShutdown();
    kp::sys::AppProfile().DeleteKey("Settings", "CurrentLanguage");
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    fs::remove_all(dir_);
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // Each ? stands for one character, so only names with three characters after Kp9 are read; the
  // last argument is the product the file must name.
  int Scan() const { return kp::LangScanFolder(dir_.string(), "Kp9???.lng", "Kp9"); }
  // Scans and activates the first language of the menu.
  void UseOnly(const std::string& bytes) {
    // Dropping the old languages first makes the new file the single entry, which is why kFirst
    // activates it. The false below keeps the choice out of the profile.
    kp::LangRemoveAll();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write("Kp9One.lng", bytes);
    ASSERT_EQ(Scan(), 1);
    ASSERT_TRUE(kp::LangOnCommand(kFirst, false));
  }

  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& r : kp::LangGetContext()->languages) names.push_back(r->name);
    return names;
  }
  static int ActiveId() {
    const kp::LanguageRecord* a = kp::LangGetContext()->active;
    return a ? a->languageId : 0;
  }
  // Texts of the checked items of the language menu.
  static QStringList Checked() {
    QStringList checked;
    for (QAction* a : kp::LangGetContext()->languageMenu->actions()) {
      if (a->isChecked()) checked << a->text();
    }
    return checked;
  }
  static std::string String(unsigned id) {
    // The marker shows whether the call wrote at all: a failed LangLoadString leaves it, while
    // LangGetMessageString clears the text when the id is unknown.
    std::string s = "<untouched>";
    kp::LangLoadString(id, s);
    return s;
  }
  static std::string Prompt(unsigned id) {
    std::string s = "<untouched>";
    kp::LangGetMessageString(id, s);
    return s;
  }

  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  fs::path dir_;
};

// --- Scanning ------------------------------------------------------------------

TEST_F(Localisation, ScanKeepsMatchingFilesOfTheProductSortedByName) {
  // Five of the twelve files stay. Out go the second $0407, the names with two or four characters,
  // the other product, the id without a dollar sign, the unknown id and the empty file. The folder
  // matches the pattern but is no file.
  Write("Kp9Ger.lng", Info("$0407", "Germanisch"));  // same language as Kp9Deu, sorts after it
  Write("Kp9Deu.lng", Info("$0407", "Deutsch"));
  Write("Kp9De.lng", Info("$0413", "Two letters"));
  Write("Kp9Deut.lng", Info("$0413", "Four letters"));
  Write("kp9FRA.LNG", Info("$040C", "francais"));  // names match in any case
  Write("Kp9Oth.lng", Info("$0405", "Other product", "Kp10"));
  Write("Kp9Ita.lng", Info("$0410", "Italiano", "KP9"));
  Write("Kp9Bad.lng", Info("0408", "No dollar"));
  Write("Kp9Unk.lng", Info("$7FFF", "Unknown locale"));
  Write("Kp9Esp.lng", Info("$0c0aZZ", "Espanol"));  // digits up to the first other character
  Write("Kp9Rus.lng", Info("$10419", "Russkij"));   // low 16 bits
  Write("Kp9Nul.lng", "");
  fs::create_directories(dir_ / "Kp9Dir.lng");

  EXPECT_EQ(Scan(), 5);
  // Sorted without regard to case: byte order would put the lower-case francais last.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Deutsch", "Espanol", "francais", "Italiano", "Russkij"}));
  const kp::LangContext* c = kp::LangGetContext();
  EXPECT_EQ(c->languages[0]->path, (dir_ / "Kp9Deu.lng").string());
  EXPECT_EQ(c->languages[0]->nativeName, "Deutsch");
  EXPECT_EQ(c->languages[1]->languageId, 0x0C0A);
  EXPECT_EQ(c->languages[4]->languageId, 0x0419);
  EXPECT_EQ(c->languages[4]->nativeName, "русский");

  const QList<QAction*> items = c->languageMenu->actions();
  ASSERT_EQ(items.size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(items[i]->text().toStdString(), Names()[i]);
    EXPECT_EQ(items[i]->data().toInt(), kFirst + i);
    EXPECT_TRUE(items[i]->isCheckable());
  }
  EXPECT_EQ(c->languageMenu->title(), "&Language");

  QMenu view("&View");
  view.addAction("&Status Bar");
  EXPECT_TRUE(kp::LangAddMenu(&view, true));
  ASSERT_EQ(view.actions().size(), 3);
  EXPECT_TRUE(view.actions()[1]->isSeparator());
  EXPECT_EQ(view.actions()[2]->menu(), c->languageMenu);
}

TEST_F(Localisation, ScanStopsAtTheMostLanguagesAndCutsLongNames) {
  // A second LangInitialize sets a new limit, here two. Files are taken in name order, so Kp9Ccc
  // is the one left out.
  ASSERT_TRUE(kp::LangInitialize(kFirst, 2));
  const std::string longName(70, 'x');
  std::string accented;
  for (int i = 0; i < 70; ++i) accented += "\xC3\xA9";  // é, two bytes each
  Write("Kp9Aaa.lng", Info("$0407", longName));
  Write("Kp9Bbb.lng", Info("$040C", accented));
  Write("Kp9Ccc.lng", Info("$0410", "Italiano"));
  EXPECT_EQ(Scan(), 2);
  ASSERT_EQ(Names().size(), 2u);
  EXPECT_EQ(Names()[0], std::string(63, 'x'));
  // A cut at 63 bytes would end inside a character, since each é takes two: 31 whole ones and a
  // half.
  EXPECT_EQ(QString::fromStdString(Names()[1]).size(), 63) << "characters, not bytes";
}

TEST_F(Localisation, OfOneLanguageTheFirstFileByNameIsKept) {
  // The files are created in reverse order, so keeping the first one written would give G09.
  for (int i = 9; i >= 1; --i) Write("Kp9G0" + std::to_string(i) + ".lng", Info("$0407", "G0" + std::to_string(i)));
  EXPECT_EQ(Scan(), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"G01"});
}

TEST_F(Localisation, NoLanguageFilesLeaveEnglishAndNoMenu) {
  EXPECT_EQ(kp::LangScanFolder((dir_ / "missing").string(), "Kp9???.lng", "Kp9"), 0);
  // 1033 is 0x0409, the fallback language; with no file for it nothing becomes active and the
  // registered texts stay in use.
  kp::LangSelectInitial(1033, true);
  EXPECT_EQ(kp::LangGetActiveName(), nullptr);
  QMenu view;
  EXPECT_FALSE(kp::LangAddMenu(&view, true));
  EXPECT_TRUE(view.actions().isEmpty());
  EXPECT_FALSE(kp::LangIsLanguageCommand(kFirst));
  EXPECT_EQ(String(61001), "Opens an image\nOpen");
}

// --- Choosing and switching ---------------------------------------------------------

TEST_F(Localisation, InitialLanguage) {
  // The choice runs through four steps: the stored id if it may be used, the exact id of the
  // user's locale, a language with the same primary part, then the fallback 1033 (0x0409). For
  // example, de_AT gives 0x0C07, which has no file, but it shares the primary part 0x07 with
  // $0407. If the fallback has no file either, no language is active.
  struct Case {
    const char* what;
    std::vector<const char*> files;  // identifiers of the files present
    int stored;                      // 0: no CurrentLanguage
    const char* lang;
    const char* lcAll;  // null: unset
    bool useStored;
    int expected;  // 0: none active
  };
  const Case cases[] = {
      {"stored wins", {"$0407", "$0410", "$0409"}, 0x0410, "de_DE.UTF-8", nullptr, true, 0x0410},
      {"user default at first start", {"$0407", "$0410", "$0409"}, 0, "de_DE.UTF-8", nullptr, true, 0x0407},
      {"stored ignored", {"$0407", "$0410"}, 0x0410, "de_DE.UTF-8", nullptr, false, 0x0407},
      {"same primary language", {"$0407", "$0409"}, 0, "de_AT.UTF-8", nullptr, true, 0x0407},
      {"LC_ALL before LANG", {"$0407", "$0410"}, 0, "de_DE.UTF-8", "it_IT.UTF-8", true, 0x0410},
      {"fallback English", {"$0407", "$0409"}, 0x0419, "fr_FR.UTF-8", nullptr, true, 0x0409},
      {"no English file", {"$0407", "$0410"}, 0x0419, "fr_FR.UTF-8", nullptr, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once per test, not per case, so the languages and files of the previous case must
    // go here.
    kp::LangRemoveAll();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    int n = 0;
    // L, a digit and x make the three characters the pattern asks for. The language name repeats
    // the id, so 0x0407 is expected below as L$0407.
    for (const char* id : c.files) Write("Kp9L" + std::to_string(n++) + "x.lng", Info(id, std::string("L") + id));
    ASSERT_EQ(Scan(), static_cast<int>(c.files.size()));
    if (c.stored) {
      kp::LangSavePreference(c.stored);
    } else {
      kp::sys::AppProfile().DeleteKey("Settings", "CurrentLanguage");
    }
    setenv("LANG", c.lang, 1);
    if (c.lcAll) {
      setenv("LC_ALL", c.lcAll, 1);
    } else {
      unsetenv("LC_ALL");
    }
    kp::LangSelectInitial(1033, c.useStored);
    EXPECT_EQ(ActiveId(), c.expected);
    if (c.expected) {
      char name[16];
      std::snprintf(name, sizeof name, "L$%04X", c.expected);
      EXPECT_EQ(Checked(), QStringList{QString::fromLatin1(name)});
      EXPECT_STREQ(kp::LangGetActiveName(), name);
    } else {
      EXPECT_TRUE(Checked().isEmpty());
      EXPECT_EQ(kp::LangGetActiveName(), nullptr);
      EXPECT_EQ(String(61001), "Opens an image\nOpen");
    }
  }
}

TEST_F(Localisation, SwitchingStoresTheChoiceAndTheNextStartRestoresIt) {
  Write("Kp9Deu.lng", Info("$0407", "German") + "[STRINGTABLE]\r\nID61002=Bereit\r\n");
  Write("Kp9Fra.lng", Info("$040C", "French") + "[STRINGTABLE]\r\nID61002=Prêt\r\n");
  Write("Kp9Eng.lng", Info("$0409", "English"));
  ASSERT_EQ(Scan(), 3);  // English, French, German
  kp::LangSelectInitial(1033, true);
  EXPECT_EQ(ActiveId(), 0x0409);

  // The ids just outside the three items, 32000 to 32002, are refused.
  for (int id : {kFirst - 1, kFirst + 3}) {
    EXPECT_FALSE(kp::LangIsLanguageCommand(id));
    EXPECT_FALSE(kp::LangOnCommand(id, true));
  }
  EXPECT_TRUE(kp::LangIsLanguageCommand(kFirst + 2));
  EXPECT_TRUE(kp::LangOnCommand(kFirst + 2, false));
  EXPECT_EQ(ActiveId(), 0x0407);
  EXPECT_EQ(String(61002), "Bereit");
  EXPECT_EQ(Checked(), QStringList{"German"});
  EXPECT_EQ(kp::sys::AppProfile().GetProfileInt("Settings", "CurrentLanguage", 0), 0) << "not saved";

  // The menu item goes through the handler the main frame installs.
  std::vector<int> routed;
  kp::LangSetCommandHandler([&](int id) {
    routed.push_back(id);
    kp::LangOnCommand(id, true);
  });
  kp::LangGetContext()->languageMenu->actions()[1]->trigger();
  EXPECT_EQ(routed, std::vector<int>{kFirst + 1});
  EXPECT_EQ(ActiveId(), 0x040C);
  EXPECT_EQ(String(61002), "Prêt");
  EXPECT_EQ(Checked(), QStringList{"French"});
  // The handler passed true, so the id is stored now. The lookup ignores the case of section and
  // key.
  EXPECT_EQ(kp::sys::AppProfile().GetProfileInt("SETTINGS", "CURRENTLANGUAGE", 0), 0x040C);

  // A handler that does not switch leaves the check marks as they were.
  kp::LangSetCommandHandler([](int) {});
  // Triggering a checkable action toggles it, so the service has to set the marks again from the
  // active language, which is still French.
  kp::LangGetContext()->languageMenu->actions()[2]->trigger();
  EXPECT_EQ(Checked(), QStringList{"French"});

  kp::LangGetContext()->nativeNames = 1;
  EXPECT_STREQ(kp::LangGetActiveName(), "français");
  kp::LangGetContext()->nativeNames = 0;

  // Acts out a restart: the stored French must win over the German locale.
  kp::LangRemoveAll();
  kp::LangShutdown();
  ASSERT_TRUE(kp::LangInitialize(kFirst, 64));
  setenv("LANG", "de_DE.UTF-8", 1);
  ASSERT_EQ(Scan(), 3);
  kp::LangSelectInitial(1033, true);
  EXPECT_EQ(ActiveId(), 0x040C);
  EXPECT_EQ(Checked(), QStringList{"French"});
}

TEST_F(Localisation, RemoveAllLeavesNoActiveLanguage) {
  Write("Kp9Deu.lng", Info("$0407", "German") + "[STRINGTABLE]\r\nID61002=Bereit\r\n");
  ASSERT_EQ(Scan(), 1);
  ASSERT_TRUE(kp::LangOnCommand(kFirst, false));
  kp::LangRemoveAll();
  EXPECT_EQ(kp::LangGetActiveName(), nullptr);
  EXPECT_EQ(kp::LangGetContext()->codePage, 0);
  EXPECT_TRUE(kp::LangGetContext()->languageMenu->actions().isEmpty());
  EXPECT_FALSE(kp::LangIsLanguageCommand(kFirst));
  EXPECT_EQ(String(61002), "Ready");
  EXPECT_EQ(kp::LangGetHelpFolderName(), "English");
}

// --- Strings -------------------------------------------------------------------

TEST_F(Localisation, EscapesBecomeControlCharacters) {
  // Known letters give a control character, other characters after a backslash stand for
  // themselves, and a lone backslash at the very end is dropped. Pairs are consumed from the left,
  // so two backslashes and an n give a backslash and an n, not a newline.
  const std::pair<std::string, std::string> cases[] = {
      {R"(a\ab)", "a\ab"},
      {R"(a\bb)", "a\bb"},
      {R"(a\fb)", "a\fb"},
      {R"(a\nb)", "a\nb"},
      {R"(a\rb)", "a\rb"},
      {R"(a\tb)", "a\tb"},
      {R"(a\vb)", "a\vb"},
      {R"(a\\b)", R"(a\b)"},
      {R"(a\qb)", "aqb"},
      {R"(a\"b)", "a\"b"},
      {R"(end\)", "end"},
      {R"(\\n)", R"(\n)"},
      {"\\\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // an escaped multi-byte character stays whole
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kp::ProcessEscapes(in), out) << in;
}

// The registered strings decide which ids exist; the file can only replace their text. Id 61999
// stands in the file alone, so loading it fails and the output keeps its old value. Key names
// match in either case, and 5000 characters come through uncut.
TEST_F(Localisation, StringsAreTranslatedOnlyWhenTheResourcesHoldThem) {
  const std::string huge(5000, 'w');
  UseOnly(Info("$0407", "Deutsch") +
          "[STRINGTABLE]\r\n"
          "ID61001=Zeile eins\\nZeile zwei \\\\ Ende\r\n"
          "id61003=" +
          huge +
          "\r\n"
          "ID61004=\r\n"
          "ID61999=Nicht in den Ressourcen\r\n");
  EXPECT_EQ(String(61001), "Zeile eins\nZeile zwei \\ Ende");
  EXPECT_EQ(String(61003), huge);
  EXPECT_EQ(String(61004), "Kept") << "an empty translation keeps the English text";
  EXPECT_EQ(String(61002), "Ready") << "absent key";
  std::string out = "<untouched>";
  EXPECT_FALSE(kp::LangLoadString(61999, out));
  EXPECT_EQ(out, "<untouched>");
  QString q;
  EXPECT_TRUE(kp::LangLoadString(61004, q));
  EXPECT_EQ(q, "Kept");
}

// The code page follows from LanguageID: the byte E7 is η under $0408 but ç under $041F. Text that
// is already UTF-8 is kept as such, with or without a byte order mark.
TEST_F(Localisation, TextsAreDecodedFromTheLanguagesCodePage) {
  struct Case {
    const char* id;
    std::string bytes;     // as stored in the file
    std::string expected;  // UTF-8
    bool byteOrderMark;
  };
  // The literals are split because a hex escape in C++ takes in as many hex digits as follow:
  // without the break, the b and e of ber would join the FC.
  const Case cases[] = {
      {"$0407",
       "\xFC"
       "ber",
       "über", false},
      {"$0405",
       "\xB3\xF3"
       "d\x9F",
       "łódź", false},
      {"$0419", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет", false},
      {"$0408", "\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC", "Ελληνικά", false},
      {"$041F",
       "T\xFCrk\xE7"
       "e \xDD",
       "Türkçe İ", false},
      {"$040D", "\xF2\xE1\xF8\xE9\xFA", "עברית", false},
      {"$0401", "\xC7\xE1\xDA\xD1\xC8\xED\xC9", "العربية", false},
      {"$0411", "\x83\x5C\x95\x5C", "ソ表", false},  // trail bytes 0x5C are not backslashes
      {"$0804", "\xD6\xD0\xCE\xC4", "中文", false},
      {"$0404", "\xA4\xA4\xA4\xE5", "中文", false},
      {"$0412", "\xC7\xD1\xB1\xB9", "한국", false},
      {"$0419", "Привет", "Привет", false},  // a file in UTF-8 stays UTF-8
      {"$0419", "Привет", "Привет", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    UseOnly((c.byteOrderMark ? "\xEF\xBB\xBF" : "") + Info(c.id, c.bytes) + "[STRINGTABLE]\r\nID61001=" + c.bytes +
            "\\n" + c.bytes + "\r\n");
    EXPECT_STREQ(kp::LangGetActiveName(), c.expected.c_str());
    // Decoding has to come before the escapes. In the raw bytes 83 5C 95 5C each 5C would look
    // like a backslash, which would break both characters.
    EXPECT_EQ(String(61001), c.expected + "\n" + c.expected);
  }
}

// A bad byte becomes U+FFFD and the text after it is still converted. The 1255 and 1258 cases
// check the end of the input: a converter may hold the last letter back for a combining mark, so
// it must be flushed. Code page 0 is accepted too and gives ü for FC.
TEST_F(Localisation, CodePageConversionMarksBadBytesAndKeepsTheLastCharacter) {
  struct Case {
    int codePage;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {1253,
       "a\xAA"
       "b",
       "a\uFFFD"
       "b"},                               // undefined in the code page
      {932, "a\x83", "a\uFFFD"},           // lead byte cut off
      {1255, "\xF9\xEC\xE5\xED", "שלום"},  // held back for a combining mark
      {1258, "Vi", "Vi"},
      {0, "\xFC", "ü"},
  };
  for (const Case& c : cases) EXPECT_EQ(kp::CodePageToUtf8(c.bytes, c.codePage), c.expected) << c.codePage;
}

TEST_F(Localisation, UtfSixteenFileIsRead) {
  const std::u16string text = u"[Info]\r\nLanguage=Русский\r\nLanguageID=$0419\r\nProduct=Kp9\r\n";
  std::string bytes = "\xFF\xFE";
  // Low byte first, to match the FF FE mark, whatever the byte order of the machine.
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  UseOnly(bytes);
  EXPECT_STREQ(kp::LangGetActiveName(), "Русский");
}

// --- Menus -------------------------------------------------------------------

struct TestMenu {
  // A command carries its id in QAction::data; a popup has none, so its title must be found
  // through the commands inside it.
  QMenu bar{"bar"};
  QMenu* file = nullptr;
  QMenu* view = nullptr;
  QMenu* zoom = nullptr;
  QAction* Command(QMenu* menu, int id, const char* text) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setData(id);
    return a;
  }
  TestMenu() {
    file = bar.addMenu("&File");
    Command(file, 57601, "&Open...\tCtrl+O");
    Command(file, 57603, "&Save\tCtrl+S");
    file->addSeparator();
    Command(file, 57665, "E&xit");
    view = bar.addMenu("&View");
    Command(view, 59393, "&Status Bar");
    zoom = view->addMenu("&Zoom");
    Command(zoom, 32900, "Zoom &In\tCtrl++");
    Command(zoom, 32901, "Zoom &Out");
    Command(&bar, 33000, "&Help");
  }
  QString Text(QMenu* menu, int index) const { return menu->actions()[index]->text(); }
};

// IDn is the text of command n, PIDn the title of the popup that directly holds it. ID texts go
// through the escapes, PID titles do not: ID32900 has two backslashes in the file and shows one,
// while PID32900 keeps its single one.
const char kMenuSection[] =
    "[MENU]\r\n"
    "ID57601=&\xC3\x96"
    "ffnen...\r\n"                     // no tab: the English shortcut text is kept
    "ID57603=&Speichern\\tStrg+S\r\n"  // a tab of its own
    "ID57665=\r\n"                     // empty: English stays
    "PID57601=&Datei\r\n"
    "PID57665=D&atei\r\n"  // the last command with one names the popup
    "ID59393=&Statusleiste\r\n"
    "ID32900=Ver&gr\\\\\xC3\xB6\xC3\x9F"
    "ern\r\n"
    "PID32900=Zoom\\Stufe\r\n"  // used as written
    "ID33000=&Hilfe\r\n"
    "PID33000=Menu bar\r\n";  // the menu bar has no title to take it

// Without an active language the call returns false and changes nothing. With one, a translated
// text without a tab gets the English part behind the tab, so &Öffnen keeps Ctrl+O, while
// &Speichern brings Strg+S itself.
TEST_F(Localisation, MenusTakeCommandTextsAndPopupTitles) {
  TestMenu m;
  EXPECT_FALSE(kp::LangTranslateMenu(&m.bar)) << "no active language";
  EXPECT_EQ(m.Text(m.file, 0), "&Open...\tCtrl+O");

  UseOnly(Info("$0407", "Deutsch") + kMenuSection);
  EXPECT_TRUE(kp::LangTranslateMenu(&m.bar));
  EXPECT_EQ(m.Text(&m.bar, 0), "D&atei");
  EXPECT_EQ(m.Text(m.file, 0), "&Öffnen...\tCtrl+O");
  EXPECT_EQ(m.Text(m.file, 1), "&Speichern\tStrg+S");
  EXPECT_EQ(m.Text(m.file, 3), "E&xit");
  EXPECT_EQ(m.Text(&m.bar, 1), "&View") << "no command of its own names it";
  EXPECT_EQ(m.Text(m.view, 0), "&Statusleiste");
  EXPECT_EQ(m.Text(m.view, 1), "Zoom\\Stufe");
  EXPECT_EQ(m.Text(m.zoom, 0), "Ver&gr\\ößern\tCtrl++");
  EXPECT_EQ(m.Text(m.zoom, 1), "Zoom &Out");
  EXPECT_EQ(m.Text(&m.bar, 2), "&Hilfe");
  EXPECT_EQ(m.bar.title(), "bar");
}

TEST_F(Localisation, MenuBarsAndLoadedMenusAreTranslated) {
  // The loader returns a new menu on each call, and LangLoadMenu hands it on for the caller to
  // own. For id 128 the loader's null comes back as null.
  kp::LangSetMenuLoader([](unsigned id) -> QMenu* {
    if (id != 129) return nullptr;
    auto* menu = new QMenu;
    menu->addMenu("&File")->addAction("&Open...\tCtrl+O")->setData(57601);
    return menu;
  });
  std::unique_ptr<QMenu> english(kp::LangLoadMenu(129));
  ASSERT_TRUE(english);
  EXPECT_EQ(english->actions()[0]->text(), "&File");

  UseOnly(Info("$0407", "Deutsch") + kMenuSection);
  std::unique_ptr<QMenu> german(kp::LangLoadMenu(129));
  ASSERT_TRUE(german);
  // This popup holds only 57601, so PID57601 gives the title here, where the larger menu ended
  // with PID57665.
  EXPECT_EQ(german->actions()[0]->text(), "&Datei");
  EXPECT_EQ(german->actions()[0]->menu()->actions()[0]->text(), "&Öffnen...\tCtrl+O");
  EXPECT_EQ(kp::LangLoadMenu(128), nullptr);
  kp::LangSetMenuLoader(nullptr);

  QMenuBar bar;
  bar.addMenu("&File")->addAction("E&xit")->setData(57665);
  bar.addAction("&Help")->setData(33000);
  EXPECT_TRUE(kp::LangTranslateMenu(&bar));
  EXPECT_EQ(bar.actions()[0]->text(), "D&atei");
  EXPECT_EQ(bar.actions()[1]->text(), "&Hilfe");
}

// --- Dialogs -------------------------------------------------------------------

struct TestDialog {
  // Id 200 selects the section [DLG_200]. The widgets are children of the dialog, directly or
  // through the group box, and are deleted with it. The 300 pixel width and the two set geometries
  // are what the mirroring test calculates with.
  kp::ui::CDialog dialog{200};
  QPushButton* ok;
  QLabel* gain;
  QCheckBox* autoBox;
  QPushButton* apply;
  QGroupBox* group;
  QRadioButton* manual;
  QLabel* plain;
  QComboBox* combo;
  template <typename W>
  W* Control(W* w, int id) {
    kp::ui::SetControlId(w, id);
    return w;
  }
  TestDialog() {
    dialog.setWindowTitle("Camera");
    dialog.resize(300, 200);
    ok = Control(new QPushButton("OK", &dialog), 1);
    ok->setGeometry(10, 10, 50, 20);
    gain = Control(new QLabel("Gain", &dialog), 1001);
    autoBox = Control(new QCheckBox("Auto", &dialog), 1002);
    apply = Control(new QPushButton("Apply", &dialog), 1003);
    group = Control(new QGroupBox("Exposure", &dialog), 1004);
    // Child of the group box, not of the dialog, so translation has to go down the widget tree to
    // find it.
    manual = Control(new QRadioButton("Manual", group), 1005);
    plain = new QLabel("static", &dialog);
    combo = Control(new QComboBox(&dialog), 1006);
    combo->setEditable(true);
    combo->setGeometry(10, 40, 120, 24);
  }
};

// Three lookups are set up: 1002 is empty in [DLG_200] and filled in the common section, 1 stands
// only in the common one, and 1003 only in the section of another dialog.
const char kDialogSections[] =
    "[Font]\r\nName=DejaVu Serif\r\nSize=14\r\n"
    "[DLG_200]\r\nCAPTION=Kamera\r\nID1001=Verst\xC3\xA4rkung\\tdB\r\nID1002=\r\n"
    "ID1004=Belichtung\r\nID1005=Manuell\r\nID1006=Auswahl\r\n"
    "[DLG_COMMON_ID]\r\nID1=\xC3\x9C"
    "bernehmen\r\nID1002=Automatisch\r\n"
    "[DLG_201]\r\nID1003=Anwenden\r\n";

TEST_F(Localisation, DialogsTakeTheirOwnSectionThenTheCommonOne) {
  UseOnly(Info("$0407", "Deutsch") + kDialogSections);
  TestDialog d;
  const QFont before = d.apply->font();
  const QFont plainBefore = d.plain->font();
  d.dialog.show();  // the open hook translates it
  EXPECT_EQ(d.dialog.windowTitle(), "Kamera");
  EXPECT_EQ(d.ok->text(), "Übernehmen");
  EXPECT_EQ(d.gain->text(), "Verstärkung\tdB");
  EXPECT_EQ(d.autoBox->text(), "Automatisch") << "an empty value falls back to the common section";
  EXPECT_EQ(d.apply->text(), "Apply") << "another dialog's section";
  EXPECT_EQ(d.group->title(), "Belichtung");
  EXPECT_EQ(d.manual->text(), "Manuell") << "a control inside a group box";
  EXPECT_EQ(d.combo->currentText(), "Auswahl");
  EXPECT_EQ(d.plain->text(), "static");

  for (QWidget* w : std::initializer_list<QWidget*>{d.ok, d.gain, d.autoBox, d.group, d.manual, d.combo,
                                                    d.combo->lineEdit(), &d.dialog}) {
    EXPECT_EQ(w->font().family(), "DejaVu Serif") << w->metaObject()->className();
    EXPECT_EQ(w->font().pointSize(), 14) << w->metaObject()->className();
  }
  // Qt passes a dialog's font on to children without one of their own. Widgets whose text was not
  // translated must keep the old font, although the dialog now has the language font.
  EXPECT_EQ(d.apply->font(), before);
  EXPECT_EQ(d.plain->font(), plainBefore);
  EXPECT_EQ(d.apply->font().pointSize(), QApplication::font().pointSize());
  // A widget added afterwards inherits the dialog's font.
  auto* later = new QLabel("later", &d.dialog);
  EXPECT_EQ(later->font().family(), "DejaVu Serif");
}

// Two ways to stay English: a file scanned but not activated, and one activated before
// LangShutdown. TearDown then calls LangRemoveAll and LangShutdown once more, so both must bear
// being called after the service has ended.
TEST_F(Localisation, DialogsStayEnglishWithoutALanguageOrTheService) {
  Write("Kp9Deu.lng", Info("$0407", "Deutsch") + kDialogSections);
  ASSERT_EQ(Scan(), 1);
  {
    TestDialog d;
    d.dialog.show();
    EXPECT_EQ(d.dialog.windowTitle(), "Camera");
    EXPECT_EQ(d.ok->text(), "OK");
  }
  ASSERT_TRUE(kp::LangOnCommand(kFirst, false));
  kp::LangShutdown();
  {
    TestDialog d;
    d.dialog.show();
    EXPECT_EQ(d.ok->text(), "OK") << "the hook went with the service";
  }
}

// Size alone has no effect: without a Name in the section the 30 is ignored.
TEST_F(Localisation, LanguageFontWithoutNameIsTheDefaultFont) {
  UseOnly(Info("$0407", "Deutsch") + "[Font]\r\nSize=30\r\n[DLG_200]\r\nID1001=Verst\xC3\xA4rkung\r\n");
  TestDialog d;
  d.dialog.show();
  EXPECT_EQ(d.gain->font(), QApplication::font());
}

// Arabic is written right to left: the dialog is mirrored.
TEST_F(Localisation, RightToLeftLanguageMirrorsDialogs) {
  // Widgets without a layout move to x = parent width - x - width: the OK button to 300 - 10 - 50
  // = 240, the combo box to 300 - 10 - 120 = 170, the button in the frame to 100 - 5 - 40 = 55. A
  // Qt layout mirrors its own children, so those must not be moved a second time.
  Write("Kp9Ara.lng", Info("$0401", "Arabic"));
  Write("Kp9Deu.lng", Info("$0407", "Deutsch"));
  ASSERT_EQ(Scan(), 2);  // Arabic, Deutsch

  TestDialog d;
  auto* frame = new QFrame(&d.dialog);
  frame->setGeometry(150, 100, 100, 60);
  auto* inner = new QPushButton("in", frame);
  inner->setGeometry(5, 5, 40, 20);
  auto* row = new QWidget(&d.dialog);
  row->setGeometry(0, 170, 300, 30);
  auto* layout = new QHBoxLayout(row);
  auto* fixed = new QPushButton("fixed", row);
  fixed->setFixedWidth(60);
  layout->addWidget(fixed);
  layout->addStretch();
  // Shown while no language is active, so the positions read next are the left-to-right ones;
  // processEvents lets the layout place its children first.
  d.dialog.show();
  QApplication::processEvents();
  const QRect fixedLtr = fixed->geometry();
  const QRect editLtr = d.combo->lineEdit()->geometry();

  ASSERT_TRUE(kp::LangOnCommand(kFirst, false));
  // The dialog is already open, so it is translated by a direct call. Mirroring again on the
  // second pass would take the OK button from 240 back to 10.
  for (int pass = 0; pass < 2; ++pass) {  // a second pass changes nothing
    kp::LangTranslateDialog(&d.dialog, 200);
    QApplication::processEvents();
    EXPECT_EQ(d.dialog.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(d.ok->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(d.ok->geometry(), QRect(240, 10, 50, 20));
    EXPECT_EQ(d.combo->geometry(), QRect(170, 40, 120, 24));
    EXPECT_EQ(frame->geometry(), QRect(50, 100, 100, 60));
    EXPECT_EQ(inner->geometry(), QRect(55, 5, 40, 20));
    // QRect::right is x + width - 1, hence the 1: the gap on the right must equal the former gap
    // on the left.
    EXPECT_EQ(fixed->geometry().right(), row->width() - 1 - fixedLtr.x()) << "mirrored once, by the layout";
  }
  // The combo box placed its editor itself, as any right-to-left combo box.
  QComboBox reference;
  reference.setEditable(true);
  reference.setLayoutDirection(Qt::RightToLeft);
  reference.setGeometry(0, 0, 120, 24);
  reference.show();
  QApplication::processEvents();
  EXPECT_EQ(d.combo->lineEdit()->geometry(), reference.lineEdit()->geometry());
  EXPECT_NE(d.combo->lineEdit()->geometry(), editLtr);

  ASSERT_TRUE(kp::LangOnCommand(kFirst + 1, false));  // back to left to right
  // The change of direction mirrors once more: 300 - 240 - 50 = 10 is the starting place.
  kp::LangTranslateDialog(&d.dialog, 200);
  QApplication::processEvents();
  EXPECT_EQ(d.dialog.layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(d.ok->geometry(), QRect(10, 10, 50, 20));
  EXPECT_EQ(d.combo->geometry(), QRect(10, 40, 120, 24));
  EXPECT_EQ(inner->geometry(), QRect(5, 5, 40, 20));
  EXPECT_EQ(fixed->geometry(), fixedLtr);
  EXPECT_EQ(d.combo->lineEdit()->geometry(), editLtr);
}

// With no language active LangApplyLayout must not impose a direction, so one set by the program
// itself stays, and nothing is moved.
TEST_F(Localisation, LayoutIsLeftAloneWithoutAnActiveLanguage) {
  TestDialog d;
  d.dialog.setLayoutDirection(Qt::RightToLeft);
  kp::LangApplyLayout(&d.dialog, true);
  EXPECT_EQ(d.dialog.layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(d.ok->geometry(), QRect(10, 10, 50, 20));
}

// Only the low 10 bits, the primary language, count: 0x0C01 and 0x0401 both reduce to 0x01.
TEST_F(Localisation, RightToLeftLanguagesByPrimaryLanguage) {
  const std::pair<uint16_t, bool> cases[] = {
      {0x0401, true},  {0x0C01, true},  {0x040D, true},  {0x0420, true},  {0x0429, true},
      {0x0409, false}, {0x0407, false}, {0x0411, false}, {0x0419, false}, {0x041F, false},
  };
  for (const auto& [id, rtl] : cases) EXPECT_EQ(kp::IsRightToLeftLanguage(id), rtl) << std::hex << id;
}

// The encoding after the dot does not matter, and a bare language gets a default region. An
// unknown country falls back to the language, so de_XX gives 0x0407, while an unknown language
// gives 0. A modifier can matter: @latin changes sr_RS from 0x0C1A to 0x081A.
TEST_F(Localisation, UserDefaultLanguageFromPosixLocale) {
  const std::pair<const char*, int> cases[] = {
      {"de_DE.UTF-8", 0x0407}, {"de_AT@euro", 0x0C07}, {"de", 0x0407},
      {"sr_RS@latin", 0x081A}, {"sr_RS", 0x0C1A},      {"es", 0x0C0A},
      {"es_MX.UTF-8", 0x080A}, {"zh_TW.Big5", 0x0404}, {"zh", 0x0804},
      {"ja_JP.eucJP", 0x0411}, {"C", 0x0409},          {"C.UTF-8", 0x0409},
      {"POSIX", 0x0409},       {"", 0x0409},           {"xx_YY", 0},
      {"de_XX", 0x0407},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(kp::LanguageIdFromPosixLocale(name), id) << name;
  setenv("LANG", "fr_CA.UTF-8", 1);
  setenv("LC_MESSAGES", "it_CH.UTF-8", 1);
  // LC_MESSAGES outranks LANG, and LC_ALL, set next, outranks both.
  EXPECT_EQ(kp::UserDefaultLanguageId(), 0x0810);
  setenv("LC_ALL", "pl_PL", 1);
  EXPECT_EQ(kp::UserDefaultLanguageId(), 0x0415);
}

// --- Prompts and help folders ----------------------------------------------------

TEST_F(Localisation, PromptsStopAtTheNewlineAndNameTheLanguageLiterally) {
  // Percent signs stand in a language name and in the translated format. If either were handed to
  // printf as a format, %n and %d would look for arguments that do not exist; here they must come
  // out as plain text.
  Write("Kp9Deu.lng", Info("$0407", "Deutsch") +
                          "[STRINGTABLE]\r\nID61001=\xC3\x96"
                          "ffnet ein Bild\\n\xC3\x96"
                          "ffnen\r\n"
                          "ID32000=%d %n %x: %s und %s 100%\\nSprache\r\n");
  Write("Kp9Eng.lng", Info("$0409", "50%s English %n"));
  // The digit sorts first, so kFirst is the English file and kFirst + 1 is Deutsch.
  ASSERT_EQ(Scan(), 2);  // "50%s English %n", "Deutsch"

  EXPECT_EQ(Prompt(61001), "Opens an image");
  EXPECT_EQ(Prompt(kFirst + 1), "Switches the interface to Deutsch") << "the item's name, not the active one";
  EXPECT_EQ(Prompt(kFirst), "Switches the interface to 50%s English %n");
  EXPECT_EQ(Prompt(61999), "");

  ASSERT_TRUE(kp::LangOnCommand(kFirst + 1, false));
  EXPECT_EQ(Prompt(61001), "Öffnet ein Bild");
  // The format comes from the language file: only its first "%s" is replaced.
  EXPECT_EQ(Prompt(kFirst), "%d %n %x: 50%s English %n und %s 100%");
  QString q;
  kp::LangGetMessageString(kFirst + 1, q);
  EXPECT_EQ(q, "%d %n %x: Deutsch und %s 100%");

  // Language items whose prompt id the resources lack use the built-in format.
  kp::LangRemoveAll();
  // The new first id 32100 has no registered string, and 32101 is again the second item, Deutsch.
  ASSERT_TRUE(kp::LangInitialize(32100, 64));
  ASSERT_EQ(Scan(), 2);
  EXPECT_EQ(Prompt(32101), "Changes interface language to Deutsch");
}

// The active name becomes the folder name only if it is one plain path component. A single or
// double dot, either slash or a control character gives English instead; letters outside ASCII are
// accepted.
TEST_F(Localisation, HelpFolderIsTheActiveNameWhenItIsOneFolderName) {
  EXPECT_EQ(kp::LangGetHelpFolderName(), "English");
  const std::pair<std::string, std::string> cases[] = {
      {"Deutsch", "Deutsch"},
      {"中文(简体)", "中文(简体)"},
      {"..", "English"},
      {".", "English"},
      {"../../etc", "English"},
      {"Fran/cais", "English"},
      {"Fran\\cais", "English"},
      {"Fran\x01"
       "cais",
       "English"},
  };
  for (const auto& [name, folder] : cases) {
    SCOPED_TRACE(name);
    UseOnly(Info("$0407", name));
    ASSERT_STREQ(kp::LangGetActiveName(), name.c_str());
    EXPECT_EQ(kp::LangGetHelpFolderName(), folder);
  }
}

}  // namespace
