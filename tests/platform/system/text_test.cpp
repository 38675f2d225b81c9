/*
 * Checks UTF-8 validation and the conversions between UTF-8, UTF-16 and Windows-1252. Validation
 * decides how bytes are read: text that fails it is taken as Windows-1252 instead of being
 * rejected.
 */
#include "platform/system/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kp::sys::IsValidUtf8;
using kp::sys::TextToUtf8;
using kp::sys::Utf16ToUtf8;
using kp::sys::Utf8ToUtf16;

TEST(Text, Utf8Validation) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // The refused surrogate bytes would decode to U+D800, and F4 90 80 80 to U+110000, one past the
  // last code point.
  const Case cases[] = {
      {"ascii", "Kp9 lang", true},
      {"two-byte", "\xC3\xA9", true},
      {"three-byte", "\xE2\x82\xAC", true},
      {"four-byte", "\xF0\x9F\x98\x80", true},
      {"lone continuation", "\x80", false},
      {"cut sequence", "\xE2\x82", false},
      {"overlong slash", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"Latin-1 byte", "caf\xE9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
  }
}

TEST(Text, InvalidUtf8IsReadAsWindows1252) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
  };
  // Bytes 80 to 9F are where Windows-1252 departs from Latin-1: 80 becomes U+20AC and 9F becomes
  // U+0178. Byte 81 has no character there and stays U+0081.
  const Case cases[] = {
      {"valid UTF-8 unchanged", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"Latin-1 letters", "caf\xE9 \xFC", "caf\xC3\xA9 \xC3\xBC"},
      {"euro and quotes", "\x80\x93x\x94", "\xE2\x82\xAC\xE2\x80\x9Cx\xE2\x80\x9D"},
      {"last of the high range", "\x9F", "\xC5\xB8"},
      {"undefined byte kept as control", "\x81", "\xC2\x81"},
      {"no-break space and y-umlaut", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {"overlong form is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextToUtf8(c.bytes), c.utf8);
  }
}

TEST(Text, Utf16Conversions) {
  EXPECT_EQ(Utf16ToUtf8(u"A\u00E9\u20AC\U0001F600"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), u"A\u00E9\u20AC\U0001F600");
  // An unpaired surrogate cannot be written as UTF-8.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  // U+FFFD, bytes EF BF BD, replaces the unpaired half. The literal is split so that b is not read
  // as a hex digit.
  EXPECT_EQ(Utf16ToUtf8(lone),
            "a\xEF\xBF\xBD"
            "b");
  // The Windows-1252 reading applies on the way to UTF-16 too.
  EXPECT_EQ(Utf8ToUtf16("caf\xE9"), u"caf\u00E9");
}

}  // namespace
