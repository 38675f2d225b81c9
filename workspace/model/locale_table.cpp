/*
 * Answers locale questions from one constant table and turns code page bytes into UTF-8. A POSIX
 * name is taken apart by LanguageIdFromPosixLocale, which asks FindPosix for the full name first
 * and for less and less of it after that; UserDefaultLanguageId only chooses which environment
 * value goes in. Identifiers go the other way through FindLocale, whose entry carries the code
 * page a caller can hand to CodePageToUtf8. The table is constant, so returned entries stay valid
 * for the whole run and the lookups share no changing state.
 */
#include "workspace/model/locale_table.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/system/text.h"

namespace kp {
namespace {

// Grouped by primary language; the first entry of each language is the one a
// bare language name ("de", "zh") maps to.
constexpr LocaleInfo kLocales[] = {
    {0x0401, "ar_SA", 1256, "العربية"},
    {0x0801, "ar_IQ", 1256, "العربية"},
    {0x0C01, "ar_EG", 1256, "العربية"},
    {0x0402, "bg_BG", 1251, "български"},
    {0x0403, "ca_ES", 1252, "català"},
    {0x0804, "zh_CN", 936, "中文(简体)"},
    {0x0404, "zh_TW", 950, "中文(繁體)"},
    {0x0C04, "zh_HK", 950, "中文(香港)"},
    {0x1004, "zh_SG", 936, "中文(新加坡)"},
    {0x1404, "zh_MO", 950, "中文(澳門)"},
    {0x0405, "cs_CZ", 1250, "čeština"},
    {0x0406, "da_DK", 1252, "dansk"},
    {0x0407, "de_DE", 1252, "Deutsch"},
    {0x0807, "de_CH", 1252, "Deutsch"},
    {0x0C07, "de_AT", 1252, "Deutsch"},
    {0x1007, "de_LU", 1252, "Deutsch"},
    {0x1407, "de_LI", 1252, "Deutsch"},
    {0x0408, "el_GR", 1253, "Ελληνικά"},
    {0x0409, "en_US", 1252, "English"},
    {0x0809, "en_GB", 1252, "English"},
    {0x0C09, "en_AU", 1252, "English"},
    {0x1009, "en_CA", 1252, "English"},
    {0x1409, "en_NZ", 1252, "English"},
    {0x1809, "en_IE", 1252, "English"},
    {0x1C09, "en_ZA", 1252, "English"},
    {0x0C0A, "es_ES", 1252, "español"},
    {0x040A, nullptr, 1252, "español"},  // traditional sort
    {0x080A, "es_MX", 1252, "español"},
    {0x2C0A, "es_AR", 1252, "español"},
    {0x040B, "fi_FI", 1252, "suomi"},
    {0x040C, "fr_FR", 1252, "français"},
    {0x080C, "fr_BE", 1252, "français"},
    {0x0C0C, "fr_CA", 1252, "français"},
    {0x100C, "fr_CH", 1252, "français"},
    {0x140C, "fr_LU", 1252, "français"},
    {0x040D, "he_IL", 1255, "עברית"},
    {0x040E, "hu_HU", 1250, "magyar"},
    {0x040F, "is_IS", 1252, "íslenska"},
    {0x0410, "it_IT", 1252, "italiano"},
    {0x0810, "it_CH", 1252, "italiano"},
    {0x0411, "ja_JP", 932, "日本語"},
    {0x0412, "ko_KR", 949, "한국어"},
    {0x0413, "nl_NL", 1252, "Nederlands"},
    {0x0813, "nl_BE", 1252, "Nederlands"},
    {0x0414, "nb_NO", 1252, "norsk (bokmål)"},
    {0x0814, "nn_NO", 1252, "norsk (nynorsk)"},
    {0x0415, "pl_PL", 1250, "polski"},
    {0x0416, "pt_BR", 1252, "português"},
    {0x0816, "pt_PT", 1252, "português"},
    {0x0418, "ro_RO", 1250, "română"},
    {0x0419, "ru_RU", 1251, "русский"},
    {0x041A, "hr_HR", 1250, "hrvatski"},
    {0x0C1A, "sr_RS", 1251, "српски"},
    {0x081A, "sr_RS@latin", 1250, "srpski"},
    {0x041B, "sk_SK", 1250, "slovenčina"},
    {0x041C, "sq_AL", 1250, "shqip"},
    {0x041D, "sv_SE", 1252, "svenska"},
    {0x081D, "sv_FI", 1252, "svenska"},
    {0x041E, "th_TH", 874, "ไทย"},
    {0x041F, "tr_TR", 1254, "Türkçe"},
    {0x0420, "ur_PK", 1256, "اُردو"},
    {0x0421, "id_ID", 1252, "Bahasa Indonesia"},
    {0x0422, "uk_UA", 1251, "українська"},
    {0x0423, "be_BY", 1251, "беларуская"},
    {0x0424, "sl_SI", 1250, "slovenščina"},
    {0x0425, "et_EE", 1257, "eesti"},
    {0x0426, "lv_LV", 1257, "latviešu"},
    {0x0427, "lt_LT", 1257, "lietuvių"},
    {0x0429, "fa_IR", 1256, "فارسی"},
    {0x042A, "vi_VN", 1258, "Tiếng Việt"},
    {0x042D, "eu_ES", 1252, "euskara"},
    {0x042F, "mk_MK", 1251, "македонски"},
    {0x0436, "af_ZA", 1252, "Afrikaans"},
    {0x0439, "hi_IN", 0, "हिन्दी"},  // no ANSI code page: files in UTF-8
    {0x043E, "ms_MY", 1252, "Bahasa Melayu"},
};

// Scans in table order and returns the first hit, so the order of kLocales decides what a bare
// language gives: "de" stops at de_DE (0x0407) before de_CH is reached. The comparison is
// case-sensitive.
const LocaleInfo* FindPosix(std::string_view name, bool languageOnly) {
  for (const LocaleInfo& l : kLocales) {
    // A string_view must not be built from a null pointer, and the entry for 0x040A has no name.
    if (!l.posixName) continue;
    std::string_view p = l.posixName;
    if (languageOnly) p = p.substr(0, p.find('_'));
    if (p == name) return &l;
  }
  return nullptr;
}

}  // namespace

// Needs the full identifier, with no fallback to the primary language: 0x0407 is found, while
// 0x0007 gives null.
const LocaleInfo* FindLocale(uint16_t languageId) {
  for (const LocaleInfo& l : kLocales) {
    if (l.languageId == languageId) return &l;
  }
  return nullptr;
}

// Worked case: "de_AT.UTF-8@euro" splits into "de_AT" and "@euro"; "de_AT@euro" is not in the
// table, so the second lookup finds "de_AT" and returns 0x0C07.
uint16_t LanguageIdFromPosixLocale(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return 0x0409;
  std::string_view modifier;
  // The modifier comes off before the codeset because it stands last in the name. It keeps its '@'
  // so that it can be joined straight back on for the first lookup.
  if (size_t at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at);
    name = name.substr(0, at);
  }
  name = name.substr(0, name.find('.'));  // codeset
  if (name == "C") return 0x0409;         // "C.UTF-8"
  // Without this step "sr_RS.UTF-8@latin" would end at plain sr_RS (0x0C1A, code page 1251)
  // instead of sr_RS@latin (0x081A, code page 1250).
  if (!modifier.empty()) {
    if (const LocaleInfo* l = FindPosix(std::string(name) + std::string(modifier), false)) return l->languageId;
  }
  if (const LocaleInfo* l = FindPosix(name, false)) return l->languageId;
  // A territory that is not listed falls back to the language: "de_XX" is looked up as "de" and
  // gives 0x0407. A name without '_' is used whole, since find then returns npos.
  if (const LocaleInfo* l = FindPosix(name.substr(0, name.find('_')), true)) return l->languageId;
  return 0;
}

