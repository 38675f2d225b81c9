// Paths shortened to fit a label.
#include <gtest/gtest.h>

#include "capture/main/path_text.h"

namespace kp::capture {
namespace {

// Counts each character as one unit, so the widths in the cases are plain text lengths and no font
// is needed.
int Chars(const QString& text) { return static_cast<int>(text.size()); }

TEST(PathText, LeadingFoldersGiveWayOneAfterAnotherThenAllButTheName) {
  const QString path = QStringLiteral("/alpha/beta/gamma/file.bmp");  // 26 characters
  // At width 25 the full 26 do not fit; with one folder replaced the text has 23. At 22 a second
  // goes, leaving 21. At 10 even the 18 of three replaced folders are too many, and the name stays
  // alone, uncut even at 2.
  struct Case {
    int width;
    const char* shown;
  } cases[] = {
      {26, "/alpha/beta/gamma/file.bmp"},
      {25, "/../beta/gamma/file.bmp"},
      {22, "/../../gamma/file.bmp"},
      {20, "/../../../file.bmp"},
      {10, "file.bmp"},
      {2, "file.bmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(FitPathText(path, c.width, Chars), c.shown) << c.width;
}

TEST(PathText, NamesWithoutFoldersAndEmptyPathsStayAsTheyAre) {
  EXPECT_EQ(FitPathText(QStringLiteral("overlay-bitmap.bmp"), 4, Chars), "overlay-bitmap.bmp");
  EXPECT_EQ(FitPathText(QString(), 0, Chars), "");
  // Empty folder names end too.
  EXPECT_EQ(FitPathText(QStringLiteral("//a.bmp"), 1, Chars), "a.bmp");
}

}  // namespace
}  // namespace kp::capture
