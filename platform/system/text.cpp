/*
 * Converts text by way of single code points: DecodeUtf8 reads one and AppendUtf8 writes one.
 * IsValidUtf8 runs the decoder over the whole text, and TextToUtf8 uses its answer to choose
 * between copying and converting. Utf8ToUtf16 sends its input through TextToUtf8 first, so its own
 * loop meets only valid sequences.
 */
#include "platform/system/text.h"

#include <cstdint>

namespace kp::sys {
namespace {

// Windows-1252 code points of bytes 0x80..0x9F; the rest of the page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The lead byte shows the length and each later byte carries six bits: U+20AC becomes E2 82 AC.
// Surrogates and values above U+10FFFF are not checked, so callers must keep them out.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one code point of valid UTF-8 at `i`, advancing `i`; returns
// char32_t(-1) on a malformed sequence (i unchanged).
char32_t DecodeUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return char32_t(-1);
  }
  // Callers pass i below s.size(), so the subtraction cannot wrap.
  if (s.size() - i < static_cast<size_t>(len)) return char32_t(-1);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return char32_t(-1);
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum for each length rejects overlong forms: C0 80 decodes to 0, below 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return char32_t(-1);
  i += len;
  return cp;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (DecodeUtf8(bytes, i) == char32_t(-1)) return false;
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else if (b < 0xA0) {
      AppendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string TextToUtf8(std::string_view bytes) {
  // One malformed sequence sends the whole text through the code page: a lone E9 becomes C3 A9,
  // and any valid multi-byte characters beside it are converted byte by byte too.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Windows1252ToUtf8(bytes);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half of the pair gives ten bits: D83D DE00 is 0x10000 + 0xF400 + 0x200 = U+1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    AppendUtf8(out, u);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  const std::string valid = TextToUtf8(text);
  std::u16string out;
  out.reserve(valid.size());
  size_t i = 0;
  while (i < valid.size()) {
    // This relies on valid input: on a malformed sequence the decoder leaves i where it is, and
    // the loop would not end.
    const char32_t cp = DecodeUtf8(valid, i);
    if (cp >= 0x10000) {
      // The reverse split: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

char EscapedControl(char letter) {
  static constexpr std::string_view kLetters = "abfnrtv";
  // Must keep the order of kLetters, as one index serves both.
  static constexpr char kControls[] = {'\a', '\b', '\f', '\n', '\r', '\t', '\v'};
  const size_t i = kLetters.find(letter);
  return letter != '\0' && i != std::string_view::npos ? kControls[i] : '\0';
}

}  // namespace kp::sys
