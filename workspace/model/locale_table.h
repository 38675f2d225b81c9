#pragma once
// The locales the localisation service knows, by Windows language identifier
// (the identifiers language files carry), with their ANSI code page and
// native language name; the user's default language taken from the POSIX
// locale variables; and text conversion from the ANSI code pages.
#include <cstdint>
#include <string>
#include <string_view>

namespace kp {

struct LocaleInfo {
  uint16_t languageId;
  // The POSIX locale name that maps to this identifier ("de_DE",
  // "sr_RS@latin"); null when the identifier is never the user's default.
  const char* posixName;
  int ansiCodePage;
  const char* nativeName;  // UTF-8
};

// The entry of exactly this identifier; null when the locale is unknown
// (treated as not installed).
const LocaleInfo* FindLocale(uint16_t languageId);

// The identifier of a POSIX locale name such as "de_AT.UTF-8@euro": the
// entry of language_TERRITORY@modifier, else language_TERRITORY, else the
// first entry of the language. "C", "POSIX" and "" give English (United
// States) 0x0409; an unknown language gives 0.
uint16_t LanguageIdFromPosixLocale(std::string_view name);

// The user's default language: the first non-empty of LC_ALL, LC_MESSAGES
// and LANG, mapped by LanguageIdFromPosixLocale. Read on every call.
uint16_t UserDefaultLanguageId();

// True for identifiers whose primary language (id & 0x3FF) is written right
// to left: Arabic, Hebrew, Urdu, Farsi.
bool IsRightToLeftLanguage(uint16_t languageId);

// Text in the given ANSI (or double-byte) code page as UTF-8. A byte that is
// not valid in the code page becomes U+FFFD. Code page 0 or one without a
// converter is taken as Windows-1252.
std::string CodePageToUtf8(std::string_view bytes, int codePage);

}  // namespace kp
