#pragma once
// Text conversions. Strings inside the program are UTF-8; text read from
// files made on Windows may be in the Windows-1252 code page or UTF-16.
#include <string>
#include <string_view>

namespace kp::sys {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Each byte taken as a Windows-1252 character, returned as UTF-8. The five
// bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to
// the control characters of the same value, so nothing is lost.
std::string Windows1252ToUtf8(std::string_view bytes);

// Text from a file: returned unchanged when it is valid UTF-8, otherwise
// taken as Windows-1252 and converted.
std::string TextToUtf8(std::string_view bytes);

// UTF-16 (native char16_t units) to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; input that is not valid UTF-8 is first taken as Windows-1252.
std::u16string Utf8ToUtf16(std::string_view text);

// The control character a C escape letter stands for (a b f n r t v give 7, 8,
// 12, 10, 13, 9, 11); 0 for any other letter.
char EscapedControl(char letter);

}  // namespace kp::sys