// The first non-empty variable decides alone. If LC_ALL names an unknown language the result is 0,
// and LANG is not consulted.
uint16_t UserDefaultLanguageId() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return LanguageIdFromPosixLocale(v);
  }
  return LanguageIdFromPosixLocale("");
}

bool IsRightToLeftLanguage(uint16_t languageId) {
  // The low ten bits drop the sublanguage, so 0x0801 and 0x0C01 both reduce to 0x01.
  switch (languageId & 0x3FF) {
    case 0x01:  // Arabic
    case 0x0D:  // Hebrew
    case 0x20:  // Urdu
    case 0x29:  // Farsi
      return true;
    default:
      return false;
  }
}

// Converts in pieces through a fixed buffer, so the input may have any length. A bad byte costs
// one replacement character and conversion resumes at the byte after it.
std::string CodePageToUtf8(std::string_view bytes, int codePage) {
  // Code page 0 is what the table gives a locale without an ANSI code page; it takes this route
  // and needs no converter.
  if (codePage == 0 || codePage == 1252) return kp::sys::Windows1252ToUtf8(bytes);
  const std::string from = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return kp::sys::Windows1252ToUtf8(bytes);
  std::string out;
  char buffer[1024];
  // Emits what the converter holds back (CP1255 and CP1258 wait for
  // combining marks that may follow a letter).
  auto flush = [&] {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    // A null input asks iconv to write out its pending character and return to its initial state.
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, o - buffer);
  };
  // iconv takes a non-const pointer but only reads through it.
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    // iconv advances in and lowers inLeft by what it consumed, so the next pass continues where
    // this one stopped.
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, o - buffer);
    // E2BIG only means the buffer filled up; its content has been appended, and the loop goes on
    // with an empty one.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // EILSEQ, or EINVAL for a lead byte cut off at the end.
      flush();
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Stepping over exactly one byte guarantees progress. A byte that followed a bad lead byte
      // is then tried as the start of a character.
      ++in;
      --inLeft;
    }
  }
  // Text that ends in a held-back letter would lose that letter without this last call.
  flush();
  iconv_close(cd);
  return out;
}

}  // namespace kp
