// The text page's lines: empty and overlong lines become a single space, at
// most 32 are kept.
#include <gtest/gtest.h>

#include <QStringList>

#include "measure/tools/draw_property.h"

namespace kp {
namespace {

TEST(TextPageLines, EmptyAndLongLinesAndTheLimit) {
  const QString longLine(511, QLatin1Char('x'));
  const QString maxLine(510, QLatin1Char('y'));
  struct Case {
    QString text;
    std::vector<std::string> lines;
  } cases[] = {
      {QString(), {}},
      {QStringLiteral("one"), {"one"}},
      {QStringLiteral("a\n\nb"), {"a", " ", "b"}},
      {QStringLiteral("a\r\nb\r\n"), {"a", "b"}},
      {longLine + QStringLiteral("\nz"), {" ", "z"}},
      {maxLine, {maxLine.toStdString()}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextPageLines(c.text), c.lines) << c.text.left(20).toStdString();
  QStringList many;
  for (int i = 0; i < 40; ++i) many << QString::number(i);
  std::vector<std::string> kept = TextPageLines(many.join(QLatin1Char('\n')));
  ASSERT_EQ(kept.size(), 32u);
  EXPECT_EQ(kept.back(), "31");
}

}  // namespace
}  // namespace kp
