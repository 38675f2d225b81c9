/*
 * Checks that a language file gives its texts back as UTF-8 whether its bytes are UTF-8 or
 * Windows-1252, and with or without a byte-order mark.
 */
#include "workspace/model/language_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_env.h"

namespace {

// Each call rewrites the same file; the temporary stream closes before Load opens it.
std::string TextOf(const std::string& bytes, const char* section, const char* key) {
  const auto path = kp::test::TempRoot() / "Kp9TST.lng";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return kp::LanguageFile::Load(path)->Text(section, key, 1252);
}

// A byte-order mark over Windows-1252 text gave the raw bytes back as if they
// were UTF-8.
TEST(LanguageFile, ByteOrderMarkOverTextThatIsNotUtf8ReadsItAsWindows1252) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string file;
    std::string expected;
  };
  // The literals are split after each byte escape because a hex escape takes as many hex digits as
  // follow, and the "e" of "en" is one.
  const Case cases[] = {
      {"mark over Windows-1252",
       bom + "[Strings]\nClose=Schlie\xDF"
             "en\n",
       "Schlie\xC3\x9F"
       "en"},
      {"mark over UTF-8",
       bom + "[Strings]\nClose=Schlie\xC3\x9F"
             "en\n",
       "Schlie\xC3\x9F"
       "en"},
      {"no mark, Windows-1252",
       "[Strings]\nClose=Schlie\xDF"
       "en\n",
       "Schlie\xC3\x9F"
       "en"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.file, "Strings", "Close"), c.expected) << c.what;
}

}  // namespace
